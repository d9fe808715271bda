// Dates of the date macros: the format language with German regional
// settings (so that separators and names show where they come from),
// steps by every unit, day of the year and ISO weeks, typed dates, and the
// system's date pictures in the format language.
#include <gtest/gtest.h>

#include "support/macro_fakes.h"
#include "macros/date_time_format.h"

namespace qym::macros {
namespace {

using test::CaseName;

TFormatSettings German() {
  TFormatSettings s;
  s.ShortDateFormat = u"dd.mm.yyyy";
  s.LongDateFormat = u"dddd, d. mmmm yyyy";
  s.ShortTimeFormat = u"hh:nn";
  s.LongTimeFormat = u"hh:nn:ss";
  s.DateSeparator = u'.';
  s.TimeSeparator = u':';
  s.DecimalSeparator = u',';
  // Shown only by "ampm". The forms "am/pm" and "a/p" print their own letters, which is why 14:07
  // gives "nachm." in one row and "pm" in another.
  s.TimeAMString = u"vorm.";
  s.TimePMString = u"nachm.";
  s.ShortMonthNames = {u"Jan", u"Feb", u"M\u00e4r", u"Apr", u"Mai", u"Jun",
                       u"Jul", u"Aug", u"Sep",      u"Okt", u"Nov", u"Dez"};
  s.LongMonthNames = {u"Januar", u"Februar", u"M\u00e4rz",   u"April",    u"Mai",      u"Juni",
                      u"Juli",   u"August",  u"September", u"Oktober", u"November", u"Dezember"};
  // The names start with Sunday, matching DayOfWeek, where Sunday is 0 and Tuesday 2.
  s.ShortDayNames = {u"So", u"Mo", u"Di", u"Mi", u"Do", u"Fr", u"Sa"};
  s.LongDayNames = {u"Sonntag", u"Montag", u"Dienstag", u"Mittwoch", u"Donnerstag", u"Freitag", u"Samstag"};
  return s;
}

// Day, month, minute and second have one digit, so padded and plain forms differ. Month 3 and
// minute 7 differ too, which shows what an "m" was taken for, and hour 14 tells the 24-hour clock
// from the 12-hour one.
const TDateTimeValue kTuesday{2024, 3, 5, 14, 7, 9, 45};

struct FormatCase {
  const char16_t* format;
  const char16_t* shown;
  // Rows that give no date of their own use this one; the two that do need midnight or half past.
  TDateTimeValue when = kTuesday;
};

class FormatTable : public testing::TestWithParam<FormatCase> {};

TEST_P(FormatTable, ShowsTheDateAsTheFormatSays) {
  EXPECT_EQ(FormatDateTime(GetParam().format, GetParam().when, German()), GetParam().shown);
}

// An "m" is the month unless it follows an hour: "hh mm" gives "14 07", "mm hh" gives "03 14". An
// am/pm mark anywhere behind the hour switches it to 12 hours, and hour 0 then shows as 12. "c"
// leaves out a time of exactly midnight. Quoted text is copied without its quotes, and characters
// with no meaning, such as "x" and "?", stand for themselves.
const FormatCase kFormatCases[] = {
    {u"dd.mm.yyyy", u"05.03.2024"},
    {u"d/m/yy", u"5.3.24"},  // "/" is the system's date separator
    {u"yyyy-mm-d", u"2024-03-5"},
    {u"ddd dddd", u"Di Dienstag"},
    {u"mmm mmmm", u"M\u00e4r M\u00e4rz"},
    {u"ddddd", u"05.03.2024"},
    {u"dddddd", u"Dienstag, 5. M\u00e4rz 2024"},
    {u"hh:nn:ss.zzz", u"14:07:09.045"},
    {u"h:m", u"14:7"},     // a month right after an hour is the minute
    {u"hh mm", u"14 07"},
    {u"mm hh", u"03 14"},
    {u"h:nn am/pm", u"2:07 pm"},
    {u"h:nn AM/PM", u"2:07 PM"},
    {u"h a/p", u"2 p"},
    {u"hh ampm", u"02 nachm."},
    {u"h am/pm", u"12 am", {2024, 3, 5, 0, 30, 0, 0}},
    {u"t", u"14:07"},
    {u"tt", u"14:07:09"},
    {u"c", u"05.03.2024 14:07:09"},
    {u"c", u"05.03.2024", {2024, 3, 5, 0, 0, 0, 0}},
    {u"'dd' \"mm\" dd", u"dd mm 05"},
    {u"x y? z", u"x 24? 45"},
    // Any character stands for itself, whatever code page it lies outside.
    {u"yyyy\u5e74mm\u6708dd\u65e5", u"2024\u5e7403\u670805\u65e5"},
    {u"\u263a d", u"\u263a 5"},
};

INSTANTIATE_TEST_SUITE_P(Formats, FormatTable, testing::ValuesIn(kFormatCases),
                         [](const testing::TestParamInfo<FormatCase>& info) {
                           // The index goes along because googletest needs unique names and the
                           // format "c" is in the table twice.
                           return CaseName(info.param.format, info.index);
                         });

struct ShiftCase {
  TDateTimeValue from;
  int64_t count;
  char16_t unit;
  TDateTimeValue to;
};

class ShiftTable : public testing::TestWithParam<ShiftCase> {};

TEST_P(ShiftTable, StepsByTheUnit) {
  const ShiftCase& c = GetParam();
  EXPECT_EQ(ShiftDateTime(c.from, c.count, c.unit), c.to);
}

// A month or year step that lands on a missing day takes the last day of that month: 31 January
// plus one month is 29 February in 2024 and 28 February in 2023. Time steps carry into the date
// and keep the milliseconds. An unknown unit such as "X", or a step that leaves the range of
// dates, returns the start unchanged.
const ShiftCase kShiftCases[] = {
    {{2024, 3, 5, 14, 7, 9, 45}, 1, u'D', {2024, 3, 6, 14, 7, 9, 45}},
    {{2024, 3, 1, 0, 0, 0, 0}, -1, u'D', {2024, 2, 29, 0, 0, 0, 0}},
    {{2024, 1, 31, 0, 0, 0, 0}, 1, u'M', {2024, 2, 29, 0, 0, 0, 0}},
    {{2023, 1, 31, 0, 0, 0, 0}, 1, u'M', {2023, 2, 28, 0, 0, 0, 0}},
    {{2024, 3, 31, 0, 0, 0, 0}, -1, u'M', {2024, 2, 29, 0, 0, 0, 0}},
    {{2024, 1, 15, 0, 0, 0, 0}, -13, u'M', {2022, 12, 15, 0, 0, 0, 0}},
    {{2024, 2, 29, 0, 0, 0, 0}, 1, u'Y', {2025, 2, 28, 0, 0, 0, 0}},
    {{2024, 12, 31, 23, 30, 0, 0}, 1, u'H', {2025, 1, 1, 0, 30, 0, 0}},
    {{2024, 1, 1, 0, 10, 0, 0}, -20, u'N', {2023, 12, 31, 23, 50, 0, 0}},
    {{2024, 1, 1, 0, 0, 5, 7}, 3600, u'S', {2024, 1, 1, 1, 0, 5, 7}},
    {{2024, 1, 1, 0, 0, 0, 0}, 5, u'X', {2024, 1, 1, 0, 0, 0, 0}},
    {{2024, 1, 1, 0, 0, 0, 0}, 2147483647, u'Y', {2024, 1, 1, 0, 0, 0, 0}},
    {{2024, 1, 1, 0, 0, 0, 0}, -2147483647, u'D', {2024, 1, 1, 0, 0, 0, 0}},
};

INSTANTIATE_TEST_SUITE_P(Shifts, ShiftTable, testing::ValuesIn(kShiftCases));

TEST(Calendar, DayOfYearWeekdayAndIsoWeek) {
  // ISO weeks run from Monday and belong to the year of their Thursday. So 3 January 2021, a
  // Sunday, is still in week 53 of 2020, and 31 December 2024 already in week 1 of 2025. Day 65 is
  // 31 + 29 + 5 in a leap year. The last two rows are the first and last dates with a four-digit
  // year.
  const struct {
    TDateTimeValue date;
    int dayOfYear, weekday, isoWeek;
  } cases[] = {
      {{2024, 3, 5}, 65, 2, 10},    {{2024, 12, 31}, 366, 2, 1}, {{2021, 1, 3}, 3, 0, 53},
      {{2020, 12, 31}, 366, 4, 53}, {{2023, 1, 1}, 1, 0, 52},    {{2026, 1, 1}, 1, 4, 1},
      {{1, 1, 1}, 1, 1, 1},         {{9999, 12, 31}, 365, 5, 52},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.date.Year) + "-" + std::to_string(c.date.Month) + "-" + std::to_string(c.date.Day));
    EXPECT_EQ(DayOfYear(c.date), c.dayOfYear);
    EXPECT_EQ(DayOfWeek(c.date), c.weekday);
    EXPECT_EQ(IsoWeekNumber(c.date), c.isoWeek);
    // The rows give no time, so the whole value can be compared: coming back from a day number
    // must yield midnight.
    EXPECT_EQ(FromDayNumber(DayNumber(c.date.Year, c.date.Month, c.date.Day)), c.date);
  }
}

