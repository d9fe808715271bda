// The window layer under Wine: a form with one control of each kind shows
// "Grüße, 世界 ✓ 😀" everywhere and gives it back unchanged through the W
// messages; every window is of a "<class>.UnicodeClass" class; windows made
// again keep what they held.
#include <gtest/gtest.h>

#include <windows.h>
// After windows.h.
#include <commctrl.h>

#include <memory>

#include "../memo_cases.h"
#include "../sample_form.h"
#include "controls/unicode/uni_hint_window.h"
#include "controls/unicode/uni_errors.h"
#include "controls/unicode/window_items.h"
#include "support/win32/window_layer_support.h"

namespace qym::test {
namespace {

// Reads one item's text straight from the window, past the control's own methods; list picks the
// LB_ messages, otherwise the CB_ ones are sent.
std::wstring ItemText(HWND window, bool list, int index) {
  const LRESULT length = SendMessageW(window, list ? LB_GETTEXTLEN : CB_GETLBTEXTLEN, WPARAM(index), 0);
  // One character more than the length, for the terminating null that the message writes too. A
  // failed length query gives -1, which counts as 0 and ends as an empty string.
  std::wstring text(size_t(length > 0 ? length : 0) + 1, L'\0');
  SendMessageW(window, list ? LB_GETTEXT : CB_GETLBTEXT, WPARAM(index), reinterpret_cast<LPARAM>(text.data()));
  text.resize(size_t(length > 0 ? length : 0));
  return text;
}

class SampleFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    form_ = std::make_unique<TSampleForm>();
    form_->Show();
    // The condition is never true, so the pump runs out its limit of 50 and the messages from
    // showing the form are handled before the test body starts.
    PumpForms([] { return false; }, 50);
  }
  // GoogleTest makes a new fixture for every test, so each one starts with a form of its own and
  // may change it freely.
  std::unique_ptr<TSampleForm> form_;
};

TEST_F(SampleFormTest, EveryWindowIsOfItsUnicodeClassAndAUnicodeWindow) {
  EXPECT_EQ(ClassOf(form_->Handle()), L"TSampleForm.UnicodeClass");
  EXPECT_TRUE(IsWindowUnicode(form_->Handle()));
  const std::vector<TUniWinControl*> controls = Descendants(*form_);
  // Asserted before the loop, which would pass without checking anything on an empty list. A
  // control added to or taken from the sample form changes this number.
  ASSERT_EQ(controls.size(), 14u);
  for (TUniWinControl* control : controls) {
    const std::wstring name = ClassOf(control->WindowHandle());
    EXPECT_EQ(name, control->ClassName() + L".UnicodeClass");
    EXPECT_TRUE(name.ends_with(L".UnicodeClass")) << Utf8(name);
    EXPECT_TRUE(IsWindowUnicode(control->WindowHandle())) << Utf8(name);
    // The system class it stands on answers for it.
    EXPECT_FALSE(BaseClassName(control->WindowHandle()).ends_with(L".UnicodeClass"));
  }
  EXPECT_EQ(BaseClassName(form_->edit->WindowHandle()), L"EDIT");
  EXPECT_EQ(BaseClassName(form_->list->WindowHandle()), L"LISTBOX");
  // A second form of the class uses the same registration.
  TSampleForm second;
  // This form is never shown; Handle() alone gives its window. The fixture's form is still alive,
  // so the class is in use while the second window is made.
  EXPECT_EQ(ClassOf(second.Handle()), L"TSampleForm.UnicodeClass");
}

