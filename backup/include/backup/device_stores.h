#pragma once
// Reading a device's stores into a backup and writing a backup back, through the exports of the
// device library (library devices) or the direct-access protocol (microKORVEX, NFW-K50, QRM-A1,
// QRM-B2). Every write is read back and compared; only an identical read-back is a success.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "backup/backup_file.h"
#include "backup/opx_calls.h"

namespace da {
class DirectAccess;
}

namespace bk {

struct Failure {
    int32_t code = 0;              // the library's error code, 0 for other failures
    std::string text;              // German
    std::string describe() const;  // "OPX Fehler <code>: <text>" or the text
};

// Runs one long library transfer. The call takes the progress value the library raises from 0
// to 100; a runner may show it meanwhile (the program's progress display). The default runs it.
using TransferCall = std::function<uint8_t(int32_t *progress)>;
using TransferRunner = std::function<uint8_t(const std::string &label, const TransferCall &)>;
uint8_t runDirectly(const std::string &label, const TransferCall &call);

// The stores a library device type has.
std::vector<Store> libraryStores(int32_t deviceType);
// The stores of a direct-access model ("microKORVEX", "NFW-K50", "QRM-A1", "QRM-B2").
std::vector<Store> directStores(const std::string &model);

class LibraryDevice {
public:
    LibraryDevice(const OpxCalls &opx, OPX_CONNECTION handle, int32_t deviceType,
                  TransferRunner run = runDirectly)
        : opx_(opx), handle_(handle), type_(deviceType), run_(std::move(run)) {}

    // Reads the given stores (each must be one of libraryStores()) into out.
    bool read(const std::vector<Store> &which, DeviceBackup &out, Failure &f);
    // Writes the stores of b in the order light sequences, NF-wave programs, timers,
    // configuration (a timer write clears configuration value 4), data areas, then reads them
    // back and compares. Every value is checked before the first write. The timers of a
    // connection that has read them already keep what was read where the backup holds an empty
    // timer; restore timers on a connection that has not read them.
    bool write(const DeviceBackup &b, const std::vector<Store> &which, Failure &f);

    // One store at a time, for the workbench, which holds parts of them in its windows. Every
    // sequence's elements come from the device, one load each; progress, when given, rises from
    // 0 to 100 over them (the caller may run this on a worker thread and show it meanwhile).
    bool readLightSeq(LightSeqDb &out, Failure &f, bool readDevice = true, int32_t *progress = nullptr);
    bool readTimers(std::array<Timer, kTimerCount> &out, Failure &f, bool readDevice = true);

private:
    bool fail(Failure &f, const std::string &what);
    bool check(const DeviceBackup &b, const std::vector<Store> &which, Failure &f);

    OpxCalls opx_;
    OPX_CONNECTION handle_;
    int32_t type_;
    TransferRunner run_;
};

class DirectDevice {
public:
    DirectDevice(da::DirectAccess &access, std::string model) : da_(access), model_(std::move(model)) {}
    bool read(const std::vector<Store> &which, DeviceBackup &out, Failure &f);
    bool write(const DeviceBackup &b, const std::vector<Store> &which, Failure &f);

private:
    bool fail(Failure &f, const std::string &what);

    da::DirectAccess &da_;
    std::string model_;
};

// The stores of which that b holds, in the order they are written.
std::vector<Store> presentStores(const DeviceBackup &b, const std::vector<Store> &which);

}  // namespace bk
