// The program's own settings file with the vendor's addresses.
#include "core/app_settings.h"

#include <gtest/gtest.h>

#include <string>

#include "test_support.h"

namespace {

// Checks how the program's settings come out of Settings.ini. The tests call readAppSettings on a
// temporary program directory, with and without the file, and parseAppSettings on plain text.
// Values that are absent or out of range must leave the built-in defaults standing.
TEST(AppSettings, DefaultsWithoutAFile) {
    wbtest::TempProgramDir dir;
    wb::AppSettings s = wb::readAppSettings(dir.path());
    EXPECT_EQ(s.vendorBaseUrl, "http://www.lumivane.de");
    EXPECT_EQ(s.webAddressText(), "www.lumivane.de");
    EXPECT_FALSE(s.contactMail.empty());
    EXPECT_FALSE(s.contactText().empty());
    EXPECT_TRUE(s.verifyWrites);
    EXPECT_EQ(s.downloadDeadlineSeconds, 120);
    EXPECT_EQ(s.maxFileSize, 16 * 1024 * 1024);
    EXPECT_EQ(s.maxUpdateSize, 256 * 1024 * 1024);
}

// The device and download settings: plain decimal numbers within their ranges; anything else
// keeps the default.
TEST(AppSettings, DeviceAndDownloadSettings) {
    struct Case {
        std::string text;
        bool verify;
        int deadline;
        int64_t maxFile, maxUpdate;
    } cases[] = {
        {"[Device]\r\nVerifyWrites = 0\r\n[Download]\r\nDeadline = 30\r\nMaxFileSize = 4096\r\n"
         "MaxUpdateSize = 1000000\r\n",
         false, 30, 4096, 1000000},
        {"[Device]\r\nVerifyWrites = 2\r\n[Download]\r\nDeadline = 4\r\nMaxFileSize = -5\r\n"
         "MaxUpdateSize = 12ab\r\n",
         true, 120, 16 * 1024 * 1024, 256 * 1024 * 1024},
        {"[Download]\r\nDeadline = 3601\r\nMaxFileSize = 1023\r\n", true, 120, 16 * 1024 * 1024,
         256 * 1024 * 1024},
    };
    // Refused values fall back one by one, without an error. A Deadline of 30 is taken, but 4 and
    // 3601 both give 120. A MaxFileSize of 1023 is too small, while 4096 passes. "12ab" is refused
    // as a whole and not read as 12, and a VerifyWrites of 2 leaves checking switched on.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        wb::AppSettings s = wb::parseAppSettings(c.text);
        EXPECT_EQ(s.verifyWrites, c.verify);
        EXPECT_EQ(s.downloadDeadlineSeconds, c.deadline);
        EXPECT_EQ(s.maxFileSize, c.maxFile);
        EXPECT_EQ(s.maxUpdateSize, c.maxUpdate);
    }
}

TEST(AppSettings, FileOverridesWhatItHolds) {
    wbtest::TempProgramDir dir;
    wbtest::writeFile(dir / "Settings.ini",
                      "[Vendor]\r\nbaseurl = http://127.0.0.1:8080/\r\nShop = http://shop.example\r\n"
                      "Contact1 = Lumivane Vertrieb\r\nContact2 = M\xFCnchen\r\nContact4 = skipped\r\n");
    wb::AppSettings s = wb::readAppSettings(dir.path());
    // The lower-case key baseurl is still recognised, and the trailing slash is dropped.
    // webAddressText then leaves out the scheme as well.
    EXPECT_EQ(s.vendorBaseUrl, "http://127.0.0.1:8080");
    EXPECT_EQ(s.webAddressText(), "127.0.0.1:8080");
    EXPECT_EQ(s.shopUrl, "http://shop.example");
    // The file has no forum entry, so the value must equal that of a fresh AppSettings.
    EXPECT_EQ(s.forumUrl, wb::AppSettings{}.forumUrl);
    // The single byte FC in the file arrives as a UTF-8 "ü". Contact3 is missing, and Contact4
    // does not appear in the text.
    EXPECT_EQ(s.contactText(), "Lumivane Vertrieb\nMünchen");
}

}  // namespace