TEST_F(SampleFormTest, EveryCaptionTextItemAndMenuEntryReadsBackUnchanged) {
  EXPECT_EQ(WindowText(form_->Handle()), kWorld);
  EXPECT_EQ(WindowText(form_->edit->WindowHandle()), kWorld);
  EXPECT_EQ(WindowText(form_->combo->WindowHandle()), kWorld);
  EXPECT_EQ(ItemText(form_->combo->WindowHandle(), false, 0), kWorld);
  EXPECT_EQ(ItemText(form_->list->WindowHandle(), true, 0), kWorld);
  // The window holds the lines joined by CR LF, while Lines().Get(0) below gives the first one
  // without its line break.
  EXPECT_EQ(WindowText(form_->memo->WindowHandle()), kWorld + L"\r\nsecond line");
  EXPECT_EQ(WindowText(form_->nameLabel->WindowHandle()), L"&Name: " + kWorld);
  EXPECT_EQ(WindowText(form_->group->WindowHandle()), L"&Group: " + kWorld);
  EXPECT_EQ(WindowText(form_->check->WindowHandle()), L"&Check: " + kWorld);
  EXPECT_EQ(WindowText(form_->radio1->WindowHandle()), kWorld);
  EXPECT_EQ(WindowText(form_->ok->WindowHandle()), kWorld);
  EXPECT_EQ(form_->memo->Lines().Get(0), FromW(kWorld));
  // The menu entry: its caption, a tab and its shortcut.
  HMENU file = GetSubMenu(GetMenu(form_->Handle()), 0);
  ASSERT_NE(file, nullptr);
  wchar_t entry[256] = {};
  GetMenuStringW(file, 0, entry, 256, MF_BYPOSITION);
  EXPECT_EQ(std::wstring(entry), kWorld + L"\tShift+Ctrl+A");
  // The menu bar shows no shortcut texts.
  GetMenuStringW(GetMenu(form_->Handle()), 0, entry, 256, MF_BYPOSITION);
  EXPECT_EQ(std::wstring(entry), L"&File");
  // And a click of it comes back to the entry.
  SendMessageW(form_->Handle(), WM_COMMAND, MAKEWPARAM(form_->menuEntry->Command(), 0), 0);
  // The message has 0 in its high word and no control window, the shape of a menu choice.
  // SendMessageW returns only once it has been handled, so the count can be read at once.
  EXPECT_EQ(form_->menuClicks, 1);
}

