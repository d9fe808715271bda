// One output piece typed key by key by each of the three methods.
#include <gtest/gtest.h>

#include "support/macro_fakes.h"
#include "macros/key_by_key_paste.h"

namespace qym::macros {
namespace {

using test::TFakeClock;
using test::TFakeLayout;
using test::TFakeWindows;
using test::TRecordingInput;

// One row for KeyByKeyString. The leading text goes in front and the ending last, and a line break
// in the ending shrinks like one in the text: x with a leading tab and the ending CR LF becomes
// tab, x, CR.
struct StringCase {
  const char16_t* text;
  const char16_t* ending;
  const char16_t* leading;
  bool upper;
  const char16_t* typed;
};

class KeyByKeyStringTest : public testing::TestWithParam<StringCase> {};

// The row with three backslashes before each brace shows the macro escapes being resolved, so an
// escaped {#date} is typed as plain text.
TEST_P(KeyByKeyStringTest, BuildsTheTypedString) {
  const auto& c = GetParam();
  EXPECT_EQ(KeyByKeyString(c.text, c.ending, c.leading, c.upper), c.typed);
}

INSTANTIATE_TEST_SUITE_P(
    Strings, KeyByKeyStringTest,
    testing::Values(StringCase{u"a\r\nb", u"", u"", false, u"a\rb"},  // a line break is a single Enter
                    StringCase{u"a\nb", u"", u"", false, u"ab"},      // a lone LF is dropped
                    StringCase{u"x", u"\r\n", u"\t", false, u"\tx\r"},
                    StringCase{u"\\\\\\{#date\\\\\\}", u"", u"", false, u"{#date}"},
                    StringCase{u"\u00e9t\u00e9", u" ", u"", true, u"\u00c9T\u00c9 "}),
    [](const auto& info) { return test::CaseName(info.param.text, info.index); });

class KeyByKeyPasteTest : public testing::Test {
 protected:
  // Handle 77 stands for the German layout here, and Paste passes the same number, so the two must
  // change together.
  void SetUp() override {
    windows.layouts[77] = &TFakeLayout::German();
    paster.OnTyped = [this](const std::u16string& typed) { typedReports.push_back(typed); };
  }
  void Paste(const std::u16string& text, int method) {
    TKeyByKeySettings settings;
    settings.Method = method;
    paster.KeyByKeyPaste(text, u"", u"", false, settings, 77, 1);
  }

  // Members are initialised from top to bottom, so each object built from others has to stay below
  // them.
  TRecordingInput input;
  TFakeClock clock;
  TKeyboardOutput keyboard{input, clock};
  TFakeWindows windows;
  TTargetWindow target{windows, keyboard};
  TMacroState state;
  TKeyByKeyPaster paster{target, state};
  std::vector<std::u16string> typedReports;
};

TEST_F(KeyByKeyPasteTest, LayoutMethodTypesThroughTheTargetsLayout) {
  Paste(u"y", kbLayout);
  EXPECT_EQ(input.Described(true), "59/2C+ 59/2C-");  // German Y
}

TEST_F(KeyByKeyPasteTest, LayoutMethodKeepsTheCaseWithCapsLockOn) {
  input.toggled = {0x14};
  // This call has to follow the line that sets Caps Lock and precede the paste. Key 14 is then
  // tapped before and after the letter, and 41 goes out without Shift.
  target.GetModifierState();
  Paste(u"a", kbLayout);
  EXPECT_EQ(input.Described(), "14+ 14- 41+ 41- 14+ 14-");
}

TEST_F(KeyByKeyPasteTest, UnicodeMethodSendsCharacters) {
  Paste(u"H\u00e9\r\nx", kbUnicode);
  EXPECT_EQ(input.Described(), "u0048+ u0048- u00E9+ u00E9- 0D+ 0D- u0078+ u0078-");
}

TEST_F(KeyByKeyPasteTest, PostMethodSendsToTheFocusedControlOfTheForeignWindow) {
  windows.activeForeign = 50;
  windows.focusOf[50] = 51;
  Paste(u"H\u00e9\r\nx", kbPostChars);
  EXPECT_EQ(windows.foreignAskedFor, std::vector<WindowHandle>{1});
  // Five UTF-16 units go in and four messages come out, since CR LF is posted as CR alone; index 2
  // is that CR.
  ASSERT_EQ(windows.posted.size(), 4u);
  for (const auto& [wnd, msg] : windows.posted) {
    EXPECT_EQ(wnd, 51u);
    EXPECT_EQ(msg.Msg, kWmChar);
  }
  EXPECT_EQ(windows.posted[2].second.Code, 13u);
  EXPECT_GE(clock.slept, 20u);
  EXPECT_TRUE(input.events.empty());
}

TEST_F(KeyByKeyPasteTest, CountersGrowByTheTypedLength) {
  Paste(u"ab\r\n", kbUnicode);
  EXPECT_EQ(state.TypedCharCount, 3);
  EXPECT_EQ(state.OutputCharCount, 3);
  // At -1 the counter ignores typed text. Once it is set to 0 it grows by the typed length, here
  // by 2.
  EXPECT_EQ(state.CursorReturnCount, -1);
  state.CursorReturnCount = 0;
  Paste(u"cd", kbUnicode);
  EXPECT_EQ(state.CursorReturnCount, 2);
  EXPECT_EQ(typedReports, (std::vector<std::u16string>{u"ab\r", u"cd"}));
}

}  // namespace
}  // namespace qym::macros
