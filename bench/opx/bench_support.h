#pragma once
// What the library benchmarks share: the simulated driver handed to the library, a fresh library
// and bus with one device whose bridge has the latency timer of the benchmark's argument (16 ms
// as on the bridge out of the box, 1 ms as the udev rule sets it), and the trace's measure of a
// transfer: the bytes on the wire and the simulated time they took.
#include <benchmark/benchmark.h>

#include <string>
#include <utility>
#include <vector>

#include "frame/runtime.h"
#include "ftd2xx.h"
#include "opx.h"
#include "sim/bus.h"

namespace benchsim {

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

// A fresh library and bus with one device of the model, connected; 0 when that fails.
inline OPX_CONNECTION freshDevice(const char *model, int latencyTimerMs,
                                  std::vector<std::pair<std::string, std::string>> options = {}) {
    sim::bus().reset();
    opx::resetForTests();
    opx::useDriver(simDriver());
    opx::useClock(&sim::bus().clock());
    const uint8_t v[3] = {1, 3, 4};
    OPX_Init(0, 0, v);
    sim::DeviceParams p;
    p.model = model;
    p.location = 0x1011;
    p.serial = "FT1011";
    p.options = std::move(options);
    p.options.emplace_back("latency-timer-ms", std::to_string(latencyTimerMs));
    if (!sim::bus().attachModel(p)) return 0;
    if (!OPX_ExamineConnection(OPX_EXAMINE_ALL_TYPES, "")) return 0;
    return OPX_Connect(1, 0);
}

struct Measure {
    double bytes = 0, simulatedUs = 0, wireUs = 0;
    // Simulated time over the wire time of the bytes moved plus the pauses the protocol
    // prescribes for the operation.
    double ratio(double pausesUs = 0) const {
        return wireUs + pausesUs > 0 ? simulatedUs / (wireUs + pausesUs) : 0;
    }
};

// The bytes on the wire since the last clearTrace(), each at the speed it went at (10 bits a
// byte), and the simulated time since t0.
inline Measure measure(uint64_t t0, uint32_t baud) {
    Measure m;
    m.bytes = double(sim::bus().trace().size());
    m.wireUs = m.bytes * 10.0 * 1e6 / baud;
    m.simulatedUs = double(sim::bus().clock().nowUs() - t0);
    return m;
}

// The pauses the protocol prescribes after the ETP writes the host made since the last
// clearTrace(): 40 ms after setting a task (class 0, address 2), 200 ms after device command 3 and
// 100 ms after command 4 (class 0, address 0).
inline double prescribedPausesUs() {
    double us = 0;
    bool commandNext = false;
    for (const auto &w : sim::bus().hostWrites()) {
        const std::vector<uint8_t> &b = w.bytes;
        if (b.size() == 12 && b[0] == 0xD1) {
            const uint32_t address =
                uint32_t(b[3]) | uint32_t(b[4]) << 8 | uint32_t(b[5]) << 16 | uint32_t(b[6]) << 24;
            commandNext = b[1] == 2 && b[2] == 0 && address == 0;
            if (b[1] == 2 && b[2] == 0 && address == 2) us += 40000;
        } else if (commandNext && b.size() == 4 && b[0] == 'K') {
            us += b[2] == 3 ? 200000 : b[2] == 4 ? 100000 : 0;
            commandNext = false;
        }
    }
    return us;
}

}  // namespace benchsim
