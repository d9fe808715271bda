// Character processing, the hand-over of a match, the phrase menu's
// character count, the buffer cut, the taken-back check, the conditions of
// the hook messages, target tracking and auto-learn, all through the
// monitor with faked seams and real items.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/buffer_keys.h"
#include "support/temp_folder.h"
#include "services/program_messages.h"
#include "support/typing_fakes.h"

namespace qym {
namespace {

using apptest::Descriptions;
using apptest::TypingWorld;

// ------------------------------------------------------------ typing table

struct TypingRow {
  const char* name;
  uint8_t right;  // right boundary mode of the phrase "A" with autotext "btw"
  bool blockEnter;
  std::u16string typed;
  // Counts the requests to output a match; the fake host only records them, so the typed text
  // stays in the buffer.
  int pastePosts;
  std::u16string matchedText;
  std::u16string triggerChar;
  std::u16string buffer;
  std::vector<int> sentKeys;
};

class TypingTest : public ::testing::TestWithParam<TypingRow> {};

TEST_P(TypingTest, TypedCharactersReachBufferAndMatcher) {
  const TypingRow& row = GetParam();
  TypingWorld world;
  // The left boundary mode is the same in every row; only the right one varies.
  TQymPhrase* a = world.Phrase(u"A", u"btw", bmDefault, row.right);
  world.monitor.Settings().BlockEnter = row.blockEnter;
  world.Type(row.typed);
  EXPECT_EQ(world.host.pastePosts, row.pastePosts);
  // A phrase is pending exactly when its output was requested, so the two expectations go
  // together.
  EXPECT_EQ(world.monitor.PendingPhrase(), row.pastePosts ? a : nullptr);
  EXPECT_EQ(world.monitor.MatchedText(), row.matchedText);
  EXPECT_EQ(world.monitor.MatchTriggerChar(), row.triggerChar);
  EXPECT_EQ(world.Text(), row.buffer);
  EXPECT_EQ(world.host.sentKeys, row.sentKeys);
}

// The matched text is the whole text up to and including the trigger character, not just the
// autotext: "so btw," stays whole. An Enter that completes a match is part of the matched text but
// is not put into the buffer, while an Enter without a match is.
const TypingRow kTypingRows[] = {
    {"BlankAfterTheAutotextExpands", bmDefault, false, u"btw ", 1, u"btw ", u" ", u"btw ", {}},
    {"PunctuationAfterTheAutotext", bmDefault, false, u"so btw,", 1, u"so btw,", u",", u"so btw,", {}},
    {"NothingAfterMatchesAtTheLastLetter", bmNothing, false, u"btw", 1, u"btw", u"w", u"btw", {}},
    {"NotInsideAWord", bmDefault, false, u"abtw ", 0, u"", u"", u"abtw ", {}},
    // "BlockEnter": an Enter that ends no autotext goes on to the target
    // once; one that completes a match belongs to the expansion.
    {"EnterWithoutAMatchIsSentOn", bmDefault, true, u"hi\r", 0, u"", u"", u"hi\r", {13}},
    {"EnterCompletingAMatchIsKept", bmDefault, true, u"btw\r", 1, u"btw\r", u"\r", u"btw", {}},
    {"TabWithoutAMatchIsSentOn", bmDefault, true, u"a\t", 0, u"", u"", u"a\t", {9}},
    {"WithoutBlockEnterNothingIsSent", bmDefault, false, u"hi\r", 0, u"", u"", u"hi\r", {}},
    // Control characters other than Backspace, Tab, LF and Enter are not
    // processed.
    {"ControlCharacterSkipped", bmDefault, false, u"\x03", 0, u"", u"", u"", {}},
    {"LineFeedIsTyped", bmDefault, false, u"a\n", 0, u"", u"", u"a\n", {}},
};

INSTANTIATE_TEST_SUITE_P(Cases, TypingTest, ::testing::ValuesIn(kTypingRows),
                         [](const ::testing::TestParamInfo<TypingRow>& info) { return std::string(info.param.name); });

// ------------------------------------------------------------ the match

TEST(TypingMonitor, SeveralMatchesOpenThePhraseMenuAtTheCaret) {
  // Both autotexts end at the same typed "w": "btw" stands at the start of the text, and "tw" may
  // match inside a word because its left mode is bmAny. With bmNothing on the right no further
  // character is needed, so two items match at once.
  TypingWorld world;
  world.Phrase(u"Long", u"btw", bmDefault, bmNothing);
  world.Phrase(u"Short", u"tw", bmAny, bmNothing);
  // A state other than psNone, so that a reset by the match would show at the end.
  world.monitor.SetPopupState(psSuggestions);
  world.Type(u"btw");
  EXPECT_EQ(world.host.pastePosts, 0);
  ASSERT_EQ(world.host.popups, 1);
  EXPECT_EQ(Descriptions(world.host.popupItems), (std::vector<std::string>{"Long", "Short"}));
  EXPECT_EQ(world.host.popupAt, world.host.caret);
  EXPECT_EQ(world.host.popupApp, u"notepad.exe");
  // The caret is asked for once, and for the target window.
  EXPECT_EQ(world.host.caretAskedFor, std::vector<WindowHandle>{TypingWorld::kTarget});
  EXPECT_GE(world.host.pumps, 1);
  // With several matches the choice is still open, so no item is pending; the matched text is kept
  // all the same.
  EXPECT_EQ(world.monitor.PendingPhrase(), nullptr);
  EXPECT_EQ(world.monitor.MatchedText(), u"btw");
  EXPECT_EQ(world.monitor.PopupState(), psSuggestions) << "the menu sets its own state";
}

// Without automatic pasting even a single match goes through the menu instead of being output at
// once.
TEST(TypingMonitor, OneMatchThatWaitsForConfirmationOpensTheMenu) {
  TypingWorld world;
  world.Phrase(u"A", u"btw")->SetAutoPaste(false);
  world.Type(u"btw ");
  EXPECT_EQ(world.host.pastePosts, 0);
  EXPECT_EQ(world.host.popups, 1);
}

TEST(TypingMonitor, ASingleFolderIsHandedOverOrShownAsMenu) {
  // The same folder is tried with both settings: with automatic pasting it becomes the pending
  // item, without it the menu opens and nothing is pending.
  for (bool autoPaste : {true, false}) {
    TypingWorld world;
    auto* folder = world.store.Folder(world.store.main.get(), u"Greetings");
    folder->SetAutotext(u"grt");
    folder->SetAutoPaste(autoPaste);
    // Set before typing so that the last check can tell a kept state from a reset one; a single
    // phrase, unlike a folder, puts it back to psNone.
    world.monitor.SetPopupState(psMatches);
    world.Type(u"grt ");
    EXPECT_EQ(world.host.pastePosts, autoPaste ? 1 : 0);
    EXPECT_EQ(world.host.popups, autoPaste ? 0 : 1);
    EXPECT_EQ(world.monitor.PendingPhrase(), autoPaste ? folder : nullptr);
    EXPECT_EQ(world.monitor.PopupState(), psMatches) << "a folder keeps the menu state";
  }
}

TEST(TypingMonitor, AMatchResetsThePhraseMenuState) {
  TypingWorld world;
  world.Phrase(u"A", u"btw");
  // All four values differ from what a match leaves behind, so each reset can be seen.
  world.monitor.SetPopupState(psMatches);
  world.monitor.SetPopupOrigin(2);
  world.monitor.SetPopupFromHotkey(true);
  world.monitor.SetMatchUsedPrefix(true);
  world.Type(u"btw ");
  EXPECT_EQ(world.monitor.PopupState(), psNone);
  EXPECT_EQ(world.monitor.PopupOrigin(), 0);
  EXPECT_FALSE(world.monitor.PopupFromHotkey());
  EXPECT_FALSE(world.monitor.MatchUsedPrefix());
}

TEST(TypingMonitor, BackspaceRunsTheMatcherOnTheShortenedText) {
  TypingWorld world;
  TQymPhrase* a = world.Phrase(u"A", u"btw", bmDefault, bmNothing);
  // The phrase fires at the "w" because it needs nothing on its right. The "x" then goes into the
  // buffer without another match, which leaves the count at 1.
  world.Type(u"btwx");
  ASSERT_EQ(world.host.pastePosts, 1);
  // Key processing applies the Backspace to the buffer first.
  world.Type(u"\b");
  // Removing the "x" leaves "btw" before the caret, and the matcher fires a second time. The
  // trigger is the last remaining letter, not the Backspace.
  EXPECT_EQ(world.host.pastePosts, 2);
  EXPECT_EQ(world.monitor.PendingPhrase(), a);
  EXPECT_EQ(world.monitor.MatchedText(), u"btw");
  EXPECT_EQ(world.monitor.MatchTriggerChar(), u"w");
  EXPECT_EQ(world.Text(), u"btw") << "Backspace is not typed into the buffer";
}

TEST(TypingMonitor, RecheckLooksAtTheTextBeforeTheCaret) {
  TypingWorld world;
  TQymPhrase* a = world.Phrase(u"A", u"btw", bmDefault, bmNothing);
  world.Type(u"so bt");
  // This insertion goes straight into the buffer and does not run the matcher, so nothing fires
  // before the recheck.
  world.Buffer()->InsertAtCaret(u"w");  // a suggestion typed into the target
  world.monitor.RecheckAutotext();
  EXPECT_EQ(world.host.pastePosts, 1);
  EXPECT_EQ(world.monitor.PendingPhrase(), a);
  // No character was typed for the recheck, so the last one before the caret serves as the
  // trigger.
  EXPECT_EQ(world.monitor.MatchTriggerChar(), u"w");
  EXPECT_EQ(world.Text(), u"so btw");
}

TEST(TypingMonitor, TypingOverASelectionReplacesIt) {
  TypingWorld world;
  world.Type(u"abcd");
  AutoWordRec* buffer = world.Buffer();
  // Selects "bc" with the caret at the end of the selection. Typing removes the two letters, puts
  // the caret at 1 and inserts there, so it ends at 2.
  buffer->SelStart = 1;
  buffer->SelLength = 2;
  buffer->CaretPos = 3;
  world.Type(u"x");
  EXPECT_EQ(buffer->Text, u"axd");
  EXPECT_EQ(buffer->CaretPos, 2);
  EXPECT_EQ(buffer->SelLength, 0);
  EXPECT_TRUE(buffer->Edited);
}

TEST(TypingMonitor, TypingAwayFromTheEndMarksTheBufferEdited) {
  TypingWorld world;
  world.Type(u"abc");
  // Moving the caret alone does not matter here: Edited comes from a character going in somewhere
  // other than the end of the text.
  world.Buffer()->CaretPos = 0;
  world.Type(u"x");
  EXPECT_EQ(world.Text(), u"xabc");
  EXPECT_TRUE(world.Buffer()->Edited);
}

TEST(TypingMonitor, CtrlBackspaceEmptiesTheBuffer) {
  TypingWorld world;
  world.Type(u"abc");
  // Any value other than -1 will do; emptying the buffer must also forget the count of the last
  // output.
  world.monitor.SetOutputCharCount(12);
  // 127 is the character Windows reports for Ctrl+Backspace.
  world.monitor.WMHookChar(127, 127);
  EXPECT_EQ(world.Text(), u"");
  EXPECT_EQ(world.Buffer()->CaretPos, 0);
  EXPECT_EQ(world.monitor.OutputCharCount(), -1);
}

// ------------------------------------------------------------ editing keys

// A typo corrected with Backspace never fires a phrase on the text the
// user deleted, so no text of the user's is removed by an expansion.
TEST(TypingMonitor, ACorrectedTypoDoesNotFireAPhrase) {
  TypingWorld world;
  world.Phrase(u"A", u"btw", bmAny, bmDefault);
  // "btw" may stand inside a word here but needs a boundary after it, so it does not fire at the
  // "w". The Backspace makes "abbt" of the text, and the blank then finds no autotext before it.
  world.Type(u"abbtw\b ");
  EXPECT_EQ(world.host.pastePosts, 0);
  EXPECT_EQ(world.Text(), u"abbt ");
}

// The edge cases of the keys as the user meets them.
TEST(TypingMonitor, TheEditingKeysKeepTheBufferInStepWithTheTarget) {
  struct Row {
    const char* name;
    const char16_t* before;
    std::vector<std::pair<uint8_t, uint8_t>> keys;  // key and modifiers
    const char16_t* typed;
    const char16_t* after;
    bool edited;
  };
  // Edited follows the typed character, not the keys. Deleting in the middle leaves it false, and
  // so does typing at the end after Home and End. Shift+Left twice selects "bc", which the "x"
  // replaces; Down empties the buffer, so the "x" stands alone.
  const Row rows[] = {
      {"ShiftLeftTwiceThenALetterReplacesTheLastTwo", u"abc", {{ekLeft, macros::mbShift}, {ekLeft, macros::mbShift}},
       u"x", u"ax", true},
      {"HomeThenTypingMarksTheBufferEdited", u"abc", {{ekHome, 0}}, u"x", u"xabc", true},
      {"LeftTypesInTheMiddle", u"abc", {{ekLeft, 0}}, u"x", u"abxc", true},
      {"DeleteAfterLeft", u"abc", {{ekLeft, 0}, {ekLeft, 0}, {ekDelete, 0}}, u"", u"ac", false},
      {"EndAfterHomeTypesAtTheEnd", u"abc", {{ekHome, 0}, {ekEnd, 0}}, u"x", u"abcx", false},
      {"CtrlAThenALetterReplacesEverything", u"abc", {{ekA, macros::mbCtrl}}, u"x", u"x", true},
      {"DownForgetsWhatStoodBeforeTheCaret", u"abc", {{ekDown, 0}}, u"x", u"x", false},
  };
  for (const Row& r : rows) {
    TypingWorld world;
    world.Type(r.before);
    // The keys go in between the two typed texts, so they act on the text before them and decide
    // where the next character lands.
    for (const auto& [key, modifiers] : r.keys) world.Key(key, modifiers);
    world.Type(r.typed);
    EXPECT_EQ(world.Text(), r.after) << r.name;
    EXPECT_EQ(world.Buffer()->Edited, r.edited) << r.name;
  }
}

// By the time a key is processed the user may have let go of Shift: the
// modifiers given with the key count, the keyboard's only without them.
TEST(TypingMonitor, TheModifiersGivenWithAKeyCount) {
  TypingWorld world;
  world.Type(u"abc");
  // Shift is down on the keyboard now, but the next key is reported as pressed without it.
  world.host.modifiers = macros::mbShift;
  // A plain Left: the caret moves and nothing is selected, although the keyboard says Shift.
  world.Key(ekLeft, 0);
  EXPECT_EQ(world.Buffer()->SelLength, 0);
  world.monitor.WMHookKey(ekLeft, 0);  // no state given: the keyboard's
  // This time Shift was read from the keyboard, so the second Left selected one letter.
  EXPECT_EQ(world.Buffer()->SelLength, 1);
}

TEST(TypingMonitor, KeysInTheProgramsOwnWindowLeaveTheBufferAlone) {
  TypingWorld world;
  world.Type(u"abc");
  // The window in front belongs to the program's own thread, so Home is meant for it and not for
  // the target.
  world.windows.windows[0x900].ownThread = true;
  world.windows.foreground = 0x900;
  world.Key(ekHome);
  world.windows.foreground = TypingWorld::kTarget;
  // Had the key been applied to the target's buffer, the caret would be at 0.
  EXPECT_EQ(world.Buffer()->CaretPos, 3);
}

// After a phrase ran a console program no window has the keyboard: what
// the user types then reaches no window. It joins no window's text and
// ends no autotext; the next expansion removes only what the target got.
TEST(TypingMonitor, KeysTypedWhileNoWindowHasTheKeyboardCountForNone) {
  TypingWorld world;
  world.Phrase(u"A", u"btw");
  const auto typeWithNoWindow = [&](std::u16string_view text) {
    // The bit in lParam records that no window had the keyboard when the key was pressed. It is
    // this report that decides, not the foreground window at the time of handling.
    for (char16_t c : text) world.monitor.WMHookChar(c, TypingWorld::LParamOf(c) | intptr_t(kHookReportNoWindowBit));
  };
  world.Type(u"see ");
  world.windows.foreground = 0;
  typeWithNoWindow(u"more btw ");
  // The text typed ends in an autotext and a blank, so it would have fired had it counted.
  EXPECT_EQ(world.host.pastePosts, 0);
  EXPECT_EQ(world.Text(), u"see ");
  // A key pressed while a window was in front counts, though none is in
  // front a moment later, when it is handled.
  world.Type(u"a");
  EXPECT_EQ(world.Text(), u"see a");
  // Takes the "a" out again, so that the next step starts from "see " as before.
  world.Type(u"\b");
  // A key pressed while none was in front that waited in the hook goes on
  // to the window that has come to the front by the time it is handled: it
  // counts there.
  world.windows.foreground = TypingWorld::kTarget;
  // Both bits together mean that the key was held back and then passed on, so it belongs to the
  // window now in front.
  world.monitor.WMHookChar(u'b', TypingWorld::LParamOf(u'b') | intptr_t(kHookReportNoWindowBit) |
                                     intptr_t(kHookReportWaitsBit));
  EXPECT_EQ(world.Text(), u"see b");
  world.Type(u"\b");
  // One that passed the hook at once went to no window, though one has
  // come to the front by the time it is handled (a loaded machine handles
  // keys late): it counts for none, and its autotext removes nothing of
  // the text the window holds.
  typeWithNoWindow(u"more btw ");
  EXPECT_EQ(world.host.pastePosts, 0);
  EXPECT_EQ(world.Text(), u"see ");
  world.Type(u"btw ");
  EXPECT_EQ(world.host.pastePosts, 1);
  // The match sees "see " directly before the autotext: nothing of the two texts typed without a
  // window was kept.
  EXPECT_EQ(world.monitor.MatchedText(), u"see btw ");
}

TEST(TypingMonitor, EscapeStopsARunningOutputAndFreesTheArrowKeys) {
  TypingWorld world;
  world.Type(u"abc");
  // Escape arrives both as a key and as a character. The character is not typed, so the buffer
  // stays as it was.
  world.Key(0x1B, 0, 0x1B);
  EXPECT_EQ(world.host.cancels, 1);
  // HM_PopupKeysAll with 0 tells the hook to stop taking the arrow keys for the menu.
  EXPECT_EQ(world.hook.Count(HM_PopupKeysAll, 0), 1u);
  EXPECT_EQ(world.Text(), u"abc");
}

TEST(TypingMonitor, CtrlVAsksForThePasteOnlyWithWatchClipboard) {
  TypingWorld world;
  world.Type(u"abc");
  world.Key(ekV, macros::mbCtrl);
  EXPECT_TRUE(world.host.pasteIntoBufferPosts.empty());
  world.monitor.Settings().WatchClipboard = true;
  world.Key(ekV, macros::mbCtrl);
  // The key only posts a request, and the clipboard is added when that is handled. The window goes
  // along so that a change of target in between can be noticed.
  EXPECT_EQ(world.host.pasteIntoBufferPosts, std::vector<WindowHandle>{TypingWorld::kTarget});
}

// ------------------------------------------------------------ buffer cut

TEST(TypingMonitor, ALongBufferIsCutAtTheNextSentenceEnd) {
  TypingWorld world;
  // Length alone cuts nothing; the cut waits for a character that ends a sentence.
  world.Type(std::u16string(128, u'a'));
  EXPECT_EQ(world.Text().size(), 128u) << "no delimiter: everything stays";
  world.Type(u" ");
  EXPECT_EQ(world.Text().size(), 129u) << "a blank ends no sentence";
  world.Type(u".");
  // The full stop is cut along with the rest. The caret was at the end, so nothing is left.
  EXPECT_EQ(world.Text(), u"");
  EXPECT_EQ(world.Buffer()->CaretPos, 0);
}

TEST(TypingMonitor, TheCutLeavesTheCaretBeforeTheRestAndMovesTheSentenceStart) {
  TypingWorld world;
  // 130 characters: 100 letters, a blank, then 29 letters. They hold no sentence end, so all of
  // them stay until the full stop below.
  world.Type(std::u16string(100, u'a') + u" " + std::u16string(29, u'b'));
  AutoWordRec* buffer = world.Buffer();
  buffer->CaretPos = 101;
  buffer->LearnStart = 120;
  world.monitor.SetOutputCharCount(5);
  // The full stop goes in at 101 and moves the caret to 102. The cut removes these 102 characters
  // and leaves the 29 letters behind the caret; LearnStart falls by 102 as well, from 120 to 18.
  world.Type(u".");
  EXPECT_EQ(buffer->Text, std::u16string(29, u'b'));
  EXPECT_EQ(buffer->CaretPos, 0);
  EXPECT_EQ(buffer->LearnStart, 120 - 102);
  EXPECT_EQ(world.monitor.OutputCharCount(), -1);
}

TEST(TypingMonitor, AnOpenPhraseMenuPreventsTheCut) {
  TypingWorld world;
  world.Type(std::u16string(130, u'a'));
  world.host.menuOpen = true;
  // Raised well above the one character typed here, so that the menu stays open and it is the open
  // menu that holds back the cut.
  world.monitor.Settings().MaxCharsAfterPopup = 10;
  world.Type(u".");
  // The 130 letters and the full stop are all there; a cut would have left nothing.
  EXPECT_EQ(world.Text().size(), 131u);
}

// ------------------------------------------------------- the phrase menu

TEST(TypingMonitor, TheFourthCharacterTypedIntoTheMenuClosesIt) {
  TypingWorld world;
  world.host.menuOpen = true;
  world.monitor.SetPopupState(psMatches);
  world.monitor.SetSuggestionPrefix(u"ab");
  world.Type(u"abc");
  // Three characters are within the limit, so the menu is still open; the next one passes it.
  EXPECT_EQ(world.monitor.CharsSincePopup(), 3);
  EXPECT_EQ(world.host.menuCloses, 0);
  world.Type(u"d");
  EXPECT_EQ(world.host.menuCloses, 1);
  EXPECT_EQ(world.host.menuClears, 1);
  // Closing the menu also resets the count and the suggestion prefix, so the next menu starts
  // afresh.
  EXPECT_EQ(world.monitor.CharsSincePopup(), 0);
  EXPECT_EQ(world.monitor.SuggestionPrefix(), u"");
  EXPECT_EQ(world.hook.Count(HM_PopupKeysAll, 0), 1u);
}

TEST(TypingMonitor, BackspaceInTheMenuCountsBackThenCloses) {
  TypingWorld world;
  world.host.menuOpen = true;
  world.monitor.SetPopupState(psSuggestions);
  world.monitor.SetSuggestionPrefix(u"wor");
  world.Type(u"x");
  world.Type(u"\b");
  // The "x" raised the count to 1 and the Backspace lowered it to 0 again, which does not yet
  // close the menu.
  EXPECT_EQ(world.monitor.CharsSincePopup(), 0);
  EXPECT_EQ(world.host.menuCloses, 0);
  // The Backspace shortens the prefix by one letter; the "x" before it had not lengthened it.
  EXPECT_EQ(world.monitor.SuggestionPrefix(), u"wo");
  // With the count already at 0, this Backspace reaches behind the point where the menu opened, so
  // the menu closes.
  world.Type(u"\b");
  EXPECT_EQ(world.host.menuCloses, 1);
}

// ------------------------------------------------------------ taken back

// The phrase output's bookkeeping after expanding `item` into `chars`
// characters.
void Expanded(TTypingMonitor& monitor, TQymData* item, int chars) {
  monitor.SetLastExpandedItem(item);
  monitor.ExpansionStarts();
  // The second argument is the number of Backspaces that counts as taking the output back: one for
  // a single character, otherwise one fewer than the characters, and 5 at most. Three characters
  // give 2, four give 3 and a hundred give 5.
  monitor.ExpansionEnded(chars, chars == 1 ? 1 : (chars <= 5 ? chars - 1 : 5));
}

TEST(TypingMonitor, AnExpansionTakenBackThreeTimesOffersTheReminder) {
  TypingWorld world;
  world.sounds.Settings().Expert = true;
  // This file is not among those the fake player has, so the plain beep is expected below in place
  // of it.
  world.sounds.Settings().BeepNextSkipFile = u"next.wav";
  TQymPhrase* a = world.Phrase(u"A", u"btw");
  // Each round expands three characters and takes them back with two Backspaces. The first two
  // rounds raise the count and set the skip; the third posts the reminder instead.
  for (int round = 1; round <= 3; ++round) {
    Expanded(world.monitor, a, 3);
    world.monitor.TakeBackCheck(true);
    EXPECT_EQ(a->BadAutotextCount(), round - 1) << "one Backspace is below the output's level";
    world.monitor.TakeBackCheck(true);
    if (round < 3) {
      EXPECT_TRUE(a->SkipNextTime()) << round;
      // The next match of the autotext is skipped once by the output.
      a->SetSkipNextTime(false);
    }
  }
  EXPECT_EQ(world.host.reminderPosts, 1);
  // The third take-back moves the item from the last expanded to the taken-back one, where the
  // reminder finds it, and clears its count and skip.
  EXPECT_EQ(world.monitor.TakenBackItem(), a);
  EXPECT_EQ(world.monitor.LastExpandedItem(), nullptr);
  EXPECT_EQ(a->BadAutotextCount(), 0);
  EXPECT_FALSE(a->SkipNextTime());
  // One beep for each of the two rounds that set the skip; the round with the reminder plays none.
  EXPECT_EQ(world.player.played, (std::vector<std::string>{"beep:32", "beep:32"}));

  // 6 is the Windows result code for Yes, 7 the one for No.
  world.host.reminderAnswer = {6, false};
  world.monitor.WMTypedByHandReminder();
  EXPECT_EQ(world.host.offered, std::vector<TQymData*>{a});
  EXPECT_EQ(world.monitor.TakenBackItem(), nullptr);
}

// The reminder's dialog and what its answers do: Yes opens the editor at
// the phrase (ticked, the reminder stays away from then on), any other
// answer gives the keyboard back to the target; switched off, nothing is
// asked.
TEST(TypingMonitor, TheTypedByHandReminderAsksAndFollowsTheAnswer) {
  struct Row {
    const char* name;
    bool enabled;
    TCheckBoxAnswer answer;
    bool asked, editor, activated, enabledAfter;
  };
  // The tick counts only together with Yes: "No" with a tick leaves the reminder switched on. The
  // last row prepares a Yes that must have no effect, because the dialog is not shown.
  const Row rows[] = {
      {"Yes", true, {6, false}, true, true, false, true},
      {"YesTicked", true, {6, true}, true, true, false, false},
      {"No", true, {7, true}, true, false, true, true},
      {"SwitchedOff", false, {6, false}, false, false, false, false},
  };
  for (const Row& r : rows) {
    TypingWorld world;
    TQymPhrase* a = world.Phrase(u"A", u"btw");
    // The flags outlive a single world, so they are set before each row and put back to true at
    // the end for the tests that follow.
    DialogFlags().fill(true);
    DialogFlags()[11] = r.enabled;
    world.host.reminderAnswer = r.answer;
    world.monitor.SetTakenBackItem(a);
    world.monitor.WMTypedByHandReminder();
    // The block below reads the first request, so a wrong count has to stop the test here.
    ASSERT_EQ(world.host.asked.size(), r.asked ? 1u : 0u) << r.name;
    if (r.asked) {
      const TCheckBoxRequest& q = world.host.asked[0];
      EXPECT_EQ(q.caption, u"Text 840") << r.name;
      EXPECT_EQ(q.message, u"Text 819") << r.name;
      EXPECT_EQ(q.checkCaption, u"Text 830") << r.name;
      EXPECT_FALSE(q.checked) << r.name;
      EXPECT_EQ(q.buttons, kYesNo) << r.name;
    }
    EXPECT_EQ(world.host.offered.size(), r.editor ? 1u : 0u) << r.name;
    EXPECT_EQ(world.host.targetActivations, r.activated ? 1 : 0) << r.name;
    EXPECT_EQ(DialogFlags()[11], r.enabledAfter) << r.name;
    // The item is let go whatever the answer, even when nothing was asked.
    EXPECT_EQ(world.monitor.TakenBackItem(), nullptr) << r.name;
  }
  DialogFlags().fill(true);
}

// The keys that take an expansion back as the user presses them: two
// Backspaces reach the level of a three-character output, Ctrl+Z at once.
TEST(TypingMonitor, BackspaceAndCtrlZTakeAnExpansionBack) {
  for (bool undo : {false, true}) {
    TypingWorld world;
    TQymPhrase* a = world.Phrase(u"A", u"btw");
    // Gives the Backspaces something to delete. It is typed before the expansion is recorded, so
    // it does not count as text typed after it.
    world.Type(u"abc");
    Expanded(world.monitor, a, 3);
    if (undo) {
      world.Key(ekZ, macros::mbCtrl);
    } else {
      world.Type(u"\b");
      EXPECT_FALSE(a->SkipNextTime());
      world.Type(u"\b");
    }
    EXPECT_TRUE(a->SkipNextTime()) << (undo ? "Ctrl+Z" : "Backspace");
    EXPECT_EQ(a->BadAutotextCount(), 1);
  }
}

TEST(TypingMonitor, CharactersTypedAfterAnExpansionAreTakenBackFirst) {
  TypingWorld world;
  TQymPhrase* a = world.Phrase(u"A", u"btw");
  // Four characters of output give a level of 3.
  Expanded(world.monitor, a, 4);
  world.Type(u"xy");
  EXPECT_EQ(world.monitor.CharsAfterExpansion(), 2);
  world.monitor.TakeBackCheck(true);
  world.monitor.TakeBackCheck(true);
  // The two Backspaces only removed "xy", so none has reached the output yet.
  EXPECT_EQ(world.monitor.ExpansionBackspaces(), 0);
  EXPECT_EQ(a->BadAutotextCount(), 0);
  for (int i = 0; i < 3; ++i) world.monitor.TakeBackCheck(true);
  EXPECT_EQ(world.monitor.ExpansionBackspaces(), 3);
  EXPECT_EQ(a->BadAutotextCount(), 1) << "the third Backspace into the output reaches its level";
}

// An expansion the user took back is skipped at its next match, unless
// the editor opened meanwhile: then the user has seen to the phrase.
TEST(TypingMonitor, OpeningTheEditorEndsTheSkipOfATakenBackExpansion) {
  TypingWorld world;
  TQymPhrase* a = world.Phrase(u"A", u"btw");
  Expanded(world.monitor, a, 3);
  world.monitor.TakeBackCheck(true);
  world.monitor.TakeBackCheck(true);
  // The skip has to be set first, or the check after EditorShown would show nothing.
  ASSERT_TRUE(a->SkipNextTime());
  world.monitor.EditorShown();
  EXPECT_FALSE(a->SkipNextTime());
  EXPECT_EQ(a->BadAutotextCount(), 1) << "the count of take-backs stays";
  // Nothing expanded yet: nothing to do.
  TypingWorld fresh;
  fresh.monitor.EditorShown();
  EXPECT_EQ(fresh.monitor.LastExpandedItem(), nullptr);
}

TEST(TypingMonitor, TypingOnAfterAnExpansionMarksItWished) {
  TypingWorld world;
  TQymPhrase* a = world.Phrase(u"A", u"btw");
  Expanded(world.monitor, a, 3);
  // Set by hand so that its clearing can be seen when the item becomes wished.
  a->SetSkipNextTime(true);
  // Ten characters are not yet enough; the eleventh settles that the expansion was wanted.
  world.Type(u"0123456789");
  EXPECT_FALSE(a->AutotextWished());
  world.Type(u"x");
  EXPECT_TRUE(a->AutotextWished());
  EXPECT_FALSE(a->SkipNextTime());
  world.monitor.TakeBackCheck(false);
  EXPECT_EQ(a->BadAutotextCount(), 0) << "a wished item is never counted";
}

TEST(TypingMonitor, ForgottenItemsAreNoLongerReferenced) {
  TypingWorld world;
  TQymPhrase* a = world.Phrase(u"A", u"btw");
  // The match fills the pending phrase and the list of matches; the other two references are set
  // by hand.
  world.Type(u"btw ");
  world.monitor.SetLastExpandedItem(a);
  world.monitor.SetTakenBackItem(a);
  // The monitor refers to items by plain pointers, so an item has to be forgotten here before it
  // is deleted, or these would be left dangling.
  world.monitor.ForgetItem(a);
  EXPECT_EQ(world.monitor.PendingPhrase(), nullptr);
  EXPECT_EQ(world.monitor.LastExpandedItem(), nullptr);
  EXPECT_EQ(world.monitor.TakenBackItem(), nullptr);
  EXPECT_TRUE(world.monitor.Matches().empty());
}

// ------------------------------------------------------- hook conditions

struct SkipRow {
  const char* name;
  // Creates the one condition of the row. It runs after the phrase and BlockEnter are set up and
  // before anything is typed.
  void (*arrange)(TypingWorld&);
};

class SkipTest : public ::testing::TestWithParam<SkipRow> {};

TEST_P(SkipTest, CharactersAreNotProcessedButEnterStillReachesTheTarget) {
  TypingWorld world;
  world.Phrase(u"A", u"btw");
  world.monitor.Settings().BlockEnter = true;
  GetParam().arrange(world);
  // Without the row's condition the blank would complete the autotext and request an output.
  world.Type(u"btw \r");
  EXPECT_EQ(world.host.pastePosts, 0);
  // What is left in the buffer may differ from row to row, so only the full text is ruled out.
  EXPECT_NE(world.Text(), u"btw \r");
  // With BlockEnter the Enter has to be sent on by the monitor, or the target would never get it
  // while processing is off.
  EXPECT_EQ(world.host.sentKeys, std::vector<int>{13});
}

const SkipRow kSkipRows[] = {
    {"WhileAPhraseIsOutput", [](TypingWorld& w) { w.monitor.SetOutputActive(true); }},
    {"WhileTheProgramsOwnWindowIsActive",
     [](TypingWorld& w) {
       w.windows.windows[0x900].ownThread = true;
       w.windows.foreground = 0x900;
     }},
    {"WhileAFileLoadsOrSaves", [](TypingWorld& w) { w.host.fileBusy = true; }},
    {"WhileSwitchedOff", [](TypingWorld& w) { w.monitor.SetSwitchedOff(true); }},
    {"WhileTheEditorIsShown", [](TypingWorld& w) { w.host.mainVisible = true; }},
    {"WhenThePhraseMenuTakesTheKey",
     [](TypingWorld& w) {
       w.host.menuOpen = true;
       w.host.letKeysThrough = false;
     }},
};

INSTANTIATE_TEST_SUITE_P(Cases, SkipTest, ::testing::ValuesIn(kSkipRows),
                         [](const ::testing::TestParamInfo<SkipRow>& info) { return std::string(info.param.name); });

TEST(TypingMonitor, AnOpenPhraseMenuSeesEveryKey) {
  TypingWorld world;
  world.host.menuOpen = true;
  world.Type(u"a");
  world.monitor.WMHookKey(0x25);
  // The menu gets virtual key codes, not characters: 0x41 is the A key and 0x25 the left arrow,
  // which came in without a character.
  EXPECT_EQ(world.host.keys, (std::vector<uint8_t>{0x41, 0x25}));
}

TEST(TypingMonitor, AnEmptiedBufferWhenTheFileIsBusyInsideProcessing) {
  TypingWorld world;
  world.Type(u"abc");
  world.host.fileBusy = true;
  // Called directly, so the busy file is met inside the processing and not by the check made when
  // the hook's message arrives. The text typed before is dropped too, not just the new letter.
  world.monitor.ProcChar(u'd', 0x44, 0, 0);
  EXPECT_EQ(world.Text(), u"");
}

TEST(TypingMonitor, PopupKeyModesTellTheHookWhichArrowsTheMenuTakes) {
  TypingWorld world;
  // Modes 0 to 3 each choose a message sent with 1. The values 4 and -1, outside that range, both
  // give the arrow keys back with HM_PopupKeysAll and 0.
  for (int mode : {0, 1, 2, 3, 4, -1}) world.monitor.SetPopupKeyMode(mode);
  EXPECT_EQ(world.hook.posts, (std::vector<std::pair<unsigned, uintptr_t>>{{HM_PopupKeysAll, 1},
                                                                           {HM_PopupKeysUpDown, 1},
                                                                           {HM_PopupKeysLeftRight, 1},
                                                                           {HM_PopupKeysNone, 1},
                                                                           {HM_PopupKeysAll, 0},
                                                                           {HM_PopupKeysAll, 0}}));
}

// --------------------------------------------------------- mouse clicks

TEST(TypingMonitor, AClickIntoAnotherProgramEmptiesTheBuffer) {
  TypingWorld world;
  world.Type(u"abc");
  world.monitor.SetOutputCharCount(4);
  world.monitor.WMHookMouseClick(-5, 10);  // the program's own phrase menu
  EXPECT_EQ(world.Text(), u"abc");
  EXPECT_EQ(world.host.menuCloses, 0);
  world.monitor.WMHookMouseClick(50, 10);
  // A click may have moved the caret to a place the monitor cannot know, so the buffer is emptied
  // instead of being kept.
  EXPECT_EQ(world.Text(), u"");
  EXPECT_EQ(world.host.menuCloses, 1);
  EXPECT_EQ(world.host.toolbarCloses, 1);
  EXPECT_GE(world.hook.Count(HM_PopupKeysAll, 0), 1u);
  EXPECT_EQ(world.monitor.OutputCharCount(), -1);
}

// ------------------------------------------------------ paste into buffer

TEST(TypingMonitor, PasteIntoBufferOnlyWithWatchClipboardAndTheSameTarget) {
  TypingWorld world;
  // The clipboard holds text from the start, so an unchanged buffer in the first two steps comes
  // from the conditions and not from an empty clipboard.
  world.host.clipboard = u"btw";
  world.Type(u"so ");
  world.monitor.WMPasteIntoBuffer(TypingWorld::kTarget, 0);
  EXPECT_EQ(world.Text(), u"so ") << "\"WatchClipboard\" is off";
  world.monitor.Settings().WatchClipboard = true;
  world.monitor.WMPasteIntoBuffer(0x777, 0);
  EXPECT_EQ(world.Text(), u"so ") << "the target changed meanwhile";
  world.monitor.WMPasteIntoBuffer(TypingWorld::kTarget, 0);
  EXPECT_EQ(world.Text(), u"so btw");
  EXPECT_TRUE(world.Buffer()->Edited);
}

// --------------------------------------------------------- target tracking

TEST(TargetTracking, FocusOnAChildControlMakesItsTopLevelWindowTheTarget) {
  TypingWorld world;
  world.windows.OpenProgram(0x200, u"winword.exe");
  // The event names the child 0x201, and the tracker goes up to its top-level window 0x200.
  world.monitor.WMTargetActivated(0x201, kEventObjectFocus);
  EXPECT_EQ(world.monitor.Tracker().Target(), 0x200u);
  EXPECT_FALSE(world.monitor.Tracker().Doubtful());
  // A change of target drops the caret position known for the window before.
  EXPECT_EQ(world.host.caretClears, 1);
}

TEST(TargetTracking, TheTaskbarNeverBecomesTheTarget) {
  TypingWorld world;
  // Sets a target first, so that there is one the taskbar could wrongly replace.
  world.monitor.WMTargetActivated(0x101, kEventObjectFocus);
  world.windows.windows[0x500].taskbar = true;
  world.monitor.WMTargetActivated(0x500, kEventSystemForeground);
  EXPECT_EQ(world.monitor.Tracker().Target(), TypingWorld::kTarget);
}

TEST(TargetTracking, TheProgramsOwnWindowsNeverBecomeTheTarget) {
  TypingWorld world;
  world.monitor.WMTargetActivated(0x101, kEventObjectFocus);
  world.windows.windows[0x600].ownProcess = true;
  world.windows.foreground = 0x600;
  world.monitor.WMTargetActivated(0x600, kEventSystemForeground);
  // Both kinds of event are tried, since each could change the target in its own way.
  world.monitor.WMTargetActivated(0x600, kEventObjectFocus);
  EXPECT_EQ(world.monitor.Tracker().Target(), TypingWorld::kTarget);
  EXPECT_FALSE(world.monitor.Tracker().Doubtful());
}

TEST(TargetTracking, AFocusEventOutsideTheForegroundIsRecheckedBeforeUse) {
  TypingWorld world;
  // Indexing the map is enough to create the window, with default properties. The window in front
  // stays the target of the world.
  world.windows.windows[0x300];
  world.monitor.WMTargetActivated(0x300, kEventObjectFocus);
  EXPECT_EQ(world.monitor.Tracker().Target(), 0x300u);
  // The window is taken over, but marked doubtful because it was not the one in front. This has to
  // be checked before GetTargetWindow, which settles the doubt.
  EXPECT_TRUE(world.monitor.Tracker().Doubtful());
  // The doubt makes this call look at the foreground again, and the target goes back to the window
  // really in front.
  EXPECT_EQ(world.monitor.GetTargetWindow(), TypingWorld::kTarget);
  EXPECT_FALSE(world.monitor.Tracker().Doubtful());
}

TEST(TargetTracking, NothingChangesWhileAMacroRunsOrForNoWindow) {
  TypingWorld world;
  world.monitor.WMTargetActivated(0x101, kEventObjectFocus);
  // The windows a macro brings to the front must not take the target away from the one it started
  // in.
  world.host.macroRunning = true;
  world.windows.OpenProgram(0x200, u"winword.exe");
  world.monitor.WMTargetActivated(0x200, kEventSystemForeground);
  EXPECT_EQ(world.monitor.Tracker().Target(), TypingWorld::kTarget);
  world.host.macroRunning = false;
  // A handle of 0 names no window, so the target stays even though no macro runs any more.
  world.monitor.WMTargetActivated(0, kEventSystemForeground);
  EXPECT_EQ(world.monitor.Tracker().Target(), TypingWorld::kTarget);
}

TEST(TargetTracking, WithoutEventsTheTargetIsReadWhenACharacterArrives) {
  // No foreground or focus event ever arrives: two programs typed into
  // alternately each keep their own text.
  TypingWorld world;
  world.Type(u"ab");
  world.windows.OpenProgram(0x200, u"winword.exe");
  world.Type(u"xy");
  // Only the foreground changes here; no event is sent, so the next character has to notice it.
  world.windows.foreground = TypingWorld::kTarget;
  world.Type(u"c");
  EXPECT_EQ(world.Text(), u"abc");
  AutoWordRec* other = world.monitor.Buffers().FindBuffer(0x200);
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(other->Text, u"xy");
  EXPECT_EQ(other->AppName, u"winword.exe");
  EXPECT_EQ(world.Buffer()->AppName, u"notepad.exe");
  // One for each change of target: to the first program, to the second and back again.
  EXPECT_EQ(world.host.caretClears, 3);
}

// A focus event may name another window while the same window stays in
// front with the same focus: the next character takes the target back.
TEST(TargetTracking, ACharacterTakesTheTargetBackFromTheWindowAFocusEventNamed) {
  TypingWorld world;
  world.Type(u"ab");
  world.windows.windows[0x300];
  world.monitor.WMTargetActivated(0x300, kEventObjectFocus);
  // The wrong target must really be in place, or the next character would have nothing to correct.
  ASSERT_EQ(world.monitor.Tracker().Target(), 0x300u);
  world.Type(u"c");
  EXPECT_EQ(world.monitor.Tracker().Target(), TypingWorld::kTarget);
  EXPECT_EQ(world.Text(), u"abc");
}

TEST(TargetTracking, ClosedWindowsLoseTheirBuffers) {
  TypingWorld world;
  world.Type(u"ab");
  world.windows.OpenProgram(0x200, u"winword.exe");
  world.Type(u"xy");
  // The window no longer exists for the fake, which is what PruneBuffers finds out when it asks.
  world.windows.windows.erase(TypingWorld::kTarget);
  world.monitor.PruneBuffers();
  EXPECT_EQ(world.monitor.Buffers().FindBuffer(TypingWorld::kTarget), nullptr);
  EXPECT_NE(world.monitor.Buffers().FindBuffer(0x200), nullptr);
}

// --------------------------------------------------------------- auto-learn

class LearnTest : public ::testing::Test {
 protected:
  // The members are complete before this body runs, so the learner can be handed over by address.
  LearnTest() { world.monitor.SetLearner(&learner); }
  TypingWorld world;
  apptest::RecordingLearner learner;
};

TEST_F(LearnTest, AWordIsCompletedWhileTypedAndLearnedAtItsEnd) {
  world.Type(u"hello ");
  // Every letter asks for completions of the word so far. The blank ends the word and asks for the
  // next one instead.
  EXPECT_EQ(learner.calls, (std::vector<std::string>{"complete:h", "complete:he", "complete:hel",
                                                      "complete:hell", "complete:hello", "next:hello "}));
  // The sentence began with the first character, counted from one, and a finished word does not
  // move it.
  EXPECT_EQ(world.Buffer()->LearnStart, 1);
  EXPECT_EQ(learner.noSuggestion, 6);
}

TEST_F(LearnTest, ASentenceEndCommitsTheSentence) {
  world.Type(u"Hi. ");
  // The full stop still belongs to the sentence and only ends the word; the blank after it commits
  // the sentence.
  EXPECT_EQ(learner.calls, (std::vector<std::string>{"complete:H", "complete:Hi", "next:Hi.", "finish:commit"}));
}

TEST_F(LearnTest, SuggestionsAreShownAtTheCaret) {
  learner.completions = true;
  world.sounds.Settings().Expert = true;
  world.sounds.Settings().BeepALPopupFile = u"al.wav";
  // The file has to exist for the player, or it would not be played by its name.
  world.player.existing.push_back(u"al.wav");
  world.Type(u"wo");
  // Each of the two letters shows suggestions anew and plays the sound again.
  EXPECT_EQ(learner.suggestionPopups, 2);
  EXPECT_EQ(world.monitor.SuggestionPrefix(), u"wo");
  EXPECT_EQ(world.player.played, (std::vector<std::string>{"al.wav", "al.wav"}));
}

TEST_F(LearnTest, ASureMatchLeavesAutoLearnAlone) {
  world.Phrase(u"A", u"btw");
  world.Type(u"btw ");
  // The blank completes the autotext, so no "next:" call follows: the abbreviation is not learned
  // as a word.
  EXPECT_EQ(learner.calls.back(), "complete:btw");
}

TEST_F(LearnTest, NothingIsLearnedInAProgramTheEngineDeclines) {
  // The refusal holds for the sentence end too; not one call reaches the learner.
  learner.allowed = false;
  world.Type(u"hello. ");
  EXPECT_TRUE(learner.calls.empty());
}

TEST_F(LearnTest, DeletingTheBlankAfterAWordTakesTheWordBack) {
  world.Type(u"hello ");
  learner.calls.clear();
  world.Type(u"\b");
  // Deleting the blank reopens the finished word, so the learner has to forget it before anything
  // else happens.
  EXPECT_EQ(learner.calls.front(), "removelast");
  learner.calls.clear();
  world.Type(u"\b");
  EXPECT_TRUE(std::find(learner.calls.begin(), learner.calls.end(), "removelast") == learner.calls.end())
      << "a letter ends no word";
}

TEST_F(LearnTest, KeysThatLoseTheCaretEndTheSentenceWithoutCommit) {
  // Both keys move the caret to text the monitor does not know. The sentence is ended as
  // unfinished, and exactly one call is expected for each key.
  for (uint8_t key : {uint8_t(ekDown), uint8_t(ekPageUp)}) {
    world.Type(u"hello");
    learner.calls.clear();
    world.Key(key);
    EXPECT_EQ(learner.calls, std::vector<std::string>{"finish:drop"}) << int(key);
  }
}

TEST_F(LearnTest, CtrlBackspaceEndsTheSentenceWithoutCommit) {
  world.Type(u"ab");
  world.monitor.WMHookChar(127, 127);
  // Typing the letters made calls of its own, so only the last one is looked at.
  EXPECT_EQ(learner.calls.back(), "finish:drop");
}

// ------------------------------------------------------------- the log

class TypingLogTest : public ::testing::Test {
 protected:
  std::string LogText() {
    // Read in binary mode, so that the line ends stay as written. A file that was never created
    // gives an empty text, which the test without debug relies on.
    std::ifstream in(folder.Native() / "debug.txt", std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
  }
  // The worlds are local to the tests and are gone before this folder, so the log is no longer in
  // use when the folder is removed.
  testing_support::TempFolder folder;
};

TEST_F(TypingLogTest, TypedTextNeverReachesTheLog) {
  TypingWorld world;
  world.logger.SetLogFile(folder.File(u"debug.txt"));
  world.log.SetDebug(true);
  world.Phrase(u"A", u"btw");
  world.monitor.Settings().BlockEnter = true;
  world.Type(u"Secret!Pw ");
  // Covers the second way through: characters that are skipped while a phrase is output are logged
  // too.
  world.monitor.SetOutputActive(true);
  world.Type(u"Hidden\r");
  world.monitor.SetOutputActive(false);
  world.Type(u"so btw ");
  // Makes sure that a match really happened, so that what it logs is searched as well.
  ASSERT_EQ(world.host.pastePosts, 1);
  const std::string text = LogText();
  EXPECT_NE(text.find("Got char: key 83"), std::string::npos) << text;
  // The buffer is logged by its length only: "Secret!Pw" and the blank make 10 characters.
  EXPECT_NE(text.find("Current input: 10 characters"), std::string::npos) << text;
  EXPECT_NE(text.find("Chars processing skiped: key 72"), std::string::npos) << text;
  // "ecret" would also catch a log that lost only the first letter. The autotext is searched with
  // the blank typed after it.
  for (const char* typed : {"Secret", "ecret", "Pw", "Hidden", "so btw", "btw "})
    EXPECT_EQ(text.find(typed), std::string::npos) << typed << " in\n" << text;
}

// The log tells a key typed with Shift, as the hook saw it: a capital lost
// on the way to the target shows there as a key that had it.
TEST_F(TypingLogTest, AKeyTypedWithShiftIsLoggedWithIt) {
  TypingWorld world;
  world.logger.SetLogFile(folder.File(u"debug.txt"));
  world.log.SetDebug(true);
  world.Key('D', macros::mbShift, u'D');
  world.Key('O', 0, u'o');
  const std::string text = LogText();
  EXPECT_NE(text.find("Got char: key 68 with Shift"), std::string::npos) << text;
  EXPECT_NE(text.find("Got char: key 79"), std::string::npos) << text;
  // The search before this one would also find a line that goes on with "with", so its absence
  // needs a check of its own.
  EXPECT_EQ(text.find("Got char: key 79 with"), std::string::npos) << text;
}

TEST_F(TypingLogTest, WithoutDebugNothingIsWrittenAndNoErrorCounted) {
  TypingWorld world;
  world.logger.SetLogFile(folder.File(u"debug.txt"));
  world.Type(u"btw ");
  // The same error is written twice, first without debug and then with it; only the second may
  // reach the file and the count.
  world.log.WriteError(u"ProcChar -> ", "failure", enProcChar);
  EXPECT_EQ(LogText(), "");
  EXPECT_EQ(world.log.ErrorLineCount(), 0);
  world.log.SetDebug(true);
  world.log.WriteError(u"ProcChar -> ", "failure", enProcChar);
  EXPECT_EQ(world.log.ErrorLineCount(), 1);
  EXPECT_NE(LogText().find("[8] ProcChar -> failure\r\nErrorCode: #30"), std::string::npos) << LogText();
}

}  // namespace
}  // namespace qym
