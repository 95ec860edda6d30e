#pragma once
// Store tests against simulated KORVEX devices: connecting a model, the device's flash and data
// memory, prepared database images, and listings through the library's exports.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "../sim_fixture.h"
#include "common/checksum.h"
#include "common/cp1252.h"
#include "opx.h"
#include "sim/korvex_stores.h"

namespace storetest {

using opxtest::Bytes;

constexpr uint32_t kImageBase = 0x100000;

// Windows-1252 form of a UTF-8 literal, as the library takes and returns texts.
inline std::string w(const std::string &utf8) {
    return common::utf8ToCp1252(utf8);
}
inline std::string u(const std::string &cp1252) {
    return common::cp1252ToUtf8(cp1252);
}

struct Listed {
    int32_t type = 0;
    std::string id, name;  // name in UTF-8
    bool operator==(const Listed &o) const { return type == o.type && id == o.id && name == o.name; }
};

inline std::ostream &operator<<(std::ostream &os, const Listed &l) {
    return os << "{" << l.type << " " << l.id << " " << l.name << "}";
}

struct Req {
    uint8_t op;
    uint32_t address, length;
    bool operator==(const Req &o) const { return op == o.op && address == o.address && length == o.length; }
};

inline std::ostream &operator<<(std::ostream &os, const Req &r) {
    return os << "{" << int(r.op) << " 0x" << std::hex << r.address << std::dec << " " << r.length << "}";
}

class Stores : public opxtest::SimLibrary {
protected:
    // Plugs in a model at a location and connects it (the only device at that location).
    OPX_CONNECTION plugIn(const std::string &model, int32_t &dev, uint32_t location = 0x1011,
                          std::vector<std::pair<std::string, std::string>> options = {}) {
        dev = attach(model, "", location, "FT" + std::to_string(location), std::move(options));
        return connectAt(location);
    }
    // A new connection to the device at location (every attached device is a listed model, so
    // the library lists them in bus order).
    OPX_CONNECTION connectAt(uint32_t location) {
        if (!OPX_ExamineConnection(OPX_EXAMINE_ALL_TYPES, "")) return 0;
        return OPX_Connect(indexOf(location), 0);
    }
    // 1-based position of the device at location on the bus (the library lists in bus order).
    int32_t indexOf(uint32_t location) {
        int32_t i = 0;
        for (int32_t id : bus().deviceIds()) {
            ++i;
            if (bus().device(id)->usb().locationId == location) return i;
        }
        return 0;
    }

    sim::KorvexStores &stores(int32_t dev) { return dynamic_cast<sim::KorvexStores &>(*bus().device(dev)); }
    Bytes flash(int32_t dev, uint32_t address, size_t n) { return bus().memory(dev, 4, address, n); }
    Bytes image(int32_t dev, uint32_t offset, size_t n) { return flash(dev, kImageBase + offset, n); }
    void putImage(int32_t dev, const Bytes &bytes, uint32_t offset = 0) {
        ASSERT_TRUE(bus().setMemory(dev, 4, kImageBase + offset, bytes));
    }

    static bool add(OPX_CONNECTION c, const std::string &id, const std::string &group,
                    const std::string &name, const Bytes &elements, const Bytes &app = {}) {
        return OPX_AddLightSeq(c, id.c_str(), w(group).c_str(), w(name).c_str(), elements.data(),
                               int32_t(elements.size()), app.empty() ? nullptr : app.data(),
                               int32_t(app.size())) == 1;
    }

    static std::vector<Listed> list(OPX_CONNECTION c, const char *pattern = "*.*.*.*", int32_t order = 0) {
        std::vector<Listed> v;
        EXPECT_EQ(OPX_ExamineLightSeqDB(c, pattern, order), 1);
        while (OPX_NextLightSeq(c))
            v.push_back({OPX_LightSeqEntryType(c), OPX_LightSeqEntryID(c), u(OPX_LightSeqEntryName(c))});
        EXPECT_EQ(OPX_FinishLightSeqDB(c), 1);
        return v;
    }

    static Bytes elementsOf(OPX_CONNECTION c, const char *id) {
        const int32_t n = OPX_GetLightSeqLen(c, id);
        Bytes v(size_t(n > 0 ? n : 0) + 1, 0xEE);
        if (!OPX_GetLightSeqData(c, id, v.data())) return {0xFF};
        v.resize(size_t(n));
        return v;
    }

    // How many bytes the host sent up to the end of the last ETP write block carrying `data` ("K",
    // the data, the checksum) in the trace; 0 when there is none.
    uint64_t hostBytesThroughBlock(int32_t dev, const Bytes &data) {
        Bytes block = {'K'};
        block.insert(block.end(), data.begin(), data.end());
        block.push_back(uint8_t(0x100 - common::sum8(data.data(), data.size())));
        const Bytes sent = hostBytes(dev);
        const auto at = std::find_end(sent.begin(), sent.end(), block.begin(), block.end());
        return at == sent.end() ? 0 : uint64_t(at - sent.begin()) + block.size();
    }

    // The class-4 ETP requests the host sent, as (operation, address, length).
    std::vector<Req> flashRequests(int32_t dev) {
        std::vector<Req> v;
        for (const Bytes &r : etpRequests(dev))
            if (reqClass(r) == 4) v.push_back({reqOp(r), reqAddress(r), reqLength(r)});
        return v;
    }
};

inline sim::SeqImageEntry entry(int32_t id, const std::string &group, const std::string &name, Bytes elements,
                                int32_t date = 0) {
    sim::SeqImageEntry e;
    e.id = id;
    e.group = w(group);
    e.name = w(name);
    e.elements = std::move(elements);
    e.date = date;
    return e;
}

}  // namespace storetest
