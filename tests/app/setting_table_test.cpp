// The settings table: a row added to a table is read, range-checked,
// written and handed to the field it names with nothing else to write; the
// program's own rows are each one key, with defaults inside their ranges.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "app/ini_document.h"
#include "app/setting_table.h"
#include "app/settings_apply.h"
#include "app/settings_file.h"
#include "base/text_convert.h"
#include "base/wide_case.h"
#include "support/temp_folder.h"

namespace qym {
namespace {

using testing_support::TempFolder;

// The settings structure of a part the program does not have.
struct TTestPart {
  int Speed = 0;
  bool Loud = false;
  std::u16string Label;
  double Ratio = 0;
  int Level = 0;  // read only: the part never gives it back
};

constexpr int kSpeedText = 4711;

// The program's rows and a section of the test part's behind them.
std::vector<TSettingKey> TableWithTestRows() {
  std::vector<TSettingKey> table(SettingKeys().begin(), SettingKeys().end());
  table.insert(table.end(), {
      TSettingKey{u"Tests", u"Speed", TSettingKind::Int, u"7"}.Range(1, 10).In(Held<&TTestPart::Speed>())
          .Shown(kSpeedText),
      TSettingKey{u"Tests", u"Loud", TSettingKind::Bool, u"1"}.In(Held<&TTestPart::Loud>()),
      TSettingKey{u"Tests", u"Label", TSettingKind::Text, u"none"}.In(Held<&TTestPart::Label>()),
      TSettingKey{u"Tests", u"Ratio", TSettingKind::Float, u"1.5"}.In(Held<&TTestPart::Ratio>()),
      TSettingKey{u"Tests", u"Level", TSettingKind::Int, u"2"}.In(Read<&TTestPart::Level>()),
  });
  return table;
}

class SettingTable : public ::testing::Test {
 protected:
  SettingTable() {
    env.userDir = dir.Path();
    env.programDir = dir.Path();
    env.now = 46000;
  }
  TSettingsReport Load(TProgramSettings& settings, const std::string& file) {
    dir.Write("config6.ini", file);
    return TSettingsFile(env).Load(settings);
  }
  TIniDocument Saved(const TProgramSettings& settings) {
    const TSettingsReport report = TSettingsFile(env).Save(settings);
    EXPECT_TRUE(report.errors.empty()) << Narrow(SettingsErrorText(report, true));
    return TIniDocument::FromBytes(dir.Read("config6.ini"), 1252);
  }

