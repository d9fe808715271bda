/*
 * Calculates with dates, writes them through a format language and reads short dates back. The
 * arithmetic rests on day numbers counted from 1 January of year 1: weekdays, week numbers and
 * shifts in days or smaller units go through them, while shifts in months and years count calendar
 * months. Formatting first checks the date, then walks the format once and calls itself for
 * formats nested in the settings. Parsing takes the order of day, month and year from the short
 * date format. A separate conversion turns a system picture into the same format language.
 */
#include "macros/date_time_format.h"

#include <algorithm>
#include <vector>

#include "base/wide_case.h"

namespace qym::macros {

namespace {

constexpr int64_t kSecondsPerDay = 86400;

// Days since 1 January 1970 of a date of the proleptic Gregorian calendar.
int64_t DaysFromCivil(int64_t y, int m, int d) {
  // January and February count as months of the year before, so that a year begins in March and
  // its leap day comes last.
  y -= m <= 2;
  // An era is 400 years, after which the calendar repeats. The "- 399" rounds down for negative
  // years, keeping yoe within 0 to 399.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  // The days before each month, counted from March: April has index 1 and (153 + 2) / 5 = 31, May
  // has index 2 and (306 + 2) / 5 = 61.
  const int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // An era has 146097 days, and 719468 days lie between 1 March of year 0 and 1 January 1970. For
  // 1 March 2000, era is 5 and doe 0, giving 730485 - 719468 = 11017.
  return era * 146097 + doe - 719468;
}

// The inverse of DaysFromCivil, with the same eras and years beginning in March.
void CivilFromDays(int64_t z, int& year, int& month, int& day) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  // Takes out the leap days before dividing by 365. The last term matters on the final day of an
  // era: 146096 - 100 + 4 - 1 = 145999 gives year 399, where 146000 would give 400.
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  day = int(doy - (153 * mp + 2) / 5 + 1);
  month = int(mp < 10 ? mp + 3 : mp - 9);
  // January and February were counted with the year before, so they get their own year back here.
  year = int(yoe + era * 400 + (month <= 2));
}

const int64_t kDayOne = DaysFromCivil(1, 1, 1);

// The width counts digits only: a minus sign comes on top, and a longer number is not cut.
std::u16string Padded(int64_t value, size_t width) {
  std::u16string digits = Widen(std::to_string(value < 0 ? -value : value));
  if (digits.size() < width) digits.insert(0, width - digits.size(), u'0');
  return value < 0 ? u"-" + digits : digits;
}

// Letters beyond ASCII stay as they are, so in a format they are written out as plain text.
char16_t AsciiUpper(char16_t c) { return c >= u'a' && c <= u'z' ? char16_t(c - 32) : c; }

// The text at `at` begins with `word` (ASCII, any case).
bool StartsNoCase(std::u16string_view text, size_t at, std::string_view word) {
  // The subtraction needs `at` to be no greater than the text's size. The word must be in
  // capitals, since only the text is raised.
  if (text.size() - at < word.size()) return false;
  for (size_t i = 0; i < word.size(); ++i)
    if (AsciiUpper(text[at + i]) != char16_t(word[i])) return false;
  return true;
}

class TFormatter {
 public:
  // Both arguments are held by reference and must outlive the formatter.
  TFormatter(const TDateTimeValue& when, const TFormatSettings& settings) : when_(when), settings_(settings) {}

