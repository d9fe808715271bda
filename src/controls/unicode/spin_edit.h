// The numeric spin edit: an edit for a whole number with up and down
// arrows, a range, a default for empty or invalid text, and larger steps
// while Ctrl (10), Shift (100) or both (1000) are held. Up and Down step,
// Page Up and Page Down jump to the limits, the mouse wheel steps too.
#pragma once

#include <memory>

#include "controls/unicode/uni_forms.h"
#include "controls/unicode/uni_std_ctrls.h"
#include "services/spin_edit_rules.h"

namespace qym {

class TStdSpinEdit : public TUniWinControl {
 public:
  TStdSpinEdit();
  ~TStdSpinEdit() override;
  std::wstring ClassName() const override { return L"TStdSpinEdit"; }

  // The edit's text as a number (the default when it is none), clamped.
  int Position() const;
  void SetPosition(int value);
  int Min() const { return rules_.Min(); }
  int Max() const { return rules_.Max(); }
  int DefaultValue() const { return rules_.DefaultValue(); }
  int Increment() const { return rules_.Increment(); }
  void SetMin(int value);
  void SetMax(int value);
  void SetDefaultValue(int value) { rules_.SetDefaultValue(value); }
  void SetIncrement(int value) { rules_.SetIncrement(value); }
  TSpinRules& Rules() { return rules_; }

  // One step up or down with the given modifiers.
  void Step(bool up, bool ctrl, bool shift);

  TUniCustomEdit& Edit();
  // Whenever the text changes to a non-empty text, and after each step.
  TNotifyEvent OnChange;

 protected:
  void CreateParams(TCreateParams& params) override;
  void WindowCreated() override;
  LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

 private:
  class TInnerEdit;
  class TArrows;
  void Layout();
  void TextChanged();
  void FocusLeft();

  TSpinRules rules_;
  TInnerEdit* edit_ = nullptr;
  TArrows* arrows_ = nullptr;
};

}  // namespace qym
