/*
 * Pins down the rules that turn drag types, keys, drag outcomes and pointer positions into drop
 * effects, results and scroll directions. Most tests run a table of cases through one function,
 * and the text streamed into an expectation names the case that failed. The functions build on
 * each other: keys choose an effect among the allowed ones, an outcome becomes a result, and the
 * result with the performed effect decides whether a move was optimized. Times and points are
 * passed in as plain numbers, so no test waits or needs a window.
 */
#include "controls/dragdrop/drag_effects.h"

#include <gtest/gtest.h>

namespace qym::dragdrop {
namespace {

// A set of drag types becomes the union of the matching effect bits, so two types give two bits
// and the empty set gives kDropEffectNone.
TEST(DragEffects, DragTypesShareTheirBitsWithDropEffects) {
  EXPECT_EQ(DragTypesToDropEffect(TDragTypes{dtCopy}), kDropEffectCopy);
  EXPECT_EQ(DragTypesToDropEffect(TDragTypes{dtMove, dtLink}), kDropEffectMove | kDropEffectLink);
  EXPECT_EQ(DragTypesToDropEffect(TDragTypes{}), kDropEffectNone);
}

TEST(DragEffects, DropEffectToDragTypePrefersCopyThenMoveThenLink) {
  struct Case {
    uint32_t effect;
    bool ok;
    TDragType type;
  } cases[] = {
      {kDropEffectCopy | kDropEffectMove, true, dtCopy},
      {kDropEffectMove | kDropEffectLink, true, dtMove},
      {kDropEffectLink | kDropEffectScroll, true, dtLink},
      {kDropEffectNone, false, dtCopy},
      {kDropEffectScroll, false, dtCopy},
  };
  for (const Case& c : cases) {
    // Starts as dtLink, which differs from what the refused cases expect. They thus prove that
    // dtCopy is written even when the function answers false.
    TDragType type = dtLink;
    EXPECT_EQ(DropEffectToDragType(c.effect, type), c.ok) << c.effect;
    EXPECT_EQ(type, c.type) << c.effect;
  }
}

TEST(DragEffects, KeyStateBecomesShiftState) {
  const TShiftState all = KeysToShiftState(kMkShift | kMkControl | kMkLButton | kMkRButton | kMkMButton | kMkAlt);
  // This loop proves only that each flag is present. The exact comparisons below it prove that a
  // key sets no flag besides its own.
  for (TShiftFlag f : {ssShift, ssCtrl, ssLeft, ssRight, ssMiddle, ssAlt}) EXPECT_TRUE(all.Contains(f)) << f;
  EXPECT_EQ(KeysToShiftState(kMkControl), (TShiftState{ssCtrl}));
  EXPECT_EQ(KeysToShiftState(kMkLButton | kMkAlt), (TShiftState{ssLeft, ssAlt}));
  EXPECT_EQ(KeysToShiftState(0), TShiftState{});
}

// Without keys or with Shift the wish is MOVE, with Ctrl COPY, with both LINK. A wish outside the
// allowed effects yields NONE unless the fallback is on, which then tries COPY before LINK. With
// nothing allowed the fallback has nothing to take either.
TEST(DragEffects, ChooseDropEffectFollowsTheKeysAndFallsBack) {
  const uint32_t copyMove = kDropEffectCopy | kDropEffectMove;
  const uint32_t all = copyMove | kDropEffectLink;
  struct Case {
    TShiftState shift;
    uint32_t allowed;
    bool fallback;
    uint32_t expected;
  } cases[] = {
      {{}, all, true, kDropEffectMove},
      {{ssCtrl}, all, true, kDropEffectCopy},
      {{ssCtrl, ssShift}, all, true, kDropEffectLink},
      {{ssShift}, all, true, kDropEffectMove},
      // LINK is not allowed: the fallback takes the first allowed.
      {{ssCtrl, ssShift}, copyMove, true, kDropEffectCopy},
      {{ssCtrl, ssShift}, copyMove, false, kDropEffectNone},
      // No keys ask MOVE; with only COPY and LINK allowed the fallback takes COPY.
      {{}, kDropEffectCopy | kDropEffectLink, true, kDropEffectCopy},
      {{}, kDropEffectLink, true, kDropEffectLink},
      {{}, kDropEffectNone, true, kDropEffectNone},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ChooseDropEffect(c.shift, c.allowed, c.fallback), c.expected)
        << "allowed " << c.allowed << " fallback " << c.fallback;
}

TEST(DragEffects, DropEffectBecomesAResult) {
  EXPECT_EQ(DropEffectToDragResult(kDropEffectNone), drCancel);
  EXPECT_EQ(DropEffectToDragResult(kDropEffectCopy), drDropCopy);
  EXPECT_EQ(DropEffectToDragResult(kDropEffectMove), drDropMove);
  EXPECT_EQ(DropEffectToDragResult(kDropEffectLink), drDropLink);
  // Two bits at once match no single effect, so the result is drUnknown rather than a choice
  // between them.
  EXPECT_EQ(DropEffectToDragResult(kDropEffectCopy | kDropEffectMove), drUnknown);
}

TEST(DragEffects, OutcomeOfADragAndWhetherItsMoveWasOptimized) {
  const uint32_t copy = kDropEffectCopy, move = kDropEffectMove;
  const uint32_t copyMove = copy | move;
  // An outcome lists the loop's answer, the effect returned, the effects allowed, the performed
  // effect and the logically performed one. Either report of a move outranks a returned copy. A
  // returned effect outside the allowed ones counts as a cancel: MOVE with only COPY allowed gives
  // drCancel.
  struct Case {
    const char* what;
    TDragOutcome outcome;
    TDragResult result;
    bool optimized;
  } cases[] = {
      {"target moved and reported the move", {TDragLoopAnswer::Drop, move, copyMove, int32_t(move), 0}, drDropMove,
       false},
      {"target copied but moved logically", {TDragLoopAnswer::Drop, copy, copyMove, 0, int32_t(move)}, drDropMove,
       true},
      {"target returned copy, performed move", {TDragLoopAnswer::Drop, copy, copyMove, int32_t(move), 0}, drDropMove,
       false},
      {"plain copy", {TDragLoopAnswer::Drop, copy, copyMove, int32_t(copy), 0}, drDropCopy, false},
      {"move outside the allowed effects", {TDragLoopAnswer::Drop, move, copy, 0, 0}, drCancel, false},
      {"cancelled with Escape", {TDragLoopAnswer::Cancel, 0, copy, 0, 0}, drCancel, false},
      {"out of memory", {TDragLoopAnswer::OutOfMemory, 0, copy, -1, 0}, drOutMemory, false},
      {"failed", {TDragLoopAnswer::Failed, 0, copy, -1, 0}, drUnknown, false},
  };
  for (const Case& c : cases) {
    const TDragResult result = DragOutcomeResult(c.outcome);
    EXPECT_EQ(result, c.result) << c.what;
    // Only the performed effect goes in here, not the logical one. That is why the case that moved
    // logically, with a performed effect of 0, is optimized, while the cases that reported the
    // move as performed are not.
    EXPECT_EQ(IsOptimizedMove(result, c.outcome.performedEffect), c.optimized) << c.what;
  }
}

TEST(DragEffects, OptimizedIsOneRuleForDragsOfEveryKind) {
  // The end of an asynchronous transfer reports the effect alone: a move
  // whose target reported the move as performed is not optimized, as in a
  // synchronous drag; nothing but a move is ever optimized.
  EXPECT_FALSE(IsOptimizedMove(drDropMove, int32_t(kDropEffectMove)));
  EXPECT_TRUE(IsOptimizedMove(drDropMove, 0));
  // The performed effect is 0 as in the line above, so it is the result alone, a copy, that makes
  // this false.
  EXPECT_FALSE(IsOptimizedMove(drDropCopy, 0));
  EXPECT_FALSE(IsOptimizedMove(drCancel, -1));
}

TEST(DragEffects, SpeedCheckMeasuresOverAtLeastTenMilliseconds) {
  TScrollSpeedCheck speed;
  // The probes at 1005 and 1020 are at the same point. The early one must leave the start at 1000
  // and {100, 100}: if it began a new measurement, the later one would see 0 px of movement and
  // pass as slow.
  speed.Reset(1000, {100, 100});
  // Too soon to tell: slow enough.
  EXPECT_TRUE(speed.SlowEnough(1005, {300, 100}));
  // 200 px in 20 ms is 10000 px/s.
  EXPECT_FALSE(speed.SlowEnough(1020, {300, 100}));
  speed.Reset(2000, {100, 100});
  // 1 px in 100 ms is 10 px/s.
  EXPECT_TRUE(speed.SlowEnough(2100, {101, 100}));
  // Exactly 20 px/s is still slow enough: 2 px over 100 ms.
  speed.Reset(3000, {0, 0});
  EXPECT_TRUE(speed.SlowEnough(3100, {2, 0}));
  speed.Reset(3000, {0, 0});
  // 3 px in 100 ms is 30 px/s, above the limit of 20.
  EXPECT_FALSE(speed.SlowEnough(3100, {3, 0}));
}

TEST(DragEffects, ScrollZoneAndDirections) {
  const TDragRect client{0, 0, 200, 100};
  const TScrollZone vertical = MakeScrollZone(false, true, client, 10, 12);
  // The margin at the top and bottom is 20 px, twice the 10 passed in and not twice the 12, so
  // inner runs from 20 to 100 - 20 = 80. Without a horizontal bar, left and right keep the full
  // width of the client area.
  EXPECT_EQ(vertical.inner.top, 20);
  EXPECT_EQ(vertical.inner.bottom, 80);
  EXPECT_EQ(vertical.inner.left, 0);
  EXPECT_EQ(vertical.inner.right, 200);
  // With a range of 0 to 100 and a page of 10 the last position is 100 - 10 + 1 = 91. So `end` has
  // no way left to scroll down, and `top`, at 0, none to scroll up.
  const TScrollBarState middle{0, 100, 10, 50}, top{0, 100, 10, 0}, end{0, 100, 10, 91};
  struct Case {
    TDragPoint point;
    TScrollBarState bar;
    bool up, down, left, right;
  } cases[] = {
      {{100, 5}, middle, true, false, false, false},
      {{100, 5}, top, false, false, false, false},
      {{100, 95}, middle, false, true, false, false},
      {{100, 95}, end, false, false, false, false},
      {{100, 50}, middle, false, false, false, false},
      // Only a vertical bar: nothing sideways, even at the left edge.
      {{1, 50}, middle, false, false, false, false},
  };
  for (const Case& c : cases) {
    const TScrollDirections d = ScrollDirectionsAt(vertical, c.point, c.bar, {});
    EXPECT_EQ(d.Contains(sdUp), c.up) << c.point.x << "," << c.point.y;
    EXPECT_EQ(d.Contains(sdDown), c.down) << c.point.x << "," << c.point.y;
    EXPECT_EQ(d.Contains(sdLeft), c.left);
    EXPECT_EQ(d.Contains(sdRight), c.right);
  }
  const TScrollZone both = MakeScrollZone(true, true, client, 10, 12);
  // The height of 50 lies between 20 and 80, so only the sideways margins can answer here.
  EXPECT_TRUE(ScrollDirectionsAt(both, {5, 50}, middle, middle).Contains(sdLeft));
  EXPECT_TRUE(ScrollDirectionsAt(both, {199, 50}, middle, middle).Contains(sdRight));
}

TEST(DragEffects, ValidDropEffectOfATarget) {
  const uint32_t copyMove = kDropEffectCopy | kDropEffectMove;
  // A zone without sizes never sets the scroll bit in the expectations below, although they pass
  // the point {0, 0}.
  const TScrollZone none;
  const TScrollZone vertical = MakeScrollZone(false, true, {0, 0, 200, 100}, 10, 10);
  // A copy-only target gets COPY whatever keys are held.
  EXPECT_EQ(ValidDropEffect(copyMove, {dtCopy}, {}, false, true, none, {}), kDropEffectCopy);
  EXPECT_EQ(ValidDropEffect(copyMove, {dtCopy}, {ssShift, ssCtrl}, false, true, none, {}), kDropEffectCopy);
  // A target without drag types offers nothing.
  EXPECT_EQ(ValidDropEffect(copyMove, {}, {}, false, true, none, {}), kDropEffectNone);
  // An event of the program decides: the masked effect stays as offered.
  EXPECT_EQ(ValidDropEffect(copyMove, {dtCopy, dtMove}, {}, true, false, none, {}), copyMove);
  // Near the edge the scroll bit is set, inside it cleared.
  EXPECT_EQ(ValidDropEffect(copyMove, {dtCopy}, {}, false, true, vertical, {50, 5}),
            kDropEffectCopy | kDropEffectScroll);
  EXPECT_EQ(ValidDropEffect(copyMove | kDropEffectScroll, {dtCopy}, {}, true, true, vertical, {50, 50}),
            kDropEffectCopy);
  // The same point near the edge as above, but with the fifth argument false: the scroll bit stays
  // clear.
  EXPECT_EQ(ValidDropEffect(copyMove, {dtCopy}, {}, false, false, vertical, {50, 5}), kDropEffectCopy);
}

}  // namespace
}  // namespace qym::dragdrop
