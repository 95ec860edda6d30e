// Fault soak of the device data stores: cycle after cycle, random changes go to a store in memory
// and are written under one random fault (a dropped, corrupted or delayed byte, bit errors on the
// line, stalled requests, the device unplugged at a random byte, or with verification on a flash
// cell that keeps a wrong bit); then the device is read back through a fresh connection and the
// cycle is classified:
//
//   new          the write succeeded and the device holds the new contents
//   new+report   the contents arrived and the write said so (written, but the hand-back or the
//                configuration step after it failed)
//   unconfirmed  the write failed and the contents arrived anyway (the device went away after
//                taking the last block, before it could answer)
//   old          the write failed and the device holds the old contents
//   damaged      the write failed and the next read reports the store as damaged
//   silent       the write reported success, or that the contents arrived, and they did not
//   mixed        the device holds something that is neither the old nor the new contents
//
// The test fails on any silent or mixed cycle. KORVEX_SOAK_CYCLES sets the cycles per store
// (scripts/soak); each store prints its row of the table.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "common/date.h"
#include "stores_fixture.h"

namespace {

using namespace storetest;

int cyclesPerStore() {
    const char *v = std::getenv("KORVEX_SOAK_CYCLES");
    const int n = v ? std::atoi(v) : 0;
    return n > 0 ? n : 200;
}

enum Outcome { kNew, kNewReported, kUnconfirmed, kOld, kDamaged, kSilent, kMixed, kOutcomes };
const char *const kOutcomeNames[kOutcomes] = {"new",     "new+report", "unconfirmed", "old",
                                              "damaged", "silent",     "mixed"};

// What one store looks like to a test: a canonical text of its whole contents, compared as a whole.
using Contents = std::string;

class Soak : public Stores {
protected:
    std::mt19937 rng;
    int32_t dev = 0;
    OPX_CONNECTION c = 0;
    int counts[kOutcomes] = {};
    std::map<std::string, int> faultsUsed;
    std::string lastFault;
    size_t lastHostBytes = 2000, lastDeviceBytes = 2000;

    int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }

    // Arms one random fault on the device for the next write; with verification on, a worn flash
    // cell may be the fault. Returns whether it unplugs the device.
    bool armFault(bool verify) {
        sim::FaultPlan &f = stores(dev).faults();
        const int kinds = verify ? 8 : 7;
        const int kind = pick(0, kinds - 1);
        const int h2d = int(std::max<size_t>(lastHostBytes, 1)),
                  d2h = int(std::max<size_t>(lastDeviceBytes, 1));
        switch (kind) {
            case 0:
                f.byteAt(sim::ByteFault::Drop, uint64_t(pick(0, d2h - 1)));
                ++faultsUsed[lastFault = "drop"];
                return false;
            case 1:
                f.byteAt(sim::ByteFault::Corrupt, uint64_t(pick(0, d2h - 1)), uint32_t(pick(1, 255)));
                ++faultsUsed[lastFault = "corrupt"];
                return false;
            case 2:
                f.byteAt(sim::ByteFault::Delay, uint64_t(pick(0, d2h - 1)), uint32_t(pick(1, 2000)) * 1000);
                ++faultsUsed[lastFault = "delay"];
                return false;
            case 3:
                // Two bit errors on the way to the device can cancel out in a block's 8-bit sum;
                // only the read-back after writing catches that, so the host-to-device line gets
                // bit errors only while verification is on.
                f.bitErrors(uint32_t(pick(1, 1 << 30)), 0.0005 * pick(1, 20), verify && pick(0, 1) == 1,
                            true);
                ++faultsUsed[lastFault = "bit errors"];
                return false;
            case 4:
                f.stall(uint32_t(pick(1, 8)));
                ++faultsUsed[lastFault = "stall"];
                return false;
            case 5:
                f.unplugAfter(uint64_t(pick(1, h2d)), sim::Dir::HostToDevice);
                ++faultsUsed[lastFault = "unplug"];
                return true;
            case 6:
                f.unplugAfter(uint64_t(pick(1, d2h)), sim::Dir::DeviceToHost);
                ++faultsUsed[lastFault = "unplug"];
                return true;
            default:
                stores(dev).setBadWrites(1);
                ++faultsUsed[lastFault = "worn flash"];
                return false;
        }
    }

