// The phrase output under Wine: real X keyboard events type an autotext
// into another program's edit control, and the phrase stands there in its
// place, typed or pasted, with the user's clipboard back afterwards, the
// caret at the cursor mark, formatting in a rich-edit control, and keys
// typed in a burst behind the trigger in order after the phrase. The
// program itself outputs a text a second start hands over.
#include <gtest/gtest.h>

#include <windows.h>
#include <richedit.h>

#include <memory>
#include <ostream>
#include <string>

#include "paste_harness.h"
#include "picture_files.h"
#include "services/program_messages.h"
#include "win32_support.h"

namespace qym::test {
namespace {

constexpr DWORD kWait = 10000;

std::string Narrow(const std::u16string& s) {
  std::string out;
  for (char16_t c : s) out += c >= 32 && c < 127 ? std::string(1, char(c)) : "<" + std::to_string(unsigned(c)) + ">";
  return out;
}

class PasteFixture : public ::testing::Test {
 protected:
  // The target program first, then the expander; the target is in the
  // foreground when the keys come.
  void Start(const std::vector<HarnessPhrase>& phrases, const HarnessOptions& options, bool rich = false) {
    if (!HasXdotool()) GTEST_SKIP() << "types real X keyboard events with xdotool under Wine";
    target_ = std::make_unique<PasteTarget>(rich);
    ASSERT_TRUE(target_->Ready()) << target_->Describe();
    expander_ = StartExpander(phrases, options);
    ASSERT_TRUE(expander_->Ready()) << expander_->Describe();
    ASSERT_TRUE(target_->Activate()) << target_->Describe();
  }
  void WaitIdle() { EXPECT_TRUE(PumpUntil([&] { return expander_->Idle(); }, kWait)); }
  void TearDown() override {
    expander_.reset();
    target_.reset();
  }

