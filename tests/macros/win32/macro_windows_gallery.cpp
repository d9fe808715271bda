// The gallery's pages of the windows that ask while a phrase runs: the
// input window with several lines and with one, the calendar window with
// and without the date edit, the form window with every kind of field and
// with more fields than the screen holds, and the msgbox macro's box.
#include "controls/unicode/uni_translate.h"
#include "gallery/gallery.h"
#include "controls/unicode/message_forms.h"
#include "macros/win32/calendar_dialog.h"
#include "macros/win32/form_dialog.h"
#include "macros/win32/input_form.h"
#include "services/translator.h"

namespace qym::macros {
namespace {

bool onTop = true;

std::unique_ptr<TUniForm> InputPage(bool single) {
  auto form = std::make_unique<TInputForm>(onTop);
  TranslateComponent(Translator(), form.get());
  // With several lines the head is the question; with one, the words of
  // the phrase that lead to it.
  form->SetCaption(single ? L"Input" : L"Note to Mr M\u00fcller");
  form->SetSingleLine(single);
  form->SetPrompt(single ? L"Meeting on 3/5/2024 9:30:00 AM, topic:" : L"Note to Mr M\u00fcller");
  form->InputMemo().SetText(single ? L"Budget" : L"Dear M\u00fcller,\r\nthank you for your order.");
  // As the input macro shows it: the memo focused with its text selected.
  form->OnShow = [](TUniForm& shown) {
    TAutoScrollMemo& memo = static_cast<TInputForm&>(shown).InputMemo();
    memo.SetFocus();
    memo.SelectAll();
  };
  return form;
}

std::unique_ptr<TUniForm> CalendarPage(bool manual) {
  static const TFormatSettings formats;
  auto dialog = std::make_unique<TCalendarDialog>(formats);
  dialog->SetCaption(manual ? L"Delivery date" : L"Calendar");
  dialog->SetDate({2024, 3, 5});
  dialog->SetManualInput(manual);
  return dialog;
}

QYM_GALLERY_PAGE("input-window", [] { return InputPage(false); });
QYM_GALLERY_PAGE("input-window-single-line", [] { return InputPage(true); });
QYM_GALLERY_PAGE("calendar-window", [] { return CalendarPage(false); });
QYM_GALLERY_PAGE("calendar-window-manual-input", [] { return CalendarPage(true); });

std::unique_ptr<TUniForm> FormularPage(bool scrolling) {
  auto form = std::make_unique<TFormular>([](int id) { return Translator().GetString(id); });
  form->Clear();
  if (scrolling) {
    for (int i = 1; i <= 20; ++i) form->AddField(ffMemo, u"-text Note " + Widen(std::to_string(i)));
  } else {
    form->AddField(ffFormOptions, u"-text Order for Mr M\u00fcller");
    form->AddField(ffLabel, u"-text Please fill in the order. OK is possible once every required field is filled.");
    form->AddField(ffEdit, u"-text Customer name -def Anna M\u00fcller -required -single");
    form->AddField(ffMemo, u"-text Notes -def Deliver to the back door.");
    form->AddField(ffSeparator, u"");
    form->AddField(ffCheckBox, u"-text Express delivery -def true");
    form->AddField(ffCheckBox, u"-text Gift wrapping");
    form->AddField(ffRadioGroup, u"-text Payment -items Invoice|Credit card|Cash -def 0");
    form->AddField(ffComboBox, u"-text City -items Berlin|Hamburg|M\u00fcnchen -def Hamburg");
    form->AddField(ffEdit, u"-text Password -hidden -single -def secret");
    form->AddField(ffLabel, u"-text Terms of delivery -link https://example.org/terms");
  }
  form->OnShow = [scrolling](TUniForm& shown) {
    static_cast<TFormular&>(shown).UpdateOkButton();
    // As tall as the work area: it stands at its top, as centred it would.
    if (scrolling) SetWindowPos(shown.Handle(), nullptr, 16, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  };
  return form;
}

QYM_GALLERY_PAGE("form-window", [] { return FormularPage(false); });
QYM_GALLERY_PAGE("form-window-scrolling", [] { return FormularPage(true); });

// The msgbox macro's question with Yes, No and Cancel, No the default.
QYM_GALLERY_MODAL_PAGE("msgbox-macro", [](const gallery::TCapture& capture) {
  static const gallery::TCapture* pending;
  pending = &capture;
  SetTimer(nullptr, 0, 300, [](HWND, UINT, UINT_PTR id, DWORD) {
    KillTimer(nullptr, id);
    (*pending)();
    if (HWND box = FindWindowW(L"#32770", L"Question")) PostMessageW(box, WM_COMMAND, IDCANCEL, 0);
  });
  ShowMessageBox(nullptr, u"Send the offer to Mr M\u00fcller now?", u"Question",
                 MB_YESNOCANCEL | MB_DEFBUTTON2 | MB_SETFOREGROUND | MB_TOPMOST);
});

}  // namespace
}  // namespace qym::macros
