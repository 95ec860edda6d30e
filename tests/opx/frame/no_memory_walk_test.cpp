// Running out of memory at every allocation the library makes in the exports a program calls first:
// listing the devices (also with probing), connecting, the identity reads and a database read.
// Each allocation fails once in turn; the export must give its failure value with error 3 and
// leave nothing behind: no open port, no connection, no memory that resetting the library does
// not free, and the same call succeeds afterwards.
//
// This binary replaces the global allocation functions. Only the library's own allocations are
// counted: the simulated driver's, made inside the driver calls, are left alone.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "../sim_fixture.h"
#include "access/connection.h"
#include "sim/korvex_stores.h"

namespace {

struct Tracker {
    bool counting = false;  // the library's allocations are counted and may fail
    int insideDriver = 0;   // in a driver call: the simulator's own allocations
    long failAt = 0;        // the n-th counted allocation fails (0 = none)
    long counted = 0;
    bool hit = false;
    // The allocations made while counting that are not freed yet (open addressing; 1 = freed).
    static constexpr size_t kSlots = 1 << 16;
    void *live[kSlots] = {};

    static size_t slot(const void *p) { return (reinterpret_cast<uintptr_t>(p) >> 4) * 2654435761u % kSlots; }
    void remember(void *p) {
        for (size_t i = slot(p);; i = (i + 1) % kSlots)
            if (live[i] == nullptr || live[i] == reinterpret_cast<void *>(1)) {
                live[i] = p;
                return;
            }
    }
    void forget(void *p) {
        for (size_t i = slot(p); live[i] != nullptr; i = (i + 1) % kSlots)
            if (live[i] == p) {
                live[i] = reinterpret_cast<void *>(1);
                return;
            }
    }
    size_t remaining() const {
        size_t n = 0;
        for (void *p : live) n += p != nullptr && p != reinterpret_cast<void *>(1);
        return n;
    }
    void start(long n) {
        for (void *&p : live) p = nullptr;
        counted = 0;
        failAt = n;
        hit = false;
        counting = true;
    }
};
Tracker tracker;

}  // namespace

// AddressSanitizer keeps its own allocator and reports allocations that leave it through another
// one; under it the replacement is left out and the test is skipped.
#if !defined(__SANITIZE_ADDRESS__)
void *operator new(size_t size) {
    const bool library = tracker.counting && tracker.insideDriver == 0;
    if (library && ++tracker.counted == tracker.failAt) {
        tracker.hit = true;
        throw std::bad_alloc();
    }
    void *p = std::malloc(size ? size : 1);
    if (!p) throw std::bad_alloc();
    if (library) tracker.remember(p);
    return p;
}
void operator delete(void *p) noexcept {
    if (p) tracker.forget(p);
    std::free(p);
}
void operator delete(void *p, size_t) noexcept {
    if (p) tracker.forget(p);
    std::free(p);
}
#endif

namespace {

// A driver call, marked as the simulator's work.
template <auto F>
struct Outside;
template <class... A, FT_STATUS (*F)(A...)>
struct Outside<F> {
    static FT_STATUS call(A... a) {
        ++tracker.insideDriver;
        const FT_STATUS s = F(a...);
        --tracker.insideDriver;
        return s;
    }
};

opx::Driver markedDriver() {
    opx::Driver d;
    d.CreateDeviceInfoList = Outside<FT_CreateDeviceInfoList>::call;
    d.GetDeviceInfoDetail = Outside<FT_GetDeviceInfoDetail>::call;
    d.OpenEx = Outside<FT_OpenEx>::call;
    d.Close = Outside<FT_Close>::call;
    d.SetDataCharacteristics = Outside<FT_SetDataCharacteristics>::call;
    d.SetFlowControl = Outside<FT_SetFlowControl>::call;
    d.SetTimeouts = Outside<FT_SetTimeouts>::call;
    d.SetBaudRate = Outside<FT_SetBaudRate>::call;
    d.Write = Outside<FT_Write>::call;
    d.Read = Outside<FT_Read>::call;
    d.GetStatus = Outside<FT_GetStatus>::call;
    d.Purge = Outside<FT_Purge>::call;
    d.GetLibraryVersion = Outside<FT_GetLibraryVersion>::call;
    return d;
}

// The devices the driver reports as opened.
int openedDevices() {
    DWORD n = 0;
    if (FT_CreateDeviceInfoList(&n) != FT_OK) return -1;
    int opened = 0;
    for (DWORD i = 0; i < n; ++i) {
        DWORD flags = 0, type = 0, id = 0, location = 0;
        char serial[64] = {}, description[128] = {};
        FT_HANDLE h = nullptr;
        if (FT_GetDeviceInfoDetail(i, &flags, &type, &id, &location, serial, description, &h) != FT_OK)
            return -1;
        opened += (flags & 1) != 0;
    }
    return opened;
}

// One export under the walk: what is done before it (not counted) and the call itself, which
// answers true when the export gave its failure value.
struct Walk {
    const char *what;
    std::function<void()> before;
    std::function<bool()> call;
    bool warm;  // run once first, so that the lists and buffers that live on between calls have their size
};

class NoMemoryWalk : public ::testing::Test {
protected:
    void TearDown() override {
        tracker.counting = false;
        opx::resetForTests();
        sim::bus().reset();
    }

