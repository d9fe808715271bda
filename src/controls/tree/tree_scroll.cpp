// Scrolling: the two offsets and their clamps, the scroll bars kept in step,
// the scroll-bar messages and the wheel, bringing nodes into view, and
// scrolling by itself while the mouse presses against an edge or pans.
#include <algorithm>
#include <cstdlib>

#include "controls/tree/base_data_tree.h"

namespace qym::tree {

namespace {

// Keeps the tree's visible part as two offsets that are zero at the origin and negative once
// scrolled, while scroll bar positions are the same distances counted positive. DoSetOffsetXY
// clamps a requested pair, stores it, moves the window contents and refreshes the bars;
// UpdateScrollBar works the other way, settling a bar for the current range and taking the offset
// back from it. Automatic scrolling runs in steps: DoScrollCheck stores the directions and starts
// the timer, ScrollTimerExpired passes the mouse position on, and DoAutoScroll turns the stored
// directions into a move and drops those that reached their end.
bool HasHorizontalBar(TScrollStyle s) { return s == ssHorizontal || s == ssBoth; }
bool HasVerticalBar(TScrollStyle s) { return s == ssVertical || s == ssBoth; }

// The position a scroll bar settles on for a setting, as the platform
// clamps it.
int SettledPosition(const TScrollBarSetting& s) {
  // With the page of client + 1 that UpdateScrollBar passes, the last position is range - client:
  // range 1000 and client 300 give 1000 - 300 = 700, the mirror of the lowest offset -700. The
  // outer max keeps the upper bound from falling below Min, which std::clamp requires.
  const int last = std::max(s.Min, s.Max - std::max(s.Page - 1, 0));
  return std::clamp(s.Pos, s.Min, last);
}

}  // namespace

// ---- Offsets ----

bool TBaseDataTree::DoSetOffsetXY(TPoint Value, TScrollUpdateOptions Options, const TRect* ClipRect) {
  // The inner max stops at the far end, the outer min at the origin. With client 300 and range
  // 1000, -900 becomes -700 and 20 becomes 0. When the content is smaller than the window, client
  // - range is positive and the min still yields 0.
  const int x = std::min(std::max(Value.X, ClientWidth() - rangeX_), 0);
  const int y = std::min(std::max(Value.Y, ClientHeight() - rangeY_), 0);
  const int deltaX = x - offsetX_;
  const int deltaY = y - offsetY_;
  // Bar updates hand the offset back through SetOffsetOf, so a request for the offsets already in
  // place has to end here without repainting or notifying.
  if (deltaX == 0 && deltaY == 0) return false;
  offsetX_ = x;
  offsetY_ = y;
  CancelHint();
  // During an update block the new offsets are stored and DoScroll is still told, but nothing is
  // moved or redrawn and the bars stay as they are.
  if (updateCount_ == 0) {
    const bool dragImage = states_.Contains(tsVCLDragging);
    // The drag image must be off the window while its pixels are moved, or it would be scrolled
    // along with them; it comes back once contents and bars are done.
    if (dragImage) ShowDragImage(false);
    if (Options.Contains(suScrollClientArea)) {
      const int fixedWidth = header_->Columns().FixedColumnsWidth();
      if (PaintOptions().Contains(toShowBackground) && !background_.Empty()) {
        // A background picture does not scroll: everything is painted again.
        MoveChildWindows(deltaX, deltaY);
        InvalidateRect(nullptr);
      } else if (deltaX == 0 || fixedWidth == 0) {
        // One move in both directions suffices if nothing has to stay put horizontally.
        ScrollClientArea(deltaX, deltaY, ClipRect);
      } else {
        // Fixed columns scroll vertically but not horizontally, so the move is split: the area
        // right of them goes sideways first, then the vertical part takes the fixed columns along.
        TRect right{fixedWidth, 0, ClientWidth(), ClientHeight()};
        if (ClipRect) right = IntersectRects(right, *ClipRect);
        ScrollClientArea(deltaX, 0, &right);
        if (deltaY != 0) ScrollClientArea(0, deltaY, ClipRect);
      }
    }
    if (Options.Contains(suUpdateScrollBars)) {
      const bool repaint = Options.Contains(suRepaintScrollBars);
      if (deltaX != 0) {
        // This sits inside the scroll bar branch, so suRepaintHeader has an effect only together
        // with suUpdateScrollBars.
        if (Options.Contains(suRepaintHeader) && header_->Options().Contains(hoVisible)) header_->RepaintHeader();
        if (!states_.Contains(tsSizing) && HasHorizontalBar(scrollBarOptions_->ScrollBars()))
          UpdateHorizontalScrollBar(repaint);
      }
      // While the thumb is dragged the vertical bar is left alone; the scEndScroll case in
      // DoScrollMessage brings it up to date.
      if (deltaY != 0 && !states_.Contains(tsSizing) && !states_.Contains(tsThumbTracking)) {
        UpdateVerticalScrollBar(repaint);
        const bool rubberBand = states_.Contains(tsDrawSelPending) || states_.Contains(tsDrawSelecting);
        // Without columns the horizontal range comes from GetMaxRightExtend, so it is asked for
        // again after a vertical move, except while a selection rectangle is pending or being
        // drawn.
        if (header_->Columns().Count() == 0 && !rubberBand) UpdateHorizontalScrollBar(repaint);
      }
    }
    if (dragImage) ShowDragImage(true);
  }
  // Only hot tracking cares where the mouse is now.
  TPoint client, screen;
  if (PaintOptions().Contains(toHotTrack) && MousePosition(client, screen) &&
      TRect{0, 0, ClientWidth(), ClientHeight()}.Contains(client))
    RefreshHotTrack(client);
  // The handler gets the distances really moved after clamping, not the ones requested.
  DoScroll(deltaX, deltaY);
  return true;
}

void TBaseDataTree::DoScroll(int DeltaX, int DeltaY) {
  if (OnScroll) OnScroll(*this, DeltaX, DeltaY);
}

// ---- Scroll bars ----

void TBaseDataTree::SetScrollBar(bool Vertical, const TScrollBarSetting& Setting, bool) {
  (Vertical ? scrollPosY_ : scrollPosX_) = SettledPosition(Setting);
}

int TBaseDataTree::ScrollBarPos(bool Vertical) const { return Vertical ? scrollPosY_ : scrollPosX_; }

void TBaseDataTree::DoShowScrollBar(bool Vertical, bool Show) {
  ShowScrollBar(Vertical, Show);
  if (OnShowScrollbar) OnShowScrollbar(*this, Vertical ? 1 : 0, Show);
}

void TBaseDataTree::UpdateScrollBars(bool DoRepaint) {
  if (!HandleAllocated()) return;
  // Vertical goes first, so the horizontal pass reads the client width after the vertical bar has
  // been shown or hidden.
  UpdateVerticalScrollBar(DoRepaint);
  UpdateHorizontalScrollBar(DoRepaint);
}

void TBaseDataTree::UpdateHorizontalScrollBar(bool DoRepaint) {
  // With columns the range is their used width; without them it follows the nodes' right extent.
  rangeX_ = header_->Columns().Count() > 0 ? header_->Columns().UsedWidth() : GetMaxRightExtend();
  UpdateScrollBar(false, DoRepaint);
}

void TBaseDataTree::UpdateVerticalScrollBar(bool DoRepaint) {
  // The sum is done in 64 bits and capped, because the range is an int. The root's own height is
  // taken off: a total of 1018 with a root of 18 gives a range of 1000.
  const int64_t total = std::max<int64_t>(root_->TotalHeight, defaultNodeHeight_);
  rangeY_ = static_cast<int>(std::min<int64_t>(total - root_->NodeHeight, INT32_MAX));
  UpdateScrollBar(true, DoRepaint);
}

void TBaseDataTree::SetOffsetOf(bool Vertical, int Value) {
  if (Vertical)
    SetOffsetY(Value);
  else
    SetOffsetX(Value);
}

// One bar for its range: shown with the range when the content is larger
// than the window (or always), hidden otherwise; the offset follows the
// bar's position.
void TBaseDataTree::UpdateScrollBar(bool Vertical, bool DoRepaint) {
  if (!HandleAllocated()) return;
  const TScrollBarOptions& options = *scrollBarOptions_;
  const int range = Vertical ? rangeY_ : rangeX_;
  const int client = Vertical ? ClientHeight() : ClientWidth();
  const int offset = Vertical ? offsetY_ : offsetX_;
  auto setOffset = [&](int value) { SetOffsetOf(Vertical, value); };
  if (!(Vertical ? HasVerticalBar(options.ScrollBars()) : HasHorizontalBar(options.ScrollBars()))) {
    DoShowScrollBar(Vertical, false);
    // Even without a bar the offset is set again, so that it is clamped to a range that may have
    // shrunk.
    setOffset(offset);
    return;
  }
  if (client < range || options.AlwaysVisible()) {
    DoShowScrollBar(Vertical, true);
    // The bar wants a positive position, hence -offset. The extra 1 in the page makes its last
    // position exactly range - client.
    SetScrollBar(Vertical, {0, range, client + 1, -offset, options.AlwaysVisible()}, DoRepaint);
  } else {
    DoShowScrollBar(Vertical, false);
    // An empty setting settles at position 0, so content that fits the window returns to the
    // origin below.
    SetScrollBar(Vertical, {}, false);
  }
  // The bar has the last word: whatever position it settled on becomes the offset, with the sign
  // turned.
  setOffset(-ScrollBarPos(Vertical));
}

// ---- Scroll-bar messages and the wheel ----

void TBaseDataTree::DoScrollMessage(bool Vertical, int Code) {
  // Moving up or left adds to the offset and moving down or right subtracts, since offsets run
  // from 0 downwards.
  const int line = Vertical ? scrollBarOptions_->VerticalIncrement() : scrollBarOptions_->HorizontalIncrement();
  const int page = Vertical ? ClientHeight() : ClientWidth();
  const int offset = Vertical ? offsetY_ : offsetX_;
  auto set = [&](int value) { SetOffsetOf(Vertical, value); };
  switch (Code) {
    case scLineUp:
      set(offset + line);
      break;
    case scLineDown:
      set(offset - line);
      break;
    case scPageUp:
      set(offset + page);
      break;
    case scPageDown:
      set(offset - page);
      break;
    case scThumbPosition:
    case scThumbTrack:
      // Set before the offset changes, so that DoSetOffsetXY does not update the vertical bar
      // under the user's drag.
      DoStateChange({tsThumbTracking});
      set(-ScrollBarTrackPos(Vertical));
      break;
    case scTop:
      set(0);
      break;
    // Neither value takes off the window size, so both overshoot the last valid offset and depend
    // on clamping: range 1000 in a 300 pixel window ends at -700.
    case scBottom:
      set(Vertical ? -static_cast<int>(std::min<uint32_t>(root_->TotalHeight, INT32_MAX)) : -rangeX_);
      break;
    case scEndScroll:
      // The state goes first, so that offset changes caused by the updates below are no longer
      // treated as thumb tracking.
      DoStateChange({}, {tsThumbTracking});
      if (Vertical) {
        UpdateScrollBars(true);
        RedrawFrame();
      } else {
        UpdateHorizontalScrollBar(false);
      }
      break;
    default:
      break;
  }
}

// Gives OnMouseWheel the first chance, then scrolls vertically if the rows exceed the window and
// horizontally otherwise. It reports the wheel as handled even when the offset was already at its
// end.
bool TBaseDataTree::DoMouseWheel(int WheelDelta, bool Ctrl, int LinesPerNotch, TPoint MousePos) {
  StopWheelPanning();
  bool handled = false;
  if (OnMouseWheel) OnMouseWheel(*this, WheelDelta, Ctrl, MousePos, handled);
  if (handled) return true;
  const int notches = WheelDelta / 120;
  // Serves as a divisor below, so defaultNodeHeight_ must not be zero.
  const int nodeHeight = static_cast<int>(defaultNodeHeight_);
  if (rangeY_ > ClientHeight()) {
    int lines;
    if (Ctrl || LinesPerNotch == WheelPageScroll)
      lines = (ClientHeight() / nodeHeight) * notches;
    else
      lines = WheelDelta * LinesPerNotch / 120;
    // A positive delta moves towards the top. Delta 120 with 3 lines per notch and rows of 18 adds
    // 54; since the line count multiplies before dividing, delta 40 still gives 40 * 3 / 120 = 1
    // line.
    SetOffsetY(offsetY_ + lines * nodeHeight);
  } else {
    // At least 1, because the indent is a divisor and may be zero.
    const int indent = std::max(1, static_cast<int>(indent_));
    const int steps = Ctrl ? (ClientWidth() / indent) * notches : notches;
    SetOffsetX(offsetX_ + steps * indent);
  }
  return true;
}

// ---- Bringing nodes into view ----

bool TBaseDataTree::ScrollIntoView(PDataNode Node, bool Center, bool Horizontally) {
  // Returns whether a new offset was requested, which can be true although clamping left the view
  // where it was. Node must hang below root_, as the walk over its parents ends only there.
  if (!Node || Node == root_) return false;
  std::vector<PDataNode> collapsed;
  for (PDataNode p = Node->Parent; p != root_; p = p->Parent)
    if (!(p->States & vsExpanded)) collapsed.push_back(p);
  // The list was gathered from the node upwards; going through it backwards expands the outermost
  // parent first.
  for (auto it = collapsed.rbegin(); it != collapsed.rend(); ++it) ToggleNode(*it);
  const bool useColumns = header_->Columns().Count() > 0;
  // Measured only after the expansion, which shifts rows and gives the node its place.
  const TRect r = GetDisplayRect(Node, useColumns ? focusedColumn_ : NoColumn,
                                 !MiscOptions().Contains(toGridExtensions));
  const int clientHeight = ClientHeight();
  const int clientWidth = ClientWidth();
  bool result = false;
  TPoint offsets{offsetX_, offsetY_};
  if (r.Top < 0) {
    // Brings the top edge to the window's top: offset -100 and Top -36 give -64. Centering adds
    // half the height.
    offsets.Y = offsetY_ - r.Top + (Center ? clientHeight / 2 : 0);
    result = true;
  } else if (r.Bottom > clientHeight || Center) {
    // Brings the bottom edge to the window's bottom: offset -100, Bottom 318 and height 300 give
    // -118. With Center the bottom edge goes to the middle instead, also for a node that is
    // already visible.
    offsets.Y = offsetY_ - r.Bottom + (Center ? clientHeight / 2 : clientHeight);
    // A horizontal bar about to appear would cover the node.
    if (!useColumns && HasHorizontalBar(scrollBarOptions_->ScrollBars()) && !ScrollBarShown(false) &&
        rangeX_ > clientWidth)
      offsets.Y -= HorizontalScrollBarHeight();
    result = true;
  }
  if (Horizontally) {
    const int fixedWidth = header_->Columns().FixedColumnsWidth();
    if (fixedWidth == 0) {
      if (r.Right > clientWidth || r.Left < 0) {
        // Puts the middle of the cell in the middle of the window: Left 400, Right 500 and width
        // 300 at offset 0 give -(450 - 150) = -300.
        offsets.X = offsetX_ - ((r.Left + r.Right) / 2 - clientWidth / 2);
        result = true;
      }
    } else if (std::abs(r.Left - fixedWidth) > 1) {
      // With fixed columns the cell's left edge is placed right beside them: offset -50, fixed
      // width 100 and Left 260 give -210. A difference of one pixel is tolerated.
      offsets.X = offsetX_ + fixedWidth - r.Left;
      result = true;
    }
  }
  if (result) DoSetOffsetXY(offsets, DefaultScrollUpdateFlags);
  return result;
}

// Expands collapsed parents as ScrollIntoView does, then shifts by the node's distance from the
// top edge. Near the end of the tree the clamp can keep it from reaching the top.
void TBaseDataTree::SetTopNode(PDataNode Node) {
  if (!Node || Node == root_) return;
  std::vector<PDataNode> collapsed;
  for (PDataNode p = Node->Parent; p != root_; p = p->Parent)
    if (!(p->States & vsExpanded)) collapsed.push_back(p);
  for (auto it = collapsed.rbegin(); it != collapsed.rend(); ++it) ToggleNode(*it);
  const TRect r = GetDisplayRect(Node, header_->MainColumn(), true);
  SetOffsetY(offsetY_ - r.Top);
}

// ---- Automatic scrolling ----

TScrollDirections TBaseDataTree::DetermineScrollDirections(int X, int Y) {
  TScrollDirections result;
  const bool panning = states_.Contains(tsWheelPanning) || states_.Contains(tsWheelScrolling);
  const bool rubberBand = states_.Contains(tsDrawSelPending) || states_.Contains(tsDrawSelecting);
  const bool canScroll = (AutoOptions().Contains(toAutoScroll) || panning) && header_->States().Empty() &&
                         (rubberBand || IsDragTargetActive() || states_.Contains(tsVCLDragging) || panning);
  if (!canScroll) return result;
  if (panning) {
    // Around the anchor lies a dead zone of 8 pixels to each side in which panning rests. Neither
    // the offsets nor the start delay matter in this branch.
    if (X < panningAnchor_.X - 8) result.Include(sdLeft);
    if (X > panningAnchor_.X + 8) result.Include(sdRight);
    if (Y < panningAnchor_.Y - 8) result.Include(sdUp);
    if (Y > panningAnchor_.Y + 8) result.Include(sdDown);
    return result;
  }
  const int zone = static_cast<int>(defaultNodeHeight_);
  if (X < zone && offsetX_ != 0) result.Include(sdLeft);
  // The sum is the content's right edge in the window, so the direction counts only while
  // something is still hidden: 1000 - 600 = 400 exceeds a width of 300, but 1000 - 700 does not.
  if (rangeX_ + offsetX_ > ClientWidth() && X > ClientWidth() - zone) result.Include(sdRight);
  if (Y < zone && offsetY_ != 0) result.Include(sdUp);
  if (rangeY_ + offsetY_ > ClientHeight() && Y > ClientHeight() - zone) result.Include(sdDown);
  if (result.Empty()) {
    // Leaving the edges forgets the start time, so the next approach waits the full delay again.
    scrollStartKnown_ = false;
    return result;
  }
  // The delay runs from the first time an edge was reached, except outside
  // OLE drags over a point where some other window lies.
  if (!IsDragTargetActive() && !TreeIsUnderPoint({X, Y})) return result;
  if (!scrollStartKnown_) {
    scrollStartKnown_ = true;
    scrollStartTime_ = TickCount();
  }
  // Until the delay has passed the answer is empty, so DoScrollCheck does not start its timer yet.
  if (TickCount() - scrollStartTime_ < autoScrollDelay_) return {};
  return result;
}

void TBaseDataTree::DoScrollCheck(int X, int Y) {
  scrollDirections_ = DetermineScrollDirections(X, Y);
  // Panning only needs fresh directions; the timer and its states are not touched here.
  if (states_.Contains(tsWheelPanning) || states_.Contains(tsWheelScrolling)) return;
  const bool running = states_.Contains(tsScrollPending) || states_.Contains(tsScrolling);
  if (!scrollDirections_.Empty()) {
    if (!running) {
      DoStateChange({tsScrollPending});
      // The first wait uses the delay; ScrollTimerExpired switches to the shorter-lived interval
      // setting once it is over.
      SetTimer(ScrollTimer, autoScrollDelay_);
    }
  } else if (running) {
    StopTimer(ScrollTimer);
    DoStateChange({}, {tsScrollPending, tsScrolling});
  }
}

void TBaseDataTree::ScrollTimerExpired() {
  // Only the first expiry finds the pending state; later ones go straight on to scrolling.
  if (states_.Contains(tsScrollPending)) {
    CancelHint();
    SetTimer(ScrollTimer, autoScrollInterval_);
    DoStateChange({tsScrolling}, {tsScrollPending});
  }
  TPoint client, screen;
  if (!MousePosition(client, screen)) return;
  DoAutoScroll(client.X, client.Y);
}

void TBaseDataTree::DoAutoScroll(int X, int Y) {
  const bool panning = states_.Contains(tsWheelPanning) || states_.Contains(tsWheelScrolling);
  const bool rubberBand = states_.Contains(tsDrawSelPending) || states_.Contains(tsDrawSelecting);
  const int clientWidth = ClientWidth(), clientHeight = ClientHeight();
  const bool inClient = TRect{0, 0, clientWidth, clientHeight}.Contains({X, Y});
  if (rubberBand || inClient || panning) {
    int deltaX = 0, deltaY = 0;
    // Limited to the window height, so that a single step inside the window cannot jump over rows.
    const int lineY = std::min<int>(scrollBarOptions_->VerticalIncrement(), clientHeight);
    const int lineX = scrollBarOptions_->HorizontalIncrement();
    TScrollDirections directions = scrollDirections_;
    if (directions.Contains(sdUp)) {
      // Panning speeds up with the distance beyond the dead zone: anchor 200 and mouse at 180 give
      // 200 - 180 - 8 = 12. A selection rectangle pulled outside the window multiplies the step,
      // so Y = -5 moves five line steps.
      deltaY = panning ? panningAnchor_.Y - Y - 8 : inClient ? lineY : lineY * std::max(1, -Y);
      if (offsetY_ == 0) directions.Exclude(sdUp);
    }
    if (directions.Contains(sdDown)) {
      deltaY = panning ? panningAnchor_.Y - Y + 8 : inClient ? -lineY : -lineY * std::max(1, Y - clientHeight);
      // client - range is the lowest offset, so at the bottom the direction is dropped and the
      // timer can end below.
      if (offsetY_ == clientHeight - rangeY_) directions.Exclude(sdDown);
    }
    if (directions.Contains(sdLeft)) {
      deltaX = panning ? panningAnchor_.X - X - 8 : inClient ? lineX : lineX * std::max(1, -X);
      if (offsetX_ == 0) directions.Exclude(sdLeft);
    }
    if (directions.Contains(sdRight)) {
      deltaX = panning ? panningAnchor_.X - X + 8 : inClient ? -lineX : -lineX * std::max(1, X - clientWidth);
      if (offsetX_ == clientWidth - rangeX_) directions.Exclude(sdRight);
    }
    scrollDirections_ = directions;
    if (rubberBand) {
      // Taken before the scroll, because UpdateRubberBand may change selectRect_ and the old
      // outline has to be repainted too.
      const TRect oldBand = NormalizedRect(selectRect_);
      const TRect clip = TRect{0, 0, clientWidth, clientHeight}.Offset(deltaX, deltaY);
      DoSetOffsetXY({offsetX_ + deltaX, offsetY_ + deltaY}, DefaultScrollUpdateFlags, &clip);
      if (UpdateRubberBand()) {
        InvalidateRect(nullptr);
      } else {
        const TRect newBand = NormalizedRect(selectRect_);
        // selectRect_ is in tree coordinates; adding the offsets turns the union of both
        // rectangles into window coordinates.
        const TRect both{std::min(oldBand.Left, newBand.Left) + offsetX_, std::min(oldBand.Top, newBand.Top) + offsetY_,
                         std::max(oldBand.Right, newBand.Right) + offsetX_,
                         std::max(oldBand.Bottom, newBand.Bottom) + offsetY_};
        InvalidateRect(&both);
      }
    } else if (!IsDragTargetActive()) {
      DoSetOffsetXY({offsetX_ + deltaX, offsetY_ + deltaY}, DefaultScrollUpdateFlags);
    }
    UpdateWindow();
  }
  // Panning keeps the timer even without a direction, so that moving out of the dead zone resumes
  // scrolling.
  if (scrollDirections_.Empty() && !panning) {
    StopTimer(ScrollTimer);
    DoStateChange({}, {tsScrolling});
  }
}

// ---- Column widths ----

void TBaseDataTree::DoColumnResize(TColumnIndex Column) {
  if (IsLoading() || !HandleAllocated()) return;
  // Multi-line rows depend on the width: measure them again.
  for (PDataNode n = GetFirstInitialized(); n; n = GetNextInitialized(n))
    if (n->States & vsMultiline) n->States &= static_cast<TDataNodeStates>(~vsHeightMeasured);
  // Needs the new column widths, since the range is computed from them.
  UpdateHorizontalScrollBar(true);
  if (Column >= 0 && header_->Columns().IsColumnIndex(Column)) {
    int left = 0, right = 0;
    header_->Columns().ColumnBounds(Column, left, right);
    // Columns to the right shift with the width, so the repaint reaches to the window's edge. With
    // auto-spanning, text from columns further left may also be affected, hence the whole window.
    const TRect r = AutoOptions().Contains(toAutoSpanColumns) ? TRect{0, 0, ClientWidth(), ClientHeight()}
                                                              : TRect{left, 0, ClientWidth(), ClientHeight()};
    InvalidateRect(&r);
    header_->RepaintHeader(Column);
  }
  // While the user drags the column border, painting happens at once instead of waiting for the
  // next paint message.
  if (header_->States().Contains(hdrTracking)) UpdateWindow();
  if (updateCount_ == 0 && IsDesigning()) UpdateDesigner();
  // Also called for a column index that is not valid; only the repainting above is skipped then.
  if (OnColumnResize) OnColumnResize(*header_, Column);
  // Comes after the handler, so the editor's bounds take in whatever the handler changed.
  if (states_.Contains(tsEditing)) UpdateEditBounds();
}

}  // namespace qym::tree
