#pragma once
// The program's one context: program directory, clock, GUI layer, logs, bound libraries,
// settings and the program-wide state of the frame. Every part of the workbench works on it;
// tests construct it directly with a temporary program directory, a test clock and scripted
// dialogs.
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "common/clock.h"
#include "common/device_models.h"
#include "core/app_settings.h"
#include "core/catalogue_store.h"
#include "core/device_state.h"
#include "core/download.h"
#include "core/download_window.h"
#include "core/links.h"
#include "core/opx_binding.h"
#include "core/router.h"
#include "core/services.h"
#include "core/settings.h"
#include "core/sys_log.h"
#include "core/window.h"
#include "direct/d2xx_binding.h"
#include "direct/direct_access_port.h"
#include "gui/app.h"

namespace wb {

// The one device the program works with (written by the device manager).
struct CurrentDevice {
    std::string model;     // model name: "KORVEX K10", "microKORVEX", "NFW-K50", "QRM-A1", ...
    std::string firmware;  // firmware version text
    std::string serial;
    OPX_CONNECTION handle = 0;  // library connection; 0 = none
    bool connected = false;
    int devicesFound = 0;  // number of devices the last listing found
    uint8_t beep = 0;      // beep state of the microKORVEX

    // The model's row of the device table: its window and what it can do.
    const common::DeviceModel &kind() const { return common::deviceModel(model); }
};

class Context;

// Message boxes of the catalogue, update and template code, shown through the GUI layer.
class GuiMessages final : public UserMessages {
public:
    explicit GuiMessages(gui::App &app) : app_(app) {}
    void message(const std::string &title, const std::string &text, MsgIcon icon) override;
    bool askYesNo(const std::string &title, const std::string &text, MsgIcon icon) override;

private:
    gui::App &app_;
};

// Programs and URLs handed to the desktop.
class GuiShell final : public ShellLauncher {
public:
    explicit GuiShell(gui::App &app) : app_(app) {}
    bool execute(const std::string &pathOrUrl) override;

private:
    gui::App &app_;
};

class Context {
public:
    // programDir: the program directory (a '/' is appended when missing).
    Context(std::string programDir, common::Clock &clock, gui::App &app);
    ~Context();
    Context(const Context &) = delete;
    Context &operator=(const Context &) = delete;

    std::string path(const std::string &relative) const { return programDir + relative; }
    gui::Dialogs &dialogs() { return app.dialogs(); }
    int32_t now() { return clock.localDateValue(); }
    void WriteSysLog(const std::string &text) { log.WriteSysLog(text); }
    // Takes over the settings of Settings.ini: the vendor's addresses and the download limits.
    void useAppSettings(const AppSettings &settings);

    const std::string programDir;  // the data directory (the program's files)
    // The folder the program's code is loaded from: the executable's own directory in the
    // program; the data directory unless set otherwise (tests).
    std::string codeDir;
    // The help pages (a trailing '/'): "help/" of the data directory unless set otherwise.
    std::string helpDir;
    common::Clock &clock;
    gui::App &app;

    SysLog log;
    OpxLibrary opx;
    uintptr_t instanceHandle = 0;  // the program's own module handle, as OPX_Init takes it
    da::D2xxBinding d2xx;
    da::DirectPort directPort;

    SettingsRecord settings;
    AppSettings vendor;
    uint8_t newsFlag = 0;

    int catalogueCheckMinutes = 30;
    int32_t nextCatalogueCheck = 0;    // date value of the next catalogue check
    uint32_t lastPeriodicCheckMs = 0;  // tick of the last 60-second check
    bool periodicCheckDone = false;    // false until the first one (it runs at the first turn)

    CurrentDevice device;
    // The device settings' flags that the windows share.
    DeviceState deviceState;

    // Services for the catalogue, update and template code, bound to this context.
    Services services;
    GuiMessages messages;
    GuiDownloadWindow downloadWindow;
    Downloader downloader;
    CatalogueStore catalogue;
    GuiShell shell;

    // The end routine ran: the program is over (the event loop returns, main() exits).
    bool ended = false;
    int exitCode = 0;

    // ---- The program's objects ----
    // The frame's routing tables, filled by the windows as they are added.
    Router router;
    // What the areas ask of each other (set by the app layer).
    Links links;
    // Takes over a service or window object for the program's life; a window enters its
    // handlers into the router.
    template <class T>
    T &add(std::unique_ptr<T> object) {
        T &ref = *object;
        if constexpr (std::is_base_of_v<Window, T>) ref.route(router);
        objects_.push_back(std::move(object));
        return ref;
    }
    // The object of type T the app layer added (areas find their own windows so).
    template <class T>
    T &get() {
        if (T *found = find<T>()) return *found;
        throw std::logic_error("the program has no object of this type");
    }
    template <class T>
    T *find() {
        for (auto &o : objects_)
            if (T *p = dynamic_cast<T *>(o.get())) return p;
        return nullptr;
    }

private:
    // Declared last: the objects go before the services they use.
    std::vector<std::unique_ptr<Service>> objects_;
};

}  // namespace wb
