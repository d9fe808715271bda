// The gallery's pages of the message forms, the small dialogs, the
// statistics window, the input query and a form with the hotkey edits and
// the spin edit, each translated from the language library beside the
// gallery program as the program translates them.
#include <windows.h>

#include "app/win32/small_dialog_forms.h"
#include "app/win32/stats_form.h"
#include "controls/unicode/hotkey_edits.h"
#include "controls/unicode/message_forms.h"
#include "controls/unicode/spin_edit.h"
#include "controls/unicode/uni_dialogs.h"
#include "controls/unicode/uni_translate.h"
#include "gallery/gallery.h"
#include "macros/macro_table.h"
#include "options_fakes.h"
#include "services/message_dialogs.h"
#include "services/translator.h"

namespace qym::test {
namespace {

template <class Form>
std::unique_ptr<TUniForm> Translated(std::unique_ptr<Form> form) {
  TranslateComponent(Translator(), form.get());
  return form;
}

std::unique_ptr<TUniForm> OptionalDialog(int id) {
  UseProgramLanguage();
  auto form = std::make_unique<TCheckBoxDlg>();
  TranslateComponent(Translator(), form.get());
  form->Prepare(OptionalDialogRequest(id, nullptr, TranslatorText));
  return form;
}

// A form with the two hotkey edits (one holding Ctrl+Alt+Q, one in one-key
// mode) and spin edits, as the options dialog will hold them.
class THotkeyFieldsForm : public TUniForm {
 public:
  THotkeyFieldsForm()
      : TUniForm(L"THotkeyFieldsForm", L"Hotkeys", WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU, 0, 296, 176) {
    auto& visualLabel = Add<TUniLabel>();
    visualLabel.SetCaption(L"&Hotkey:");
    visualLabel.SetBounds(12, 12, 0, 15);
    auto& visual = Add<TVisualHotkeyEdit>();
    visual.SetBounds(12, 30, 264, 24);
    visual.SetHotkey(0x0C51);
    visualLabel.SetFocusControl(&visual);
    auto& oneKey = Add<TVisualHotkeyEdit>();
    oneKey.SetBounds(12, 60, 264, 24);
    oneKey.SetOneKeyMode(true);
    oneKey.SetHotkey(0x7B);
    auto& plain = Add<TExHotkeyEdit>();
    plain.SetBounds(12, 92, 264, 21);
    plain.SetHotkey(0x1270);
    auto& spinLabel = Add<TUniLabel>();
    spinLabel.SetCaption(L"&Port:");
    spinLabel.SetBounds(12, 128, 0, 15);
    auto& spin = Add<TStdSpinEdit>();
    spin.SetBounds(60, 125, 80, 21);
    spin.SetMin(1);
    spin.SetMax(65535);
    spin.SetPosition(1026);
    spinLabel.SetFocusControl(&spin);
    auto& wide = Add<TStdSpinEdit>();
    wide.SetBounds(156, 125, 120, 21);
    wide.SetPosition(2147483647);
  }
};

// A failed action of a phrase told in its own words: a mail not sent.
std::unique_ptr<TUniForm> FailedActionDialog(int textId) {
  UseProgramLanguage();
  auto form = std::make_unique<TCheckBoxDlg>();
  TranslateComponent(Translator(), form.get());
  std::u16string text = Translator().GetString(textId);
  const size_t at = text.find(u"%s");
  if (at != std::u16string::npos) text.replace(at, 2, u"C:\\Users\\Ann\\Documents\\Quarterly report 2026.pdf");
  form->Prepare(OptionalDialogRequest(3, &text, TranslatorText));
  return form;
}

QYM_GALLERY_PAGE("dialog-optional-delete", [] { return OptionalDialog(1); });
QYM_GALLERY_PAGE("dialog-mail-attachment-missing", [] { return FailedActionDialog(3540); });
QYM_GALLERY_PAGE("dialog-mail-no-simple-mapi", [] { return FailedActionDialog(3541); });
QYM_GALLERY_PAGE("dialog-optional-expert", [] { return OptionalDialog(4); });
QYM_GALLERY_PAGE("dialog-optional-update", [] { return OptionalDialog(12); });
QYM_GALLERY_PAGE("dialog-checkbox-six-buttons", [] {
  UseProgramLanguage();
  auto form = std::make_unique<TCheckBoxDlg>();
  TranslateComponent(Translator(), form.get());
  TCheckBoxRequest request;
  request.caption = TranslatorText(823, u"Confirm");
  request.message = TranslatorText(828, u"");
  request.checkCaption = TranslatorText(kDoNotShowAgainText, kDoNotShowAgainCaption);
  request.buttons = 0x7E;
  request.defaultButton = dbOK;
  form->Prepare(request);
  return form;
});
QYM_GALLERY_PAGE("dialog-message-form", [] {
  UseProgramLanguage();
  auto form = std::make_unique<TExMsgForm>();
  TranslateComponent(Translator(), form.get());
  form->Prepare(u"Quillorymatic",
                u"The phrase file \"C:\\Users\\Gr\u00FC\u00DFe\\\u65E5\u672C.qyb\" was changed by another program. "
                u"Load the changed file and lose the changes made here since the last save?",
                kYesNo | DialogButtonBit(dbCancel));
  return form;
});
QYM_GALLERY_PAGE("dialog-password", [] {
  UseProgramLanguage();
  auto form = std::make_unique<TPasswordForm>();
  form->Prepare(Translator().GetString(882), Translator().GetString(880));
  return form;
});
QYM_GALLERY_PAGE("dialog-server", [] {
  UseProgramLanguage();
  auto form = Translated(std::make_unique<TServerSelectDlg>());
  static_cast<TServerSelectDlg&>(*form).Prepare(u"192.168.10.20:1030", false);
  return form;
});
QYM_GALLERY_PAGE("dialog-learn-days", [] {
  UseProgramLanguage();
  return Translated(std::make_unique<TOLDlg>());
});
QYM_GALLERY_PAGE("dialog-update", [] {
  UseProgramLanguage();
  auto form = std::make_unique<TUpdateDlg>();
  form->Prepare(924);
  return std::unique_ptr<TUniForm>(std::move(form));
});
QYM_GALLERY_PAGE("dialog-phrase-file-error", [] {
  UseProgramLanguage();
  auto form = std::make_unique<TXMLErrDlg>();
  TranslateComponent(Translator(), form.get());
  form->SetCaption(ToW(Translator().GetStringDef(825, FromW(form->Caption()))));
  form->SetMessage(u"C:\\Users\\Gr\u00FC\u00DFe\\\u65E5\u672C.qyb\r\r" + Translator().GetString(911));
  return std::unique_ptr<TUniForm>(std::move(form));
});
// The question before a phrase of someone else's file starts a program:
// a long command line, wrapped and scrolled in its field.
QYM_GALLERY_PAGE("dialog-start-question", [] {
  UseProgramLanguage();
  TStartQuestion question;
  question.Phrase = u"By the way";
  question.Autotext = u"btw";
  question.Place = u"\\\\teamserver\\Shared phrases\\Gr\u00FC\u00DFe \u65E5\u672C.qyb";
  question.Start.Row = macros::mrRun;
  question.Start.File = u"\"C:\\windows\\system32\\cmd.exe\"";
  question.Start.Parameters =
      u"/c echo done>C:\\qym\\done.txt && copy C:\\Users\\alice\\Documents\\*.docx \\\\elsewhere\\share\\";
  question.Start.Directory = u"C:\\Users\\alice";
  auto form = std::make_unique<TStartQuestionDlg>();
  form->Prepare(StartQuestionTexts(question, ConsentText));
  return std::unique_ptr<TUniForm>(std::move(form));
});
QYM_GALLERY_PAGE("dialog-large-output", [] {
  UseProgramLanguage();
  TLargeOutputQuestion question;
  question.Phrase = u"Annual report";
  question.Autotext = u"ar";
  question.Size = 52428800;
  return std::unique_ptr<TUniForm>(MakeLargeOutputForm(LargeOutputTexts(question, ConsentText)));
});
// A phrase's message box with Yes, No and Cancel, as the phrase asks
// while its output waits: no plain letter presses a button.
QYM_GALLERY_PAGE("dialog-phrase-message-box", [] {
  UseProgramLanguage();
  return std::unique_ptr<TUniForm>(MakeQuestionForm(
      u"Order confirmation",
      u"Add the delivery address of M\u00FCller & S\u00F6hne (Stra\u00DFe des 17. Juni 1, Berlin) to the letter?",
      kYesNo | DialogButtonBit(dbCancel), dbYes, dbCancel));
});
QYM_GALLERY_PAGE("dialog-about", [] {
  UseProgramLanguage();
  auto form = Translated(std::make_unique<TAbout>());
  static_cast<TAbout&>(*form).SetTitle(u"Quillorymatic 6.0.155");
  return form;
});
// As the folder frame asks for its custom prefix characters.
QYM_GALLERY_PAGE("dialog-input-query", [] {
  UseProgramLanguage();
  return std::unique_ptr<TUniForm>(std::make_unique<TInputQueryForm>(
      ToW(Translator().GetStringDef(181, u"Prefix characters")), ToW(Translator().GetStringDef(183, u"Characters:")),
      L"#32 . , ; \u00BB"));
});
QYM_GALLERY_PAGE("hotkey-and-spin-edits", [] {
  UseProgramLanguage();
  return std::unique_ptr<TUniForm>(std::make_unique<THotkeyFieldsForm>());
});

// The statistics window with the figures of a known run: 14 phrases with
// 1,250 characters today, 2,310 phrases with 412,000 characters in total,
// at 60 characters a minute and 10 an hour (so the pay-off line shows too).
class KnownRun final : public ISavingsSource {
 public:
  TSavingsCounters Counters() const override { return {14, 2310, 1250, 412000}; }
  TSavings Savings() const override { return ComputeSavings(Counters(), settings_); }
  TSavingsSettings& SavingsSettings() override { return settings_; }
  void UpdateSavings() override {}
  void ResetStatistics() override {}

 private:
  TSavingsSettings settings_;
};

class GalleryStatsForm final : public TStatsForm {
 public:
  GalleryStatsForm() {
    SetSource(&run_);
    Translate();
    Prepare(LocaleCurrencySign());  // as the program shows it, beside the money in the texts
  }

 private:
  KnownRun run_;
};

QYM_GALLERY_PAGE("statistics-window", [] {
  UseProgramLanguage();
  return std::unique_ptr<TUniForm>(std::make_unique<GalleryStatsForm>());
});

}  // namespace
}  // namespace qym::test
