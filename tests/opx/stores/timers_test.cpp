// The event timers against simulated devices: setting, the parametrisation image the device gets,
// reading it back, and the configuration steps after a write.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/date.h"
#include "stores/stores.h"
#include "stores_fixture.h"

namespace {

using namespace storetest;

class Timers : public Stores {
protected:
    static bool set(OPX_CONNECTION c, int32_t n, int32_t state, int32_t time, int32_t interval, int32_t max,
                    const char *event, const Bytes &app = {}) {
        return OPX_SetTimer(c, n, state, time, interval, max, event, app.empty() ? nullptr : app.data(),
                            int32_t(app.size())) == 1;
    }
    static Bytes appOf(OPX_CONNECTION c, int32_t n) {
        Bytes v(64, 0xEE);
        EXPECT_EQ(OPX_GetTimerAppData(c, n, v.data(), 64), 1);
        return v;
    }
};

TEST_F(Timers, WriteSendsTheImageAndClearsConfigurationVariable4) {
    int32_t dev = 0;
    OPX_CONNECTION c = plugIn("korvex-k10", dev, 0x1011, {{"config", "15"}});
    const int32_t march2010 = common::toDateValue({2010, 3, 14, 15, 9, 26});
    Bytes app0(64);
    for (int i = 0; i < 64; ++i) app0[size_t(i)] = uint8_t(i + 1);
    ASSERT_TRUE(set(c, 0, 3, march2010, 86400, 0, "1.05.0123.4;300", app0));
    ASSERT_TRUE(set(c, 7, 0, 0, 0, 65535, "0.00.0000.0;300"));
    bus().clearTrace();
    ASSERT_EQ(OPX_WriteTimer(c), 1) << lastText();

    const Bytes table = flash(dev, 0x1000, 176), app = flash(dev, 0x1400, 512);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(table[size_t(i)], i);
    const uint8_t *e0 = &table[16];
    EXPECT_EQ(common::le16(e0), 1);  // only bit 0 of the state
    EXPECT_EQ(e0[2], 26);
    EXPECT_EQ(e0[3], 9);
    EXPECT_EQ(e0[4], 15);
    EXPECT_EQ(e0[5], 14);
    EXPECT_EQ(e0[6], 2);    // March
    EXPECT_EQ(e0[7], 110);  // 2010
    EXPECT_EQ(common::le32(e0 + 8), 86400u);
    EXPECT_EQ(common::le32(e0 + 14), 10501234u);
    EXPECT_EQ(common::le16(e0 + 18), 300);
    const uint8_t *e7 = &table[16 + 7 * 20];
    EXPECT_EQ(common::le16(e7 + 12), 65535);
    EXPECT_EQ(common::le32(e7 + 14), 0u);  // category 0 passes the check
    EXPECT_EQ(common::le16(e7 + 18), 300);
    EXPECT_EQ(Bytes(app.begin(), app.begin() + 64), app0);
    EXPECT_EQ(Bytes(app.begin() + 64, app.end()), Bytes(448, 0));  // timers never set: zero

    // Task 0 (verified), access level 1, the table's marker zeroed, the app data, the timer
    // entries, the marker; then the configuration is read, variable 4 cleared and written (task 0,
    // level 1, word, command [1, 4], task 1 parameter 2).
    struct R {
        uint8_t op, cls;
        uint32_t address, length;
    };
    std::vector<R> got;
    for (const Bytes &r : etpRequests(dev))
        got.push_back({reqOp(r), reqClass(r), reqAddress(r), reqLength(r)});
    const R want[] = {{2, 0, 2, 2},        {1, 0, 2, 1},        {2, 0, 0, 1},       {2, 4, 0x1000, 16},
                      {2, 4, 0x1400, 512}, {2, 4, 0x1010, 160}, {2, 4, 0x1000, 16}, {1, 0, 4, 2},
                      {2, 0, 2, 2},        {1, 0, 2, 1},        {2, 0, 0, 1},       {2, 0, 4, 2},
                      {2, 0, 0, 2},        {2, 0, 2, 2}};
    ASSERT_EQ(got.size(), std::size(want));
    for (size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].op, want[i].op);
        EXPECT_EQ(got[i].cls, want[i].cls);
        EXPECT_EQ(got[i].address, want[i].address);
        EXPECT_EQ(got[i].length, want[i].length);
    }
    EXPECT_EQ(stores(dev).configWord(), 7);
    EXPECT_EQ(stores(dev).task(), 1);

    OPX_CONNECTION fresh = connectAt(0x1011);
    ASSERT_EQ(OPX_ReadTimer(fresh), 1) << lastText();
    EXPECT_EQ(OPX_GetTimerState(fresh, 0), 1);
    EXPECT_EQ(OPX_GetTimerTime(fresh, 0), march2010);
    EXPECT_EQ(OPX_GetTimerInterval(fresh, 0), 86400);
    EXPECT_EQ(OPX_GetTimerMaxTrigger(fresh, 7), 65535);
    EXPECT_STREQ(OPX_GetTimerEvent(fresh, 0), "1.05.0123.4;300");
    EXPECT_STREQ(OPX_GetTimerEvent(fresh, 7), "0.00.0000.0;300");
    EXPECT_EQ(appOf(fresh, 0), app0);
    EXPECT_EQ(common::fromDateValue(OPX_GetTimerTime(fresh, 7)).year, 1970);
    EXPECT_EQ(stores(dev).task(), 1);  // the read hands the device back
}

