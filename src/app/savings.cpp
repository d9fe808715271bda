/*
 * Turns the phrase and character counters into seconds, money and finished texts.
 * `CountersFromFile` bounds the stored counters, `ComputeSavings` derives the figures through
 * `SecondsSaved`, and `SavingsStatusText` and `StatsWindowTexts` put them into words. Those two
 * fetch their wording by number through the `text` callback and fill it with `FormatLanguageText`,
 * while the `money` callback writes the sums. No state is kept here between calls.
 */
#include "app/savings.h"

#include <cmath>
#include <cstdio>

#include "base/text_convert.h"

namespace qym {
namespace {

// Seconds charged for calling up one phrase.
constexpr int64_t kSecondsPerPhrase = 5;

std::u16string Number(int64_t n) { return Widen(std::to_string(n)); }

void AddPart(std::u16string& out, int64_t count, const std::u16string& unit) {
  if (!out.empty()) out += u", ";
  out += Number(count) + u' ' + unit;
}

std::u16string Duration(int64_t s, const TSavingsText& text, bool alwaysMinutes) {
  std::u16string out;
  if (s < 0) s = 0;
  const int64_t days = s / 86400;
  if (days > 0) AddPart(out, days, text(days == 1 ? 518 : 515));
  s %= 86400;
  const int64_t hours = s / 3600;
  if (hours > 0) AddPart(out, hours, text(hours == 1 ? 517 : 514));
  s %= 3600;
  // Once there are days, `FormatDuration` leaves the minutes out: 90060 seconds give "1 day, 1
  // hour", while `FormatSavedTime` adds the one minute.
  if (days == 0 || alwaysMinutes) {
    const int64_t minutes = s / 60;
    // One minute in the singular where the language library has it.
    const std::u16string one = minutes == 1 ? text(2406) : std::u16string();
    if (minutes > 0) AddPart(out, minutes, one.empty() ? text(516) : one);
  }
  return out;
}

// The text of a count of phrases: the singular form for one where the
// language library has it.
std::u16string CountText(int64_t count, int plural, int singular, const TSavingsText& text) {
  const std::u16string one = count == 1 ? text(singular) : std::u16string();
  return one.empty() ? text(plural) : one;
}

// A "That is worth %.2f." text with the sum in the locale's money form in
// place of its number.
std::u16string WorthText(const std::u16string& format, double amount, const TMoneyText& money) {
  const size_t at = format.find(u'%');
  size_t end = at == std::u16string::npos ? at : format.find(u'f', at);
  if (at == std::u16string::npos || end == std::u16string::npos) return FormatLanguageText(format, {amount});
  int decimals = 2;
  const size_t dot = format.find(u'.', at);
  // In "%.2f" the digit after the dot gives 2 decimals; "%f" and "%.f" keep the 2 set above. Just
  // one digit is read.
  if (dot != std::u16string::npos && dot < end && dot + 1 < end) decimals = format[dot + 1] - u'0';
  return format.substr(0, at) + money(amount, decimals) + format.substr(end + 1);
}

}  // namespace

int32_t SecondsSaved(int32_t chars, int32_t phrases, int32_t userSpeed) {
  if (userSpeed <= 0) return 0;
  // Whole minutes of typing, less the phrases' call-up time.
  const int64_t typing = int64_t(chars / userSpeed) * 60;
  // The division above drops a started minute: 1000 characters at 60 a minute are 16 minutes or
  // 960 seconds; 20 phrases take off 100, leaving 860.
  const int64_t saved = typing - int64_t(phrases > 0 ? phrases : 0) * kSecondsPerPhrase;
  if (saved <= 0) return 0;
  // At a speed of 1 a large character count passes the 32-bit range, hence the 64-bit sums and
  // this cap.
  return saved > INT32_MAX ? INT32_MAX : int32_t(saved);
}

TSavings ComputeSavings(const TSavingsCounters& c, const TSavingsSettings& settings) {
  TSavings s;
  if (settings.UserSpeed <= 0 || !settings.DoStats) return s;
  s.SecondsToday = SecondsSaved(c.CharsToday, c.PhrasesToday, settings.UserSpeed);
  s.SecondsTotal = SecondsSaved(c.CharsTotal, c.PhrasesTotal, settings.UserSpeed);
  const double perMinute = double(settings.UserLoan) / 60.0;
  // The seconds are never negative, so `fabs` matters only for a negative rate. 860 seconds at 10
  // an hour come to about 2.39.
  s.MoneyToday = std::fabs(double(s.SecondsToday) / 60.0 * perMinute);
  s.MoneyTotal = std::fabs(double(s.SecondsTotal) / 60.0 * perMinute);
  return s;
}

std::u16string FormatLanguageText(const std::u16string& format, const std::vector<TFormatArgument>& arguments) {
  std::u16string out;
  size_t next = 0;
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] != u'%') {
      out += format[i];
      continue;
    }
    if (i + 1 < format.size() && format[i + 1] == u'%') {
      out += u'%';
      ++i;
      continue;
    }
    // "%d", "%s" or "%f" with only a precision between.
    size_t end = i + 1;
    std::string precision;
    while (end < format.size() && ((format[end] >= u'0' && format[end] <= u'9') || format[end] == u'.') &&
           precision.size() < 4)
      precision += char(format[end++]);
    // The "%" goes out alone and the loop carries on behind it, which leaves the rest of the
    // placeholder as ordinary text.
    if (end >= format.size() || next >= arguments.size()) {
      out += format[i];
      continue;
    }
    const char16_t kind = format[end];
    const TFormatArgument& argument = arguments[next];
    std::u16string value;
    bool taken = false;
    if (kind == u'd' && precision.empty() && std::holds_alternative<int64_t>(argument)) {
      value = Number(std::get<int64_t>(argument));
      taken = true;
    } else if (kind == u's' && precision.empty() && std::holds_alternative<std::u16string>(argument)) {
      value = std::get<std::u16string>(argument);
      taken = true;
    } else if (kind == u'f' && std::holds_alternative<double>(argument)) {
      // `snprintf` gets a conversion built here; a result over 95 characters is cut to fit the
      // buffer.
      const std::string conversion = "%" + precision + "f";
      char buffer[96] = {};
      std::snprintf(buffer, sizeof buffer, conversion.c_str(), std::get<double>(argument));
      value = Widen(buffer);
      taken = true;
    }
    if (!taken) {
      out += format[i];
      continue;
    }
    out += value;
    // `next` moves on only when a placeholder was filled: "%s of %d" with the single argument 5
    // gives "%s of 5".
    ++next;
    i = end;
  }
  return out;
}

