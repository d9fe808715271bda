// The rich edit under Wine: a Unicode rich-edit window whose text, lines,
// positions and selection count a line break as CR LF (also with word
// wrap), that keeps bold and italic through a rich-text file and plain
// UTF-16 text through a plain one, and that leaves Return to the default
// button unless it wants returns.
#include <gtest/gtest.h>

#include <windows.h>
#include <richedit.h>

#include <filesystem>
#include <memory>

#include "../rich_edit_cases.h"
#include "../sample_form.h"
#include "base/file_system.h"
#include "controls/unicode/rich_edit_lines.h"
#include "controls/unicode/uni_rich_edit.h"
#include "support/win32/window_layer_support.h"

namespace qym::test {
namespace {

// The OK button is the default button and counts its clicks, so a test can tell whether Return
// reached the button or stayed in the edit.
class TRichForm : public TUniForm {
 public:
  TRichForm() : TUniForm(L"TRichForm", L"Rich " + kWorld, WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU, 0, 420, 200) {
    rich = &Add<TUniRichEdit>();
    rich->SetBounds(8, 8, 404, 140);
    ok = &Add<TUniButton>();
    ok->SetCaption(L"OK");
    ok->SetBounds(328, 160, 84, 28);
    ok->SetDefault(true);
    ok->OnClick = [this](TUniWinControl&) { ++okClicks; };
  }
  TUniRichEdit* rich;
  TUniButton* ok;
  int okClicks = 0;
};

class RichEditTest : public ::testing::Test {
 protected:
  // A new form for each test. The condition never holds, so the pumping uses up its whole time and
  // the window's first messages are handled before the test begins.
  void SetUp() override {
    form_ = std::make_unique<TRichForm>();
    form_->Show();
    PumpForms([] { return false; }, 50);
  }
  TUniRichEdit& Rich() { return *form_->rich; }
  // Sets the selection by the control's own message, in its own counting, where a paragraph break
  // is one character. Going past SetSelStart lets the tests check the wrapper's conversion against
  // the raw positions.
  void RichSel(int start, int end) {
    CHARRANGE range{start, end};
    SendMessageW(Rich().WindowHandle(), EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&range));
  }
  // The raw counterpart for reading: cpMin and cpMax are not converted, so a break counts one here
  // and two in SelStart.
  CHARRANGE RichSel() {
    CHARRANGE range{};
    SendMessageW(Rich().WindowHandle(), EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&range));
    return range;
  }
  std::unique_ptr<TRichForm> form_;
};

TEST_F(RichEditTest, ItIsAUnicodeRichEditWindowGivingBackItsTextWithCrLf) {
  EXPECT_EQ(ClassOf(Rich().WindowHandle()), L"TUniRichEdit.UnicodeClass");
  EXPECT_EQ(BaseClassName(Rich().WindowHandle()), L"RichEdit20W");
  EXPECT_TRUE(IsWindowUnicode(Rich().WindowHandle()));
  Rich().SetText(kWorld + L"\r\nb");
  EXPECT_EQ(WindowText(Rich().WindowHandle()), kWorld + L"\r\nb");
  // The 3 is CR, LF and "b": the length must count the break as two, just as the text gives it
  // back.
  EXPECT_EQ(SendMessageW(Rich().WindowHandle(), WM_GETTEXTLENGTH, 0, 0), LRESULT(kWorld.size() + 3));
  EXPECT_EQ(Rich().Lines().Count(), 2);
  EXPECT_EQ(Rich().Lines().Get(0), FromW(kWorld));
}

// Each case is checked both ways: a raw caret is read through SelStart, then the CR LF position is
// set and the raw caret read back. An error in one direction cannot hide behind the same error in
// the other.
TEST_F(RichEditTest, PositionsCountEveryLineBreakAsCrLf) {
  for (const RichPositionCase& c : RichPositionCases()) {
    SCOPED_TRACE(c.name);
    Rich().SetText(ToW(c.text));
    RichSel(c.rich, c.rich);
    EXPECT_EQ(Rich().SelStart(), c.crLf);
    Rich().SetSelStart(c.crLf);
    EXPECT_EQ(RichSel().cpMin, c.rich);
    EXPECT_EQ(RichSel().cpMax, c.rich);
  }
}

