#include "common/device_models.h"

#include <algorithm>

namespace common {

namespace {

constexpr uint32_t kLibraryEtp = kCapLibrary | kCapSendSequence | kCapFirmware;
constexpr uint32_t kLibraryBattery = kLibraryEtp | kCapBattery | kCapTimers | kCapClockAtConnect;
constexpr uint32_t kLibraryRtt = kCapLibrary | kCapSendSequence | kCapTimers;

using W = DeviceWindow;

constexpr DeviceModel kModels[] = {
    // type name, USB description, probe description and rank, library type, window, capabilities,
    // name length, editable palette positions
    {"KORVEX K20", "KORVEX K20", "KORVEXK20", 4, 1, W::Sequences,
     kLibraryEtp | kCapMainsPowered | kCapLibraryNfWave, 48, 0, 0},
    {"KORVEX K10", "KORVEX K10", "KORVEXK10", 3, 2, W::Sequences, kLibraryBattery, 48, 0, 0},
    {"KORVEX K30", "KORVEX K30", "", 0, 3, W::Sequences, kLibraryBattery, 48, 0, 0},
    {"KORVEX micro5", "KORVEX micro5", "", 0, 4, W::None, kLibraryEtp | kCapTimers, 48, 0, 0},
    {"KORVEX K40D", "KORVEX K40D", "", 0, 5, W::None, kLibraryRtt, 16, 0, 0},
    {"KORVEX K40A", "KORVEX K40A", "", 0, 6, W::None, kLibraryRtt, 16, 0, 0},
    {"microKORVEX", "microKORVEX", "microKORVEX", 2, 0, W::Sequences,
     kCapDirect | kCapSendSequence | kCapBattery | kCapBeep | kCapDirectSequence, 48, 0, 0},
    {"NFW-K50", "NFW-K50", "NFW-K50", 1, 0, W::NfWave, kCapDirect | kCapNfSettings | kCapMeasurements, 48, 0,
     0},
    {"QRM-A1", "QRM-A1", "QRM-A1", 5, 0, W::PaletteEditor, kCapDirect | kCapBattery | kCapPalettes, 48, 1, 8},
    {"QRM-B2", "QRM-B2", "QRM-B2", 6, 0, W::PaletteEditor, kCapDirect | kCapBattery | kCapPalettes, 48, 13,
     24},
};

constexpr DeviceModel kUnknown = {"", "", "", 0, 0, W::None, kCapTimers, 48, 0, 0};

}  // namespace

std::span<const DeviceModel> deviceModels() {
    return kModels;
}

const DeviceModel &deviceModel(std::string_view typeName) {
    for (const DeviceModel &m : kModels)
        if (m.typeName == typeName) return m;
    return kUnknown;
}

const DeviceModel *deviceModelOfLibraryType(int32_t type) {
    for (const DeviceModel &m : kModels)
        if (m.libraryType != 0 && m.libraryType == type) return &m;
    return nullptr;
}

std::vector<const DeviceModel *> probedDeviceModels() {
    std::vector<const DeviceModel *> out;
    for (const DeviceModel &m : kModels)
        if (m.probeRank > 0) out.push_back(&m);
    std::sort(out.begin(), out.end(),
              [](const DeviceModel *a, const DeviceModel *b) { return a->probeRank < b->probeRank; });
    return out;
}

bool isKorvexBridge(std::string_view usbDescription) {
    return std::any_of(std::begin(kModels), std::end(kModels),
                       [&](const DeviceModel &m) { return m.usbDescription == usbDescription; });
}

}  // namespace common