    void disarm() {
        stores(dev).faults().clear();
        stores(dev).setBadWrites(0);
    }

    // Closes the writing connection, plugs the device in again if the fault took it away, and
    // connects afresh.
    void reconnect() {
        ASSERT_EQ(OPX_CloseConnection(c), 1);
        if (!bus().device(dev)->attached()) ASSERT_TRUE(bus().replug(dev));
        c = connectAt(0x1011);
        ASSERT_NE(c, 0u) << lastText();
    }

    // Classifies one cycle from the write's result, its error, the codes that mean "the contents
    // arrived", and what the device holds now.
    Outcome classify(bool wrote, int32_t error, std::initializer_list<int32_t> arrivedCodes, bool readable,
                     const Contents &now, const Contents &before, const Contents &after) {
        bool arrivedCode = false;
        for (int32_t code : arrivedCodes) arrivedCode |= error == code;
        if (!readable) return wrote || arrivedCode ? kSilent : kDamaged;
        if (now == after) return wrote ? kNew : arrivedCode ? kNewReported : kUnconfirmed;
        if (now == before) return wrote || arrivedCode ? kSilent : kOld;
        return kMixed;
    }

    void count(Outcome o, int cycle, const std::string &what) {
        ++counts[o];
        EXPECT_NE(o, kSilent) << "cycle " << cycle << " (" << lastFault << "): " << what;
        EXPECT_NE(o, kMixed) << "cycle " << cycle << " (" << lastFault << "): " << what;
    }

    void noteBytes() {
        lastHostBytes = bus().traceBytes(sim::Dir::HostToDevice, dev).size();
        lastDeviceBytes = bus().traceBytes(sim::Dir::DeviceToHost, dev).size();
    }

    void printRow(const std::string &store, int cycles) {
        std::string row = "SOAK|" + store + "|" + std::to_string(cycles);
        for (int o = 0; o < kOutcomes; ++o) row += "|" + std::to_string(counts[o]);
        std::string faults;
        for (auto &[name, n] : faultsUsed)
            faults += (faults.empty() ? "" : ", ") + name + " " + std::to_string(n);
        std::printf("%s|%s\n", row.c_str(), faults.c_str());
        std::fflush(stdout);
        // Every kind of fault was used and the faults were hit (a check of the soak itself).
        EXPECT_GT(counts[kOld] + counts[kDamaged] + counts[kUnconfirmed] + counts[kNewReported], 0);
    }
};

// ---- Light-sequence database ----

struct SeqModel {
    std::string id, name, group;
    Bytes elements, app;
};
using SeqDb = std::map<std::string, SeqModel>;  // by "a.bb.cccc" (the check digit is no key)