struct ParseCase {
  const char16_t* format;
  const char16_t* text;
  std::optional<TDateTimeValue> date;
};

class ParseTable : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseTable, ReadsADateInTheShortDateFormat) {
  TFormatSettings settings = German();
  // Only the format changes and the date separator stays ".", so "3/5/2024" and "2024-03-05" also
  // show that other separators are read.
  settings.ShortDateFormat = GetParam().format;
  // The last argument supplies what the text leaves out: "5.3." has no year and takes 2024 from
  // it.
  EXPECT_EQ(ParseShortDate(GetParam().text, settings, kTuesday), GetParam().date);
}

// Two-digit years are completed, 24 to 2024 and 80 to 1980. Blanks around the date and a day name
// before it are passed over. A day the month lacks, such as 31.02., is refused and not carried
// into March, and so is a fourth number.
const ParseCase kParseCases[] = {
    {u"dd.mm.yyyy", u"05.03.2024", TDateTimeValue{2024, 3, 5}},
    {u"dd.mm.yyyy", u" 7.12.1999 ", TDateTimeValue{1999, 12, 7}},
    {u"dd.mm.yyyy", u"5.3.", TDateTimeValue{2024, 3, 5}},
    {u"dd.mm.yyyy", u"05.03.24", TDateTimeValue{2024, 3, 5}},
    {u"dd.mm.yyyy", u"05.03.80", TDateTimeValue{1980, 3, 5}},
    {u"m/d/yyyy", u"3/5/2024", TDateTimeValue{2024, 3, 5}},
    {u"yyyy-mm-dd", u"2024-03-05", TDateTimeValue{2024, 3, 5}},
    {u"d. mmmm yyyy", u"5. M\u00e4rz 2024", TDateTimeValue{2024, 3, 5}},
    {u"dd.mm.yyyy", u"Di 05.03.2024", TDateTimeValue{2024, 3, 5}},
    {u"dd.mm.yyyy", u"31.02.2024", std::nullopt},
    {u"dd.mm.yyyy", u"05.13.2024", std::nullopt},
    {u"dd.mm.yyyy", u"abc", std::nullopt},
    {u"dd.mm.yyyy", u"", std::nullopt},
    {u"dd.mm.yyyy", u"1.2.3.4", std::nullopt},
    {u"dd.mm.yyyy", u"99999.1.2024", std::nullopt},
};

