// Tool bars, page controls and status bars under Wine: their UTF-16 texts
// reach the system's common controls and come back unchanged; a tool bar
// made from a menu runs its entries; Ctrl+Tab and the tabs' mnemonics turn
// the pages by real X keys; a status bar aligns its panels by leading TABs
// and shows the hint of what the mouse is over.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <memory>

#include "sample_panels_form.h"
#include "support/win32/window_layer_support.h"

namespace qym::test {
namespace {

std::wstring StatusText(HWND bar, int part) {
  const LRESULT length = LOWORD(SendMessageW(bar, SB_GETTEXTLENGTHW, WPARAM(part), 0));
  std::wstring text(size_t(length) + 1, L'\0');
  SendMessageW(bar, SB_GETTEXTW, WPARAM(part), reinterpret_cast<LPARAM>(text.data()));
  text.resize(size_t(length));
  return text;
}

std::wstring TabText(HWND tabs, int index) {
  wchar_t buffer[256] = {};
  TCITEMW item{};
  item.mask = TCIF_TEXT;
  item.pszText = buffer;
  item.cchTextMax = 256;
  SendMessageW(tabs, TCM_GETITEMW, WPARAM(index), reinterpret_cast<LPARAM>(&item));
  return buffer;
}

std::wstring ToolText(HWND bar, int command) {
  wchar_t buffer[256] = {};
  SendMessageW(bar, TB_GETBUTTONTEXTW, WPARAM(command), reinterpret_cast<LPARAM>(buffer));
  return buffer;
}

// Types X keys once, as soon as a popup menu shows; the menu's own loop
// runs the thread timer that watches for it.
class KeysWhenAMenuShows {
 public:
  explicit KeysWhenAMenuShows(std::wstring keys) {
    keys_ = std::move(keys);
    typed_ = false;
    timer_ = SetTimer(nullptr, 0, 20, &Tick);
  }
  ~KeysWhenAMenuShows() { KillTimer(nullptr, timer_); }
  KeysWhenAMenuShows(const KeysWhenAMenuShows&) = delete;
  KeysWhenAMenuShows& operator=(const KeysWhenAMenuShows&) = delete;
  bool Typed() const { return typed_; }

 private:
  static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
    if (typed_) return;
    const HWND popup = FindWindowW(L"#32768", nullptr);
    if (popup && IsWindowVisible(popup)) typed_ = XKeys(keys_);
  }
  static inline std::wstring keys_;
  static inline bool typed_ = false;
  UINT_PTR timer_ = 0;
};

class CommonControlsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    form_ = std::make_unique<TPagesForm>();
    Prepare(*form_);
    form_->Show();
    PumpForms([] { return false; }, 50);
  }
  // Before the form shows.
  virtual void Prepare(TPagesForm& form) { (void)form; }
  bool Keys() {
    if (!HasUnixTool(L"xdotool")) return false;
    // A form that does not come to the front fails the test, not skips it.
    EXPECT_TRUE(Foreground(*form_)) << KeyboardReport();
    return true;
  }
  // The page that shows, as the tabs and the sheets say.
  TUniTabSheet* ShownPage() {
    const LRESULT selected = SendMessageW(form_->pages->WindowHandle(), TCM_GETCURSEL, 0, 0);
    TUniTabSheet* shown = nullptr;
    for (int i = 0; i < form_->pages->PageCount(); ++i) {
      TUniTabSheet& page = form_->pages->Pages(i);
      if (IsWindowVisible(page.WindowHandle())) {
        if (shown) return nullptr;  // two show
        shown = &page;
      }
    }
    return shown && shown->PageIndex() == selected && shown == form_->pages->ActivePage() ? shown : nullptr;
  }
  std::unique_ptr<TPagesForm> form_;
};

TEST_F(CommonControlsTest, TheirTextsReachTheSystemsControlsAsUtf16) {
  for (TUniWinControl* control : {static_cast<TUniWinControl*>(form_->toolBar), static_cast<TUniWinControl*>(form_->pages),
                                  static_cast<TUniWinControl*>(form_->status)}) {
    EXPECT_EQ(ClassOf(control->WindowHandle()), control->ClassName() + L".UnicodeClass");
    EXPECT_TRUE(SendMessageW(control->WindowHandle(), CCM_GETUNICODEFORMAT, 0, 0)) << Utf8(control->ClassName());
  }
  EXPECT_EQ(BaseClassName(form_->toolBar->WindowHandle()), L"ToolbarWindow32");
  EXPECT_EQ(BaseClassName(form_->pages->WindowHandle()), L"SysTabControl32");
  EXPECT_EQ(BaseClassName(form_->status->WindowHandle()), L"msctls_statusbar32");
  EXPECT_EQ(ToolText(form_->toolBar->WindowHandle(), form_->toolBar->Buttons(0).Command()), kWorld);
  EXPECT_EQ(TabText(form_->pages->WindowHandle(), 0), L"&General " + kWorld);
  EXPECT_EQ(TabText(form_->pages->WindowHandle(), 2), L"O&ptions \u00DF");
  EXPECT_EQ(WindowText(form_->nameEdit->WindowHandle()), kWorld);
  // A caption changed later reaches its tab.
  form_->textPage->SetCaption(L"&Text " + kWorld);
  EXPECT_EQ(TabText(form_->pages->WindowHandle(), 1), L"&Text " + kWorld);
  form_->toolBar->Buttons(1).SetCaption(L"Open " + kWorld);
  EXPECT_EQ(ToolText(form_->toolBar->WindowHandle(), form_->toolBar->Buttons(1).Command()), L"Open " + kWorld);
}

