/*
 * Builds the modal message windows and runs them. A form is created with its buttons hidden, then
 * translated, then prepared: Prepare sets the texts, shows the wanted buttons, marks the default
 * and cancel ones, measures the message and places everything. That order matters, because
 * measuring reads the label's caption and placing counts the visible buttons. The routines that
 * show a form centre it first and hand back its modal result, to which the check-box dialog adds
 * the tick.
 */
#include "controls/unicode/message_forms.h"

#include <algorithm>
#include <memory>

#include "controls/unicode/uni_translate.h"
#include "services/help_topics.h"
#include "services/hotkeys.h"
#include "services/translator.h"

namespace qym {
namespace {

constexpr int kCheckHeight = 17;

}  // namespace

void THelpButton::Click() {
  Application().HelpKeyword(HelpKeyword);
  TUniButton::Click();
}

DWORD DialogStyle() { return WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME; }

void SetFormOwner(TUniForm& form, HWND owner) {
  // On a top-level window GWLP_HWNDPARENT sets the owner, not a parent: the form then stays above
  // that window.
  SetWindowLongPtrW(form.Handle(), GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(owner));
}

void CenterOnWindow(TUniForm& form, HWND owner) {
  // A hidden or minimized owner has no useful place on the screen to centre on.
  if (!owner || !IsWindowVisible(owner) || IsIconic(owner)) {
    form.CenterOnScreen();
    return;
  }
  RECT o, w;
  GetWindowRect(owner, &o);
  GetWindowRect(form.Handle(), &w);
  const int width = w.right - w.left, height = w.bottom - w.top;
  // An owner from 100 to 900 and a form 300 wide give 100 + (800 - 300) / 2 = 350. A form wider
  // than its owner juts out equally on both sides.
  SetWindowPos(form.Handle(), nullptr, o.left + (o.right - o.left - width) / 2, o.top + (o.bottom - o.top - height) / 2,
               0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

std::u16string TranslatorText(int number, const std::u16string& current) {
  return Translator().GetStringDef(number, current);
}

void ApplyDialogLanguage() {
  // ShowButtons reads these captions while a form is prepared, so a form prepared earlier keeps
  // the ones it has.
  ApplyDialogButtonCaptions(TranslatorText);
  ApplyLanguageKeyNames([](int n) { return Translator().GetString(n); });
}

// ------------------------------------------------------------ the forms

TMessageFormBase::TMessageFormBase(const wchar_t* className, bool messageForm)
    : TUniForm(className, L"", DialogStyle(), WS_EX_DLGMODALFRAME, 350, 100) {
  MessageLabel = &Add<TUniLabel>();
  MessageLabel->SetAutoSize(false);
  MessageLabel->SetWordWrap(true);
  MessageLabel->SetShowAccelChar(false);
  // All six buttons exist from the start, so code may index any number from 1 to 6; slot 0 stays
  // null.
  for (int b = 1; b <= kDialogButtonCount; ++b) {
    TUniButton& button = b == dbHelp ? Add<THelpButton>() : Add<TUniButton>();
    button.SetModalResult(DialogButtonResult(b, messageForm));
    button.SetVisible(false);
    Buttons[size_t(b)] = &button;
  }
  Buttons[dbHelp]->HelpKeyword = ToW(kHelpDialogs);
  // The dialog comes to the front when it shows.
  OnShow = [](TUniForm& form) { form.BringToFront(); };
}

// Only turns buttons on. None is hidden again, so a second call adds its set to the first.
void TMessageFormBase::ShowButtons(TDialogButtons buttons) {
  for (int b = 1; b <= kDialogButtonCount; ++b) {
    if (!(buttons & DialogButtonBit(b))) continue;
    Buttons[size_t(b)]->SetCaption(ToW(DialogButtonCaptions()[size_t(b)]));
    Buttons[size_t(b)]->SetVisible(true);
  }
}

int TMessageFormBase::VisibleButtonCount() const {
  // Starts at slot 1 because slot 0 is null and the test dereferences each pointer.
  return int(std::count_if(Buttons.begin() + 1, Buttons.end(), [](TUniButton* b) { return b->Visible(); }));
}

SIZE TMessageFormBase::LabelSize96(int wrapWidth) {
  return MessageTextSize96(MessageLabel->Caption(), wrapWidth, Dpi());
}

void TMessageFormBase::Place(const TMessageLayout& layout) {
  MessageLabel->SetBounds(layout.label.left, layout.label.top, layout.label.width, layout.label.height);
  size_t next = 0;
  for (int b = 1; b <= kDialogButtonCount; ++b) {
    TUniButton* button = Buttons[size_t(b)];
    // Hidden buttons use up no place: with Yes, No and Cancel shown, OK is passed over and Cancel
    // takes the third left position.
    if (!button->Visible() || next >= layout.buttonLefts.size()) continue;
    button->SetBounds(layout.buttonLefts[next++], layout.buttonTop, kMessageButtonWidth, kMessageButtonHeight);
  }
  SetClientSize(layout.clientWidth, layout.clientHeight);
}

TCheckBoxDlg::TCheckBoxDlg() : TMessageFormBase(L"CheckboxDlg", false) {
  Check = &Add<TUniCheckBox>();
  // Between the message and the buttons in the tab order.
  Check->SetTabOrder(1);
  Check->SetCaption(ToW(kDoNotShowAgainCaption));
  Buttons[dbHelp]->SetCaption(L"&Help");
}

void TCheckBoxDlg::Prepare(const TCheckBoxRequest& request) {
  SetCaption(ToW(request.caption));
  MessageLabel->SetCaption(ToW(request.message));
  Check->SetCaption(ToW(request.checkCaption));
  Check->SetChecked(request.checked);
  ShowButtons(request.buttons);
  // The range is tested before the number serves as an index. A number outside 1..6, or a button
  // not in the set, leaves the dialog without a default button.
  if (request.defaultButton >= 1 && request.defaultButton <= kDialogButtonCount &&
      (request.buttons & DialogButtonBit(request.defaultButton)))
    Buttons[size_t(request.defaultButton)]->SetDefault(true);
  // No and Cancel cancel; a dialog with OK alone closes with Escape as OK.
  for (int b : {int(dbCancel), int(dbNo), int(dbOK)}) {
    // The first match wins: Yes, No and Cancel together give Cancel, Yes and No give No, and OK
    // with Help gives no cancel button at all.
    if (!(request.buttons & DialogButtonBit(b))) continue;
    if (b == dbOK && request.buttons != kOkOnly) break;
    Buttons[size_t(b)]->SetCancel(true);
    break;
  }
  // Wrap width 0 asks for the natural width of the message; the layout then calls back for the
  // height at the width it chooses.
  const int natural = LabelSize96(0).cx;
  const TMessageLayout layout = LayoutCheckBoxDialog(
      natural, [this](int wrap) { return int(LabelSize96(wrap).cy); }, kCheckHeight, VisibleButtonCount());
  Place(layout);
  // Place knows only the label and the buttons, so the check box is positioned here from the same
  // layout.
  Check->SetBounds(layout.check.left, layout.check.top, layout.check.width, layout.check.height);
}

TExMsgForm::TExMsgForm() : TMessageFormBase(L"ExMsgForm", true) {}

void TExMsgForm::Prepare(const std::u16string& caption, const std::u16string& message, TDialogButtons buttons) {
  SetCaption(ToW(caption));
  MessageLabel->SetCaption(ToW(message));
  ShowButtons(buttons);
  // Yes and OK are default buttons, Cancel the cancel button.
  for (int b : {int(dbYes), int(dbOK)})
    if (buttons & DialogButtonBit(b)) {
      // Stopping at the first match keeps a single default button: Yes goes before OK.
      Buttons[size_t(b)]->SetDefault(true);
      break;
    }
  if (buttons & DialogButtonBit(dbCancel)) Buttons[dbCancel]->SetCancel(true);
  const int natural = LabelSize96(0).cx;
  Place(LayoutMessageForm(natural, [this](int wrap) { return int(LabelSize96(wrap).cy); }, VisibleButtonCount()));
}

// ------------------------------------------------------------ routines

std::unique_ptr<TExMsgForm> MakeQuestionForm(const std::u16string& caption, const std::u16string& message,
                                             TDialogButtons buttons, int defaultButton, int cancelButton) {
  auto form = std::make_unique<TExMsgForm>();
  // Translated before Prepare, so that the caller's texts and the current button captions are set
  // last.
  TranslateComponent(Translator(), form.get());
  form->Prepare(caption, message, buttons);
  for (int b = 1; b <= kDialogButtonCount; ++b) {
    TUniButton* button = form->Buttons[size_t(b)];
    const bool shown = (buttons & DialogButtonBit(b)) != 0;
    // Overrides what Prepare chose. For Yes and No with `defaultButton` No, Prepare made Yes the
    // default; this clears Yes and marks No.
    button->SetDefault(shown && b == defaultButton);
    button->SetCancel(shown && b == cancelButton);
    if (shown && b == defaultButton) form->SetActiveControl(button);
  }
  form->SetMnemonicsNeedAlt(true);
  // Puts the form among the topmost windows while leaving its position, size and the active window
  // alone.
  SetWindowPos(form->Handle(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  return form;
}

int ShowQuietQuestion(const std::u16string& caption, const std::u16string& message, TDialogButtons buttons,
                      int defaultButton, int cancelButton) {
  std::unique_ptr<TExMsgForm> form = MakeQuestionForm(caption, message, buttons, defaultButton, cancelButton);
  form->SetShowInactive(true);
  // The base constructor's handler would bring the form to the front, against the purpose of
  // showing it inactive.
  form->OnShow = nullptr;
  CenterOnWindow(*form, nullptr);
  return form->ShowModal();
}

TCheckBoxAnswer TWin32CheckBoxDialogs::ShowCheckBoxDialog(const TCheckBoxRequest& request) {
  TCheckBoxDlg dialog;
  const HWND owner = owner_ ? owner_->Handle() : nullptr;
  SetFormOwner(dialog, owner);
  TranslateComponent(Translator(), &dialog);
  dialog.Prepare(request);
  CenterOnWindow(dialog, owner);
  TCheckBoxAnswer answer;
  answer.result = dialog.ShowModal();
  // The tick is read whichever button closed the dialog, Cancel included; a caller that cares must
  // look at `result` too.
  answer.checked = dialog.Check->Checked();
  return answer;
}

int ShowOptionalDialog(int id) {
  TWin32CheckBoxDialogs windows;
  return RunOptionalDialog(id, nullptr, windows, TranslatorText);
}

int ShowOptionalDialogText(TUniForm* owner, int id, const std::u16string& text) {
  TWin32CheckBoxDialogs windows(owner);
  return RunOptionalDialog(id, &text, windows, TranslatorText);
}

TCheckBoxAnswer ShowCheckBoxDialog(TUniForm* owner, const std::u16string& caption, const std::u16string& message,
                                   const std::u16string& checkCaption, TDialogButtons buttons, int defaultButton,
                                   bool checked) {
  TWin32CheckBoxDialogs windows(owner);
  // The braces fill the request by position, so this order must follow the order of its fields.
  return windows.ShowCheckBoxDialog({caption, message, checkCaption, buttons, defaultButton, checked});
}

int ShowMessageForm(const std::u16string& caption, const std::u16string& message, TDialogButtons buttons) {
  TExMsgForm form;
  TranslateComponent(Translator(), &form);
  form.Prepare(caption, message, buttons);
  // The main window serves for the position; when there is none the form is centred on the screen.
  TUniForm* main = Application().MainForm();
  CenterOnWindow(form, main ? main->Handle() : nullptr);
  return form.ShowModal();
}

int ShowMessageBox(HWND window, const std::u16string& text, const std::u16string& caption, UINT flags) {
  // The converted strings are temporaries that live until MessageBoxW returns, so both pointers
  // stay valid while the box is open.
  return MessageBoxW(window, ToW(text).c_str(), ToW(caption).c_str(), flags | MB_SETFOREGROUND);
}

}  // namespace qym
