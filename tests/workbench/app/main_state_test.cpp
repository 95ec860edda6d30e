// The command-state rules of the main window for its three modes.
#include "app/main_state.h"

#include <gtest/gtest.h>

#include <map>

#include "core/ids.h"

namespace {

using wb::MainStateChanges;
using wb::MainStateInputs;

// Checks which menu items, toolbar buttons, options and texts mainWindowStateRules changes for
// modes 0, 1 and 2. Each test fills a MainStateInputs through device(), calls the rules once and
// inspects the returned MainStateChanges, so no window is needed and the tests share no state. The
// changes arrive as lists of id and flag pairs, which asMap turns into maps for lookup by
// expectSet and expectUntouched. An id missing from a list is a different result from an id set to
// false, and the tests check for both. The parameterised suites keep inputs and expected results
// side by side in one row.
std::map<int, bool> asMap(const std::vector<std::pair<int, bool>> &v) {
    std::map<int, bool> m;
    // If an id occurs twice in the list, the later entry overwrites the earlier one, so the tests
    // see the last value set.
    for (auto [k, on] : v) m[k] = on;
    return m;
}

// Expects exactly these entries among the changes (others may be there too).
void expectSet(const std::map<int, bool> &m, std::initializer_list<std::pair<int, bool>> want,
               const char *what) {
    // The ASSERT guards the dereference of it. It returns from this helper only, so after a
    // missing id the remaining entries are skipped but the calling test carries on.
    for (auto [k, on] : want) {
        auto it = m.find(k);
        ASSERT_NE(it, m.end()) << what << " " << k << " not set";
        EXPECT_EQ(it->second, on) << what << " " << k;
    }
}

// Passes only if the id is absent altogether; an entry that sets it to false fails as well.
void expectUntouched(const std::map<int, bool> &m, std::initializer_list<int> keys, const char *what) {
    for (int k : keys) EXPECT_EQ(m.count(k), 0u) << what << " " << k;
}

// Inputs not named here keep the defaults of MainStateInputs. Tests set the counts and flags they
// depend on afterwards.
MainStateInputs device(const char *type, bool library, bool connected = true) {
    MainStateInputs in;
    in.deviceType = type;
    in.libraryConnection = library;
    in.connected = connected;
    return in;
}

TEST(MainWindowRules, ModeZeroJustOpened) {
    MainStateInputs in = device("KORVEX K10", true);
    // One device found, with the two automatic checks set differently, so that a mix-up between
    // their ticks below would show.
    in.devicesFound = 1;
    in.autoSoftwareCheck = true;
    in.autoFirmwareCheck = false;
    MainStateChanges c = wb::mainWindowStateRules(0, in);
    ASSERT_TRUE(c.title.has_value());
    // The comparison is exact, including the trailing spaces after the bracket.
    EXPECT_EQ(*c.title, "Lumivane KORVEX K10 (Sequenzansicht)      ");
    auto menu = asMap(c.menuEnabled);
    auto bar = asMap(c.toolbarEnabled);
    expectSet(menu,
              {{64, true},
               {66, true},
               {79, true},
               {76, true},
               {77, true},
               {90, true},
               {91, true},
               {93, true},
               {74, true},
               {67, true},
               {68, true}},
              "menu");
    expectSet(menu,
              {{69, false},
               {78, false},
               {80, false},
               {70, false},
               {71, false},
               {84, false},
               {81, false},
               {82, false},
               {85, false},
               {65, false},
               {95, false}},
              "menu");
    expectSet(menu, {{72, true}, {92, true}, {94, true}, {73, true}, {96, true}}, "menu with connection");
    expectSet(bar, {{101, true}, {98, true}, {105, true}, {104, true}}, "toolbar");
    expectSet(
        bar,
        {{100, false}, {108, false}, {109, false}, {110, false}, {102, false}, {107, false}, {99, false}},
        "toolbar");
    expectSet(bar, {{106, true}}, "battery button");
    // The ticks of 91 and 93 follow autoSoftwareCheck (true) and autoFirmwareCheck (false). Both
    // items are still enabled above, because ticks and enabling are separate lists.
    expectSet(asMap(c.menuChecked), {{76, true}, {91, true}, {93, false}}, "checks");
    expectSet(asMap(c.gadgetEnabled), {{339, false}, {340, false}, {341, false}}, "options");
    // Option 339 is selected even though all three options are disabled in this mode.
    EXPECT_EQ(c.selectedOption, std::optional<int>(339));
    // Expects a status text that is set and empty; an unset optional would fail.
    EXPECT_EQ(c.statusText, std::optional<std::string>(""));
    EXPECT_FALSE(c.dropDeviceWindows);
}

// One row: the inputs, then the expected flags. timers stands for menu item 73, dataAndFirmware
// for 72, 92 and 94 together, manager for 96, and battery for toolbar button 106.
struct ModeZeroDevice {
    const char *type;
    bool library;
    int found;
    bool timers, dataAndFirmware, battery, manager;
};

class ModeZeroDevices : public ::testing::TestWithParam<ModeZeroDevice> {};

TEST_P(ModeZeroDevices, ConnectionTypeAndListingDecide) {
    const ModeZeroDevice d = GetParam();
    // connected stays at the helper's default of true, even in the row with an empty type.
    MainStateInputs in = device(d.type, d.library);
    in.devicesFound = d.found;
    MainStateChanges c = wb::mainWindowStateRules(0, in);
    auto menu = asMap(c.menuEnabled);
    expectSet(menu,
              {{73, d.timers},
               {72, d.dataAndFirmware},
               {92, d.dataAndFirmware},
               {94, d.dataAndFirmware},
               {96, d.manager}},
              d.type);
    expectSet(asMap(c.toolbarEnabled), {{106, d.battery}}, d.type);
}

INSTANTIATE_TEST_SUITE_P(Cases, ModeZeroDevices,
                         ::testing::Values(ModeZeroDevice{"KORVEX K10", true, 1, true, true, true, true},
                                           ModeZeroDevice{"KORVEX K20", true, 2, false, true, false, true},
                                           ModeZeroDevice{"KORVEX K30", true, 1, true, true, true, true},
                                           ModeZeroDevice{"microKORVEX", false, 0, false, false, true, false},
                                           ModeZeroDevice{"", false, 0, false, false, false, false},
                                           ModeZeroDevice{"KORVEX micro5", true, 1, true, true, false,
                                                          true}));

// n is the number of open sequences. In these rows the selected option is 338 + n, so two open
// sequences expect 340.
struct ModeOneCase {
    int n;
    int elements;
    bool option2, option3, doctor, combine;
    int selected;
    bool red;
};

class ModeOne : public ::testing::TestWithParam<ModeOneCase> {};

TEST_P(ModeOne, OpenSequencesSetSlotsDoctorAndCombining) {
    const ModeOneCase k = GetParam();
    MainStateInputs in = device("KORVEX K10", true);
    in.openSequences = k.n;
    in.openElements = k.elements;
    MainStateChanges c = wb::mainWindowStateRules(1, in);
    auto menu = asMap(c.menuEnabled);
    auto bar = asMap(c.toolbarEnabled);
    expectSet(menu,
              {{69, true},
               {79, true},
               {81, true},
               {84, true},
               {82, true},
               {76, true},
               {77, true},
               {85, true},
               {65, true},
               {80, true}},
              "menu");
    expectSet(bar,
              {{101, true},
               {107, true},
               {100, true},
               {98, true},
               {99, true},
               {102, true},
               {105, true},
               {108, true}},
              "toolbar");
    expectSet(menu, {{70, k.doctor}, {71, k.combine}}, "menu");
    expectSet(bar, {{109, k.doctor}, {110, k.combine}}, "toolbar");
    auto gad = asMap(c.gadgetEnabled);
    expectSet(gad, {{339, true}}, "option 1");
    // An option may be left out of the changes or set to false; both count as disabled here.
    // operator[] runs only after count has found the key, so it adds nothing to the map.
    EXPECT_EQ(gad.count(340) ? gad[340] : false, k.option2);
    EXPECT_EQ(gad.count(341) ? gad[341] : false, k.option3);
    // No selection in the changes counts as option 339, so the row with one sequence passes either
    // way.
    EXPECT_EQ(c.selectedOption.value_or(339), k.selected);
    EXPECT_EQ(*c.statusText, "Gesamt: " + std::to_string(k.elements) + " Elemente geöffnet");
    EXPECT_EQ(*c.statusColour == gui::Rgb(255, 0, 0), k.red);
    // Mode 1 leaves the title and the device items alone.
    EXPECT_FALSE(c.title.has_value());
    expectUntouched(menu, {72, 73, 92, 94, 95, 96}, "menu");
}

// The rows with 2000 and 2001 elements pin the limit: with two sequences open, 2000 still allows
// combining, while 2001 forbids it and turns the status text red. A single sequence cannot be
// combined even at 500 elements, and the doctor entries go off at three sequences.
INSTANTIATE_TEST_SUITE_P(Cases, ModeOne,
                         ::testing::Values(ModeOneCase{1, 500, false, false, true, false, 339, false},
                                           ModeOneCase{2, 2000, true, false, true, true, 340, false},
                                           ModeOneCase{2, 2001, true, false, true, false, 340, true},
                                           ModeOneCase{3, 1500, true, true, false, true, 341, false},
                                           ModeOneCase{3, 4000, true, true, false, false, 341, true}));

TEST(MainWindowRules, ModeOneSendsOnlyToKorvexDevices) {
    MainStateInputs in = device("NFW-K50", false);
    // One sequence with elements is open, so the disabled send entries come from the device and
    // not from a lack of content.
    in.openSequences = 1;
    in.openElements = 10;
    MainStateChanges c = wb::mainWindowStateRules(1, in);
    expectSet(asMap(c.menuEnabled), {{80, false}}, "menu");
    expectSet(asMap(c.toolbarEnabled), {{108, false}}, "toolbar");
}

// Some fields are read only in certain rows: send needs a tooltip that is not nullptr, and beep
// needs library to be false.
struct ModeTwoCase {
    const char *name;
    const char *type;
    bool library, connected;
    int elements;
    bool send;
    const char *tooltip;  // nullptr: not set
    bool data, timers, battery, beep, drop;
};

class ModeTwo : public ::testing::TestWithParam<ModeTwoCase> {};

TEST_P(ModeTwo, ConnectionChanges) {
    const ModeTwoCase k = GetParam();
    MainStateInputs in = device(k.type, k.library, k.connected);
    in.openElements = k.elements;
    // Constant for all rows, so where item 95 is expected to be off, as in Lost and Palette, the
    // device decides and not this setting.
    in.beep = 1;
    MainStateChanges c = wb::mainWindowStateRules(2, in);
    auto menu = asMap(c.menuEnabled);
    auto bar = asMap(c.toolbarEnabled);
    if (k.tooltip) {
        expectSet(menu, {{80, k.send}}, k.name);
        // Must be an ASSERT, since the next line indexes element 0 and would read past the end of
        // an empty list.
        ASSERT_EQ(c.toolbarToolTips.size(), 1u);
        EXPECT_EQ(c.toolbarToolTips[0], (std::pair<int, std::string>{105, k.tooltip}));
    } else {
        expectUntouched(menu, {80}, k.name);
        EXPECT_TRUE(c.toolbarToolTips.empty());
    }
    expectSet(menu, {{72, k.data}, {92, k.data}, {94, k.data}, {73, k.timers}}, k.name);
    expectSet(bar, {{106, k.battery}}, k.name);
    if (k.library) {
        // With a library connection the rules must leave item 95 out entirely, not switch it off.
        expectUntouched(menu, {95}, k.name);
    } else {
        expectSet(menu, {{95, k.beep}}, k.name);
    }
    EXPECT_EQ(c.dropDeviceWindows, k.drop) << k.name;
    // The type is inserted even when empty, so the Lost row expects two spaces between the program
    // name and the bracket.
    EXPECT_EQ(*c.title, std::string("Lumivane ") + k.type + " (Sequenzansicht)      ");
}

// K10WithElements and K10Empty differ only in the element count: 20 gives send on, 0 gives send
// off and the other tooltip. Palette is connected, yet expects the same results as Lost, including
// dropDeviceWindows.
INSTANTIATE_TEST_SUITE_P(Cases, ModeTwo,
                         ::testing::Values(ModeTwoCase{"K10WithElements", "KORVEX K10", true, true, 20, true,
                                                       "Geräteinfo", true, true, true, false, false},
                                           ModeTwoCase{"K10Empty", "KORVEX K10", true, true, 0, false,
                                                       "Gerät verbinden", true, true, true, false, false},
                                           ModeTwoCase{"K20", "KORVEX K20", true, true, 5, true, "Geräteinfo",
                                                       true, false, false, false, false},
                                           ModeTwoCase{"Micro", "microKORVEX", false, true, 5, true,
                                                       "Geräteinfo", false, false, true, true, false},
                                           ModeTwoCase{"Lost", "", false, false, 5, false, nullptr, false,
                                                       false, false, false, true},
                                           ModeTwoCase{"Palette", "QRM-A1", false, true, 0, false, nullptr,
                                                       false, false, false, false, true}),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
