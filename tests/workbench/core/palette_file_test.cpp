// The palette file of a palette device: reading the groups and keys, writing them back.
#include "core/palette_file.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace {

// One palette group in the written form, with colour c = (c, 2c % 64, 63 - c) named "F<c>".
std::string group(int n, const std::string &name) {
    // The two lines here and four for each of the 64 colours make up the 258 lines of a group.
    // Spacing and CRLF must match the writer exactly, because the round trip compares bytes.
    std::string s = "[Palette" + std::to_string(n) + "]\r\nName = " + name + "\r\n";
    for (int c = 0; c < 64; ++c) {
        std::string k = "Color_" + std::to_string(c) + "_";
        s += k + "Name = F" + std::to_string(c) + "\r\n";
        s += k + "Red = " + std::to_string(c) + "\r\n";
        s += k + "Green = " + std::to_string((2 * c) % 64) + "\r\n";
        s += k + "Blue = " + std::to_string(63 - c) + "\r\n";
    }
    return s;
}

TEST(PaletteFile, WrittenFormHas258LinesPerPaletteAndReadsBackTheSame) {
    std::string bytes = group(1, "Standart") + group(2, "Eigene");
    wb::PaletteModel m = wb::parsePaletteFile(bytes);
    ASSERT_EQ(m.palettes.size(), 2u);
    ASSERT_EQ(m.colours.size(), 128u);
    EXPECT_EQ(m.palettes[1].name, "Eigene");
    EXPECT_EQ(m.palettes[1].number, 2);
    // Colours lie in one flat list, 64 to a palette, so index 104 is position 40 of the second
    // palette. Its green is 80 % 64 = 16 and its blue 63 - 40 = 23.
    const wb::PaletteColour &c = m.colours[64 + 40];
    EXPECT_EQ(c.name, "F40");
    EXPECT_EQ(c.palette, 2);
    EXPECT_EQ(c.position, 40);
    EXPECT_EQ(c.red, 40);
    EXPECT_EQ(c.green, 16);
    EXPECT_EQ(c.blue, 23);
    std::string written = wb::formatPaletteFile(m);
    EXPECT_EQ(written, bytes);
    EXPECT_EQ(wbtest::crlfLines(written).size(), 2u * 258u);
}

TEST(PaletteFile, NumberingStopsAtTheFirstMissingGroup) {
    // Group 3 is well formed but unreachable, since the missing group 2 ends the reading.
    wb::PaletteModel m = wb::parsePaletteFile(group(1, "A") + group(3, "C"));
    ASSERT_EQ(m.palettes.size(), 1u);
    EXPECT_EQ(m.palettes[0].name, "A");
    EXPECT_EQ(m.colours.size(), 64u);
}

TEST(PaletteFile, ComponentsClampAndDefault) {
    std::string bytes =
        "[palette1]\r\n"
        "color_0_red = 70\r\n"  // above 63
        "COLOR_0_GREEN=12\r\n"  // case and blanks do not matter
        "Color_0_Blue = x\r\n"  // not a number
        "Color_1_Red = 300\r\n"
        "Color_1_Green = -1\r\n";
    wb::PaletteModel m = wb::parsePaletteFile(bytes);
    ASSERT_EQ(m.palettes.size(), 1u);
    EXPECT_EQ(m.palettes[0].name, "Unbekannt");
    EXPECT_EQ(m.colours[0].red, 63);
    EXPECT_EQ(m.colours[0].green, 12);
    EXPECT_EQ(m.colours[0].blue, 0);
    EXPECT_EQ(m.colours[0].name, "");
    EXPECT_EQ(m.colours[1].red, 63);
    // A negative number ends at the upper limit like one that is too large: -1 and 300 both give
    // 63. Only unreadable or missing values give 0.
    EXPECT_EQ(m.colours[1].green, 63);
    EXPECT_EQ(m.colours[1].blue, 0);  // missing key
    EXPECT_EQ(m.colours[63].red, 0);
}

