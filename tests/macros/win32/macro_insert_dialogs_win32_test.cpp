// The macro insertion dialogs as windows: every dialog's accelerators, its
// Tab order in reading order and its Enter and Escape; what a user sets in
// the controls composes the macro the program reads (the date dialog's
// preview, the key lists that exclude each other, the message box's
// modes, the autotext lists); a macro edited again shows its fields; and
// a field's macro menu composes a macro by its dialog and puts it in at the
// caret.
#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "controls/unicode/captions.h"
#include "macros/macro_table.h"
#include "macros/win32/macro_insert_dialogs.h"
#include "services/help_topics.h"
#include "support/win32/win32_support.h"
#include "support/win32/window_layer_support.h"

namespace qym::macros {
namespace {

using test::PumpForms;
using test::Utf8;

// Runs `step` from a timer of this thread (it also runs inside modal
// loops and menus) until it reports that it is done.
class WhileShown {
 public:
  // A timer without a window gets its id from the system, and its callback receives only that id,
  // so the object is registered under it. Ticks arrive through this thread's own message loop, so
  // none can run before the entry is made.
  explicit WhileShown(std::function<bool()> step) : step_(std::move(step)) {
    timer_ = SetTimer(nullptr, 0, 20, &Tick);
    Live()[timer_] = this;
  }
  // A tick already in the queue can still be dispatched after KillTimer. Without the entry, Tick
  // finds nothing and returns instead of using a dead object.
  ~WhileShown() {
    KillTimer(nullptr, timer_);
    Live().erase(timer_);
  }
  bool Done() const { return done_; }

