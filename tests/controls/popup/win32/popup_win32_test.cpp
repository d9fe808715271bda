// The popup menu's windows under Wine with real X keyboard and mouse
// events: topmost tool windows that never take the activation from the
// program in front, a focused menu walked by the key table, the mouse on a
// scroll button and resting on a row, tool-bar mode with its caption and
// system menu, the modal choice, and what the active form hears of the
// layer's own popup menus.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "support/win32/window_layer_support.h"
#include "support/win32/paste_harness.h"
#include "controls/popup/win32/popup_windows.h"
#include "controls/unicode/uni_menus.h"

namespace qym::test {
namespace {

using popup::TExMenuItem;
using popup::TExPopupMenu;

TExMenuItem* Entry(TExMenuItem& parent, const std::u16string& text) {
  auto entry = std::make_unique<TExMenuItem>();
  entry->SetColumnText(0, text);
  return parent.Add(std::move(entry));
}

std::string Selected(const TExMenuItem& item) {
  const TExMenuItem* e = item.SelectedEntry();
  if (!e) return "<none>";
  const std::u16string t = e->GetColumnText(0);
  return std::string(t.begin(), t.end());
}

bool XMouse(const std::wstring& args) { return StartUnixTool(L"xdotool", args); }
std::wstring At(int x, int y) { return std::to_wstring(x) + L" " + std::to_wstring(y); }

// A form of the test in front, and a menu of "Alpha", "Bravo", "Charlie"
// (with "Inner 1", "Inner 2"), "Delta", "Echo", "Foxtrot".
class PopupWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HasUnixTool(L"xdotool")) GTEST_SKIP() << "types real X keyboard and mouse events with xdotool under Wine";
    host.Show();
    SetWindowPos(host.Handle(), nullptr, 600, 500, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    ASSERT_TRUE(Foreground(host));
    TExMenuItem& root = menu.Items();
    for (const char16_t* t : {u"Alpha", u"Bravo", u"Charlie", u"Delta", u"Echo", u"Foxtrot"}) Entry(root, t);
    Entry(*root.Child(2), u"Inner 1");
    Entry(*root.Child(2), u"Inner 2");
    menu.OnHide = [this](TExPopupMenu&, popup::THideReason r) { hides.push_back(r); };
  }
  void TearDown() override { menu.ClosePopup(popup::hrReplaced); }
  HWND First() { return reinterpret_cast<HWND>(menu.Items().GetWindowHandle()); }
  RECT RectOf(HWND w) {
    RECT r{};
    GetWindowRect(w, &r);
    return r;
  }
  // The screen centre of a row of a window without scroll buttons.
  POINT RowCentre(const TExMenuItem& item, int row) {
    const RECT r = RectOf(reinterpret_cast<HWND>(item.GetWindowHandle()));
    const int h = item.Rows()[size_t(row)]->EntryHeight();
    return {(r.left + r.right) / 2, item.RowScreenTop(row) + h / 2};
  }

  TUniForm host{L"TPopupHostForm", L"Popup host", WS_OVERLAPPEDWINDOW, 0, 200, 100};
  popup::TWin32PopupSystem system;
  TExPopupMenu menu{system};
  std::vector<popup::THideReason> hides;
};

