// The descriptions that turn a phrase into a separator or a variable.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "base/text_convert.h"
#include "editor/description_conversion.h"

namespace qym {
namespace {

TEST(DescriptionConversion, OnlyDashesAndUnderscoresMakeASeparator) {
  const struct {
    const char16_t* text;
    bool separator;
  } cases[] = {
      {u"-", true},   {u"___", true},  {u"----", true}, {u"-_-", true}, {u"", false},
      {u" --", false}, {u"--a", false}, {u"\u2014", false},
  };
  // An empty text has no wrong character in it and still is no separator: at least one dash or
  // underscore is needed. An em dash counts as any other character.
  for (const auto& c : cases) EXPECT_EQ(IsSeparatorText(c.text), c.separator) << WideStringToUTF8(c.text);
}

TEST(DescriptionConversion, NumbersAreReadAsTheRuntimeReadsIntegers) {
  const struct {
    const char16_t* text;
    std::optional<int32_t> value;
  } cases[] = {
      {u"42", 42},
      {u"0x1A", 26},
      {u"0X1a", 26},
      {u"$ff", 255},
      {u"x10", 16},
      {u" 7", 7},
      {u"   -12", -12},
      {u"+5", 5},
      {u"-0x10", -16},
      {u"2147483647", 2147483647},
      {u"-2147483648", INT32_MIN},
      {u"$FFFFFFFF", -1},
      {u"2147483648", std::nullopt},
      {u"$100000000", std::nullopt},
      {u"42a", std::nullopt},
      {u"4 2", std::nullopt},
      {u"7 ", std::nullopt},
      {u"", std::nullopt},
      {u"-", std::nullopt},
      {u"0x", std::nullopt},
      {u"\uFF14\uFF12", std::nullopt},  // full-width digits are not digits of the code page
  };
  // A sign goes before the prefix, so "-0x10" is -16. Hexadecimal digits may fill all 32 bits and
  // are read as the signed value: "$FFFFFFFF" is -1, while decimal 2147483648 is already out of
  // range and "$100000000" needs a 33rd bit. Blanks are skipped in front, not behind.
  for (const auto& c : cases) {
    EXPECT_EQ(IntegerTextValue(c.text), c.value) << WideStringToUTF8(c.text);
    EXPECT_EQ(IsIntegerText(c.text), c.value.has_value()) << WideStringToUTF8(c.text);
  }
}

}  // namespace
}  // namespace qym
