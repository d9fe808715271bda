// The message forms: the check-box dialog of the optional confirmations
// and the plain message form, both with the six buttons Yes, No, OK,
// Cancel, All and Help; the routines that show them; the system message
// box; and the help button.
#pragma once

#include <windows.h>

#include <array>
#include <functional>
#include <memory>
#include <string>

#include "controls/unicode/uni_forms.h"
#include "controls/unicode/uni_std_ctrls.h"
#include "services/message_dialogs.h"

namespace qym {

// A push button that asks the application's help for its topic
// (`HelpKeyword`), then clicks as usual.
class THelpButton : public TUniButton {
 public:
  void Click() override;
};

// A dialog-bordered form owned by `owner` (none: no owner).
DWORD DialogStyle();
void SetFormOwner(TUniForm& form, HWND owner);
// Centres the form on the owner's window (the screen when there is none).
void CenterOnWindow(TUniForm& form, HWND owner);

// Message and buttons, shared by both forms.
class TMessageFormBase : public TUniForm {
 public:
  TUniLabel* MessageLabel = nullptr;
  // Index 1..6 as TDialogButton; index 0 unused.
  std::array<TUniButton*, 7> Buttons{};

 protected:
  TMessageFormBase(const wchar_t* className, bool messageForm);
  // Makes the buttons of the set visible with their captions; a button
  // outside the set stays hidden.
  void ShowButtons(TDialogButtons buttons);
  // Places label and buttons by a layout.
  void Place(const TMessageLayout& layout);
  int VisibleButtonCount() const;
  SIZE LabelSize96(int wrapWidth);
};

class TCheckBoxDlg : public TMessageFormBase {
 public:
  TCheckBoxDlg();
  TUniCheckBox* Check = nullptr;
  // Texts, check state, buttons with the default one, layout.
  void Prepare(const TCheckBoxRequest& request);
};

class TExMsgForm : public TMessageFormBase {
 public:
  TExMsgForm();
  void Prepare(const std::u16string& caption, const std::u16string& message, TDialogButtons buttons);
};

// A question or message of the program in a message form: the buttons of
// `buttons`, `defaultButton` the one Enter presses and that has the focus,
// `cancelButton` the one Escape presses (0: none), above other windows.
// Its buttons answer a click, Tab to them, Enter or Space, and Alt with
// their letter; a plain letter the user types on by habit presses none.
std::unique_ptr<TExMsgForm> MakeQuestionForm(const std::u16string& caption, const std::u16string& message,
                                             TDialogButtons buttons, int defaultButton, int cancelButton);
// The same, shown until answered without taking the keyboard from the
// window the user types into (a message or question that comes while the
// user may be typing elsewhere: the user turns to it by a click or by
// switching to it); its modal result.
int ShowQuietQuestion(const std::u16string& caption, const std::u16string& message, TDialogButtons buttons,
                      int defaultButton, int cancelButton);

// Shows optional dialog `id` (the low 7 bits count) and returns its modal
// result; 0 at once when it is switched off or beyond the table.
int ShowOptionalDialog(int id);
// The same with `text` as the message, owned by `owner` (may be none).
int ShowOptionalDialogText(TUniForm* owner, int id, const std::u16string& text);
// A check-box dialog with these texts, buttons, default button (1..6) and
// initial check state.
TCheckBoxAnswer ShowCheckBoxDialog(TUniForm* owner, const std::u16string& caption, const std::u16string& message,
                                   const std::u16string& checkCaption, TDialogButtons buttons, int defaultButton,
                                   bool checked);
// A message form; its modal result.
int ShowMessageForm(const std::u16string& caption, const std::u16string& message, TDialogButtons buttons);
// The system message box, brought to the foreground.
int ShowMessageBox(HWND window, const std::u16string& text, const std::u16string& caption, UINT flags);

// The check-box dialogs of the program's windows.
class TWin32CheckBoxDialogs : public ICheckBoxDialogs {
 public:
  explicit TWin32CheckBoxDialogs(TUniForm* owner = nullptr) : owner_(owner) {}
  TCheckBoxAnswer ShowCheckBoxDialog(const TCheckBoxRequest& request) override;

 private:
  TUniForm* owner_;
};

// The translator's texts for the dialogs (the current text when the
// language has none).
std::u16string TranslatorText(int number, const std::u16string& current);
// The dialogs' share of applying the interface language: the button
// captions (texts 811..816) and the first 20 key names (texts 1550..1569).
void ApplyDialogLanguage();

}  // namespace qym
