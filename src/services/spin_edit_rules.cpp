/*
 * Works out what a numeric edit shows from its text, range, default and step. PositionOf turns the
 * text into a number, Stepped moves it, and TextOf writes a number as text. Their results pass
 * through Clamp, which needs Min no greater than Max, so SetMin and SetMax refuse values that
 * would break this.
 */
#include "services/spin_edit_rules.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "base/wide_strings.h"

namespace qym {

bool TSpinRules::SetMin(int value) {
  if (value > max_) return false;
  min_ = value;
  default_ = std::max(default_, value);
  return true;
}

bool TSpinRules::SetMax(int value) {
  if (value < min_) return false;
  max_ = value;
  default_ = std::min(default_, value);
  return true;
}

void TSpinRules::SetDefaultValue(int value) {
  if (value >= min_ && value <= max_) default_ = value;
}

int TSpinRules::Clamp(long long value) const { return int(std::clamp<long long>(value, min_, max_)); }

int TSpinRules::PositionOf(std::u16string_view text) const {
  const auto number = ParseWholeNumber(text);
  return Clamp(number ? *number : default_);
}

std::u16string TSpinRules::TextOf(long long value) const { return Widen(std::to_string(Clamp(value))); }

// The sum equals the speed value unless Increment is larger: 1 + |10 - 1| = 10 with Ctrl, but an
// Increment of 20 gives 20 + |10 - 20| = 30.
long long TSpinRules::StepSize(bool ctrl, bool shift) const {
  long long extra = 0;
  if (ctrl && shift)
    extra = std::llabs((long long)SuperSpeedIncrement - increment_);
  else if (shift)
    extra = std::llabs((long long)ExtraSpeedIncrement - increment_);
  else if (ctrl)
    extra = std::llabs((long long)SpeedIncrement - increment_);
  return increment_ + extra;
}

int TSpinRules::Stepped(std::u16string_view text, bool up, bool ctrl, bool shift) const {
  const long long step = StepSize(ctrl, shift);
  // Added as long long, so a step up from INT_MAX is clamped instead of overflowing.
  return Clamp((long long)PositionOf(text) + (up ? step : -step));
}

bool TSpinRules::TakesCharacter(char16_t c, int caret) {
  if (c >= u'0' && c <= u'9') return true;
  if (c == 8) return true;
  if (c == u'-') return caret == 0;
  // Ctrl+A, Ctrl+C, Ctrl+V, Ctrl+X and Ctrl+Z arrive as characters too.
  return c == 1 || c == 3 || c == 22 || c == 24 || c == 26;
}

std::u16string TSpinRules::TextOnExit(std::u16string_view text) const {
  const auto number = ParseWholeNumber(text);
  return TextOf(number ? *number : default_);
}

}  // namespace qym
