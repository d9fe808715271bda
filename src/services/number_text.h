// Numbers read from and made for the user's text: version numbers as
// whole numbers, decimal numbers written with either separator, and
// percentages. The user's decimal separator is the system's (Windows) or
// "." (elsewhere).
#pragma once

#include <cstdint>
#include <string_view>

namespace qym {

// "6.0.158" with width 3 gives 6000158: every "." removed, the digits
// after it padded on the left with "0" to a multiple of Width. Text that
// is then no number gives 0.
int VersionToNumber(int width, std::u16string_view text);

// The user's decimal separator (the system's on Windows, "." elsewhere).
char16_t CurrentDecimalSeparator();
// Converts with the current decimal separator and, when that fails, with
// the other of "." and ","; 0 when both fail. Changes no process state.
double StrToFloatAnySep(std::u16string_view text);
double StrToFloatAnySep(std::u16string_view text, char16_t decimalSeparator);

// A * 100 div B clamped to 0..100; 0 when B is 0.
int PercentOf(int64_t a, int64_t b);

}  // namespace qym