TEST_F(PopupWindows, AreTopmostToolWindowsThatLeaveTheActivationWhereItIs) {
  // Another program is in front: the menu of typing leaves it there. The
  // menu stands beside that program's window (under Wine its X window may
  // rise above a topmost one of another process, and take the mouse).
  PasteTarget other(false);
  ASSERT_TRUE(other.Ready()) << other.Describe();
  RECT front{};
  GetWindowRect(other.Window(), &front);
  menu.Popup(front.right + 20, front.top, 1, 0);
  const HWND w = First();
  ASSERT_NE(w, nullptr);
  const LONG_PTR ex = GetWindowLongPtrW(w, GWL_EXSTYLE);
  EXPECT_TRUE(ex & WS_EX_TOPMOST);
  EXPECT_TRUE(ex & WS_EX_TOOLWINDOW);
  EXPECT_TRUE(ex & WS_EX_NOACTIVATE);
  EXPECT_FALSE(GetWindowLongPtrW(w, GWL_STYLE) & WS_CAPTION);
  EXPECT_EQ(ClassOf(w), L"TExForm.UnicodeClass");
  EXPECT_TRUE(IsWindowVisible(w));
  PumpForms([] { return false; }, 0);
  EXPECT_EQ(GetForegroundWindow(), other.Window());
  // A real click on "Delta" chooses it; the other window stays active.
  std::vector<std::string> clicked;
  menu.Items().Child(3)->OnClick = [&](TExMenuItem&) { clicked.push_back(Selected(menu.Items())); };
  const POINT delta = RowCentre(menu.Items(), 3);
  bool selected = false;
  for (int attempt = 0; attempt < 10 && !selected; ++attempt) {
    ASSERT_TRUE(XMouse(L"mousemove " + At(delta.x, delta.y - attempt % 2)));
    selected = PumpForms([&] { return Selected(menu.Items()) == "Delta"; }, 300);
  }
  ASSERT_TRUE(selected);
  ASSERT_TRUE(XMouse(L"click 1"));
  ASSERT_TRUE(PumpForms([&] { return !clicked.empty(); }));
  EXPECT_EQ(clicked, std::vector<std::string>{"Delta"});
  EXPECT_FALSE(menu.Shown());
  EXPECT_EQ(GetForegroundWindow(), other.Window());
}

TEST_F(PopupWindows, AFocusedMenuIsWalkedByTheKeyTable) {
  menu.Popup(100, 100, 2, 0);
  TExMenuItem& root = menu.Items();
  root.SelectFirst();
  ASSERT_TRUE(PumpForms([&] { return GetForegroundWindow() == First(); }))
      << "the menu of a hotkey takes the keyboard; " << KeyboardReport();
  ASSERT_TRUE(WaitForXFocus(First(), 5000, PumpFormsUntil)) << KeyboardReport();
  struct Step {
    const wchar_t* keys;
    const char* selected;
  };
  for (const Step& step : {Step{L"Down Down", "Charlie"}, Step{L"f", "Foxtrot"}, Step{L"a", "Alpha"},
                           Step{L"End", "Foxtrot"}, Step{L"Down", "Alpha"}, Step{L"Up", "Foxtrot"},
                           Step{L"Home", "Alpha"}, Step{L"ctrl+Down", "Delta"}, Step{L"e", "Echo"}}) {
    ASSERT_TRUE(XKeys(step.keys));
    EXPECT_TRUE(PumpForms([&] { return Selected(root) == step.selected; }))
        << Utf8(step.keys) << ": " << Selected(root) << "; " << KeyboardReport();
  }
  // Right opens the next entry with children, Left comes back, Escape in
  // the sub-menu closes the whole menu.
  TExMenuItem* charlie = root.Child(2);
  ASSERT_TRUE(XKeys(L"Right"));
  ASSERT_TRUE(PumpForms([&] { return charlie->PopupVisible() && Selected(*charlie) == "Inner 1"; }));
  ASSERT_TRUE(XKeys(L"Down"));
  EXPECT_TRUE(PumpForms([&] { return Selected(*charlie) == "Inner 2"; }));
  ASSERT_TRUE(XKeys(L"Left"));
  EXPECT_TRUE(PumpForms([&] { return !charlie->PopupVisible(); }));
  ASSERT_TRUE(XKeys(L"Right"));
  ASSERT_TRUE(PumpForms([&] { return charlie->PopupVisible(); }));
  ASSERT_TRUE(XKeys(L"Escape"));
  ASSERT_TRUE(PumpForms([&] { return !menu.Shown(); }));
  EXPECT_FALSE(IsWindowVisible(First()));
  EXPECT_FALSE(IsWindowVisible(reinterpret_cast<HWND>(charlie->GetWindowHandle())));
  EXPECT_EQ(hides, std::vector<popup::THideReason>{popup::hrClosed});
}

