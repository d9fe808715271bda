// What the keys typed behind a trigger left in the target.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "app/typed_ahead.h"
#include "base/text_convert.h"

namespace qym {
namespace {

struct TailCase {
  const char* name;
  const char16_t* typed;  // characters; "\x1b" stands for a key without a character
  bool blockEnter;
  bool redone;
  const char16_t* text;
  int inTarget;
};

void PrintTo(const TailCase& c, std::ostream* os) { *os << c.name; }

class TargetTailTable : public testing::TestWithParam<TailCase> {};

TEST_P(TargetTailTable, TextAndCharactersInTheTarget) {
  const TailCase& c = GetParam();
  TTypedAhead typed;
  for (const char16_t* p = c.typed; *p; ++p) {
    if (*p == 0x1B)
      typed.Add(false, 0x25, 0);
    else
      typed.Add(true, *p, 0);
  }
  TTargetTail tail;
  ASSERT_EQ(typed.TargetTail(c.blockEnter, tail), c.redone);
  if (!c.redone) return;
  EXPECT_EQ(WideStringToUTF8(tail.Text), WideStringToUTF8(c.text));
  EXPECT_EQ(tail.InTarget, c.inTarget);
}

INSTANTIATE_TEST_SUITE_P(
    Reports, TargetTailTable,
    testing::Values(TailCase{"Nothing", u"", false, true, u"", 0},
                    TailCase{"Letters", u"ok", false, true, u"ok", 2},
                    TailCase{"BackspaceWithin", u"ok\bx", false, true, u"ox", 2},
                    TailCase{"BackspaceBeyond", u"o\b\b", false, false, u"", 0},
                    TailCase{"EnterReachedTheTarget", u"a\rb", false, true, u"a\rb", 3},
                    TailCase{"EnterHeldBack", u"a\r\tb", true, true, u"a\r\tb", 2},
                    TailCase{"ControlCharacterTypesNothing", u"a\x01" u"b", false, true, u"ab", 2},
                    TailCase{"KeyWithoutCharacter", u"a\x1b" u"b", false, false, u"", 0}),
    [](const testing::TestParamInfo<TailCase>& info) { return std::string(info.param.name); });

TEST(TypedAhead, DeliveredReportsAreInTheTarget) {
  TTypedAhead typed;
  typed.Add(true, u'\r', 13);
  typed.MarkDelivered();
  typed.Add(true, u'\r', 13);
  TTargetTail tail;
  ASSERT_TRUE(typed.TargetTail(true, tail));
  EXPECT_EQ(tail.InTarget, 1);
  EXPECT_EQ(typed.TakeFront().Delivered, true);
  EXPECT_EQ(typed.TakeFront().Delivered, false);
  EXPECT_TRUE(typed.Empty());
}

}  // namespace
}  // namespace qym
