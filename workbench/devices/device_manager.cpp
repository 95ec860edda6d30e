#include "devices/device_manager.h"

#include <algorithm>
#include <cstdlib>

#include "common/cp1252.h"
#include "common/device_models.h"
#include "core/catalogue_update.h"
#include "core/context.h"
#include "core/ids.h"
#include "core/library_errors.h"
#include "core/links.h"
#include "core/progress_window.h"
#include "core/router.h"
#include "devices/battery.h"
#include "devices/device_pictures.h"
#include "devices/device_settings.h"
#include "devices/palette_editor.h"
#include "devices/serial_ports.h"

namespace wb {

namespace {

// Columns of the device list.
enum Column { kColNumber = 0, kColType = 1, kColName = 2, kColSerial = 3, kColVersion = 4 };

// Frames of the device manager window (numbers no other part names).

std::string fromLibrary(const char *s) {
    return s ? common::cp1252ToUtf8(s) : std::string();
}

const OpxApi *library(Context &ctx) {
    return ctx.opx.bound() ? &ctx.opx.api() : nullptr;
}

std::string lastErrorText(Context &ctx) {
    return Library_LastError(ctx).text;
}

std::string versionText(Context &ctx, const OPX_VERSION &v) {
    OPX_VERSION copy = v;
    return fromLibrary(ctx.opx.api().OPX_GetVersionString(&copy, "%ma.%mi"));
}

// Copies type, serial number and version of a list row into the current device.
void takeRow(Context &ctx, int row) {
    gui::App &app = ctx.app;
    ctx.device.model = app.itemText(kGadDeviceList, row, kColType);
    ctx.device.serial = app.itemText(kGadDeviceList, row, kColSerial);
    ctx.device.firmware = app.itemText(kGadDeviceList, row, kColVersion);
}

void updateMainWindow(Context &ctx, int mode) {
    if (ctx.app.windowExists(kWinMain)) ctx.links.frame->updateMainWindowState(mode);
}

// The main window for the sequence devices, with the catalogue check and both indexes.
void openSequenceWindow(Context &ctx) {
    ctx.WriteSysLog("> Open Window:KSQ");
    ctx.links.frame->openMainWindow();
    ctx.links.frame->updateMainWindowState(0);
    // The legend's element colours are painted by the sequence views when the window is drawn.
    ctx.downloader.setTitle("Lade Photonendatenbank-Verzeichnis...");
    if (ctx.get<Updater>().catalogueUpdateCheck() == 1) {
        Update_Catalogue(ctx.services, ctx.downloader);
        ctx.dialogs().runProgram(ctx.path("notifier.exe"), "");
    }
    ctx.downloader.setTitle("Download:");
    if (!ctx.catalogue.Read_KSQindex()) ctx.WriteSysLog("# Fehler Read_KSQindex()");
    ctx.WriteSysLog("> Lade Lokale Photonen-Indexliste");
    if (ctx.catalogue.Read_LocalIndexKSQ() != 1) {
        ctx.WriteSysLog("# Fehler Read_LocalIndexKSQ()");
        ctx.dialogs().message("Fehler!", "Fehler beim öffnen von LocalIndexKSQ.dat !", gui::MsgIcon::Error);
    }
    ctx.app.closeWindow(kWinNoDevice);
    ctx.app.showWindow(kWinMain);
}

void openNoDeviceWindow(Context &ctx) {
    ctx.WriteSysLog("> Open Window_NoDevice");
    ctx.links.frame->openNoDeviceWindow();
}

// The first window for the connected device.
void openDeviceWindow(Context &ctx) {
    const common::DeviceModel &kind = ctx.device.kind();
    switch (kind.window) {
        case common::DeviceWindow::Sequences:
            // A failed clock set disconnects the device (library error report); the sequence view
            // opens all the same, as a disconnection while it is open would leave it.
            if (kind.has(common::kCapClockAtConnect)) Set_DeviceClock(ctx, false);
            openSequenceWindow(ctx);
            break;
        case common::DeviceWindow::PaletteEditor:
            // A palette file that cannot be loaded ends the program.
            Open_PaletteEditorWindow(ctx);
            break;
        case common::DeviceWindow::NfWave:
            ctx.links.programs->openNfWaveWindowForDevice();
            break;
        case common::DeviceWindow::None:
            // Library types without a window of their own (micro5, K40D, K40A): the program still
            // needs a window to be used and ended from.
            ctx.WriteSysLog("* Kein Fenster für " + ctx.device.model + " verfügbar");
            openNoDeviceWindow(ctx);
            break;
    }
}

}  // namespace

bool isDirectModel(const std::string &model) {
    return common::deviceModel(model).has(common::kCapDirect);
}

da::DirectAccess directAccess(Context &ctx) {
    da::DirectAccessHooks h;
    h.log = [&ctx](const std::string &line) { ctx.WriteSysLog(line); };
    h.showError = [&ctx](const std::string &title, const std::string &text) {
        ctx.dialogs().message(title, text, gui::MsgIcon::Error);
    };
    h.checkConnection = [&ctx] {
        Check_Connection(ctx);
        return ctx.device.connected;
    };
    h.deviceConnected = [&ctx] { return ctx.device.connected; };
    return da::DirectAccess(ctx.directPort, std::move(h));
}

std::string deviceConnectLine(const Context &ctx) {
    return "* Device " + ctx.device.model + " V" + ctx.device.firmware + " Ser.-Nr.:" + ctx.device.serial +
           " connect";
}

// ---- the device manager window -------------------------------------------------------------

void Create_DeviceManagerWindow(Context &ctx) {
    ctx.get<DeviceManagerWindow>().create();
}

void DeviceManagerWindow::create() {
    gui::App &app = ctx_.app;
    Create_DevicePictures(app);
    // The five columns (45 + 100 + 100 + 100 + 50) are wider than the 342 pixels the list would
    // have in a window of 366: the list, its frames and the window take the width the columns
    // need, so that "Version" is seen without scrolling.
    const int columns[5] = {45, 100, 100, 100, 50};
    int listWidth = 4;  // the list's border
    for (int c : columns) listWidth += c;
    const int extra = std::max(0, listWidth - 342);
    app.openWindow(kWinDeviceManager, {80, 80, 366 + extra, 280},
                   "Gerätemanager:", gui::kWinSizeable | gui::kWinInvisible);
    app.addFrame(kWinDeviceManager, kGadDeviceListFrame, {5, 5, 356 + extra, 190}, "Verfügbare Geräte:");
    app.addListView(kWinDeviceManager, kGadDeviceList, {12, 24, 342 + extra, 134}, "Nr.", columns[0],
                    gui::kListFullRowSelect | gui::kListAlwaysShowSelection);
    app.addColumn(kGadDeviceList, "Gerät", columns[1]);
    app.addColumn(kGadDeviceList, "Name", columns[2]);
    app.addColumn(kGadDeviceList, "Serien-Nr.", columns[3]);
    app.addColumn(kGadDeviceList, "Version", columns[4]);
    app.addButton(kWinDeviceManager, kGadDeviceConnect, {12, 164, 100, 24}, "Verbinden");
    app.addButton(kWinDeviceManager, kGadDeviceDisconnect, {118, 164, 100, 24}, "Trennen");
    app.addFrame(kWinDeviceManager, kGadDeviceNameFrame, {5, 200, 356 + extra, 70}, "Name:");
    app.addStringField(kWinDeviceManager, kGadDeviceName, {12, 222, 342 + extra, 24}, "");
    app.setEnabled(kGadDeviceConnect, false);
    app.setEnabled(kGadDeviceDisconnect, false);
    app.setEnabled(kGadDeviceName, false);
    app.addShortcut(kWinDeviceManager, "F1", kKeyDeviceManagerHelp);
    app.addShortcut(kWinDeviceManager, "Return", kKeyDeviceManagerReturn);
}

// ---- listing, connecting, disconnecting ----------------------------------------------------------

int List_Devices(Context &ctx) {
    const OpxApi *api = library(ctx);
    if (!api) return -1;
    if (!api->OPX_ExamineConnection(kListFlags, "")) {
        ctx.WriteSysLog(lastErrorText(ctx));
        return -1;
    }
    gui::App &app = ctx.app;
    if (!app.windowExists(kWinDeviceManager)) Create_DeviceManagerWindow(ctx);
    app.clearItems(kGadDeviceList);
    DeviceManagerWindow &st = ctx.get<DeviceManagerWindow>();
    int rows = 0;
    while (api->OPX_NextConnection()) {
        const opxapi::ConnectionInfo *info = api->OPX_GetConnectionInfo();
        if (!info || info->index == 0) continue;
        // Copy everything at once: the record lives in a library buffer until the next call.
        const int index = info->index;
        const std::string type = fromLibrary(info->typeName);
        const std::string name = fromLibrary(info->name);
        const std::string serial = fromLibrary(info->serial);
        const bool opened = info->opened != 0;
        const OPX_VERSION sw = info->software, hw = info->hardware;
        st.listedSoftwareVersion = versionText(ctx, sw);
        st.listedHardwareVersion = versionText(ctx, hw);
        const std::string row = std::to_string(index) + "\n" + type + "\n" + name + "\n" + serial + "\n" +
                                st.listedSoftwareVersion + "-" + st.listedHardwareVersion;
        const int item = app.addItem(kGadDeviceList, row, opened ? kPicDeviceConnected : kPicDeviceFree);
        app.setItemData(kGadDeviceList, item, index);
        ++rows;
    }
    return rows;
}

bool Connect_Device(Context &ctx, int index) {
    const OpxApi *api = library(ctx);
    if (!api || ctx.device.handle != 0) return false;
    const OPX_CONNECTION h = api->OPX_Connect(index, 0);
    if (!h) {
        ctx.WriteSysLog(lastErrorText(ctx));
        return false;
    }
    ctx.device.handle = h;
    const std::string name = fromLibrary(api->OPX_GetDeviceName(h));
    ctx.WriteSysLog("* OPX ConnectDevice" + ctx.device.model + " " + name);
    if (ctx.app.windowExists(kWinDeviceManager)) ctx.app.setText(kGadDeviceName, name);
    return true;
}

void Disconnect_Device(Context &ctx) {
    if (ctx.device.handle != 0) {
        if (const OpxApi *api = library(ctx)) api->OPX_CloseConnection(ctx.device.handle);
        ctx.device.handle = 0;
    }
    ctx.device.connected = false;
    ctx.WriteSysLog("* Disconnect Device " + ctx.device.model);
    ctx.device.model.clear();
    if (ctx.app.windowExists(kWinDeviceManager)) ctx.app.setText(kGadDeviceName, "");
    updateMainWindow(ctx, 2);
}

// ---- detection and the connection check ------------------------------------------------------

int Recover_BootloaderDevices(Context &ctx) {
    const OpxApi *api = library(ctx);
    if (!api || ctx.device.handle != 0) return 0;
    // The listing without probing, so that silent devices stay in it.
    struct Entry {
        int index;
        std::string type;
    };
    std::vector<Entry> entries;
    if (!api->OPX_ExamineConnection(2, "")) return 0;
    while (api->OPX_NextConnection()) {
        const opxapi::ConnectionInfo *info = api->OPX_GetConnectionInfo();
        const common::DeviceModel *kind = info ? common::deviceModelOfLibraryType(info->deviceType) : nullptr;
        if (info && info->index != 0 && kind && kind->has(common::kCapFirmware) && !info->opened)
            entries.push_back({info->index, fromLibrary(info->typeName)});
    }
    int programmed = 0;
    for (const Entry &e : entries) {
        const OPX_CONNECTION h = api->OPX_Connect(e.index, 8);
        if (!h) continue;
        if (api->OPX_IsBootloaderAktive(h) == 1) {
            ctx.device.handle = h;
            ctx.device.model = e.type;
            programmed += ctx.get<Updater>().recoverBootloader(e.type);
            // h when it is still held, or the connection made after a successful programming: the
            // detection that follows starts from nothing.
            if (ctx.device.handle != 0) api->OPX_CloseConnection(ctx.device.handle);
            ctx.device.handle = 0;
            ctx.device.model.clear();
            ctx.device.connected = false;
        } else {
            api->OPX_CloseConnection(h);
        }
    }
    return programmed;
}

int Firmware_BatteryLevel(Context &ctx) {
    if (ctx.device.kind().has(common::kCapMainsPowered)) return 100;  // no battery
    return Library_ReadBattery(ctx);
}

FirmwareRun Program_Firmware(Context &ctx, const std::string &image, std::array<uint8_t, 2> version) {
    FirmwareRun r;
    const OpxApi *api = Connected_Library(ctx, NoConnection::Silent);
    const OPX_CONNECTION h = ctx.device.handle;
    if (!api) {
        r.error = "Kein Gerät verbunden.";
        return r;
    }
    ctx.WriteSysLog("> Starte Bootloader");
    // After a failure: where is the device now?
    auto locate = [&] {
        r.error = lastErrorText(ctx);
        const uint8_t boot = api->OPX_IsBootloaderAktive(h);
        r.inBootloader = boot == 1;
        r.lost = boot == 0xFF || api->OPX_GetConnectionState(h) == 0;
    };
    // Starting the bootloader takes a while as well: both run behind the progress window, so the
    // program keeps drawing and nothing else can be started meanwhile.
    int32_t critical = 0;
    const uint8_t ok = Run_WithProgressWindow(ctx, [&](int32_t *progress) -> uint8_t {
        if (!api->OPX_InitBootloader(h)) return 0;
        return api->OPX_ProgrammDevice(h, progress, &critical, image.data(), int32_t(image.size()),
                                       version.data());
    });
    if (!ok) {
        locate();
        return r;
    }
    r.ok = true;
    // The device has restarted with the new firmware: connect again to read it.
    Disconnect_Device(ctx);
    Check_Connection(ctx);
    return r;
}

void Detect_Device(Context &ctx) {
    gui::App &app = ctx.app;
    int n = List_Devices(ctx);
    if (n == 0 && Recover_BootloaderDevices(ctx) > 0) n = List_Devices(ctx);
    ctx.device.devicesFound = n;
    if (n == 1) {
        app.setState(kGadDeviceList, 0);
        takeRow(ctx, 0);
        ctx.WriteSysLog("* 1 Gerät gefunden");
        if (Connect_Device(ctx, 1)) ctx.device.connected = true;
        List_Devices(ctx);
    } else if (n > 1) {
        app.showWindow(kWinDeviceManager);
        ctx.WriteSysLog("* " + std::to_string(n) + " Geräte gefunden");
    } else {
        ctx.WriteSysLog("> suche Geräte ohne OPX unterstützung");
        Check_Connection(ctx);
    }

    if (ctx.device.connected) {
        ctx.WriteSysLog(deviceConnectLine(ctx));
        if (ctx.settings.autoFirmwareCheck) {
            ctx.WriteSysLog("> Prüfe Firmwareupdate");
            ctx.get<Updater>().firmwareCheck(ctx.device.model, ctx.device.firmware);
        }
        openDeviceWindow(ctx);
    } else {
        ctx.WriteSysLog("* No Device connect");
        // A bridge that is there but may not be opened: say so and how to mend it.
        Report_BlockedPorts(ctx);
        openNoDeviceWindow(ctx);
    }
    if (app.windowExists(kWinSplash)) app.closeWindow(kWinSplash);
}

bool Probe_DirectDevices(Context &ctx) {
    da::DirectPort &port = ctx.directPort;
    if (!port.bound()) return false;
    for (const common::DeviceModel *kind : common::probedDeviceModels()) {
        if (!port.open(std::string(kind->probeDescription))) continue;
        if (kind->has(common::kCapLibrary)) {
            // Served by the library only: leave it alone.
            port.close();
            return false;
        }
        da::DirectAccess da = directAccess(ctx);
        const da::DirectIdentity id = da.readIdentity();
        if (!id.ok) {
            // Present but not answering: not a device the program can work with.
            port.close();
            continue;
        }
        ctx.device.connected = true;
        ctx.device.model = std::string(kind->typeName);
        ctx.device.serial = id.serial;
        ctx.device.firmware = id.versionText();
        if (kind->has(common::kCapBeep)) {
            if (da::firmwareNumber(id.major, id.minor, id.build) >= da::kFirmwareBeepAndNewBattery)
                ctx.device.beep = uint8_t(da.readBeepState());
            else
                ctx.device.beep = 255;
        }
        return true;
    }
    return false;
}

void Check_Connection(Context &ctx) {
    gui::App &app = ctx.app;
    const int n = List_Devices(ctx);
    ctx.device.devicesFound = n;
    // A held library connection is checked also when the listing found nothing: an unplugged
    // single device leaves an empty list behind, and its handle must not outlive it.
    if ((n != 0 || ctx.device.handle != 0) && app.windowExists(kWinDeviceManager)) {
        const OpxApi *api = library(ctx);
        if (ctx.device.handle != 0) {
            if (api && api->OPX_GetConnectionState(ctx.device.handle) == 0) {
                ctx.WriteSysLog("# OPX Verbindung unerwartet unterbrochen!");
                Disconnect_Device(ctx);
                app.showWindow(kWinDeviceManager);
            }
        } else {
            ctx.WriteSysLog("* OPX Kein Gerät verbunden");
            if (n == 1) {
                app.setState(kGadDeviceList, 0);
                takeRow(ctx, 0);
                ctx.WriteSysLog("> Neue Verbindung herstellen zu " + ctx.device.model + " - " +
                                ctx.device.serial);
                if (Connect_Device(ctx, 1)) {
                    ctx.device.connected = true;
                    ctx.WriteSysLog(deviceConnectLine(ctx));
                    if (ctx.device.kind().has(common::kCapClockAtConnect)) Set_DeviceClock(ctx, false);
                }
                List_Devices(ctx);
            } else if (n > 1) {
                app.showWindow(kWinDeviceManager);
            }
        }
    } else {
        if (!ctx.directPort.bound()) return;
        if (ctx.device.connected) {
            ctx.directPort.close();
            ctx.device.connected = false;
        }
    }
    // A direct-access device that was the current one and is not found again is gone.
    const bool directBefore =
        ctx.device.connected && ctx.device.handle == 0 && isDirectModel(ctx.device.model);
    if (!Probe_DirectDevices(ctx) && directBefore) {
        ctx.directPort.close();
        ctx.device.connected = false;
    }
}

// ---- device info and the no-device window ------------------------------------------------------

namespace {
// The bridge's USB latency timer, when the driver says (a real serial port): it sets how long
// every answer of the device may be held back.
std::string latencyLine(Context &ctx) {
    const int ms = Port_LatencyTimerMs(ctx);
    return ms < 0 ? std::string() : "\nUSB-Latenz: " + std::to_string(ms) + " ms";
}
}  // namespace

void Show_DeviceInfo(Context &ctx, bool fromMainWindow) {
    if (fromMainWindow) ctx.WriteSysLog("> Device Dedekt? [Menü Gerät verbinden]");
    Check_Connection(ctx);
    // A library device that is still attached but no longer answers is not ready: it is asked
    // (its current task) before it is reported so. The direct-access probe has asked its device.
    if (const OpxApi *api = Connected_Library(ctx, NoConnection::Silent)) {
        int32_t task[2] = {0, 0};  // the export stores the task and its parameter
        if (!api->OPX_GetCurrentTask(ctx.device.handle, task)) Report_LibraryError(ctx, kReportLogged);
    }
    updateMainWindow(ctx, 2);
    if (ctx.device.connected) {
        ctx.WriteSysLog(deviceConnectLine(ctx));
        ctx.dialogs().message("Geräteinfo:",
                              "Type: " + ctx.device.model + ", Firmware: V" + ctx.device.firmware +
                                  ", Ser.-Nr.:" + ctx.device.serial + latencyLine(ctx) +
                                  "\nGerät ist Betriebsbereit",
                              gui::MsgIcon::Information);
    } else {
        ctx.WriteSysLog("* No Device connect");
        ctx.dialogs().message("Geräteinfo:", "Gerät ist nicht Betriebsbereit, oder nicht verbunden!",
                              gui::MsgIcon::Exclamation);
    }
}

void Detect_FromNoDeviceWindow(Context &ctx, bool button) {
    Detect_Device(ctx);
    ctx.WriteSysLog(button ? "> Device Dedekt? [Button Gerät verbinden]"
                           : "> Device Dedekt? [Menü Gerät verbinden]");
    if (ctx.device.connected) {
        ctx.WriteSysLog(deviceConnectLine(ctx));
    } else {
        ctx.WriteSysLog("* No Device connect");
        ctx.dialogs().message("Geräteinfo:", "Gerät ist nicht Betriebsbereit, oder nicht verbunden!",
                              gui::MsgIcon::Exclamation);
    }
}

// ---- device manager window events --------------------------------------------------------------

void DeviceManager_Selection(Context &ctx) {
    gui::App &app = ctx.app;
    const bool row = app.state(kGadDeviceList) >= 0;
    const bool open = ctx.device.handle != 0;
    app.setEnabled(kGadDeviceConnect, row && !open);
    app.setEnabled(kGadDeviceDisconnect, row && open);
    app.setEnabled(kGadDeviceName, row && open);
}

void DeviceManager_Connect(Context &ctx) {
    gui::App &app = ctx.app;
    const int row = app.state(kGadDeviceList);
    if (row < 0) return;
    const int number = std::atoi(app.itemText(kGadDeviceList, row, kColNumber).c_str());
    // The row's type is the current device's while it connects (the connect line names it).
    const std::string before = ctx.device.model;
    ctx.device.model = app.itemText(kGadDeviceList, row, kColType);
    if (!Connect_Device(ctx, number)) {
        ctx.device.model = before;
        return;
    }
    takeRow(ctx, row);
    ctx.device.connected = true;
    ctx.WriteSysLog("* Gerät " + ctx.device.model + " {" + ctx.device.serial +
                    "} über Devicemanager verbunden");
    List_Devices(ctx);
    app.setEnabled(kGadDeviceConnect, false);
    app.setEnabled(kGadDeviceDisconnect, false);
    app.setEnabled(kGadDeviceName, true);
    app.showWindow(kWinDeviceManager);
    Detect_Device(ctx);
    if (app.windowExists(kWinMain)) {
        ctx.links.frame->updateMainWindowState(0);
        if (ctx.links.sequences->openSequenceCount() > 0) ctx.links.frame->updateMainWindowState(1);
    }
}

void DeviceManager_Disconnect(Context &ctx) {
    gui::App &app = ctx.app;
    ctx.WriteSysLog("> Gerät " + ctx.device.model + " über Gerätemanager trennen");
    Disconnect_Device(ctx);
    List_Devices(ctx);
    app.setEnabled(kGadDeviceConnect, false);
    app.setEnabled(kGadDeviceDisconnect, false);
    app.setEnabled(kGadDeviceName, false);
    app.showWindow(kWinDeviceManager);
    if (app.windowExists(kWinMain)) ctx.links.frame->updateMainWindowState(0);
}

void DeviceManagerWindow::route(Router &r) {
    Context &ctx = ctx_;
    r.onGadget(kGadDeviceList, [&ctx](const gui::Event &e) {
        if (e.type == gui::GadgetEvent::ItemSelected || e.type == gui::GadgetEvent::Click)
            DeviceManager_Selection(ctx);
    });
    r.onGadget(kGadDeviceConnect, [&ctx](const gui::Event &e) {
        if (e.type == gui::GadgetEvent::Click) DeviceManager_Connect(ctx);
    });
    r.onGadget(kGadDeviceDisconnect, [&ctx](const gui::Event &e) {
        if (e.type == gui::GadgetEvent::Click) DeviceManager_Disconnect(ctx);
    });
    r.onCommand(kKeyDeviceManagerReturn, [&ctx](const gui::Event &) { Store_DeviceName(ctx); });
    r.onClose(kWinDeviceManager,
              [&ctx](const gui::Event &) { ctx.app.showWindow(kWinDeviceManager, false); });
}

// ---- the event loop's device check -------------------------------------------------------------

void Devices_PeriodicCheck(Context &ctx) {
    // Every connected library device is checked once a minute, also one without a battery to
    // read (the K20): an unplugged one is noticed within the minute. The direct-access devices
    // are checked by their battery and measurement checks.
    if (ctx.device.handle != 0) {
        Check_Connection(ctx);
        if (ctx.app.windowExists(kWinMain)) ctx.links.frame->updateMainWindowState(2);
        if (!ctx.device.connected) return;
    }
    Battery_PeriodicCheck(ctx);
}

}  // namespace wb