TEST_F(CommonControlsTest, StatusPanelsAreAlignedByLeadingTabsAndTheSimpleTextIsTheWindowText) {
  const HWND bar = form_->status->WindowHandle();
  // Left: as it is; centred: one TAB before it; right: two.
  EXPECT_EQ(StatusText(bar, 0), kWorld);
  EXPECT_EQ(StatusText(bar, 1), L"\tCentre " + kWorld);
  EXPECT_EQ(StatusText(bar, 2), L"\t\tRight");
  // A panel's own TABs give way to its alignment.
  form_->status->Panels()[1].SetText(L"\t\t\tthree");
  EXPECT_EQ(StatusText(bar, 1), L"\tthree");
  EXPECT_EQ(WindowText(bar), L"Simple " + kWorld);
  EXPECT_EQ(SendMessageW(bar, WM_GETTEXTLENGTH, 0, 0), LRESULT(7 + kWorld.size()));
  // The simple panel shows the simple text.
  form_->status->SetSimplePanel(true);
  EXPECT_TRUE(SendMessageW(bar, SB_ISSIMPLE, 0, 0));
  form_->status->SetSimpleText(kWorld);
  EXPECT_EQ(StatusText(bar, 0), kWorld);  // the simple part, as the window answers for it
  // Panels and texts survive a new window.
  form_->status->SetSimplePanel(false);
  form_->status->RecreateWnd();
  EXPECT_EQ(StatusText(form_->status->WindowHandle(), 1), L"\tthree");
  EXPECT_EQ(WindowText(form_->status->WindowHandle()), kWorld);
}

// The hint is there before the form shows, as a form's hints are: the
// pointer may rest on the edit from the start.
class StatusHintTest : public CommonControlsTest {
 protected:
  void Prepare(TPagesForm& form) override { form.nameEdit->SetHint(L"Name|The name, " + kWorld); }
};

TEST_F(StatusHintTest, TheStatusBarShowsTheHintOfWhatTheMouseIsOver) {
  if (!Keys()) GTEST_SKIP() << "moves the X pointer with xdotool under Wine";
  // The pointer moves through the program's own loop, which follows it; one
  // xdotool run per step keeps the moves in order.
  const auto middleOf = [](TUniWinControl& control) {
    RECT r;
    GetClientRect(control.WindowHandle(), &r);
    POINT p{r.right / 2, r.bottom / 2};
    ClientToScreen(control.WindowHandle(), &p);
    return L"mousemove " + std::to_wstring(p.x) + L" " + std::to_wstring(p.y);
  };
  ASSERT_TRUE(StartUnixTool(L"xdotool", middleOf(*form_->ok) + L" " + middleOf(*form_->nameEdit)));
  const HWND bar = form_->status->WindowHandle();
  EXPECT_TRUE(PumpForms([&] { return StatusText(bar, 0) == L"The name, " + kWorld; })) << Utf8(StatusText(bar, 0));
  // With the simple panel showing, the simple text takes it; a control
  // without a hint empties it.
  form_->status->SetSimplePanel(true);
  ASSERT_TRUE(StartUnixTool(L"xdotool", middleOf(*form_->ok)));
  EXPECT_TRUE(PumpForms([&] { return WindowText(bar).empty(); })) << Utf8(WindowText(bar));
  ASSERT_TRUE(StartUnixTool(L"xdotool", middleOf(*form_->nameEdit)));
  EXPECT_TRUE(PumpForms([&] { return WindowText(bar) == L"The name, " + kWorld; })) << Utf8(WindowText(bar));
  EXPECT_EQ(StatusText(bar, 0), L"The name, " + kWorld);
}

