// Renaming a device and its clock: what the library sends and what reaches the device.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../sim_fixture.h"
#include "common/date.h"

namespace {

using opxtest::Bytes;

// Checks renaming a device and using its clock from both ends: the requests the library puts on
// the simulated bus and the state the simulated device ends up in. Tests that compare an exact
// sequence clear the trace after connecting, so that the connect itself does not count. The
// requests helper turns the trace into one ordered list, and date builds the expected clock
// values. Refusals are checked by error code, by absent traffic or by the name the device still
// holds.
class Identity : public opxtest::SimLibrary {
protected:
    // (operation, class, address, length) of every ETP request.
    struct Req {
        uint8_t op, cls;
        uint32_t address, length;
        bool operator==(const Req &) const = default;
    };
    // Keeps the order of the trace, so comparing with a list checks the sequence as well as the
    // content. The bytes written are not included and have to be checked through etpWriteData.
    std::vector<Req> requests(int32_t dev) {
        std::vector<Req> v;
        for (auto &r : etpRequests(dev)) v.push_back({reqOp(r), reqClass(r), reqAddress(r), reqLength(r)});
        return v;
    }
    static int32_t date(int y, int mo, int d, int h, int mi, int s) {
        common::DateFields f;
        f.year = y;
        f.month = mo;
        f.day = d;
        f.hour = h;
        f.minute = mi;
        f.second = s;
        return common::toDateValue(f);
    }
};

// Sixty bytes, longer than both the 48-byte ETP field and the 16-byte RTT field, so either one has
// to cut it. The text is plain ASCII, so a cut by bytes never splits a character: 48 bytes end in
// "Behandlun" and 16 in "Pr".
const std::string k60 = "Lichttherapie Praxis Dr. Sonnenschein, Behandlungsraum 3 Ost";

TEST_F(Identity, EtpNameGoesIntoTheFieldCutToFortyEightBytes) {
    ASSERT_EQ(k60.size(), 60u);
    const int32_t dev = attach("korvex-k10");
    OPX_CONNECTION c = connectOnly();
    ASSERT_NE(c, 0u);
    bus().clearTrace();
    ASSERT_EQ(OPX_SetDeviceName(c, k60.c_str()), 1) << lastText();
    EXPECT_EQ(lastError(), 0);
    // Maintenance task (verified), access level 1, the name field, back to the normal task.
    const std::vector<Req> want = {{2, 0, 2, 2}, {1, 0, 2, 1}, {2, 0, 0, 1}, {2, 1, 20, 48}, {2, 0, 2, 2}};
    EXPECT_EQ(requests(dev), want);
    auto data = etpWriteData(dev);
    ASSERT_EQ(data.size(), 4u);
    EXPECT_EQ(data[0], (Bytes{0, 0}));
    EXPECT_EQ(data[1], (Bytes{1}));
    EXPECT_EQ(data[3], (Bytes{1, 2}));
    EXPECT_EQ(etp(dev).name(), k60.substr(0, 48));
    EXPECT_EQ(etp(dev).task(), 1);
    EXPECT_EQ(etp(dev).taskParameter(), 2);
    // No request lowers the level again: the device drops it when the last write puts it back into
    // task 1.
    EXPECT_EQ(etp(dev).accessLevel(), 0);
    // The cached name keeps all of it until the next connect.
    EXPECT_EQ(OPX_GetDeviceName(c), k60);
    ASSERT_EQ(OPX_CloseConnection(c), 1);
    c = connectOnly();
    EXPECT_EQ(OPX_GetDeviceName(c), k60.substr(0, 48));
}

TEST_F(Identity, ShortNameClearsTheRestOfTheField) {
    const int32_t dev = attach("korvex-micro5", "", 0x1011, "FT1011", {{"name", k60}});
    OPX_CONNECTION c = connectOnly();
    // The field starts out filled by the 60-byte name, so writing just the four letters would
    // leave 44 bytes of old text behind them.
    ASSERT_EQ(OPX_SetDeviceName(c, "Kurz"), 1) << lastText();
    Bytes field = bus().memory(dev, 1, 20, 48);
    Bytes want(48, 0);
    std::copy_n("Kurz", 4, want.begin());
    EXPECT_EQ(field, want);
}

TEST_F(Identity, RttNameIsSixteenBytesAtAddress22) {
    const int32_t dev = attach("korvex-k40d", "", 0x1040, "D1", {{"units", "11"}});
    ASSERT_EQ(OPX_ExamineConnection(OPX_EXAMINE_ALL_TYPES | OPX_EXAMINE_PROBE, ""), 1);
    OPX_CONNECTION main = OPX_Connect(1, 0);
    OPX_CONNECTION unit = OPX_Connect(2, 0);
    ASSERT_NE(main, 0u);
    ASSERT_NE(unit, 0u);
    bus().clearTrace();
    ASSERT_EQ(OPX_SetDeviceName(unit, k60.c_str()), 1) << lastText();
    ASSERT_EQ(OPX_SetDeviceName(main, "Zentrale"), 1) << lastText();
    EXPECT_EQ(rtt(dev).name(11), k60.substr(0, 16));
    EXPECT_EQ(rtt(dev).name(1), "Zentrale");
    EXPECT_EQ(bus().memory(dev, 1, 22, 16),
              (Bytes{'Z', 'e', 'n', 't', 'r', 'a', 'l', 'e', 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(OPX_GetDeviceName(unit), k60);
    // One "W" frame each: target, 16 bytes at 22.
    std::vector<Bytes> frames;
    for (auto &w : hostWrites(dev))
        if (w[0] == 'W') frames.push_back(w);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].size(), 16u + 8u);
    EXPECT_EQ(frames[0][1], 11);
    EXPECT_EQ(common::le16(frames[0].data() + 2), 16);
    EXPECT_EQ(common::le16(frames[0].data() + 4), 22);
    EXPECT_EQ(frames[1][1], 1);
}

TEST_F(Identity, DeviceThatDoesNotTakeTheMaintenanceTaskKeepsItsName) {
    // The device takes task 1 only, so the switch to task 0 has no effect, and the read-back that
    // still finds task 1 turns into error 6010.
    const int32_t dev = attach("korvex-k30", "", 0x1011, "FT1011", {{"name", "Alt"}, {"tasks", "1"}});
    OPX_CONNECTION c = connectOnly();
    ASSERT_NE(c, 0u);
    EXPECT_EQ(OPX_SetDeviceName(c, "Neu"), 0);
    EXPECT_EQ(lastError(), 6010);
    EXPECT_EQ(lastText(), "Protokoll (ETP): Der Prozess konnte auf dem Gerät nicht gestartet werden.");
    EXPECT_EQ(etp(dev).name(), "Alt");
    EXPECT_STREQ(OPX_GetDeviceName(c), "Alt");
    for (auto &r : etpRequests(dev)) EXPECT_NE(reqClass(r) == 1 && reqOp(r) == 2, true);
}

TEST_F(Identity, NameWithoutTheAccessLevelIsRefusedByTheDevice) {
    const int32_t dev = attach("korvex-k10", "", 0x1011, "FT1011", {{"name", "Alt"}});
    OPX_CONNECTION c = connectOnly();
    Bytes field(48, 'x');
    // Raw ETP calls go past the steps OPX_SetDeviceName would take. Task 0 alone is not enough: at
    // level 0 the device answers the write with 6007.
    ASSERT_EQ(ETP_SetDeviceTaskID(c, 0, 0, 0), 1);
    EXPECT_EQ(ETP_WriteEndpointData(c, 1, 20, field.data(), 48, nullptr), 0);
    EXPECT_EQ(lastError(), 6007);
    ASSERT_EQ(ETP_SetDeviceAccess(c, 1), 1);
    ASSERT_EQ(ETP_SetDeviceTaskID(c, 1, 2, 1), 1);  // leaving the maintenance task drops the level
    EXPECT_EQ(ETP_WriteEndpointData(c, 1, 20, field.data(), 48, nullptr), 0);
    EXPECT_EQ(lastError(), 6007);
    EXPECT_EQ(etp(dev).name(), "Alt");
}

TEST_F(Identity, NullNameSendsNothing) {
    const int32_t dev = attach("korvex-k10");
    OPX_CONNECTION c = connectOnly();
    bus().clearTrace();
    EXPECT_EQ(OPX_SetDeviceName(c, nullptr), 0);
    EXPECT_EQ(lastError(), 1017);
    OPX_VERSION *none = nullptr;
    EXPECT_EQ(OPX_GetDeviceSVersion(c, none), 0);
    EXPECT_EQ(lastError(), 1017);
    EXPECT_EQ(OPX_ReadDeviceTime(c, nullptr), 0);
    EXPECT_EQ(lastError(), 1017);
    EXPECT_TRUE(hostBytes(dev).empty());
}

TEST_F(Identity, ClockWriteSendsTheBlockThenCommand06) {
    const int32_t dev = attach("korvex-k10");
    OPX_CONNECTION c = connectOnly();
    bus().clearTrace();
    const int32_t when = date(2012, 11, 4, 20, 35, 47);
    ASSERT_EQ(OPX_WriteDeviceTime(c, when), 1) << lastText();
    // The block has to be in place before the command makes the device take it over. Reading runs
    // the other way, command first, because the block holds the current time only once it is
    // latched.
    const std::vector<Req> want = {{2, 0, 10, 6}, {2, 0, 0, 2}};
    EXPECT_EQ(requests(dev), want);
    auto data = etpWriteData(dev);
    ASSERT_EQ(data.size(), 2u);
    // Second, minute, hour, day, month counted from 0, and year less 1900: 2012-11-04 20:35:47
    // gives month 10 and year 112.
    EXPECT_EQ(data[0], (Bytes{47, 35, 20, 4, 10, 112}));
    EXPECT_EQ(data[1], (Bytes{0, 6}));
    EXPECT_EQ(etp(dev).clockDate(), when);

    // The device clock runs on; reading latches it with [0, 5] first.
    bus().clock().advanceUs(90'000'000);
    bus().clearTrace();
    int32_t now = 0;
    ASSERT_EQ(OPX_ReadDeviceTime(c, &now), 1) << lastText();
    EXPECT_NEAR(now, when + 90, 1);
    const std::vector<Req> read = {{2, 0, 0, 2}, {1, 0, 10, 6}};
    EXPECT_EQ(requests(dev), read);
    EXPECT_EQ(etpWriteData(dev).at(0), (Bytes{0, 5}));
}

TEST_F(Identity, ClockDatesAcrossTheRange) {
    attach("korvex-micro5");
    OPX_CONNECTION c = connectOnly();
    for (int32_t when :
         {date(1970, 1, 1, 0, 0, 0), date(1999, 12, 31, 23, 59, 59), date(2024, 2, 29, 12, 0, 0),
          date(2038, 1, 19, 3, 14, 0), date(1950, 6, 1, 8, 30, 0)}) {
        ASSERT_EQ(OPX_WriteDeviceTime(c, when), 1);
        int32_t back = 0;
        ASSERT_EQ(OPX_ReadDeviceTime(c, &back), 1);
        EXPECT_NEAR(back, when, 1) << when;
    }
}

TEST_F(Identity, ClockBlockThatIsNoCalendarDateRollsOver) {
    // A plain ETP device under a K10 description answers with whatever its clock block holds.
    const int32_t dev = attach("etp", "KORVEX K10");
    OPX_CONNECTION c = connectOnly();
    ASSERT_NE(c, 0u) << lastText();
    const struct {
        Bytes block;
        int32_t want;
    } cases[] = {
        {{0, 0, 0, 1, 12, 112}, date(2013, 1, 1, 0, 0, 0)},  // month byte 12
        {{0, 0, 0, 0, 2, 112}, date(2012, 2, 29, 0, 0, 0)},  // day 0
        {{59, 59, 23, 31, 11, 112}, date(2012, 12, 31, 23, 59, 59)},
    };
    for (const auto &k : cases) {
        ASSERT_TRUE(bus().setMemory(dev, 0, 10, k.block));
        int32_t got = 0;
        ASSERT_EQ(OPX_ReadDeviceTime(c, &got), 1);
        EXPECT_EQ(got, k.want);
    }
}

TEST_F(Identity, ClockIsOnlyForBatteryDevices) {
    for (const char *model : {"korvex-k20", "korvex-k40d", "korvex-k40a"}) {
        bus().reset();
        const int32_t dev = attach(model);
        OPX_CONNECTION c = connectOnly();
        ASSERT_NE(c, 0u) << model;
        bus().clearTrace();
        // A marker value: the refused read must not write to it.
        int32_t when = 77;
        EXPECT_EQ(OPX_ReadDeviceTime(c, &when), 0);
        EXPECT_EQ(lastError(), 5);
        EXPECT_EQ(when, 77);
        EXPECT_EQ(OPX_WriteDeviceTime(c, 0), 0);
        EXPECT_EQ(lastError(), 5);
        EXPECT_EQ(lastText(), "OPX: Das Gerät wird von dieser Funktion nicht unterstützt.");
        EXPECT_TRUE(hostBytes(dev).empty()) << model;
        ASSERT_EQ(OPX_CloseConnection(c), 1);
    }
}

}  // namespace
