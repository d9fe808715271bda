// Panels, images, radio groups, control bars, glyph buttons and check list
// boxes under Wine: each is a Unicode window of its "<class>.UnicodeClass"
// class that shows "Grüße, 世界 ✓ 😀" and gives it back through the W
// messages; radio groups lay out and limit their choice; check list boxes
// keep their states when made again and turn them with Space and the mouse.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <memory>

#include "sample_panels_form.h"
#include "support/win32/window_layer_support.h"

namespace qym::test {
namespace {

std::wstring ListItemText(HWND list, int index) {
  const LRESULT length = SendMessageW(list, LB_GETTEXTLEN, WPARAM(index), 0);
  std::wstring text(size_t(length > 0 ? length : 0) + 1, L'\0');
  SendMessageW(list, LB_GETTEXT, WPARAM(index), reinterpret_cast<LPARAM>(text.data()));
  text.resize(size_t(length > 0 ? length : 0));
  return text;
}

RECT ChildRect(HWND child) {
  RECT r;
  GetWindowRect(child, &r);
  MapWindowPoints(nullptr, GetParent(child), reinterpret_cast<POINT*>(&r), 2);
  return r;
}

// Counts the presses and releases of Alt this thread reads from its queue
// while it lives.
class AltReleaseWatch {
 public:
  AltReleaseWatch() {
    presses = releases = 0;
    hook_ = SetWindowsHookExW(WH_KEYBOARD, &Proc, nullptr, GetCurrentThreadId());
  }
  ~AltReleaseWatch() {
    if (hook_) UnhookWindowsHookEx(hook_);
  }
  AltReleaseWatch(const AltReleaseWatch&) = delete;
  AltReleaseWatch& operator=(const AltReleaseWatch&) = delete;
  bool Set() const { return hook_ != nullptr; }
  static inline int presses = 0, releases = 0;

 private:
  static LRESULT CALLBACK Proc(int code, WPARAM key, LPARAM flags) {
    // Bit 31: the key goes up. HC_NOREMOVE: only peeked at, read later.
    if (code == HC_ACTION && (key == VK_MENU || key == VK_LMENU || key == VK_RMENU))
      ++((flags & (LPARAM(1) << 31)) ? releases : presses);
    return CallNextHookEx(nullptr, code, key, flags);
  }
  HHOOK hook_ = nullptr;
};

class PanelsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    form_ = std::make_unique<TPanelsForm>();
    form_->Show();
    PumpForms([] { return false; }, 50);
  }
  // Real keys need the form in front.
  bool Keys() {
    if (!HasUnixTool(L"xdotool")) return false;
    // A form that does not come to the front fails the test, not skips it.
    EXPECT_TRUE(Foreground(*form_)) << KeyboardReport();
    return true;
  }
  std::unique_ptr<TPanelsForm> form_;
};

TEST_F(PanelsTest, EveryControlIsAUnicodeWindowOfItsClassAndGivesBackItsTexts) {
  const std::vector<TUniWinControl*> controls = Descendants(*form_);
  ASSERT_EQ(controls.size(), 20u);  // with the radio group's four buttons
  for (TUniWinControl* control : controls) {
    ASSERT_TRUE(control->HandleAllocated()) << Utf8(control->ClassName());
    EXPECT_EQ(ClassOf(control->WindowHandle()), control->ClassName() + L".UnicodeClass");
    EXPECT_TRUE(IsWindowUnicode(control->WindowHandle())) << Utf8(control->ClassName());
  }
  EXPECT_EQ(WindowText(form_->panel->WindowHandle()), kWorld);
  EXPECT_EQ(WindowText(form_->radioGroup->WindowHandle()), L"&Radio group " + kWorld);
  ASSERT_EQ(form_->radioGroup->ButtonCount(), 4);
  EXPECT_EQ(WindowText(form_->radioGroup->Buttons(0).WindowHandle()), kWorld);
  EXPECT_EQ(BaseClassName(form_->radioGroup->Buttons(0).WindowHandle()), L"BUTTON");
  EXPECT_EQ(WindowText(form_->speed->WindowHandle()), L"&Speed " + kWorld);
  EXPECT_EQ(WindowText(form_->bitBtn->WindowHandle()), L"&Bitmap " + kWorld);
  EXPECT_EQ(WindowText(form_->barEdit->WindowHandle()), kWorld);
  EXPECT_EQ(ListItemText(form_->checks->WindowHandle(), 0), L"Header " + kWorld);
  EXPECT_EQ(ListItemText(form_->checks->WindowHandle(), 1), kWorld);
  EXPECT_EQ(form_->image->Picture().Width(), 48);
  // The bitmap button's glyph: one image for each look of a push button.
  BUTTON_IMAGELIST images{};
  ASSERT_TRUE(SendMessageW(form_->bitBtn->WindowHandle(), BCM_GETIMAGELIST, 0, reinterpret_cast<LPARAM>(&images)));
  ASSERT_NE(images.himl, nullptr);
  EXPECT_EQ(ImageList_GetImageCount(images.himl), 6);
  // The control bar holds its controls in a row of bands, behind grips.
  const RECT edit = ChildRect(form_->barEdit->WindowHandle());
  const RECT button = ChildRect(form_->barButton->WindowHandle());
  EXPECT_GT(edit.left, 0);
  EXPECT_GT(button.left, edit.right);
  EXPECT_EQ(edit.top, button.top);
}

