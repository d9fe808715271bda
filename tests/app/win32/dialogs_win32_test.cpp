// The program's dialogs answered with real X keyboard events under Wine:
// the optional confirmations and their "do not show again" box, the
// message form, the password box, the server choice, the update offer, the
// input box, the hotkey edits, the spin edit and the open dialog.
#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/win32/small_dialog_forms.h"
#include "controls/unicode/hotkey_edits.h"
#include "controls/unicode/message_forms.h"
#include "controls/unicode/spin_edit.h"
#include "controls/unicode/uni_dialogs.h"
#include "macros/macro_table.h"
#include "dialog_keys.h"
#include "services/hotkeys.h"
#include "services/message_dialogs.h"
#include "services/small_dialogs.h"
#include "services/translator.h"

namespace qym::test {
namespace {

std::wstring ChildText(HWND parent, const wchar_t* className) {
  HWND child = FindWindowExW(parent, nullptr, className, nullptr);
  return child ? WindowText(child) : L"<none>";
}

TEST_F(DialogKeysTest, AConfirmationAnsweredWithDoNotShowAgainIsNotShownTheNextTime) {
  // One row per way to answer: the box is ticked with Space first, then the dialog is closed with
  // the default button or with the mnemonic of No. Both rows must switch the dialog off, so a
  // ticked box counts whatever the answer is.
  struct Case {
    int id;
    const wchar_t* keys;  // Space ticks the box, which has the focus
    int result;
    const wchar_t* caption;
  };
  const Case cases[] = {{12, L"space Return", kResultOk, L"Information"}, {1, L"space alt+n", kResultNo, L"Delete"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    std::wstring caption, box, message;
    // The driver has to exist before the dialog is shown, because the call below returns only when
    // the dialog has been answered; from then on the step runs inside the dialog's own message
    // loop. The texts are read before the keys are sent, since the window is gone once they are
    // handled.
    ModalDriver driver({{InFront(L"CheckboxDlg.UnicodeClass"), [&] {
                           HWND dialog = OwnWindow(L"CheckboxDlg.UnicodeClass");
                           caption = WindowText(dialog);
                           box = ChildText(dialog, L"TUniCheckBox.UnicodeClass");
                           message = ChildText(dialog, L"TUniLabel.UnicodeClass");
                           XKeys(c.keys);
                         }}});
    EXPECT_EQ(ShowOptionalDialog(c.id), c.result);
    EXPECT_TRUE(driver.Done());
    // The flags are indexed by the dialog id, the same number that picks the row of DialogTexts()
    // below.
    EXPECT_FALSE(DialogFlags()[size_t(c.id)]);
    // The texts come from the language library.
    EXPECT_EQ(caption, c.caption);
    EXPECT_EQ(box, L"Do not show this message again");
    EXPECT_EQ(message, ToW(Translator().GetString(DialogTexts()[size_t(c.id)].message)));
    // Switched off: answered at once, nothing shown.
    CreatedWindows created(L"CheckboxDlg.UnicodeClass");
    // `created` counts from its construction on, after the first dialog has closed, so a count of
    // 0 speaks for this second call alone. The answer 0 stands for "not asked" and differs from
    // the button results above.
    EXPECT_EQ(ShowOptionalDialog(c.id), 0);
    EXPECT_EQ(created.Count(), 0);
  }
}

TEST_F(DialogKeysTest, AnUntickedConfirmationAsksAgainAndAnIdBeyondTheTableShowsNothing) {
  {
    // Return without Space leaves the box unticked, so the flag of id 2 must still be set
    // afterwards.
    ModalDriver driver({{InFront(L"CheckboxDlg.UnicodeClass"), [] { XKeys(L"Return"); }}});
    EXPECT_EQ(ShowOptionalDialog(2), kResultYes);  // Yes is the default button
  }
  EXPECT_TRUE(DialogFlags()[2]);
  CreatedWindows created(L"CheckboxDlg.UnicodeClass");
  // An id without a row in the table answers 0, just as a switched-off dialog does, and creates no
  // window.
  EXPECT_EQ(ShowOptionalDialog(17), 0);
  EXPECT_EQ(ShowOptionalDialog(127), 0);
  EXPECT_EQ(created.Count(), 0);
}

TEST_F(DialogKeysTest, TheMessageFormAnswersEnterWithItsDefaultAndEscapeWithCancel) {
  const TDialogButtons buttons = kYesNo | DialogButtonBit(dbCancel);
  // The init capture `keys = keys` copies the pointer: a lambda cannot capture a structured
  // binding by its name in C++17. The same form is shown three times, once for each way to close
  // it.
  for (const auto& [keys, result] : {std::pair{L"Return", kResultYes}, std::pair{L"Escape", kResultCancel},
                                     std::pair{L"alt+n", kResultNo}}) {
    ModalDriver driver({{InFront(L"ExMsgForm.UnicodeClass"), [keys = keys] { XKeys(keys); }}});
    // Caption and message hold characters outside the ANSI code pages, the last one a surrogate
    // pair; what is compared here is the button result, not the text.
    EXPECT_EQ(ShowMessageForm(u"Frage \u65E5", u"Weiter? \u2013 \U0001F600", buttons), result);
  }
}

// A question of consent answers no letter typed as text: "a" presses
// neither Allow nor anything else (Escape then refuses), and Allow takes a
// deliberate act: Alt with its letter, or Tab to it and Space.
TEST_F(DialogKeysTest, TheQuestionsOfConsentTakeNoPlainLetterAsAnAnswer) {
  TStartQuestion start;
  start.Phrase = u"By the way";
  start.Autotext = u"btw";
  start.Start.Row = macros::mrRun;
  start.Start.File = u"C:\\windows\\system32\\cmd.exe";
  const TLargeOutputQuestion large{u"Big", u"big", 3000000, false};
  struct Case {
    const wchar_t* keys;
    bool allowed;
  };
  // Escape at the end makes the refusal visible: if "a" had pressed Allow, the dialog would have
  // closed with true before Escape came. The third row tries the same with a capital letter and a
  // second letter.
  for (const Case& c : {Case{L"a Escape", false}, Case{L"alt+a", true}, Case{L"shift+a d Escape", false}}) {
    ModalDriver driver({{InFront(L"TStartQuestionDlg.UnicodeClass"), [keys = c.keys] { XKeys(keys); }}});
    EXPECT_EQ(AskStartQuestion(StartQuestionTexts(start, ConsentText)), c.allowed) << Utf8Of(c.keys);
  }
  // The question about large output is shown in the message form, hence the other window class;
  // its consenting button is reached with Alt+Y, and a bare "y" must leave the form open for
  // Escape.
  for (const Case& c : {Case{L"y Escape", false}, Case{L"alt+y", true}}) {
    ModalDriver driver({{InFront(L"ExMsgForm.UnicodeClass"), [keys = c.keys] { XKeys(keys); }}});
    EXPECT_EQ(AskLargeOutput(LargeOutputTexts(large, ConsentText)), c.allowed) << Utf8Of(c.keys);
  }
}

TEST_F(DialogKeysTest, ThePasswordBoxGivesTheTypedPasswordAndRefusesEmptyOkAndCancel) {
  struct Case {
    std::wstring typed;
    const wchar_t* finish;
    std::u16string answer;
  };
  // An empty password confirmed with Return and a typed one dropped with Escape both answer with
  // the empty string, so a caller cannot tell them apart by the answer.
  const Case cases[] = {
      {L"P\u00E4ssw\u00F6rd \u20AC\u65E5\u672C", L"Return", u"P\u00E4ssw\u00F6rd \u20AC\u65E5\u672C"},
      {L"", L"Return", u""},
      {L"geheim", L"Escape", u""},
  };
  // The characters of all rows are put on keys in one go, before the first box opens. Where that
  // cannot be done, the test is skipped before any dialog is shown.
  std::wstring allTyped;
  for (const Case& c : cases) allTyped += c.typed;
  if (std::string why; !TypedCharactersOnKeys(allTyped, &why)) GTEST_SKIP() << why;
  for (const Case& c : cases) {
    const auto password = [] {
      auto* form = dynamic_cast<TPasswordForm*>(TUniForm::FromHandle(OwnWindow(L"TPasswordForm.UnicodeClass")));
      return form ? form->Password->Text() : std::wstring(L"<none>");
    };
    std::vector<ModalDriver::Step> steps = TypeSteps(InFront(L"TPasswordForm.UnicodeClass"), c.typed, password);
    // With nothing to type there is no text to wait for, so one step without an action just waits
    // until the box is in front.
    if (c.typed.empty()) steps = {{InFront(L"TPasswordForm.UnicodeClass"), [] {}}};
    // This condition can always hold because steps run in order: the finishing key is sent only
    // after the step before it has found the whole text shown, or the box in front for the empty
    // row.
    steps.push_back({[] { return true; }, [&] { XKeys(c.finish); }});
    ModalDriver driver(steps);
    const std::u16string answer = InputPassword(u"Passwort", u"Bitte das Passwort der Phrasendatei eingeben:");
    EXPECT_TRUE(driver.Done()) << Utf8(c.typed);
    EXPECT_EQ(answer, c.answer) << Utf8(c.typed);
    // A cancelled box answers with an empty string and not with a marker text that a caller might
    // take for a password.
    EXPECT_NE(answer, u"<!canceled!>");
  }
}

TEST_F(DialogKeysTest, TheServerChoiceTakesATypedAddressAsManual) {
  // The list of found servers is shared by the process; emptied, it leaves the typed address as
  // the only source of the answer.
  FoundServers().Clear();
  ModalDriver driver({{InFront(L"TServerSelectDlg.UnicodeClass"), [] {
                         // Alt+I reaches the address through its label.
                         XKeys(L"alt+i 1 0 period 0 period 0 period 7 Return");
                       }}});
  EXPECT_EQ(AskServerAddress(u"", false), u"10.0.0.7:1026");
  ModalDriver cancel({{InFront(L"TServerSelectDlg.UnicodeClass"), [] { XKeys(L"Escape"); }}});
  // Escape gives an empty address even though the dialog was opened with one, so the caller must
  // not take the answer for an unchanged setting.
  EXPECT_EQ(AskServerAddress(u"10.0.0.7:1030", false), u"");
}

TEST_F(DialogKeysTest, TheUpdateOfferAndTheLearnDaysAnswerByKeys) {
  // The offer knows just two answers here: Escape counts as No, not as a cancel of its own.
  for (const auto& [keys, result] : {std::pair{L"Return", kResultYes}, std::pair{L"Escape", kResultNo}}) {
    ModalDriver driver({{InFront(L"TUpdateDlg.UnicodeClass"), [keys = keys] { XKeys(keys); }}});
    EXPECT_EQ(ShowUpdateDialog(924), result);
  }
  {
    ModalDriver driver({{InFront(L"TOLDlg.UnicodeClass"), [] { XKeys(L"Down Down Return"); }}});
    EXPECT_EQ(AskOutlookLearnDays(), 363);
  }
  ModalDriver driver({{InFront(L"TOLDlg.UnicodeClass"), [] { XKeys(L"Escape"); }}});
  // Escape answers -1, which no number of days can be, so a caller has to check for it before
  // using the value.
  EXPECT_EQ(AskOutlookLearnDays(), -1);
}

TEST_F(DialogKeysTest, TheInputBoxGivesTheTypedTextOrItsDefault) {
  const std::wstring typed = L"Gr\u00FC\u00DFe \u4E16\u754C";
  if (std::string why; !TypedCharactersOnKeys(typed, &why)) GTEST_SKIP() << why;
  {
    ModalDriver driver({{InFront(L"TInputQueryForm.UnicodeClass"), [] { XKeys(L"Escape"); }}});
    // Escape hands back the default that was passed in, not an empty string.
    EXPECT_EQ(WideInputBox(L"Eingabe", L"Name:", L"abc"), L"abc");
  }
  // The default is selected: typing replaces it.
  std::vector<ModalDriver::Step> steps = TypeSteps(InFront(L"TInputQueryForm.UnicodeClass"), typed, [] {
    auto* form = dynamic_cast<TInputQueryForm*>(TUniForm::FromHandle(OwnWindow(L"TInputQueryForm.UnicodeClass")));
    return form ? form->Edit->Text() : std::wstring(L"<none>");
  });
  steps.push_back({[] { return true; }, [] { XKeys(L"Return"); }});
  ModalDriver driver(steps);
  EXPECT_EQ(WideInputBox(L"Eingabe", L"Name:", L"abc"), typed);
}

// The input box's buttons speak the language the dialogs were given, as
// the other dialogs' buttons do.
TEST(InputBox, TheButtonsSpeakTheDialogsLanguage) {
  // `captions` refers to the table all dialogs of the process share, while `before` is a copy.
  // This test has no fixture to restore the table, so it does so itself, and it uses EXPECT rather
  // than ASSERT so that a mismatch still reaches the restoring line.
  std::array<std::u16string, 7>& captions = DialogButtonCaptions();
  const std::array<std::u16string, 7> before = captions;
  captions[3] = u"&Gut";
  captions[4] = u"&Abbrechen";
  TInputQueryForm form(L"Eingabe", L"Name:", L"abc");
  EXPECT_EQ(form.Ok->Caption(), L"&Gut");
  EXPECT_EQ(form.Cancel->Caption(), L"&Abbrechen");
  captions = before;
  // A form made after the restore shows the English caption again, so the German one has not stuck
  // anywhere.
  TInputQueryForm english(L"Input", L"Name:", L"abc");
  EXPECT_EQ(english.Ok->Caption(), L"&OK");
}

// A form with both hotkey edits, a spin edit and a label with the mnemonic
// Alt+X, which a hotkey edit must not give away.
class THotkeyForm : public TUniForm {
 public:
  THotkeyForm() : TUniForm(L"THotkeyTestForm", L"Hotkeys", WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU, 0, 320, 150) {
    auto& label = Add<TUniLabel>();
    label.SetCaption(L"E&xtra");
    label.SetBounds(8, 8, 60, 15);
    extra = &Add<TUniEdit>();
    extra->SetBounds(80, 6, 100, 21);
    visual = &Add<TVisualHotkeyEdit>();
    visual->SetBounds(8, 34, 264, 24);
    plain = &Add<TExHotkeyEdit>();
    plain->SetBounds(8, 66, 200, 21);
    // `spin` comes before `wide`: the limit test leaves `spin` with Tab and waits for the focus in
    // `wide`. The narrow range from -3 to 4 lets a few arrow keys reach both ends, one of them
    // negative.
    spin = &Add<TStdSpinEdit>();
    spin->SetBounds(8, 96, 80, 21);
    spin->SetMin(-3);
    spin->SetMax(4);
    spin->SetPosition(2);
    wide = &Add<TStdSpinEdit>();
    wide->SetBounds(100, 96, 100, 21);
    wide->SetMax(100000);
    // Starting at 5 makes each step size readable in the sum: 15, 115, 1115.
    wide->SetPosition(5);
    visual->OnChange = [this](TUniWinControl&) { ++visualChanges; };
  }
  TUniEdit* extra;
  TVisualHotkeyEdit* visual;
  TExHotkeyEdit* plain;
  TStdSpinEdit* spin;
  TStdSpinEdit* wide;
  int visualChanges = 0;
};

// Unlike the modal dialogs, this form is shown without a loop of its own. The tests send keys and
// then pump messages with PumpForms until the expected state appears, so each key press needs such
// a wait before its effect is read.
class HotkeyAndSpinKeys : public DialogKeysTest {
 protected:
  void SetUp() override {
    DialogKeysTest::SetUp();
    // A skip in the base SetUp returns from that function only; without this check the form would
    // be shown and focused where no keys can be typed.
    if (IsSkipped()) return;
    form_ = std::make_unique<THotkeyForm>();
    form_->Show();
    ASSERT_TRUE(Foreground(*form_)) << KeyboardReport();
  }
  // Focuses a control; the form keeps X's keyboard focus.
  void Focus(TUniWinControl& control) {
    control.SetFocus();
    const HWND window = control.Handle();
    // The visual hotkey edit and the spin edit are made of inner controls, so focus in a child
    // window counts as well.
    ASSERT_TRUE(PumpForms([&] { return GetFocus() == window || IsChild(window, GetFocus()); })) << KeyboardReport();
    // Windows focus alone is not enough: xdotool's events go to the window that has X's keyboard
    // focus, which can follow later. Messages are pumped during the wait so that the form can
    // react to the change.
    ASSERT_TRUE(WaitForXFocus(form_->Handle(), 5000, PumpFormsUntil)) << KeyboardReport();
  }
  // Made anew for each test. It is destroyed with the fixture object, after the base TearDown has
  // run.
  std::unique_ptr<THotkeyForm> form_;
};

TEST_F(HotkeyAndSpinKeys, TheHotkeyEditShowsTheChordPressedInIt) {
  Focus(*form_->plain);
  ASSERT_TRUE(XKeys(L"ctrl+alt+q"));
  // The low byte is the virtual key, 0x51 for Q, and the high byte holds the modifiers. Alt+X
  // below gives 0x0858, so 0x08 is Alt, and the 0x04 left over in 0x0C is Ctrl.
  ASSERT_TRUE(PumpForms([&] { return form_->plain->Hotkey() == 0x0C51; }))
      << "shown: \"" << Utf8(form_->plain->Text()) << "\"; " << KeyboardReport();
  EXPECT_EQ(form_->plain->Text(), L"Ctrl-Alt-Q");
  // Anything goes here, Alt chords too; Backspace clears.
  ASSERT_TRUE(XKeys(L"ctrl+c alt+x"));
  // Two chords are sent in a row and the later one replaces the earlier, so only the value of
  // Alt+X is waited for.
  ASSERT_TRUE(PumpForms([&] { return form_->plain->Hotkey() == 0x0858; }))
      << "shown: \"" << Utf8(form_->plain->Text()) << "\"; " << KeyboardReport();
  EXPECT_EQ(form_->plain->Text(), L"Alt-X");
  // Alt+X is also the mnemonic of the label; focus that stays here shows the chord was not used to
  // jump to another control.
  EXPECT_TRUE(form_->plain->Focused());
  ASSERT_TRUE(XKeys(L"BackSpace"));
  ASSERT_TRUE(PumpForms([&] { return form_->plain->Hotkey() == 0 && form_->plain->Text().empty(); }))
      << "shown: \"" << Utf8(form_->plain->Text()) << "\"; " << KeyboardReport();
}

TEST_F(HotkeyAndSpinKeys, TheVisualHotkeyEditTakesAllowedChordsAndMarksRefusedOnes) {
  Focus(*form_->visual);
  ASSERT_TRUE(form_->visual->Focused());
  ASSERT_TRUE(XKeys(L"ctrl+alt+q"));
  ASSERT_TRUE(PumpForms([&] { return form_->visual->Hotkey() == 0x0C51; }))
      << "shown: \"" << Utf8(form_->visual->KeyList().Text()) << "\"; " << KeyboardReport();
  // This edit splits the chord: the modifiers go to the buttons and the list holds the key alone,
  // so it shows "Q" where the plain edit shows "Ctrl-Alt-Q".
  EXPECT_FALSE(form_->visual->ModifierButton(0).Checked());
  EXPECT_TRUE(form_->visual->ModifierButton(1).Checked());
  EXPECT_TRUE(form_->visual->ModifierButton(2).Checked());
  EXPECT_FALSE(form_->visual->ModifierButton(3).Checked());
  EXPECT_EQ(form_->visual->KeyList().Text(), L"Q");
  EXPECT_FALSE(form_->visual->IsBadHotkey());
  // At least one change is asked for, not an exact number, so intermediate notifications while the
  // chord is pressed are allowed.
  EXPECT_GE(form_->visualChanges, 1);
  // Shift+A would break typing: not taken, the note under the list says
  // why, and the chord shown before stays.
  ASSERT_TRUE(XKeys(L"shift+a"));
  // The note is the sign that the chord was handled. Hotkey() keeps its old value after a refusal,
  // so waiting on it could not tell "refused" from "not yet arrived".
  ASSERT_TRUE(PumpForms([&] { return form_->visual->RefusalNote() != nullptr; }))
      << "shown: \"" << Utf8(form_->visual->KeyList().Text()) << "\"; " << KeyboardReport();
  // Position 0 means the note starts with these words; what follows them is left open.
  EXPECT_EQ(TextOf(form_->visual->RefusalNote()).find(L"Shift-A cannot be a hotkey"), 0u)
      << Utf8(TextOf(form_->visual->RefusalNote()));
  EXPECT_EQ(form_->visual->Hotkey(), 0x0C51);
  EXPECT_FALSE(form_->visual->IsBadHotkey());
  EXPECT_EQ(form_->visual->KeyList().Text(), L"Q");
  EXPECT_FALSE(form_->visual->ModifierButton(0).Checked());
  EXPECT_TRUE(form_->visual->ModifierButton(1).Checked());
  EXPECT_TRUE(form_->visual->ModifierButton(2).Checked());
  // Alt+X is a hotkey here, not the label's mnemonic.
  ASSERT_TRUE(XKeys(L"alt+x"));
  ASSERT_TRUE(PumpForms([&] { return form_->visual->Hotkey() == 0x0858; }))
      << "shown: \"" << Utf8(form_->visual->KeyList().Text()) << "\"; " << KeyboardReport();
  EXPECT_EQ(form_->visual->RefusalNote(), nullptr) << "the next chord takes the note away";
  EXPECT_TRUE(form_->visual->Focused());
  ASSERT_TRUE(XKeys(L"BackSpace"));
  ASSERT_TRUE(PumpForms([&] { return form_->visual->Hotkey() == 0; }))
      << "shown: \"" << Utf8(form_->visual->KeyList().Text()) << "\"; " << KeyboardReport();
  // Cleared, the list names the state, whereas the plain edit goes empty.
  EXPECT_EQ(form_->visual->KeyList().Text(), L"None");
}

TEST_F(HotkeyAndSpinKeys, TheSpinEditStopsAtItsLimitsWithTheArrowKeys) {
  // Each row of keys ends with Tab: once the next spin edit has the focus,
  // every key of the row was handled.
  struct Case {
    const wchar_t* keys;
    const wchar_t* shown;
  };
  // The rows build on each other, as the form keeps its value. From 2, five Ups give 3, 4, 4, 4, 4
  // and Down gives 3. From 3, eight Downs stop at -3 and Up gives -2: steps past a limit are not
  // stored up. Page Up then jumps to the maximum and Page Down to the minimum.
  const Case cases[] = {
      {L"Up Up Up Up Up Down Tab", L"3"},  // 2 up to 4, no further, then one down
      {L"Down Down Down Down Down Down Down Down Up Tab", L"-2"},
      {L"Prior Tab", L"4"},
      {L"Next Tab", L"-3"},
  };
  for (const Case& c : cases) {
    // The Tab of the row before left the focus in `wide`, so it is fetched back each time.
    Focus(*form_->spin);
    ASSERT_TRUE(form_->spin->Edit().Focused());
    ASSERT_TRUE(XKeys(c.keys));
    ASSERT_TRUE(PumpForms([&] { return form_->wide->Edit().Focused(); })) << Utf8(c.keys);
    EXPECT_EQ(form_->spin->Edit().Text(), c.shown) << Utf8(c.keys);
  }
}

TEST_F(HotkeyAndSpinKeys, TheSpinEditStepsFurtherWithCtrlAndShiftAndTakesOnlyNumbers) {
  Focus(*form_->wide);
  ASSERT_TRUE(XKeys(L"ctrl+Up"));
  // Ctrl steps by 10, Shift by 100 and both together by 1000: 5 + 10 = 15, then 115, then 1115.
  // Each sum is waited for before the next chord is sent.
  ASSERT_TRUE(PumpForms([&] { return form_->wide->Position() == 15; }))
      << "shown: \"" << Utf8(form_->wide->Edit().Text()) << "\"; " << KeyboardReport();
  ASSERT_TRUE(XKeys(L"shift+Up"));
  ASSERT_TRUE(PumpForms([&] { return form_->wide->Position() == 115; }))
      << "shown: \"" << Utf8(form_->wide->Edit().Text()) << "\"; " << KeyboardReport();
  ASSERT_TRUE(XKeys(L"ctrl+shift+Up"));
  ASSERT_TRUE(PumpForms([&] { return form_->wide->Position() == 1115; }))
      << "shown: \"" << Utf8(form_->wide->Edit().Text()) << "\"; " << KeyboardReport();
  // Typed over the selected text: letters and a late minus go nowhere.
  form_->wide->Edit().SelectAll();
  // The 3 comes last on purpose: once it is shown, the refused "a" and minus before it have been
  // handled too.
  ASSERT_TRUE(XKeys(L"1 2 a minus 3"));
  ASSERT_TRUE(PumpForms([&] { return form_->wide->Edit().Text() == L"123"; }))
      << "shown: \"" << Utf8(form_->wide->Edit().Text()) << "\"; " << KeyboardReport();
  // Leaving the edit puts a number beyond the range back inside it.
  form_->wide->Edit().SelectAll();
  ASSERT_TRUE(XKeys(L"9 9 9 9 9 9 Tab"));
  ASSERT_TRUE(PumpForms([&] { return form_->wide->Edit().Text() == L"100000"; }))
      << "shown: \"" << Utf8(form_->wide->Edit().Text()) << "\"; " << KeyboardReport();
}

TEST_F(DialogKeysTest, TheOpenDialogReturnsAUtf16NameTypedIntoIt) {
  const std::wstring name = L"Gr\u00FC\u00DFe \u65E5\u672C.txt";
  if (std::string why; !TypedCharactersOnKeys(name, &why)) GTEST_SKIP() << why;
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  // The temp path ends with a backslash, so the name is simply appended. The process id keeps test
  // runs at the same time out of each other's folder.
  const std::wstring folder = std::wstring(temp) + L"qym \u00D6ffnen " + std::to_wstring(GetCurrentProcessId());
  CreateDirectoryW(folder.c_str(), nullptr);
  // The stream is a temporary and closes at the end of the statement, so the file is there before
  // the dialog, which accepts existing files only, looks for it. The wide path keeps the name out
  // of any code page.
  std::ofstream(std::filesystem::path(folder + L"\\" + name)) << "phrase";

  // "#32770" is the class of every standard Windows dialog; the title picks out the one under
  // test.
  const std::wstring title = L"\u00D6ffnen \u2013 Test";
  const auto prepare = [&](TUniOpenDialog& dialog) {
    dialog.SetInitialDir(folder + L"\\");
    dialog.Title = title;
    dialog.Filter = L"Text files|*.txt|All files|*.*";
    dialog.Options |= ofFileMustExist;
  };
  {
    // Cancelled, the dialog keeps its name and has no files.
    TUniOpenDialog dialog;
    prepare(dialog);
    dialog.SetFileName(L"keep.txt");
    ModalDriver cancel({{InFront(L"#32770", title.c_str()), [] { XKeys(L"Escape"); }}});
    EXPECT_FALSE(dialog.Execute());
    EXPECT_TRUE(cancel.Done());
    EXPECT_EQ(dialog.FileName(), L"keep.txt");
    EXPECT_EQ(dialog.Files().Count(), 0);
  }
  TUniOpenDialog dialog;
  prepare(dialog);
  // The first choice is refused: the dialog stays open and is confirmed
  // once more.
  std::vector<std::wstring> asked;
  // The first call makes the list one entry long and refuses, the second makes it two and allows.
  // The list also records the name the handler saw each time.
  dialog.OnCanClose = [&](TUniOpenDialog& sender, bool& canClose) {
    asked.push_back(sender.FileName());
    canClose = asked.size() > 1;
  };
  const std::wstring path = folder + L"\\" + name;
  // The name field shows what is typed as a path in the folder.
  std::vector<ModalDriver::Step> steps = TypeSteps(InFront(L"#32770", title.c_str()), name, [&] {
    const std::wstring shown = dialog.FileName();
    if (shown == folder) return std::wstring();
    return shown.rfind(folder + L"\\", 0) == 0 ? shown.substr(folder.size() + 1) : std::wstring(L"<none>");
  });
  steps.push_back({[] { return true; }, [] { XKeys(L"Return"); }});
  // Waiting for the first refusal matters: sent earlier, the second Return could arrive before the
  // dialog had dealt with the first one.
  steps.push_back({[&] { return asked.size() == 1; }, [] { XKeys(L"Return"); }});
  ModalDriver driver(steps);
  ASSERT_TRUE(dialog.Execute());
  EXPECT_TRUE(driver.Done());
  EXPECT_EQ(dialog.FileName(), path);
  // Fatal on purpose, since the next line reads entry 0.
  ASSERT_EQ(dialog.Files().Count(), 1);
  EXPECT_EQ(ToW(dialog.Files().Get(0)), path);
  // Both questions saw the same full path, so the refusal did not change the chosen name.
  EXPECT_EQ(asked, (std::vector<std::wstring>{path, path}));
  // Windows counts the filters of a file dialog from 1, so this is "Text files".
  EXPECT_EQ(dialog.FilterIndex, 1);
  // The dialog made the folder the current one.
  SetCurrentDirectoryW(temp);
  // Windows does not delete a folder that is a process's current one, so the change of folder has
  // to come first. The overload with an error code does not throw, and a failed clean-up does not
  // fail the test.
  std::error_code ignored;
  std::filesystem::remove_all(std::filesystem::path(folder), ignored);
}

}  // namespace
}  // namespace qym::test