TEST_F(RichEditTest, TheSelectionAndItsTextCountLineBreaksAsCrLf) {
  // In raw positions "a" is 0, the break 1, "b" 2 and the end 3. Counted with CR LF, "b" is 3 and
  // the end 4.
  Rich().SetText(L"a\r\nb");
  // "b": after the break.
  RichSel(2, 3);
  EXPECT_EQ(Rich().SelStart(), 3);
  EXPECT_EQ(Rich().SelLength(), 1);
  EXPECT_EQ(Rich().SelText(), L"b");
  // The caret at the end.
  RichSel(3, 3);
  EXPECT_EQ(Rich().SelStart(), 4);
  // Across the break.
  Rich().SetSelStart(0);
  Rich().SetSelLength(4);
  // Four units from 0 are a, CR, LF and b, which is a raw range of 0 to 3.
  EXPECT_EQ(RichSel().cpMax, 3);
  EXPECT_EQ(Rich().SelLength(), 4);
  EXPECT_EQ(Rich().SelText(), L"a\r\nb");
  // Typed over: the program's counting holds on.
  Rich().SetSelStart(3);
  Rich().SetSelLength(1);
  Rich().SetSelText(kWorld);
  EXPECT_EQ(Rich().Text(), L"a\r\n" + kWorld);
  EXPECT_EQ(Rich().SelStart(), int(3 + kWorld.size()));
}

TEST_F(RichEditTest, WithWordWrapOnlyRealLineBreaksCount) {
  ASSERT_TRUE(Rich().WordWrap());
  // At a width of 80 the first paragraph has to wrap, which gives line ends that are not breaks in
  // the text.
  Rich().SetBounds(8, 8, 80, 140);
  const std::wstring first = L"one two three four five six seven eight nine ten eleven twelve";
  Rich().SetText(first + L"\r\nb");
  const HWND window = Rich().WindowHandle();
  // "b" takes one line, so more than 3 lines mean that the first paragraph fills at least three.
  // Without this the checks below would prove nothing about wrapping.
  ASSERT_GT(SendMessageW(window, EM_GETLINECOUNT, 0, 0), 3) << "the first paragraph wraps";
  // Before "b", and inside a wrapped line.
  RichSel(int(first.size()) + 1, int(first.size()) + 1);
  // One real break stands before "b", so the raw position grows by exactly one, however many
  // wrapped lines come before it.
  EXPECT_EQ(Rich().SelStart(), int(first.size()) + 2);
  // The raw index at which the second displayed line starts. It lies inside the first paragraph
  // with no real break before it, so both countings agree there.
  const LRESULT secondLine = SendMessageW(window, EM_LINEINDEX, 1, 0);
  RichSel(int(secondLine) + 1, int(secondLine) + 1);
  EXPECT_EQ(Rich().SelStart(), int(secondLine) + 1);
  Rich().SetSelStart(int(first.size()) + 2);
  EXPECT_EQ(RichSel().cpMin, LONG(first.size()) + 1);
}

TEST_F(RichEditTest, EachLineInsertedIsOneParagraphBreak) {
  for (const RichInsertCase& c : RichInsertCases()) {
    SCOPED_TRACE(c.name);
    Rich().SetText(ToW(c.before));
    Rich().Lines().Insert(c.index, c.line);
    EXPECT_EQ(WindowText(Rich().WindowHandle()), ToW(c.after));
  }
}

TEST_F(RichEditTest, BoldAndItalicSurviveASaveToRichTextAndALoad) {
  // Folder and file name hold characters outside ASCII, so the paths have to stay Unicode through
  // saving and loading.
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / L"qym rich \u4E16";
  std::filesystem::create_directories(folder);
  const std::wstring file = (folder / L"bold italic \u00DF.rtf").wstring();
  Rich().Lines().SetText(u"bold italic " + FromW(kWorld));
  // "bold" is 0 to 4, "italic" 5 to 11, and the unformatted rest starts at 12; the same ranges are
  // read back after the load.
  Rich().SetSelStart(0);
  Rich().SetSelLength(4);
  Rich().SetSelStyle(fsBold);
  Rich().SetSelStart(5);
  Rich().SetSelLength(6);
  Rich().SetSelStyle(fsItalic);
  Rich().Lines().SaveToFile(FromW(file));
  EXPECT_EQ(ReadFileBytes(file).substr(0, 5), "{\\rtf");
  // Emptied first, so that what is read next can only come from the file.
  Rich().SetText(L"");
  Rich().Lines().LoadFromFile(FromW(file));
  EXPECT_EQ(Rich().Text(), L"bold italic " + kWorld);
  // Reading a style moves the selection, since SelStyle tells of the selected text.
  const auto styleAt = [&](int start, int length) {
    Rich().SetSelStart(start);
    Rich().SetSelLength(length);
    return Rich().SelStyle();
  };
  EXPECT_EQ(styleAt(0, 4), TFontStyles(fsBold));
  EXPECT_EQ(styleAt(5, 6), TFontStyles(fsItalic));
  EXPECT_EQ(styleAt(12, 4), TFontStyles(0));
  // Plain text: FF FE and UTF-16LE, read back as it was.
  Rich().SetPlainText(true);
  Rich().Lines().SaveToFile(FromW(file));
  // The saved file ends its last line with CR LF, although the text itself has no break at the
  // end.
  const std::u16string expected = u"\uFEFFbold italic " + FromW(kWorld) + u"\r\n";
  EXPECT_EQ(ReadFileBytes(file), std::string(reinterpret_cast<const char*>(expected.data()), expected.size() * 2));
  Rich().SetText(L"");
  Rich().Lines().LoadFromFile(FromW(file));
  EXPECT_EQ(Rich().Lines().Get(0), u"bold italic " + FromW(kWorld));
  std::filesystem::remove_all(folder);
}

