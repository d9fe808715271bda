// Menus, actions, the standard edit actions and canvas text under Wine.
#include <gtest/gtest.h>

#include <windows.h>

#include <map>
#include <memory>

#include "../sample_form.h"
#include "controls/unicode/uni_graphics.h"
#include "controls/unicode/uni_rich_edit.h"
#include "controls/unicode/uni_std_actions.h"
#include "support/win32/window_layer_support.h"

namespace qym::test {
namespace {

std::wstring MenuText(HMENU menu, UINT position) {
  wchar_t text[256] = {};
  GetMenuStringW(menu, position, text, 256, MF_BYPOSITION);
  return text;
}

// A layout whose key names the tests choose.
class NamedKeysLayout : public IKeyTextLayout {
 public:
  uintptr_t id = 1;
  std::map<uint8_t, std::u16string> names;
  uintptr_t LayoutId() override { return id; }
  char16_t KeyChar(uint8_t key) override { return key >= 'A' && key <= 'Z' ? char16_t(key) : 0; }
  int KeyOfChar(char16_t) override { return -1; }
  std::u16string KeyName(uint8_t key) override {
    auto it = names.find(key);
    return it == names.end() ? u"" : it->second;
  }
};

class LayoutReplaced {
 public:
  explicit LayoutReplaced(IKeyTextLayout& layout) { SetKeyboardLayout(&layout); }
  ~LayoutReplaced() { SetKeyboardLayout(nullptr); }
};

TEST(Menus, ShortcutTextsAreWrittenAgainWhenTheKeyboardLayoutChanged) {
  NamedKeysLayout layout;
  layout.names[VK_OEM_3] = u"`";
  LayoutReplaced replaced(layout);
  TSampleForm form;
  TUniMenuItem& entry = form.menu.Items().Items(0).Add(L"Grave", TShortCut(scCtrl | VK_OEM_3));
  (void)entry;
  HMENU file = GetSubMenu(GetMenu(form.Handle()), 0);
  EXPECT_EQ(MenuText(file, 3), L"Grave\tCtrl+`");
  layout.id = 2;
  layout.names[VK_OEM_3] = u"\u00D6";
  // Opening the menu brings its texts up to date.
  SendMessageW(form.Handle(), WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(file), 0);
  EXPECT_EQ(MenuText(file, 3), L"Grave\tCtrl+\u00D6");
  EXPECT_EQ(MenuText(file, 0), kWorld + L"\tShift+Ctrl+A");
}

TEST(Menus, LinesThatWouldStandFirstLastOrTwiceAreNotShown) {
  TUniPopupMenu popup;
  popup.Items().AddSeparator();
  popup.Items().Add(L"a");
  popup.Items().AddSeparator();
  popup.Items().AddSeparator();
  popup.Items().Add(L"b");
  TUniMenuItem& hidden = popup.Items().Add(L"hidden");
  hidden.SetVisible(false);
  popup.Items().AddSeparator();
  HMENU menu = popup.Handle();
  ASSERT_EQ(GetMenuItemCount(menu), 3);
  EXPECT_EQ(MenuText(menu, 0), L"a");
  EXPECT_EQ(GetMenuState(menu, 1, MF_BYPOSITION) & MF_SEPARATOR, UINT(MF_SEPARATOR));
  EXPECT_EQ(MenuText(menu, 2), L"b");
  // Changes show at once.
  hidden.SetVisible(true);
  EXPECT_EQ(GetMenuItemCount(popup.Handle()), 4);
  EXPECT_EQ(MenuText(popup.Handle(), 3), L"hidden");
}

// Changes held by an update build the system's menu once, when it ends:
// meanwhile the menu built before stays as it was; nested holds build it
// at the outermost end only.
TEST(Menus, ChangesHeldByAnUpdateAreBuiltOnceAtItsEnd) {
  TUniPopupMenu popup;
  TUniMenuItem& a = popup.Items().Add(L"a");
  TUniMenuItem& b = popup.Items().Add(L"b");
  TUniMenuItem& c = popup.Items().Add(L"c");
  const HMENU before = popup.Handle();
  ASSERT_EQ(GetMenuItemCount(before), 3);
  {
    const TUniMenuUpdate outer(&popup);
    {
      const TUniMenuUpdate inner(&popup);
      a.SetEnabled(false);
      b.SetVisible(false);
    }
    c.SetChecked(true);
    EXPECT_EQ(GetMenuItemCount(before), 3) << "built again before the update ended";
    EXPECT_EQ(GetMenuState(before, 0, MF_BYPOSITION) & MF_GRAYED, 0u);
  }
  const HMENU after = popup.Handle();
  ASSERT_EQ(GetMenuItemCount(after), 2);
  EXPECT_EQ(MenuText(after, 0), L"a");
  EXPECT_EQ(GetMenuState(after, 0, MF_BYPOSITION) & MF_GRAYED, UINT(MF_GRAYED));
  EXPECT_EQ(MenuText(after, 1), L"c");
  EXPECT_EQ(GetMenuState(after, 1, MF_BYPOSITION) & MF_CHECKED, UINT(MF_CHECKED));
  // Without a hold, a change shows at once again.
  b.SetVisible(true);
  EXPECT_EQ(GetMenuItemCount(popup.Handle()), 3);
}

TEST(Menus, APopupMenusChosenEntryClicksAfterwardsAsAMessage) {
  if (!HasUnixTool(L"xdotool")) GTEST_SKIP() << "chooses the entry with real X keys";
  TSampleForm form;
  form.Show();
  ASSERT_TRUE(Foreground(form));
  TUniPopupMenu popup;
  int clicks = 0;
  popup.Items().Add(kWorld, scNone, [&](TUniMenuItem&) { ++clicks; });
  popup.Items().Add(L"second");
  // The menu takes the keys while it is open: Down selects the first
  // entry, Return chooses it. The keys go once the menu shows.
  static bool typed;
  typed = false;
  const UINT_PTR timer = SetTimer(nullptr, 0, 20, [](HWND, UINT, UINT_PTR, DWORD) {
    const HWND menu = FindWindowW(L"#32768", nullptr);
    if (!typed && menu && IsWindowVisible(menu)) typed = XKeys(L"Down Return");
  });
  RECT r;
  GetWindowRect(form.Handle(), &r);
  popup.Popup(r.left + 40, r.top + 60);
  KillTimer(nullptr, timer);
  ASSERT_TRUE(typed) << "the menu did not show";
  EXPECT_EQ(clicks, 0);
  EXPECT_TRUE(PumpForms([&] { return clicks == 1; }));
}

TEST(Actions, TheActionsUtf16CaptionReachesItsButtonsAndMenuEntriesExactly) {
  TSampleForm form;
  form.Show();
  auto& action = form.AddAction<TUniAction>();
  action.SetCaption(u"Open");
  action.SetHint(u"Opens|Opens a file");
  int runs = 0;
  action.OnExecute = [&](TUniAction&) { ++runs; };
  form.cancel->OnClick = nullptr;
  form.cancel->SetAction(&action);
  form.menuEntry->SetAction(&action);
  action.SetCaption(FromW(kWorld + L" \u00E9"));
  EXPECT_EQ(WindowText(form.cancel->WindowHandle()), kWorld + L" \u00E9");
  EXPECT_EQ(MenuText(GetSubMenu(GetMenu(form.Handle()), 0), 0), kWorld + L" \u00E9");
  EXPECT_EQ(form.cancel->Hint(), L"Opens|Opens a file");
  // A button whose caption changed on its own stays as it is.
  form.cancel->SetCaption(L"Mine");
  action.SetCaption(u"Later");
  EXPECT_EQ(WindowText(form.cancel->WindowHandle()), L"Mine");
  EXPECT_EQ(form.menuEntry->Caption(), L"Later");
  // Clicking runs the action; a disabled action disables its clients.
  SendMessageW(form.cancel->WindowHandle(), BM_CLICK, 0, 0);
  EXPECT_EQ(runs, 1);
  action.SetEnabled(false);
  EXPECT_FALSE(IsWindowEnabled(form.cancel->WindowHandle()));
  EXPECT_EQ(GetMenuState(GetSubMenu(GetMenu(form.Handle()), 0), 0, MF_BYPOSITION) & MF_GRAYED, UINT(MF_GRAYED));
}

TEST(Actions, StandardEditActionsWorkOnTheFocusedUnicodeEdit) {
  TSampleForm form;
  form.Show();
  auto& cut = form.AddAction<TUniEditCut>();
  auto& paste = form.AddAction<TUniEditPaste>();
  auto& selectAll = form.AddAction<TUniEditSelectAll>();
  auto& undo = form.AddAction<TUniEditUndo>();
  auto& remove = form.AddAction<TUniEditDelete>();
  form.edit->SetFocus();
  ASSERT_TRUE(PumpForms([&] { return form.edit->Focused(); }));
  // Delete without a selection takes the character after the caret.
  form.edit->SetSelStart(0);
  form.UpdateActions();
  EXPECT_FALSE(cut.Enabled());
  EXPECT_TRUE(remove.Execute());
  EXPECT_EQ(form.edit->Text(), kWorld.substr(1));
  EXPECT_TRUE(selectAll.Execute());
  form.UpdateActions();
  EXPECT_TRUE(cut.Enabled());
  ASSERT_TRUE(PumpForms([&] { return cut.Execute(); }));
  EXPECT_EQ(form.edit->Text(), L"");
  form.UpdateActions();
  EXPECT_TRUE(paste.Enabled());
  EXPECT_TRUE(undo.Enabled());
  form.memo->SetFocus();
  form.memo->SetText(L"");
  ASSERT_TRUE(paste.Execute());
  EXPECT_EQ(form.memo->Text(), kWorld.substr(1));
  // Nothing editable focused: the actions are off.
  form.ok->SetFocus();
  form.UpdateActions();
  EXPECT_FALSE(paste.Enabled());
  EXPECT_FALSE(remove.Execute());
}

// Delete without a selection takes the whole character after the caret: an
// emoji's surrogate pair and a memo's line break go as one, in the edit,
// the memo and the rich edit alike.
TEST(Actions, DeleteTakesTheWholeCharacterAfterTheCaret) {
  TSampleForm form;
  auto& rich = form.Add<TUniRichEdit>();
  rich.SetBounds(8, 8, 200, 60);
  form.Show();
  auto& remove = form.AddAction<TUniEditDelete>();
  struct Case {
    const char* name;
    TUniWinControl* control;
    std::wstring text;
    int caret;
    std::wstring left;
  };
  const Case cases[] = {
      {"edit, emoji", form.edit, L"a\U0001F600b", 1, L"ab"},
      {"edit, plain letter", form.edit, L"a\u00FCb", 1, L"ab"},
      {"memo, emoji at the end", form.memo, L"x\U0001F600", 1, L"x"},
      {"memo, line break", form.memo, L"a\r\nb", 1, L"ab"},
      {"rich edit, emoji", &rich, L"a\U0001F600b", 1, L"ab"},
      {"rich edit, last letter", &rich, L"ab", 1, L"a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetWindowTextW(c.control->WindowHandle(), c.text.c_str());
    c.control->SetFocus();
    ASSERT_TRUE(PumpForms([&] { return GetFocus() == c.control->WindowHandle(); }));
    SendMessageW(c.control->WindowHandle(), EM_SETSEL, c.caret, c.caret);
    EXPECT_TRUE(remove.Execute());
    EXPECT_EQ(WindowText(c.control->WindowHandle()), c.left);
  }
}

TEST(CanvasText, Utf16TextIsMeasuredAndDrawnAfterThePoint) {
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, 400, 40);
  HGDIOBJ old = SelectObject(dc, bitmap);
  RECT all{0, 0, 400, 40};
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  {
    TUniCanvas canvas(dc);
    canvas.SetFont(MessageFont(96));
    EXPECT_EQ(WideCanvasTextWidth(canvas, L""), 0);
    const SIZE size = WideCanvasTextExtent(canvas, kWorld);
    EXPECT_GT(size.cx, 40);
    EXPECT_GT(WideCanvasTextHeight(canvas, kWorld), 5);
    canvas.RightToLeft = true;
    WideCanvasTextOut(canvas, 10, 5, L"Wide");
    const int width = WideCanvasTextWidth(canvas, L"Wide");
    EXPECT_EQ(canvas.PenPos.x, 10 + width + 1 + width);
    // Nothing left of the point was painted.
    for (int x = 0; x <= 10; ++x)
      for (int y = 0; y < 40; ++y) EXPECT_EQ(GetPixel(dc, x, y) & 0xFFFFFF, 0xFFFFFFu) << x << "," << y;
  }
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
  ReleaseDC(nullptr, screen);
}

}  // namespace
}  // namespace qym::test