TEST_F(SampleFormTest, TheMouseOverAControlShowsItsShortHintAndMakesTheLongOneTheApplicationsHint) {
  if (!HasUnixTool(L"xdotool")) GTEST_SKIP() << "moves the X pointer with xdotool under Wine";
  ASSERT_TRUE(Foreground(*form_));
  RECT r;
  GetWindowRect(form_->list->WindowHandle(), &r);
  // The point lies 30 right of the list's left edge and 10 above its bottom, so the pointer rests
  // inside the list.
  ASSERT_TRUE(StartUnixTool(L"xdotool", L"mousemove " + std::to_wstring(r.left + 30) + L" " +
                                            std::to_wstring(r.bottom - 10)));
  // Asked in this order because the hint window object may not exist yet, or may exist without a
  // window; WindowHandle() is reached only when both are there.
  const auto hintShown = [] {
    TUniHintWindow* hint = Application().HintWindow();
    return hint && hint->HandleAllocated() && IsWindowVisible(hint->WindowHandle());
  };
  // The hint does not come with the mouse move itself, so the loop is pumped until it shows or
  // 5000 runs out.
  ASSERT_TRUE(PumpForms(hintShown, 5000));
  EXPECT_EQ(WindowText(Application().HintWindow()->WindowHandle()), kWorld);
  EXPECT_EQ(Application().Hint(), kWorld + L" (long)");
  // The menu entry's long hint while it is selected.
  SendMessageW(form_->Handle(), WM_MENUSELECT, MAKEWPARAM(form_->menuEntry->Command(), MF_STRING),
               reinterpret_cast<LPARAM>(GetSubMenu(GetMenu(form_->Handle()), 0)));
  EXPECT_EQ(Application().Hint(), kWorld);
  // Flags of 0xFFFF with a null menu are how Windows reports that the menu has closed; the hint of
  // the last entry must go then.
  SendMessageW(form_->Handle(), WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
  EXPECT_EQ(Application().Hint(), L"");
}

TEST(UnicodeWindows, TextAndHintSetBeforeTheWindowExistsReachIt) {
  TUniForm form(L"TEarlyForm", L"", WS_OVERLAPPEDWINDOW, 0, 200, 100);
  auto& edit = form.Add<TUniEdit>();
  edit.SetText(kWorld);
  edit.SetHint(L"a|b");
  // Shows that setting text and hint made no window, so the text read next comes from the control
  // itself and Show() has to hand it on.
  EXPECT_FALSE(edit.HandleAllocated());
  EXPECT_EQ(edit.Text(), kWorld);
  form.Show();
  ASSERT_TRUE(edit.HandleAllocated());
  EXPECT_EQ(WindowText(edit.WindowHandle()), kWorld);
  EXPECT_EQ(edit.Hint(), L"a|b");
}

TEST_F(SampleFormTest, WindowsMadeAgainKeepTextHintItemsSelectionAndState) {
  form_->edit->SetText(L"edited " + kWorld);
  form_->combo->SetItemIndex(2);
  form_->list->SetItemIndex(1);
  form_->check->SetChecked(true);
  // Checking the second button must clear the first, and both states are looked at again after the
  // windows are remade.
  form_->radio2->SetChecked(true);
  form_->memo->Lines().SetText(u"one\r\n" + FromW(kWorld));
  int setItemData = 0x1234;
  // Written to the window directly, past the control's Items, so the value survives only if it is
  // read back from the old window before that goes.
  SendMessageW(form_->list->WindowHandle(), LB_SETITEMDATA, 2, LPARAM(setItemData));
  const std::vector<TUniWinControl*> controls = Descendants(*form_);
  std::vector<std::wstring> texts, hints;
  for (TUniWinControl* c : controls) {
    texts.push_back(c->Text());
    hints.push_back(c->Hint());
  }
  const HWND oldEdit = form_->edit->WindowHandle();
  // All windows are made again before any is checked, so harm that one control's new window does
  // to another control shows as well.
  for (TUniWinControl* c : controls) c->RecreateWnd();
  // Without this, a RecreateWnd that did nothing would pass every check below.
  EXPECT_FALSE(IsWindow(oldEdit));
  for (size_t i = 0; i < controls.size(); ++i) {
    ASSERT_TRUE(controls[i]->HandleAllocated());
    EXPECT_EQ(WindowText(controls[i]->WindowHandle()), texts[i]) << Utf8(controls[i]->ClassName());
    EXPECT_EQ(controls[i]->Hint(), hints[i]) << Utf8(controls[i]->ClassName());
  }
  EXPECT_EQ(form_->combo->ItemIndex(), 2);
  EXPECT_EQ(form_->combo->Items().Count(), 4);
  EXPECT_EQ(form_->list->ItemIndex(), 1);
  EXPECT_EQ(form_->list->Items().Get(0), FromW(kWorld));
  EXPECT_EQ(SendMessageW(form_->list->WindowHandle(), LB_GETITEMDATA, 2, 0), setItemData);
  EXPECT_TRUE(form_->check->Checked());
  EXPECT_TRUE(form_->radio2->Checked());
  EXPECT_FALSE(form_->radio1->Checked());
  EXPECT_EQ(form_->memo->Lines().Count(), 2);
}

TEST_F(SampleFormTest, AFormMadeAgainKeepsCaptionPlaceMenuControlsAndTranslucency) {
  form_->SetAlphaBlend(true, 200);
  form_->SetCaption(L"again " + kWorld);
  RECT before;
  GetWindowRect(form_->Handle(), &before);
  const HWND old = form_->Handle();
  form_->RecreateWnd();
  ASSERT_NE(form_->Handle(), nullptr);
  EXPECT_FALSE(IsWindow(old));
  EXPECT_EQ(WindowText(form_->Handle()), L"again " + kWorld);
  RECT after;
  GetWindowRect(form_->Handle(), &after);
  EXPECT_EQ(after.left, before.left);
  // The place is compared by left edge and width, both in screen pixels, so a bounds value scaled
  // twice on the way would show here.
  EXPECT_EQ(after.right - after.left, before.right - before.left);
  EXPECT_TRUE(IsWindowVisible(form_->Handle()));
  EXPECT_NE(GetMenu(form_->Handle()), nullptr);
  // Destroying a window destroys its children, so the edit needs a new window too, this time under
  // the new form.
  EXPECT_EQ(GetParent(form_->edit->WindowHandle()), form_->Handle());
  EXPECT_EQ(WindowText(form_->edit->WindowHandle()), kWorld);
  BYTE alpha = 0;
  DWORD flags = 0;
  // The call fails for a window that is not layered, so a lost layered style stops the test here,
  // before alpha and flags are compared.
  ASSERT_TRUE(GetLayeredWindowAttributes(form_->Handle(), nullptr, &alpha, &flags));
  EXPECT_EQ(alpha, 200);
  EXPECT_TRUE(flags & LWA_ALPHA);
}

TEST_F(SampleFormTest, AComboBoxKeepsItemsSelectionAndTextThroughAStyleChangeAndAnotherParent) {
  // With no item selected the text belongs to no item, so it cannot be restored from an index and
  // has to be carried over by itself.
  form_->combo->SetItemIndex(-1);
  form_->combo->SetText(L"typed " + kWorld);
  // A combo box's kind is fixed when its window is created, so a style change needs a new window,
  // with items and text moved across.
  form_->combo->SetStyle(csSimple);
  EXPECT_EQ(form_->combo->Items().Count(), 4);
  EXPECT_EQ(form_->combo->Text(), L"typed " + kWorld);
  form_->combo->SetItemIndex(3);
  EXPECT_EQ(form_->combo->ItemIndex(), 3);
  // A drop-down list has no edit field; its text is that of the selected item, so index 3 has to
  // read as Banana.
  form_->combo->SetStyle(csDropDownList);
  EXPECT_EQ(form_->combo->Items().Count(), 4);
  EXPECT_EQ(form_->combo->ItemIndex(), 3);
  EXPECT_EQ(form_->combo->Text(), L"Banana");
  form_->combo->SetParent(*form_->group);
  EXPECT_EQ(GetParent(form_->combo->WindowHandle()), form_->group->WindowHandle());
  EXPECT_EQ(form_->combo->ItemIndex(), 3);
  EXPECT_EQ(form_->combo->Items().Get(0), FromW(kWorld));
  // A drop-down list given an index beyond its items shows none.
  form_->combo->SetItemIndex(9);
  EXPECT_EQ(form_->combo->ItemIndex(), -1);
  EXPECT_EQ(form_->combo->Text(), L"");
}

TEST_F(SampleFormTest, SettingAnEqualTextSendsNoChangeNotice) {
  // The edit already holds kWorld from the sample form, so the first SetText is an equal one. Of
  // the three calls only the second changes anything, which leaves the count at 1.
  int changes = 0;
  form_->edit->OnChange = [&](TUniWinControl&) { ++changes; };
  form_->edit->SetText(kWorld);
  EXPECT_EQ(changes, 0);
  form_->edit->SetText(L"new");
  EXPECT_EQ(changes, 1);
  form_->edit->SetText(L"new");
  EXPECT_EQ(changes, 1);
}

// A control placed at the bounds its window stands at sends the window no
// move: a layout done again, a window made at its bounds, cost nothing.
TEST_F(SampleFormTest, PlacingAWindowWhereItStandsMovesItNoMore) {
  HWND edit = form_->edit->WindowHandle();
  int moves = 0;
  // A lambda without captures, as only that converts to a plain function pointer; the counter
  // travels in the subclass's reference data instead.
  const SUBCLASSPROC count = [](HWND w, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR data) -> LRESULT {
    // SetWindowPos sends this message before the position is settled, so even a move to the same
    // place is counted, where WM_MOVE would miss it.
    if (msg == WM_WINDOWPOSCHANGING) ++*reinterpret_cast<int*>(data);
    return DefSubclassProc(w, msg, wParam, lParam);
  };
  ASSERT_TRUE(SetWindowSubclass(edit, count, 1, reinterpret_cast<DWORD_PTR>(&moves)));
  const TBounds at = form_->edit->Bounds();
  form_->edit->SetBounds(at.Left, at.Top, at.Width, at.Height);
  EXPECT_EQ(moves, 0);
  form_->edit->SetBounds(at.Left + 5, at.Top, at.Width, at.Height);
  EXPECT_EQ(moves, 1);
  RECT now{};
  GetWindowRect(edit, &now);
  // Turns the screen rectangle into the parent's client coordinates, handling the RECT as two
  // points, because the control's bounds count from its parent. Bounds are unscaled, hence
  // Scaled() on the expected side.
  MapWindowPoints(nullptr, GetParent(edit), reinterpret_cast<POINT*>(&now), 2);
  EXPECT_EQ(now.left, form_->edit->Scaled(at.Left + 5));
  EXPECT_EQ(now.right - now.left, form_->edit->Scaled(at.Width));
  // The window outlives this function and moves does not: left in place, the subclass would write
  // to a dead counter when the next position message came.
  RemoveWindowSubclass(edit, count, 1);
}

TEST_F(SampleFormTest, APasswordCharacterAboveLatin1MasksTheEdit) {
  form_->edit->SetPasswordChar(L'\u25CF');
  EXPECT_EQ(SendMessageW(form_->edit->WindowHandle(), EM_GETPASSWORDCHAR, 0, 0), 0x25CF);
  EXPECT_EQ(form_->edit->Text(), kWorld);  // the text itself stays
  form_->edit->RecreateWnd();
  // The mask is state of the old window, so the control has to set it again on the new one.
  EXPECT_EQ(SendMessageW(form_->edit->WindowHandle(), EM_GETPASSWORDCHAR, 0, 0), 0x25CF);
  form_->edit->SetPasswordChar(0);
  EXPECT_EQ(SendMessageW(form_->edit->WindowHandle(), EM_GETPASSWORDCHAR, 0, 0), 0);
}

TEST_F(SampleFormTest, SelectionIsCountedInUtf16Characters) {
  form_->edit->SetText(L"\U0001F600ab\u4E16");
  // The emoji takes two UTF-16 units, 0 and 1, so the range 2 to 4 covers exactly "ab". Counted in
  // code points it would begin at "b".
  SendMessageW(form_->edit->WindowHandle(), EM_SETSEL, 2, 4);
  EXPECT_EQ(form_->edit->SelStart(), 2);
  EXPECT_EQ(form_->edit->SelLength(), 2);
  EXPECT_EQ(form_->edit->SelText(), L"ab");
  form_->edit->SetSelText(L"\u00DF");
  EXPECT_EQ(form_->edit->Text(), L"\U0001F600\u00DF\u4E16");
}

TEST_F(SampleFormTest, MemoLinesFollowTheSystemsEdit) {
  TUniMemo& memo = *form_->memo;
  // The system's edit counts each wrapped row as a line, so with wrapping on the line numbers
  // would depend on the memo's width.
  memo.SetWordWrap(false);
  for (const MemoCase& c : MemoCases()) {
    SCOPED_TRACE(c.name);
    memo.SetText(ToW(c.before));
    // A cast to a reference throws if the lines are of another type, so the test fails here and
    // does not go on with a null pointer.
    auto& lines = dynamic_cast<TMemoLines&>(memo.Lines());
    EXPECT_EQ(RunMemoCase(lines, c), c.got);
    EXPECT_EQ(memo.Text(), ToW(c.after));
  }
  SendMessageW(memo.WindowHandle(), EM_SETLIMITTEXT, 0, 0);
  // EM_GETLINE is told its buffer size in a 16-bit word, at most 65535. The second line is one
  // character longer than that, and Get has to throw, not return a shortened text.
  memo.SetText(L"a\r\n" + std::wstring(65536, L'x'));
  EXPECT_THROW(memo.Lines().Get(1), EOutOfResources);
}

// One operation on a list that starts as a, b, c with data 1, 2, 3, and what must be left after
// it. An index of -1 means nothing is selected; Put uses only a.
struct ListCase {
  const char* name;
  int op;  // 0 Put, 1 Exchange, 2 Move
  int a, b;
  int selectedBefore;
  std::vector<std::u16string> items;
  std::vector<uintptr_t> data;
  int selectedAfter;
};

TEST_F(SampleFormTest, ListBoxPutExchangeAndMoveKeepItemDataAndTheSelection) {
  const ListCase cases[] = {
      {"PutOnTheSelected", 0, 1, 0, 1, {u"a", u"\u4E16", u"c"}, {1, 2, 3}, 1},
      {"ExchangeTheSelected", 1, 0, 2, 0, {u"c", u"b", u"a"}, {3, 2, 1}, 2},
      {"ExchangeIntoTheSelected", 1, 0, 2, 2, {u"c", u"b", u"a"}, {3, 2, 1}, 0},
      {"ExchangeOthers", 1, 0, 1, 2, {u"b", u"a", u"c"}, {2, 1, 3}, 2},
      {"MoveDown", 2, 0, 2, -1, {u"b", u"c", u"a"}, {2, 3, 1}, -1},
      {"MoveUp", 2, 2, 0, -1, {u"c", u"a", u"b"}, {3, 1, 2}, -1},
      {"MoveInPlace", 2, 1, 1, -1, {u"a", u"b", u"c"}, {1, 2, 3}, -1},
  };
  TUniListBox& list = *form_->list;
  for (const ListCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case starts from the same three items, so none depends on what the one before it left.
    list.Items().Clear();
    for (uintptr_t i = 1; i <= 3; ++i)
      list.Items().AddObject(std::u16string(1, char16_t(u'a' + i - 1)), reinterpret_cast<TListObject>(i));
    // The selection must follow its item, not its index: with 0 selected, exchanging 0 and 2
    // leaves 2 selected, and with 1 selected, exchanging others must not disturb it.
    list.SetItemIndex(c.selectedBefore);
    auto& items = dynamic_cast<TWindowItems&>(list.Items());
    // Put replaces the text only: item 1 keeps its data 2 and stays selected, although a list box
    // has no message that changes a text in place.
    if (c.op == 0) items.Put(c.a, u"\u4E16");
    if (c.op == 1) items.Exchange(c.a, c.b);
    if (c.op == 2) items.Move(c.a, c.b);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(items.Get(i), c.items[size_t(i)]);
      EXPECT_EQ(reinterpret_cast<uintptr_t>(items.GetObject(i)), c.data[size_t(i)]);
    }
    EXPECT_EQ(list.ItemIndex(), c.selectedAfter);
  }
  EXPECT_THROW(list.Items().Get(7), EStringListError);
}

