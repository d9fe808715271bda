// The form window of the form macros (`TFormular`): one long-lived window,
// emptied and filled anew for every phrase from the form model
// (macros/form_macros.h). Its fields stand in a scrolling box above a
// panel with OK and Cancel; OK is enabled once every required field is
// filled, Ctrl+Enter confirms from anywhere, Escape cancels. The window
// never grows beyond the work area of its monitor: the fields scroll.
#pragma once

#include <windows.h>

#include <functional>
#include <limits>
#include <vector>

#include "controls/unicode/uni_ext_ctrls.h"
#include "controls/unicode/uni_forms.h"
#include "controls/unicode/uni_std_ctrls.h"
#include "macros/form_macros.h"

namespace qym::macros {

// A borderless box whose children scroll vertically.
class TFormScrollBox : public TUniCustomPanel {
 public:
  TFormScrollBox();
  std::wstring ClassName() const override { return L"TFormScrollBox"; }
  // The height of what it holds, in pixels; the bar shows when it is more
  // than the box.
  void SetContentHeight(int pixels);
  void ScrollTo(int pixels);
  int Position() const { return position_; }
  // Frees every control it holds.
  void RemoveAll();
  // Ctrl+Enter in any of its controls.
  std::function<void()> OnConfirm;
  // Ctrl+Enter confirms; Ctrl+A selects an edit's whole text.
  bool DialogKey(const MSG& key) override;

 protected:
  void CreateParams(TCreateParams& params) override;
  LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

 private:
  void UpdateBar();
  int content_ = 0;
  int position_ = 0;
};

class TFormular : public TUniForm, public IFormDialog {
 public:
  // `getString`: texts of the language library (1690 the caption, 1691
  // the mark of required fields).
  explicit TFormular(std::function<std::u16string(int)> getString);

  // IFormDialog
  void Clear() override;
  void AddField(uint8_t kind, const std::u16string& options) override;
  int FieldCount() override { return model_.FieldCount(); }
  bool ShowModal() override;
  std::u16string GetFieldValue(int index) override;

  const TFormModel& Model() const { return model_; }
  // The field's control (none for an index outside the fields).
  TUniWinControl* FieldControl(int index) const;
  TUniButton& OkBtn() { return *okBtn_; }
  TUniButton& CancelBtn() { return *cancelBtn_; }
  TFormScrollBox& ScrollBox() { return *box_; }
  // OK is enabled only while every required field is filled.
  void UpdateOkButton();

 private:
  TFormMetrics Metrics();
  TFieldState StateOf(int index) const;
  void PlaceButtons();
  void FitWindow();

  std::function<std::u16string(int)> getString_;
  TFormModel model_;
  TUniPanel* panel_ = nullptr;
  TUniButton* okBtn_ = nullptr;
  TUniButton* cancelBtn_ = nullptr;
  TFormScrollBox* box_ = nullptr;
  std::vector<TUniWinControl*> fields_;
  std::vector<TUniWinControl*> extras_;  // caption labels
  // Where the window stood when it was last hidden; unset at first.
  static constexpr int kUnset = std::numeric_limits<int>::min();
  int left_ = kUnset, top_ = kUnset;
};

}  // namespace qym::macros