// The columns where a panel's caption has ink, and the rows: drawn into a
// bitmap as the panel paints itself.
struct Ink {
  int left = INT_MAX, right = -1, top = INT_MAX, bottom = -1;
};

Ink CaptionInk(TUniPanel& panel) {
  RECT client;
  GetClientRect(panel.WindowHandle(), &client);
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, client.right, client.bottom);
  HGDIOBJ old = SelectObject(dc, bitmap);
  SendMessageW(panel.WindowHandle(), WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT);
  // Inside the bevel, whatever is not the panel's colour is the caption.
  const COLORREF fill = GetPixel(dc, client.right / 2, 3);
  Ink ink;
  for (int y = 3; y < client.bottom - 3; ++y)
    for (int x = 3; x < client.right - 3; ++x)
      if (GetPixel(dc, x, y) != fill) {
        ink.left = std::min(ink.left, x);
        ink.right = std::max(ink.right, x);
        ink.top = std::min(ink.top, y);
        ink.bottom = std::max(ink.bottom, y);
      }
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
  ReleaseDC(nullptr, screen);
  return ink;
}

TEST_F(PanelsTest, APanelDrawsItsCaptionAtItsAlignmentCentredOnTheHeightOfW) {
  TUniPanel& panel = form_->Add<TUniPanel>();
  panel.SetBounds(12, 330, 300, 40);
  panel.SetParentBackground(false);
  panel.SetColor(TColor(RGB(255, 255, 255)));
  panel.SetCaption(L"Wide " + kWorld);
  panel.Handle();
  RECT client;
  GetClientRect(panel.WindowHandle(), &client);
  const int bevel = panel.Scaled(1);
  for (TAlignment alignment : {taLeftJustify, taCenter, taRightJustify}) {
    SCOPED_TRACE(int(alignment));
    panel.SetAlignment(alignment);
    const Ink ink = CaptionInk(panel);
    ASSERT_GE(ink.right, 0) << "no caption drawn";
    const int width = ink.right - ink.left + 1;
    switch (alignment) {
      case taLeftJustify: EXPECT_LE(ink.left, bevel + 3); break;
      case taRightJustify: EXPECT_GE(ink.right, client.right - bevel - 6); break;
      case taCenter: EXPECT_NEAR(ink.left + width / 2, client.right / 2, 3); break;
    }
    // The ink sits in the middle, give or take the descenders.
    EXPECT_NEAR((ink.top + ink.bottom) / 2, client.bottom / 2, 3);
  }
}

TEST_F(PanelsTest, ARadioGroupPlacesItsButtonsTopDownInColumnsBelowItsCaption) {
  TUniRadioGroup& group = *form_->radioGroup;
  group.SetBounds(12, 90, 100, 75);
  group.SetColumns(1);
  group.Items().Clear();
  for (const char16_t* item : {u"a", u"b", u"c"}) group.Items().Add(item);
  if (group.Dpi() != 96) GTEST_SKIP() << "the row positions are given at 96 dpi";
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, MessageFont(96));
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  if (metrics.tmHeight != 13) GTEST_SKIP() << "the message font is " << metrics.tmHeight << " pixels high, not 13";
  // Rows 3, free height 57, row height 19, top margin 14.
  const int tops[] = {14, 33, 52};
  for (int i = 0; i < 3; ++i) {
    const RECT r = ChildRect(group.Buttons(i).WindowHandle());
    EXPECT_EQ(r.top, tops[i]) << i;
    EXPECT_EQ(r.bottom - r.top, 19) << i;
    EXPECT_EQ(r.left, 8) << i;
  }
  // Five in two columns: the second column starts at 8 + (width - 10) / 2.
  group.SetBounds(12, 90, 210, 75);
  group.Items().Add(u"d");
  group.Items().Add(u"e");
  group.SetColumns(2);
  EXPECT_EQ(ChildRect(group.Buttons(3).WindowHandle()).left, 108);
  EXPECT_EQ(ChildRect(group.Buttons(3).WindowHandle()).top, 14);
  EXPECT_EQ(ChildRect(group.Buttons(2).WindowHandle()).left, 8);
}

