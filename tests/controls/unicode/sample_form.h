// A form with one control of each kind of the window layer, every text
// holding "Grüße, 世界 ✓ 😀": the layer's tests and its gallery page.
#pragma once

#include <string>

#include "controls/unicode/uni_forms.h"
#include "controls/unicode/uni_menus.h"
#include "controls/unicode/uni_std_ctrls.h"

namespace qym::test {

inline const std::wstring kWorld = L"Gr\u00FC\u00DFe, \u4E16\u754C \u2713 \U0001F600";

class TSampleForm : public TUniForm {
 public:
  TSampleForm();
  ~TSampleForm() override;

  TUniLabel* nameLabel;
  TUniEdit* edit;
  TUniLabel* comboLabel;
  TUniComboBox* combo;
  TUniLabel* listLabel;
  TUniListBox* list;
  TUniLabel* memoLabel;
  TUniMemo* memo;
  TUniGroupBox* group;
  TUniCheckBox* check;
  TUniRadioButton* radio1;
  TUniRadioButton* radio2;
  TUniButton* ok;
  TUniButton* cancel;
  TUniMainMenu menu;
  TUniMenuItem* menuEntry;

  int okClicks = 0, cancelClicks = 0, menuClicks = 0;
};

}  // namespace qym::test
