// Starting the bootloader and programming the device through it.
#include "access/device.h"
#include "common/version.h"
#include "firmware/firmware.h"
#include "firmware/pcb.h"
#include "frame/entry.h"
#include "frame/runtime.h"
#include "opx.h"
#include "transport/transport.h"

namespace opx {

namespace {

// The row that holds the version instructions (image addresses 2032 and 2036).
constexpr uint32_t kVersionRow = 896;
constexpr size_t kSoftwareVersionByte = 181, kHardwareVersionByte = 184;
constexpr uint32_t kBootloaderStartMs = 500;
constexpr int kVerificationFailures = 4;

common::VersionRecord versionOf(uint8_t major, uint8_t minor) {
    common::VersionRecord v{};
    v.major = major;
    v.minor = minor;
    return v;
}

}  // namespace

int isBootloaderActive(Connection &c) {
    if (!sstSetBaudRate(c, kBaudBootloader)) return -1;
    const bool answered = pcbQuery(c, true);
    if (!sstSetBaudRate(c, kBaudNormal)) return -1;
    clearError();
    return answered ? 1 : 0;
}

bool initBootloader(Connection &c) {
    const int active = isBootloaderActive(c);
    if (active < 0) return false;
    if (active == 0) {
        if (!etpSetTask(c, 0, 0, 0)) return false;
        if (!etpDeviceCommand(c, 1, 3)) return false;
        if (!etpDeviceCommand(c, 2, 1)) return false;  // the device restarts into its bootloader
        clock().sleepMs(kBootloaderStartMs);
    }
    if (!sstSetBaudRate(c, kBaudBootloader)) return false;
    if (!pcbQuery(c, true)) return false;
    RowData row{};
    if (!pcbReadRow(c, kVersionRow, row)) return false;
    c.software = versionOf(row[kSoftwareVersionByte], row[kSoftwareVersionByte + 1]);
    c.hardware = versionOf(row[kHardwareVersionByte], row[kHardwareVersionByte + 1]);
    clearError();
    return true;
}

bool programDevice(Connection &c, int32_t *progress, int32_t *critical, const char *image, uint32_t length,
                   const uint8_t version[2]) {
    if (c.bootloader.query[0] == 0) {
        setError(4001);
        return false;
    }
    WriteList &list = writeList();
    // Nothing goes to the device before the whole image is known to be good.
    if (!buildWriteList(list, c.bootloader, image, length, version)) return false;
    // The bootloader speaks at its own speed, also when OPX_IsBootloaderAktive has set the
    // normal speed again since OPX_InitBootloader.
    if (!sstSetBaudRate(c, kBaudBootloader)) return false;
    if (!pcbQuery(c, false)) return false;

    int32_t ownProgress = 0, ownCritical = 0;
    if (!progress) progress = &ownProgress;
    if (!critical) critical = &ownCritical;
    *progress = 0;
    *critical = 0;
    const std::vector<WriteRecord> &records = list.records();
    const size_t n = records.size();
    int failures = 0;
    bool retry = false;
    size_t page = 0;  // the erase record of the page being written
    for (size_t i = 0; i < n;) {
        const WriteRecord &r = records[i];
        if (r.kind == kPcbErasePage) {
            page = i;
            if (r.critical) *critical = 1;
            if (retry) {
                retry = false;  // back at the page after a verification failure: not erased again
            } else {
                failures = 0;
                clearError();
                if (!pcbErasePage(c, r.address)) return false;
            }
        } else {
            if (!pcbWriteRow(c, r.address, r.row)) {
                if (rt().lastError != 5006) return false;
                if (++failures >= kVerificationFailures) return false;
                retry = true;
                i = page;
                continue;
            }
            if (r.critical) *critical = 0;
        }
        const int32_t percent = int32_t((i + 1) * 100 / n);
        if (percent > *progress) *progress = percent;
        ++i;
    }
    if (!pcbRunApplication(c)) return false;
    c.hardware = versionOf(version[0], version[1]);
    c.state = kStateNotConnected;  // the device restarts; the caller connects again
    clearError();
    return true;
}

}  // namespace opx

using namespace opx;

extern "C" {

// The bootloader exports take a connection in any state but 0 (the port is enough).
OPX_API uint8_t OPX_CALL OPX_IsBootloaderAktive(OPX_CONNECTION connection) {
    return enter(onOpen(kCapFirmware), connection, uint8_t(0xFF), [&](Connection &c) {
        const int r = isBootloaderActive(c);
        return r < 0 ? uint8_t(0xFF) : uint8_t(r);
    });
}

OPX_API uint8_t OPX_CALL OPX_InitBootloader(OPX_CONNECTION connection) {
    return enter(onOpen(kCapFirmware), connection, uint8_t(0),
                 [&](Connection &c) { return initBootloader(c); });
}

OPX_API uint8_t OPX_CALL OPX_ProgrammDevice(OPX_CONNECTION connection, int32_t *progress, int32_t *critical,
                                            const char *image, int32_t imageLength, const uint8_t *version) {
    return enter(onOpen(kCapFirmware), connection, uint8_t(0), [&](Connection &c) {
        if (imageLength < 0 || (!image && imageLength > 0) || !version) {
            setError(1017);
            return false;
        }
        return programDevice(c, progress, critical, image, uint32_t(imageLength), version);
    });
}

}  // extern "C"
