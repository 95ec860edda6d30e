/*
 * Gives tests typed access to the simulator's control calls. Attaching, setting options and
 * accessing memory report a failure together with the simulator's last error, but the test carries
 * on. The recorded host writes are copied out chunk by chunk, and the command list is filtered
 * from those copies.
 */
#include "sim_bench.h"

#include <gtest/gtest.h>

namespace wbtest {

int32_t attachDirect(const std::string &description, const std::vector<std::string> &options,
                     uint32_t location) {
    int32_t id = SIM_Attach("direct", description.c_str(), location, ("FT" + description).c_str());
    EXPECT_GT(id, 0) << SIM_GetLastError();
    for (const std::string &o : options) {
        // Splits at the first '=', so "a=b=c" sets "a" to "b=c"; an option needs that sign.
        const size_t eq = o.find('=');
        setOption(id, o.substr(0, eq), o.substr(eq + 1));
    }
    return id;
}

void setOption(int32_t device, const std::string &key, const std::string &value) {
    EXPECT_EQ(SIM_SetOption(device, key.c_str(), value.c_str()), 1) << SIM_GetLastError();
}

std::vector<uint8_t> deviceMemory(int32_t device, uint32_t space, uint32_t address, uint32_t length) {
    std::vector<uint8_t> out(length);
    EXPECT_EQ(SIM_GetMemory(device, space, address, out.data(), length), 1) << SIM_GetLastError();
    return out;
}

void setDeviceMemory(int32_t device, uint32_t space, uint32_t address, const std::vector<uint8_t> &bytes) {
    EXPECT_EQ(SIM_SetMemory(device, space, address, bytes.data(), uint32_t(bytes.size())), 1)
        << SIM_GetLastError();
}

std::vector<std::vector<uint8_t>> hostWrites(int32_t device) {
    std::vector<std::vector<uint8_t>> v;
    const uint32_t n = SIM_HostWriteCount(device);
    for (uint32_t i = 0; i < n; ++i) {
        std::vector<uint8_t> buf(1024);
        int32_t len = SIM_HostWriteGet(device, i, buf.data(), uint32_t(buf.size()), nullptr);
        if (len < 0) break;
        // The returned length may exceed the buffer: a 3000-byte write is fetched again after
        // growing from 1024.
        if (size_t(len) > buf.size()) {
            buf.resize(size_t(len));
            SIM_HostWriteGet(device, i, buf.data(), uint32_t(buf.size()), nullptr);
        }
        buf.resize(size_t(len));
        v.push_back(buf);
    }
    return v;
}

std::vector<uint8_t> commandsSent(int32_t device) {
    std::vector<uint8_t> c;
    // Only a whole 7-byte write starting with 0x69 counts, and its second byte is taken as the
    // command.
    for (const auto &w : hostWrites(device))
        if (w.size() == 7 && w[0] == 0x69) c.push_back(w[1]);
    return c;
}

}  // namespace wbtest
