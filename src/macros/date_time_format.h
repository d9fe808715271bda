// Dates and times of the date, time and calendar macros: a calendar date
// and time of day, steps by days, months, years, hours, minutes and
// seconds, the day of the year and the ISO week, the format language of the
// macros («dd.mm.yyyy hh:nn», "ddddd", "am/pm"...) with the system's
// regional texts, and reading a date typed in the short date format.
// UTF-16 throughout: a format may hold any character.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "base/text_convert.h"

namespace qym::macros {

struct TDateTimeValue {
  int Year = 1899, Month = 12, Day = 30;
  int Hour = 0, Minute = 0, Second = 0, Millisecond = 0;
  bool operator==(const TDateTimeValue&) const = default;
};

// The system's regional settings as the format language uses them. The
// formats are in the format language (month "m", minute "n"); the default
// is English with the US short date.
struct TFormatSettings {
  std::u16string ShortDateFormat = u"m/d/yyyy";
  std::u16string LongDateFormat = u"dddd, mmmm d, yyyy";
  std::u16string ShortTimeFormat = u"h:nn ampm";
  std::u16string LongTimeFormat = u"h:nn:ss ampm";
  char16_t DateSeparator = u'/';
  char16_t TimeSeparator = u':';
  char16_t DecimalSeparator = u'.';
  std::u16string TimeAMString = u"AM";
  std::u16string TimePMString = u"PM";
  std::array<std::u16string, 12> ShortMonthNames{u"Jan", u"Feb", u"Mar", u"Apr", u"May", u"Jun",
                                             u"Jul", u"Aug", u"Sep", u"Oct", u"Nov", u"Dec"};
  std::array<std::u16string, 12> LongMonthNames{u"January", u"February", u"March",     u"April",
                                            u"May",     u"June",     u"July",      u"August",
                                            u"September", u"October", u"November", u"December"};
  // Sunday first.
  std::array<std::u16string, 7> ShortDayNames{u"Sun", u"Mon", u"Tue", u"Wed", u"Thu", u"Fri", u"Sat"};
  std::array<std::u16string, 7> LongDayNames{u"Sunday",   u"Monday", u"Tuesday", u"Wednesday",
                                         u"Thursday", u"Friday", u"Saturday"};
};

bool IsLeapYear(int year);
int DaysInMonth(int year, int month);
// Days since 1 January of year 1 (that day is 0).
int64_t DayNumber(int year, int month, int day);
TDateTimeValue FromDayNumber(int64_t days);
// 0 Sunday .. 6 Saturday.
int DayOfWeek(const TDateTimeValue& when);
// 1 .. 366.
int DayOfYear(const TDateTimeValue& when);
// ISO 8601: weeks start on Monday; week 1 holds the year's first Thursday.
int IsoWeekNumber(const TDateTimeValue& when);
// A date of years 1 to 9999 whose fields are in range.
bool IsValidDateTime(const TDateTimeValue& when);

// Steps `when` by `count` units: 'D' days, 'M' months, 'Y' years, 'H'
// hours, 'N' minutes, 'S' seconds (upper case). Month and year steps keep
// the day of the month where the target month has it, else take its last
// day. Another unit, or a result outside years 1 to 9999, leaves `when`
// as it is.
TDateTimeValue ShiftDateTime(const TDateTimeValue& when, int64_t count, char16_t unit);

// `FormatDateTime` of the format language: "d" "dd" day, "ddd" "dddd" day
// name, "ddddd" short and "dddddd" long date format, "m" "mm" month (minute
// right after an hour), "mmm" "mmmm" month name, "yy" "yyyy" year, "h"
// "hh" hour, "n" "nn" minute, "s" "ss" second, "z" "zzz" milliseconds, "t"
// short and "tt" long time format, "am/pm" "a/p" "ampm" the twelve-hour
// clock, "c" short date and long time (no time at midnight), "/" and ":"
// the separators, quoted text as it stands, everything else itself.
std::u16string FormatDateTime(std::u16string_view format, const TDateTimeValue& when, const TFormatSettings& settings);

// A date typed in the short date format: its day, month and year in the
// format's order, separated by anything but digits and letters; month
// names allowed; without a year, the year of `today`; two-digit years
// within fifty years of today. The time of day is 0. Nothing for any
// other text.
std::optional<TDateTimeValue> ParseShortDate(std::u16string_view text, const TFormatSettings& settings,
                                             const TDateTimeValue& today);

// A date or time picture of the system's regional settings («dd.MM.yyyy»,
// «h:mm:ss tt») in the format language («dd.mm.yyyy», «h:nn:ss ampm»).
std::u16string FormatFromSystemPicture(std::u16string_view picture);

}  // namespace qym::macros
