// What a device answers comes from outside: a damaged cable, a device of another make behind the
// same bridge or a device in a bad state can send any bytes. A fake driver table hands the
// fuzzer's bytes out as everything the device sends (what the host writes is swallowed), on a
// clock that only moves when the code waits, and the answers go through the library's ETP
// (KORVEX K10, K20), RTT (K40D) and PCB (bootloader) transports and the stores above them, and
// through the workbench's direct-access block protocol (microKORVEX, NFW-K50). Nothing may crash,
// read or write out of bounds or hang; results stay within what the exports promise.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/clock.h"
#include "direct/d2xx_binding.h"
#include "direct/direct_access.h"
#include "direct/direct_access_port.h"
#include "frame/runtime.h"
#include "ftd2xx.h"
#include "opx.h"

namespace {

// The device's bytes, handed out in order; silence once they are used up.
const uint8_t *feed = nullptr;
size_t feedLeft = 0;
int handle = 1;
const char *description = "KORVEX K10";

class FuzzClock final : public common::Clock {
public:
    uint64_t nowUs() override { return us_ += 10; }  // every look at the clock costs a little time
    void sleepUs(uint64_t us) override { us_ += us; }
    int32_t localDateValue() override { return 1800000000 + int32_t(us_ / 1000000); }

private:
    uint64_t us_ = 0;
};
FuzzClock fuzzClock;

FT_STATUS createList(LPDWORD n) {
    *n = 1;
    return FT_OK;
}
FT_STATUS infoDetail(DWORD index, LPDWORD flags, LPDWORD type, LPDWORD id, LPDWORD location, LPVOID serial,
                     LPVOID desc, FT_HANDLE *h) {
    if (index != 0) return FT_DEVICE_NOT_FOUND;
    if (flags) *flags = 0;
    if (type) *type = 5;
    if (id) *id = 0x04036001;
    if (location) *location = 0x1011;
    if (serial) std::strcpy(static_cast<char *>(serial), "FZ1011");
    if (desc) std::strcpy(static_cast<char *>(desc), description);
    if (h) *h = nullptr;
    return FT_OK;
}
FT_STATUS openEx(PVOID, DWORD, FT_HANDLE *h) {
    *h = &handle;
    return FT_OK;
}
FT_STATUS closePort(FT_HANDLE) {
    return FT_OK;
}
FT_STATUS dataCharacteristics(FT_HANDLE, UCHAR, UCHAR, UCHAR) {
    return FT_OK;
}
FT_STATUS flowControl(FT_HANDLE, USHORT, UCHAR, UCHAR) {
    return FT_OK;
}
FT_STATUS timeouts(FT_HANDLE, ULONG, ULONG) {
    return FT_OK;
}
FT_STATUS baudRate(FT_HANDLE, ULONG) {
    return FT_OK;
}
FT_STATUS writePort(FT_HANDLE, LPVOID, DWORD n, LPDWORD written) {
    *written = n;
    return FT_OK;
}
FT_STATUS readPort(FT_HANDLE, LPVOID buffer, DWORD n, LPDWORD got) {
    const size_t k = n < feedLeft ? n : feedLeft;
    if (k) std::memcpy(buffer, feed, k);
    feed += k;
    feedLeft -= k;
    *got = DWORD(k);
    if (k < n) fuzzClock.sleepUs(300000);  // a read that waits for more waits its time-out
    return FT_OK;
}
FT_STATUS status(FT_HANDLE, DWORD *rx, DWORD *tx, DWORD *events) {
    // A few bytes at a time, as a device trickles them.
    *rx = DWORD(feedLeft < 70 ? feedLeft : 70);
    if (tx) *tx = 0;
    if (events) *events = 0;
    fuzzClock.sleepUs(100);
    return FT_OK;
}
FT_STATUS purge(FT_HANDLE, ULONG) {
    return FT_OK;
}
FT_STATUS libraryVersion(LPDWORD v) {
    *v = 0x00030115;
    return FT_OK;
}

opx::Driver fakeDriver() {
    opx::Driver d;
    d.CreateDeviceInfoList = createList;
    d.GetDeviceInfoDetail = infoDetail;
    d.OpenEx = openEx;
    d.Close = closePort;
    d.SetDataCharacteristics = dataCharacteristics;
    d.SetFlowControl = flowControl;
    d.SetTimeouts = timeouts;
    d.SetBaudRate = baudRate;
    d.Write = writePort;
    d.Read = readPort;
    d.GetStatus = status;
    d.Purge = purge;
    d.GetLibraryVersion = libraryVersion;
    return d;
}

// A text result of the library: zero-terminated within a sane length.
void checkText(const char *s) {
    if (!s || std::strlen(s) > 4096) std::abort();
}

void libraryDevice(uint8_t scenario) {
    static const char *const kinds[] = {"KORVEX K10", "KORVEX K20", "KORVEX K40D", "KORVEX K10"};
    description = kinds[scenario % 4];
    opx::resetForTests();
    opx::useDriver(fakeDriver());
    opx::useClock(&fuzzClock);
    const uint8_t v[3] = {1, 3, 4};
    if (!OPX_Init(0, 0, v)) std::abort();
    if (!OPX_ExamineConnection(OPX_EXAMINE_ALL_TYPES, "")) return;
    const OPX_CONNECTION c = OPX_Connect(1, 0);
    if (!c) return;
    checkText(OPX_GetDeviceSerial(c));
    uint8_t buffer[4096];
    switch (scenario % 4) {
        case 0: {  // KORVEX K10: the light-sequence database, its records, the timers, the clock
            if (OPX_ReadLightSeqDB(c, nullptr) && OPX_ExamineLightSeqDB(c, "*.*.*.*", 0)) {
                for (int i = 0; i < 4 && OPX_NextLightSeq(c); ++i) {
                    const std::string id = OPX_LightSeqEntryID(c);
                    checkText(OPX_LightSeqEntryName(c));
                    const int32_t n = OPX_GetLightSeqLen(c, id.c_str());
                    if (n < 0 || n > 2000) std::abort();
                    if (OPX_LightSeqEntryType(c) == 3 && OPX_GetLightSeqData(c, id.c_str(), buffer))
                        for (int32_t k = 0; k < n; ++k)
                            if (buffer[k] > 15) std::abort();
                }
                OPX_FinishLightSeqDB(c);
            }
            if (OPX_ReadTimer(c))
                for (int t = 0; t < 8; ++t) checkText(OPX_GetTimerEvent(c, t));
            int32_t date = 0;
            OPX_ReadDeviceTime(c, &date);
            OPX_ReadConfiguration(c);
            break;
        }
        case 1: {  // KORVEX K20: NF-wave programs, data areas, measurements
            if (OPX_ReadNFWProgramDB(c, nullptr) && OPX_ExamineNFWProgramDB(c)) {
                while (OPX_NextNFWProgram(c)) {
                    const int32_t i = OPX_NFWProgramEntryIndex(c);
                    if (i < 0 || i > 7) std::abort();
                    const int32_t wave = OPX_GetNFWProgramWave(c, i);
                    if (wave < 0 || wave > 3) std::abort();
                }
                OPX_FinishNFWProgramDB(c);
            }
            OPX_ReadGlobalData(c, 0, buffer, 16);
            OPX_BIOINFO bio{};
            OPX_ReadBioInfo(c, &bio);
            ETP_ReadEndpointData(c, 4, 0x100000, buffer, sizeof buffer, nullptr);
            break;
        }
        case 2: {  // KORVEX K40D: the register protocol
            RTT_ReadData(c, 0, buffer, 64, nullptr);
            uint8_t bit = 0;
            RTT_ReadBit(c, 3, 1, &bit);
            OPX_BATTERY battery{};
            OPX_ReadBatteryState(c, &battery);
            break;
        }
        default:  // the bootloader of a KORVEX K10
            if (OPX_IsBootloaderAktive(c) || OPX_InitBootloader(c)) OPX_IsBootloaderAktive(c);
            break;
    }
    OPX_CloseConnection(c);
    opx::resetForTests();
}

void directDevice(uint8_t scenario) {
    static da::D2xxBinding binding;
    da::D2xxApi api;
    const opx::Driver d = fakeDriver();
    api.OpenEx = d.OpenEx;
    api.Close = d.Close;
    api.Purge = d.Purge;
    api.SetDataCharacteristics = d.SetDataCharacteristics;
    api.SetFlowControl = d.SetFlowControl;
    api.SetBaudRate = d.SetBaudRate;
    api.Write = d.Write;
    api.GetStatus = d.GetStatus;
    api.Read = d.Read;
    binding.useTable(api);
    da::DirectPort port(fuzzClock);
    port.setBinding(&binding);
    if (!port.open(scenario & 1 ? "NFW-K50" : "microKORVEX")) std::abort();
    da::DirectAccess access(port, {});
    const da::DirectIdentity id = access.readIdentity();
    if (id.ok && id.serial.size() > 64) std::abort();
    uint8_t block[512];
    access.blockRead(block, 512, 1 + (scenario & 1));
    if (scenario & 1) {
        da::NfDeviceSettings nf{};
        access.readNfSettings(nf);
        da::MeasurementReading m{};
        access.readMeasurementState(m);
    } else {
        access.readBeepState();
        access.readBatteryVoltage();
        access.readChargeState();
    }
    port.close();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1 || size > 65536) return 0;
    const uint8_t scenario = data[0];
    feed = data + 1;
    feedLeft = size - 1;
    if (scenario < 0x80)
        libraryDevice(scenario);
    else
        directDevice(scenario);
    return 0;
}