TEST_F(Timers, SetChecksInOrderAndAFailedSetChangesNothing) {
    int32_t dev = 0;
    OPX_CONNECTION c = plugIn("korvex-k30", dev);
    ASSERT_TRUE(set(c, 2, 1, 1000, 60, 5, "1.05.0123.4;300", Bytes(64, 9)));
    struct Case {
        int32_t timer, max;
        const char *event;
        int32_t appLength;
        int32_t code;
    } cases[] = {
        {8, 0, "1.05.0123.4;300", 0, 9001},
        {-1, 0, "1.05.0123.4;300", 0, 9001},
        {2, 65536, "1.05.0123.4;300", 0, 9002},
        {2, -1, "1.05.0123.4;300", 0, 9002},
        {2, 0, "1.05.0123.4;300", 65, 9003},
        {2, 0, "1.05.0123;300", 0, 9004},
        {2, 0, "1.05.0123.4", 0, 9004},
        {2, 0, "1.05.0123.4;5", 0, 9004},
        {2, 0, "1.100.0123.4;300", 0, 9004},
        {2, 0, "x.05.0123.4;300", 0, 9004},
        {2, 0, "", 0, 9004},
        {8, 65536, "", 65, 9001},  // the first check wins
        {2, 65536, "", 65, 9002},
        {2, 0, "", 65, 9003},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(std::to_string(k.timer) + " " + k.event);
        Bytes app(size_t(k.appLength > 0 ? k.appLength : 1), 1);
        EXPECT_EQ(OPX_SetTimer(c, k.timer, 0, 0, 0, k.max, k.event, k.appLength ? app.data() : nullptr,
                               k.appLength),
                  0);
        EXPECT_EQ(lastError(), k.code);
    }
    EXPECT_EQ(OPX_SetTimer(c, 2, 0, 0, 0, 0, nullptr, nullptr, 0), 0);
    EXPECT_EQ(lastError(), 9004);
    EXPECT_EQ(lastText(), "OPX: Ungültiges Timer Ereignis.");
    EXPECT_EQ(OPX_GetTimerMaxTrigger(c, 2), 5);
    EXPECT_STREQ(OPX_GetTimerEvent(c, 2), "1.05.0123.4;300");
    EXPECT_EQ(appOf(c, 2), Bytes(64, 9));

    // Without app data the old app data stays; a shorter block overwrites only its start.
    ASSERT_TRUE(set(c, 2, 0, 0, 0, 65535, " 1.5.123.4 ; 10 "));
    EXPECT_EQ(appOf(c, 2), Bytes(64, 9));
    ASSERT_TRUE(set(c, 2, 0, 0, 0, 0, "1.05.0123.4;5000", Bytes{1, 2}));
    Bytes expectApp(64, 9);
    expectApp[0] = 1;
    expectApp[1] = 2;
    EXPECT_EQ(appOf(c, 2), expectApp);
    EXPECT_EQ(OPX_GetTimerAppData(c, 2, nullptr, 64), 1);
    EXPECT_EQ(OPX_GetTimerAppData(c, 2, expectApp.data(), 65), 0);
    EXPECT_EQ(lastError(), 9003);
}

