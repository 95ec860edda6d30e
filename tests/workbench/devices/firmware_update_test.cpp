// The firmware update end to end: the sample site's signed image downloaded from the loopback
// vendor server and programmed into a simulated KORVEX K10 through the library with its
// bootloader; refused with a bad signature, an image of another model or a low battery, the
// flash untouched; a device unplugged while it is programmed and found in its bootloader again
// gets the kept image.
#include <filesystem>

#include "catalogue_support.h"
#include "core/ids.h"
#include "device_fixture.h"
#include "devices/device_manager.h"
#include "sim/bootloader.h"

namespace {

using wbtest::readFile;
using wbtest::writeFile;

class FirmwareUpdate : public wbtest::DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        wb::Context &c = context();
        c.services.vendorBaseUrl = site.baseUrl();
        c.services.firmwareKey = tools::firmwarePublicKey(site.options());
        writeFile(dir / "PSD/LocalIndexKSQ.dat", "KSQ #V2.25#1794819600\r\n");
        dialogs.setUnansweredHandler([](const gui::ScriptedDialogs::Asked &a) {
            ADD_FAILURE() << "unexpected dialog: \"" << a.title << "\" / \"" << a.text << "\"";
        });
    }
    // The program flash of a K10 (processor 213: 0xAC00 program addresses, 3 bytes an
    // instruction); empty while the simulated device has not made it (its bootloader never ran).
    std::vector<uint8_t> flash(int32_t id) {
        std::vector<uint8_t> out(0xAC00 / 2 * 3);
        if (SIM_GetMemory(id, sim::PcbBootloader::kFlashSpace, 0, out.data(), uint32_t(out.size())) != 1)
            out.clear();
        return out;
    }
    // The first instruction of the image at image address 0x1800, as the flash holds it.
    std::vector<uint8_t> imageInstructionAt0x1800() {
        const std::string hex = readFile(site.file("/download/firmware/KORVEX_K10_V1.3.hex"));
        const size_t p = hex.find(":10180000");
        auto byte = [&](size_t i) { return uint8_t(std::stoi(hex.substr(p + 9 + 2 * i, 2), nullptr, 16)); };
        return {byte(2), byte(0), byte(1)};  // bits 16-23, 0-7, 8-15
    }
    int32_t connectK10(const std::string &battery = "80") {
        const int32_t id = attachLibrary("korvex-k10", "KORVEX K10", 0x1011,
                                         {"sw=1.2", "hw=1.0", "battery-state=" + battery});
        wb::Detect_Device(context());
        EXPECT_TRUE(context().device.connected);
        EXPECT_EQ(context().device.firmware, "1.2-1.0");
        dialogs.clear();
        return id;
    }
    void update() {
        wb::Context &c = context();
        c.get<wb::Updater>().firmwareUpdate(c.device.model, c.device.firmware);
    }

    wbtest::SampleServer site;
};

TEST_F(FirmwareUpdate, SignedImageIsProgrammedAndTheDeviceComesBackWithIt) {
    const int32_t k10 = connectK10();
    const auto before = flash(k10);
    dialogs.queueMessage(gui::MsgResult::Yes);  // update now
    dialogs.queueMessage(gui::MsgResult::Ok);   // done
    update();
    wb::Context &c = context();
    ASSERT_EQ(asked().size(), 2u) << ::testing::PrintToString(asked());
    EXPECT_EQ(asked()[1],
              "Firmware Update:|Die Firmware von KORVEX K10 ist jetzt V1.3.\nDas Gerät ist mit der neuen "
              "Firmware neu gestartet.");
    EXPECT_TRUE(c.device.connected);
    EXPECT_EQ(c.device.firmware.substr(0, 4), "1.3-");
    const auto after = flash(k10);
    EXPECT_NE(after, before);
    const size_t at = 0x1800 / 4 * 3;  // instruction index of image address 0x1800, 3 bytes each
    EXPECT_EQ(std::vector<uint8_t>(after.begin() + at, after.begin() + at + 3), imageInstructionAt0x1800());
    EXPECT_TRUE(wbtest::inOrder(
        logTexts(),
        {"* Signatur der Firmware V1.3 für KORVEX K10 OK", "> Firmware Update KORVEX K10 1.2-1.0 auf V1.3",
         "> Starte Bootloader", "* Firmware Update auf V1.3 durchgeführt"}));
}