  // `level` is the nesting depth: the caller's format is 0, and formats from the settings are
  // expanded only below 2. This ends the recursion when, say, the short date format itself
  // contains "ddddd".
  void Append(std::u16string_view format, int level) {
    char16_t lastToken = u' ';
    size_t i = 0;
    while (i < format.size()) {
      const char16_t starter = format[i++];
      char16_t token = AsciiUpper(starter);
      if (token >= u'A' && token <= u'Z') {
        // An "m" run right after the hours means minutes: in "hh:mm dd.mm" the first is minutes,
        // the second the month. Separators do not change lastToken, but other letters do.
        if (token == u'M' && lastToken == u'H') token = u'N';
        lastToken = token;
      }
      // Consumes the rest of the run as well as counting it, so a case calls it just once. Only
      // the same letter in the same case continues a run.
      auto count = [&] {
        size_t n = 1;
        while (i < format.size() && format[i] == starter) ++i, ++n;
        return n;
      };
      switch (token) {
        case u'Y':
          if (count() <= 2)
            out_ += Padded(when_.Year % 100, 2);
          else
            out_ += Padded(when_.Year, 4);
          break;
        case u'M': {
          const size_t n = count();
          if (n <= 2)
            out_ += Padded(when_.Month, n);
          else
            out_ += (n == 3 ? settings_.ShortMonthNames : settings_.LongMonthNames)[size_t(when_.Month - 1)];
          break;
        }
        case u'D': {
          const size_t n = count();
          if (n <= 2)
            out_ += Padded(when_.Day, n);
          else if (n <= 4)
            out_ += (n == 3 ? settings_.ShortDayNames : settings_.LongDayNames)[size_t(DayOfWeek(when_))];
          else if (level < 2)
            Append(n == 5 ? settings_.ShortDateFormat : settings_.LongDateFormat, level + 1);
          break;
        }
        case u'H': {
          const size_t n = std::min<size_t>(count(), 2);
          int hour = when_.Hour;
          // The count above has already moved i past the hour run, so the search starts behind it.
          // On the twelve-hour clock 0 becomes 12 and 13 becomes 1. Only the current format is
          // searched: an "am/pm" outside a nested time format does not affect that format's hours.
          if (TwelveHourClock(format, i)) hour = hour == 0 ? 12 : hour > 12 ? hour - 12 : hour;
          out_ += Padded(hour, n);
          break;
        }
        case u'N':
          out_ += Padded(when_.Minute, std::min<size_t>(count(), 2));
          break;
        case u'S':
          out_ += Padded(when_.Second, std::min<size_t>(count(), 2));
          break;
        case u'Z':
          out_ += Padded(when_.Millisecond, count() == 1 ? 1 : 3);
          break;
        case u'T':
          if (const size_t n = count(); level < 2)
            Append(n == 1 ? settings_.ShortTimeFormat : settings_.LongTimeFormat, level + 1);
          break;
        case u'A': {
          // i already stands behind the "a", so the marker begins one earlier. The first two forms
          // copy their letters from the format and keep its case; "ampm" takes the strings of the
          // settings. Skipping the whole marker keeps its "m" from being read as a month.
          const size_t at = i - 1;
          const bool pm = when_.Hour >= 12;
          if (StartsNoCase(format, at, "AM/PM")) {
            out_ += format.substr(at + (pm ? 3 : 0), 2);
            i = at + 5;
          } else if (StartsNoCase(format, at, "A/P")) {
            out_ += format.substr(at + (pm ? 2 : 0), 1);
            i = at + 3;
          } else if (StartsNoCase(format, at, "AMPM")) {
            out_ += pm ? settings_.TimePMString : settings_.TimeAMString;
            i = at + 4;
          } else {
            out_ += starter;
          }
          break;
        }
        case u'C':
          // Called only to skip the rest of the run.
          count();
          if (level < 2) {
            Append(settings_.ShortDateFormat, level + 1);
            // At exactly midnight the time is left out.
            if (when_.Hour || when_.Minute || when_.Second || when_.Millisecond) {
              out_ += u' ';
              Append(settings_.LongTimeFormat, level + 1);
            }
          }
          break;
        case u'/':
          if (settings_.DateSeparator) out_ += settings_.DateSeparator;
          break;
        case u':':
          if (settings_.TimeSeparator) out_ += settings_.TimeSeparator;
          break;
        case u'\'':
        case u'"': {
          // Only the same kind of quote ends the text, so the other kind can stand inside it.
          // Without a closing quote the rest of the format is literal.
          const size_t end = format.find(starter, i);
          out_ += format.substr(i, end == std::u16string_view::npos ? std::u16string_view::npos : end - i);
          i = end == std::u16string_view::npos ? format.size() : end + 1;
          break;
        }
        default:
          out_ += starter;
          break;
      }
    }
  }

  std::u16string Take() { return std::move(out_); }

 private:
  // An hour counts on the twelve-hour clock when, from `from` on, the
  // first "a" outside quotes (before any further hour) starts "am/pm",
  // "a/p" or "ampm".
  static bool TwelveHourClock(std::u16string_view format, size_t from) {
    bool quoted = false;
    for (size_t p = from; p < format.size(); ++p) {
      const char16_t c = format[p];
      if (c == u'\'' || c == u'"') {
        quoted = !quoted;
      } else if (!quoted && (c == u'a' || c == u'A')) {
        return StartsNoCase(format, p, "AM/PM") || StartsNoCase(format, p, "A/P") || StartsNoCase(format, p, "AMPM");
      } else if (!quoted && (c == u'h' || c == u'H')) {
        return false;
      }
    }
    return false;
  }