  TempFolder dir;
  TSettingsEnvironment env;
  const std::vector<TSettingKey> table = TableWithTestRows();
};

TEST_F(SettingTable, ARowAddedToATableTakesItsDefaultWithoutAFile) {
  TProgramSettings settings(table);
  TTestPart part;
  ApplySettings(settings, part);
  EXPECT_EQ(part.Speed, 7);
  EXPECT_TRUE(part.Loud);
  EXPECT_EQ(part.Label, u"none");
  EXPECT_DOUBLE_EQ(part.Ratio, 1.5);
  EXPECT_EQ(part.Level, 2);
}

// A value out of the row's range is reported and skipped like a key of
// the program's own; the rest of the new section is still read.
TEST_F(SettingTable, ARowAddedToATableIsReadAndRangeChecked) {
  struct Case {
    const char* speed;
    bool taken;
    int expected;
  };
  for (const Case& c : {Case{"1", true, 1}, Case{"10", true, 10}, Case{"11", false, 7}, Case{"0", false, 7},
                        Case{"$A", true, 10}}) {
    SCOPED_TRACE(c.speed);
    TProgramSettings settings(table);
    const TSettingsReport read = Load(settings, std::string("[Expert]\r\nGlobalPrefix=;\r\n[Tests]\r\nSpeed=") +
                                                    c.speed + "\r\nLoud=0\r\nLabel=read\r\nRatio=2,5\r\nLevel=3\r\n");
    if (c.taken) {
      EXPECT_TRUE(read.errors.empty()) << Narrow(SettingsErrorText(read, false));
    } else {
      ASSERT_EQ(read.errors.size(), 1u);
      EXPECT_NE(read.errors[0].find(u"\"Speed\" [Tests]"), std::u16string::npos) << Narrow(read.errors[0]);
    }
    TTestPart part;
    ApplySettings(settings, part);
    EXPECT_EQ(part.Speed, c.expected);
    EXPECT_FALSE(part.Loud);
    EXPECT_EQ(part.Label, u"read");
    EXPECT_DOUBLE_EQ(part.Ratio, 2.5);
    EXPECT_EQ(part.Level, 3);
    EXPECT_EQ(settings.Text(u"Expert", u"GlobalPrefix"), u";");
  }
}

// What the part holds goes into the file; a field it only reads does not,
// the key keeps the value read.
TEST_F(SettingTable, ARowAddedToATableIsWrittenFromThePartThatHoldsIt) {
  TProgramSettings settings(table);
  Load(settings, "[Tests]\r\nLevel=3\r\n");
  TTestPart part;
  ApplySettings(settings, part);
  part.Speed = 4;
  part.Label = u"written";
  part.Ratio = 0.25;
  part.Level = 9;
  CollectSettings(part, settings);
  const TIniDocument doc = Saved(settings);
  EXPECT_EQ(doc.Find(u"Tests", u"Speed"), u"4");
  EXPECT_EQ(doc.Find(u"Tests", u"Loud"), u"1");
  EXPECT_EQ(doc.Find(u"Tests", u"Label"), u"written");
  EXPECT_EQ(doc.Find(u"Tests", u"Ratio"), u"0.25");
  EXPECT_EQ(doc.Find(u"Tests", u"Level"), u"3");
  // The program's keys are written beside it as before.
  EXPECT_EQ(doc.Find(u"General", u"ExecKey"), u"9");

  TProgramSettings again(table);
  TSettingsFile(env).Load(again);
  TTestPart back;
  ApplySettings(again, back);
  EXPECT_EQ(back.Speed, 4);
  EXPECT_EQ(back.Label, u"written");
  EXPECT_DOUBLE_EQ(back.Ratio, 0.25);
}

// The options dialog finds the row its control shows by the control's
// text number.
TEST_F(SettingTable, ADialogControlFindsItsRowByItsTextNumber) {
  const std::optional<size_t> row = FindShownSetting(table, kSpeedText);
  ASSERT_TRUE(row);
  EXPECT_EQ(std::u16string(table[*row].name), u"Speed");
  TProgramSettings settings(table);
  settings.SetInt(*row, 9);
  EXPECT_EQ(settings.Int(u"Tests", u"Speed"), 9);
  EXPECT_FALSE(FindShownSetting(SettingKeys(), kSpeedText));
  EXPECT_FALSE(FindShownSetting(table, 0));
}

// The program hotkeys are handed over from their rows: the defaults
// without a file, the stored values with one.
TEST_F(SettingTable, TheProgramHotkeysComeFromTheirRows) {
  TProgramSettings defaults;
  const TProgramHotkeyValues none = ProgramHotkeysOf(defaults);
  EXPECT_EQ(none.NewPhraseShortcut, 3139);
  EXPECT_EQ(none.LastUsedShortcut, 0);
  TProgramSettings settings;
  Load(settings, "[General]\r\nNewPhraseShortcut=1234\r\nLastUsedShortcut=$2241\r\nOpenSetShortcut=17\r\n"
                 "EnDisAppShortcut=65535\r\n");
  const TProgramHotkeyValues stored = ProgramHotkeysOf(settings);
  EXPECT_EQ(stored.NewPhraseShortcut, 1234);
  EXPECT_EQ(stored.LastUsedShortcut, 0x2241);
  EXPECT_EQ(stored.OpenSetShortcut, 17);
  EXPECT_EQ(stored.EnDisAppShortcut, 65535);
}

// Each key of the program is one row; a range holds the row's default; a
// text number names one row; a row with a place can give its part a value.
TEST(SettingKeys, EveryKeyIsOneRowWhoseDefaultLiesInItsRange) {
  std::set<std::u16string> keys;
  std::set<int> texts;
  for (const TSettingKey& key : SettingKeys()) {
    const std::string name = Narrow(key.section) + "/" + Narrow(key.name);
    EXPECT_TRUE(keys.insert(WideUpperCase(std::u16string(key.section) + u"/" + key.name)).second) << name;
    if (key.textId) EXPECT_TRUE(texts.insert(key.textId).second) << name;
    if (key.place.part) EXPECT_TRUE(key.place.apply) << name;
    EXPECT_FALSE(key.readOnly && key.writeOnly) << name;
    if (!key.checked) continue;
    EXPECT_LE(key.low, key.high) << name;
    ASSERT_TRUE(key.defaultValue) << name;
    const std::optional<int64_t> value = ParseSettingInt(key.defaultValue);
    ASSERT_TRUE(value) << name;
    EXPECT_TRUE(*value >= key.low && *value <= key.high) << name;
  }
}

}  // namespace
}  // namespace qym