TEST_F(Timers, UnsetTimersReadZeroAndTheDeviceAppDataSurvivesAReadWrite) {
    int32_t dev = 0;
    OPX_CONNECTION c = plugIn("korvex-micro5", dev);
    for (int n = 0; n < 8; ++n) {
        EXPECT_EQ(OPX_GetTimerState(c, n), 0);
        EXPECT_EQ(OPX_GetTimerTime(c, n), 0);
        EXPECT_EQ(OPX_GetTimerInterval(c, n), 0);
        EXPECT_EQ(OPX_GetTimerMaxTrigger(c, n), 0);
        EXPECT_STREQ(OPX_GetTimerEvent(c, n), "");
    }
    EXPECT_EQ(OPX_GetTimerState(c, 8), -1);
    EXPECT_EQ(lastError(), 9001);
    EXPECT_STREQ(OPX_GetTimerEvent(c, -1), "");

    Bytes table(176, 0), app(512);
    for (int i = 0; i < 16; ++i) table[size_t(i)] = uint8_t(i);
    for (size_t i = 0; i < app.size(); ++i) app[i] = uint8_t(i * 7);
    ASSERT_TRUE(bus().setMemory(dev, 4, 0x1000, table));
    ASSERT_TRUE(bus().setMemory(dev, 4, 0x1400, app));
    ASSERT_EQ(OPX_ReadTimer(c), 1) << lastText();
    EXPECT_STREQ(OPX_GetTimerEvent(c, 4), "0.00.0000.0;0");
    ASSERT_TRUE(set(c, 4, 1, 0, 0, 1, "2.03.0001.1;20"));
    bus().setMemory(dev, 4, 0x1400, Bytes(512, 0));
    ASSERT_EQ(OPX_WriteTimer(c), 1) << lastText();
    EXPECT_EQ(flash(dev, 0x1400, 512), app);
}

TEST_F(Timers, DamagedMarkerKeepsTheTimersInMemory) {
    int32_t dev = 0;
    OPX_CONNECTION c = plugIn("korvex-k10", dev);
    ASSERT_TRUE(set(c, 1, 1, 4711, 604800, 0, "1.05.0123.4;300"));
    Bytes table(176, 0);
    for (int i = 0; i < 16; ++i) table[size_t(i)] = uint8_t(i);
    table[5] = 0;
    ASSERT_TRUE(bus().setMemory(dev, 4, 0x1000, table));
    EXPECT_EQ(OPX_ReadTimer(c), 0);
    EXPECT_EQ(lastError(), 9005);
    EXPECT_EQ(lastText(), "OPX: Die Ereignistimer-Parametrierung ist beschädigt.");
    EXPECT_EQ(OPX_GetTimerTime(c, 1), 4711);
    EXPECT_EQ(stores(dev).task(), 1);
    // Writing all timers writes a valid marker again.
    ASSERT_EQ(OPX_WriteTimer(c), 1) << lastText();
    EXPECT_EQ(flash(dev, 0x1005, 1), Bytes{5});
    ASSERT_EQ(OPX_ReadTimer(c), 1);
}

