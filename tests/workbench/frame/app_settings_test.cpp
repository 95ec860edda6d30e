// The program's own settings file with the vendor's addresses.
#include "frame/app_settings.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace {

TEST(AppSettings, DefaultsWithoutAFile) {
    wbtest::TempProgramDir dir;
    wb::AppSettings s = wb::readAppSettings(dir.path());
    EXPECT_EQ(s.vendorBaseUrl, "http://www.lumivane.de");
    EXPECT_EQ(s.webAddressText(), "www.lumivane.de");
    // Only presence is checked for the contact defaults, so their wording can change without
    // breaking this test.
    EXPECT_FALSE(s.contactMail.empty());
    EXPECT_FALSE(s.contactText().empty());
}

TEST(AppSettings, FileOverridesWhatItHolds) {
    wbtest::TempProgramDir dir;
    wbtest::writeFile(dir / "Settings.ini",
                      "[Vendor]\r\nbaseurl = http://127.0.0.1:8080/\r\nShop = http://shop.example\r\n"
                      "Contact1 = Lumivane Vertrieb\r\nContact2 = M\xFCnchen\r\nContact4 = skipped\r\n");
    wb::AppSettings s = wb::readAppSettings(dir.path());
    // The slash that ends the file's value is dropped on reading.
    EXPECT_EQ(s.vendorBaseUrl, "http://127.0.0.1:8080");
    // Only the scheme is cut off; the port stays.
    EXPECT_EQ(s.webAddressText(), "127.0.0.1:8080");
    EXPECT_EQ(s.shopUrl, "http://shop.example");
    // The file has no forum key, so the built-in default must survive.
    EXPECT_EQ(s.forumUrl, wb::AppSettings{}.forumUrl);
    // Contact3 is missing, so the text ends after Contact2 and leaves out Contact4. The single
    // byte FC comes back as a UTF-8 ü.
    EXPECT_EQ(s.contactText(), "Lumivane Vertrieb\nMünchen");
}

}  // namespace
