// The editing keys on a typed-text buffer: caret moves, selections from
// their anchor, deletions, and the keys after which the buffer cannot know
// what stands before the caret any more.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "app/buffer_keys.h"
#include "base/text_convert.h"
#include "macros/target_window.h"

namespace qym {
namespace {

// Short names for the modifier bits, which the cases join with "|", as in kCtrl | kShift.
constexpr uint8_t kNone = 0;
constexpr uint8_t kShift = macros::mbShift;
constexpr uint8_t kCtrl = macros::mbCtrl;
constexpr uint8_t kAlt = macros::mbAlt;

// The caret stands between characters, from 0 to the text's length. A selection has no stored
// direction: its anchor is the end away from the caret. With caret 3, start 1 and length 2 the
// anchor is 1; with caret 1 and the same selection it is 3.
struct State {
  std::u16string text;
  int32_t caret, selStart, selLength;
};

struct KeyCase {
  const char* name;
  State before;
  uint8_t key;
  uint8_t modifiers;
  // Whether the key comes with a character. Ctrl+Backspace without one empties the buffer at once,
  // but with one leaves it alone here.
  bool fromChar;
  State after;
  // Tells that the key threw the text away, not that the buffer is empty: Backspace on an empty
  // buffer leaves it false.
  bool emptied = false;
  bool takeBack = false;
  // Expected only for a plain Backspace without a selection, even when there was nothing to
  // delete.
  bool afterBackspace = false;
  bool paste = false;
};

// GoogleTest finds this by the argument's namespace, so it must stay beside KeyCase; without it a
// failing case would be printed as raw bytes.
void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

class BufferKeyTest : public ::testing::TestWithParam<KeyCase> {};

TEST_P(BufferKeyTest, TheBufferFollowsTheKey) {
  const KeyCase& c = GetParam();
  AutoWordRec b;
  b.Text = c.before.text;
  b.CaretPos = c.before.caret;
  b.SelStart = c.before.selStart;
  b.SelLength = c.before.selLength;
  // Changes the buffer in place and returns what the caller has to do or know besides.
  const TBufferKeyEffect effect = ApplyBufferKey(b, c.key, c.modifiers, c.fromChar);
  EXPECT_EQ(WideStringToUTF8(b.Text), WideStringToUTF8(c.after.text));
  EXPECT_EQ(b.CaretPos, c.after.caret);
  EXPECT_EQ(b.SelStart, c.after.selStart);
  EXPECT_EQ(b.SelLength, c.after.selLength);
  // All four flags are compared in each case, so a row that leaves them out expects them to be
  // false.
  EXPECT_EQ(effect.emptied, c.emptied);
  EXPECT_EQ(effect.takeBack, c.takeBack);
  EXPECT_EQ(effect.afterBackspace, c.afterBackspace);
  EXPECT_EQ(effect.paste, c.paste);
}

// With Shift the anchor stays and the selection runs from it to the new caret. In "abcd" with
// caret 3 and selection 1 to 3 the anchor is 1, so Shift+Home gives caret 0, start 0 and length 1.
// When the selection becomes empty, its start goes back to 0 too. A caret outside the text is
// first brought to the nearest end: 9 in "ab" becomes 2, and Left then gives 1.
const KeyCase kKeyCases[] = {
    {"Left", {u"abc", 3, 0, 0}, ekLeft, kNone, false, {u"abc", 2, 0, 0}},
    {"LeftDropsTheSelection", {u"abc", 3, 1, 2}, ekLeft, kNone, false, {u"abc", 2, 0, 0}},
    {"LeftAtTheStart", {u"abc", 0, 0, 0}, ekLeft, kNone, false, {u"abc", 0, 0, 0}},
    {"Right", {u"abc", 1, 0, 0}, ekRight, kNone, false, {u"abc", 2, 0, 0}},
    {"RightAtTheEnd", {u"abc", 3, 0, 0}, ekRight, kNone, false, {u"abc", 3, 0, 0}},
    {"ShiftLeftStartsASelection", {u"abc", 3, 0, 0}, ekLeft, kShift, false, {u"abc", 2, 2, 1}},
    {"ShiftLeftGrowsItLeftwards", {u"abc", 2, 2, 1}, ekLeft, kShift, false, {u"abc", 1, 1, 2}},
    {"ShiftLeftShrinksASelectionMadeRightwards", {u"abc", 3, 1, 2}, ekLeft, kShift, false, {u"abc", 2, 1, 1}},
    {"ShiftLeftAtTheStartSelectsNothing", {u"abc", 0, 0, 0}, ekLeft, kShift, false, {u"abc", 0, 0, 0}},
    {"ShiftRightStartsASelection", {u"abc", 1, 0, 0}, ekRight, kShift, false, {u"abc", 2, 1, 1}},
    {"ShiftRightShrinksASelectionMadeLeftwards", {u"abc", 1, 1, 2}, ekRight, kShift, false, {u"abc", 2, 2, 1}},
    {"ShiftRightAtTheEndSelectsNothing", {u"abc", 3, 0, 0}, ekRight, kShift, false, {u"abc", 3, 0, 0}},
    {"Home", {u"abc", 2, 1, 1}, ekHome, kNone, false, {u"abc", 0, 0, 0}},
    {"End", {u"abc", 1, 0, 0}, ekEnd, kNone, false, {u"abc", 3, 0, 0}},
    {"ShiftHomeSelectsToTheCaret", {u"abcd", 2, 0, 0}, ekHome, kShift, false, {u"abcd", 0, 0, 2}},
    {"ShiftHomeKeepsTheAnchorOfASelection", {u"abcd", 3, 1, 2}, ekHome, kShift, false, {u"abcd", 0, 0, 1}},
    {"ShiftEndSelectsFromTheCaret", {u"abcd", 1, 0, 0}, ekEnd, kShift, false, {u"abcd", 4, 1, 3}},
    {"ShiftEndFromALeftwardSelection", {u"abcd", 1, 1, 2}, ekEnd, kShift, false, {u"abcd", 4, 3, 1}},
    {"CtrlASelectsAll", {u"abcd", 1, 0, 0}, ekA, kCtrl, false, {u"abcd", 4, 0, 4}},
    {"ShiftCtrlAIsNotSelectAll", {u"abcd", 1, 0, 0}, ekA, kCtrl | kShift, false, {u"abcd", 1, 0, 0}},
    {"CtrlXCutsTheSelection", {u"abcd", 3, 1, 2}, ekX, kCtrl, false, {u"ad", 1, 0, 0}},
    {"CtrlXWithoutSelection", {u"abcd", 3, 0, 0}, ekX, kCtrl, false, {u"abcd", 3, 0, 0}},
    {"BackspaceDeletesBeforeTheCaret", {u"abcd", 2, 0, 0}, ekBack, kNone, true, {u"acd", 1, 0, 0}, false, true, true},
    {"BackspaceOnAnEmptyBuffer", {u"", 0, 0, 0}, ekBack, kNone, true, {u"", 0, 0, 0}, false, true, true},
    {"BackspaceDeletesTheSelection", {u"abcd", 3, 1, 2}, ekBack, kNone, true, {u"ad", 1, 0, 0}},
    {"DeleteDeletesAfterTheCaret", {u"abcd", 1, 0, 0}, ekDelete, kNone, false, {u"acd", 1, 0, 0}},
    {"DeleteAtTheEnd", {u"abcd", 4, 0, 0}, ekDelete, kNone, false, {u"abcd", 4, 0, 0}},
    {"DeleteDeletesTheSelection", {u"abcd", 1, 1, 2}, ekDelete, kNone, false, {u"ad", 1, 0, 0}},
    {"CtrlDeleteEmpties", {u"abcd", 1, 0, 0}, ekDelete, kCtrl, false, {u"", 0, 0, 0}, true},
    {"CtrlBackspaceEmpties", {u"abcd", 4, 0, 0}, ekBack, kCtrl, false, {u"", 0, 0, 0}, true, true},
    // Its character (127) empties the buffer in character processing.
    {"CtrlBackspaceWithItsCharacter", {u"abcd", 4, 0, 0}, ekBack, kCtrl, true, {u"abcd", 4, 0, 0}},
    {"CtrlZEmpties", {u"abcd", 4, 0, 0}, ekZ, kCtrl, false, {u"", 0, 0, 0}, true, true},
    {"CtrlLeftEmpties", {u"ab cd", 5, 0, 0}, ekLeft, kCtrl, false, {u"", 0, 0, 0}, true},
    {"CtrlShiftLeftEmpties", {u"ab cd", 5, 0, 0}, ekLeft, kCtrl | kShift, false, {u"", 0, 0, 0}, true, true},
    {"CtrlRightEmpties", {u"ab cd", 1, 0, 0}, ekRight, kCtrl, false, {u"", 0, 0, 0}, true},
    {"CtrlShiftRightEmpties", {u"ab cd", 1, 0, 0}, ekRight, kCtrl | kShift, false, {u"", 0, 0, 0}, true},
    {"UpEmpties", {u"abcd", 4, 0, 0}, ekUp, kNone, false, {u"", 0, 0, 0}, true},
    {"UpWithACharacterIsTheMenus", {u"abcd", 4, 0, 0}, ekUp, kNone, true, {u"abcd", 4, 0, 0}},
    {"DownEmpties", {u"abcd", 4, 0, 0}, ekDown, kNone, false, {u"", 0, 0, 0}, true},
    {"PageUpEmpties", {u"abcd", 4, 0, 0}, ekPageUp, kNone, false, {u"", 0, 0, 0}, true},
    {"PageDownEmpties", {u"abcd", 4, 0, 0}, ekPageDown, kNone, false, {u"", 0, 0, 0}, true},
    {"CtrlVAsksForThePaste", {u"abcd", 4, 0, 0}, ekV, kCtrl, false, {u"abcd", 4, 0, 0}, false, false, false, true},
    {"AltLeavesTheBufferAlone", {u"abcd", 4, 0, 0}, ekLeft, kAlt, false, {u"abcd", 4, 0, 0}},
    {"AltBackspaceLeavesItAlone", {u"abcd", 4, 0, 0}, ekBack, kAlt, true, {u"abcd", 4, 0, 0}},
    // A letter composed by the system's input method, which no layout
    // names: no autotext is matched across it ("caf" + "\u00E9" + " ").
    {"AComposedLetterOfNoNameEmpties", {u"caf", 3, 0, 0}, ekNoName, kNone, false, {u"", 0, 0, 0}, true},
    {"AnyOtherKey", {u"abcd", 2, 1, 1}, 0x70, kNone, false, {u"abcd", 2, 1, 1}},
    {"ACaretBeyondTheTextIsPutBack", {u"ab", 9, 0, 0}, ekLeft, kNone, false, {u"ab", 1, 0, 0}},
};

INSTANTIATE_TEST_SUITE_P(Keys, BufferKeyTest, ::testing::ValuesIn(kKeyCases),
                         [](const ::testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

// The three keys remove the same selection "bc" and leave the same text, so Edited is the only
// difference between them.
TEST(BufferKeys, OnlyCtrlXMarksTheTextEdited) {
  for (uint8_t key : {uint8_t(ekX), uint8_t(ekBack), uint8_t(ekDelete)}) {
    // A new buffer for each key, or the mark set by Ctrl+X would still be there for the next two.
    AutoWordRec b;
    b.Text = u"abcd";
    b.CaretPos = 3;
    b.SelStart = 1;
    b.SelLength = 2;
    // Ctrl goes with X alone, because with Backspace or Delete it would empty the buffer instead
    // of removing the selection.
    ApplyBufferKey(b, key, key == ekX ? kCtrl : kNone, false);
    EXPECT_EQ(b.Text, u"ad");
    EXPECT_EQ(b.Edited, key == ekX) << int(key);
  }
}

// DeletedSide is asked about a key without applying it. At caret 2 of "abcd" Backspace would take
// "b" and Delete "c". At the edge with nothing to take, with a selection, with Ctrl or for another
// key the answer is kNone.
TEST(BufferKeys, TheCharacterAPlainBackspaceOrDeleteTakes) {
  struct Row {
    int32_t caret, selLength;
    uint8_t key, modifiers;
    TDeletedSide side;
  };
  for (const Row& r : {Row{2, 0, ekBack, kNone, TDeletedSide::kBefore}, Row{0, 0, ekBack, kNone, TDeletedSide::kNone},
                       Row{2, 0, ekDelete, kNone, TDeletedSide::kAfter}, Row{4, 0, ekDelete, kNone, TDeletedSide::kNone},
                       Row{2, 1, ekBack, kNone, TDeletedSide::kNone}, Row{2, 0, ekBack, kCtrl, TDeletedSide::kNone},
                       Row{2, 0, ekLeft, kNone, TDeletedSide::kNone}}) {
    AutoWordRec b;
    b.Text = u"abcd";
    b.CaretPos = r.caret;
    // Set to the caret even when nothing is selected, so the rows also show that SelLength alone
    // decides whether there is a selection.
    b.SelStart = r.caret;
    b.SelLength = r.selLength;
    EXPECT_EQ(DeletedSide(b, r.key, r.modifiers), r.side) << int(r.key) << " at " << r.caret;
  }
}

}  // namespace
}  // namespace qym