TEST_F(Timers, FailingTransferEndsBeforeTheConfigurationSteps) {
    int32_t dev = 0;
    OPX_CONNECTION c = plugIn("korvex-k10", dev, 0x1011, {{"config", "15"}});
    ASSERT_TRUE(set(c, 0, 1, 0, 0, 0, "1.05.0123.4;300"));
    bus().clearTrace();
    // The 7th "K" the device sends is its answer to the timer table request (task write, task
    // read-back and access level come first); turned into "E" it ends the transfer at once.
    stores(dev).faults().byteMatching(sim::ByteFault::Corrupt, 'K', 6, 'K' ^ 'E');
    EXPECT_EQ(OPX_WriteTimer(c), 0);
    EXPECT_EQ(lastError(), 6005);
    for (const Bytes &r : etpRequests(dev)) EXPECT_FALSE(reqClass(r) == 0 && reqAddress(r) == 4);
    EXPECT_EQ(stores(dev).configWord(), 15);
}

TEST_F(Timers, OnlyTimerDevices) {
    int32_t dev = 0;
    OPX_CONNECTION c = plugIn("korvex-k20", dev);
    bus().clearTrace();
    EXPECT_EQ(OPX_SetTimer(c, 0, 0, 0, 0, 0, "1.05.0123.4;300", nullptr, 0), 0);
    EXPECT_EQ(lastError(), 5);
    EXPECT_EQ(OPX_ReadTimer(c), 0);
    EXPECT_EQ(lastError(), 5);
    EXPECT_EQ(OPX_WriteTimer(c), 0);
    EXPECT_EQ(lastError(), 5);
    EXPECT_EQ(OPX_GetTimerState(c, 0), -1);
    EXPECT_EQ(lastError(), 5);
    EXPECT_TRUE(hostBytes(dev).empty());
    opx::resetForTests();
    EXPECT_EQ(OPX_GetTimerState(c, 0), 0);
    EXPECT_EQ(lastError(), 2);
    EXPECT_EQ(OPX_GetTimerInterval(c, 0), 0);
}

TEST_F(Timers, ClosingDropsTheTimers) {
    int32_t dev = 0;
    OPX_CONNECTION c = plugIn("korvex-k10", dev);
    ASSERT_TRUE(set(c, 3, 1, 5, 6, 7, "1.05.0123.4;300"));
    EXPECT_GT(opx::timerRecordsHeld(c), 0u);
    ASSERT_EQ(OPX_CloseConnection(c), 1);
    EXPECT_EQ(opx::timerRecordsHeld(c), 0u);
    EXPECT_EQ(OPX_GetTimerState(c, 3), -1);
    EXPECT_EQ(lastError(), 1002);
}

}  // namespace

namespace {

using namespace storetest;

class TimerFaults : public Stores {
protected:
    OPX_CONNECTION c = 0;
    int32_t dev = 0;
    Bytes oldTable, oldApp;

