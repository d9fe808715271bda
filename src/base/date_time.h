// Date-times as the program counts them, days since 30 December 1899 with
// the time of day as the fraction, and the one conversion of a moment into
// the local wall clock that every part of the program uses.
#pragma once

#include <ctime>

namespace qym {

using TDateTime = double;

// The local wall-clock time of the moment `t`; false when the system cannot
// tell.
bool LocalTimeOf(std::time_t t, std::tm& tm);
TDateTime EncodeDate(int year, int month, int day);
// The current local date and time (0 when the system cannot tell).
TDateTime Now();

}  // namespace qym
