/*
 * Tests the dialogs a user can switch off, the storing of their flags, and the sizes of the
 * message windows. RunOptionalDialog takes an id, looks up text numbers and buttons in a table,
 * has the texts supplied by a function and passes a request to an ICheckBoxDialogs; here a fake
 * records the request and returns a prepared answer. The ticked box then ends up in the
 * process-wide flags, which are read from and written to a settings section. The layout functions
 * are plain arithmetic, so they are tested with a made-up label measure and no window.
 */
#include "services/message_dialogs.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace qym {
namespace {

// The flags and captions are process-wide: every test starts from the
// program's start values.
class OptionalDialogTest : public ::testing::Test {
 protected:
  void SetUp() override { Reset(); }
  // Also resets afterwards, so that tests outside this fixture do not inherit changed flags.
  void TearDown() override { Reset(); }
  static void Reset() {
    DialogFlags().fill(true);
    NoWarnings() = false;
  }
};

// Texts "T<number>" for every number; the default for 830 when asked
// to leave it.
std::u16string FakeText(int number, const std::u16string&) { return u"T" + Widen(std::to_string(number)); }

// Answers each dialog as told and keeps what it was asked to show.
class FakeWindows : public ICheckBoxDialogs {
 public:
  TCheckBoxAnswer ShowCheckBoxDialog(const TCheckBoxRequest& request) override {
    // Keeps a copy, so a test can look at the request after RunOptionalDialog has returned.
    shown.push_back(request);
    return answer;
  }
  TCheckBoxAnswer answer{kResultOk, false};
  std::vector<TCheckBoxRequest> shown;
};

TEST_F(OptionalDialogTest, EnabledFollowsTheFlagsAndNoWarningsSparesOnlyDialogZero) {
  struct Case {
    int id;
    bool noWarnings;
    bool flagOff;
    bool enabled;
  };
  // Dialog 0 ignores NoWarnings and obeys only its own flag. Ids 17 and -1 have no flag: they
  // count as enabled until NoWarnings is set.
  const Case cases[] = {
      {0, false, false, true},  {0, true, false, true},    {0, true, true, false},  {1, false, false, true},
      {1, true, false, false},  {1, false, true, false},   {16, false, false, true}, {16, true, false, false},
      {17, false, false, true}, {17, true, false, false},  {-1, false, false, true}, {-1, true, false, false},
  };
  for (const Case& c : cases) {
    Reset();
    NoWarnings() = c.noWarnings;
    if (c.flagOff && c.id >= 0 && c.id < kOptionalDialogCount) DialogFlags()[size_t(c.id)] = false;
    EXPECT_EQ(IsOptionalDialogEnabled(c.id), c.enabled) << c.id << " " << c.noWarnings << " " << c.flagOff;
  }
}

TEST_F(OptionalDialogTest, ATickedBoxSwitchesTheDialogOffAndItAnswersZeroWithoutShowingNextTime) {
  FakeWindows windows;
  windows.answer = {kResultOk, true};
  // The high bit of the id is ignored: 12 + 128 is dialog 12.
  EXPECT_EQ(RunOptionalDialog(12 + 128, nullptr, windows, FakeText), kResultOk);
  ASSERT_EQ(windows.shown.size(), 1u);
  const TCheckBoxRequest& shown = windows.shown[0];
  // The fake texts carry their number, so these lines show which numbers were asked for: 837 and
  // 924 come from row 12 of the table, 830 is the caption of the box.
  EXPECT_EQ(shown.caption, u"T837");
  EXPECT_EQ(shown.message, u"T924");
  EXPECT_EQ(shown.checkCaption, u"T830");
  EXPECT_EQ(shown.buttons, kOkOnly);
  EXPECT_EQ(shown.defaultButton, dbOK);
  EXPECT_FALSE(shown.checked);
  EXPECT_FALSE(DialogFlags()[12]);

  EXPECT_EQ(RunOptionalDialog(12, nullptr, windows, FakeText), 0);
  // Still one request: the second call answered 0 without reaching the windows.
  EXPECT_EQ(windows.shown.size(), 1u);
}

TEST_F(OptionalDialogTest, AnUntickedBoxKeepsTheDialogOnAndTheAnswerIsTheButtons) {
  FakeWindows windows;
  // Answering No is not the same as ticking the box; only the box changes the flag.
  windows.answer = {kResultNo, false};
  EXPECT_EQ(RunOptionalDialog(1, nullptr, windows, FakeText), kResultNo);
  EXPECT_TRUE(DialogFlags()[1]);
  ASSERT_EQ(windows.shown.size(), 1u);
  EXPECT_EQ(windows.shown[0].buttons, kYesNo);
  EXPECT_EQ(windows.shown[0].defaultButton, dbYes);
  // A dialog switched off earlier comes back when the box was not ticked:
  // the flag is the box's last answer.
  DialogFlags()[2] = true;
  windows.answer = {kResultYes, false};
  EXPECT_EQ(RunOptionalDialog(2, nullptr, windows, FakeText), kResultYes);
  EXPECT_TRUE(DialogFlags()[2]);
}

TEST_F(OptionalDialogTest, AnIdBeyondTheTableShowsNothingAndAnswersZero) {
  FakeWindows windows;
  // IsOptionalDialogEnabled says true for 17, so that check alone would not stop these ids; the
  // table's bound has to. The last one, 255, loses its high bit and is 127, still beyond the
  // table.
  for (int id : {17, 18, 100, 127, 127 + 128}) {
    EXPECT_EQ(RunOptionalDialog(id, nullptr, windows, FakeText), 0) << id;
  }
  EXPECT_TRUE(windows.shown.empty());
  for (bool flag : DialogFlags()) EXPECT_TRUE(flag);
}

TEST_F(OptionalDialogTest, NoWarningsSilencesEveryDialogWithoutChangingItsFlag) {
  FakeWindows windows;
  NoWarnings() = true;
  // Starts at 1 because NoWarnings does not silence dialog 0.
  for (int id = 1; id < kOptionalDialogCount; ++id) EXPECT_EQ(RunOptionalDialog(id, nullptr, windows, FakeText), 0);
  EXPECT_TRUE(windows.shown.empty());
  for (bool flag : DialogFlags()) EXPECT_TRUE(flag);
}

TEST_F(OptionalDialogTest, TheCallersTextReplacesTheTablesMessage) {
  FakeWindows windows;
  // Holds a macro tag, a dash and a surrogate pair to show that the caller's text arrives
  // unchanged. The caption still comes from the table.
  const std::u16string text = u"Fehler in {#date} \u2013 \U0001F600";
  RunOptionalDialog(3, &text, windows, FakeText);
  ASSERT_EQ(windows.shown.size(), 1u);
  EXPECT_EQ(windows.shown[0].caption, u"T825");
  EXPECT_EQ(windows.shown[0].message, text);
}

TEST_F(OptionalDialogTest, WithoutALanguageTheBoxKeepsItsDesignedCaption) {
  FakeWindows windows;
  // This text function hands back the current text, as if there were no translation. The box has a
  // designed caption to fall back on, the message has none and stays empty.
  RunOptionalDialog(5, nullptr, windows, [](int, const std::u16string& current) { return current; });
  ASSERT_EQ(windows.shown.size(), 1u);
  EXPECT_EQ(windows.shown[0].checkCaption, kDoNotShowAgainCaption);
  EXPECT_EQ(windows.shown[0].message, u"");
}

TEST_F(OptionalDialogTest, TheTableHoldsTheTextsAndButtonsOfEveryDialog) {
  struct Row {
    int id, caption, message;
    TDialogButtons buttons;
    const char16_t* key;
  };
  // Button sets are bit masks, so Help is added to the pair with an or.
  const TDialogButtons okCancelHelp = kOkCancel | DialogButtonBit(dbHelp);
  // Each row gives id, caption number, message number, buttons and settings key. The id is the
  // index into both the text table and the key list, so an entry inserted in the middle of either
  // would shift all later dialogs.
  const Row rows[] = {
      {0, 0, 0, 0, u"ShowInsertDlg"},           {1, 824, 821, kYesNo, u"ShowDeleteDlg"},
      {2, 823, 820, kYesNo, u"ShowDatalossDlg"}, {3, 825, 822, kOkOnly, u"ShowMacroErrorDlg"},
      {4, 823, 828, okCancelHelp, u"ShowExpertDlg"}, {5, 823, 829, kOkOnly, u"ShowHotkeyCheckDlg"},
      {6, 823, 832, kYesNo, u"ShowCharsNullDlg"}, {7, 823, 1, kYesNo, u"ShowExtendedConfirmation"},
      {8, 823, 1, kYesNo, u"ShowFunDlg"},        {9, 823, 897, kYesNo, u"ShowAppPhrase"},
      {10, 823, 898, kYesNo, u"ShowDetailsDlg"}, {11, 840, 819, kYesNo, u"ShowBadAutotextDlg"},
      {12, 837, 924, kOkOnly, u"ShowUpdateDialog"}, {13, 823, 927, kOkCancel, u"ShowOptsChangeDlg"},
      {14, 837, 937, kOkOnly, u"ShowUSBDlg"},    {15, 837, 939, kOkOnly, u"ShowNoneDelimDlg"},
      {16, 837, 967, kOkOnly, u"ShowSearchInserts"},
  };
  for (const Row& r : rows) {
    const TOptionalDialogText& t = DialogTexts()[size_t(r.id)];
    EXPECT_EQ(t.caption, r.caption) << r.id;
    EXPECT_EQ(t.message, r.message) << r.id;
    EXPECT_EQ(t.buttons, r.buttons) << r.id;
    EXPECT_EQ(std::u16string(DialogFlagKeys()[size_t(r.id)]), r.key) << r.id;
  }
}

// The "Dialogs" section as a map.
class FakeSection : public IDialogFlagSettings {
 public:
  // Returns the caller's current value for a missing key and records the key either way, so the
  // order of reading can be checked.
  bool ReadBool(std::u16string_view key, bool current) override {
    reads.emplace_back(key);
    auto it = values.find(std::u16string(key));
    return it == values.end() ? current : it->second;
  }
  void WriteBool(std::u16string_view key, bool value) override {
    writes.emplace_back(key);
    values[std::u16string(key)] = value;
  }
  std::map<std::u16string, bool> values;
  std::vector<std::u16string> reads, writes;
};

TEST_F(OptionalDialogTest, TheFlagsTravelThroughTheDialogsSectionInTheirOrder) {
  FakeSection section;
  // Only three of the keys are present; the others must come back with the value they had before.
  section.values = {{u"ShowDeleteDlg", false}, {u"ShowUSBDlg", false}, {u"NoWarnings", true}};
  ReadDialogFlags(section);
  std::vector<std::u16string> expected;
  for (const char16_t* key : DialogFlagKeys()) expected.emplace_back(key);
  // NoWarnings follows the flags in the section, which makes 17 + 1 = 18 keys.
  expected.emplace_back(u"NoWarnings");
  EXPECT_EQ(section.reads, expected);
  // Missing keys keep the current values; both switches stay as read.
  EXPECT_FALSE(DialogFlags()[1]);
  EXPECT_FALSE(DialogFlags()[14]);
  EXPECT_TRUE(DialogFlags()[2]);
  EXPECT_TRUE(NoWarnings());
  // Its own flag is still true, as checked above; NoWarnings alone makes it disabled.
  EXPECT_FALSE(IsOptionalDialogEnabled(2));

  FakeSection written;
  WriteDialogFlags(written);
  EXPECT_EQ(written.writes, expected);
  // Flags that were missing when read are written too, so afterwards the section is complete.
  EXPECT_EQ(written.values.size(), 18u);
  EXPECT_FALSE(written.values[u"ShowDeleteDlg"]);
  EXPECT_TRUE(written.values[u"ShowInsertDlg"]);
  EXPECT_TRUE(written.values[u"NoWarnings"]);
}

TEST(DialogButtons, CaptionsComeFromTheLanguageAndResultsFromTheButton) {
  // A copy of the process-wide captions, which the fixture's Reset does not cover. The checks up
  // to the restoring line are EXPECT, not ASSERT, so a failure cannot skip it.
  const auto saved = DialogButtonCaptions();
  EXPECT_EQ(DialogButtonCaptions()[1], u"&Yes");
  EXPECT_EQ(DialogButtonCaptions()[6], u"&Help");
  ApplyDialogButtonCaptions(FakeText);
  // Button i takes text 810 + i: the first becomes T811 and the sixth T816.
  for (int i = 1; i <= 6; ++i) EXPECT_EQ(DialogButtonCaptions()[size_t(i)], FakeText(810 + i, {}));
  DialogButtonCaptions() = saved;

  struct Case {
    int button;
    int inMessageForm, inCheckBoxDialog;
  };
  // The two kinds of window differ only for dbAll, which gives 8 in the message form and 0 in the
  // check box dialog. dbHelp gives 0 in both.
  const Case cases[] = {{dbYes, 6, 6}, {dbNo, 7, 7}, {dbOK, 1, 1}, {dbCancel, 2, 2}, {dbAll, 8, 0}, {dbHelp, 0, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(DialogButtonResult(c.button, true), c.inMessageForm) << c.button;
    EXPECT_EQ(DialogButtonResult(c.button, false), c.inCheckBoxDialog) << c.button;
  }
}

// A label whose text is `width` wide in one line of 13 and wraps into as
// many lines as it needs.
TLabelHeight Lines(int width) {
  // A wrap of 0 asks for the unwrapped height and must not reach the division. Otherwise the line
  // count is rounded up: 1300 wrapped at 500 gives (1300 + 499) / 500 = 3 lines, 39 high.
  return [width](int wrap) { return wrap == 0 ? 13 : 13 * ((width + wrap - 1) / wrap); };
}

TEST(MessageLayout, EveryButtonOfTheCheckBoxDialogStandsInsideItsCentredRow) {
  for (int count = 1; count <= 6; ++count) {
    for (int labelWidth : {40, 330, 480, 700}) {
      const TMessageLayout l = LayoutCheckBoxDialog(labelWidth, Lines(labelWidth), 17, count);
      SCOPED_TRACE(std::to_string(count) + " buttons, label " + std::to_string(labelWidth));
      ASSERT_EQ(int(l.buttonLefts.size()), count);
      const int left = l.buttonLefts.front();
      const int right = l.buttonLefts.back() + kMessageButtonWidth;
      EXPECT_GE(left, 6);
      EXPECT_LE(right, l.clientWidth - 6);
      // The margins may differ by one pixel, because an odd remainder cannot be halved in whole
      // numbers.
      EXPECT_LE(std::abs((l.clientWidth - right) - left), 1);
      // The step is a button of 75 and a gap of 6.
      for (int i = 1; i < count; ++i) EXPECT_EQ(l.buttonLefts[size_t(i)] - l.buttonLefts[size_t(i) - 1], 81);
      EXPECT_EQ(l.buttonTop + kMessageButtonHeight + 13, l.clientHeight);
    }
  }
  // Six buttons widen the form to 6 x 75 + 7 gaps; the last one ends 6
  // before its edge.
  const TMessageLayout six = LayoutCheckBoxDialog(40, Lines(40), 17, 6);
  EXPECT_EQ(six.clientWidth, 492);
  EXPECT_EQ(six.buttonLefts.front(), 6);
  // The sixth button starts at 6 + 5 x 81 = 411 and ends at 486.
  EXPECT_EQ(six.buttonLefts.back() + kMessageButtonWidth, 486);
}

TEST(MessageLayout, TheCheckBoxDialogWrapsLongMessagesAndStacksLabelBoxAndButtons) {
  const TMessageLayout shortText = LayoutCheckBoxDialog(120, Lines(120), 17, 2);
  // The text needs only 120 + 27 = 147, so the minimum width of 350 applies.
  EXPECT_EQ(shortText.clientWidth, 350);
  EXPECT_FALSE(shortText.wrap);
  EXPECT_EQ(shortText.check.width, 350 - 27);
  EXPECT_EQ(shortText.check.top, shortText.label.Bottom() + 13);
  EXPECT_EQ(shortText.buttonTop, shortText.check.Bottom() + 13);
  // Below the box come a gap of 13, a button of 25 and another 13 down to the edge.
  EXPECT_EQ(shortText.clientHeight, shortText.check.Bottom() + 2 * 13 + 25);

  const TMessageLayout medium = LayoutCheckBoxDialog(400, Lines(400), 17, 2);
  // Between the minimum and the wrapping limit the width follows the text: 400 + 27.
  EXPECT_EQ(medium.clientWidth, 427);

  const TMessageLayout longText = LayoutCheckBoxDialog(1300, Lines(1300), 17, 2);
  EXPECT_TRUE(longText.wrap);
  // Wrapping holds the label at 500, so the form stops growing at 500 + 27 whatever the length of
  // the text.
  EXPECT_EQ(longText.clientWidth, 527);
  EXPECT_EQ(longText.label.width, 500);
  EXPECT_EQ(longText.label.height, 39);
  EXPECT_EQ(longText.check.width, 500);
}

TEST(MessageLayout, TheMessageFormWrapsAt500AndCentresItsButtons) {
  // A message of 600 pixels: 527 wide, the label 500 x 39.
  const TMessageLayout wide = LayoutMessageForm(600, Lines(600), 1);
  EXPECT_EQ(wide.clientWidth, 527);
  EXPECT_TRUE(wide.wrap);
  EXPECT_EQ(wide.label.width, 500);
  // Lines(600) gives two lines, 26 high, yet 39 is expected: a wrapped label is not shrunk to its
  // text here.
  EXPECT_EQ(wide.label.height, 39);
  // A longer one keeps every line: the label grows.
  const TMessageLayout longer = LayoutMessageForm(2600, Lines(2600), 1);
  // 2600 wrapped at 500 needs five full lines and a sixth for the remaining 100.
  EXPECT_EQ(longer.label.height, 6 * 13);
  EXPECT_EQ(longer.clientHeight, longer.label.Bottom() + 43);
  // Three buttons in 350: the first at (350 - 225 - 18) / 2, then every 81.
  const TMessageLayout three = LayoutMessageForm(323, Lines(323), 3);
  EXPECT_EQ(three.clientWidth, 350);
  // The subtracted 18 is a gap of 6 for each button, the last included. The row therefore ends at
  // 215 + 75 = 290 and leaves 60 on the right against 53 on the left, unlike the check box dialog
  // with its equal margins.
  EXPECT_EQ(three.buttonLefts, (std::vector<int>{53, 134, 215}));
  EXPECT_EQ(three.buttonTop, three.label.Bottom() + 12);
  // Narrow messages: at least 200 wide, widened for the buttons.
  EXPECT_EQ(LayoutMessageForm(20, Lines(20), 1).clientWidth, 200);
  // Five buttons need 411, more than both the minimum of 200 and the text's 20 + 27.
  EXPECT_EQ(LayoutMessageForm(20, Lines(20), 5).clientWidth, 5 * 81 + 6);
}

}  // namespace
}  // namespace qym