TEST_F(SampleFormTest, AVirtualListBoxAsksTheApplicationForItsTexts) {
  auto& list = form_->Add<TUniListBox>();
  list.SetStyle(lbVirtual);
  list.SetBounds(12, 300, 200, 60);
  list.OnData = [](TUniCustomListBox&, int index, std::wstring& data) { data = kWorld + std::to_wstring(index); };
  list.SetCount(1000);
  // Style, bounds and count were set first; the window has to come up with all 1000 items already
  // counted.
  HWND window = list.Handle();
  EXPECT_EQ(SendMessageW(window, LB_GETCOUNT, 0, 0), 1000);
  EXPECT_EQ(ItemText(window, true, 999), kWorld + L"999");
  EXPECT_EQ(list.Items().Get(7), FromW(kWorld + L"7"));
  // Valid indexes run from 0 to 999, so 1000 is the first one past the end and must fail without a
  // text being made up for it.
  EXPECT_EQ(SendMessageW(window, LB_GETTEXTLEN, 1000, 0), LB_ERR);
  // Made again, it keeps its count and no items of its own.
  list.RecreateWnd();
  EXPECT_EQ(SendMessageW(list.WindowHandle(), LB_GETCOUNT, 0, 0), 1000);
  // With no handler there is nobody to supply a text, so even the valid index 3 answers with an
  // error.
  list.OnData = nullptr;
  EXPECT_EQ(SendMessageW(list.WindowHandle(), LB_GETTEXTLEN, 3, 0), LB_ERR);
}