 private:
  // The map is shared by all instances, so several can be active at once, as when a field's menu
  // is driven from inside a dialog's step.
  static std::map<UINT_PTR, WhileShown*>& Live() {
    static std::map<UINT_PTR, WhileShown*> live;
    return live;
  }
  static void CALLBACK Tick(HWND, UINT, UINT_PTR id, DWORD) {
    const auto it = Live().find(id);
    if (it == Live().end()) return;
    WhileShown* self = it->second;
    // A step may open a menu or a dialog with its own message loop, and the timer goes on ticking
    // there. busy_ keeps the step from starting again inside itself, and done_ keeps it from
    // running after its end.
    if (self->done_ || self->busy_) return;
    self->busy_ = true;
    const bool done = self->step_();
    // The step may have ended this object's scope's loop, not the object.
    if (Live().count(id)) {
      self->done_ = done;
      self->busy_ = false;
    }
  }
  std::function<bool()> step_;
  bool done_ = false, busy_ = false;
  UINT_PTR timer_ = 0;
};

// The dialogs see three autotexts, one with letters beyond ASCII, and no real program data. Mail
// mode and mail client are parameters because the mail dialog is tested in several forms.
TMacroDialogHost Host(int mailMode = 0, bool client = false) {
  TMacroDialogHost host;
  host.MailMode = mailMode;
  host.MailClientInstalled = client;
  host.AutotextList = [] { return std::vector<std::u16string>{u"sig", u"dir", u"gr\u00FC\u00DFe"}; };
  // Only "dir" counts as ambiguous, and it is then also a folder, so the flag and the return value
  // agree.
  host.IsAmbiguousAutotext = [](const std::u16string& text, bool& folder) {
    folder = text == u"dir";
    return folder;
  };
  return host;
}

// Shows the dialog of `row` by `ComposeMacroByDialog`, lets `act` work on
// it once it is up, and gives the composed macro.
std::u16string Compose(int row, const std::function<void(TMacroInsertDialog&)>& act, const TMacroDialogHost& host = Host(),
                       const TMacroFields* edit = nullptr) {
  TMacroInsertDialog* shown = nullptr;
  // The dialog is created inside ComposeMacroByDialog, so this callback is the only way here to
  // get hold of it.
  SetMacroDialogWatcher([&shown](TMacroInsertDialog& d) { shown = &d; });
  WhileShown step([&] {
    // False means not yet: the timer asks again 20 ms later until the dialog is visible.
    if (!shown || !IsWindowVisible(shown->Handle())) return false;
    act(*shown);
    return true;
  });
  // The call returns only once the dialog has closed, so act has to bring that about, for example
  // with ClickOk or a posted key.
  const std::u16string text = ComposeMacroByDialog(row, host, edit);
  // The watcher refers to the local variable shown, so it must be removed before this function
  // returns.
  SetMacroDialogWatcher(nullptr);
  EXPECT_TRUE(step.Done()) << "the dialog of row " << row << " showed";
  return text;
}

// The click is posted, not sent, so the current step finishes first and the dialog closes later
// from its own message loop.
void ClickOk(TMacroInsertDialog& d) { PostMessageW(d.OkBtn->Handle(), BM_CLICK, 0, 0); }

// The mail mode and the client flag are varied only for row 6; the other rows keep the defaults.
struct DialogCase {
  int row;
  int mailMode = 0;
  bool client = false;
};

void PrintTo(const DialogCase& c, std::ostream* os) { *os << "row " << c.row << " mail " << c.mailMode; }

class EveryDialog : public ::testing::TestWithParam<DialogCase> {
 protected:
  // Captions and their accelerators depend on the language, so it is set before the first dialog
  // is made.
  static void SetUpTestSuite() { test::UseProgramLanguage(); }
  TMacroDialogHost host() const { return Host(GetParam().mailMode, GetParam().client); }
};

// Letters are compared in lower case, so O and o count as the same accelerator. The result is 0
// for a caption without one.
wchar_t Letter(const std::wstring& caption) {
  const std::u16string letter = WideGetHotkey(FromW(caption));
  return letter.empty() ? 0 : wchar_t(towlower(letter[0]));
}

// Works in three passes: collect the letters and look for doubles, check that a caption without a
// letter really had none left, then press each label's letter and watch the focus.
TEST_P(EveryDialog, HasItsOwnAcceleratorsForEveryLabelledControl) {
  TMacroInsertDialog d(GetParam().row, host());
  d.Show();
  PumpForms([&] { return IsWindowVisible(d.Handle()) != FALSE; });
  std::map<wchar_t, std::wstring> taken;
  std::vector<std::wstring> without;
  for (TUniWinControl* c : test::Descendants(d)) {
    if (!IsWindowVisible(c->Handle())) continue;
    // A label counts only if it leads to a control. Buttons count by their own caption, except
    // those captioned "..." and controls with Radio in their name.
    const bool labelled = dynamic_cast<TUniLabel*>(c) && static_cast<TUniLabel*>(c)->FocusControl();
    const bool own = dynamic_cast<TUniButtonControl*>(c) && c->Caption() != L"..." &&
                     c->Name().find(L"Radio") == std::wstring::npos;
    if (!labelled && !own) continue;
    if (const wchar_t letter = Letter(c->Caption())) {
      EXPECT_EQ(taken.count(letter), 0u) << Utf8(c->Caption()) << " and " << Utf8(taken[letter]);
      taken[letter] = c->Caption();
    } else {
      without.push_back(c->Caption());
    }
  }
  // Only a caption all of whose letters others use goes without.
  for (const std::wstring& caption : without)
    for (wchar_t ch : caption)
      if (iswalnum(ch)) EXPECT_EQ(taken.count(wchar_t(towlower(ch))), 1u) << Utf8(caption) << " could have " << char(ch);
  // Each label's letter takes the focus to its control.
  for (TUniWinControl* c : test::Descendants(d)) {
    auto* label = dynamic_cast<TUniLabel*>(c);
    if (!label || !label->FocusControl() || !IsWindowVisible(label->Handle()) || !Letter(label->Caption())) continue;
    TUniWinControl* target = label->FocusControl();
    // A disabled control cannot take the focus, so its letter has nothing to show.
    if (!target->Enabled()) continue;
    // The focus starts on OK each time, so finding it at the label's control afterwards is the
    // work of this letter and not a leftover of the last one.
    d.OkBtn->SetFocus();
    // Bit 29 says that Alt is held. The message is posted because the accelerator is handled on
    // the way through the message loop.
    PostMessageW(GetFocus(), WM_SYSCHAR, Letter(label->Caption()), 1 << 29);
    const bool moved = PumpForms([&] {
      HWND f = GetFocus();
      // In a control made of several windows, such as a combo box with an edit, the focus lands on
      // the inner window.
      return f == target->Handle() || IsChild(target->Handle(), f);
    }, 2000);
    EXPECT_TRUE(moved) << Utf8(label->Caption()) << " took the focus to " << Utf8(test::TextOf(GetFocus()));
  }
  d.Hide();
}

// Walks the ring of tab stops once and compares each control's rectangle with that of the one
// before.
TEST_P(EveryDialog, TabGoesInReadingOrderToTheButtons) {
  TMacroInsertDialog d(GetParam().row, host());
  d.Show();
  PumpForms([&] { return IsWindowVisible(d.Handle()) != FALSE; });
  // Help is expected to be the last stop, so the walk starts there and its first step wraps round
  // to the first control.
  HWND at = d.HelpBtn->Handle();
  RECT last{-10000, -10000, -10000, -10000};
  std::vector<HWND> seen;
  // The limit ends the walk if the ring never comes back to its first control.
  for (int step = 0; step < 60; ++step) {
    at = GetNextDlgTabItem(d.Handle(), at, FALSE);
    ASSERT_NE(at, nullptr);
    if (!seen.empty() && at == seen.front()) break;
    seen.push_back(at);
    RECT r{};
    GetWindowRect(at, &r);
    // Two pixels of overlap are allowed. After a control that ends at 50, the next may start at 48
    // as a new line, or further right if its top is still above 50.
    const bool below = r.top >= last.bottom - 2;
    const bool beside = r.left >= last.right - 2 && r.top < last.bottom;
    if (seen.size() > 1)
      EXPECT_TRUE(below || beside) << Utf8(test::ClassOf(at)) << " \"" << Utf8(test::TextOf(at)) << "\" at " << r.left
                                   << "," << r.top << " after " << last.left << "," << last.top;
    last = r;
  }
  // There must be at least one control besides the three buttons. The check also keeps the indexes
  // below from going under zero.
  ASSERT_GE(seen.size(), 4u);
  EXPECT_EQ(seen[seen.size() - 3], d.OkBtn->Handle());
  EXPECT_EQ(seen[seen.size() - 2], d.CancelBtn->Handle());
  EXPECT_EQ(seen[seen.size() - 1], d.HelpBtn->Handle());
  d.Hide();
}

TEST_P(EveryDialog, EnterComposesAndEscapeCancels) {
  for (const WPARAM key : {WPARAM(VK_RETURN), WPARAM(VK_ESCAPE)}) {
    const std::u16string text = Compose(
        GetParam().row,
        [key](TMacroInsertDialog& d) {
          // The first control that does not take Enter itself.
          HWND target = d.OkBtn->Handle();
          // Memos, buttons and list boxes are passed over. If nothing else is enabled and visible,
          // OK keeps the role of target.
          for (TUniWinControl* c : d.TabOrder())
            if (!dynamic_cast<TUniCustomMemo*>(c) && !dynamic_cast<TUniButton*>(c) &&
                !dynamic_cast<TUniCustomListBox*>(c) && c->Enabled() && IsWindowVisible(c->Handle())) {
              target = c->Handle();
              break;
            }
          SetFocus(target);
          // The focus is read back because a control may hand it on to an inner window, and the
          // keys must go to the window that really has it.
          HWND focus = GetFocus();
          PostMessageW(focus, WM_KEYDOWN, key, 1);
          // Besides the repeat count of 1, the two top bits say that the key was down and is now
          // going up, as in a real release.
          PostMessageW(focus, WM_KEYUP, key, 0xC0000001);
        },
        host());
    if (key == VK_RETURN) {
      // A search from the end limited to position 0 asks whether the text begins with the macro's
      // opening.
      EXPECT_EQ(text.rfind(u"{#", 0), 0u) << Narrow(text);
      EXPECT_EQ(text.back(), u'}');
    } else {
      // A cancelled dialog gives an empty text, which callers can tell from any macro.
      EXPECT_EQ(text, u"");
    }
  }
}

// The Help button and F1 (from any control of the dialog) ask the
// application's help for the dialog's own topic, one the manual has, and
// leave the dialog open.
TEST_P(EveryDialog, HelpAndF1AskForTheDialogsTopicAndLeaveItOpen) {
  std::vector<std::wstring> asked;
  Application().OnHelp = [&](const std::wstring& keyword) { asked.push_back(keyword); };
  struct Reset {
    // The handler is global and refers to the local list, so it is removed on every way out,
    // including an early return by ASSERT.
    ~Reset() { Application().OnHelp = nullptr; }
  } reset;
  TMacroInsertDialog d(GetParam().row, host());
  d.Show();
  PumpForms([&] { return IsWindowVisible(d.Handle()) != FALSE; });
  const std::wstring topic = d.HelpBtn->HelpKeyword;
  // A context of 0 stands for an unknown topic, so a mistyped keyword is caught even if the button
  // works.
  EXPECT_NE(HelpContextOf(FromW(topic)), 0) << "\"" << Utf8(topic) << "\" is no topic of the manual";
  SendMessageW(d.HelpBtn->Handle(), BM_CLICK, 0, 0);
  ASSERT_TRUE(PumpForms([&] { return asked.size() == 1; })) << "the Help button asked for nothing";
  // F1 is pressed on OK and on Cancel, which with the button's click makes three requests in all.
  for (TUniWinControl* c : {static_cast<TUniWinControl*>(d.OkBtn), static_cast<TUniWinControl*>(d.CancelBtn)}) {
    SetFocus(c->Handle());
    PostMessageW(GetFocus(), WM_KEYDOWN, VK_F1, 1);
    PostMessageW(GetFocus(), WM_KEYUP, VK_F1, 0xC0000001);
  }
  ASSERT_TRUE(PumpForms([&] { return asked.size() == 3; })) << asked.size() - 1 << " of 2 F1 presses asked for help";
  EXPECT_EQ(asked, std::vector<std::wstring>(3, topic));
  EXPECT_TRUE(IsWindowVisible(d.Handle()));
  // No modal result means that neither the click nor the keys have closed the dialog.
  EXPECT_EQ(d.ModalResult(), mrNone);
  d.Hide();
}

INSTANTIATE_TEST_SUITE_P(Rows, EveryDialog,
                         ::testing::Values(DialogCase{0}, DialogCase{2}, DialogCase{3}, DialogCase{4}, DialogCase{5},
                                         DialogCase{6}, DialogCase{6, 1}, DialogCase{6, 2, true}, DialogCase{7},
                                         DialogCase{10}, DialogCase{11}, DialogCase{14}, DialogCase{15}, DialogCase{16},
                                         DialogCase{17}, DialogCase{18}, DialogCase{19}, DialogCase{20}, DialogCase{21},
                                         DialogCase{22}, DialogCase{23}, DialogCase{24}, DialogCase{26}, DialogCase{27},
                                         DialogCase{28}, DialogCase{29}, DialogCase{30}, DialogCase{34}, DialogCase{35},
                                         DialogCase{40}, DialogCase{41}, DialogCase{42}, DialogCase{44}, DialogCase{45},
                                         DialogCase{47}, DialogCase{48}, DialogCase{51}, DialogCase{52}),
                         [](const ::testing::TestParamInfo<DialogCase>& info) {
                           // Test names must be unique and row 6 appears three times, so the mail
                           // mode is part of the name: Row6Mail0, Row6Mail1 and Row6Mail2.
                           return "Row" + std::to_string(info.param.row) + "Mail" + std::to_string(info.param.mailMode);
                         });

TEST(MacroInsertDialogs, TheControlsComposeTheMacro) {
  // The set function works on the dialog while it is shown, and its own expectations are checked
  // there. The loop below then presses OK and compares the composed text.
  struct Case {
    int row;
    std::function<void(TMacroInsertDialog&)> set;
    std::u16string macro;
  };
  const std::vector<Case> cases = {
      {0,
       [](TMacroInsertDialog& d) {
         // The text holds what would otherwise read as a parameter and as the macro's end. In the
         // expected macro each of the two is preceded by three backslashes, written as six in the
         // literal.
         d.Get<TUniEdit>(L"DescEdit").SetText(L"Your name -def }");
         d.Get<TUniCheckBox>(L"SingleCheck").SetChecked(true);
       },
       u"{#input -head Your name \\\\\\-def \\\\\\} -single}"},
      {11,
       [](TMacroInsertDialog& d) {
         auto& list = d.Get<TUniListBox>(L"FormatList");
         list.SetItemIndex(5);
         // The index is set by code, so Click follows to make the dialog react as it does to a
         // user's choice.
         list.Click();
         d.Get<TStdSpinEdit>(L"ShEdit").SetPosition(2);
         auto& type = d.Get<TUniRadioGroup>(L"TypeGroup");
         type.SetItemIndex(2);
         type.Click();
         EXPECT_FALSE(d.Get<TUniLabel>(L"PreviewLbl").Caption().empty()) << "the preview shows the week";
       },
       u"{#datetime -f dd.mm. -s 2D -w}"},
      {40,
       [](TMacroInsertDialog& d) {
         auto& mods = d.Get<TUniComboBox>(L"ModCombo");
         mods.SetItemIndex(5);  // below "None": Ctrl+Alt
         auto& keys = d.Get<TUniComboBox>(L"KeysCombo");
         keys.SetItemIndex(4);
         // Runs the handler of a user's selection, which disables the character field as checked
         // below.
         if (keys.OnSelect) keys.OnSelect(keys);
         EXPECT_FALSE(d.Get<TUniEdit>(L"CharsEdit").Enabled()) << "a key leaves no room for characters";
       },
       u"{#CTRL {#ALT {#F4}}}"},
      {40,
       [](TMacroInsertDialog& d) {
         // Entry 1 is Ctrl alone. The two spaces before -chars belong to the expected text.
         d.Get<TUniComboBox>(L"ModCombo").SetItemIndex(1);
         d.Get<TUniEdit>(L"CharsEdit").SetText(L"v");
         EXPECT_FALSE(d.Get<TUniComboBox>(L"KeysCombo").Enabled()) << "characters leave no room for a key";
       },
       u"{#CTRL  -chars v}"},
      {15,
       [](TMacroInsertDialog& d) {
         auto& mode = d.Get<TUniComboBox>(L"ModeCombo");
         // Both buttons are filled before the mode changes. The new mode hides the first one, and
         // its "sig" must then be missing from the macro although the field still holds it.
         d.Get<TUniComboBox>(L"Btn1Combo").SetText(L"sig");
         d.Get<TUniComboBox>(L"Btn2Combo").SetText(L"dir");
         mode.SetItemIndex(1);
         mode.OnSelect(mode);
         EXPECT_FALSE(IsWindowVisible(d.Get<TUniComboBox>(L"Btn3Combo").Handle()));
         EXPECT_FALSE(IsWindowVisible(d.Get<TUniComboBox>(L"Btn1Combo").Handle()));
         // Both radio buttons are set by hand, so that exactly one is checked when the macro is
         // composed.
         d.Get<TUniRadioButton>(L"Btn2Radio").SetChecked(true);
         d.Get<TUniRadioButton>(L"Btn1Radio").SetChecked(false);
       },
       u"{#msgbox -cancel dir -defaultcancel}"},
      {10,
       [](TMacroInsertDialog& d) {
         auto& combo = d.Get<TUniComboBox>(L"AbbrevCombo");
         EXPECT_EQ(combo.Items().Count(), 3);
         EXPECT_EQ(combo.Text(), L"sig") << "the first autotext chosen";
         EXPECT_FALSE(d.Get<TUniCheckBox>(L"RndCheck").Enabled());
         // Entry 1 is "dir", the one the host reports as a folder, so the random choice becomes
         // available and HTML does not.
         combo.SetItemIndex(1);
         combo.OnSelect(combo);
         EXPECT_TRUE(d.Get<TUniCheckBox>(L"RndCheck").Enabled()) << "a folder's autotext may choose at random";
         EXPECT_FALSE(d.Get<TUniCheckBox>(L"HTMLCheck").Enabled());
         d.Get<TUniCheckBox>(L"RndCheck").SetChecked(true);
         // The box is checked although it is disabled, and the expected macro has no HTML
         // parameter: a disabled choice must not be written.
         d.Get<TUniCheckBox>(L"HTMLCheck").SetChecked(true);
       },
       u"{#insert dir -random}"},
      {14,
       [](TMacroInsertDialog& d) {
         auto& shift = d.Get<TUniRadioButton>(L"ShiftRadio");
         shift.SetChecked(true);
         d.Get<TUniRadioButton>(L"CurRadio").SetChecked(false);
         shift.Click();
         // The heading Calendar in the expected macro is not set here, so it comes from the dialog
         // itself.
         d.Get<TUniCheckBox>(L"ManCheck").SetChecked(true);
       },
       u"{#calendar -f ddddd -s 0D -head Calendar -manual}"},
      {22, [](TMacroInsertDialog& d) { d.Get<TUniComboBox>(L"EnvCombo").SetText(L" windir "); }, u"{#env %windir%}"},
      {18,
       [](TMacroInsertDialog& d) {
         // A path with a space must come out in quotes. The directory ends in a backslash, and the
         // dot added behind it keeps that backslash from standing right before the closing quote.
         d.Get<TUniEdit>(L"PathEdit").SetText(L"C:\\My Apps\\a.exe");
         d.Get<TUniEdit>(L"DirEdit").SetText(L"C:\\");
       },
       u"{#run \"C:\\My Apps\\a.exe\" \"C:\\.\"}"},
      {26,
       [](TMacroInsertDialog& d) {
         d.Get<TUniRadioGroup>(L"ActGroup").SetItemIndex(2);
         d.Get<TStdSpinEdit>(L"DelayEdit").SetPosition(30);
       },
       u"{#pasteoptions -pastespeed 30 -method cb}"},
      {47,
       [](TMacroInsertDialog& d) {
         d.Get<TUniEdit>(L"TextEdit").SetText(L"Size");
         // The lines become items parted by bars, and the blank line stays as an empty item
         // between M and L.
         d.Get<TUniMemo>(L"ValMemo").SetText(L"S\r\nM\r\n\r\nL");
       },
       u"{#formcombobox -text Size -items S|M||L}"},
  };
  test::UseProgramLanguage();
  for (const Case& c : cases) {
    // Adds the row to each failure message, since all cases share the same comparison.
    SCOPED_TRACE(c.row);
    EXPECT_EQ(Compose(c.row,
                      [&](TMacroInsertDialog& d) {
                        c.set(d);
                        ClickOk(d);
                      }),
              c.macro);
  }
}

TEST(MacroInsertDialogs, TheDateDialogShowsTodayInEveryPresetAndAPreview) {
  TMacroInsertDialog d(11, Host());
  d.Show();
  PumpForms([&] { return IsWindowVisible(d.Handle()) != FALSE; });
  auto& list = d.Get<TUniListBox>(L"FormatList");
  // The entries below are addressed by index, so the number of presets is checked first.
  ASSERT_EQ(list.Items().Count(), 11);
  SYSTEMTIME now{};
  GetLocalTime(&now);
  EXPECT_EQ(list.Items().Get(6), Widen(std::to_string(now.wYear))) << "the preset yyyy";
  EXPECT_EQ(d.Get<TUniEdit>(L"FormatEdit").Text(), L"-f c");
  // The text is changed without any click, so the preview must follow the edit itself. A shift of
  // 1Y shows next year: 2026 if the clock says 2025.
  d.Get<TUniEdit>(L"FormatEdit").SetText(L"-f yyyy -s 1Y");
  EXPECT_EQ(d.Get<TUniLabel>(L"PreviewLbl").Caption(), std::to_wstring(now.wYear + 1));
  d.Hide();
}

// A round trip: the macro is read into fields, the dialog is opened with them and closed by OK at
// once. A field that is lost, reordered or escaped differently makes the new text differ from the
// old.
TEST(MacroInsertDialogs, AMacroEditedAgainShowsItsFields) {
  // The first macro has an escaped -def inside its heading next to a real -def parameter, so the
  // two must be kept apart.
  for (const std::u16string& macro :
       {std::u16string(u"{#input -head A \\\\\\-def -def b -single}"), std::u16string(u"{#CTRL {#SHIFT {#F5 -count 3}}}"),
        std::u16string(u"{#msgbox -head T -cancel dir -defaultcancel}"),
        std::u16string(u"{#calendar -f dd.mm. -def 01.02.2025 -head When? -manual}"),
        std::u16string(u"{#mail -to a@b -cc c@d -body Hi}")}) {
    SCOPED_TRACE(Narrow(macro));
    // Position 3 lies inside each macro, just behind its opening and first letter.
    const TMacroSpan span = FindMacroAt(macro, 3);
    ASSERT_GE(span.Row, 0);
    const TMacroFields fields = ReadMacroFields(MacroDialogOf(span.Row), span.Params);
    EXPECT_EQ(Compose(span.Row, ClickOk, Host(), &fields), macro);
  }
}

TEST(MacroInsertDialogs, AFieldsMacroMenuPutsTheComposedMacroInAtTheCaret) {
  test::UseProgramLanguage();
  const std::u16string text = Compose(0, [](TMacroInsertDialog& d) {
    auto& head = d.Get<TUniEdit>(L"DescEdit");
    head.SetText(L"Dear !");
    head.SetFocus();
    // Position 5 is between "Dear " and the exclamation mark, so the macro must be put in there
    // and not added at the end.
    head.SetSelStart(5);
    head.SetSelLength(0);
    bool picked = false;
    // The menu shows; its calc entry opens the calc dialog, whose
    // expression goes into the macro.
    WhileShown inner([&] {
      // This is the system's window class for popup menus, so the step waits until the menu is
      // really on screen.
      HWND menu = FindWindowW(L"#32768", nullptr);
      if (!picked && menu && IsWindowVisible(menu)) {
        // Goes down into submenus and returns the first entry without children whose caption
        // matches. Leaving out the first letter of calc makes the search work whatever its case
        // and with an accelerator mark before it.
        std::function<TUniMenuItem*(TUniMenuItem&)> find = [&](TUniMenuItem& m) -> TUniMenuItem* {
          for (int i = 0; i < m.Count(); ++i) {
            if (m.Items(i).Count() > 0) {
              if (TUniMenuItem* hit = find(m.Items(i))) return hit;
            } else if (m.Items(i).Caption().find(L"alc") != std::wstring::npos) {
              return &m.Items(i);
            }
          }
          return nullptr;
        };
        TUniMenuItem* calc = find(d.MacroMenu().Items());
        EXPECT_NE(calc, nullptr);
        // This replaces the watcher set by Compose, which already has its dialog. The next dialog
        // to appear is the inner one, and it is filled and confirmed at once.
        SetMacroDialogWatcher([](TMacroInsertDialog& inner) {
          inner.Get<TUniEdit>(L"ve").SetText(L"1+1");
          ClickOk(inner);
        });
        if (calc) calc->Click();
        // The menu runs its own loop, and closing it lets that loop end.
        EndMenu();
        picked = true;
      }
      return picked;
    });
    d.FieldMacroMenu(head, 40, 40);
    EXPECT_EQ(head.Text(), L"Dear {#calc 1+1}!");
    // The caret was at 5 and the macro has 11 characters, which makes 16.
    EXPECT_EQ(head.SelStart(), 16) << "the caret after the macro";
    ClickOk(d);
  });
  // The inner macro stands unescaped in the heading, unlike the closing brace a user types as
  // plain text.
  EXPECT_EQ(text, u"{#input Dear {#calc 1+1}!}");
}

}  // namespace
}  // namespace qym::macros