INSTANTIATE_TEST_SUITE_P(Dates, ParseTable, testing::ValuesIn(kParseCases),
                         [](const testing::TestParamInfo<ParseCase>& info) {
                           return CaseName(info.param.text, info.index);
                         });

TEST(SystemPictures, BecomeFormatsOfTheFormatLanguage) {
  // In a system picture "M" is the month and "m" the minute, so minutes become "n". "HH" can
  // become "hh" because here the 12-hour clock comes from the "ampm" that "tt" turns into. Quotes
  // change from single to double, and a doubled quote inside them becomes one. "gg" is dropped but
  // the blank after it stays, and a single "y" becomes "yy".
  const struct {
    const char16_t* picture;
    const char16_t* format;
  } cases[] = {
      {u"dd.MM.yyyy", u"dd.mm.yyyy"},
      {u"M/d/yyyy", u"m/d/yyyy"},
      {u"d/M/yy", u"d/m/yy"},
      {u"dddd, MMMM d, yyyy", u"dddd, mmmm d, yyyy"},
      {u"h:mm:ss tt", u"h:nn:ss ampm"},
      {u"HH:mm:ss", u"hh:nn:ss"},
      {u"d 'de' MMMM 'de' yyyy", u"d \"de\" mmmm \"de\" yyyy"},
      {u"yyyy'\u5e74'M'\u6708'd'\u65e5'", u"yyyy\"\u5e74\"m\"\u6708\"d\"\u65e5\""},
      {u"'It''s' d", u"\"It's\" d"},
      {u"gg yyyy", u" yyyy"},
      {u"d-M-y", u"d-m-yy"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatFromSystemPicture(c.picture), c.format) << Narrow(c.picture);
  // A converted picture shows the date as the system would.
  EXPECT_EQ(FormatDateTime(FormatFromSystemPicture(u"d 'de' MMMM 'de' yyyy"), kTuesday, German()),
            u"5 de M\u00e4rz de 2024");
}

}  // namespace
}  // namespace qym::macros