TEST_F(CommonControlsTest, AToolBarMadeFromAMenuHasOneButtonPerEntryAndRunsIt) {
  TUniToolBar& bar = *form_->menuBar;
  ASSERT_EQ(bar.ButtonCount(), 3);
  EXPECT_EQ(SendMessageW(bar.WindowHandle(), TB_BUTTONCOUNT, 0, 0), 3);
  const std::wstring captions[] = {L"&File", L"&Edit " + kWorld, L"&Help"};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(bar.Buttons(i).Caption(), captions[i]);
    EXPECT_EQ(ToolText(bar.WindowHandle(), bar.Buttons(i).Command()), captions[i]);
    EXPECT_EQ(bar.Buttons(i).MenuItem(), &form_->menu.Items().Items(i));
  }
  EXPECT_EQ(bar.Buttons(1).Hint(), L"Edit|" + kWorld + L" (edit)");
  // A menu given again builds the buttons anew.
  bar.SetMenu(nullptr);
  bar.SetMenu(&form_->menu);
  EXPECT_EQ(bar.ButtonCount(), 3);
  if (!Keys()) GTEST_SKIP() << "clicks with xdotool under Wine";
  RECT r;
  SendMessageW(bar.WindowHandle(), TB_GETRECT, WPARAM(bar.Buttons(2).Command()), reinterpret_cast<LPARAM>(&r));
  ASSERT_TRUE(XClick(bar.WindowHandle(), (r.left + r.right) / 2, (r.top + r.bottom) / 2));
  EXPECT_TRUE(PumpForms([&] { return form_->helpClicks == 1; }));
  // An entry with entries drops them down below its button; Down and
  // Return choose the first.
  // The menu runs a loop of its own: the keys are typed from a timer that
  // loop serves, once the menu shows.
  SendMessageW(bar.WindowHandle(), TB_GETRECT, WPARAM(bar.Buttons(0).Command()), reinterpret_cast<LPARAM>(&r));
  KeysWhenAMenuShows keys(L"Down Return");
  ASSERT_TRUE(XClick(bar.WindowHandle(), (r.left + r.right) / 2, (r.top + r.bottom) / 2));
  EXPECT_TRUE(PumpForms([&] { return form_->newClicks == 1; }));
  EXPECT_TRUE(keys.Typed());
}

TEST_F(CommonControlsTest, CtrlTabTurnsThePagesAndTheFocusFollows) {
  if (!Keys()) GTEST_SKIP() << "types real X keys with xdotool under Wine";
  int changes = 0;
  form_->pages->OnChange = [&](TUniWinControl&) { ++changes; };
  ASSERT_EQ(ShownPage(), form_->generalPage);
  ASSERT_EQ(FocusedControl(), form_->nameEdit);
  const std::pair<const wchar_t*, TUniTabSheet*> steps[] = {
      {L"ctrl+Tab", form_->textPage},
      {L"ctrl+Tab", form_->optionsPage},
      {L"ctrl+Tab", form_->generalPage},  // round the end
      {L"ctrl+shift+Tab", form_->optionsPage},
      {L"ctrl+Prior", form_->textPage},
      {L"ctrl+Next", form_->optionsPage},
  };
  int step = 0;
  for (const auto& [keys, page] : steps) {
    ASSERT_TRUE(XKeys(keys));
    EXPECT_TRUE(PumpForms([&, page = page] { return ShownPage() == page; })) << Utf8(keys) << " " << step;
    EXPECT_EQ(changes, ++step);
  }
  // The focus went with the pages: now on the check box of the options.
  EXPECT_EQ(FocusedControl(), form_->option);
}

TEST_F(CommonControlsTest, AltAndATabsMnemonicShowsItsPage) {
  if (!Keys()) GTEST_SKIP() << "types real X keys with xdotool under Wine";
  const std::pair<const wchar_t*, TUniTabSheet*> steps[] = {
      {L"alt+t", form_->textPage}, {L"alt+p", form_->optionsPage}, {L"alt+g", form_->generalPage}};
  for (const auto& [keys, page] : steps)
    EXPECT_TRUE(PumpForms([&, page = page] { return XKeys(keys) && PumpForms([&] { return ShownPage() == page; }, 2000); }, 6000))
        << Utf8(keys);
  // A label's mnemonic on the page shown still reaches its control.
  ASSERT_TRUE(XKeys(L"Tab"));
  ASSERT_TRUE(XKeys(L"alt+n"));
  EXPECT_TRUE(PumpForms([&] { return FocusedControl() == form_->nameEdit; }));
}

TEST_F(CommonControlsTest, AToolButtonsClickAndDownStateSurviveANewWindow) {
  TUniToolBar& bar = *form_->toolBar;
  TUniToolButton& bold = bar.Buttons(3);
  SendMessageW(form_->Handle(), WM_COMMAND, MAKEWPARAM(bar.Buttons(0).Command(), BN_CLICKED),
               reinterpret_cast<LPARAM>(bar.WindowHandle()));
  EXPECT_EQ(form_->toolClicks, 1);
  bold.SetDown(true);
  bar.Buttons(1).SetEnabled(false);
  bar.RecreateWnd();
  EXPECT_TRUE(SendMessageW(bar.WindowHandle(), TB_ISBUTTONCHECKED, WPARAM(bold.Command()), 0));
  EXPECT_FALSE(SendMessageW(bar.WindowHandle(), TB_ISBUTTONENABLED, WPARAM(bar.Buttons(1).Command()), 0));
  EXPECT_EQ(ToolText(bar.WindowHandle(), bar.Buttons(0).Command()), kWorld);
}

}  // namespace
}  // namespace qym::test
