// Hints inside the tree: whether a hint shows at the mouse, which one (a
// header column's, a node cell's hint or tool tip, the control's own), where
// it goes and over which area it stays valid.
#include <algorithm>

#include "controls/tree/base_data_tree.h"
#include "controls/tree/string_tree.h"

namespace qym::tree {

namespace {

// The part of a hint before '|'.
std::u16string ShortHint(const std::u16string& hint) { return hint.substr(0, hint.find(u'|')); }

}  // namespace

// Decides whether a hint appears for the cursor position and fills the hint record for it.
// HintShow turns down requests inside the area it last answered for, runs a hit test and, unless
// the tree is busy, takes one branch: header column, plain control hint, node cell or the space
// without a node. Hints for the tree's own window travel through hintData_, and lastHintRect_
// keeps their area until a request outside it is judged. Cell text is produced separately by
// DoGetHint and DoGetTextHint, which start from the control's hint and let OnGetHint change it.
void TBaseDataTree::DoGetHint(PDataNode, TColumnIndex, TDTTooltipLineBreakStyle& LineBreakStyle,
                              std::u16string& HintText) {
  HintText = ControlHint();
  LineBreakStyle = hlbDefault;
}

void TBaseDataTree::DoGetTextHint(PDataNode Node, TColumnIndex Column, TDTTooltipLineBreakStyle& LineBreakStyle,
                                  std::u16string& HintText) {
  // The qualified call stays with the base version. Dispatching to the string tree's override here
  // would fire OnGetHint twice for one text hint.
  TBaseDataTree::DoGetHint(Node, Column, LineBreakStyle, HintText);
}

void TCustomDataStringTree::DoGetHint(PDataNode Node, TColumnIndex Column, TDTTooltipLineBreakStyle& LineBreakStyle,
                                      std::u16string& HintText) {
  TBaseDataTree::DoGetHint(Node, Column, LineBreakStyle, HintText);
  if (!OnGetHint) return;
  int style = LineBreakStyle;
  OnGetHint(*this, Node, Column, style, HintText);
  // The handler sees the style as a plain int, so its answer is clamped to the enum's range before
  // the cast: 7 becomes 2 (hlbForceMultiLine), -1 becomes 0 (hlbDefault).
  LineBreakStyle = static_cast<TDTTooltipLineBreakStyle>(std::clamp(style, 0, 2));
}

void TCustomDataStringTree::DoGetTextHint(PDataNode Node, TColumnIndex Column,
                                          TDTTooltipLineBreakStyle& LineBreakStyle, std::u16string& HintText) {
  TBaseDataTree::DoGetTextHint(Node, Column, LineBreakStyle, HintText);
  if (OnGetHint) {
    int style = LineBreakStyle;
    OnGetHint(*this, Node, Column, style, HintText);
    LineBreakStyle = static_cast<TDTTooltipLineBreakStyle>(std::clamp(style, 0, 2));
  } else {
    // Without a handler the cell's own text replaces the control's hint that the base call put in.
    HintText = GetText(Node, Column);
  }
}

bool TBaseDataTree::HintShow(TTreeHintInfo& HintInfo) {
  // The hint asked for this area stays as it is (a hidden one hidden).
  if (lastHintRect_.Contains(HintInfo.CursorPos)) return false;
  // Two answers are kept apart: result says that a hint shows, allowed that the tree's own window
  // shows it. Only both together publish hintData_.
  bool result = false;
  bool allowed = false;
  THitInfo hit;
  GetHitTestInfoAt(HintInfo.CursorPos.X, HintInfo.CursorPos.Y, true, hit);
  // During an edit only the focused node is barred from hints. This test needs HitNode, so the hit
  // test has to run first.
  const bool showIt = IsEditing() ? hit.HitNode != focusedNode_ : HintFocusAllowed();
  const bool busy = MouseCaptured() || !ControlShowHint() || states_.Contains(tsOLEDragPending) ||
                    states_.Contains(tsOLEDragging) || states_.Contains(tsDrawSelPending) ||
                    states_.Contains(tsDrawSelecting) || states_.Contains(tsScrolling) ||
                    !header_->States().Empty() || !showIt;
  if (!busy) {
    result = true;
    HintInfo.HintStr = u" ";
    TDataTreeColumns& columns = header_->Columns();
    const bool useColumns = columns.Count() > 0;
    if (useColumns && header_->Options().Contains(hoShowHint) &&
        header_->InHeader(HintInfo.CursorPos.X, HintInfo.CursorPos.Y)) {
      const int headerHeight = static_cast<int>(header_->Height());
      int left = 0, right = 0;
      // Column positions do not include the scroll offset: it is subtracted going in and added to
      // the bounds coming out. With offsetX_ -30, a cursor at 40 looks up 70, and a column at 50
      // to 150 gives a rectangle from 20 to 120.
      const TColumnIndex column =
          columns.ColumnAndBoundsAt(HintInfo.CursorPos.X - offsetX_, 0, left, right, false);
      HintInfo.CursorRect = {left + offsetX_, -headerHeight, right + offsetX_, 0};
      HintInfo.HintPos.Y = std::max(HintInfo.HintPos.Y, ClientToScreen({0, HintInfo.CursorRect.Bottom}).Y);
      hit.HitColumn = column;
      hit.HitNode = nullptr;
      // Also guards the index below: a negative column must not reach columns[column].
      if (column < 0 || states_.Contains(tsLeftButtonDown)) {
        result = false;
      } else {
        hintData_.PresetText = columns[column].Hint();
        if (hintData_.PresetText.empty())
          result = false;
        else
          allowed = true;
      }
    } else if (hintMode_ == hmDefault) {
      // allowed stays false here, so no area is remembered and the next request is judged anew.
      HintInfo.HintStr = ShortHint(ControlHint());
    } else if (hit.HitNode && hit.HitColumn >= NoColumn) {
      PDataNode node = hit.HitNode;
      allowed = NodeHintArea(node, hit.HitColumn);
      if (!allowed) {
        result = false;
      } else {
        int left = 0, right = ClientWidth();
        if (hit.HitColumn >= 0) {
          columns.ColumnBounds(hit.HitColumn, left, right);
          left += offsetX_;
          right += offsetX_;
          if (AutoOptions().Contains(toAutoSpanColumns)) {
            // The cell's right edge grows over the empty columns after it and stops at the first
            // one with content: a cell ending at 100, followed by an empty column 60 wide and then
            // a filled one, ends at 160.
            for (TColumnIndex next = columns.NextVisibleColumn(hit.HitColumn);
                 next >= 0 && ColumnIsEmpty(node, next); next = columns.NextVisibleColumn(next))
              right += columns[next].Width();
          }
        }
        // Drops the text left by an earlier header or control hint, which would otherwise be shown
        // in place of the cell's.
        hintData_.PresetText.clear();
        if (hintMode_ == hmTooltip) {
          TRect r;
          if (!(node->States & vsMultiline)) {
            r = GetDisplayRect(node, hit.HitColumn, true, true);
            const TPoint p = HintInfo.CursorPos;
            // A tool tip is for text that is cut off by its cell or the client area. Text from 4
            // to 130 in a cell ending at 100 qualifies; the same text ending at 90 and fully
            // inside the client area does not.
            allowed = r.Contains(p) && p.X >= left && p.X < right &&
                      (r.Right > std::min(ClientWidth(), right) || r.Left < std::max(left, 0) ||
                       r.Bottom > ClientHeight() || r.Top < 0);
          } else {
            // Multi-line text is not tested for being cut off; the cursor on the label is enough.
            allowed = hit.HitPositions.Contains(hpOnLabel);
            if (allowed) r = GetDisplayRect(node, hit.HitColumn, true, false);
          }
          if (allowed) {
            HintInfo.HintPos = ClientToScreen({r.Left, r.Top});
            HintInfo.CursorRect = r;
          } else {
            result = false;
          }
        } else {
          const TRect r = GetDisplayRect(node, hit.HitColumn, false, false);
          HintInfo.CursorRect = {left, r.Top, right, r.Bottom};
          // Moves the hint down if it would cover the cell: a preset of 110 with the cell's bottom
          // at 118 gives 120.
          HintInfo.HintPos.Y = std::max(HintInfo.HintPos.Y, ClientToScreen({0, HintInfo.CursorRect.Bottom}).Y) + 2;
        }
      }
    } else if (hintMode_ == hmHintAndDefault) {
      hintData_.PresetText = ShortHint(ControlHint());
      if (hintData_.PresetText.empty())
        result = false;
      else
        allowed = true;
      hit.HitNode = nullptr;
    } else {
      result = false;
    }
  }
  if (result && allowed) {
    HintInfo.OwnWindow = true;
    hintData_.HintTree = this;
    hintData_.HintColumn = hit.HitColumn;
    hintData_.HintNode = hit.HitNode;
    // The record points into the tree itself, so it is valid only while the tree lives, and the
    // next request may overwrite it.
    HintInfo.HintData = &hintData_;
    lastHintRect_ = HintInfo.CursorRect;
  } else {
    lastHintRect_ = {};
  }
  if (result)
    DoStateChange({tsHint});
  else
    DoStateChange({}, {tsHint});
  return result;
}

bool TBaseDataTree::NodeHintArea(PDataNode, TColumnIndex) { return true; }

// Pause comes in with the caller's delay and keeps it unless one of the two cases here sets it to
// zero.
void TBaseDataTree::HintShowPause(int& Pause) {
  if (hintMode_ == hmTooltip) {
    Pause = 0;
    return;
  }
  TPoint client, screen;
  if (HintWindowGone() && header_->Columns().Count() > 0 && header_->Options().Contains(hoShowHint) &&
      MousePosition(client, screen) && header_->InHeader(client.X, client.Y))
    Pause = 0;
}

}  // namespace qym::tree