  std::unique_ptr<PasteTarget> target_;
  std::unique_ptr<Expander> expander_;
};

struct Mode {
  const char* name;
  bool byClipboard;
  bool program;  // the program itself on a phrase file
};

void PrintTo(const Mode& m, std::ostream* os) { *os << m.name; }

class PasteX : public PasteFixture, public ::testing::WithParamInterface<Mode> {
 protected:
  HarnessOptions Options(bool clipboardBackup = false) const {
    HarnessOptions options;
    options.byClipboard = GetParam().byClipboard;
    options.program = GetParam().program;
    // The program keeps its default (no backup) until it reads its
    // settings file; typed output leaves the clipboard alone anyway.
    options.clipboardBackup = clipboardBackup && !GetParam().program;
    return options;
  }
};

TEST_P(PasteX, TypingTheAutotextLeavesThePhrase) {
  Start({{u"btw", u"by the way"}}, Options());
  if (IsSkipped()) return;
  ASSERT_TRUE(XType(L"btw "));
  EXPECT_TRUE(target_->WaitForText(u"by the way ", kWait)) << target_->Describe();
  WaitIdle();
  EXPECT_EQ(target_->Selection(), std::make_pair(11, 11));
  // Typing goes on behind it.
  ASSERT_TRUE(XType(L"ok"));
  EXPECT_TRUE(target_->WaitForText(u"by the way ok", kWait)) << target_->Describe();
}

TEST_P(PasteX, TheUsersClipboardIsBackAfterwards) {
  ASSERT_TRUE(SetClipboardText(u"the user's own text"));
  Start({{u"btw", u"by the way"}}, Options(true));
  if (IsSkipped()) return;
  ASSERT_TRUE(XType(L"btw "));
  EXPECT_TRUE(target_->WaitForText(u"by the way ", kWait)) << target_->Describe();
  WaitIdle();
  EXPECT_EQ(ClipboardText(), u"the user's own text") << Narrow(ClipboardText());
}

TEST_P(PasteX, KeysTypedInABurstBehindTheTriggerFollowThePhrase) {
  Start({{u"btw", u"by the way"}}, Options());
  if (IsSkipped()) return;
  ASSERT_TRUE(XType(L"btw and more, all at once.", 0));
  EXPECT_TRUE(target_->WaitForText(u"by the way and more, all at once.", kWait)) << target_->Describe();
  WaitIdle();
  EXPECT_EQ(target_->Text(), u"by the way and more, all at once.");
}

TEST_P(PasteX, TwoAutotextsInOneBurstBothExpand) {
  // The second follows a blank: the program takes the characters allowed
  // before an autotext ("CharsBefore") from its settings file.
  if (GetParam().program) GTEST_SKIP() << "the program reads \"CharsBefore\" from its settings file, not yet";
  Start({{u"btw", u"by the way"}, {u"asap", u"as soon as possible"}}, Options());
  if (IsSkipped()) return;
  ASSERT_TRUE(XType(L"btw asap ok", 0));
  EXPECT_TRUE(target_->WaitForText(u"by the way as soon as possible ok", kWait)) << target_->Describe();
}

INSTANTIATE_TEST_SUITE_P(Modes, PasteX,
                         ::testing::Values(Mode{"ByKeys", false, false}, Mode{"ByClipboard", true, false},
                                           Mode{"ProgramByKeys", false, true}),
                         [](const ::testing::TestParamInfo<Mode>& info) { return std::string(info.param.name); });

struct CursorCase {
  const char* name;
  bool rich;
  bool byClipboard;
  bool program;
  const char16_t* text;
  const char16_t* shown;  // the control's text afterwards
  int caret;
};

void PrintTo(const CursorCase& c, std::ostream* os) { *os << c.name; }

class CursorMarkX : public PasteFixture, public ::testing::WithParamInterface<CursorCase> {};

TEST_P(CursorMarkX, TheCaretStandsAtTheMark) {
  const CursorCase& c = GetParam();
  HarnessOptions options;
  options.byClipboard = c.byClipboard;
  options.program = c.program;
  Start({{u"dr", c.text}}, options, c.rich);
  if (IsSkipped()) return;
  ASSERT_TRUE(XType(L"dr "));
  EXPECT_TRUE(target_->WaitForText(c.shown, kWait)) << target_->Describe();
  WaitIdle();
  // The target takes the keys in its own time.
  EXPECT_TRUE(PumpUntil([&] { return target_->Selection() == std::make_pair(c.caret, c.caret); }, kWait))
      << target_->Describe();
}

INSTANTIATE_TEST_SUITE_P(
    Controls, CursorMarkX,
    ::testing::Values(
        CursorCase{"EditByKeys", false, false, false, u"Dear {#cursor}, regards", u"Dear , regards ", 5},
        CursorCase{"EditByClipboard", false, true, false, u"Dear {#cursor}, regards", u"Dear , regards ", 5},
        CursorCase{"RichByKeys", true, false, false, u"Dear {#cursor}, regards", u"Dear , regards ", 5},
        CursorCase{"ProgramEditByKeys", false, false, true, u"Dear {#cursor}, regards", u"Dear , regards ", 5},
        // A line break behind the mark is one position. (Wine's controls,
        // unlike Windows', step over a character beyond the first plane with
        // two presses; the native tests count those.)
        CursorCase{"EditLineBreakByClipboard", false, true, false, u"a{#cursor}b\r\nc", u"ab\r\nc ", 1},
        CursorCase{"EditLineBreakByKeys", false, false, false, u"a{#cursor}b\r\nc", u"ab\r\nc ", 1},
        CursorCase{"RichLineBreak", true, true, false, u"a{#cursor}b\r\nc", u"ab\r\nc ", 1}),
    [](const ::testing::TestParamInfo<CursorCase>& info) { return std::string(info.param.name); });

class RtfX : public PasteFixture, public ::testing::WithParamInterface<Mode> {};

TEST_P(RtfX, AnRtfPhraseReachesARichEditWithItsFormatting) {
  const std::u16string rtf = u"{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 plain {\\b bold} {\\i slanted}}";
  HarnessOptions options;
  options.program = GetParam().program;
  Start({{u"rtf", u"plain bold slanted", rtf}}, options, true);
  if (IsSkipped()) return;
  ASSERT_TRUE(XType(L"rtf "));
  EXPECT_TRUE(target_->WaitForText(u"plain bold slanted ", kWait)) << target_->Describe();
  WaitIdle();
  EXPECT_EQ(target_->Effects(6, 10) & CFE_BOLD, CFE_BOLD);
  EXPECT_EQ(target_->Effects(11, 18) & CFE_ITALIC, CFE_ITALIC);
  EXPECT_EQ(target_->Effects(0, 5) & (CFE_BOLD | CFE_ITALIC), 0);
}

INSTANTIATE_TEST_SUITE_P(Expanders, RtfX,
                         ::testing::Values(Mode{"InProcess", true, false}, Mode{"Program", true, true}),
                         [](const ::testing::TestParamInfo<Mode>& info) { return std::string(info.param.name); });

struct PictureCase {
  const char* name;
  std::string bytes;
  const char16_t* format;
};

void PrintTo(const PictureCase& c, std::ostream* os) { *os << c.name; }

class PictureX : public PasteFixture, public ::testing::WithParamInterface<PictureCase> {};

// The picture reaches the rich edit as an embedded object.
TEST_P(PictureX, APicturePhraseIsPastedIntoARichEdit) {
  Start({{u"pic", u"", u"", GetParam().bytes, GetParam().format}}, HarnessOptions{}, true);
  if (IsSkipped()) return;
  ASSERT_TRUE(XType(L"pic "));
  EXPECT_TRUE(PumpUntil([&] { return target_->Objects() == 1; }, kWait)) << target_->Describe();
  WaitIdle();
  // The typed abbreviation is gone: the picture and the space typed after
  // it stand there.
  EXPECT_TRUE(target_->WaitForText(u"  ", kWait)) << target_->Describe();
}

// A photo-like picture: a gradient, as a camera's JPEG would be.
RgbPicture Gradient() {
  RgbPicture p{48, 32, {}};
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) p.rgb.insert(p.rgb.end(), {uint8_t(x * 5), uint8_t(y * 7), uint8_t(128)});
  return p;
}

INSTANTIATE_TEST_SUITE_P(Formats, PictureX,
                         ::testing::Values(PictureCase{"Jpeg", EncodeJpeg(Gradient()), u".jpg"},
                                           PictureCase{"Png", EncodePng(Gradient()), u".png"},
                                           PictureCase{"Gif", TinyGif(10, 200, 30), u".gif"}),
                         [](const ::testing::TestParamInfo<PictureCase>& info) { return std::string(info.param.name); });

TEST(PasteProgram, ASecondStartsTextIsOutputIntoTheForegroundProgram) {
  PasteTarget target(false);
  ASSERT_TRUE(target.Ready()) << target.Describe();
  Process program(BinDir() + L"quillorymatic.exe", L"-nohook");
  ASSERT_TRUE(program.Started());
  HWND main = WaitForWindow(L"TqymMWnd4.UnicodeClass", program.Id(), 15000);
  ASSERT_NE(main, nullptr);
  ASSERT_TRUE(target.Activate()) << target.Describe();
  // What "-execphrase=" hands over from a second start.
  const std::string text = "Hello from a second start";
  COPYDATASTRUCT data{};
  data.dwData = 6;
  data.cbData = static_cast<DWORD>(text.size() + 1);
  data.lpData = const_cast<char*>(text.c_str());
  DWORD_PTR result = 0;
  ASSERT_TRUE(SendMessageTimeoutW(main, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_NORMAL, 30000,
                                  &result));
  EXPECT_TRUE(target.WaitForText(u"Hello from a second start", kWait)) << target.Describe();
  PostMessageW(main, WM_CLOSE, 0, 0);
  EXPECT_TRUE(program.WaitForExit(kWait));
}

}  // namespace
}  // namespace qym::test
