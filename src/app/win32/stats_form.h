// The statistics window `TStatsForm`: what the program's phrases saved
// today and in total, the pay-off, and the user's typing speed and hourly
// rate, which it reckons with. Made once at start and shown modally.
#pragma once

#include "app/savings.h"
#include "controls/unicode/message_forms.h"
#include "controls/unicode/spin_edit.h"
#include "controls/unicode/uni_forms.h"
#include "controls/unicode/uni_std_ctrls.h"

namespace qym {

class TStatsForm : public TUniForm {
 public:
  TStatsForm();

  // The counters and settings shown; none: the window stays empty.
  void SetSource(ISavingsSource* source) { source_ = source; }
  // `ShowSavings`: fills and lays out the window.
  void ShowSavings();
  // `Translate`: the language texts again, and the figures with them.
  void Translate();
  // The source's speed and rate in the edits, the currency sign, the
  // figures.
  void Prepare(const std::u16string& currency);
  // Shows the window modally, prepared with the locale's currency sign.
  int Execute();

  TUniLabel* Tip = nullptr;
  TUniGroupBox* TodayGroup = nullptr;
  TUniLabel* TodayLabel = nullptr;
  TUniGroupBox* TotalGroup = nullptr;
  TUniLabel* TotalLabel = nullptr;
  TUniLabel* PayOffLabel = nullptr;
  TUniGroupBox* SettingsGroup = nullptr;
  TUniLabel* SpeedLabel = nullptr;
  TStdSpinEdit* SpeedEdit = nullptr;
  TUniLabel* SpeedUnit = nullptr;
  TUniLabel* LoanLabel = nullptr;
  TStdSpinEdit* LoanEdit = nullptr;
  TUniLabel* Currency = nullptr;
  TUniButton* Reset = nullptr;
  TUniButton* Ok = nullptr;
  THelpButton* Help = nullptr;

 private:
  void Layout();
  void EditChanged();
  ISavingsSource* source_ = nullptr;
  bool filling_ = false;
};

// The currency sign of the user's locale.
std::u16string LocaleCurrencySign();
// A sum of money in the user's locale, its currency sign in its place.
std::u16string LocaleMoney(double amount, int decimals);

}  // namespace qym