std::u16string FormatDuration(int64_t seconds, const TSavingsText& text) { return Duration(seconds, text, false); }

std::u16string FormatSavedTime(int64_t seconds, const TSavingsText& text) { return Duration(seconds, text, true); }

TStatusSavings SavingsStatusText(const TSavingsCounters& c, const TSavings& s, const TMoneyText& money,
                                 const TSavingsText& text) {
  TStatusSavings status;
  if (s.SecondsTotal <= 60) return status;
  status.OpensStatistics = true;
  std::u16string saved = FormatDuration(s.SecondsTotal, text);
  // The sum as the statistics window writes it: to the cent, in the
  // locale's money form.
  if (s.MoneyTotal > 0) saved += u' ' + text(82) + u' ' + money(s.MoneyTotal, 2);
  // Arguments are matched by order, so the text of each language needs "%d" ahead of "%s". A
  // singular text that spells out "one" without "%d" would leave its "%s" unfilled, as the count
  // would still be next.
  status.Text = FormatLanguageText(CountText(c.PhrasesTotal, 9, 2407, text), {int64_t(c.PhrasesTotal), saved});
  return status;
}

TStatsWindowTexts StatsWindowTexts(const TSavingsCounters& c, const TSavings& s, double payOff,
                                   const TMoneyText& money, const TSavingsText& text) {
  TStatsWindowTexts w;
  if (s.SecondsToday <= 60) {
    w.Today = text(520);
  } else {
    w.Today = FormatLanguageText(CountText(c.PhrasesToday, 521, 2408, text),
                                 {int64_t(c.PhrasesToday), int64_t(c.CharsToday), FormatSavedTime(s.SecondsToday, text)});
    if (s.MoneyToday > 0) w.Today += u' ' + WorthText(text(522), s.MoneyToday, money);
  }
  // The total appears once it is more than 600 seconds ahead of today's: 900 today and 1500 in
  // total hide it, 1501 shows it.
  w.TotalVisible = s.SecondsTotal > 60 && int64_t(s.SecondsTotal) - s.SecondsToday > 600;
  if (w.TotalVisible) {
    w.Total = FormatLanguageText(CountText(c.PhrasesTotal, 523, 2409, text),
                                 {int64_t(c.PhrasesTotal), int64_t(c.CharsTotal), FormatSavedTime(s.SecondsTotal, text)});
    if (s.MoneyTotal > 0) w.Total += u' ' + WorthText(text(524), s.MoneyTotal, money);
  }
  // The test for a positive `payOff` avoids a division by zero. 110 saved at 49.95 makes 2 whole
  // times, the least that is shown.
  const int64_t times = payOff > 0 ? int64_t(std::floor(s.MoneyTotal / payOff)) : 0;
  w.PayOffVisible = times >= 2;
  if (w.PayOffVisible) w.PayOff = FormatLanguageText(text(526), {times});
  return w;
}

TSavingsCounters CountersFromFile(TDateTime statsDate, TDateTime now, int64_t todayPhrases, int64_t todayChars,
                                  int64_t totalPhrases, int64_t totalChars) {
  // The numbers arrive with 64 bits; bounding them before the cast keeps 3000000000 from turning
  // negative.
  auto clamp = [](int64_t v) { return int32_t(v < 0 ? 0 : v > INT32_MAX ? INT32_MAX : v); };
  TSavingsCounters c;
  c.PhrasesTotal = clamp(totalPhrases);
  c.CharsTotal = clamp(totalChars);
  // The whole part of a date is its day, so 45000.25 and 45000.9 agree. On another day today's
  // counters stay 0 while the totals are kept.
  if (std::floor(statsDate) == std::floor(now)) {
    c.PhrasesToday = clamp(todayPhrases);
    c.CharsToday = clamp(todayChars);
  }
  return c;
}

// The same limit as `times >= 2` in `StatsWindowTexts`, so the two must change together. With
// 49.95, a sum of 99 is not enough and 100 is.
bool PaidOff(double moneyTotal, double payOff) { return payOff > 0 && std::floor(moneyTotal / payOff) > 1; }

}  // namespace qym
