// `THiddenDlg`, the hidden options of a folder ("-hidden" only): only
// import, silent, optimize, allow export (handed down) and merge, and for
// a phrase file its expiry date in the system's short date format. The
// dialog only shows and collects the values; the editor writes them
// through the item model when the user confirms.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

#include "controls/unicode/uni_forms.h"
#include "controls/unicode/uni_std_ctrls.h"

namespace qym {

class TCustomQymFolder;

class THiddenDlg : public TUniForm {
 public:
  THiddenDlg();
  // Fills the boxes from the folder; the expiry row shows for a file.
  void Fill(const TCustomQymFolder& folder);
  // Writes the values into the folder through its setters; an empty
  // expiry field keeps the date, a text that is no date gives 0.
  void Apply(TCustomQymFolder& folder) const;

  TUniCheckBox *ImportCheck, *SilentCheck, *OptimizeCheck, *ExportCheck, *MergeCheck;
  TUniLabel* ExpLbl;
  TUniEdit* ExpireEdit;
  TUniButton *Ok, *Cancel;
};

// A date (days since 30 December 1899) in the system's short date format
// and back; none for a text that is no date.
std::wstring ShortDateText(double date);
std::optional<double> ParseShortDate(const std::wstring& text);

}  // namespace qym