  const TDateTimeValue& when_;
  const TFormatSettings& settings_;
  std::u16string out_;
};

bool IsDigitChar(char16_t c) { return c >= u'0' && c <= u'9'; }
bool IsWordChar(char16_t c) {
  // The three excluded characters separate words instead of joining them.
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c > 127 && c != 0xA0 && c != 0x2009 && c != 0x200F);
}

// The order of day, month and year in a date format: "DMY", "MDY"...
std::string FieldOrder(std::u16string_view format) {
  // For "dddd, d. mmmm yyyy" the result is "DMY": "dddd" is passed over, and only the first run of
  // each field counts.
  std::string order;
  bool quoted = false;
  char16_t quote = 0;
  for (size_t i = 0; i < format.size();) {
    const char16_t c = format[i];
    if (quoted) {
      if (c == quote) quoted = false;
      ++i;
      continue;
    }
    if (c == u'\'' || c == u'"') {
      quoted = true;
      quote = c;
      ++i;
      continue;
    }
    size_t run = 1;
    while (i + run < format.size() && format[i + run] == c) ++run;
    const char16_t u = AsciiUpper(c);
    // Day names are no day numbers.
    const bool field = (u == u'D' && run <= 2) || u == u'M' || u == u'Y';
    if (field && order.find(char(u)) == std::string::npos) order += char(u);
    i += run;
  }
  // Fields the format lacks are added at the end, so the result has each of the three letters
  // once. ParseShortDate relies on this when it erases one by its position.
  for (char f : {'D', 'M', 'Y'})
    if (order.find(f) == std::string::npos) order += f;
  return order;
}

}  // namespace

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Day 0 is 1 January of year 1; earlier dates are negative. The date is not checked here.
int64_t DayNumber(int year, int month, int day) { return DaysFromCivil(year, month, day) - kDayOne; }

TDateTimeValue FromDayNumber(int64_t days) {
  TDateTimeValue v;
  v.Hour = v.Minute = v.Second = v.Millisecond = 0;
  CivilFromDays(days + kDayOne, v.Year, v.Month, v.Day);
  return v;
}

int DayOfWeek(const TDateTimeValue& when) {
  // 1 January of year 1 was a Monday.
  const int64_t n = DayNumber(when.Year, when.Month, when.Day);
  // Sunday is 0 and Saturday 6. The second remainder keeps the result positive for days before
  // year 1, which IsoWeekNumber reaches when it asks for the year before year 1.
  return int(((n + 1) % 7 + 7) % 7);
}

int DayOfYear(const TDateTimeValue& when) {
  return int(DayNumber(when.Year, when.Month, when.Day) - DayNumber(when.Year, 1, 1)) + 1;
}

int IsoWeekNumber(const TDateTimeValue& when) {
  auto weeksIn = [](int year) {
    // 53 weeks when the year starts on a Thursday, or a leap year on a
    // Wednesday.
    TDateTimeValue first;
    first.Year = year, first.Month = 1, first.Day = 1;
    const int weekday = DayOfWeek(first);
    return weekday == 4 || (weekday == 3 && IsLeapYear(year)) ? 53 : 52;
  };
  const int isoWeekday = (DayOfWeek(when) + 6) % 7 + 1;  // Monday 1 .. Sunday 7
  // A week belongs to the year that holds its Thursday. Friday 1 January 2021 gives (1 - 5 + 10) /
  // 7 = 0 and so the last week of 2020, 53. Monday 30 December 2024 gives (365 - 1 + 10) / 7 = 53,
  // but 2024 has 52 weeks, so it is week 1.
  const int week = (DayOfYear(when) - isoWeekday + 10) / 7;
  if (week < 1) return weeksIn(when.Year - 1);
  if (week > weeksIn(when.Year)) return 1;
  return week;
}

bool IsValidDateTime(const TDateTimeValue& w) {
  // The month is checked before DaysInMonth is asked. FormatDateTime relies on these ranges when
  // month names are indexed by Month - 1.
  return w.Year >= 1 && w.Year <= 9999 && w.Month >= 1 && w.Month <= 12 && w.Day >= 1 &&
         w.Day <= DaysInMonth(w.Year, w.Month) && w.Hour >= 0 && w.Hour < 24 && w.Minute >= 0 && w.Minute < 60 &&
         w.Second >= 0 && w.Second < 60 && w.Millisecond >= 0 && w.Millisecond < 1000;
}

