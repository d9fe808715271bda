// What the program's phrases saved the user: the phrases and characters
// output today and in total (counted by the phrase output), turned into
// time with the user's typing speed and into money with the hourly rate.
//
// The time saved is the time the user would have typed the characters, in
// whole minutes of typing, less 5 seconds for calling up each phrase; a
// phrase that costs more to call up than to type saves nothing (never a
// negative amount turned positive). Today's and the total figures are
// reckoned the same way, so the total is never below today's. The texts
// here are the ones the status bar, the tray hint and the statistics
// window show; the language texts are formats with "%d", "%s" and "%.Nf"
// that are filled in here, never handed to the C library.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "base/date_time.h"

namespace qym {

// The counters of the statistics ("Statistics" of the settings file).
struct TSavingsCounters {
  int32_t PhrasesToday = 0;
  int32_t PhrasesTotal = 0;
  int32_t CharsToday = 0;
  int32_t CharsTotal = 0;
};

// The savings derived from them; never stored.
struct TSavings {
  int32_t SecondsToday = 0;
  int32_t SecondsTotal = 0;
  double MoneyToday = 0;
  double MoneyTotal = 0;
};

// The user's figures ("UserSpeed" characters per minute, "UserLoan" per
// hour, "DoStats", "PayOff").
struct TSavingsSettings {
  int32_t UserSpeed = 60;
  int32_t UserLoan = 10;
  bool DoStats = true;
  double PayOff = 49.95;
};

// Seconds saved by `chars` characters in `phrases` phrases.
int32_t SecondsSaved(int32_t chars, int32_t phrases, int32_t userSpeed);
// `UpdateSavings`' figures; all 0 with statistics off or no typing speed.
TSavings ComputeSavings(const TSavingsCounters& counters, const TSavingsSettings& settings);

using TSavingsText = std::function<std::u16string(int number)>;
// A sum of money as the user's locale writes it, its currency sign in its
// place, with `decimals` digits after the point.
using TMoneyText = std::function<std::u16string(double amount, int decimals)>;

// A language text with its arguments in place of "%d", "%s" and "%f"
// (with an optional precision such as "%.2f"), in order; "%%" is "%". A
// placeholder without its argument, or of another kind, stays as written.
using TFormatArgument = std::variant<int64_t, double, std::u16string>;
std::u16string FormatLanguageText(const std::u16string& format, const std::vector<TFormatArgument>& arguments);

// `FormatDuration`: days, hours and, without days, minutes ("1 day,
// 1 hour", "1 minute", "2 minutes"); seconds are dropped, less than a
// minute is empty.
// `FormatSavedTime`: the same, always with the minutes.
std::u16string FormatDuration(int64_t seconds, const TSavingsText& text);
std::u16string FormatSavedTime(int64_t seconds, const TSavingsText& text);

// Panel 2 of the editor's status bar (`ShowSavingsInStatusBar`): empty
// (and no click opens the statistics) up to a minute saved.
struct TStatusSavings {
  std::u16string Text;
  bool OpensStatistics = false;
};
// One phrase is counted in the singular texts (2407 to 2409) where the
// language library has them.
TStatusSavings SavingsStatusText(const TSavingsCounters& counters, const TSavings& savings, const TMoneyText& money,
                                 const TSavingsText& text);

// What the statistics window shows (`TStatsForm.ShowSavings`).
struct TStatsWindowTexts {
  std::u16string Today;
  bool TotalVisible = false;
  std::u16string Total;
  bool PayOffVisible = false;
  std::u16string PayOff;
};
TStatsWindowTexts StatsWindowTexts(const TSavingsCounters& counters, const TSavings& savings, double payOff,
                                   const TMoneyText& money, const TSavingsText& text);

// The counters as the settings file gives them: today's only when
// "StatsDate" lies on the day of `now`.
TSavingsCounters CountersFromFile(TDateTime statsDate, TDateTime now, int64_t todayPhrases, int64_t todayChars,
                                  int64_t totalPhrases, int64_t totalChars);

// What the statistics window reads and changes: the main window's
// counters and settings.
class ISavingsSource {
 public:
  virtual ~ISavingsSource() = default;
  virtual TSavingsCounters Counters() const = 0;
  virtual TSavings Savings() const = 0;
  virtual TSavingsSettings& SavingsSettings() = 0;
  // `UpdateSavings` after the speed or the rate changed.
  virtual void UpdateSavings() = 0;
  // `ResetStatistics`.
  virtual void ResetStatistics() = 0;
};

// "PaidOff": the money saved contains "PayOff" more than once.
bool PaidOff(double moneyTotal, double payOff);

}  // namespace qym
