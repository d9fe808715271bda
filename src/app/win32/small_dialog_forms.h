// The small single-purpose dialogs: the password box, the server choice,
// the days of mail to learn from, the offer of an update, the error dialog
// of a phrase file that does not load, and the About box. Each but the
// About box is made, translated, shown and freed by its routine.
#pragma once

#include <windows.h>

#include <memory>

#include "app/output_consent.h"
#include "controls/unicode/uni_forms.h"
#include "controls/unicode/uni_std_ctrls.h"
#include "controls/unicode/message_forms.h"
#include "controls/unicode/spin_edit.h"

namespace qym {

// The password box: a prompt and an edit that shows "*" for each
// character.
class TPasswordForm : public TUniForm {
 public:
  TPasswordForm();
  void Prepare(const std::u16string& caption, const std::u16string& prompt);
  TUniLabel* Prompt = nullptr;
  TUniEdit* Password = nullptr;
  TUniButton* Ok = nullptr;
  TUniButton* Cancel = nullptr;
};

// The typed password after OK; empty for a refusal: Cancel, closing, and
// OK with an empty field alike.
std::u16string InputPassword(const std::u16string& caption, const std::u16string& prompt);

class TServerSelectDlg : public TUniForm {
 public:
  TServerSelectDlg();
  void Prepare(const std::u16string& current, bool autoChecked);
  // Lays the row of IP and port out by its labels' widths.
  void LayoutRow();
  TUniGroupBox* Group = nullptr;
  TUniRadioButton* AutoRadio = nullptr;
  TUniRadioButton* ManualRadio = nullptr;
  TUniLabel* IpLabel = nullptr;
  TUniEdit* IpEdit = nullptr;
  TUniLabel* PortLabel = nullptr;
  TStdSpinEdit* PortEdit = nullptr;
  TUniButton* Ok = nullptr;
  TUniButton* Cancel = nullptr;
  THelpButton* Help = nullptr;

 private:
  bool preparing_ = false;
};

// "auto" for "Autofind Server", IP text ":" port for "Manual" with an IP
// of at least 7 characters, else empty (also after Cancel).
std::u16string AskServerAddress(const std::u16string& current, bool autoChecked);

class TOLDlg : public TUniForm {
 public:
  TOLDlg();
  void LayoutRow();
  TUniLabel* AgeLabel = nullptr;
  TStdSpinEdit* Days = nullptr;
  TUniLabel* DaysLabel = nullptr;
  TUniButton* Ok = nullptr;
  TUniButton* Cancel = nullptr;
};

// The days of mail to learn from after OK; -1 after Cancel.
int AskOutlookLearnDays();

class TUpdateDlg : public TUniForm {
 public:
  TUpdateDlg();
  // The message is language text `msgId`.
  void Prepare(int msgId);
  void Layout();
  TUniLabel* Message = nullptr;
  TUniButton* Yes = nullptr;
  TUniButton* No = nullptr;
};

// 6 yes, 7 no, 2 when closed.
int ShowUpdateDialog(int msgId);

// The error dialog of a phrase file that does not load: restore the
// backup (6, default), use the file read-only (1, Escape) or ignore (5).
class TXMLErrDlg : public TUniForm {
 public:
  TXMLErrDlg();
  void SetMessage(const std::u16string& message);
  void SetRestoreEnabled(bool enabled) { Restore->SetEnabled(enabled); }
  void Layout();
  TUniLabel* Message = nullptr;
  TUniButton* Restore = nullptr;
  TUniButton* ReadOnly = nullptr;
  TUniButton* Ignore = nullptr;
};

// The question before a phrase of a file the user did not make here
// starts something outside the program: the phrase and its file, exactly
// what would start (in a read-only field the user can scroll and copy
// from), and the two answers; "Don't allow" is the default and Escape's.
class TStartQuestionDlg : public TUniForm {
 public:
  TStartQuestionDlg();
  void Prepare(const TStartQuestionTexts& texts);
  void Layout();
  TUniLabel* Intro = nullptr;
  TUniLabel* Place = nullptr;
  TUniLabel* What = nullptr;
  TUniMemo* Details = nullptr;
  TUniLabel* Advice = nullptr;
  TUniButton* Allow = nullptr;
  TUniButton* DoNotAllow = nullptr;
};

// True when the user allows the start.
bool AskStartQuestion(const TStartQuestionTexts& texts);
// The question before a phrase larger than an output takes without asking
// ("No" is the default); true: it is output.
std::unique_ptr<TExMsgForm> MakeLargeOutputForm(const TLargeOutputTexts& texts);
bool AskLargeOutput(const TLargeOutputTexts& texts);
// A text of the questions: the language library's, or the English one
// while it has none.
std::u16string ConsentText(int number, const char16_t* english);

// A label that shows a web address and opens it with a click.
class TLinkLabel : public TUniLabel {
 public:
  std::wstring ClassName() const override { return L"TLinkLabel"; }
  // The address the click opens ("http://" put before a bare host name).
  std::wstring Address() const;

 protected:
  LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
  bool Notify(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
};

// The About box: the program's title, the legal notice and the maker's
// web address. Made when first shown.
class TAbout : public TUniForm {
 public:
  TAbout();
  // Sets the title label and shows the box modally.
  int ShowAbout(const std::u16string& title);
  void SetTitle(const std::u16string& title);
  void Layout();
  TUniLabel* Title = nullptr;
  TUniLabel* Legal1 = nullptr;
  TUniLabel* Legal2 = nullptr;
  TUniLabel* HomepageLabel = nullptr;
  TLinkLabel* Link = nullptr;
  TUniButton* Ok = nullptr;
};

}  // namespace qym
