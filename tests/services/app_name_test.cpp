/*
 * Checks that the program's name is the label's first line, decoded to UTF-16, with a fixed name
 * when that line is empty.
 */
#include <gtest/gtest.h>

#include "services/app_name.h"

namespace qym {
namespace {

TEST(AppName, FromTheFirstLineOfTheLabel) {
  EXPECT_EQ(AppNameFromLabel("My Expander\r\nsecond line", 1252), u"My Expander");
  EXPECT_EQ(AppNameFromLabel("Caf\xE9\n", 1252), u"Caf\u00E9");
  // The UTF-8 mark overrides code page 1252.
  EXPECT_EQ(AppNameFromLabel("\xEF\xBB\xBF" "Caf\xC3\xA9", 1252), u"Caf\u00E9");
}

TEST(AppName, EmptyLabelGivesTheProductName) {
  EXPECT_EQ(AppNameFromLabel("", 1252), u"Quillorymatic");
  EXPECT_EQ(AppNameFromLabel("\r\nx", 1252), u"Quillorymatic");
  EXPECT_EQ(AppName(), u"Quillorymatic");
}

}  // namespace
}  // namespace qym