    // A fresh library with a K10 (long name and serial, a small database) and a K40D.
    void fresh() {
        sim::bus().reset();
        opx::resetForTests();
        opx::useDriver(markedDriver());
        opx::useClock(&sim::bus().clock());
        const uint8_t v[3] = {1, 3, 4};
        ASSERT_EQ(OPX_Init(0, 0, v), 1);
        sim::DeviceParams k10;
        k10.model = "korvex-k10";
        k10.serial = "FT1011";
        k10.location = 0x1011;
        k10.options = {{"name", "Behandlungsraum zwei, Praxis am Markt"},
                       {"device-serial", "K10-2026-0004170"}};
        k10Id = sim::bus().attachModel(k10);
        ASSERT_GT(k10Id, 0);
        sim::DeviceParams k40;
        k40.model = "korvex-k40d";
        k40.serial = "FT1040";
        k40.location = 0x1040;
        ASSERT_GT(sim::bus().attachModel(k40), 0);
        sim::SeqImageEntry a, b;
        a.id = 10500010;
        a.group = "Gruppe mit langem Namen";
        a.name = "Erste Sequenz mit langem Namen";
        a.elements = {1, 2, 3, 4, 5};
        b.id = 20300030;
        b.group = "Zweite Gruppe";
        b.name = "Zweite Sequenz";
        b.elements = {6, 7};
        ASSERT_TRUE(sim::bus().setMemory(k10Id, 4, 0x100000, sim::composeLightSeqImage(1000, {a, b})));
    }

    void connectK10() {
        ASSERT_EQ(OPX_ExamineConnection(OPX_EXAMINE_ALL_TYPES, ""), 1);
        connection = OPX_Connect(1, 0);
        ASSERT_NE(connection, 0u) << OPX_GetLastErrorString();
    }

    // Fails the first, the second, ... allocation of the call until it runs through; returns the
    // number of allocations that failed.
    long run(const Walk &w) {
        // Only what a failed call leaves unreachable counts as left behind, not the capacity a
        // list or buffer keeps for the next call.
        if (w.warm) {
            fresh();
            w.before();
            EXPECT_FALSE(w.call()) << w.what << ": " << OPX_GetLastErrorString();
        }
        for (long n = 1;; ++n) {
            SCOPED_TRACE(std::string(w.what) + ", allocation " + std::to_string(n));
            fresh();
            w.before();
            const std::vector<uintptr_t> handles = opx::openHandles();
            const int opened = openedDevices();
            tracker.start(n);
            const bool failed = w.call();
            tracker.counting = false;
            if (!tracker.hit) {
                EXPECT_FALSE(failed) << OPX_GetLastErrorString();
                return n - 1;
            }
            EXPECT_TRUE(failed);
            EXPECT_EQ(OPX_GetLastError(), 3);
            EXPECT_EQ(common::cp1252ToUtf8(OPX_GetLastErrorString()), "OPX: Nicht genügend Resourcen.");
            EXPECT_EQ(opx::openHandles(), handles);
            EXPECT_EQ(openedDevices(), opened);
            // Nothing is broken: with memory to spare the same call succeeds.
            EXPECT_FALSE(w.call()) << OPX_GetLastErrorString();
            opx::resetForTests();
            std::string().swap(opx::rt().lastErrorText);
            EXPECT_EQ(tracker.remaining(), 0u);
            if (n > 100000) return n;  // a walk that does not end is a failure of its own
        }
    }

    int32_t k10Id = 0;
    OPX_CONNECTION connection = 0;
};

TEST_F(NoMemoryWalk, EveryAllocationOfTheFirstCallsFailsWithError3) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "needs the replaced allocation functions";
#endif
    auto nothing = [] {};
    auto connected = [this] { connectK10(); };
    auto listed = [] {
        ASSERT_EQ(OPX_ExamineConnection(OPX_EXAMINE_ALL_TYPES | OPX_EXAMINE_PROBE, ""), 1);
        ASSERT_EQ(OPX_NextConnection(), 1);
    };
    // The string getters keep their result in a buffer of their own: its first allocation is
    // the one that can fail, so they are walked without a run before.
    const Walk walks[] = {
        {"listing", nothing, [] { return OPX_ExamineConnection(OPX_EXAMINE_ALL_TYPES, "") == 0; }, true},
        {"listing with probing", nothing,
         [] { return OPX_ExamineConnection(OPX_EXAMINE_ALL_TYPES | OPX_EXAMINE_PROBE, " ; ") == 0; }, true},
        {"connecting", [] { ASSERT_EQ(OPX_ExamineConnection(OPX_EXAMINE_ALL_TYPES, ""), 1); },
         [] { return OPX_Connect(1, 0) == 0; }, true},
        {"connection info", listed, [] { return OPX_GetConnectionInfo()->index == 0; }, false},
        {"device name", connected, [this] { return std::string(OPX_GetDeviceName(connection)).empty(); },
         false},
        {"device serial", connected, [this] { return std::string(OPX_GetDeviceSerial(connection)).empty(); },
         false},
        {"software version", connected,
         [this] {
             OPX_VERSION v{};
             return OPX_GetDeviceSVersion(connection, &v) == 0;
         },
         false},
        {"database read", connected, [this] { return OPX_ReadLightSeqDB(connection, nullptr) == 0; }, true},
    };
    for (const Walk &w : walks) {
        const long points = run(w);
        std::printf("%s: %ld allocations\n", w.what, points);
        // Every one of these but the version copy allocates on its way.
        if (std::string(w.what) != "software version") {
            EXPECT_GT(points, 0) << w.what;
        }
    }
}

}  // namespace