TEST_F(PopupWindows, TheMouseRestingOnTheDownButtonScrollsToTheEnd) {
  for (int i = 0; i < 40; ++i) Entry(menu.Items(), u"More");
  menu.SetMaxHeight(4 + 8 * menu.Items().Child(0)->EntryHeight() + 2 * system.Scale(10));
  menu.Popup(100, 100, 0, 0);
  TExMenuItem& root = menu.Items();
  ASSERT_EQ(root.Rows().size(), 8u);
  TExMenuItem* first = root.TopEntry();
  // The down button is the bottom band of the window.
  const RECT r = RectOf(First());
  const int x = (r.left + r.right) / 2, y = r.bottom - system.Scale(2) - system.Scale(10) / 2;
  ASSERT_TRUE(XMouse(L"mousemove " + At(x, y - 1)));
  ASSERT_TRUE(XMouse(L"mousemove " + At(x, y)));
  EXPECT_TRUE(PumpForms([&] { return root.TopEntry() != first; })) << "scrolling starts";
  EXPECT_TRUE(PumpForms([&] { return root.Rows().back() == root.LastChild(); }, 10000)) << "and reaches the end";
}

TEST_F(PopupWindows, AHintShowsBesideTheRowTheMouseRestsOn) {
  menu.Items().Child(1)->SetHint(u"The whole text of Bravo, a little longer than its row");
  menu.SetShowItemHints(true);
  menu.SetHintLength(20);
  menu.SetHintDelay(60);
  menu.Popup(100, 100, 0, 0);
  const POINT bravo = RowCentre(menu.Items(), 1);
  HWND hint = nullptr;
  for (int attempt = 0; attempt < 10 && !hint; ++attempt) {
    ASSERT_TRUE(XMouse(L"mousemove " + At(bravo.x, bravo.y - attempt % 2)));
    PumpForms(
        [&] {
          hint = FindWindowW(L"TUniHintWindow.UnicodeClass", nullptr);
          return hint && IsWindowVisible(hint);
        },
        500);
    if (hint && !IsWindowVisible(hint)) hint = nullptr;
  }
  ASSERT_NE(hint, nullptr);
  // 20 characters at most: 19 of the hint and the ellipsis.
  EXPECT_EQ(WindowText(hint), L"The whole text of B\u2026");
  const RECT h = RectOf(hint), w = RectOf(First());
  EXPECT_EQ(h.left, w.right + 6);
}