// An unknown unit, too large a count or a result outside the years 1 to 9999 returns the date
// unchanged. Units are capitals, with 'N' for minutes because 'M' is months.
TDateTimeValue ShiftDateTime(const TDateTimeValue& when, int64_t count, char16_t unit) {
  TDateTimeValue out = when;
  switch (unit) {
    case u'D':
    case u'H':
    case u'N':
    case u'S': {
      // With the limit on count below, the product stays under 3e15 and fits in 64 bits.
      const int64_t perUnit = unit == u'D' ? kSecondsPerDay : unit == u'H' ? 3600 : unit == u'N' ? 60 : 1;
      // Beyond this every step leaves the years 1 to 9999.
      if (count > 400000LL * kSecondsPerDay || count < -400000LL * kSecondsPerDay) return when;
      const int64_t seconds = DayNumber(when.Year, when.Month, when.Day) * kSecondsPerDay + when.Hour * 3600 +
                              when.Minute * 60 + when.Second + count * perUnit;
      // Rounds down so that the rest is within a day also for negative totals: -1 second gives day
      // -1 and rest 86399, which is 23:59:59.
      const int64_t days = seconds >= 0 ? seconds / kSecondsPerDay : (seconds - kSecondsPerDay + 1) / kSecondsPerDay;
      const int64_t rest = seconds - days * kSecondsPerDay;
      out = FromDayNumber(days);
      out.Hour = int(rest / 3600);
      out.Minute = int(rest / 60 % 60);
      out.Second = int(rest % 60);
      // FromDayNumber cleared the time, and the seconds carry no milliseconds.
      out.Millisecond = when.Millisecond;
      break;
    }
    case u'M':
    case u'Y': {
      if (count > 120000 || count < -120000) return when;
      // Months counted from January of year 0. One month after 31 January 2024 is 24288 + 0 + 1 =
      // 24289, which is year 2024 and month 2.
      const int64_t months = int64_t(when.Year) * 12 + (when.Month - 1) + (unit == u'M' ? count : count * 12);
      const int64_t year = months >= 0 ? months / 12 : (months - 11) / 12;
      out.Year = int(year);
      out.Month = int(months - year * 12) + 1;
      if (out.Year < 1 || out.Year > 9999) return when;
      // A day the new month lacks becomes its last one: 31 January 2024 plus a month is 29
      // February. Shifting back by a month then gives 29 January, not the 31st.
      out.Day = std::min(when.Day, DaysInMonth(out.Year, out.Month));
      break;
    }
    default:
      return when;
  }
  return out.Year >= 1 && out.Year <= 9999 ? out : when;
}

std::u16string FormatDateTime(std::u16string_view format, const TDateTimeValue& when, const TFormatSettings& settings) {
  // An invalid date gives an empty text; the formatter itself checks nothing.
  if (!IsValidDateTime(when)) return {};
  TFormatter formatter(when, settings);
  formatter.Append(format, 0);
  return formatter.Take();
}

