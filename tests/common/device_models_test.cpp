/*
 * Pins down the device model table: what a type name resolves to, which models are probed and in
 * what order, and which palette positions can be edited. Lookups start from the type name, and
 * library models can also be found by their numeric type; both ways must lead to the same entry. A
 * changed or added model needs its expectations here updated too.
 */
#include "common/device_models.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using common::DeviceWindow;

TEST(DeviceModels, EveryModelOpensItsWindowWithItsCapabilities) {
    struct Case {
        const char *name;
        int32_t libraryType;
        DeviceWindow window;
        bool direct, battery, timers, beep, palettes;
        size_t nameLength;
    } cases[] = {
        {"KORVEX K20", 1, DeviceWindow::Sequences, false, false, false, false, false, 48},
        {"KORVEX K10", 2, DeviceWindow::Sequences, false, true, true, false, false, 48},
        {"KORVEX K30", 3, DeviceWindow::Sequences, false, true, true, false, false, 48},
        {"KORVEX micro5", 4, DeviceWindow::None, false, false, true, false, false, 48},
        {"KORVEX K40D", 5, DeviceWindow::None, false, false, true, false, false, 16},
        {"KORVEX K40A", 6, DeviceWindow::None, false, false, true, false, false, 16},
        {"microKORVEX", 0, DeviceWindow::Sequences, true, true, false, true, false, 48},
        {"NFW-K50", 0, DeviceWindow::NfWave, true, false, false, false, false, 48},
        {"QRM-A1", 0, DeviceWindow::PaletteEditor, true, true, false, false, true, 48},
        {"QRM-B2", 0, DeviceWindow::PaletteEditor, true, true, false, false, true, 48},
        // An unknown type (a unit behind a K40D has none) is a library device without a window.
        {"", 0, DeviceWindow::None, false, false, true, false, false, 48},
    };
    for (const Case &c : cases) {
        const common::DeviceModel &m = common::deviceModel(c.name);
        EXPECT_EQ(m.typeName, c.name);
        EXPECT_EQ(m.libraryType, c.libraryType) << c.name;
        EXPECT_EQ(m.window, c.window) << c.name;
        EXPECT_EQ(m.has(common::kCapDirect), c.direct) << c.name;
        // Derived instead of listed: a model is expected to have this capability when it is not
        // direct and has a library type. The row with the empty name therefore has neither this
        // one nor kCapDirect.
        EXPECT_EQ(m.has(common::kCapLibrary), !c.direct && c.libraryType != 0) << c.name;
        EXPECT_EQ(m.has(common::kCapBattery), c.battery) << c.name;
        EXPECT_EQ(m.has(common::kCapTimers), c.timers) << c.name;
        EXPECT_EQ(m.has(common::kCapBeep), c.beep) << c.name;
        EXPECT_EQ(m.has(common::kCapPalettes), c.palettes) << c.name;
        EXPECT_EQ(m.nameLength, c.nameLength) << c.name;
        // Type 0 is shared by several rows, so it cannot be mapped back to one model. The
        // comparison is by address: both lookups must return the same object, not equal copies.
        if (c.libraryType != 0) {
            EXPECT_EQ(common::deviceModelOfLibraryType(c.libraryType), &m);
        }
    }
    EXPECT_EQ(common::deviceModelOfLibraryType(0), nullptr);
    EXPECT_EQ(common::deviceModelOfLibraryType(7), nullptr);
}

TEST(DeviceModels, ProbeOrderAndBridges) {
    // The vector comparison is sensitive to order, so moving a model within the probe sequence
    // fails here just as a missing one does.
    std::vector<std::string> probed;
    for (const common::DeviceModel *m : common::probedDeviceModels())
        probed.emplace_back(m->probeDescription);
    EXPECT_EQ(probed, (std::vector<std::string>{"NFW-K50", "microKORVEX", "KORVEXK10", "KORVEXK20", "QRM-A1",
                                                "QRM-B2"}));
    // Since the empty name is refused below, the fallback entry for unknown types must not appear
    // in this list.
    for (const common::DeviceModel &m : common::deviceModels())
        EXPECT_TRUE(common::isKorvexBridge(m.typeName));
    // Probe descriptions are not type names: this spelling without the space is probed for above,
    // yet refused here.
    EXPECT_FALSE(common::isKorvexBridge("KORVEXK10"));
    EXPECT_FALSE(common::isKorvexBridge(""));
}

TEST(DeviceModels, PalettePositions) {
    struct Case {
        const char *name;
        int position;
        bool editable;
    } cases[] = {{"QRM-A1", 1, true},   {"QRM-A1", 8, true},      {"QRM-A1", 9, false},
                 {"QRM-B2", 12, false}, {"QRM-B2", 13, true},     {"QRM-B2", 24, true},
                 {"QRM-B2", 25, false}, {"microKORVEX", 0, false}};
    // The rows sit on the range edges: 1 to 8 for QRM-A1, 13 to 24 for QRM-B2.
    for (const Case &c : cases)
        EXPECT_EQ(common::deviceModel(c.name).editablePalettePosition(c.position), c.editable)
            << c.name << " " << c.position;
}

}  // namespace
