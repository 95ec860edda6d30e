// The direct-access operations against the simulated devices: the program's own driver binding,
// the command exchange with its attempts, block transfers and the composite operations, checked
// on the wire and in the simulated device's memory.
#include "direct/direct_access.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>

#include "common/checksum.h"
#include "direct/direct_access_protocol.h"
#include "sim_bench.h"

namespace {

using namespace da;
using wbtest::attachDirect;
using wbtest::commandsSent;
using wbtest::deviceMemory;
using wbtest::kArea1;
using wbtest::kArea2;
using wbtest::kGlobals;
using wbtest::kStateSpace;

// Runs the program's own port and operations on a simulated device in simulated time. The hooks
// collect log lines and messages in the fixture, and connected lets a test play a lost connection
// while the device is still plugged in.
class DirectAccessTest : public ::testing::Test {
protected:
    void SetUp() override {
        SIM_Reset();
        ASSERT_TRUE(binding.bind());
        port.setBinding(&binding);
    }
    void TearDown() override { port.close(); }

    DirectAccessHooks hooks() {
        DirectAccessHooks h;
        h.log = [this](const std::string &l) { logLines.push_back(l); };
        h.showError = [this](const std::string &t, const std::string &m) { messages.push_back(t + "|" + m); };
        // Two separate questions: checkConnection also needs an open port, deviceConnected only
        // looks at the flag. Both read the fixture when called, so a test can flip connected at
        // any point.
        h.checkConnection = [this] { return connected && port.isOpen(); };
        h.deviceConnected = [this] { return connected; };
        return h;
    }
    bool logged(const std::string &line) const {
        return std::find(logLines.begin(), logLines.end(), line) != logLines.end();
    }
    int32_t plugAndOpen(const std::string &description, const std::vector<std::string> &options = {}) {
        const int32_t id = attachDirect(description, options);
        EXPECT_TRUE(port.open(description));
        SIM_TraceClear();
        return id;
    }

