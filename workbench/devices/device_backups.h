#pragma once
// Backups before every write to a device. Before the data manager, the timer programs window,
// the NF-wave window or the palette editor write to a device, the program saves what the device
// held into Backup/<model>-<serial>/ of the data directory (the newest 20 kept per device): what
// the window read when it opened (light sequences, timers) or a read made just before the write
// (the NF-wave program of the NFW-K50, the palette block, the microKORVEX's sequence). After a
// write, what was written is the state the next backup starts from. A backup that fails stops
// the write with a message.
//
// "Sicherung wiederherstellen…" writes a chosen backup of the connected device back after a
// question, reads it back and reports; "Programmdaten sichern…" and "Supportpaket
// erstellen…" write the data archive and the support bundle where the user chooses.
#include <array>
#include <optional>

#include "backup/backup_file.h"
#include "core/window.h"

namespace wb {

class Context;

// What the windows read when they opened, for the device it was read from.
struct BackupBaselines {
    std::string serial;
    std::optional<bk::LightSeqDb> lightSeq;
    std::optional<std::array<bk::Timer, bk::kTimerCount>> timers;
};

// The program's baselines (a service of device handling).
class DeviceBackups final : public Service {
public:
    BackupBaselines baselines;
};

// Takes the light-sequence database or the timers the library holds for the connection now as
// what the window read (the data manager and the timer window call it after their read).
void Remember_BackupBaseline(Context &ctx, bk::Store store);
// Saves what the device holds in the store before a write. false: the write must not happen (the
// message has been shown and logged).
bool Backup_BeforeWrite(Context &ctx, bk::Store store);
// After a successful write: what the library now holds is the next baseline.
void Backup_AfterWrite(Context &ctx, bk::Store store);

// The device menu's "Sicherung wiederherstellen…". 1 when a backup was written back and verified.
int Restore_DeviceBackup(Context &ctx);
// "Programmdaten sichern…": the data archive where the user chooses. 1 when written.
int Export_ProgramData(Context &ctx);
// "Supportpaket erstellen…": the support bundle where the user chooses. 1 when written.
int Create_SupportBundle(Context &ctx);

}  // namespace wb