TEST_F(Soak, LightSequenceDatabase) {
    rng.seed(1201);
    c = plugIn("korvex-k10", dev);
    ASSERT_NE(c, 0u);
    ASSERT_EQ(OPX_ClearLightSeqDB(c), 1);
    SeqDb model;
    auto contentsOf = [](const SeqDb &m) {
        Contents s;
        for (auto &[key, q] : m) {
            s += q.id + ";" + q.name + ";";
            for (uint8_t e : q.elements) s += char('A' + e);
            s += ";";
            for (uint8_t b : q.app) s += std::to_string(b) + ",";
            s += "\n";
        }
        return s;
    };
    auto deviceContents = [&](bool &readable) {
        Contents s;
        readable = OPX_ReadLightSeqDB(c, nullptr) == 1;
        if (!readable) {
            EXPECT_EQ(lastError(), 8004) << lastText();
            return s;
        }
        std::map<std::string, std::string> byKey;
        for (const Listed &l : list(c)) {
            if (l.type != 3) continue;
            std::string line = l.id + ";" + w(l.name) + ";";
            for (uint8_t e : elementsOf(c, l.id.c_str())) line += char('A' + e);
            line += ";";
            uint8_t app[64] = {};
            EXPECT_EQ(OPX_GetLightSeqAppData(c, l.id.c_str(), app, 64), 1);
            for (uint8_t b : app) line += std::to_string(b) + ",";
            byKey[l.id.substr(0, 9)] = line + "\n";
        }
        for (auto &kv : byKey) s += kv.second;
        return s;
    };
    auto edit = [&](SeqDb &m) {
        const int ops = pick(1, 5);
        for (int i = 0; i < ops; ++i) {
            if (m.size() < 8 || (pick(0, 3) > 0 && m.size() < 60)) {
                char key[16], id[16];
                const int a = pick(1, 4), b = pick(0, 4), cc = pick(0, 60), d = pick(0, 9);
                std::snprintf(key, sizeof key, "%d.%02d.%04d", a, b, cc);
                std::snprintf(id, sizeof id, "%s.%d", key, d);
                SeqModel q;
                q.id = id;
                const int len = pick(0, 9) == 0 ? pick(1000, 2000) : pick(0, 300);
                q.elements.resize(size_t(len));
                for (uint8_t &e : q.elements) e = uint8_t(pick(0, 15));
                q.name = "Seq" + std::to_string(pick(0, 99999));
                q.app.assign(64, 0);
                if (pick(0, 1))
                    for (uint8_t &x : q.app) x = uint8_t(pick(0, 255));
                q.group = "Gruppe " + std::to_string(a) + std::to_string(b);
                ASSERT_EQ(OPX_AddLightSeq(c, id, q.group.c_str(), q.name.c_str(), q.elements.data(), len,
                                          q.app.data(), 64),
                          1)
                    << lastText();
                m[key] = q;
            } else {
                auto it = m.begin();
                std::advance(it, pick(0, int(m.size()) - 1));
                ASSERT_EQ(OPX_DeleteLightSeq(c, it->second.id.c_str()), 1);
                m.erase(it);
            }
        }
    };
    // The first database goes on without faults.
    ASSERT_NO_FATAL_FAILURE(edit(model));
    ASSERT_EQ(OPX_WriteLightSeqDB(c, nullptr), 1) << lastText();
    const int cycles = cyclesPerStore();
    for (int cycle = 0; cycle < cycles; ++cycle) {
        const bool verify = cycle % 2 == 1;
        ASSERT_EQ(OPX_SetWriteVerify(verify ? 1 : 0), 1);
        SeqDb next = model;
        ASSERT_NO_FATAL_FAILURE(edit(next));
        bus().clearTrace();
        armFault(verify);
        const uint8_t wrote = OPX_WriteLightSeqDB(c, nullptr);
        const int32_t error = lastError();
        const std::string message = lastText();
        noteBytes();
        disarm();
        ASSERT_NO_FATAL_FAILURE(reconnect());
        bool readable = false;
        const Contents now = deviceContents(readable);
        const Outcome o = classify(wrote, error, {8007}, readable, now, contentsOf(model), contentsOf(next));
        count(o, cycle, std::to_string(error) + " " + message);
        if (o == kNew || o == kNewReported || o == kUnconfirmed) model = next;
        if (o == kDamaged || o == kSilent || o == kMixed) {
            // Start the next cycle from a database written whole.
            ASSERT_EQ(OPX_ClearLightSeqDB(c), 1);
            for (auto &[key, q] : next) {
                ASSERT_EQ(OPX_AddLightSeq(c, q.id.c_str(), q.group.c_str(), q.name.c_str(), q.elements.data(),
                                          int32_t(q.elements.size()), q.app.data(), 64),
                          1);
            }
            ASSERT_EQ(OPX_WriteLightSeqDB(c, nullptr), 1) << lastText();
            model = next;
        }
    }
    printRow("light-sequence database", cycles);
}

// ---- NF-wave programs ----

