/*
 * Turns OLE effect masks, key states and cursor positions into the answers a drag needs. For a
 * target, ValidDropEffect narrows the offered effects, lets ChooseDropEffect pick one, and adds
 * the scroll bit using a zone such as MakeScrollZone builds. For a source, DragOutcomeResult
 * reduces a finished drag to one result, which IsOptimizedMove takes as input. The functions keep
 * no state; TScrollSpeedCheck does, and needs a Reset before its first SlowEnough so that there is
 * a real sample to measure from.
 */
#include "controls/dragdrop/drag_effects.h"

namespace qym::dragdrop {

bool DropEffectToDragType(uint32_t effect, TDragType& dragType) {
  if (effect & kDropEffectCopy) {
    dragType = dtCopy;
  } else if (effect & kDropEffectMove) {
    dragType = dtMove;
  } else if (effect & kDropEffectLink) {
    dragType = dtLink;
  } else {
    dragType = dtCopy;
    return false;
  }
  return true;
}

TShiftState KeysToShiftState(uint32_t keyState) {
  TShiftState shift;
  if (keyState & kMkShift) shift.Include(ssShift);
  if (keyState & kMkControl) shift.Include(ssCtrl);
  if (keyState & kMkLButton) shift.Include(ssLeft);
  if (keyState & kMkRButton) shift.Include(ssRight);
  if (keyState & kMkMButton) shift.Include(ssMiddle);
  if (keyState & kMkAlt) shift.Include(ssAlt);
  return shift;
}

uint32_t ChooseDropEffect(TShiftState shift, uint32_t allowed, bool fallback) {
  uint32_t asked = kDropEffectMove;
  if (shift.Contains(ssShift) && shift.Contains(ssCtrl))
    asked = kDropEffectLink;
  else if (shift.Contains(ssCtrl))
    asked = kDropEffectCopy;
  // With no keys and `allowed` 5 (COPY and LINK), `asked` is 2 and this test fails; the fallback
  // then returns COPY.
  if (allowed & asked) return asked;
  if (fallback) {
    for (uint32_t effect : {kDropEffectCopy, kDropEffectMove, kDropEffectLink})
      if (allowed & effect) return effect;
  }
  return kDropEffectNone;
}

TDragResult DropEffectToDragResult(uint32_t effect) {
  switch (effect) {
    case kDropEffectNone: return drCancel;
    case kDropEffectCopy: return drDropCopy;
    case kDropEffectMove: return drDropMove;
    case kDropEffectLink: return drDropLink;
    default: return drUnknown;
  }
}

TDragResult DragOutcomeResult(const TDragOutcome& outcome) {
  switch (outcome.answer) {
    case TDragLoopAnswer::OutOfMemory: return drOutMemory;
    case TDragLoopAnswer::Cancel: return drCancel;
    case TDragLoopAnswer::Failed: return drUnknown;
    case TDragLoopAnswer::Drop: break;
  }
  const int32_t move = int32_t(kDropEffectMove);
  // What the target wrote back can outrank the returned effect: returned 0 with a logical effect
  // of 2 is drDropMove, not drCancel.
  if (outcome.logicalPerformedEffect == move ||
      (outcome.returnedEffect != kDropEffectMove && outcome.performedEffect == move))
    return drDropMove;
  // The mask strips bits the source did not allow, because the switch compares whole values:
  // returned 2 with allowed 1 becomes 0 and gives drCancel.
  return DropEffectToDragResult(outcome.returnedEffect & outcome.allowedEffects);
}

bool IsOptimizedMove(TDragResult result, int32_t performedEffect) {
  return result == drDropMove && performedEffect != int32_t(kDropEffectMove);
}

void TScrollSpeedCheck::Reset(uint32_t now, TDragPoint point) {
  sample_ = {now, point};
  hasPending_ = false;
}

bool TScrollSpeedCheck::SlowEnough(uint32_t now, TDragPoint point) {
  bool slow = true;
  const uint32_t elapsed = now - sample_.time;
  // A shorter span is not judged and counts as slow. Unsigned subtraction keeps `elapsed` right
  // when the tick count wraps.
  if (elapsed >= kMinSpeedSpan) {
    const int64_t dx = int64_t(point.x) - sample_.point.x;
    const int64_t dy = int64_t(point.y) - sample_.point.y;
    // Squares avoid a root, and 1000000 converts from ms to seconds. One pixel in 50 ms gives
    // 1000000 / 2500 = 400, just within 20 * 20; two pixels give 1600, too fast.
    const int64_t squaredSpeed = (dx * dx + dy * dy) * 1000000 / (int64_t(elapsed) * elapsed);
    slow = squaredSpeed <= int64_t(kMaxScrollSpeed) * kMaxScrollSpeed;
    if (!hasPending_) {
      pending_ = {now, point};
      hasPending_ = true;
    }
  }
  // The base moves up only to a sample that is itself old enough, so the next measure again spans
  // at least kMinSpeedSpan ms.
  if (hasPending_ && now - pending_.time >= kMinSpeedSpan) {
    sample_ = pending_;
    pending_ = {now, point};
  }
  return slow;
}

TScrollZone MakeScrollZone(bool horizontal, bool vertical, const TDragRect& client, int hScrollHeight,
                           int vScrollWidth) {
  TScrollZone zone{horizontal, vertical, client};
  if (vertical) {
    // Client 0 to 200 with a thickness of 17 leaves 34 to 166.
    zone.inner.top += 2 * hScrollHeight;
    zone.inner.bottom -= 2 * hScrollHeight;
  }
  if (horizontal) {
    zone.inner.left += 2 * vScrollWidth;
    zone.inner.right -= 2 * vScrollWidth;
  }
  return zone;
}

TScrollDirections ScrollDirectionsAt(const TScrollZone& zone, TDragPoint point, const TScrollBarState& vertical,
                                     const TScrollBarState& horizontal) {
  TScrollDirections scroll;
  if (zone.inner.Contains(point)) return scroll;
  if (zone.vertical) {
    if (point.y < zone.inner.top && vertical.pos > vertical.min)
      scroll.Include(sdUp);
    else if (point.y >= zone.inner.bottom && vertical.max >= vertical.pos + vertical.page)
      scroll.Include(sdDown);
  }
  if (zone.horizontal) {
    if (point.x < zone.inner.left && horizontal.pos > horizontal.min)
      scroll.Include(sdLeft);
    else if (point.x >= zone.inner.right && horizontal.max >= horizontal.pos + horizontal.page)
      scroll.Include(sdRight);
  }
  return scroll;
}

uint32_t ValidDropEffect(uint32_t offered, TDragTypes accepted, TShiftState shift, bool ownRule, bool autoScroll,
                         const TScrollZone& zone, TDragPoint point) {
  // Under `ownRule` several bits may remain set here for the program to choose from.
  uint32_t effect = offered & DragTypesToDropEffect(accepted);
  if (!ownRule) effect = ChooseDropEffect(shift, effect, true);
  if (autoScroll && zone.CanScroll()) {
    if (zone.inner.Contains(point))
      effect &= ~kDropEffectScroll;
    else
      effect |= kDropEffectScroll;
  }
  return effect;
}

}  // namespace qym::dragdrop