TEST_F(PanelsTest, ARadioGroupsColumnsAndChoiceStayInTheirLimitsAndFollowItsButtons) {
  TUniRadioGroup& group = *form_->radioGroup;
  const auto checkedButtons = [&] {
    std::vector<int> on;
    for (int i = 0; i < group.ButtonCount(); ++i)
      if (SendMessageW(group.Buttons(i).WindowHandle(), BM_GETCHECK, 0, 0) == BST_CHECKED) on.push_back(i);
    return on;
  };
  group.SetColumns(0);
  EXPECT_EQ(group.Columns(), 1);
  group.SetColumns(20);
  EXPECT_EQ(group.Columns(), 16);
  form_->radioClicks = 0;
  group.SetItemIndex(7);
  EXPECT_EQ(group.ItemIndex(), 3);
  EXPECT_EQ(checkedButtons(), std::vector<int>{3});
  EXPECT_EQ(form_->radioClicks, 1);  // a change made by the program is reported too
  group.SetItemIndex(-5);
  EXPECT_EQ(group.ItemIndex(), -1);
  EXPECT_EQ(checkedButtons(), std::vector<int>{});
  // Removing the chosen last item chooses the new last one.
  group.SetItemIndex(3);
  group.Items().Delete(3);
  EXPECT_EQ(group.ItemIndex(), 2);
  EXPECT_EQ(group.ButtonCount(), 3);
  // A click on a button chooses its item, once.
  form_->radioClicks = 0;
  SendMessageW(group.Buttons(1).WindowHandle(), BM_CLICK, 0, 0);
  EXPECT_EQ(group.ItemIndex(), 1);
  EXPECT_EQ(checkedButtons(), std::vector<int>{1});
  EXPECT_EQ(form_->radioClicks, 1);
  SendMessageW(group.Buttons(1).WindowHandle(), BM_CLICK, 0, 0);
  EXPECT_EQ(form_->radioClicks, 1);
  // Only the chosen button is a tab stop.
  EXPECT_TRUE(GetWindowLongPtrW(group.Buttons(1).WindowHandle(), GWL_STYLE) & WS_TABSTOP);
  EXPECT_FALSE(GetWindowLongPtrW(group.Buttons(0).WindowHandle(), GWL_STYLE) & WS_TABSTOP);
  // New items get buttons with their texts.
  group.Items().Put(0, FromW(kWorld + L" again"));
  EXPECT_EQ(WindowText(group.Buttons(0).WindowHandle()), kWorld + L" again");
}

TEST_F(PanelsTest, TheArrowKeysMoveARadioGroupsChoice) {
  if (!Keys()) GTEST_SKIP() << "types real X keys with xdotool under Wine";
  TUniRadioGroup& group = *form_->radioGroup;
  ASSERT_EQ(group.ItemIndex(), 0);
  form_->radioClicks = 0;
  // The group's mnemonic reaches its chosen button.
  const AltReleaseWatch alt;
  ASSERT_TRUE(alt.Set());
  ASSERT_TRUE(XKeys(L"alt+r"));
  // This thread has read Alt's release before the arrow: otherwise the
  // arrow comes as a system key of the chord. One pump may read the whole
  // chord, so the release is counted as it is read, not looked for between
  // pumps.
  ASSERT_TRUE(PumpForms([&] { return AltReleaseWatch::releases > 0; }, 20000))
      << "Alt pressed " << AltReleaseWatch::presses << " times, released " << AltReleaseWatch::releases
      << " times; " << KeyboardReport();
  ASSERT_TRUE(PumpForms([&] { return FocusedControl() == &group.Buttons(0); }, 20000)) << KeyboardReport();
  ASSERT_TRUE(XKeys(L"Down"));
  EXPECT_TRUE(PumpForms([&] { return group.ItemIndex() == 1; }, 20000))
      << "chosen " << group.ItemIndex() << "; " << KeyboardReport();
  EXPECT_EQ(form_->radioClicks, 1);
}

TEST_F(PanelsTest, ACheckListBoxKeepsItsItemsAndTheirStatesWhenMadeAgain) {
  TUniCheckListBox& checks = *form_->checks;
  int object = 7;
  checks.Items().PutObject(4, &object);
  const HWND before = checks.WindowHandle();
  for (int round = 0; round < 2; ++round) {
    // Made again, and made again with another style.
    if (round == 0) checks.RecreateWnd();
    if (round == 1) checks.SetSorted(false), checks.SetMultiSelect(true);
    EXPECT_NE(checks.WindowHandle(), before);
    ASSERT_EQ(checks.Items().Count(), 5);
    EXPECT_EQ(ListItemText(checks.WindowHandle(), 1), kWorld);
    EXPECT_TRUE(checks.Header(0));
    EXPECT_EQ(checks.State(1), cbChecked);
    EXPECT_EQ(checks.State(2), cbGrayed);
    EXPECT_FALSE(checks.ItemEnabled(3));
    EXPECT_EQ(checks.State(3), cbChecked);
    EXPECT_TRUE(checks.ItemEnabled(4));
    EXPECT_EQ(checks.State(4), cbUnchecked);
    EXPECT_FALSE(checks.Header(4));
    // The item's own object stays its own.
    EXPECT_EQ(checks.Items().GetObject(4), &object);
    EXPECT_EQ(SendMessageW(checks.WindowHandle(), LB_GETITEMDATA, 4, 0), reinterpret_cast<LRESULT>(&object));
  }
}

