/*
 * Turns a civil date into a day count by integer arithmetic alone, and adds the local time of day
 * as a fraction of 86400 seconds.
 */
#include "base/date_time.h"

#include <cstdint>

namespace qym {

TDateTime EncodeDate(int year, int month, int day) {
  // Days from 1970-01-01 of a civil date, then moved to 1899-12-30.
  year -= month <= 2;
  const int era = (year >= 0 ? year : year - 399) / 400;
  const int yoe = year - era * 400;
  // The year starts in March here, which puts the leap day last: 1970-01-01 gives doy 306 and the
  // result 25569.
  const int doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  const int64_t daysFrom1970 = int64_t{era} * 146097 + doe - 719468;
  return static_cast<TDateTime>(daysFrom1970 + 25569);
}

TDateTime Now() {
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  if (!LocalTimeOf(t, tm)) return 0;
  return EncodeDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday) +
         (tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec) / 86400.0;
}

}  // namespace qym
