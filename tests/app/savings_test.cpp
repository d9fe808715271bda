// The savings of the statistics: seconds and money from the counters, the
// durations, the status bar and the statistics window's texts.
#include "app/savings.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>

namespace qym {
namespace {

// The English texts of the language library.
std::u16string English(int number) {
  static const std::map<int, std::u16string> texts = {
      {9, u"%d phrases saved you %s"},
      {82, u"and"},
      {514, u"hours"},
      {515, u"days"},
      {516, u"minutes"},
      {517, u"hour"},
      {518, u"day"},
      {520, u"Not enough phrases inserted today to show savings."},
      {521, u"Today you inserted %d phrases with %d characters and saved %s."},
      {522, u"That is worth %.2f."},
      {523, u"In total you inserted %d phrases with %d characters and saved %s."},
      {524, u"That is worth %.2f."},
      {526, u"Quillorymatic has paid for itself %d times."},
      {2406, u"minute"},
      {2407, u"%d phrase saved you %s"},
      {2408, u"Today you inserted %d phrase with %d characters and saved %s."},
      {2409, u"In total you inserted %d phrase with %d characters and saved %s."},
  };
  auto it = texts.find(number);
  return it == texts.end() ? std::u16string() : it->second;
}

// Money as a locale that puts its sign first writes it.
std::u16string Dollars(double amount, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "$%.*f", decimals, amount);
  return std::u16string(text, text + std::strlen(text));
}

TEST(Savings, SecondsAreWholeMinutesOfTypingLessFiveSecondsAPhrase) {
  const struct {
    int32_t chars, phrases, speed, seconds;
  } cases[] = {
      {600, 10, 60, 550},  // | 600 - 50 |
      {120, 1, 60, 115},   // the first phrase is charged like every other
      {59, 1, 60, 0},      // no whole minute typed: nothing saved, never +5
      {119, 1, 60, 55},    // one whole minute
      {6000, 200, 60, 5000},
      {0, 0, 60, 0},
      {600, 10, 0, 0},     // no typing speed: nothing
      {10, 100, 60, 0},    // more call-up than typing: nothing
  };
  for (const auto& c : cases)
    EXPECT_EQ(SecondsSaved(c.chars, c.phrases, c.speed), c.seconds) << c.chars << " chars, " << c.phrases;
}

TEST(Savings, TodayAndTotalAreReckonedAlikeAndMoneyFollowsTheRate) {
  TSavingsCounters c;
  c.CharsToday = 120;
  c.PhrasesToday = 1;
  c.CharsTotal = 120;
  c.PhrasesTotal = 1;
  TSavingsSettings settings;  // 60 characters a minute, 10 an hour
  TSavings s = ComputeSavings(c, settings);
  EXPECT_EQ(s.SecondsToday, 115);
  EXPECT_EQ(s.SecondsTotal, 115);
  EXPECT_DOUBLE_EQ(s.MoneyToday, 115.0 / 60.0 * (10.0 / 60.0));
  EXPECT_DOUBLE_EQ(s.MoneyTotal, s.MoneyToday);
  settings.DoStats = false;
  s = ComputeSavings(c, settings);
  EXPECT_EQ(s.SecondsTotal, 0);
  EXPECT_EQ(s.MoneyTotal, 0);
}

TEST(Savings, DurationsDropSecondsAndTheStatusBarDropsMinutesAfterDays) {
  const struct {
    int64_t seconds;
    const char16_t* duration;
    const char16_t* savedTime;
  } cases[] = {
      {90060, u"1 day, 1 hour", u"1 day, 1 hour, 1 minute"},
      {59, u"", u""},
      {60, u"1 minute", u"1 minute"},
      {120, u"2 minutes", u"2 minutes"},
      {7320, u"2 hours, 2 minutes", u"2 hours, 2 minutes"},
      {2 * 86400 + 120, u"2 days", u"2 days, 2 minutes"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatDuration(c.seconds, English), c.duration) << c.seconds;
    EXPECT_EQ(FormatSavedTime(c.seconds, English), c.savedTime) << c.seconds;
  }
}

// The status bar's sum is the statistics window's: to the cent, in the
// same money form, never rounded up to a whole unit.
TEST(Savings, TheStatusBarShowsPhrasesTimeAndTheSumTheStatisticsShow) {
  TSavingsCounters c;
  c.PhrasesTotal = 42;
  TSavings s;
  s.SecondsTotal = 90060;
  s.MoneyTotal = 250.1;
  TStatusSavings status = SavingsStatusText(c, s, Dollars, English);
  EXPECT_EQ(status.Text, u"42 phrases saved you 1 day, 1 hour and $250.10");
  EXPECT_TRUE(status.OpensStatistics);
  s.MoneyTotal = 0;
  EXPECT_EQ(SavingsStatusText(c, s, Dollars, English).Text, u"42 phrases saved you 1 day, 1 hour");
  // One phrase, one minute: the singular texts.
  c.PhrasesTotal = 1;
  s.SecondsTotal = 115;
  s.MoneyTotal = 0.32;
  EXPECT_EQ(SavingsStatusText(c, s, Dollars, English).Text, u"1 phrase saved you 1 minute and $0.32");
  // A language library without them keeps its plural texts.
  const auto older = [](int n) { return n >= 2406 ? std::u16string() : English(n); };
  EXPECT_EQ(SavingsStatusText(c, s, Dollars, older).Text, u"1 phrases saved you 1 minutes and $0.32");
  // Both places show one sum for one saving.
  c = TSavingsCounters{4, 4, 1500, 1500};
  s = ComputeSavings(c, TSavingsSettings{});
  ASSERT_GT(s.SecondsToday, 60);
  const std::u16string bar = SavingsStatusText(c, s, Dollars, English).Text;
  const std::u16string window = StatsWindowTexts(c, s, 49.95, Dollars, English).Today;
  const std::u16string sum = bar.substr(bar.rfind(u'$'));
  EXPECT_EQ(sum, u"$4.11") << std::string(bar.begin(), bar.end());
  EXPECT_EQ(window.substr(window.size() - sum.size() - 1), sum + u".") << std::string(window.begin(), window.end());
  s.SecondsTotal = 60;
  status = SavingsStatusText(c, s, Dollars, English);
  EXPECT_EQ(status.Text, u"");
  EXPECT_FALSE(status.OpensStatistics);
}

TEST(Savings, TheStatisticsWindowShowsTotalsOnlyTenMinutesBeyondToday) {
  TSavingsCounters c{3, 40, 600, 90000};
  TSavingsSettings settings;
  TSavings s = ComputeSavings(c, settings);
  ASSERT_EQ(s.SecondsToday, 585);
  ASSERT_EQ(s.SecondsTotal, 89800);
  TStatsWindowTexts w = StatsWindowTexts(c, s, 49.95, Dollars, English);
  EXPECT_EQ(w.Today, u"Today you inserted 3 phrases with 600 characters and saved 9 minutes. That is worth $1.62.");
  EXPECT_TRUE(w.TotalVisible);
  EXPECT_EQ(w.Total,
            u"In total you inserted 40 phrases with 90000 characters and saved 1 day, 56 minutes. That is worth $249.44.");
  EXPECT_TRUE(w.PayOffVisible);
  EXPECT_EQ(w.PayOff, u"Quillorymatic has paid for itself 4 times.");
  // Total within ten minutes of today's: hidden.
  c = {3, 3, 600, 1200};
  s = ComputeSavings(c, settings);
  w = StatsWindowTexts(c, s, 49.95, Dollars, English);
  EXPECT_FALSE(w.TotalVisible);
  EXPECT_FALSE(w.PayOffVisible);
  // A minute or less today.
  c = {1, 1, 59, 59};
  w = StatsWindowTexts(c, ComputeSavings(c, settings), 49.95, Dollars, English);
  EXPECT_EQ(w.Today, English(520));
  // One phrase today.
  c = {1, 1, 120, 120};
  w = StatsWindowTexts(c, ComputeSavings(c, settings), 49.95, Dollars, English);
  EXPECT_EQ(w.Today, u"Today you inserted 1 phrase with 120 characters and saved 1 minute. That is worth $0.32.");
}

TEST(Savings, TodaysCountersComeOnlyFromAFileSavedToday) {
  const TDateTime now = EncodeDate(2026, 12, 12) + 0.75;
  TSavingsCounters c = CountersFromFile(EncodeDate(2026, 12, 12) + 0.1, now, 5, 500, 50, 5000);
  EXPECT_EQ(c.PhrasesToday, 5);
  EXPECT_EQ(c.CharsToday, 500);
  c = CountersFromFile(EncodeDate(2026, 12, 11) + 0.9, now, 5, 500, 50, 5000);
  EXPECT_EQ(c.PhrasesToday, 0);
  EXPECT_EQ(c.CharsToday, 0);
  EXPECT_EQ(c.PhrasesTotal, 50);
  EXPECT_EQ(c.CharsTotal, 5000);
}

TEST(Savings, LanguageTextsTakeOnlyTheirOwnPlaceholders) {
  EXPECT_EQ(FormatLanguageText(u"%d of %s: %.1f %%", {int64_t(3), std::u16string(u"Gr\u00FC\u00DFe"), 2.25}),
            u"3 of Gr\u00FC\u00DFe: 2.2 %");
  // A placeholder of another kind, or beyond the arguments, stays as written.
  EXPECT_EQ(FormatLanguageText(u"%s %d %x", {int64_t(1)}), u"%s 1 %x");
  EXPECT_EQ(FormatLanguageText(u"%n%p", {int64_t(1)}), u"%n%p");
}

}  // namespace
}  // namespace qym
