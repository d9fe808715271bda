// The OK and Cancel buttons of the windows that ask while a phrase runs:
// OK the default button, Cancel the one Escape presses.
#pragma once

#include "controls/unicode/uni_forms.h"
#include "controls/unicode/uni_std_ctrls.h"

namespace qym::macros {

struct TOkCancelButtons {
  TUniButton* Ok = nullptr;
  TUniButton* Cancel = nullptr;
};

// Adds both to `form`, OK named `okName`.
inline TOkCancelButtons AddOkCancelButtons(TUniForm& form, const wchar_t* okName) {
  TOkCancelButtons buttons;
  buttons.Ok = &form.Add<TUniButton>();
  buttons.Ok->SetName(okName);
  buttons.Ok->SetCaption(L"&OK");
  buttons.Ok->SetDefault(true);
  buttons.Ok->SetModalResult(mrOk);
  buttons.Cancel = &form.Add<TUniButton>();
  buttons.Cancel->SetName(L"CancelBtn");
  buttons.Cancel->SetCaption(L"&Cancel");
  buttons.Cancel->SetCancel(true);
  buttons.Cancel->SetModalResult(mrCancel);
  return buttons;
}

}  // namespace qym::macros
