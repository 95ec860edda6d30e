/*
 * Keeps a copy of a device store before it is overwritten and can write such a copy back. Light
 * sequences and timers come from the baselines in the DeviceBackups service, so
 * Remember_BackupBaseline must have run for the connected serial before Backup_BeforeWrite can
 * save them; the other three stores are read from the device at that moment. A caller writes only
 * after Backup_BeforeWrite returned true and then calls Backup_AfterWrite to renew the baseline.
 * Restoring goes round this chain and empties the baselines after its attempt. The last two
 * functions pack program data or support information into an archive the user names.
 */
#include "devices/device_backups.h"

#include <cstdlib>

#include "backup/data_archive.h"
#include "backup/device_stores.h"
#include "common/cp1252.h"
#include "common/date.h"
#include "common/device_models.h"
#include "core/context.h"
#include "core/ids.h"
#include "core/library_errors.h"
#include "core/program.h"
#include "core/progress_window.h"
#include "devices/device_manager.h"
#include "direct/direct_access.h"

namespace wb {

namespace {

constexpr const char *kFailedTitle = "Sicherung fehlgeschlagen";
constexpr const char *kRestoreTitle = "Sicherung wiederherstellen";

// The library's device type of a model whose stores a backup knows; -1 for any other.
int32_t libraryType(const std::string &model) {
    const common::DeviceModel &kind = common::deviceModel(model);
    // Both tests are needed: a model can be served by the library and still have no stores listed
    // for its type.
    if (!kind.has(common::kCapLibrary) || bk::libraryStores(kind.libraryType).empty()) return -1;
    return kind.libraryType;
}

bool isDirect(const std::string &model) {
    return isDirectModel(model);
}

// Fills in only the origin of a backup; the caller adds the stores. Model and serial matter most
// here, because Restore_DeviceBackup compares both with the connected device.
bk::DeviceBackup header(Context &ctx) {
    bk::DeviceBackup b;
    b.created = ctx.now();
    b.program = std::string("KORVEX Workbench ") + kProgramVersion;
    b.device.model = ctx.device.model;
    b.device.type = isDirect(ctx.device.model) ? -1 : libraryType(ctx.device.model);
    b.device.serial = ctx.device.serial;
    b.device.software = ctx.device.firmware;
    // Only a library connection can supply the name. Without one the field keeps its default and
    // the backup goes on.
    if (const OpxApi *api = Connected_Library(ctx, NoConnection::Silent))
        b.device.name = common::cp1252ToUtf8(api->OPX_GetDeviceName(ctx.device.handle));
    return b;
}

// Built anew for each use, because it is given the handle of the moment: after reconnect an older
// object would have been made with a closed handle. The callback refers to ctx, which must outlive
// the object.
bk::LibraryDevice libraryDevice(Context &ctx) {
    return bk::LibraryDevice(bk::opxCallsFrom(ctx.opx.api()), ctx.device.handle,
                             libraryType(ctx.device.model),
                             [&ctx](const std::string &, const bk::TransferCall &call) {
                                 // Transfers started by the library device run behind the progress
                                 // window.
                                 return Run_WithProgressWindow(ctx, call);
                             });
}

// Saving and restoring share this folder, built from model and serial, so a restore looks where
// the backups of this same device were put.
std::string backupDir(Context &ctx) {
    return bk::deviceBackupDir(ctx.programDir, ctx.device.model, ctx.device.serial);
}

// Lists the stores for the question before a restore, separated by commas. A backup with 12 light
// sequences gets " (12 Sequenzen)" after that label. Reading lightSeq here relies on stores()
// naming LightSeq only when it is set.
std::string storesText(const bk::DeviceBackup &b) {
    std::string s;
    for (bk::Store st : b.stores()) {
        s += s.empty() ? "" : ", ";
        s += bk::storeLabel(st);
        if (st == bk::Store::LightSeq)
            s += " (" + std::to_string(b.lightSeq->sequences.size()) + " Sequenzen)";
    }
    return s;
}

std::string dateText(int32_t date) {
    const common::DateFields f = common::fromDateValue(date);
    char buf[32];
    // Day 5, month 3, year 2024 at 7:08:09 gives "05.03.2024 07:08:09": 19 characters and the
    // terminator, well within the buffer.
    std::snprintf(buf, sizeof buf, "%02d.%02d.%04d %02d:%02d:%02d", f.day, f.month, f.year, f.hour, f.minute,
                  f.second);
    return buf;
}

// Returns false in every case, so that Backup_BeforeWrite can return its result directly. The
// message says that nothing was written, so call it only ahead of the write.
bool failBackup(Context &ctx, const std::string &error) {
    ctx.WriteSysLog("# Sicherung vor dem Schreiben fehlgeschlagen: " + error);
    ctx.dialogs().message(
        kFailedTitle,
        "Vor dem Schreiben in das Gerät konnte sein bisheriger Inhalt nicht gesichert werden:\n" + error +
            "\nEs wurde nichts in das Gerät geschrieben.",
        gui::MsgIcon::Error);
    return false;
}

// A fresh library connection to the current device: the library then holds nothing of its
// timers, so a timer the backup holds as zeros is written as the zeros it was.
bool reconnect(Context &ctx) {
    // The handle is zeroed right after closing, so if the search or the new connection fails, ctx
    // holds 0 and not a closed handle. The result is read from that field.
    const OpxApi &api = ctx.opx.api();
    api.OPX_CloseConnection(ctx.device.handle);
    ctx.device.handle = 0;
    int32_t index = 0;
    if (api.OPX_ExamineConnection(kListFlags, "")) {
        while (api.OPX_NextConnection()) {
            const OPX_CONNECTION_INFO *info = api.OPX_GetConnectionInfo();
            // The device is found again by its serial, not by its former list position. The
            // library's text is converted first because ctx holds the serial in UTF-8. Index 0 is
            // skipped, as 0 stands for "not found" below. If the serial matches at index 2, the
            // connection is opened with 2.
            if (info && info->index != 0 && common::cp1252ToUtf8(info->serial) == ctx.device.serial)
                index = info->index;
        }
    }
    if (index != 0) ctx.device.handle = api.OPX_Connect(index, 0);
    return ctx.device.handle != 0;
}

}  // namespace

void Remember_BackupBaseline(Context &ctx, bk::Store store) {
    BackupBaselines &b = ctx.get<DeviceBackups>().baselines;
    // Baselines belong to one serial. When another device is connected both are dropped, so the
    // contents of the former device cannot be saved under the new one.
    if (b.serial != ctx.device.serial) b = BackupBaselines{ctx.device.serial, std::nullopt, std::nullopt};
    if (!Connected_Library(ctx, NoConnection::Silent)) return;
    bk::Failure f;
    bk::LibraryDevice dev = libraryDevice(ctx);
    if (store == bk::Store::LightSeq) {
        bk::LightSeqDb db;
        // Cleared before the read: if the read fails, no older contents remain, and the next
        // Backup_BeforeWrite for this store refuses the write.
        b.lightSeq.reset();
        // One element load per sequence from the device: long on a full device, so it runs on a
        // worker thread behind the progress window. The worker only talks to the library; the
        // log and the baseline are written here, on the GUI thread, once it has finished.
        const uint8_t read = Run_WithProgressWindow(ctx, [&dev, &db, &f](int32_t *progress) {
            return uint8_t(dev.readLightSeq(db, f, false, progress));
        });
        if (read)
            b.lightSeq = std::move(db);
        else
            ctx.WriteSysLog("# Sicherung: Inhalt des Gerätes nicht lesbar: " + f.describe());
    } else if (store == bk::Store::Timers) {
        // The timers are read into a local array and become the baseline only after the whole read
        // succeeded.
        std::array<bk::Timer, bk::kTimerCount> t{};
        b.timers.reset();
        if (dev.readTimers(t, f, false))
            b.timers = t;
        else
            ctx.WriteSysLog("# Sicherung: Inhalt des Gerätes nicht lesbar: " + f.describe());
    }
}

// Saves one store per call. True means the write may go ahead, which also covers a missing device
// and a store that is still empty; a failure to read or to save gives false.
bool Backup_BeforeWrite(Context &ctx, bk::Store store) {
    // Without a device nothing is written; the write itself says so.
    if (!ctx.device.connected) return true;
    bk::DeviceBackup b = header(ctx);
    const BackupBaselines &base = ctx.get<DeviceBackups>().baselines;
    const bool sameDevice = base.serial == ctx.device.serial;
    bk::Failure f;
    switch (store) {
        case bk::Store::LightSeq:
            // A baseline from another serial counts as missing. With A remembered and B connected
            // the write is refused, although a sequence database is present.
            if (!sameDevice || !base.lightSeq)
                return failBackup(
                    ctx,
                    "Die Photonensequenzen, die beim Öffnen aus dem Gerät gelesen wurden, liegen nicht vor.");
            b.lightSeq = base.lightSeq;
            break;
        case bk::Store::Timers:
            if (!sameDevice || !base.timers)
                return failBackup(
                    ctx,
                    "Die Timer Programme, die beim Öffnen aus dem Gerät gelesen wurden, liegen nicht vor.");
            b.timers = base.timers;
            break;
        case bk::Store::NfSettings:
        case bk::Store::Palette:
        case bk::Store::MicroSequence: {
            // These stores have no baseline, so the device is asked now, and only for the store
            // about to be replaced.
            da::DirectAccess access = directAccess(ctx);
            if (!bk::DirectDevice(access, ctx.device.model).read({store}, b, f))
                return failBackup(ctx, f.describe());
            if (!b.has(store)) {
                // The device holds nothing there yet: nothing to lose, and nothing to keep.
                ctx.WriteSysLog("* Sicherung: " + std::string(bk::storeLabel(store)) + " im Gerät leer");
                return true;
            }
            break;
        }
        default:
            // A store without a way to save it blocks the write instead of letting it through
            // without a backup.
            return failBackup(ctx, std::string(bk::storeLabel(store)) + " lassen sich nicht sichern.");
    }
    std::string error;
    const std::string path = bk::keepBackup(backupDir(ctx), b, error);
    // An empty path is the failure signal. Contents that were read but could not be put on disk
    // stop the write too.
    if (path.empty()) return failBackup(ctx, error);
    ctx.WriteSysLog("* Sicherung vor dem Schreiben: " + path);
    return true;
}

void Backup_AfterWrite(Context &ctx, bk::Store store) {
    // The remaining stores need nothing here, since they are read again before each write.
    if (store == bk::Store::LightSeq || store == bk::Store::Timers) Remember_BackupBaseline(ctx, store);
}

// Returns 1 after a successful restore, -1 when the library connection is missing, and 0 when the
// restore is refused, cancelled or fails. All checks and the question come before the first access
// that changes the device.
int Restore_DeviceBackup(Context &ctx) {
    gui::Dialogs &d = ctx.dialogs();
    ctx.WriteSysLog("> Sicherung wiederherstellen");
    if (!ctx.device.connected) {
        d.message(kRestoreTitle, "Es ist kein Gerät verbunden.", gui::MsgIcon::Exclamation);
        return 0;
    }
    if (ctx.app.windowExists(kWinDataManager) || ctx.app.windowExists(kWinTimerPrograms)) {
        d.message(kRestoreTitle,
                  "Bitte schließen Sie zuerst die Fenster Sequenzdaten und Timer Programme:\nsie halten den "
                  "Inhalt des Gerätes, den die Sicherung ersetzen würde.",
                  gui::MsgIcon::Exclamation);
        return 0;
    }
    const std::string dir = backupDir(ctx);
    if (bk::listBackups(dir).empty()) {
        d.message(kRestoreTitle,
                  "Für " + ctx.device.model + " Ser.-Nr.:" + ctx.device.serial +
                      " sind keine Sicherungen vorhanden.",
                  gui::MsgIcon::Information);
        return 0;
    }
    const std::string path =
        d.openFile("Sicherung wiederherstellen…", dir, "KORVEX Sicherung (*.json)|*.json");
    if (path.empty()) return 0;
    const bk::ParseResult p = bk::readBackupFile(path);
    if (!p.ok) {
        ctx.WriteSysLog("# Sicherung nicht lesbar: " + p.error);
        d.message(kRestoreTitle, "Die Sicherung kann nicht gelesen werden:\n" + p.error, gui::MsgIcon::Error);
        return 0;
    }
    const bk::DeviceBackup &b = p.backup;
    // The file dialog only starts in the device's folder and the user may pick a file elsewhere,
    // so the contents decide: model and serial must both match.
    if (b.device.model != ctx.device.model || b.device.serial != ctx.device.serial) {
        d.message(kRestoreTitle,
                  "Die Sicherung stammt von " + b.device.model + " Ser.-Nr.:" + b.device.serial +
                      " und passt nicht zum verbundenen Gerät " + ctx.device.model +
                      " Ser.-Nr.:" + ctx.device.serial + ".",
                  gui::MsgIcon::Error);
        return 0;
    }
    // Only the stores found in the file are passed on for writing.
    const std::vector<bk::Store> stores = b.stores();
    if (d.message("Sicherung wiederherstellen?",
                  "Die Sicherung vom " + dateText(b.created) + " (" + storesText(b) + ") wird in das Gerät " +
                      ctx.device.model + " Ser.-Nr.:" + ctx.device.serial +
                      " geschrieben.\nDer jetzige Inhalt dieser Datenspeicher wird ersetzt.\nJetzt "
                      "zurückschreiben?",
                  gui::MsgIcon::Exclamation, gui::MsgButtons::YesNo) != gui::MsgResult::Yes)
        return 0;
    bk::Failure f;
    bool ok;
    if (isDirect(ctx.device.model)) {
        da::DirectAccess access = directAccess(ctx);
        ok = bk::DirectDevice(access, ctx.device.model).write(b, stores, f);
    } else if (!Connected_Library(ctx)) {
        // Nothing has been written at this point, so the baselines are left as they are.
        return -1;
    } else if (!reconnect(ctx)) {
        // The library's error code is kept because it helps decide below whether the device is
        // disconnected.
        f = {Library_LastError(ctx).code, "Das Gerät lässt sich nicht neu verbinden."};
        ok = false;
    } else {
        // The device object must be created after reconnect, which has replaced the handle.
        ok = libraryDevice(ctx).write(b, stores, f);
    }
    // What the windows read before is no longer what the device holds.
    ctx.get<DeviceBackups>().baselines = BackupBaselines{};
    if (!ok) {
        ctx.WriteSysLog("# Sicherung nicht zurückgeschrieben: " + f.describe());
        d.message(kRestoreTitle,
                  "Die Sicherung konnte nicht vollständig zurückgeschrieben werden:\n" + f.describe(),
                  gui::MsgIcon::Error);
        // The handle is tested as well as the code: after a failed reconnect the code could be 0
        // while ctx still counts the device as connected.
        if (f.code != 0 || ctx.device.handle == 0) Disconnect_Device(ctx);
        return 0;
    }
    ctx.WriteSysLog("* Sicherung zurückgeschrieben: " + path);
    d.message(kRestoreTitle, "Die Sicherung wurde in das Gerät geschrieben und geprüft.",
              gui::MsgIcon::Information);
    return 1;
}

// Needs no device. Cancelling and failing both return 0, but only a failure shows a message.
int Export_ProgramData(Context &ctx) {
    gui::Dialogs &d = ctx.dialogs();
    ctx.WriteSysLog("> Programmdaten sichern");
    // The file name is appended without a separator, so programDir has to end with one.
    const std::string path =
        d.saveFile("Programmdaten sichern…", ctx.programDir + "KORVEX-Programmdaten.tar.gz",
                   "Archiv (*.tar.gz)|*.tar.gz");
    if (path.empty()) return 0;
    const bk::ArchiveResult r = bk::writeDataArchive(ctx.programDir, path);
    if (!r.ok) {
        ctx.WriteSysLog("# Programmdaten sichern: " + r.error);
        d.message("Fehler!", r.error, gui::MsgIcon::Error);
        return 0;
    }
    ctx.WriteSysLog("* " + std::to_string(r.files.size()) + " Dateien gesichert in {" + path + "}");
    d.message("Programmdaten sichern",
              std::to_string(r.files.size()) + " Dateien wurden gesichert in\n{" + path +
                  "}\n\"Daten übernehmen…\" liest das Archiv wieder ein.",
              gui::MsgIcon::Information);
    return 1;
}

int Create_SupportBundle(Context &ctx) {
    gui::Dialogs &d = ctx.dialogs();
    ctx.WriteSysLog("> Supportpaket erstellen");
    const std::string path =
        d.saveFile("Supportpaket erstellen…", ctx.programDir + "KORVEX-Supportpaket.tar.gz",
                   "Archiv (*.tar.gz)|*.tar.gz");
    if (path.empty()) return 0;
    bk::SupportInfo info;
    info.program = std::string("KORVEX Workbench ") + kProgramVersion;
    // The library is asked only when it is bound; otherwise both version fields keep their
    // defaults.
    if (ctx.opx.bound()) {
        const OpxApi &api = ctx.opx.api();
        OPX_VERSION v{};
        // The same structure serves both queries, so each text is made only after its own query
        // succeeded.
        if (api.OPX_GetLibraryVersion(1, &v)) info.library = api.OPX_GetVersionString(&v, "%ma.%mi.%pa.%bu");
        if (api.OPX_GetLibraryVersion(4, &v)) info.driver = api.OPX_GetVersionString(&v, "%ma.%mi.%pa.%bu");
    }
    info.devices = ctx.device.connected
                       ? "Gerät: " + ctx.device.model + "\nSer.-Nr.: " + ctx.device.serial +
                             "\nFirmware: " + ctx.device.firmware +
                             "\nGefundene Geräte: " + std::to_string(ctx.device.devicesFound) + "\n"
                       : "Kein Gerät verbunden.\n";
    // getenv gives null for an unset variable, which must not be assigned to a string.
    if (const char *trace = std::getenv("KORVEX_WIRE_TRACE")) info.wireTrace = trace;
    // The device backups go in only on an explicit yes; any other answer leaves them out.
    info.withBackups =
        d.message("Supportpaket erstellen",
                  "Sollen die Sicherungen der Geräte selbst in das Supportpaket?\n(Sonst nur die "
                  "Übersicht, welche Sicherungen es gibt.)",
                  gui::MsgIcon::Question, gui::MsgButtons::YesNo) == gui::MsgResult::Yes;
    const bk::ArchiveResult r = bk::writeSupportBundle(ctx.programDir, path, info);
    if (!r.ok) {
        ctx.WriteSysLog("# Supportpaket: " + r.error);
        d.message("Fehler!", r.error, gui::MsgIcon::Error);
        return 0;
    }
    ctx.WriteSysLog("* Supportpaket geschrieben: " + path);
    d.message("Supportpaket erstellen",
              "Das Supportpaket wurde geschrieben:\n{" + path +
                  "}\nEs wurde nichts versendet. Schicken Sie die Datei selbst an den Support.",
              gui::MsgIcon::Information);
    return 1;
}

}  // namespace wb
