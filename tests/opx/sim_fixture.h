#pragma once
// Library tests against the simulator, in-process: the library is bound to the simulated
// driver's FT_* functions and runs on the simulator's virtual clock, initialised for every
// test; the bus starts empty and both are reset after the test.
//
//   class MyTest : public opxtest::SimLibrary {};
//   TEST_F(MyTest, X) {
//       int32_t dev = attach("korvex-k10");        // description "KORVEX K10", location 0x1011
//       OPX_CONNECTION c = connectOnly();          // examine with flag 2, connect entry 1
//       ...
//       EXPECT_EQ(etp(dev).configWord(), 0x000D);  // what reached the device
//   }
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/checksum.h"
#include "common/cp1252.h"
#include "frame/runtime.h"
#include "ftd2xx.h"
#include "opx.h"
#include "sim/bus.h"
#include "sim/korvex.h"

namespace opxtest {

using Bytes = std::vector<uint8_t>;

inline opx::Driver simDriver() {
    opx::Driver d;
    d.CreateDeviceInfoList = FT_CreateDeviceInfoList;
    d.GetDeviceInfoDetail = FT_GetDeviceInfoDetail;
    d.OpenEx = FT_OpenEx;
    d.Close = FT_Close;
    d.SetDataCharacteristics = FT_SetDataCharacteristics;
    d.SetFlowControl = FT_SetFlowControl;
    d.SetTimeouts = FT_SetTimeouts;
    d.SetBaudRate = FT_SetBaudRate;
    d.Write = FT_Write;
    d.Read = FT_Read;
    d.GetStatus = FT_GetStatus;
    d.Purge = FT_Purge;
    d.GetLibraryVersion = FT_GetLibraryVersion;
    return d;
}

class SimLibrary : public ::testing::Test {
protected:
    void SetUp() override {
        sim::bus().reset();
        opx::resetForTests();
        opx::useDriver(simDriver());
        opx::useClock(&sim::bus().clock());
        const uint8_t v[3] = {1, 3, 4};
        ASSERT_EQ(OPX_Init(0, 0, v), 1);
    }
    void TearDown() override {
        opx::resetForTests();
        sim::bus().reset();
    }

    sim::Bus &bus() { return sim::bus(); }

    // Plugs in a device of a simulator model; options as key/value pairs.
    int32_t attach(const std::string &model, const std::string &description = "", uint32_t location = 0x1011,
                   const std::string &serial = "FT1011",
                   std::vector<std::pair<std::string, std::string>> options = {}) {
        sim::DeviceParams p;
        p.model = model;
        p.description = description;
        p.serial = serial;
        p.location = location;
        p.options = std::move(options);
        std::string error;
        const int32_t id = bus().attachModel(p, &error);
        EXPECT_GT(id, 0) << error;
        return id;
    }
    sim::KorvexEtp &etp(int32_t id) { return dynamic_cast<sim::KorvexEtp &>(*bus().device(id)); }
    sim::KorvexRtt &rtt(int32_t id) { return dynamic_cast<sim::KorvexRtt &>(*bus().device(id)); }

    // Examines with flag 2 (and any further flags) and connects the entry; 0 when that fails.
    OPX_CONNECTION connectOnly(int32_t index = 1, int32_t connectFlags = 0, int32_t examineFlags = 0) {
        if (!OPX_ExamineConnection(OPX_EXAMINE_ALL_TYPES | examineFlags, "")) return 0;
        return OPX_Connect(index, connectFlags);
    }

    // What the host sent, one entry per FT_Write.
    std::vector<Bytes> hostWrites(int32_t id = 0) {
        std::vector<Bytes> v;
        for (auto &c : bus().hostWrites(id)) v.push_back(c.bytes);
        return v;
    }
    Bytes hostBytes(int32_t id = 0) { return bus().traceBytes(sim::Dir::HostToDevice, id); }
    // The ETP request frames the host sent (12 bytes starting with 0xD1), in order.
    std::vector<Bytes> etpRequests(int32_t id = 0) {
        std::vector<Bytes> v;
        for (auto &w : hostWrites(id))
            if (w.size() == 12 && w[0] == 0xD1) v.push_back(w);
        return v;
    }
    // The data of every ETP write block the host sent ("K" + data + checksum), in order.
    std::vector<Bytes> etpWriteData(int32_t id = 0) {
        std::vector<Bytes> v;
        for (auto &w : hostWrites(id))
            if (w.size() >= 3 && w[0] == 'K' && common::sum8(w.data() + 1, w.size() - 1) == 0)
                v.emplace_back(w.begin() + 1, w.end() - 1);
        return v;
    }
    static uint8_t reqOp(const Bytes &r) { return r[1]; }
    static uint8_t reqClass(const Bytes &r) { return r[2]; }
    static uint32_t reqAddress(const Bytes &r) { return common::le32(r.data() + 3); }
    static uint32_t reqLength(const Bytes &r) { return common::le32(r.data() + 7); }

    static int32_t lastError() { return OPX_GetLastError(); }
    static std::string lastText() { return common::cp1252ToUtf8(OPX_GetLastErrorString()); }
};

}  // namespace opxtest