TEST_F(SampleFormTest, CopyingASelectionAddsItsItemsToAnotherListControl) {
  auto& target = form_->Add<TUniListBox>();
  form_->list->SetMultiSelect(true);
  // Items 0 and 2 are selected and 1 is left out, so a copy of the whole list, or of the first
  // item only, would be noticed.
  form_->list->SetSelected(0, true);
  form_->list->SetSelected(2, true);
  form_->list->CopySelection(target);
  form_->combo->SetItemIndex(0);
  form_->combo->CopySelection(target);
  ASSERT_EQ(target.Items().Count(), 3);
  EXPECT_EQ(target.Items().Get(0), FromW(kWorld));
  EXPECT_EQ(target.Items().Get(1), u"Third item");
  // The combo's item has the same text as the target's first one and is still added: copies are
  // appended, not merged, giving 2 + 1 items.
  EXPECT_EQ(target.Items().Get(2), FromW(kWorld));
}

TEST_F(SampleFormTest, AShortWrappedLabelEndsWithTheWordsThatFit) {
  auto& label = form_->Add<TUniLabel>();
  label.SetWordWrap(true);
  label.SetAutoSize(false);
  label.SetEllipsisPosition(epEndEllipsis);
  label.SetCaption(L"alpha beta gamma delta epsilon zeta eta theta iota kappa lambda");
  label.SetBounds(12, 300, 80, 30);
  label.Handle();
  const std::wstring shown = label.ShownText();
  EXPECT_TRUE(shown.ends_with(L"...")) << Utf8(shown);
  // Together with the dots and the shorter length this pins down the cut: the text is kept from
  // its start, and whole words are lost at its end. Text() still gives the full caption.
  EXPECT_TRUE(shown.starts_with(L"alpha beta")) << Utf8(shown);
  EXPECT_LT(shown.size(), label.Text().size());
  // An empty auto-sized label is one line high.
  auto& empty = form_->Add<TUniLabel>();
  empty.Handle();
  RECT r;
  GetClientRect(empty.WindowHandle(), &r);
  // A height taken from the empty text alone would be 0; the bound of 8 only asks for room for a
  // line and leaves the exact font height open.
  EXPECT_GT(r.bottom, 8);
}