    // A device with valid old timers, and new ones set in memory.
    void prepare() {
        c = plugIn("korvex-k10", dev, 0x1011, {{"config", "15"}});
        Bytes app(64, 0x5A);
        ASSERT_EQ(OPX_SetTimer(c, 2, 1, 1000, 86400, 0, "1.05.0123.4;300", app.data(), 64), 1);
        ASSERT_EQ(OPX_WriteTimer(c), 1) << lastText();
        oldTable = flash(dev, 0x1000, 176);
        oldApp = flash(dev, 0x1400, 512);
        for (int n = 0; n < 8; ++n) {
            Bytes mine(64, uint8_t(n + 1));
            ASSERT_EQ(OPX_SetTimer(c, n, 1, 5000 + n, 604800, 0, "2.07.0042.1;600", mine.data(), 64), 1);
        }
        bus().clearTrace();
    }
    static Bytes marker() {
        Bytes m(16);
        for (int i = 0; i < 16; ++i) m[size_t(i)] = uint8_t(i);
        return m;
    }
};

// Cut off at any byte of the four table writes, the device holds the old timers whole or a table
// whose marker reads as damaged, never new entries beside old app data.
TEST_F(TimerFaults, AnInterruptedWriteReadsAsOldOrDamaged) {
    prepare();
    ASSERT_EQ(OPX_WriteTimer(c), 1);  // dry run
    const Bytes newTable = flash(dev, 0x1000, 176), newApp = flash(dev, 0x1400, 512);
    const uint64_t end = hostBytesThroughBlock(dev, marker());
    ASSERT_GT(end, 0u);
    int damaged = 0, old = 0;
    for (uint64_t cut = 1; cut <= end; cut += 7) {
        SCOPED_TRACE("cut after host byte " + std::to_string(cut));
        SetUp();
        ASSERT_NO_FATAL_FAILURE(prepare());
        stores(dev).faults().unplugAfter(cut, sim::Dir::HostToDevice);
        EXPECT_EQ(OPX_WriteTimer(c), 0);
        EXPECT_NE(lastError(), 0);
        ASSERT_EQ(OPX_CloseConnection(c), 1);
        ASSERT_TRUE(bus().replug(dev));
        OPX_CONNECTION fresh = connectAt(0x1011);
        ASSERT_NE(fresh, 0u);
        const Bytes table = flash(dev, 0x1000, 176), app = flash(dev, 0x1400, 512);
        if (OPX_ReadTimer(fresh)) {
            EXPECT_EQ(table, oldTable);
            EXPECT_EQ(app, oldApp);
            ++old;
        } else {
            EXPECT_EQ(lastError(), 9005);
            ++damaged;
        }
        EXPECT_FALSE(table == newTable && app != newApp);
    }
    EXPECT_GT(damaged, 0);
    EXPECT_GT(old, 0);
}

// The timers reached the device, the configuration step after them did not: the write says so.
TEST_F(TimerFaults, AFailedConfigurationStepIsReportedAsSuch) {
    prepare();
    ASSERT_EQ(OPX_WriteTimer(c), 1);  // dry run
    const Bytes newTable = flash(dev, 0x1000, 176);
    const uint64_t end = hostBytesThroughBlock(dev, marker());
    SetUp();
    ASSERT_NO_FATAL_FAILURE(prepare());
    stores(dev).faults().unplugAfter(end + 1, sim::Dir::HostToDevice);
    EXPECT_EQ(OPX_WriteTimer(c), 0);
    EXPECT_EQ(lastError(), 9006);
    EXPECT_EQ(lastText(),
              "OPX: Die Ereignistimer wurden geschrieben, die Gerätekonfiguration konnte danach aber nicht "
              "aktualisiert werden.");
    EXPECT_EQ(flash(dev, 0x1000, 176), newTable);
}

// A device that keeps other bytes than were sent: unseen without verification; with it the tables
// are written once more, and when they still differ the write fails with its own error and the
// marker is taken away, so the next read reports damage.
TEST_F(TimerFaults, VerificationCatchesWhatTheDeviceDidNotKeep) {
    prepare();
    stores(dev).setBadWrites(1);  // the app data block
    ASSERT_EQ(OPX_WriteTimer(c), 1);
    ASSERT_EQ(OPX_ReadTimer(c), 1);

    SetUp();
    prepare();
    ASSERT_TRUE(stores(dev).setOption("config", "15"));
    ASSERT_EQ(OPX_SetWriteVerify(1), 1);
    stores(dev).setBadWrites(1000);  // a flash that keeps failing: the second attempt fails too
    EXPECT_EQ(OPX_WriteTimer(c), 0);
    EXPECT_EQ(lastError(), 9007);
    stores(dev).setBadWrites(0);
    EXPECT_EQ(lastText(),
              "OPX: Die Ereignistimer des Gerätes stimmen nach dem Schreiben nicht mit den gesendeten Daten "
              "überein.");
    EXPECT_EQ(stores(dev).configWord(), 15);  // no configuration step
    EXPECT_EQ(OPX_ReadTimer(c), 0);
    EXPECT_EQ(lastError(), 9005);
    stores(dev).setBadWrites(1);  // once: the second attempt reads back right
    ASSERT_EQ(OPX_WriteTimer(c), 1) << lastText();
    EXPECT_EQ(stores(dev).configWord(), 7);
    ASSERT_EQ(OPX_ReadTimer(c), 1);
    EXPECT_EQ(OPX_GetTimerTime(c, 7), 5007);
}

}  // namespace
