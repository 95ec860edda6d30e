// The update info file and the version comparison.
#include "devices/update_info.h"

#include <gtest/gtest.h>

#include "common/sha256.h"
#include "sample_site/sample_site.h"

namespace {

std::string le32(int32_t v) {
    std::string s;
    for (int i = 0; i < 4; ++i) s += char(uint8_t(uint32_t(v) >> (8 * i)));
    return s;
}

std::string goodFile() {
    return "KORVEX #V2.26\r\nKSQ #V2.25#1\r\n" + le32(1793613600) + char(2) + "KORVEX K10#V1.3#extra\r\n" +
           "KORVEX K20#V2.1\r\n" + char(2) + le32(7) + le32(-1);
}

TEST(UpdateInfo, ReadsAllFields) {
    wb::UpdateInfo info;
    ASSERT_EQ(wb::parseUpdateInfo(goodFile(), info), wb::UpdateInfoParse::Ok);
    EXPECT_EQ(info.programLine, "KORVEX #V2.26");
    EXPECT_EQ(info.newestVersion(), "V2.26");
    EXPECT_EQ(info.catalogueDate, 1793613600);
    EXPECT_EQ(info.firmware, (std::vector<std::string>{"KORVEX K10#V1.3#extra", "KORVEX K20#V2.1"}));
    EXPECT_EQ(info.values, (std::vector<int32_t>{7, -1}));
}

TEST(UpdateInfo, ReadsTheGeneratedFile) {
    tools::SampleSiteOptions o;
    o.serverProgramVersion = "V2.3";
    wb::UpdateInfo info;
    ASSERT_EQ(wb::parseUpdateInfo(tools::updateInfoBytes(o), info), wb::UpdateInfoParse::Ok);
    EXPECT_EQ(info.newestVersion(), "V2.3");
    EXPECT_EQ(info.catalogueDate, o.catalogueDate);
    EXPECT_EQ(info.firmware, o.firmware);
}

TEST(UpdateInfo, DamagedInputsKeepThePreviousContent) {
    std::string good = goodFile();
    struct Case {
        const char *what;
        std::string bytes;
        wb::UpdateInfoParse result;
    } cases[] = {
        {"empty", "", wb::UpdateInfoParse::Empty},
        {"wrong mark", "KORVEX #X2.26\r\n", wb::UpdateInfoParse::BadHeader},
        {"error page", "<html>404</html>", wb::UpdateInfoParse::BadHeader},
        {"short first line", "KORVEX #", wb::UpdateInfoParse::BadHeader},
        {"program line only", "KORVEX #V2.26\r\n", wb::UpdateInfoParse::Truncated},
        {"date cut", good.substr(0, 30), wb::UpdateInfoParse::Truncated},
        {"firmware lines missing", good.substr(0, 34), wb::UpdateInfoParse::Truncated},
        {"value count missing", good.substr(0, good.size() - 9), wb::UpdateInfoParse::Truncated},
        {"value cut", good.substr(0, good.size() - 1), wb::UpdateInfoParse::Truncated},
    };
    for (const auto &c : cases) {
        wb::UpdateInfo info;
        info.programLine = "KORVEX #V2.24";
        EXPECT_EQ(wb::parseUpdateInfo(c.bytes, info), c.result) << c.what;
        EXPECT_EQ(info.programLine, "KORVEX #V2.24") << c.what;
    }
}

TEST(UpdateInfo, VersionsCompareAsStrings) {
    struct Case {
        const char *candidate, *current;
        bool newer;
    } cases[] = {
        {"V2.3", "V2.25", true},   {"V2.25", "V2.25", false}, {"V10.0", "V2.25", false},
        {"V2.26", "V2.25", true},  {"V2.24", "V2.25", false}, {"", "V2.25", false},
        {"V2.25a", "V2.25", true}, {"V1.3", "V1.2", true},
    };
    for (const auto &c : cases) EXPECT_EQ(wb::versionNewer(c.candidate, c.current), c.newer) << c.candidate;
}

TEST(UpdateInfo, DeviceFirmwareVersion) {
    EXPECT_EQ(wb::deviceFirmwareVersion("1.2-1.0"), "V1.2");
    EXPECT_EQ(wb::deviceFirmwareVersion("3.1"), "V3.1");
    EXPECT_EQ(wb::deviceFirmwareVersion(""), "V");
}

TEST(Sha256, KnownDigests) {
    EXPECT_EQ(common::sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(common::sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(common::sha256Hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
    EXPECT_EQ(common::sha256Hex(std::string(1000000, 'a')),
              "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

}  // namespace
