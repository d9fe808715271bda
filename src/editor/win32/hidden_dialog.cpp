/*
 * Moves the hidden options between a folder and the boxes of a modal form. The constructor builds
 * the controls once; Fill reads the folder into them and Apply writes them back, so Apply has to
 * follow a Fill for the same folder or it writes the values of another. The expiry date goes
 * through ShortDateText on the way in and ParseShortDate on the way out, both in the user's
 * locale.
 */
#include "editor/win32/hidden_dialog.h"

#include <oleauto.h>

#include "base/win32/system_calls.h"
#include "controls/unicode/message_forms.h"
#include "store/folders.h"
#include "store/phrase_file.h"

namespace qym {

THiddenDlg::THiddenDlg()
    : TUniForm(L"THiddenDlg", L"Hidden Options", DialogStyle(), WS_EX_DLGMODALFRAME, 280, 214) {
  auto check = [this](const wchar_t* caption, int top) {
    TUniCheckBox& box = Add<TUniCheckBox>();
    box.SetCaption(caption);
    box.SetBounds(12, top, 256, 19);
    box.SetTabStop(true);
    return &box;
  };
  ImportCheck = check(L"&Only import", 12);
  SilentCheck = check(L"&Silent", 37);
  OptimizeCheck = check(L"O&ptimize", 62);
  ExportCheck = check(L"&Allow export (inheritable)", 87);
  MergeCheck = check(L"&Merge", 112);
  ExpLbl = &Add<TUniLabel>();
  ExpLbl->SetCaption(L"File &expires on:");
  ExpLbl->SetBounds(12, 143, 120, 17);
  ExpireEdit = &Add<TUniEdit>();
  ExpireEdit->SetBounds(138, 140, 130, 23);
  ExpireEdit->SetTabStop(true);
  ExpLbl->SetFocusControl(ExpireEdit);
  Ok = &Add<TUniButton>();
  Ok->SetCaption(L"&OK");
  Ok->SetModalResult(mrOk);
  Ok->SetDefault(true);
  Ok->SetBounds(112, 178, 75, 25);
  Ok->SetTabStop(true);
  Cancel = &Add<TUniButton>();
  Cancel->SetCaption(L"&Cancel");
  Cancel->SetModalResult(mrCancel);
  Cancel->SetCancel(true);
  Cancel->SetBounds(193, 178, 75, 25);
  Cancel->SetTabStop(true);
}

void THiddenDlg::Fill(const TCustomQymFolder& folder) {
  ImportCheck->SetChecked(folder.OnlyImport());
  SilentCheck->SetChecked(folder.Silent());
  OptimizeCheck->SetChecked(folder.Optimize());
  ExportCheck->SetChecked(folder.AllowExport());
  MergeCheck->SetChecked(folder.DoMerge());
  const TCustomQymFile* file = folder.AsFile();
  ExpLbl->SetVisible(file != nullptr);
  ExpireEdit->SetVisible(file != nullptr);
  // A date of 0 or less stands for no expiry and shows as an empty field.
  ExpireEdit->SetText(file && file->ExpireDate() > 0 ? ShortDateText(file->ExpireDate()) : L"");
}

void THiddenDlg::Apply(TCustomQymFolder& folder) const {
  folder.SetOnlyImport(ImportCheck->Checked());
  folder.SetSilent(SilentCheck->Checked());
  folder.SetOptimize(OptimizeCheck->Checked());
  folder.SetAllowExport(ExportCheck->Checked());
  folder.SetDoMerge(MergeCheck->Checked());
  // AsFile is null for a plain folder, which has no expiry date to write.
  if (TCustomQymFile* file = folder.AsFile(); file && !ExpireEdit->Text().empty())
    file->SetExpireDate(ParseShortDate(ExpireEdit->Text()).value_or(0.0));
}

std::wstring ShortDateText(double date) {
  SYSTEMTIME time{};
  if (!OleAutomationCalls().VariantTimeToSystemTime(date, &time)) return L"";
  wchar_t text[64] = {};
  if (!GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &time, nullptr, text, 64)) return L"";
  return text;
}

std::optional<double> ParseShortDate(const std::wstring& text) {
  DATE date = 0;
  BSTR value = OleAutomationCalls().SysAllocString(text.c_str());
  // VAR_DATEVALUEONLY drops a time of day, so the result is a whole number of days: 1 January 1900
  // gives 2.0.
  const HRESULT result = OleAutomationCalls().VarDateFromStr(value, LOCALE_USER_DEFAULT, VAR_DATEVALUEONLY, &date);
  // The string is freed before the result is looked at, so that a failed conversion releases it
  // too.
  OleAutomationCalls().SysFreeString(value);
  if (FAILED(result)) return std::nullopt;
  return date;
}

}  // namespace qym
