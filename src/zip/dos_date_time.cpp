/*
 * Splits a day count into whole days and rounded seconds, turns the days into a calendar date
 * through the 1970 epoch, and shifts the fields into the two 16-bit DOS words. A value the words
 * cannot hold comes back as the all-zero struct.
 */
#include "zip/dos_date_time.h"

#include <cmath>

namespace qym::zip {
namespace {

struct Civil {
  int64_t year;
  unsigned month, day;
};

// The calendar date of a day counted from 1970-01-01.
Civil CivilFromDays(int64_t z) {
  // Moves the origin to 0000-03-01, so a leap day falls at the end of a computed year; 1970-01-01
  // becomes day 719468 of era 4.
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  return {static_cast<int64_t>(yoe) + era * 400 + (m <= 2), m, d};
}

}  // namespace

TDosDateTime DateTimeToDos(TDateTime value) {
  if (!std::isfinite(value) || value < 0 || value > 1e7) return {};
  constexpr int64_t kDaysFrom1899To1970 = 25569;
  int64_t days = static_cast<int64_t>(std::floor(value));
  int64_t seconds = std::llround((value - static_cast<double>(days)) * 86400.0);
  // Rounding can reach a full day: 0.999999 gives 86399.9136, rounded to 86400, which becomes
  // second 0 of the next day.
  if (seconds >= 86400) {
    ++days;
    seconds -= 86400;
  }
  const Civil c = CivilFromDays(days - kDaysFrom1899To1970);
  if (c.year < 1980 || c.year > 2107) return {};
  TDosDateTime out;
  out.Date = static_cast<uint16_t>(((c.year - 1980) << 9) | (c.month << 5) | c.day);
  out.Time = static_cast<uint16_t>(((seconds / 3600) << 11) | (((seconds / 60) % 60) << 5) | ((seconds % 60) / 2));
  return out;
}

}  // namespace qym::zip