TEST(PaletteFile, NamesAreWindows1252OnDisk) {
    // A hex escape runs on over every hex digit that follows. These end properly because neither n
    // nor a backslash is one; a letter from a to f behind them would be swallowed.
    wb::PaletteModel m = wb::parsePaletteFile("[Palette1]\r\nName = Gr\xFCn\r\nColor_5_Name = Blau\xE9\r\n");
    ASSERT_EQ(m.palettes.size(), 1u);
    EXPECT_EQ(m.palettes[0].name, "Grün");
    EXPECT_EQ(m.colours[5].name, "Blaué");
    std::string out = wb::formatPaletteFile(m);
    EXPECT_NE(out.find("Name = Gr\xFCn\r\n"), std::string::npos);
    EXPECT_NE(out.find("Color_5_Name = Blau\xE9\r\n"), std::string::npos);
}

TEST(PaletteFile, DamagedInputYieldsNothingOrWhatIsReadable) {
    EXPECT_TRUE(wb::parsePaletteFile("").palettes.empty());
    // The length is passed because the data starts with a zero byte, which would otherwise end the
    // string at once.
    EXPECT_TRUE(wb::parsePaletteFile(std::string("\0\x01\xFF[[[", 6)).palettes.empty());
    EXPECT_TRUE(wb::parsePaletteFile("Name = X\r\n[Palette2]\r\n").palettes.empty());
    // Truncated in the middle of a group: the group counts, the rest defaults.
    std::string cut = group(1, "A").substr(0, 300);
    // The 300 bytes end within colour 3, so colour 1 is complete and colour 60 never appears.
    wb::PaletteModel m = wb::parsePaletteFile(cut);
    ASSERT_EQ(m.palettes.size(), 1u);
    EXPECT_EQ(m.colours[1].red, 1);
    EXPECT_EQ(m.colours[60].red, 0);
}

TEST(PaletteFile, WritingDropsColoursOfUnlistedPalettesAndRenumbers) {
    wb::PaletteModel m;
    m.palettes = {{"Eins", 4}};
    // The fields are name, palette, position, red, green and blue. Palette 4 is written as group
    // 1, since a reader that counts from 1 would not find it otherwise. CR and LF each turn into a
    // blank, so a name cannot spill into a second line.
    m.colours = {{"a", 4, 2, 1, 2, 3}, {"b", 9, 0, 5, 5, 5}, {"line\r\nbreak", 4, 7, 0, 0, 0}};
    EXPECT_EQ(wb::formatPaletteFile(m),
              "[Palette1]\r\nName = Eins\r\n"
              "Color_2_Name = a\r\nColor_2_Red = 1\r\nColor_2_Green = 2\r\nColor_2_Blue = 3\r\n"
              "Color_7_Name = line  break\r\nColor_7_Red = 0\r\nColor_7_Green = 0\r\nColor_7_Blue = 0\r\n");
}

TEST(PaletteFile, DeviceBlockHoldsOnlyTheChosenPalette) {
    const std::vector<wb::PaletteColour> colours = {
        {"Rosa", 2, 13, 63, 0, 32},
        {"Blau", 1, 13, 1, 2, 3},  // another palette: left out
        {"Grün", 2, 63, 0, 63, 0},
    };
    const auto block = wb::paletteBlock(colours, 2);
    // Each colour takes three bytes at position * 3. Position 13 fills 39 to 41 and position 63
    // fills 189 to 191; everything from 192 on stays zero.
    std::vector<uint8_t> expected(512, 0);
    expected[39] = 63;
    expected[41] = 32;
    expected[190] = 63;
    EXPECT_EQ(std::vector<uint8_t>(block.begin(), block.end()), expected);
    const auto none = wb::paletteBlock(colours, 3);
    EXPECT_EQ(std::vector<uint8_t>(none.begin(), none.end()), std::vector<uint8_t>(512, 0));
}

}  // namespace