TEST_F(PopupWindows, AToolbarIsAToolWindowWithACaptionThatCollapsesAndCloses) {
  menu.SetToolCaption(u"  Phrases");
  menu.SetToolbarMode(true);
  menu.HideOnDeactivate = false;
  menu.Popup(300, 200, 0, 0);
  const HWND w = First();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(WindowText(w), L"  Phrases");
  EXPECT_TRUE(GetWindowLongPtrW(w, GWL_STYLE) & WS_CAPTION);
  EXPECT_FALSE(GetWindowLongPtrW(w, GWL_EXSTYLE) & WS_EX_NOACTIVATE);
  const RECT placed = RectOf(w);
  EXPECT_EQ(placed.left, 300);
  EXPECT_EQ(placed.top, 200);
  HMENU system = GetSystemMenu(w, FALSE);
  wchar_t text[64] = {};
  GetMenuStringW(system, popup::kCollapseCommand, text, 64, MF_BYCOMMAND);
  EXPECT_EQ(std::wstring(text), L"&Collapse/Expand");
  EXPECT_EQ(GetMenuState(system, SC_SIZE, MF_BYCOMMAND), UINT(-1));
  RECT client{};
  SendMessageW(w, WM_SYSCOMMAND, popup::kCollapseCommand, 0);
  GetClientRect(w, &client);
  EXPECT_EQ(client.bottom, 0);
  EXPECT_TRUE(menu.Items().Rows().empty());
  // A double click on the caption expands it again.
  const int captionY = placed.top + GetSystemMetrics(SM_CYFRAME) + GetSystemMetrics(SM_CYSMCAPTION) / 2;
  ASSERT_TRUE(XMouse(L"mousemove " + At(placed.left + 40, captionY) + L" click --repeat 2 --delay 80 1"));
  ASSERT_TRUE(PumpForms([&] { return !menu.Items().Collapsed(); }));
  GetClientRect(w, &client);
  EXPECT_GT(client.bottom, 0);
  // Its close button closes the menu as the user does.
  SendMessageW(w, WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_FALSE(menu.Shown());
  EXPECT_EQ(hides, std::vector<popup::THideReason>{popup::hrClosed});
}

// Keys typed once the modal menu runs its loop.
void CALLBACK TypeDownsAndEnter(HWND, UINT, UINT_PTR id, DWORD) {
  KillTimer(nullptr, id);
  XKeys(L"Down Down Down Return");
}

TEST_F(PopupWindows, AModalMenuReturnsTheEntryChosenWithRealKeys) {
  SetTimer(nullptr, 0, 100, &TypeDownsAndEnter);
  TExMenuItem* chosen = menu.PopupModal(100, 100, 0, 0);
  ASSERT_NE(chosen, nullptr);
  // Enter on "Charlie", which has a sub-menu, chooses nothing: "Delta".
  EXPECT_EQ(chosen->GetColumnText(0), u"Delta");
  EXPECT_FALSE(menu.Shown());
}

// Menus measure their entries by adding up the widths of characters where
// that gives the width the font gives the whole text.
TEST(PopupSystem, MeasuresTextsAsTheMenuFontDoes) {
  popup::TWin32PopupSystem system;
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, system.MenuFont());
  for (const char16_t* text : {u"Phrase number 1234", u"Kind regards, \u00c9milie & \u00df", u"\u0391\u03b8\u03ae\u03bd\u03b1",
                               u"\u041c\u043e\u0441\u043a\u0432\u0430 \u2014 \u201cquoted\u201d\u2026",
                               u"\u6771\u4eac\u90fd \uc11c\uc6b8", u"\u0645\u0631\u062d\u0628\u0627 Arabic joins",
                               u"e\u0301 combining", u"\U0001F600 beyond the first plane", u"tab\there", u""}) {
    const std::u16string s(text);
    SIZE size{0, 0};
    GetTextExtentPoint32W(dc, reinterpret_cast<const wchar_t*>(s.data()), int(s.size()), &size);
    EXPECT_EQ(system.TextWidth(s), size.cx) << Utf8(std::wstring(s.begin(), s.end()));
  }
  SelectObject(dc, old);
  DeleteDC(dc);
}

// A form that records what it hears of the layer's popup menus.
class TListeningForm : public TUniForm {
 public:
  TListeningForm() : TUniForm(L"TListeningForm", L"Listening", WS_OVERLAPPEDWINDOW, 0, 200, 100) {}
  std::vector<UINT> heard;

 protected:
  LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == WM_PopupListClosed || msg == WM_PopupListEnterLoop || msg == WM_PopupListExitLoop) {
      heard.push_back(msg);
      return 0;
    }
    return TUniForm::WndProc(msg, wParam, lParam);
  }
};

void CALLBACK EndTheMenu(HWND, UINT, UINT_PTR id, DWORD) {
  KillTimer(nullptr, id);
  EndMenu();
}

TEST(PopupList, TheActiveFormHearsWhenAMenuLoopStartsAMenuClosesAndTheLoopEnds) {
  TListeningForm form;
  form.Show();
  ASSERT_TRUE(Foreground(form));
  TUniPopupMenu popup;
  popup.Items().Add(L"One");
  popup.Items().Add(L"Two");
  SetTimer(nullptr, 0, 100, &EndTheMenu);
  RECT r{};
  GetWindowRect(form.Handle(), &r);
  popup.Popup(r.left + 40, r.top + 40);
  PumpForms([&] { return form.heard.size() >= 3; }, 2000);
  ASSERT_FALSE(form.heard.empty());
  EXPECT_EQ(form.heard.front(), WM_PopupListEnterLoop);
  EXPECT_EQ(form.heard.back(), WM_PopupListExitLoop);
  EXPECT_NE(std::find(form.heard.begin(), form.heard.end(), WM_PopupListClosed), form.heard.end());
}

}  // namespace
}  // namespace qym::test