TEST_F(RichEditTest, AWindowMadeAgainKeepsItsFormattedText) {
  Rich().SetText(L"bold " + kWorld);
  Rich().SetSelStart(0);
  Rich().SetSelLength(4);
  Rich().SetSelStyle(fsBold | fsUnderline);
  const HWND before = Rich().WindowHandle();
  Rich().RecreateWnd();
  // A changed handle proves that a new window was made; with the old one the checks below would
  // pass without testing anything.
  ASSERT_NE(Rich().WindowHandle(), before);
  EXPECT_EQ(Rich().Text(), L"bold " + kWorld);
  Rich().SetSelStart(0);
  Rich().SetSelLength(4);
  EXPECT_EQ(Rich().SelStyle(), TFontStyles(fsBold | fsUnderline));
}

TEST_F(RichEditTest, SelectionChangesAreReportedButNotWhileLinesAreAdded) {
  int changes = 0;
  Rich().OnSelectionChange = [&](TUniWinControl&) { ++changes; };
  Rich().SetText(L"abc");
  // Setting the text may report a change too, so the count starts again here.
  changes = 0;
  Rich().SetSelStart(2);
  // At least one, as the control may report a single move more than once.
  EXPECT_GE(changes, 1);
  TUniStringList lines;
  for (int i = 0; i < 20; ++i) lines.Add(u"line");
  changes = 0;
  Rich().Lines().AddStrings(lines);
  EXPECT_EQ(changes, 0);
  // "abc" and the 20 added lines, so the silence above is not due to lines that were never added.
  EXPECT_EQ(Rich().Lines().Count(), 21);
}

TEST_F(RichEditTest, WithoutWantReturnsReturnPressesTheDefaultButtonAndCtrlReturnBreaksTheLine) {
  if (!HasUnixTool(L"xdotool")) GTEST_SKIP() << "types real X keys with xdotool under Wine";
  ASSERT_TRUE(Foreground(*form_)) << KeyboardReport();
  Rich().SetWantReturns(false);
  Rich().SetText(L"ab");
  Rich().SetFocus();
  Rich().SetSelStart(1);
  ASSERT_TRUE(XKeys(L"Return"));
  // Waiting for the click shows that the key has been handled; only then does the unchanged text
  // below mean anything.
  ASSERT_TRUE(PumpForms([&] { return form_->okClicks == 1; })) << KeyboardReport();
  EXPECT_EQ(Rich().Text(), L"ab");
  ASSERT_TRUE(XKeys(L"ctrl+Return"));
  EXPECT_TRUE(PumpForms([&] { return Rich().Text() == L"a\r\nb"; })) << Utf8(Rich().Text());
  EXPECT_EQ(form_->okClicks, 1);
  // The caret was at 1, and the break put in there counts two, hence 3.
  EXPECT_EQ(Rich().SelStart(), 3);
  // With WantReturns, Return breaks the line.
  Rich().SetWantReturns(true);
  ASSERT_TRUE(Foreground(*form_));
  Rich().SetFocus();
  // After the break and before "b", so the next Return leaves an empty line between the two
  // letters.
  Rich().SetSelStart(3);
  ASSERT_TRUE(XKeys(L"Return"));
  EXPECT_TRUE(PumpForms([&] { return Rich().Text() == L"a\r\n\r\nb"; })) << Utf8(Rich().Text());
  EXPECT_EQ(form_->okClicks, 1);
}

}  // namespace
}  // namespace qym::test