// A label that flags a fault draws its text in its own colour, and in the
// window text colour again once that is asked for.
TEST_F(SampleFormTest, ALabelDrawsItsTextInTheColourGivenIt) {
  auto& label = form_->Add<TUniLabel>();
  // Full blocks fill their cells with the text colour, giving many pixels of the pure colour,
  // where thin letters would yield mostly blended edges.
  label.SetCaption(L"\u2588\u2588\u2588\u2588 MMMM");
  label.SetBounds(12, 300, 160, 20);
  label.Handle();
  RECT r;
  GetClientRect(label.WindowHandle(), &r);
  // Has the label paint into a bitmap in memory, so windows lying over it on the screen do not
  // matter, and counts the pixels within 24 of the red.
  auto redPixels = [&] {
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    // Made to match the screen, not dc: a new memory DC holds a monochrome bitmap, and one made to
    // match it would have no red at all.
    HBITMAP bitmap = CreateCompatibleBitmap(screen, r.right, r.bottom);
    HGDIOBJ old = SelectObject(dc, bitmap);
    SendMessageW(label.WindowHandle(), WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT);
    int red = 0;
    for (int x = 0; x < r.right; ++x)
      for (int y = 0; y < r.bottom; ++y) red += Near(GetPixel(dc, x, y), RGB(0xC0, 0, 0), 24);
    // A bitmap cannot be deleted while it is selected into a DC, so the old one goes back in
    // first.
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    return red;
  };
  // Counted before the colour is set, so that red found later can only come from SetFontColor.
  EXPECT_EQ(redPixels(), 0);
  label.SetFontColor(RGB(0xC0, 0, 0));
  EXPECT_TRUE(label.HasFontColor());
  EXPECT_GT(redPixels(), 20);
  // With true as the second argument the 0 is not taken as black: the label gives up its own
  // colour, as HasFontColor() confirms.
  label.SetFontColor(0, true);
  EXPECT_FALSE(label.HasFontColor());
  EXPECT_EQ(redPixels(), 0);
}

TEST_F(SampleFormTest, ACheckBoxChangedByTheProgramRunsItsClick) {
  int clicks = 0;
  // Of the three calls the middle one changes nothing: unchecked to checked, checked again, then
  // unchecked makes two clicks, not three.
  form_->check->OnClick = [&](TUniWinControl&) { ++clicks; };
  form_->check->SetChecked(true);
  form_->check->SetChecked(true);
  form_->check->SetChecked(false);
  EXPECT_EQ(clicks, 2);
  EXPECT_EQ(SendMessageW(form_->check->WindowHandle(), BM_GETCHECK, 0, 0), BST_UNCHECKED);
}

}  // namespace
}  // namespace qym::test
