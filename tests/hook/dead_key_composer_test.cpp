// Dead keys composed by the hook library: a dead key and the key after it
// type the composed letter whether or not the layout still had the dead key
// pending when the library translated the second key.
#include "hook/dead_key_composer.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace qym::hook {
namespace {

KeyChars Dead(char16_t accent) {
  KeyChars k;
  k.count = -1;
  k.chars[0] = accent;
  return k;
}

KeyChars Chars(std::u16string s) {
  KeyChars k;
  k.count = static_cast<int>(s.size());
  for (size_t i = 0; i < s.size(); ++i) k.chars[i] = s[i];
  return k;
}

KeyChars NoChar() { return KeyChars{}; }

struct ComposeCase {
  const char* name;
  std::vector<KeyChars> keys;
  std::u16string typed;
};

class DeadKeyComposerTest : public testing::TestWithParam<ComposeCase> {};

TEST_P(DeadKeyComposerTest, TypesWhatTheTargetShows) {
  DeadKeyComposer composer;
  std::u16string typed;
  for (const KeyChars& k : GetParam().keys) {
    char16_t out[DeadKeyComposer::kMaxOut];
    const int n = composer.Feed(k, out);
    typed.append(out, out + n);
  }
  EXPECT_EQ(typed, GetParam().typed);
}

const ComposeCase kComposeCases[] = {
    {"PlainLetters", {Chars(u"a"), Chars(u"b")}, u"ab"},
    {"AcuteThenE", {Dead(u'´'), Chars(u"e")}, u"é"},
    {"AcuteThenCapitalE", {Dead(u'´'), Chars(u"E")}, u"É"},
    {"GraveThenA", {Dead(u'`'), Chars(u"a")}, u"à"},
    {"CircumflexThenO", {Dead(u'^'), Chars(u"o")}, u"ô"},
    {"TildeThenN", {Dead(u'~'), Chars(u"n")}, u"ñ"},
    {"DiaeresisThenU", {Dead(u'¨'), Chars(u"u")}, u"ü"},
    {"RingThenA", {Dead(u'°'), Chars(u"a")}, u"å"},
    {"CaronThenC", {Dead(u'ˇ'), Chars(u"c")}, u"č"},
    {"CedillaThenC", {Dead(u'¸'), Chars(u"c")}, u"ç"},
    {"DoubleAcuteThenO", {Dead(u'˝'), Chars(u"o")}, u"ő"},
    {"OgonekThenA", {Dead(u'˛'), Chars(u"a")}, u"ą"},
    {"TonosThenAlpha", {Dead(u'΄'), Chars(u"α")}, u"ά"},
    {"CombiningMarkAsAccent", {Dead(u'\u0301'), Chars(u"e")}, u"é"},
    {"AcuteThenSpaceTypesTheAccent", {Dead(u'´'), Chars(u" ")}, u"´"},
    {"NoCompositionTypesBoth", {Dead(u'^'), Chars(u"x")}, u"^x"},
    {"LayoutAlreadyComposed", {Dead(u'´'), Chars(u"é")}, u"é"},
    {"LayoutAlreadyTypedTheLoneAccent", {Dead(u'´'), Chars(u"´")}, u"´"},
    {"LayoutTypedAccentAndLetter", {Dead(u'^'), Chars(u"^x")}, u"^x"},
    {"TwoDeadKeysTypeBothAccents", {Dead(u'´'), Dead(u'`')}, u"´`"},
    {"SameDeadKeyTwice", {Dead(u'´'), Dead(u'´')}, u"´´"},
    {"KeyWithoutCharacterKeepsTheAccent", {Dead(u'´'), NoChar(), Chars(u"e")}, u"é"},
    {"AccentOnlyOnce", {Dead(u'´'), Chars(u"e"), Chars(u"e")}, u"ée"},
    {"UnknownAccentTypesNothing", {Dead(kUnknownAccent), Chars(u"e")}, u"e"},
    {"UnknownAccentThenSpace", {Dead(kUnknownAccent), Chars(u" ")}, u" "},
    {"AccentWithoutCharacter", {Dead(0), Chars(u"e")}, u"e"},
    {"TwoCharactersAfterAccent", {Dead(u'´'), Chars(u"ab")}, u"´ab"},
    {"FourCharactersAfterAccent", {Dead(u'´'), Chars(u"abcd")}, u"´abcd"},
};

INSTANTIATE_TEST_SUITE_P(Sequences, DeadKeyComposerTest, testing::ValuesIn(kComposeCases),
                         [](const testing::TestParamInfo<ComposeCase>& info) { return info.param.name; });

TEST(DeadKeyComposer, PendingUntilTheNextCharacter) {
  DeadKeyComposer composer;
  char16_t out[DeadKeyComposer::kMaxOut];
  EXPECT_EQ(composer.Feed(Dead(u'´'), out), 0);
  EXPECT_TRUE(composer.Pending());
  EXPECT_EQ(composer.PendingAccent(), u'´');
  composer.Feed(Chars(u"e"), out);
  EXPECT_FALSE(composer.Pending());
}

TEST(DeadKeyComposer, ComposesAcrossMarksAndScripts) {
  struct Entry {
    char16_t accent, base, composed;
  } entries[] = {{u'´', u'y', u'ý'}, {u'`', u'W', u'Ẁ'}, {u'^', u'w', u'ŵ'}, {u'~', u'e', u'ẽ'},
                 {u'¯', u'a', u'ā'}, {u'˘', u'g', u'ğ'}, {u'˙', u'z', u'ż'}, {u'¨', u'е', u'ё'},
                 {u'ˇ', u'Z', u'Ž'}, {u'´', u'q', 0},    {u'¸', u'1', 0}};
  for (const Entry& e : entries) {
    EXPECT_EQ(ComposeAccent(e.accent, e.base), e.composed) << static_cast<int>(e.base);
    if (e.composed) {
      EXPECT_TRUE(CarriesAccent(e.composed, e.accent));
    }
  }
  EXPECT_FALSE(CarriesAccent(u'e', u'´'));
  EXPECT_FALSE(CarriesAccent(u'é', u'`'));
  EXPECT_EQ(AccentMark(u'x'), 0);
}

// What X's input method types: a composed letter, or for the blank the
// accent's character of the typewriter's.
TEST(DeadKeyComposer, ComposesAsXDoes) {
  EXPECT_EQ(ComposeAsX(u'\u00B4', u'e'), u'\u00E9');
  EXPECT_EQ(ComposeAsX(u'^', u'O'), u'\u00D4');
  EXPECT_EQ(ComposeAsX(u'\u00B4', u' '), u'\'');
  EXPECT_EQ(ComposeAsX(u'`', u' '), u'`');
  EXPECT_EQ(ComposeAsX(u'^', u' '), u'^');
  EXPECT_EQ(ComposeAsX(u'\u00A8', u' '), u'"');
  EXPECT_EQ(ComposeAsX(kUnknownAccent, u'e'), 0);
  EXPECT_EQ(ComposeAsX(kUnknownAccent, u' '), 0);
}

// A dead key whose press came to no hook: whether Shift was down for it,
// from what Shift did between the key event before and the dead key's
// release, and whether the letter after it was typed with Shift.
struct SpanCase {
  const char* name;
  ModifierSpan span;
  bool letterWith;
  PressedWith pressed;
};

void PrintTo(const SpanCase& c, std::ostream* os) { *os << c.name; }

class DeadKeySpanTest : public testing::TestWithParam<SpanCase> {};

TEST_P(DeadKeySpanTest, TellsWhetherTheDeadKeyWasPressedWithTheModifier) {
  EXPECT_EQ(DeadKeyPressedWith(GetParam().span, GetParam().letterWith), GetParam().pressed);
}

INSTANTIATE_TEST_SUITE_P(
    Spans, DeadKeySpanTest,
    testing::Values(
        SpanCase{"NeverDown", {false, false, false, false}, false, PressedWith::kNo},
        SpanCase{"DownThroughout", {true, false, false, true}, false, PressedWith::kYes},
        // Shift down, dead key down, dead key up, Shift up: "`".
        SpanCase{"PressedForIt", {false, true, false, true}, false, PressedWith::kYes},
        // Shift down, dead key down, Shift up, dead key up (as xdotool
        // types Shift with a key).
        SpanCase{"PressedAndLetGoOfAroundIt", {false, true, true, false}, false, PressedWith::kYes},
        // "A" typed, Shift let go of, then the dead key: "\u00B4".
        SpanCase{"LetGoOfBeforeIt", {true, false, true, false}, false, PressedWith::kNo},
        SpanCase{"LetGoOfAndPressedAgain", {true, true, true, true}, false, PressedWith::kYes},
        // Shift pressed while the dead key is down, for the capital after
        // it ("\u00C9"), or before it, held for a capital with a grave:
        // cannot be told.
        SpanCase{"StillDownForACapital", {false, true, false, true}, true, PressedWith::kUnknown},
        SpanCase{"DownThroughoutWithACapital", {true, false, false, true}, true, PressedWith::kYes}),
    [](const testing::TestParamInfo<SpanCase>& info) { return info.param.name; });

}  // namespace
}  // namespace qym::hook
