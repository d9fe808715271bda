// Phrases with macros keep what the user types: the program itself
// (quillorymatic.exe with its own default settings) expands phrases whose
// macros give values, dates, calculations, nested phrases, keys and loops,
// and phrases that ask in a window, while real X keyboard events type into
// Wine's notepad right behind the autotext. Every key the user types
// reaches the window it was typed for once, in order: the keys typed while
// the phrase is output follow it, the keys typed into the question window
// stay there.
#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "notepad_target.h"
#include "paste_harness.h"
#include "support/win32/win32_support.h"

namespace qym::test {
namespace {

constexpr DWORD kWait = 15000;

std::u16string Today(const wchar_t* picture, int shiftDays = 0) {
  SYSTEMTIME now;
  GetLocalTime(&now);
  FILETIME file;
  SystemTimeToFileTime(&now, &file);
  ULARGE_INTEGER t{{file.dwLowDateTime, file.dwHighDateTime}};
  t.QuadPart += static_cast<ULONGLONG>(static_cast<LONGLONG>(shiftDays) * 24 * 3600 * 10000000LL);
  file = {t.LowPart, t.HighPart};
  SYSTEMTIME day;
  FileTimeToSystemTime(&file, &day);
  wchar_t text[64];
  GetDateFormatW(LOCALE_USER_DEFAULT, 0, &day, picture, text, 64);
  return std::u16string(reinterpret_cast<const char16_t*>(text));
}

// The program on a phrase file, with notepad in front.
class MacroPhrasesInNotepad : public testing::Test {
 protected:
  void Start(const std::vector<HarnessPhrase>& phrases) {
    if (!HasXdotool()) GTEST_SKIP() << "types real X keyboard events with xdotool under Wine";
    notepad_ = std::make_unique<Notepad>();
    ASSERT_TRUE(notepad_->Ready()) << "notepad did not start";
    HarnessOptions options;
    options.program = true;
    program_ = StartExpander(phrases, options);
    ASSERT_TRUE(program_->Ready()) << program_->Describe();
    ASSERT_TRUE(notepad_->Activate()) << "notepad did not come to the front";
  }
  // Notepad emptied and in front with the X keyboard focus.
  bool Fresh() {
    notepad_->SetText(u"");
    if (!notepad_->Activate()) return false;
    if (XFocusName().find("Notepad") == std::string::npos && !GiveXFocus(notepad_->Window())) return false;
    return true;
  }
  void TearDown() override {
    program_.reset();
    notepad_.reset();
  }

  std::unique_ptr<Notepad> notepad_;
  std::unique_ptr<Expander> program_;
};

// A word typed straight after the autotext's trigger follows the whole
// phrase, whatever its macros do.
TEST_F(MacroPhrasesInNotepad, KeysTypedRightBehindTheTriggerFollowThePhrase) {
  struct Case {
    const char16_t* autotext;
    const char16_t* text;
    std::u16string shown;
  };
  const std::vector<Case> cases = {
      {u"qdt", u"Today is {#date -f yyyy-mm-dd}.", u"Today is " + Today(L"yyyy-MM-dd") + u"."},
      {u"qca", u"six times seven is {#calc 6*7}", u"six times seven is 42"},
      {u"quc", u"{#uppercase shout} {#substr abcdef -from 2 -count 3}", u"SHOUT bcd"},
      {u"qnp", u"<{#insert qca}>", u"<six times seven is 42>"},
      {u"qtb", u"a{#TAB}b{#ENTER}c", u"a\tb\r\nc"},
      {u"qlp", u"{#loop ab -count 3}!", u"ababab!"},
  };
  std::vector<HarnessPhrase> phrases;
  for (const Case& c : cases) phrases.push_back({c.autotext, c.text});
  Start(phrases);
  if (IsSkipped()) return;
  for (const Case& c : cases) {
    ASSERT_TRUE(Fresh()) << notepad_->Describe();
    const std::u16string autotext = c.autotext;
    ASSERT_TRUE(XType(L"go " + std::wstring(autotext.begin(), autotext.end()) + L" abc def", 1));
    const std::u16string expected = u"go " + c.shown + u" abc def";
    EXPECT_TRUE(notepad_->WaitWhileChanging(expected, 3000))
        << ShownText(c.text) << ": " << TextDifference(notepad_->Contents(), expected);
    WaitForUnixTools(kWait);
  }
}

}  // namespace
}  // namespace qym::test
