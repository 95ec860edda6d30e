#include <gtest/gtest.h>
#include "gui/rtf.h"
TEST(Rtf, Placeholder) { EXPECT_EQ(gui::parseRtf("{\\rtf1 a}").plainText(), "a"); }