    // Declaration order matters: port takes clock, and da takes port and the hooks, so da is built
    // last and destroyed first.
    wbtest::SimClock clock;
    D2xxBinding binding{std::string(KORVEX_BIN_DIR) + "/libftd2xx.so"};
    DirectPort port{clock};
    std::vector<std::string> logLines;
    std::vector<std::string> messages;
    bool connected = true;
    DirectAccess da{port, hooks()};
};

TEST_F(DirectAccessTest, BindingFindsTheDriverAndOpensByDescription) {
    EXPECT_TRUE(port.bound());
    EXPECT_FALSE(port.open("microKORVEX"));  // nothing plugged in
    EXPECT_EQ(port.error(), kDaD2xxFailed);
    EXPECT_FALSE(port.isOpen());
    attachDirect("microKORVEX");
    EXPECT_TRUE(port.open("microKORVEX"));
    EXPECT_EQ(port.error(), kDaNoError);
    // The device only understands 57600 baud 8N1: an answer proves the port settings.
    EXPECT_EQ(da.readDeviceMode(), 2);
    EXPECT_EQ(da.error(), kDaNoError);

    // Only a full path is bound: the driver on the search path (this test links it) is not.
    for (const std::string &file : {std::string(KORVEX_BIN_DIR) + "/libftd2xx-missing.so",
                                    std::string("libftd2xx.so"), std::string()}) {
        D2xxBinding other(file);
        EXPECT_FALSE(other.bind()) << file;
        EXPECT_FALSE(other.bound()) << file;
    }
}

TEST_F(DirectAccessTest, IdentityOfAnOlderMicro) {
    // The eight characters of MK4711AB fill exactly the two 4-byte longs, and a build number such
    // as 350 needs a word because a byte ends at 255.
    const int32_t dev = plugAndOpen("microKORVEX", {"device-serial=MK4711AB", "firmware=1.01.350"});
    const DirectIdentity id = da.readIdentity();
    EXPECT_TRUE(id.ok);
    EXPECT_EQ(id.serial, "MK4711AB");
    EXPECT_EQ(id.versionText(), "1.01.350");
    EXPECT_EQ(firmwareNumber(id.major, id.minor, id.build), 101350);
    // Information longs 16 and 20, then bytes 34, 35 and word 36: five reads of command 5.
    EXPECT_EQ(commandsSent(dev), std::vector<uint8_t>(5, 0x05));
}

// Addresses must be multiples of 512, and the last argument names area 1 or 2. Address 512 is well
// aligned, so in the third call the area alone is the reason. The unchanged write count and the
// empty trace show that the check comes before the first byte is sent.
TEST_F(DirectAccessTest, BlockAddressNotAtABlockStartIsRefusedWithoutTraffic) {
    const int32_t dev = plugAndOpen("QRM-A1");
    uint8_t block[512] = {};
    const uint32_t writesBefore = SIM_HostWriteCount(dev);
    EXPECT_FALSE(da.blockRead(block, 100, 1));
    EXPECT_EQ(da.error(), kDaBadBlock);
    EXPECT_FALSE(da.blockWrite(block, 100, 2));
    EXPECT_EQ(da.error(), kDaBadBlock);
    EXPECT_FALSE(da.blockWrite(block, 512, 3));  // no such area
    EXPECT_EQ(da.error(), kDaBadBlock);
    EXPECT_EQ(SIM_HostWriteCount(dev), writesBefore);
    EXPECT_EQ(SIM_TraceCount(dev), 0u);
}

TEST_F(DirectAccessTest, AnswerOneTwoIsNoValidAnswer) {
    const int32_t dev = plugAndOpen("microKORVEX");
    // Five faults match the five attempts of one command: readGlobalByte() fails as a whole, and
    // the fault is used up before the next call.
    ASSERT_EQ(SIM_FaultStatus(dev, SIM_STATUS_REQUEST, 0x02, 5), 1);
    EXPECT_EQ(da.readGlobalByte(1), 0);
    EXPECT_EQ(da.error(), kDaNoAnswer);
    EXPECT_EQ(commandsSent(dev), std::vector<uint8_t>(5, 0x03));
    // The device really answered 1, 2 each time.
    const auto answers = wbtest::hostWrites(dev);
    ASSERT_EQ(answers.size(), 5u);
    uint32_t n = SIM_TraceCount(dev);
    std::vector<SIM_TRACE_ENTRY> t(n);
    SIM_TraceRead(dev, 0, t.data(), n);
    std::vector<uint8_t> fromDevice;
    for (const auto &e : t)
        if (e.direction == SIM_DIR_DEVICE_TO_HOST) fromDevice.push_back(e.value);
    ASSERT_GE(fromDevice.size(), 2u);
    EXPECT_EQ(fromDevice[0], 1);
    EXPECT_EQ(fromDevice[1], 2);
    // The error code stays until an operation that starts afresh; the device itself works again.
    EXPECT_EQ(da.readDeviceMode(), 2);
    EXPECT_EQ(da.error(), kDaNoAnswer);
    EXPECT_EQ(da.readBeepState(), 1);
    EXPECT_EQ(da.error(), kDaNoError);
}

// Each attempt waits 400 ms for an answer, with a 400 ms pause between attempts but none after the
// last: 5 * 400 + 4 * 400 = 3600 ms. The time comes from the simulated clock, so the narrow upper
// bound of 3650 ms does not depend on the speed of the machine.
TEST_F(DirectAccessTest, SilentDeviceCostsFiveWaitsAndFourPauses) {
    const int32_t dev = plugAndOpen("microKORVEX");
    ASSERT_EQ(SIM_FaultStall(dev, 5), 1);
    const uint64_t t0 = clock.nowUs();
    EXPECT_EQ(da.readGlobalWord(10), 0);
    EXPECT_EQ(da.error(), kDaNoAnswer);
    const double ms = double(clock.nowUs() - t0) / 1000.0;
    EXPECT_GE(ms, 5 * 400 + 4 * 400);
    EXPECT_LT(ms, 5 * 400 + 4 * 400 + 50);  // frames on the wire and polling cost a little
    EXPECT_EQ(commandsSent(dev).size(), 5u);
}

TEST_F(DirectAccessTest, BeepStateIsBitSevenOfTheControlByte) {
    const int32_t dev = plugAndOpen("microKORVEX");
    struct Case {
        uint8_t control;
        int state;
    };
    for (const Case c : {Case{0x80, 1}, Case{0x7F, 0}, Case{0xFF, 1}, Case{0x00, 0}}) {
        wbtest::setDeviceMemory(dev, kGlobals, 1, {c.control});
        EXPECT_EQ(da.readBeepState(), c.state) << int(c.control);
    }
    SIM_Unplug(dev);
    EXPECT_EQ(da.readBeepState(), -1);
    EXPECT_EQ(da.error(), kDaNoAnswer);
}

TEST_F(DirectAccessTest, BeepSwitchesOnNewFirmwareOnly) {
    const int32_t dev = plugAndOpen("microKORVEX", {"firmware=1.01.351"});
    EXPECT_EQ(da.readBeepState(), 1);
    EXPECT_EQ(da.beepOff(), 1);
    EXPECT_EQ(da.readBeepState(), 0);
    EXPECT_EQ(da.beepOn(), 1);
    EXPECT_EQ(da.readBeepState(), 1);
    EXPECT_EQ(deviceMemory(dev, kGlobals, 1, 1)[0] & 0x80, 0x80);

    port.close();
    const int32_t old = attachDirect("microKORVEX", {"firmware=1.01.350"}, 0x2002);
    // Both devices carry the same description and open() is given nothing else, so the newer one
    // must be gone before the port opens again.
    SIM_Unplug(dev);
    ASSERT_TRUE(port.open("microKORVEX"));
    EXPECT_EQ(da.readBeepState(), 0);
    EXPECT_EQ(da.beepOn(), 1);  // acknowledged, but this firmware has no switchable beep
    EXPECT_EQ(da.readBeepState(), 0);
    EXPECT_EQ(deviceMemory(old, kGlobals, 1, 1)[0] & 0x80, 0);
}

TEST_F(DirectAccessTest, ChargeRaisesTheVoltageAndEndsWhenFull) {
    // The rate is in volts per simulated minute: 5 minutes take 2.1 V to 2.15 V. Six more would
    // give 2.21 V, above battery-full, so the voltage stops at 2.2 V and the charge state falls
    // back to -1.
    plugAndOpen("microKORVEX", {"battery=2.1", "battery-full=2.2", "charge-rate=0.01"});
    const float start = da.readBatteryVoltage();
    EXPECT_NEAR(start, 2.1, 0.005);
    EXPECT_EQ(da.readChargeState(), -1);
    EXPECT_EQ(da.startCharging(), 1);
    EXPECT_EQ(da.readChargeState(), 1);
    clock.advanceSeconds(5 * 60);
    const float mid = da.readBatteryVoltage();
    EXPECT_NEAR(mid, 2.15, 0.005);
    EXPECT_EQ(da.readChargeState(), 1);
    clock.advanceSeconds(6 * 60);
    EXPECT_EQ(da.readChargeState(), -1);  // full: the device ended the charge
    EXPECT_NEAR(da.readBatteryVoltage(), 2.2, 0.005);

    // A stop ends a charge at once; the voltage stays where it was.
    clock.advanceSeconds(60);
    EXPECT_EQ(da.startCharging(), 1);
    EXPECT_EQ(da.stopCharging(), 1);
    EXPECT_EQ(da.readChargeState(), -1);
}

// One raw step is 3.5357 / 1024, about 0.0035 V. A battery at 2.1 V therefore reads as raw 608, or
// 2.0993 V, so the charge test needs its tolerance of 0.005 V, while the exact point used here
// gets by with 1e-4. Without an answer the result is -1.
TEST_F(DirectAccessTest, BatteryVoltageScale) {
    const int32_t dev = plugAndOpen("microKORVEX");
    // Raw 1024 stands for 3.0 x 66 / 56 volts.
    wbtest::setOption(dev, "battery", "3.5357142857");
    EXPECT_NEAR(da.readBatteryVoltage(), 3.0 * 66.0 / 56.0, 1e-4);
    EXPECT_EQ(common::le16(deviceMemory(dev, kGlobals, 10, 2).data()), 1024);
    SIM_Unplug(dev);
    EXPECT_EQ(da.readBatteryVoltage(), -1.0f);
}

// Two neighbouring positions, 13 at bytes 39 to 41 and 14 at 42 to 44, so a colour shifted by a
// single byte would be seen in the device memory.
PaletteBlock samplePalette() {
    return paletteBlock({{13, 63, 0, 32}, {14, 63, 63, 0}});
}

TEST_F(DirectAccessTest, PaletteTransferReachesAreaOne) {
    const int32_t dev = plugAndOpen("QRM-B2");
    EXPECT_EQ(da.transferPalette(samplePalette()), 1);
    const auto area = deviceMemory(dev, kArea1, 0, 512);
    const auto expected = samplePalette();
    EXPECT_TRUE(std::equal(area.begin(), area.end(), expected.begin()));
    EXPECT_EQ(area[39], 63);
    EXPECT_EQ(area[41], 32);
    EXPECT_EQ(area[42], 63);
    // Opening and closing the transfer are each a read and a write of the control byte, 0x03 then
    // 0x04. The finish command 0x30 comes only after the close, and the device counts the palette
    // as taken.
    const auto state = deviceMemory(dev, kStateSpace, 0, 6);
    EXPECT_EQ(state[0], 0);  // programming menu
    EXPECT_EQ(state[3], 0);  // transfer closed again
    EXPECT_EQ(state[4], 1);  // palette transfer finished once
    EXPECT_EQ(state[5], 1);
    const std::vector<std::string> expectedLog = {
        "Kommando Farbpalette ins Gerät Schreiben.",
        "Verbindung zum Gerät wird hergestellt.",
        "Datenblock ins MMA geschrieben (;Adresse=00000000 ;Versuche=1)",
        "Erfolgreich: Kommando Farbpalette ins Gerät Schreiben.",
    };
    EXPECT_EQ(logLines, expectedLog);
    EXPECT_TRUE(messages.empty());
    // Mode 0, read mode, then control byte open, block write, read back, control byte close, finish.
    EXPECT_EQ(commandsSent(dev),
              (std::vector<uint8_t>{0x02, 0x01, 0x03, 0x04, 0x41, 0x40, 0x03, 0x04, 0x30}));
}

TEST_F(DirectAccessTest, VerifiedWriteRepeatsUnequalReadBacks) {
    // The simulator spoils the first two block writes; each is read back, found unequal and sent
    // again, so the third attempt is the good one and the log says Versuche=3.
    const int32_t dev = plugAndOpen("QRM-A1", {"bad-writes=2"});
    EXPECT_EQ(da.transferPalette(samplePalette()), 1);
    EXPECT_TRUE(logged("Datenblock ins MMA geschrieben (;Adresse=00000000 ;Versuche=3)"));
    const auto area = deviceMemory(dev, kArea1, 0, 512);
    const auto expected = samplePalette();
    EXPECT_TRUE(std::equal(area.begin(), area.end(), expected.begin()));
}

// Eleven writes are the limit for the palette, and bad-writes=11 spoils all of them. After that
// the failure is logged, one message is shown and 0x30 is not sent, so the device does not take
// over a palette that failed its check.
TEST_F(DirectAccessTest, ElevenUnequalReadBacksGiveUp) {
    const int32_t dev = plugAndOpen("QRM-A1", {"bad-writes=11"});
    EXPECT_EQ(da.transferPalette(samplePalette()), 0);
    EXPECT_TRUE(logged("Datenkonsistenzfehler beim schreiben eines Blocks ins MMA."));
    EXPECT_TRUE(logged("Fehler: Kommando Farbpalette ins Gerät Schreiben."));
    EXPECT_EQ(messages, std::vector<std::string>{"Fehler|Wiederhohlter Fehlversuch beim schreiben auf MMA!"});
    const auto cmds = commandsSent(dev);
    EXPECT_EQ(std::count(cmds.begin(), cmds.end(), 0x41), 11);
    EXPECT_EQ(std::count(cmds.begin(), cmds.end(), 0x30), 0);  // the unverified palette is not taken
    EXPECT_EQ(deviceMemory(dev, kStateSpace, 5, 1)[0], 0);
}

TEST_F(DirectAccessTest, PaletteTransferFailures) {
    // Not connected.
    connected = false;
    EXPECT_EQ(da.transferPalette(samplePalette()), 0);
    EXPECT_TRUE(logged("Fehler beim Verbindungsaufbau."));
    EXPECT_EQ(messages,
              std::vector<std::string>{"Fehler|Die Verbindung zum Gerät konnte nicht hergestellt werden!"});

    // A device that stays out of the programming menu.
    connected = true;
    logLines.clear();
    messages.clear();
    plugAndOpen("QRM-A1", {"mode-lock=1"});
    EXPECT_EQ(da.transferPalette(samplePalette()), 0);
    EXPECT_TRUE(logged("Fehler beim wechseln ins Programmiermenü."));
    EXPECT_EQ(messages,
              std::vector<std::string>{"Fehler|Das Gerät kann nicht ins Programmiermenü gewechselt werden!"});
}

// An answer takes 3 bytes without data, 4 with one data byte and 5 with two. The first seven
// numbers, 24 bytes together, are the short answers before the block data, and 100 more put the
// fault inside the 512-byte block. The same error code has to reach both the log line and the
// message.
TEST_F(DirectAccessTest, UnplugDuringPaletteTransferReportsTheErrorCode) {
    const int32_t dev = plugAndOpen("QRM-B2");
    // The device goes away in the middle of the block read-back.
    ASSERT_EQ(SIM_FaultUnplugAfter(dev, 3 + 4 + 5 + 3 + 3 + 3 + 3 + 100, SIM_DIR_DEVICE_TO_HOST), 1);
    EXPECT_EQ(da.transferPalette(samplePalette()), 0);
    EXPECT_TRUE(logged("Fehler beim lesen eines Blocks aus dem MMA. (;Errorcode=13)"));
    EXPECT_TRUE(logged("Fehler: Kommando Farbpalette ins Gerät Schreiben."));
    EXPECT_EQ(messages.back(), "Fehler|Es ist ein Kommunikationsfehler aufgetreten!\nErrorcode = 13");
}

TEST_F(DirectAccessTest, TestColourShowsOnThePaletteDevice) {
    const int32_t dev = plugAndOpen("QRM-A1");
    da.testColour(10, 20, 30);
    EXPECT_TRUE(logged("Globaldaten werden gesetzt. (;Rot=10 ;Grün=20 ;Blau=30)"));
    EXPECT_TRUE(logged("Erfolgreich: Kommando Farbe am Gerät testen."));
    EXPECT_EQ(deviceMemory(dev, kStateSpace, 6, 4), (std::vector<uint8_t>{1, 10, 20, 30}));
    EXPECT_EQ(deviceMemory(dev, kGlobals, 1, 1)[0] & 0x10, 0);  // in the programming menu: no charge

    // 1000 stalled answers outlast all attempts, so the very first step, the change of mode,
    // fails. With the log cleared, the line can only come from this call.
    SIM_FaultStall(dev, 1000);
    logLines.clear();
    da.testColour(1, 2, 3);
    EXPECT_TRUE(logged("Fehler beim wechseln ins Programmiermenü."));
}

struct SequenceCase {
    size_t length;
    int blocks;
};

TEST_F(DirectAccessTest, SequenceImageOnTheMicro) {
    for (const SequenceCase c : {SequenceCase{448, 1}, SequenceCase{449, 2}}) {
        // Both rounds need a blank device: the zero checks below would otherwise meet bytes left
        // by the round before. The port is closed at the end of each round, since plugAndOpen()
        // opens it anew.
        SIM_Reset();
        const int32_t dev = plugAndOpen("microKORVEX");
        std::vector<uint8_t> seq(c.length);
        for (size_t i = 0; i < seq.size(); ++i) seq[i] = uint8_t(20 + i % 14);
        const int32_t date = clock.localDateValue();
        EXPECT_EQ(da.writeSequence("1012345", seq.data(), seq.size()), 1);
        const auto cmds = commandsSent(dev);
        EXPECT_EQ(std::count(cmds.begin(), cmds.end(), 0x11), c.blocks) << c.length;
        // The image starts at byte 512 of area 2, and the block before it stays zero. Counted from
        // there, the name is at 0, the date at 32, the length at 40 and the data at 64. Four
        // blocks are read, more than either image needs, so a write past its end would show too.
        const auto area = deviceMemory(dev, kArea2, 0, 512 * 4);
        EXPECT_TRUE(std::all_of(area.begin(), area.begin() + 512, [](uint8_t b) { return b == 0; }));
        EXPECT_EQ(std::string(area.begin() + 512, area.begin() + 512 + 31), "1012345" + std::string(24, ' '));
        EXPECT_EQ(area[512 + 31], 0);
        EXPECT_NEAR(double(common::le32(&area[512 + 32])), double(date), 2.0);
        EXPECT_EQ(common::le16(&area[512 + 40]), c.length);
        EXPECT_TRUE(std::equal(seq.begin(), seq.end(), area.begin() + 512 + 64));
        EXPECT_TRUE(std::all_of(area.begin() + 512 + 64 + long(c.length), area.end(),
                                [](uint8_t b) { return b == 0; }));
        const auto state = deviceMemory(dev, kStateSpace, 0, 6);
        EXPECT_EQ(state[0], 1);
        EXPECT_EQ(state[3], 0);
        EXPECT_EQ(state[5], 1);
        port.close();
    }
}

TEST_F(DirectAccessTest, SequenceLengthLimitsAndFailures) {
    const int32_t dev = plugAndOpen("microKORVEX");
    // 7616 is the largest length: with the 64-byte header it fills 15 blocks of 512. One byte
    // more, or none at all, gives -1 before a single host write.
    std::vector<uint8_t> seq(7617, 20);
    EXPECT_EQ(da.writeSequence("1", seq.data(), 0), -1);
    EXPECT_EQ(da.writeSequence("1", seq.data(), 7617), -1);
    EXPECT_EQ(SIM_HostWriteCount(dev), 0u);
    EXPECT_EQ(da.writeSequence("1", seq.data(), 7616), 1);
    const auto cmds = commandsSent(dev);
    EXPECT_EQ(std::count(cmds.begin(), cmds.end(), 0x11), 15);

    // Unequal read-back five times in a row: -1; four times: the fifth try succeeds.
    wbtest::setOption(dev, "bad-writes", "5");
    // Ten bytes make one block, so the count of spoiled writes is the count of attempts. The limit
    // here is five, not the eleven of the palette transfer.
    EXPECT_EQ(da.writeSequence("2", seq.data(), 10), -1);
    wbtest::setOption(dev, "bad-writes", "4");
    EXPECT_EQ(da.writeSequence("2", seq.data(), 10), 1);

    // Unplugged in the middle of a block: -1 after the attempts, and the transfer stays open on
    // the device (it never took the half sequence).
    SIM_TraceClear();
    ASSERT_EQ(SIM_FaultUnplugAfter(dev, 600, SIM_DIR_HOST_TO_DEVICE), 1);
    EXPECT_EQ(da.writeSequence("3", seq.data(), 2000), -1);
    EXPECT_EQ(da.error(), kDaNoAnswer);
}

TEST_F(DirectAccessTest, NfWaveSettingsRoundTrip) {
    const int32_t dev = plugAndOpen("NFW-K50");
    NfDeviceSettings s{2, 10, 30, 5, 80, 20};
    EXPECT_EQ(da.writeNfSettings(s), 1);
    auto state = deviceMemory(dev, kStateSpace, 0, 3);
    EXPECT_EQ(state, (std::vector<uint8_t>{4, 1, 0}));
    // Global bytes 2 to 5 take wave form, frequency, on time and pause, byte 6 is 0, and 7 and 8
    // take power and therapy time. The six values all differ, so two swapped fields could not
    // pass.
    EXPECT_EQ(deviceMemory(dev, kGlobals, 1, 8), (std::vector<uint8_t>{36, 2, 10, 30, 5, 0, 80, 20}));
    NfDeviceSettings back;
    EXPECT_EQ(da.readNfSettings(back), 1);
    EXPECT_EQ(back.waveForm, 2);
    EXPECT_EQ(back.frequency, 10);
    EXPECT_EQ(back.onTime, 30);
    EXPECT_EQ(back.pause, 5);
    EXPECT_EQ(back.power, 80);
    EXPECT_EQ(back.therapyTime, 20);

    // Again in mode 4: mode 255 keeps the mode and restarts with the parameter.
    const auto before = commandsSent(dev).size();
    EXPECT_EQ(da.writeNfSettings(s), 1);
    const auto frames = wbtest::hostWrites(dev);
    EXPECT_EQ(commandsSent(dev).size() - before, 10u);
    // The last frame carries mode 255 in the low byte of its argument and parameter 1 in the next:
    // 255 + 256 = 511.
    EXPECT_EQ(common::le32(&frames.back()[2]), 255u + 256u);

    // Micro shock waves: mode 9, no second value.
    NfDeviceSettings w{4, 3, 7, 0, 60, 15};
    EXPECT_EQ(da.writeNfSettings(w), 1);
    EXPECT_EQ(deviceMemory(dev, kStateSpace, 0, 1)[0], 9);
    EXPECT_EQ(da.readNfSettings(back), 1);
    EXPECT_EQ(back.waveForm, 4);
    EXPECT_EQ(back.power, 60);
    // The 15 was not stored for this wave form, and back still held 20 from the earlier read, so 0
    // shows that reading sets the field anew.
    EXPECT_EQ(back.therapyTime, 0);

    // Wave form out of range, no device, wrong mode.
    EXPECT_EQ(da.writeNfSettings(NfDeviceSettings{5, 1, 1, 1, 1, 1}), 0);
    // From here on 0 stands for refused, not connected or no answer, and -1 for a device that
    // answers but is in the wrong mode; only 1 is success.
    connected = false;
    EXPECT_EQ(da.writeNfSettings(s), 0);
    EXPECT_EQ(da.readNfSettings(back), 0);
    connected = true;
    wbtest::setOption(dev, "mode", "0");
    EXPECT_EQ(da.writeNfSettings(s), -1);
    EXPECT_EQ(da.readNfSettings(back), -1);
    // A device that stopped answering is a failure, not a success.
    SIM_Unplug(dev);
    EXPECT_EQ(da.writeNfSettings(s), 0);
}

TEST_F(DirectAccessTest, MeasurementStateOfTheNfwK50) {
    const int32_t dev = plugAndOpen("NFW-K50", {"bio-word=480", "bio-value=12"});
    MeasurementReading r;
    EXPECT_EQ(da.readMeasurementState(r), -1);  // mode 1: not measuring
    struct Case {
        const char *mode;
        int result;
    };
    // Modes 5, 10 and 7 count as measuring; 4, like the 1 at the start, gives -1. The word 480
    // does not fit in one byte, so both of its bytes must arrive.
    for (const Case c : {Case{"5", 1}, Case{"10", 1}, Case{"7", 1}, Case{"4", -1}}) {
        wbtest::setOption(dev, "mode", c.mode);
        MeasurementReading m;
        EXPECT_EQ(da.readMeasurementState(m), c.result) << c.mode;
        if (c.result == 1) {
            EXPECT_EQ(m.word, 480);
            EXPECT_EQ(m.value, 12);
        }
    }
    connected = false;
    EXPECT_EQ(da.readMeasurementState(r), 0);
}

}  // namespace