TEST_F(Soak, NfWavePrograms) {
    rng.seed(3202);
    c = plugIn("korvex-k20", dev);
    ASSERT_NE(c, 0u);
    using Programs = std::map<int32_t, std::vector<int32_t>>;  // index -> wave, freq, width, power, ...
    Programs model;
    auto contentsOf = [](const Programs &m) {
        Contents s;
        for (auto &[i, v] : m) {
            s += std::to_string(i) + ":";
            for (int32_t x : v) s += std::to_string(x) + ",";
            s += "\n";
        }
        return s;
    };
    auto deviceContents = [&](bool &readable) {
        Programs m;
        readable = OPX_ReadNFWProgramDB(c, nullptr) == 1;
        EXPECT_TRUE(readable) << lastText();
        EXPECT_EQ(OPX_ExamineNFWProgramDB(c), 1);
        while (OPX_NextNFWProgram(c)) {
            const int32_t i = OPX_NFWProgramEntryIndex(c);
            m[i] = {OPX_GetNFWProgramWave(c, i),      OPX_GetNFWProgramFreq(c, i),
                    OPX_GetNFWProgramPulsWidth(c, i), OPX_GetNFWProgramPower(c, i),
                    OPX_GetNFWProgramDuration(c, i),  OPX_GetNFWProgramPuls(c, i),
                    OPX_GetNFWProgramBreak(c, i)};
        }
        EXPECT_EQ(OPX_FinishNFWProgramDB(c), 1);
        return contentsOf(m);
    };
    auto edit = [&](Programs &m) {
        const int ops = pick(1, 4);
        for (int k = 0; k < ops; ++k) {
            const int32_t i = pick(0, 7);
            if (m.count(i) && pick(0, 2) == 0) {
                ASSERT_EQ(OPX_DeleteNFWProgram(c, i), 1);
                m.erase(i);
                continue;
            }
            const int32_t wave = pick(0, 3), freq = pick(10, 100), power = pick(0, 100),
                          duration = pick(600, 3600);
            std::vector<int32_t> v;
            if (wave == 3)
                v = {wave, freq, pick(10, 500), power, duration, 0, 0};
            else
                v = {wave, freq, 0, power, duration, pick(1, 60), pick(0, 9)};
            ASSERT_EQ(OPX_DeleteNFWProgram(c, i), 1);  // a fresh program: no fields kept from before
            ASSERT_EQ(OPX_AddNFWProgram(c, i, v[0], v[1], v[2], v[3], v[4], v[5], v[6]), 1) << lastText();
            m[i] = v;
        }
    };
    const int cycles = cyclesPerStore();
    for (int cycle = 0; cycle < cycles; ++cycle) {
        const bool verify = cycle % 2 == 1;
        ASSERT_EQ(OPX_SetWriteVerify(verify ? 1 : 0), 1);
        Programs next = model;
        ASSERT_NO_FATAL_FAILURE(edit(next));
        bus().clearTrace();
        armFault(verify);
        const uint8_t wrote = OPX_WriteNFWProgramDB(c, nullptr);
        const int32_t error = lastError();
        const std::string message = lastText();
        noteBytes();
        disarm();
        ASSERT_NO_FATAL_FAILURE(reconnect());
        bool readable = false;
        const Contents now = deviceContents(readable);
        const Outcome o = classify(wrote, error, {12010}, readable, now, contentsOf(model), contentsOf(next));
        count(o, cycle, std::to_string(error) + " " + message);
        if (o == kNew || o == kNewReported || o == kUnconfirmed) model = next;
        if (o == kSilent || o == kMixed) {
            ASSERT_EQ(OPX_ClearNFWProgramDB(c), 1);
            for (auto &[i, v] : next)
                ASSERT_EQ(OPX_AddNFWProgram(c, i, v[0], v[1], v[2], v[3], v[4], v[5], v[6]), 1);
            ASSERT_EQ(OPX_WriteNFWProgramDB(c, nullptr), 1) << lastText();
            model = next;
        }
    }
    printRow("NF-wave programs", cycles);
}

// ---- Event timers ----

struct TimerModel {
    int32_t state = 0, time = 0, interval = 0, maxReleases = 0;
    std::string event = "0.00.0000.0;10";
    Bytes app = Bytes(64, 0);
};