TEST_F(FirmwareUpdate, RefusalsLeaveTheFlashUntouched) {
    const std::string k10 = site.file("/download/firmware/KORVEX_K10_V1.3.hex");
    const std::string k20 = site.file("/download/firmware/KORVEX_K20_V2.1.hex");
    struct Case {
        const char *what, *battery;
        std::function<void()> prepare;
        const char *text;
    };
    const Case cases[] = {
        {"bad signature", "80", [&] { writeFile(k10 + ".sig", std::string(64, 'x')); },
         "Die Signatur der Firmware ist ungültig"},
        {"image of another model", "80",
         [&] {
             writeFile(k10, readFile(k20));
             writeFile(k10 + ".sig", readFile(k20 + ".sig"));
             writeFile(k10 + ".sha256", tools::checksumFileBytes(readFile(k20), "KORVEX_K10_V1.3.hex"));
             auto o = site.options();
             o.firmware[0] = "KORVEX K10#V2.1#KORVEX_K10_V1.3.hex";
             writeFile(site.file("/KORVEX/KORVEX_updi.dat"), tools::updateInfoBytes(o));
         },
         "für KORVEX K20 bestimmt"},
        {"low battery", "12", [] {}, "nur zu 12 % geladen"},
    };
    const std::string image = readFile(k10), sig = readFile(k10 + ".sig"), sum = readFile(k10 + ".sha256");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(k10, image);
        writeFile(k10 + ".sig", sig);
        writeFile(k10 + ".sha256", sum);
        writeFile(site.file("/KORVEX/KORVEX_updi.dat"), tools::updateInfoBytes(site.options()));
        c.prepare();
        const int32_t id = connectK10(c.battery);
        const auto before = flash(id);
        dialogs.queueMessage(gui::MsgResult::Ok);
        update();
        ASSERT_EQ(asked().size(), 1u);
        EXPECT_EQ(asked()[0].rfind("Update abgebrochen!|", 0), 0u);
        EXPECT_NE(asked()[0].find(c.text), std::string::npos) << asked()[0];
        EXPECT_EQ(flash(id), before);
        EXPECT_TRUE(context().device.connected);
        wb::Context &ctx = context();
        EXPECT_EQ(ctx.opx.api().OPX_IsBootloaderAktive(ctx.device.handle), 0);  // never started
        wb::Disconnect_Device(ctx);
        SIM_Remove(id);
    }
}

TEST_F(FirmwareUpdate, DeviceUnpluggedWhileProgrammedIsReported) {
    const int32_t k10 = connectK10();
    ASSERT_EQ(SIM_FaultUnplugAfter(k10, 600, SIM_DIR_HOST_TO_DEVICE), 1) << SIM_GetLastError();
    dialogs.queueMessage(gui::MsgResult::Yes);  // update now
    dialogs.queueMessage(gui::MsgResult::Ok);   // it was unplugged
    update();
    ASSERT_EQ(asked().size(), 2u) << ::testing::PrintToString(asked());
    EXPECT_EQ(
        asked()[1].rfind("Update abgebrochen!|Das Gerät wurde während des Firmware-Updates getrennt", 0), 0u)
        << asked()[1];
}

TEST_F(FirmwareUpdate, DeviceFoundInItsBootloaderIsOfferedTheKeptImageAtDetection) {
    // The image kept by an update that did not end (as the program keeps it, checked again on use).
    const std::string image = site.file("/download/firmware/KORVEX_K10_V1.3.hex");
    std::filesystem::create_directories(dir / "Firmware");
    writeFile(dir / "Firmware/KORVEX_K10.hex", readFile(image));
    writeFile(dir / "Firmware/KORVEX_K10.sig", readFile(image + ".sig"));
    writeFile(dir / "Firmware/KORVEX_K10.version", "V1.3\n");
    // A device left in its bootloader by an earlier program run.
    const int32_t k10 = connectK10();
    wb::Context &c = context();
    ASSERT_EQ(c.opx.api().OPX_InitBootloader(c.device.handle), 1);
    wb::Disconnect_Device(c);
    c.opx.api().OPX_ExamineConnection(262, "");  // the listing that probes drops it
    EXPECT_EQ(c.opx.api().OPX_NextConnection(), 0);

    dialogs.clear();
    dialogs.queueMessage(gui::MsgResult::No);  // not now
    wb::Detect_Device(c);
    ASSERT_EQ(asked().size(), 1u) << ::testing::PrintToString(asked());
    EXPECT_EQ(asked()[0].rfind("Gerät im Bootloader|Ein KORVEX K10 wurde im Bootloader gefunden", 0), 0u)
        << asked()[0];
    EXPECT_NE(asked()[0].find("zuletzt geprüfte Firmware V1.3"), std::string::npos);
    EXPECT_FALSE(c.device.connected);
    EXPECT_EQ(c.device.handle, 0u);
    EXPECT_TRUE(wbtest::deviceApp().windowVisible(wb::kWinNoDevice));

    dialogs.clear();
    dialogs.queueMessage(gui::MsgResult::Yes);  // program the kept image
    dialogs.queueMessage(gui::MsgResult::Ok);   // done
    wb::Detect_Device(c);
    ASSERT_EQ(asked().size(), 2u) << ::testing::PrintToString(asked());
    EXPECT_TRUE(c.device.connected);
    EXPECT_EQ(c.device.firmware.substr(0, 4), "1.3-");
    const auto after = flash(k10);
    const size_t at = 0x1800 / 4 * 3;
    ASSERT_FALSE(after.empty());
    EXPECT_EQ(std::vector<uint8_t>(after.begin() + at, after.begin() + at + 3), imageInstructionAt0x1800());
    EXPECT_TRUE(wbtest::inOrder(logTexts(),
                                {"* KORVEX K10 im Bootloader gefunden", "> Firmware V1.3 erneut einspielen",
                                 "* Firmware Update auf V1.3 durchgeführt"}));
    EXPECT_TRUE(wbtest::deviceApp().windowVisible(wb::kWinMain));
}

}  // namespace
