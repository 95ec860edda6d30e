// The frame's dispatchers hand device commands, gadgets, window closes and tray clicks to device
// handling: events are queued in the GUI layer and given to the program's own dispatchers.
#include <gtest/gtest.h>

#include "app/commands.h"
#include "app/event_loop.h"
#include "core/ids.h"
#include "device_fixture.h"
#include "devices/device_manager.h"

using namespace wbtest;

namespace {

class DeviceRouting : public DeviceTest {
protected:
    // Hands every queued event to the frame's dispatchers.
    void dispatch() { wb::Dispatch_QueuedEvents(context()); }
    void command(int window, int id) {
        gui::Event e;
        e.kind = gui::EventKind::Menu;
        e.window = window;
        e.id = id;
        deviceApp().postEvent(e);
        dispatch();
    }
};

// The palette editor's toolbar: "Geräteinfo" (118) and "Geräte-Akkumanager" (119).
TEST_F(DeviceRouting, PaletteEditorToolbarReachesDeviceInfoAndBatteryMonitor) {
    EXPECT_TRUE(ctx->router.hasCommand(wb::kTbPaletteDeviceInfo));
    EXPECT_TRUE(ctx->router.hasCommand(wb::kTbPaletteBattery));
    attachDirect("QRM-A1", {"firmware=1.01.351", "device-serial=QA000118", "battery=2.2"});

    command(wb::kWinPaletteEditor, wb::kTbPaletteDeviceInfo);
    EXPECT_EQ(asked(), std::vector<std::string>{"Geräteinfo:|Type: QRM-A1, Firmware: V1.01.351, "
                                                "Ser.-Nr.:QA000118\nGerät ist Betriebsbereit"});
    EXPECT_TRUE(logged("* Device QRM-A1 V1.01.351 Ser.-Nr.:QA000118 connect"));
    // Device info of the palette editor does not log the main window's menu line.
    EXPECT_FALSE(logged("> Device Dedekt? [Menü Gerät verbinden]"));

    command(wb::kWinPaletteEditor, wb::kTbPaletteBattery);
    gui::App &app = deviceApp();
    ASSERT_TRUE(app.windowVisible(wb::kWinBattery));
    EXPECT_EQ(app.windowTitle(wb::kWinBattery), "Akkumonitor QRM-A1");
    // 2.2 V read as 2.38313 V on this firmware: 95 %.
    EXPECT_EQ(app.state(wb::kGadBatteryProgress), 95);
    EXPECT_EQ(app.text(wb::kGadBatteryFrame), "Akku hat noch 95%");
}

// Main window and no-device window commands, the device manager's gadgets, its Return and the
// battery monitor's close, all through the frame's dispatchers.
TEST_F(DeviceRouting, MainWindowCommandsAndDeviceManagerGadgets) {
    attachLibrary("korvex-k10", "KORVEX K10", 0x1011, {"device-serial=K1", "name=Eins"});
    attachLibrary("korvex-k20", "KORVEX K20", 0x1012, {"device-serial=K2"});
    command(wb::kWinNoDevice, wb::kCmdConnectDevice);
    gui::App &app = deviceApp();
    EXPECT_TRUE(app.windowVisible(wb::kWinDeviceManager));
    EXPECT_TRUE(inOrder(logTexts(), {"* 2 Geräte gefunden", "> Device Dedekt? [Menü Gerät verbinden]"}));

    ASSERT_TRUE(app.chooseItem(wb::kGadDeviceList, 0));
    dispatch();
    ASSERT_TRUE(app.enabled(wb::kGadDeviceConnect));
    ASSERT_TRUE(app.clickGadget(wb::kGadDeviceConnect));
    dialogs.clear();
    dispatch();
    ASSERT_TRUE(context().device.connected);
    EXPECT_EQ(context().device.model, "KORVEX K10");

    // Return in the manager stores the name.
    app.setText(wb::kGadDeviceName, "Praxis");
    ASSERT_TRUE(app.pressShortcut(wb::kWinDeviceManager, "Return"));
    dispatch();
    EXPECT_TRUE(logged("* Ok WriteDeviceName Praxis in KORVEX K10"));

    // Toolbar "Gerät verbinden" of the main window: device info.
    dialogs.clear();
    command(wb::kWinMain, wb::kTbConnect);
    EXPECT_EQ(asked().size(), 1u);
    EXPECT_TRUE(logged("> Device Dedekt? [Menü Gerät verbinden]"));

    // The battery monitor opens from the toolbar and closes through the close dispatcher.
    command(wb::kWinMain, wb::kTbBattery);
    ASSERT_TRUE(app.windowExists(wb::kWinBattery));
    ASSERT_TRUE(app.requestClose(wb::kWinBattery));
    dispatch();
    EXPECT_FALSE(app.windowExists(wb::kWinBattery));

    // Closing the device manager only hides it.
    ASSERT_TRUE(app.requestClose(wb::kWinDeviceManager));
    dispatch();
    EXPECT_TRUE(app.windowExists(wb::kWinDeviceManager));
    EXPECT_FALSE(app.windowVisible(wb::kWinDeviceManager));
}

}  // namespace
