// Flash dumps into the system partition and the flash ID vector.
#include <new>
#include <vector>

#include "common/checksum.h"
#include "firmware/firmware.h"
#include "firmware/intel_hex.h"
#include "frame/entry.h"
#include "frame/runtime.h"
#include "opx.h"
#include "transport/transport.h"

namespace opx {

namespace {

// Writes to the device's flash in two ways: a memory image parsed from Intel HEX text goes to
// 0x80000, and a table of 256 16-bit numbers goes to address 0. In both, the data is complete in
// memory before prepareWrite sends anything, so a bad dump or a failed allocation leaves the
// device untouched. etpWrite follows only when every step of prepareWrite has succeeded.
constexpr uint8_t kFlashClass = 3;
constexpr uint32_t kSystemPartition = 0x80000;
constexpr uint32_t kSystemPartitionSize = 9960448;  // 0x97FC00
constexpr uint32_t kIdVectorEntries = 256;

bool prepareWrite(Connection &c, bool dump) {
    if (!etpSetTask(c, 0, 0, 0)) return false;
    if (dump && !etpDeviceCommand(c, 1, 3)) return false;
    return etpSetAccess(c, 2);
}

bool loadFlashDump(Connection &c, int32_t *progress, const char *text, uint32_t length) {
    DumpResult dump = readFlashDump(text, length, kSystemPartitionSize);
    // A bad checksum shows up twice: the box names the record, then the status still falls through
    // to 4003 below.
    if (dump.status == DumpRead::badChecksum) showMessageBox("", dump.record.c_str());
    if (dump.status == DumpRead::tooLarge) {
        setError(4002);
        return false;
    }
    if (dump.status != DumpRead::ok) {
        setError(4003);
        return false;
    }
    if (!prepareWrite(c, true)) return false;
    OPX_PROGRESS p{progress, 0, 100};
    return etpWrite(c, kFlashClass, kSystemPartition, dump.image.data(), uint32_t(dump.image.size()), &p);
}

bool writeFlashIdVector(Connection &c, bool cleared) {
    std::vector<uint8_t> v;
    try {
        v.resize(kIdVectorEntries * 2);
    } catch (const std::bad_alloc &) {
        setError(3);
        return false;
    }
    for (uint32_t i = 0; i < kIdVectorEntries; ++i) common::putLe16(v.data() + 2 * i, uint16_t(i));
    // Entry i holds i, so entry 5 is the bytes 05 00 at offset 10. The cleared vector differs only
    // in entry 0, which holds 1.
    if (cleared) common::putLe16(v.data(), 1);
    if (!prepareWrite(c, false)) return false;
    return etpWrite(c, kFlashClass, 0, v.data(), uint32_t(v.size()), nullptr);
}

}  // namespace

}  // namespace opx

using namespace opx;

extern "C" {

OPX_API uint8_t OPX_CALL OPX_LoadFlashDump(OPX_CONNECTION connection, int32_t *progress, const char *text,
                                           int32_t length) {
    return enter(onConnected(kCapFirmware), connection, uint8_t(0), [&](Connection &c) {
        // A null text of length 0 passes this check and ends in 4003, because readFlashDump finds
        // no end record.
        if (length < 0 || (!text && length > 0)) {
            setError(1017);
            return false;
        }
        return loadFlashDump(c, progress, text, uint32_t(length));
    });
}

OPX_API uint8_t OPX_CALL OPX_ClearFlashIDVector(OPX_CONNECTION connection) {
    return enter(onConnected(kCapFirmware), connection, uint8_t(0),
                 [&](Connection &c) { return writeFlashIdVector(c, true); });
}

OPX_API uint8_t OPX_CALL OPX_WriteFlashIDVector(OPX_CONNECTION connection) {
    return enter(onConnected(kCapFirmware), connection, uint8_t(0),
                 [&](Connection &c) { return writeFlashIdVector(c, false); });
}

}  // extern "C"