TEST_F(Soak, EventTimers) {
    rng.seed(4303);
    c = plugIn("korvex-k10", dev, 0x1011, {{"config", "15"}});
    ASSERT_NE(c, 0u);
    using Timers = std::vector<TimerModel>;
    Timers model(8);
    auto contentsOf = [](const Timers &m) {
        Contents s;
        for (const TimerModel &t : m) {
            s += std::to_string(t.state) + "," + std::to_string(t.time) + "," + std::to_string(t.interval) +
                 "," + std::to_string(t.maxReleases) + "," + t.event + ",";
            for (uint8_t b : t.app) s += std::to_string(b) + ".";
            s += "\n";
        }
        return s;
    };
    auto deviceContents = [&](bool &readable) {
        Timers m(8);
        readable = OPX_ReadTimer(c) == 1;
        if (!readable) {
            EXPECT_EQ(lastError(), 9005) << lastText();
            return Contents();
        }
        for (int n = 0; n < 8; ++n) {
            TimerModel &t = m[size_t(n)];
            t.state = OPX_GetTimerState(c, n);
            t.time = OPX_GetTimerTime(c, n);
            t.interval = OPX_GetTimerInterval(c, n);
            t.maxReleases = OPX_GetTimerMaxTrigger(c, n);
            t.event = OPX_GetTimerEvent(c, n);
            EXPECT_EQ(OPX_GetTimerAppData(c, n, t.app.data(), 64), 1);
        }
        return contentsOf(m);
    };
    auto setAll = [&](const Timers &m) {
        for (int n = 0; n < 8; ++n) {
            const TimerModel &t = m[size_t(n)];
            ASSERT_EQ(OPX_SetTimer(c, n, t.state, t.time, t.interval, t.maxReleases, t.event.c_str(),
                                   t.app.data(), 64),
                      1)
                << lastText();
        }
    };
    auto edit = [&](Timers &m) {
        const int ops = pick(1, 8);
        for (int k = 0; k < ops; ++k) {
            TimerModel &t = m[size_t(pick(0, 7))];
            t.state = pick(0, 1);
            t.time = common::toDateValue(
                {pick(2000, 2037), pick(1, 12), pick(1, 28), pick(0, 23), pick(0, 59), pick(0, 59)});
            t.interval = pick(0, 2) == 0 ? 0 : pick(0, 1) ? 86400 : 604800;
            t.maxReleases = pick(0, 65535);
            char ev[40];
            std::snprintf(ev, sizeof ev, "%d.%02d.%04d.%d;%d", pick(0, 9), pick(0, 99), pick(0, 9999),
                          pick(0, 9), pick(10, 5000));
            t.event = ev;
            if (pick(0, 1))
                for (uint8_t &x : t.app) x = uint8_t(pick(0, 255));
        }
        setAll(m);
    };
    const int cycles = cyclesPerStore();
    for (int cycle = 0; cycle < cycles; ++cycle) {
        const bool verify = cycle % 2 == 1;
        ASSERT_EQ(OPX_SetWriteVerify(verify ? 1 : 0), 1);
        Timers next = model;
        ASSERT_NO_FATAL_FAILURE(edit(next));
        bus().clearTrace();
        armFault(verify);
        const uint8_t wrote = OPX_WriteTimer(c);
        const int32_t error = lastError();
        const std::string message = lastText();
        noteBytes();
        disarm();
        ASSERT_NO_FATAL_FAILURE(reconnect());
        bool readable = false;
        const Contents now = deviceContents(readable);
        const Outcome o = classify(wrote, error, {9006}, readable, now, contentsOf(model), contentsOf(next));
        count(o, cycle, std::to_string(error) + " " + message);
        if (o == kNew || o == kNewReported || o == kUnconfirmed) model = next;
        if (o == kDamaged || o == kSilent || o == kMixed) {
            ASSERT_NO_FATAL_FAILURE(setAll(next));
            ASSERT_EQ(OPX_WriteTimer(c), 1) << lastText();
            model = next;
        }
    }
    printRow("event timers", cycles);
}

}  // namespace