std::optional<TDateTimeValue> ParseShortDate(std::u16string_view text, const TFormatSettings& settings,
                                             const TDateTimeValue& today) {
  struct TField {
    int64_t Value;
    size_t Digits;
  };
  std::vector<TField> numbers;
  int namedMonth = 0;
  for (size_t i = 0; i < text.size();) {
    if (IsDigitChar(text[i])) {
      size_t end = i;
      while (end < text.size() && IsDigitChar(text[end])) ++end;
      // At most four digits make a date field, which also keeps stoll from overflowing.
      if (end - i > 4) return std::nullopt;
      numbers.push_back({std::stoll(Narrow(text.substr(i, end - i))), end - i});
      i = end;
    } else if (IsWordChar(text[i])) {
      size_t end = i;
      while (end < text.size() && IsWordChar(text[end])) ++end;
      const std::u16string word = WideLowerCase(text.substr(i, end - i));
      int month = 0;
      for (int m = 0; m < 12 && !month; ++m)
        if (word == WideLowerCase(settings.LongMonthNames[size_t(m)]) ||
            word == WideLowerCase(settings.ShortMonthNames[size_t(m)]))
          month = m + 1;
      bool dayName = false;
      for (size_t d = 0; d < 7; ++d)
        dayName |= word == WideLowerCase(settings.LongDayNames[d]) || word == WideLowerCase(settings.ShortDayNames[d]);
      // A word that names both a month and a day is taken as the month first, and as a day name
      // once a month is known. Day names are skipped without comparing them with the date; other
      // words reject the text.
      if (month && !namedMonth)
        namedMonth = month;
      else if (!dayName)
        return std::nullopt;
      i = end;
    } else {
      ++i;
    }
  }
  std::string order = FieldOrder(settings.ShortDateFormat);
  // A month given by name needs no number. With the order "DMY", "5 March 2024" leaves "DY" for 5
  // and 2024, and "5 March" then loses the "Y" too.
  if (namedMonth) order.erase(order.find('M'), 1);
  // Without its year a date is one of this year.
  if (numbers.size() + 1 == order.size()) order.erase(order.find('Y'), 1);
  if (numbers.size() != order.size() || numbers.empty()) return std::nullopt;

  TDateTimeValue date;
  date.Hour = date.Minute = date.Second = date.Millisecond = 0;
  date.Year = today.Year;
  date.Month = namedMonth;
  for (size_t k = 0; k < order.size(); ++k) {
    const TField& f = numbers[k];
    if (order[k] == 'D') date.Day = int(f.Value);
    if (order[k] == 'M') date.Month = int(f.Value);
    if (order[k] == 'Y') {
      date.Year = int(f.Value);
      // One or two digits mean the year from 49 years back to 50 ahead. With today in 2024, "74"
      // is 2074, while "80" becomes 2080, beyond 2074, and so 1980. The digits typed decide, not
      // the value: "0080" is year 80.
      if (f.Digits <= 2) {
        date.Year += today.Year / 100 * 100;
        if (date.Year > today.Year + 50) date.Year -= 100;
        if (date.Year <= today.Year - 50) date.Year += 100;
      }
    }
  }
  // Combinations such as 31 February or month 0 are refused here.
  if (!IsValidDateTime(date)) return std::nullopt;
  return date;
}

std::u16string FormatFromSystemPicture(std::u16string_view picture) {
  std::u16string out;
  auto literal = [&](std::u16string_view text) {
    if (text.empty()) return;
    // The format language has no escape for a quote inside quoted text, so a text with a double
    // quote is put in single ones.
    const char16_t quote = text.find(u'"') == std::u16string_view::npos ? u'"' : u'\'';
    out += quote;
    out += text;
    out += quote;
  };
  for (size_t i = 0; i < picture.size();) {
    const char16_t c = picture[i];
    if (c == u'\'') {
      // Quoted text; two quotes inside stand for one.
      std::u16string text;
      size_t p = i + 1;
      for (; p < picture.size(); ++p) {
        if (picture[p] == u'\'') {
          if (p + 1 < picture.size() && picture[p + 1] == u'\'') {
            text += u'\'';
            ++p;
            continue;
          }
          break;
        }
        text += picture[p];
      }
      literal(text);
      // Without a closing quote p is the picture's size, and the loop ends after this text.
      i = p + 1;
      continue;
    }
    size_t run = 1;
    while (i + run < picture.size() && picture[i + run] == c) ++run;
    i += run;
    switch (c) {
      // Limited to four, because five or more "d" would ask the formatter for a whole date format.
      case u'd': out.append(std::min<size_t>(run, 4), u'd'); break;
      case u'M': out.append(std::min<size_t>(run, 4), u'm'); break;
      case u'y': out += run <= 2 ? u"yy" : u"yyyy"; break;
      case u'g': break;  // the era is not shown
      case u'h':
      case u'H': out.append(std::min<size_t>(run, 2), u'h'); break;
      // Pictures tell minutes from months by case, but the formatter ignores case, so minutes are
      // written as "n".
      case u'm': out.append(std::min<size_t>(run, 2), u'n'); break;
      case u's': out.append(std::min<size_t>(run, 2), u's'); break;
      // This marker also makes the formatter show the hours before it on the twelve-hour clock.
      case u't': out += u"ampm"; break;
      default:
        // Other letters mean something in the format language: as written
        // in the picture they stand for themselves. A "/" or ":" is the
        // system's separator either way.
        if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'"')
          literal(std::u16string(run, c));
        else
          out.append(run, c);
        break;
    }
  }
  return out;
}

}  // namespace qym::macros
