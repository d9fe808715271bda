// The gallery's pages of the windows that ask while a phrase runs: the
// input window with several lines and with one, the calendar window with
// and without the date edit.
#include "controls/unicode/uni_translate.h"
#include "gallery/gallery.h"
#include "macros/win32/calendar_dialog.h"
#include "macros/win32/input_form.h"
#include "services/translator.h"

namespace qym::macros {
namespace {

bool onTop = true;

std::unique_ptr<TUniForm> InputPage(bool single) {
  auto form = std::make_unique<TInputForm>(onTop);
  TranslateComponent(Translator(), form.get());
  form->SetCaption(single ? L"Customer number" : L"Note to Mr M\u00fcller");
  form->SetSingleLine(single);
  form->InputMemo().SetText(single ? L"4711" : L"Dear M\u00fcller,\r\nthank you for your order.");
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

}  // namespace
}  // namespace qym::macros
