// What the numeric spin edit does, without its window (that is
// controls/unicode/spin_edit.h): a range, a default for empty or invalid
// text, steps that grow while Ctrl, Shift or both are held, and the
// characters it takes. The value lives only as the edit's text.
#pragma once

#include <climits>

#include "base/text_convert.h"

namespace qym {

class TSpinRules {
 public:
  int Min() const { return min_; }
  int Max() const { return max_; }
  int DefaultValue() const { return default_; }
  int Increment() const { return increment_; }
  // Ignored above Max; otherwise stored, the default raised to it.
  bool SetMin(int value);
  // Ignored below Min; otherwise stored, the default lowered to it.
  bool SetMax(int value);
  // Taken only within Min..Max.
  void SetDefaultValue(int value);
  void SetIncrement(int value) { increment_ = value; }

  int SpeedIncrement = 10;
  int ExtraSpeedIncrement = 100;
  int SuperSpeedIncrement = 1000;

  int Clamp(long long value) const;
  // The text as a decimal number, the default when it is none, clamped.
  int PositionOf(std::u16string_view text) const;
  // The text for a position: clamped, decimal.
  std::u16string TextOf(long long value) const;
  // The step: Increment and, with Ctrl and Shift |SuperSpeedIncrement -
  // Increment|, with Shift only |ExtraSpeedIncrement - Increment|, with
  // Ctrl only |SpeedIncrement - Increment|.
  long long StepSize(bool ctrl, bool shift) const;
  // The position after one step up or down from the text's.
  int Stepped(std::u16string_view text, bool up, bool ctrl, bool shift) const;
  // Whether a typed character is taken: digits, Backspace, and "-" only
  // with the caret at the start; the control characters of the clipboard
  // and undo keys (Ctrl+A, C, V, X, Z) pass too.
  static bool TakesCharacter(char16_t c, int caret);
  // The text when the edit loses the focus: a number below Min becomes
  // Min, above Max becomes Max, text that is no number the default.
  std::u16string TextOnExit(std::u16string_view text) const;

 private:
  int min_ = 0;
  int max_ = INT_MAX;
  int default_ = 0;
  int increment_ = 1;
};

}  // namespace qym