TEST_F(PanelsTest, SpaceTurnsACheckListItemButNotAHeaderOrADisabledOne) {
  if (!Keys()) GTEST_SKIP() << "types real X keys with xdotool under Wine";
  TUniCheckListBox& checks = *form_->checks;
  ASSERT_TRUE(XKeys(L"alt+h"));
  ASSERT_TRUE(PumpForms([&] { return FocusedControl() == &checks; })) << KeyboardReport();
  ASSERT_EQ(checks.ItemIndex(), 1);
  // Checked, then grayed (grayed is allowed), then unchecked, then checked.
  const TCheckBoxState turns[] = {cbGrayed, cbUnchecked, cbChecked};
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(XKeys(L"space"));
    EXPECT_TRUE(PumpForms([&] { return checks.State(1) == turns[i]; }))
        << i << ": the item's state is " << int(checks.State(1)) << "; " << KeyboardReport();
    EXPECT_EQ(form_->checkClicks, i + 1);
  }
  // The disabled item and the header do not turn. End comes after the
  // last Space: once the last item is selected, that Space was handled.
  ASSERT_TRUE(XKeys(L"Down Down space Home space End"));
  ASSERT_TRUE(PumpForms([&] { return checks.ItemIndex() == checks.Items().Count() - 1; }))
      << "selected: " << checks.ItemIndex() << "; " << KeyboardReport();
  EXPECT_EQ(checks.State(3), cbChecked);
  EXPECT_EQ(checks.State(0), cbUnchecked);
  EXPECT_EQ(form_->checkClicks, 3);
}

TEST_F(PanelsTest, AClickOnAnItemsCheckBoxTurnsIt) {
  if (!Keys()) GTEST_SKIP() << "clicks with xdotool under Wine";
  TUniCheckListBox& checks = *form_->checks;
  RECT item;
  SendMessageW(checks.WindowHandle(), LB_GETITEMRECT, 4, reinterpret_cast<LPARAM>(&item));
  ASSERT_TRUE(XClick(checks.WindowHandle(), item.left + checks.Scaled(8), (item.top + item.bottom) / 2));
  EXPECT_TRUE(PumpForms([&] { return checks.State(4) == cbChecked; }));
  EXPECT_EQ(form_->checkClicks, 1);
  // A click on the text only selects.
  ASSERT_TRUE(XClick(checks.WindowHandle(), item.left + checks.Scaled(100), (item.top + item.bottom) / 2));
  PumpForms([] { return false; }, 200);
  EXPECT_EQ(checks.State(4), cbChecked);
  EXPECT_EQ(form_->checkClicks, 1);
}

TEST_F(PanelsTest, SpeedButtonsClickByMouseAndMnemonicWithoutTakingTheFocus) {
  if (!Keys()) GTEST_SKIP() << "clicks with xdotool under Wine";
  const HWND focus = GetFocus();
  RECT r;
  GetClientRect(form_->speed->WindowHandle(), &r);
  ASSERT_TRUE(XClick(form_->speed->WindowHandle(), r.right / 2, r.bottom / 2));
  ASSERT_TRUE(PumpForms([&] { return form_->speedClicks == 1; }));
  EXPECT_EQ(GetFocus(), focus);
  EXPECT_EQ(form_->speed->State(), bsUp);
  ASSERT_TRUE(XKeys(L"alt+s"));
  EXPECT_TRUE(PumpForms([&] { return form_->speedClicks == 2; }));
  // One button of a group stays down.
  ASSERT_TRUE(form_->flat1->Down());
  GetClientRect(form_->flat2->WindowHandle(), &r);
  ASSERT_TRUE(XClick(form_->flat2->WindowHandle(), r.right / 2, r.bottom / 2));
  EXPECT_TRUE(PumpForms([&] { return form_->flat2->Down(); }));
  EXPECT_FALSE(form_->flat1->Down());
  EXPECT_EQ(form_->flat2->State(), bsExclusive);
  // The bitmap button's mnemonic clicks it.
  ASSERT_TRUE(XKeys(L"alt+b"));
  EXPECT_TRUE(PumpForms([&] { return form_->bitClicks == 1; }));
}

}  // namespace
}  // namespace qym::test
