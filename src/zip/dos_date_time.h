// Date-times as the class library counts them (days since 1899-12-30, the
// time of day as the fraction) and as zip headers store them (DOS time and
// date, two-second steps, years 1980 to 2107).
#pragma once

#include <cstdint>

#include "base/date_time.h"

namespace qym::zip {

struct TDosDateTime {
  uint16_t Time = 0;
  uint16_t Date = 0;
  // Date in the high half, so later moments compare greater.
  uint32_t Packed() const { return (uint32_t{Date} << 16) | Time; }
};

// 0 and 0 for a moment before 1980 or after 2107 (so a date-time of 0 gives
// 0 and 0).
TDosDateTime DateTimeToDos(TDateTime value);

}  // namespace qym::zip
