// The auto-learn dialogs answered with real X keyboard events under Wine:
// the learn dialog's Tab order, mnemonics, its filter after a quiet second,
// Enter (OK only with sentences listed) and Escape; the word list's find
// edit, "Block", Tab order and Escape, which closes it as "Close" does.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/win32/autolearn_tool.h"
#include "app/win32/learn_dialogs.h"
#include "controls/unicode/uni_translate.h"
#include "dialog_keys.h"
#include "services/translator.h"
#include "support/win32/win32_support.h"

namespace qym::test {
namespace {

// The keyboard focus of this thread is in the control (or a window in it).
std::function<bool()> FocusIn(TUniWinControl* control) {
  return [control] {
    for (HWND w = GetFocus(); w; w = GetParent(w))
      if (w == control->Handle()) return true;
    return false;
  };
}

std::function<bool()> Both(std::function<bool()> a, std::function<bool()> b) {
  return [a, b] { return a() && b(); };
}

constexpr char16_t kText[] =
    u"Thank you for your message. Please send me the contract by Friday. Thank you for your message. ";

TEST_F(DialogKeysTest, TheLearnDialogTabsThroughItsControlsAndEnterLearnsTheListedSentences) {
  TLearnDlg dialog;
  TranslateComponent(Translator(), &dialog);
  dialog.CollectSentences(kText);
  // Counts 2 and 1: the average is 1, so the minimum count is no stop.
  EXPECT_FALSE(IsWindowEnabled(dialog.MinCountEdit->Handle()));
  std::vector<HWND> order;
  auto next = [&](TUniWinControl* at, const wchar_t* keys) {
    return ModalDriver::Step{Both(InFront(L"TLearnDlg.UnicodeClass"), FocusIn(at)), [&order, keys] {
                               order.push_back(GetFocus());
                               XKeys(keys);
                             }};
  };
  ModalDriver driver({next(dialog.SentenceList, L"Tab"), next(dialog.MinLengthEdit, L"Tab"), next(dialog.OkBtn, L"Tab"),
                      next(dialog.CancelBtn, L"Tab"), next(dialog.SentenceList, L"alt+l"),
                      next(dialog.MinLengthEdit, L"alt+d"), next(dialog.SentenceList, L"Return")});
  EXPECT_EQ(dialog.ShowModal(), mrOk);
  EXPECT_TRUE(driver.Done());
  EXPECT_EQ(order.size(), 7u);
  ASSERT_EQ(dialog.SentenceCount(), 2);
  EXPECT_EQ(dialog.SentenceText(0), u"Thank you for your message. ");
  EXPECT_EQ(dialog.SentenceUseCount(0), 2);
  EXPECT_EQ(dialog.SentenceText(1), u"Please send me the contract by Friday. ");
  EXPECT_EQ(dialog.SentenceUseCount(1), 1);
}

TEST_F(DialogKeysTest, TheLearnDialogFiltersAfterAQuietSecondAndAnEmptyListIsNoOk) {
  TLearnDlg dialog;
  TranslateComponent(Translator(), &dialog);
  auto shown = [&](const wchar_t* count) {
    return [&dialog, count] { return dialog.CountLabel->Caption() == count; };
  };
  struct Case {
    const wchar_t* keys;  // typed into the minimum length
    const wchar_t* count;
    const wchar_t* finish;
    int result;
    int listed;
  } cases[] = {
      // "Thank you for your message. " has 28 characters.
      {L"ctrl+a 2 8", L"1 of 2 sentences shown", L"Return", mrOk, 1},
      {L"ctrl+a 9 9", L"0 of 2 sentences shown", L"Return", mrCancel, 0},
      {L"ctrl+a 1 5", L"2 of 2 sentences shown", L"Escape", mrCancel, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    dialog.CollectSentences(kText);
    ModalDriver driver({{Both(InFront(L"TLearnDlg.UnicodeClass"), FocusIn(dialog.SentenceList)),
                         [] { XKeys(L"alt+l"); }},
                        {FocusIn(dialog.MinLengthEdit), [&] { XKeys(c.keys); }},
                        {shown(c.count), [&] { XKeys(c.finish); }}});
    EXPECT_EQ(dialog.ShowModal(), c.result);
    EXPECT_TRUE(driver.Done());
    EXPECT_EQ(dialog.SentenceCount(), c.listed);
  }
}

// A dictionary of a few words; a blocked entry takes the words it equals
// without their delimiter.
class TFakeWords final : public IWordListDictionary {
 public:
  std::vector<TListedWord> words{{u"arrive ", 3}, {u"contract ", 7}, {u"contract.", 2}, {u"Friday.", 4}};
  std::vector<TListedWord> ListWords() override { return words; }
  std::u16string BlockedEntryOf(std::u16string_view word) override {
    std::u16string entry(word);
    while (!entry.empty() && (entry.back() == u' ' || entry.back() == u'.')) entry.pop_back();
    return entry;
  }
  std::vector<int32_t> DeleteBlocked(std::u16string_view entry) override {
    std::vector<int32_t> gone;
    for (size_t i = 0; i < words.size(); ++i)
      if (BlockedEntryOf(words[i].Text) == entry) gone.push_back(int32_t(i));
    for (auto at = gone.rbegin(); at != gone.rend(); ++at) words.erase(words.begin() + *at);
    return gone;
  }
  void ClearDictionary() override { words.clear(); }
};

TEST_F(DialogKeysTest, TheWordListBlocksTheWordFoundByTypingAndEscapeClosesIt) {
  TFakeWords words;
  TRemWordsDlg dialog(words);
  TranslateComponent(Translator(), &dialog);
  dialog.SetBlockedWords(u"");
  const auto front = InFront(L"TRemWordsDlg.UnicodeClass");
  std::vector<HWND> order;
  auto next = [&](TUniWinControl* at, const wchar_t* keys) {
    return ModalDriver::Step{Both(front, FocusIn(at)), [&order, keys] {
                               order.push_back(GetFocus());
                               XKeys(keys);
                             }};
  };
  ModalDriver driver({
      {Both(front, FocusIn(dialog.FindEdit)),
       [&] {
         order.push_back(GetFocus());
         XKeys(L"c o");
       }},
      // Two letters select the word; "Block" waits for a third.
      {[&] { return dialog.WordList->ItemIndex() == 1 && !IsWindowEnabled(dialog.BlockBtn->Handle()); },
       [] { XKeys(L"n"); }},
      {[&] { return IsWindowEnabled(dialog.BlockBtn->Handle()) != FALSE; }, [] { XKeys(L"alt+b"); }},
      // Blocked: the list lost both forms of the word, the blocked words
      // show, and the find edit is empty with the keyboard again.
      {Both(FocusIn(dialog.FindEdit),
            [&] { return IsWindowVisible(dialog.BlockedMemo->Handle()) && dialog.FindEdit->Caption().empty(); }),
       [] { XKeys(L"Tab"); }},
      next(dialog.BlockedMemo, L"Tab"),
      next(dialog.ClearDictBtn, L"Tab"),
      next(dialog.ClearBlockedBtn, L"Tab"),
      next(dialog.CloseBtn, L"Tab"),
      next(dialog.WordList, L"alt+k"),
      next(dialog.BlockedMemo, L"Escape"),
  });
  EXPECT_TRUE(dialog.Execute(nullptr));
  EXPECT_TRUE(driver.Done());
  EXPECT_EQ(order.size(), 7u);
  EXPECT_EQ(dialog.BlockedWords(), u"contract");
  ASSERT_EQ(words.words.size(), 2u);
  EXPECT_EQ(words.words[0].Text, u"arrive ");
  EXPECT_EQ(words.words[1].Text, u"Friday.");
  EXPECT_EQ(dialog.DictLabel->Caption(), L"&Dictionary (2 words):");
}

// Runs the program's own message handling (its dialog keys included) until
// `done` holds; false after `ms`.
bool ProgramPumpUntil(const std::function<bool()>& done, DWORD ms) {
  const ULONGLONG end = GetTickCount64() + ms;
  while (!done()) {
    if (GetTickCount64() >= end) return false;
    Application().ProcessMessages();
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
  }
  return true;
}

// The tool windows take the keyboard when the user clicks them: Tab goes
// through their controls in reading order, a label's mnemonic reaches its
// list, and Escape hides them.
TEST_F(DialogKeysTest, TheToolBarAndTheMonitorTabThroughTheirControlsAndEscapeHidesThem) {
  auto walk = [](TToolWindow& window, const std::vector<std::pair<const wchar_t*, TUniWinControl*>>& steps) {
    window.ShowTool();
    // As a click on it would, the window becomes the active one.
    SetForegroundWindow(window.Handle());
    ASSERT_TRUE(GiveXFocus(window.Handle()));
    ASSERT_TRUE(ProgramPumpUntil([&] { return GetForegroundWindow() == window.Handle() && GetFocus() != nullptr; }, 20000));
    for (const auto& [keys, expected] : steps) {
      ASSERT_TRUE(XKeys(keys));
      const bool reached = ProgramPumpUntil(FocusIn(expected), 20000);
      ASSERT_TRUE(reached) << "after " << Utf8Of(keys) << " the focus is in " << Utf8Of(WindowText(GetFocus()))
                           << " (" << Utf8Of(ClassOf(GetFocus())) << ")";
    }
    ASSERT_TRUE(XKeys(L"Escape"));
    EXPECT_TRUE(ProgramPumpUntil([&] { return !IsWindowVisible(window.Handle()); }, 20000)) << "Escape hides it";
  };
  {
    TAutoLearnTool tool(nullptr);
    tool.SetStoredBounds({40, 40, 623, 485});
    tool.PrecisionBar->SetFocus();
    walk(tool, {{L"Tab", tool.InsideCheck},
                {L"Tab", tool.CountEdit},
                {L"Tab", tool.SettingsBtn},
                {L"Tab", tool.LearnBtn},
                {L"Tab", tool.ClearBtn},
                {L"Tab", tool.WordList},
                {L"Tab", tool.TextView},
                {L"Tab", tool.SentenceView},
                {L"Tab", tool.HistoryList},
                {L"Tab", tool.DebugList},
                {L"Tab", tool.PrecisionBar},
                {L"alt+h", tool.HistoryList},
                {L"alt+w", tool.WordList}});
  }
  {
    TAutoMon monitor;
    monitor.SetStoredBounds({40, 40, 434, 657});
    monitor.Lists[0]->SetFocus();
    walk(monitor, {{L"Tab", monitor.Lists[1]},
                   {L"Tab", monitor.Lists[2]},
                   {L"Tab", monitor.Lists[3]},
                   {L"Tab", monitor.Lists[0]},
                   {L"alt+o", monitor.Lists[3]},
                   {L"alt+s", monitor.Lists[1]}});
  }
}

}  // namespace
}  // namespace qym::test
