#include "app/startup.h"

#include <filesystem>

#include "app/commands.h"
#include "app/shutdown.h"
#include "app/windows.h"
#include "core/catalogue_update.h"
#include "core/context.h"
#include "core/help.h"
#include "core/ids.h"
#include "core/pictures.h"
#include "core/program.h"
#include "core/settings_ops.h"
#include "core/text_file.h"
#include "devices/device_manager.h"
#include "devices/update.h"
#include "programs/nfwave_window.h"

namespace wb {

namespace {

const char *kRepairQuestion =
    "Eine oder mehrere wichtige Dateien von KORVEX fehlen, oder sind nicht lesbar!\nSollen diese neu "
    "erstellt werden?";

const char *kUsbHint =
    "Ihr USB Gerät ist noch nicht Installiert!\nLegen Sie zur Installation die KORVEX CD ein.\nAnschließend "
    "schalten "
    "Sie Ihr Gerät ein.\nDanach verbinden Sie dieses über das USB Kabel mit Ihrem Computer\nWählen Sie "
    "Treiber "
    "automatisch suchen und folgen den Anweisungen Ihres Computers.\nKlicken Sie nach der "
    "USB-Treiberinstallation auf "
    "OK.";

const char *kMajorVersionNotice =
    "KORVEX 3 ist als neue eigenständige Haupt-Version verfügbar!\n"
    "Sie können diese parallel zur alten Version installieren\n"
    "Die alte Version KORVEX 2 können Sie trotzdem noch weiter verwenden\n"
    "Weitere Updtes werden jedoch in zukunft für die alte Version nicht mehr erstellt!\n\n"
    "Mochten Sie das neue KORVEX 3 Programm herunterladen und installieren?";

const char *kUpdateQuestion =
    "Eine neue Version von KORVEX ist verfügbar.\nMöchten Sie jetzt ein update durchführen,\ndamit KORVEX "
    "auf den "
    "neuesten Stand ist auf dem neuesten Stand ist?";

// The program is installed as a package: KORVEX 3 comes from the vendor's download page (the
// Windows installer Install_KORVEX_3.exe is of no use here).
std::string installationHint(const Context &ctx) {
    return "Installieren Sie KORVEX 3 mit dem Paket von der Downloadseite des Herstellers,\n"
           "die jetzt im Browser geöffnet wird.\n"
           "Sollte sich kein Browser-Fenster automatisch öffnen,\n"
           "können Sie KORVEX 3 auch unter " +
           ctx.vendor.downloadPageUrl + "\nauf der Downloadseite herunterladen.";
}

// A local index that exists but cannot be read is kept beside the new one instead of being lost.
void keepUnreadableLocalIndex(Context &ctx) {
    const std::string path = ctx.path(kLocalIndexFile);
    if (!disk::canOpenForReading(path)) return;
    std::error_code ec;
    std::filesystem::rename(path, path + ".defekt", ec);
    if (!ec)
        ctx.WriteSysLog("* Unlesbare Datei {LocalIndexKSQ.dat} als {LocalIndexKSQ.dat.defekt} aufbewahrt");
}

// A config.cfg that is there but cannot be read (no read permission, not a plain file) is kept
// beside the new one, as config.cfg.defekt, before the first installation writes its defaults.
void keepUnreadableConfig(Context &ctx) {
    const std::string path = ctx.path(kConfigFile);
    std::error_code ec;
    if (!std::filesystem::exists(std::filesystem::symlink_status(path, ec))) return;
    std::filesystem::rename(path, path + ".defekt", ec);
    if (!ec)
        ctx.WriteSysLog("* Unlesbare Datei {config.cfg} als {config.cfg.defekt} aufbewahrt");
    else
        ctx.WriteSysLog("# Unlesbare Datei {config.cfg} konnte nicht aufbewahrt werden!");
}

// Step 8 without a config.cfg: the first installation.
void firstInstallation(Context &ctx) {
    ctx.WriteSysLog("# Konfiguration nicht gefunden!");
    keepUnreadableConfig(ctx);
    ctx.WriteSysLog("> KORVEX erstinstallation");
    ctx.settings = firstInstallationSettings(ctx.now());
    Write_Settings(ctx);
    if (!ctx.catalogue.Read_KSQindex()) {
        ctx.WriteSysLog("# Datei {KSQ_index.dat} nicht gefunden!");
        Fetch_IndexAtStartup(ctx);
    }
    int local = ctx.catalogue.Read_LocalIndexKSQ();
    if (local != 1) {
        ctx.WriteSysLog("# Locale Indexdatei nicht gefunden!");
        ctx.WriteSysLog("> Erstelle Datei");
        if (local < 0) keepUnreadableLocalIndex(ctx);
        if (!Create_LocalIndex(ctx)) {
            ctx.WriteSysLog("# Locale Indexdatei konnte nicht erstellt werden!");
            ctx.dialogs().message("Fehler!", "Datei LocalIndexKSQ.dat kontte nicht erstellt werden!",
                                  gui::MsgIcon::Error);
        }
    }
    // Logs "> Erstelle Vorlagen für NF-Programme" and writes nfv.dat.
    createFirstInstallationTemplates(ctx.services, ctx.get<NfWaveWindow>().templates());
    if (ctx.dialogs().message("Frage:", "Sie verwenden KORVEX zum ersten mal? Benötigen Sie Hilfe?",
                              gui::MsgIcon::Question, gui::MsgButtons::YesNo) == gui::MsgResult::Yes)
        Show_Help(ctx, "KORVEX.htm");
}

// Step 8 with a config.cfg: the system file check and repair.
void checkSystemFiles(Context &ctx) {
    ctx.WriteSysLog("> Konfiguration laden");
    ctx.WriteSysLog("> Ckeck Systemfiles");
    bool ok = disk::canOpenForReading(ctx.path(kCatalogueIndexFile)) &&
              disk::canOpenForReading(ctx.path(kLocalIndexFile));
    if (!ok) {
        ctx.WriteSysLog("# Systemfiles fehlen!");
        if (ctx.dialogs().message("Systemreparatur!", kRepairQuestion, gui::MsgIcon::Exclamation,
                                  gui::MsgButtons::YesNo) == gui::MsgResult::Yes) {
            ctx.WriteSysLog("> Systemreparatur (Fehlende Systemdateinen erstellen)");
            if (!ctx.catalogue.Read_KSQindex()) {
                ctx.WriteSysLog("> Datei {KSQ_index.dat} wird neu erstellt!");
                Fetch_IndexAtStartup(ctx);
            }
            int local = ctx.catalogue.Read_LocalIndexKSQ();
            if (local != 1) {
                ctx.WriteSysLog("> Datei {LocalIndexKSQ.dat} wird neu erstellt!");
                if (local < 0) keepUnreadableLocalIndex(ctx);
                if (!Create_LocalIndex(ctx)) {
                    ctx.WriteSysLog("# Datei LocalIndexKSQ.dat kontte nicht erstellt werden!");
                    ctx.dialogs().message("Fehler!",
                                          "Datei {LocalIndexKSQ.dat} kontte nicht erstellt werden!",
                                          gui::MsgIcon::Error);
                }
            }
        }
    }
    // Stamps this start on disk; the record in memory keeps the previous start for step 12.
    Write_Settings(ctx);
}

void bindUsb(Context &ctx) {
    ctx.WriteSysLog("> Init USB");
    Set_SplashStatus(ctx, "Initialisiere USB Kommunikation...", 20);
    ctx.d2xx.setFile(
        da::D2xxBinding::fileBesideLibrary(reinterpret_cast<const void *>(ctx.opx.api().OPX_Init)));
    if (!ctx.d2xx.bind()) {
        ctx.WriteSysLog("# Fehler Open Libary!");
        ctx.dialogs().message("USB Gerät", kUsbHint, gui::MsgIcon::Information);
        ctx.d2xx.release();
        if (!ctx.d2xx.bind())
            ctx.dialogs().message("Fehler", "USB Treiber konnte nicht geladen werden!", gui::MsgIcon::Error);
    }
    ctx.directPort.setBinding(ctx.d2xx.bound() ? &ctx.d2xx : nullptr);
}

void initLibrary(Context &ctx) {
    ctx.WriteSysLog("> Init OPX");
    uint8_t expected[3] = {kExpectedOpxVersion[0], kExpectedOpxVersion[1], kExpectedOpxVersion[2]};
    if (ctx.opx.api().OPX_Init(ctx.instanceHandle, ctx.opx.moduleHandle(), expected) == 0) {
        ctx.dialogs().message("Fehler", "OPX konnte nicht initialisiert werden!", gui::MsgIcon::Error);
        ctx.WriteSysLog("# OPX konnte nicht initialisiert werden!");
        return;
    }
    // What the library writes to a device it reads back and compares, unless Settings.ini says no.
    ctx.opx.api().OPX_SetWriteVerify(ctx.vendor.verifyWrites ? 1 : 0);
}

// Step 12. False when the program has ended.
bool newsAndUpdates(Context &ctx, int32_t previousStart) {
    ctx.WriteSysLog("> Ckeck News");
    Set_SplashStatus(ctx, "Software Versionsprüfung...", 30);
    ctx.newsFlag = readNewsFlag(ctx.path(kNewsFile));
    if (ctx.newsFlag != 0) {
        ctx.WriteSysLog("* News vorhanden");
        if (ctx.dialogs().message("HINWEIS !!!", kMajorVersionNotice, gui::MsgIcon::Exclamation,
                                  gui::MsgButtons::YesNo) == gui::MsgResult::Yes) {
            ctx.dialogs().openExternal(ctx.vendor.downloadPageUrl);
            ctx.dialogs().message("Info", installationHint(ctx), gui::MsgIcon::Information);
            ctx.newsFlag = 0;
            ctx.WriteSysLog("> Disable News");
            writeNewsFlag(ctx.path(kNewsFile), 0);
            End_Program(ctx);
            return false;
        }
    }
    if (ctx.settings.autoSoftwareCheck || ctx.settings.autoFirmwareCheck) {
        if (int64_t(previousStart) + 3600 <= int64_t(ctx.now())) {
            ctx.WriteSysLog("> Ckeck Update");
            if (ctx.get<Updater>().softwareUpdateCheck() == 1) {
                const std::string newest = ctx.get<Updater>().newestVersion();
                ctx.WriteSysLog(std::string("* Updates ") + kProgramVersion + " auf " + newest +
                                " vorhanden");
                if (ctx.dialogs().message(
                        std::string("KORVEX Software update ") + kProgramVersion + " auf " + newest + "?",
                        kUpdateQuestion, gui::MsgIcon::Question,
                        gui::MsgButtons::YesNo) == gui::MsgResult::Yes) {
                    ctx.newsFlag = 1;
                    int code = ctx.get<Updater>().softwareUpdate();
                    if (ctx.ended) return false;
                    ctx.get<Updater>().reportSoftwareUpdateResult(code, ctx.newsFlag);
                    ctx.WriteSysLog("> Enable news");
                    if (!writeNewsFlag(ctx.path(kNewsFile), ctx.newsFlag))
                        ctx.WriteSysLog("# Fehler beim schreiben von {news.dat}");
                }
            }
        }
    } else {
        ctx.WriteSysLog("* Keine automatischen Updates");
    }
    return true;
}

}  // namespace

int Create_LocalIndex(Context &ctx) {
    ctx.catalogue.localIndex().clear();
    return ctx.catalogue.Write_LocalIndexKSQ() ? 1 : 0;
}

void Fetch_IndexAtStartup(Context &ctx) {
    // Logs each step of the download and the take-over; the catalogue index is then read.
    if (Fetch_CatalogueIndex(ctx.services, ctx.downloader)) ctx.catalogue.Read_KSQindex();
}

StartResult Run_Startup(Context &ctx) {
    gui::App &app = ctx.app;

    // 2-3. The device library, from the program's own folder (never the current directory or the
    // search path), every export by name.
    if (ctx.opx.load(withTrailingSlash(ctx.codeDir) + kOpxLibraryFile) != OpxLibrary::Result::Bound) {
        ctx.dialogs().message("Fehler", "OPX.dll konnte nicht geladen werden.", gui::MsgIcon::Error);
        End_Program(ctx);
        return StartResult::Ended;
    }

    // 4. Program-wide state, pictures and fonts.
    ctx.useAppSettings(readAppSettings(ctx.programDir));
    ctx.newsFlag = 0;
    ctx.catalogueCheckMinutes = kCatalogueCheckMinutes;
    ctx.periodicCheckDone = false;
    ctx.lastPeriodicCheckMs = 0;
    ctx.device = CurrentDevice{};
    ctx.downloader.setTitle("Download:");
    Create_ProgramPictures(app);
    Create_TextEditorMenu(ctx);

    // 5-6. The system log.
    ctx.log.RotateSysLog();
    ctx.WriteSysLog("---");
    ctx.WriteSysLog("> Init Programm");
    ctx.WriteSysLog("* Programm Hautverzeichnis ist {" + ctx.programDir + "}");

    // 7. Splash window.
    Open_Splash(ctx);
    Set_SplashStatus(ctx, "Lade KORVEX Konfiguration...", 10);

    // 8. Settings: first installation or system file check.
    if (Read_Settings(ctx) == 0)
        firstInstallation(ctx);
    else
        checkSystemFiles(ctx);
    const int32_t previousStart = ctx.settings.previousStart;

    // 9-10. D2XX for the direct-access devices, then the library.
    bindUsb(ctx);
    initLibrary(ctx);

    // 12. News and the automatic software check.
    if (!newsAndUpdates(ctx, previousStart)) return StartResult::Ended;

    // 13. Device detection.
    ctx.WriteSysLog("> USB Geräte werden gesucht");
    Set_SplashStatus(ctx, "Suche nach Gerät...", 50);
    // Connects a single device or lets the user choose, opens the window that fits the device
    // (or the no-device window) and closes the splash window.
    Detect_Device(ctx);
    if (ctx.ended) return StartResult::Ended;

    // 14. The first catalogue check of the event loop.
    ctx.nextCatalogueCheck = ctx.now() + ctx.catalogueCheckMinutes * 60;
    return StartResult::EnterLoop;
}

}  // namespace wb
