// The tree's keyboard: focus movement and selection with the navigation
// keys, collapsing and expanding, Ctrl-scrolling, select all, the menu key,
// F2 editing, the Space check toggle, Escape, and the incremental search
// that finds the next node whose text begins with what was typed.
#include <algorithm>

#include "controls/tree/base_data_tree.h"

namespace qym::tree {

bool TBaseDataTree::DoKeyAction(uint16_t& CharCode, TShiftState& Shift) {
  bool doDefault = true;
  if (OnKeyAction) OnKeyAction(*this, CharCode, Shift, doDefault);
  return doDefault;
}

int TBaseDataTree::DoIncrementalSearchFor(PDataNode, const std::u16string&) { return 1; }

void TBaseDataTree::KeyDown(uint16_t& Key, TShiftState Shift) {
  if (Key == 0) return;
  // A key after a click on the selected node means the user is not waiting
  // to rename it: the click-and-wait edit does not start.
  if (states_.Contains(tsEditPending) && !IsEditing()) {
    StopTimer(EditTimer);
    DoStateChange({}, {tsEditPending});
  }
  if (!DoKeyAction(Key, Shift)) return;
  if (states_.Contains(tsKeyCheckPending) && Key != keys::Space) {
    DoStateChange({}, {tsKeyCheckPending});
    if (checkNode_) {
      checkNode_->CheckState = UnpressedCheckState(checkNode_->CheckState);
      RepaintNode(checkNode_);
    }
    checkNode_ = nullptr;
  }
  const TDTSelectionOptions selection = SelectionOptions();
  const TDTMiscOptions misc = MiscOptions();
  const bool multi = selection.Contains(toMultiSelect);
  const bool searching = states_.Contains(tsIncrementalSearching);
  TDataTreeColumns& columns = header_->Columns();
  const bool useColumns = columns.Count() > 0;

  switch (Key) {
    case keys::Back:
    case keys::Tab:
    case keys::Prior:
    case keys::Next:
    case keys::End:
    case keys::Home:
    case keys::Left:
    case keys::Up:
    case keys::Right:
    case keys::Down: {
      if (Key == keys::Tab && !(selection.Contains(toExtendedFocus) && useColumns)) return;
      const bool ctrl = Shift.Contains(ssCtrl);
      const bool extend = Shift.Contains(ssShift) && multi && !IsEditing();
      bool rangeSelect =
          (Key == keys::Prior || Key == keys::Next || Key == keys::End || Key == keys::Home) && extend;
      const bool fullRepaint = rangeSelect || selectionCount_ > 1;
      const bool clearSelection = !(!Shift.Empty() && (!misc.Contains(toGridExtensions) || Shift.Contains(ssShift)) &&
                                    multi && Key != keys::Back && Key != keys::Tab);
      PDataNode oldFocus = focusedNode_;
      if (!oldFocus && !Shift.Empty()) oldFocus = GetFirstVisible();
      if (!rangeAnchor_) rangeAnchor_ = selectionCount_ > 0 ? GetFirstSelected() : GetFirst();
      const auto focusTo = [&](PDataNode node) {
        if (node) FocusNodeAndColumn(node, focusedColumn_);
      };
      switch (Key) {
        case keys::Back:
          if (searching) {
            DoStateChange({tsIncrementalSearchPending});
            Key = 0;
            return;
          }
          if (focusedNode_ && focusedNode_->Parent != root_) focusTo(focusedNode_->Parent);
          break;
        case keys::Tab: {
          if (!focusedNode_) break;
          const bool back = Shift.Contains(ssShift);
          PDataNode node = focusedNode_;
          TColumnIndex column = focusedColumn_;
          for (;;) {
            column = back ? columns.PreviousVisibleColumn(column) : columns.NextVisibleColumn(column);
            if (column < 0) {
              node = back ? GetPreviousVisible(node) : GetNextVisible(node);
              if (!node) break;
              column = back ? columns.LastVisibleColumn() : columns.FirstVisibleColumn();
            }
            if (DoFocusChanging(focusedNode_, node, focusedColumn_, column)) {
              FocusNodeAndColumn(node, column);
              break;
            }
          }
          break;
        }
        case keys::Prior:
          if (ctrl) {
            SetOffsetY(offsetY_ + ClientHeight());
          } else {
            PDataNode node = focusedNode_;
            if (!node) {
              node = GetFirstVisible();
            } else {
              int sum = 0;
              for (PDataNode previous = GetPreviousVisible(node); previous;
                   previous = GetPreviousVisible(node)) {
                if (sum + static_cast<int>(GetNodeHeight(node)) >= ClientHeight()) break;
                sum += static_cast<int>(GetNodeHeight(node));
                node = previous;
              }
            }
            focusTo(node);
          }
          break;
        case keys::Next:
          if (ctrl) {
            SetOffsetY(offsetY_ - ClientHeight());
          } else {
            PDataNode node = focusedNode_;
            if (!node) {
              node = GetLastVisible();
            } else {
              int sum = 0;
              for (PDataNode next = GetNextVisible(node); next; next = GetNextVisible(node)) {
                sum += static_cast<int>(GetNodeHeight(node));
                if (sum >= ClientHeight()) break;
                node = next;
              }
            }
            focusTo(node);
          }
          break;
        case keys::Home:
        case keys::End: {
          const bool home = Key == keys::Home;
          PDataNode target = home ? GetFirstVisible() : GetLastVisible();
          TColumnIndex column = NoColumn;
          if (useColumns) {
            column = home ? columns.FirstVisibleColumn() : columns.LastVisibleColumn();
            while (column >= 0 && !DoFocusChanging(focusedNode_, target, focusedColumn_, column))
              column = home ? columns.NextVisibleColumn(column) : columns.PreviousVisibleColumn(column);
            if (column < 0) break;
          }
          if (Shift == TShiftState{ssCtrl} && !misc.Contains(toGridExtensions)) {
            if (target)
              ScrollIntoView(target, selection.Contains(toCenterScrollIntoView),
                             !AutoOptions().Contains(toDisableAutoscrollOnFocus));
            SetOffsetX(home ? 0 : -2147483647);
            break;
          }
          if (!misc.Contains(toGridExtensions) || ctrl) focusTo(target);
          if (misc.Contains(toGridExtensions) && !selection.Contains(toFullRowSelect))
            FocusNodeAndColumn(focusedNode_, column);
          break;
        }
        case keys::Left:
          if (ctrl) {
            SetOffsetX(offsetX_ + static_cast<int>(indent_));
          } else if (selection.Contains(toExtendedFocus) && misc.Contains(toGridExtensions) && useColumns &&
                     columns.PreviousVisibleColumn(focusedColumn_) >= 0) {
            FocusNodeAndColumn(focusedNode_, columns.PreviousVisibleColumn(focusedColumn_));
          } else if (focusedNode_) {
            if ((focusedNode_->States & vsExpanded) && (focusedNode_->States & vsHasChildren) &&
                focusedNode_->ChildCount > 0 && Shift.Empty()) {
              ToggleNode(focusedNode_);
            } else if (focusedNode_->Parent != root_) {
              PDataNode parent = focusedNode_->Parent;
              if (extend) {
                if (focusedNode_ != parent->FirstChild)
                  rangeSelect = true;
                else if (ComparePositions(parent, rangeAnchor_) > 0)
                  RemoveFromSelection(focusedNode_);
              }
              focusTo(parent);
            }
          } else {
            focusTo(GetFirstVisible());
          }
          break;
        case keys::Right:
          if (ctrl) {
            SetOffsetX(offsetX_ - static_cast<int>(indent_));
          } else if (selection.Contains(toExtendedFocus) && misc.Contains(toGridExtensions) && useColumns &&
                     columns.NextVisibleColumn(focusedColumn_) >= 0) {
            FocusNodeAndColumn(focusedNode_, columns.NextVisibleColumn(focusedColumn_));
          } else if (focusedNode_) {
            if (!(focusedNode_->States & vsExpanded) && (focusedNode_->States & vsHasChildren) && Shift.Empty()) {
              ToggleNode(focusedNode_);
            } else if (PDataNode child = GetFirstVisibleChild(focusedNode_)) {
              if (extend && ComparePositions(child, rangeAnchor_) < 0) RemoveFromSelection(focusedNode_);
              focusTo(child);
            }
          } else {
            focusTo(GetFirstVisible());
          }
          break;
        case keys::Up:
        case keys::Down: {
          const bool up = Key == keys::Up;
          if (ctrl) {
            SetOffsetY(offsetY_ + (up ? 1 : -1) * static_cast<int>(defaultNodeHeight_));
            break;
          }
          PDataNode target = focusedNode_ ? (up ? GetPreviousVisible(focusedNode_) : GetNextVisible(focusedNode_))
                                          : (up ? GetLastVisible() : GetFirstVisible());
          if (target) {
            if (IsEditing()) EndEditNode();
            if (extend && oldFocus && rangeAnchor_) {
              const int order = ComparePositions(oldFocus, rangeAnchor_);
              if ((up && order > 0) || (!up && order < 0)) RemoveFromSelection(focusedNode_);
            }
            if (focusedColumn_ == NoColumn && useColumns) focusedColumn_ = header_->MainColumn();
            focusTo(target);
          } else if (focusedNode_) {
            InvalidateNode(focusedNode_);
          }
          break;
        }
        default:
          break;
      }
      // The selection follows the focus.
      bool cleared = false;
      if (clearSelection && !(focusedNode_ == oldFocus && selectionCount_ == 1)) {
        ClearSelection();
        cleared = true;
      }
      if (Shift.Empty() && focusedNode_) {
        rangeAnchor_ = focusedNode_;
        lastSelectionLevel_ = static_cast<int32_t>(GetNodeLevel(focusedNode_));
      }
      if (rangeSelect && oldFocus && focusedNode_) ToggleSelection(oldFocus, focusedNode_);
      if (focusedNode_ && (cleared || focusedNode_ != oldFocus) && !(focusedNode_->States & vsSelected))
        AddToSelection(focusedNode_);
      if (fullRepaint) Invalidate();
      Key = 0;
      return;
    }
    default:
      break;
  }

  Key = PadKeyOf(Key);
  switch (Key) {
    case keys::Escape:
      if (states_.Contains(tsDrawSelPending) || states_.Contains(tsDrawSelecting)) {
        DoStateChange({}, {tsDrawSelPending, tsDrawSelecting});
        SetMouseCapture(false);
        Invalidate();
      } else if (IsEditing()) {
        CancelEditNode();
      }
      return;
    case keys::Space:
      if (misc.Contains(toCheckSupport) && focusedNode_ && focusedNode_->CheckType != ctNone) {
        if (StartPendingCheck(focusedNode_, tsKeyCheckPending)) RepaintNode(focusedNode_);
        return;
      }
      break;
    case keys::A:
      if (Shift.Contains(ssCtrl)) {
        SelectAll(true);
        return;
      }
      break;
    case keys::Apps:
      PopupMenuAtFocusedNode();
      return;
    case keys::Multiply:
      if (!searching) {
        if (focusedNode_) FullExpand(focusedNode_);
        return;
      }
      break;
    case keys::Add:
      if (!searching) {
        if (Shift.Contains(ssCtrl) && Shift.Contains(ssShift))
          FullExpand();
        else if (Shift.Contains(ssCtrl))
          header_->FitColumnsToContent(false);
        else if (focusedNode_ && !(focusedNode_->States & vsExpanded))
          ToggleNode(focusedNode_);
        return;
      }
      break;
    case keys::Subtract:
      if (!searching) {
        if (Shift.Contains(ssCtrl) && Shift.Contains(ssShift))
          FullCollapse();
        else if (Shift.Contains(ssCtrl))
          header_->RestoreColumnWidths();
        else if (focusedNode_ && (focusedNode_->States & vsExpanded))
          ToggleNode(focusedNode_);
        return;
      }
      break;
    case keys::Divide:
      if (!searching) {
        if (focusedNode_) FullCollapse(focusedNode_);
        return;
      }
      break;
    case keys::F2:
      if (Shift.Empty() && focusedNode_ && CanEdit(focusedNode_, focusedColumn_)) {
        editColumn_ = focusedColumn_;
        DoEdit();
      }
      return;
    default:
      break;
  }
  if (Shift.Contains(ssAlt) || Shift.Contains(ssCtrl) || Key < 32) return;
  // A printable key: the character it makes feeds the search.
  DoStateChange({tsIncrementalSearchPending});
}

void TBaseDataTree::KeyPress(char16_t Char) {
  if (!states_.Contains(tsIncrementalSearchPending)) return;
  DoStateChange({}, {tsIncrementalSearchPending});
  HandleIncrementalSearch(Char);
}

void TBaseDataTree::KeyUp(uint16_t Key, TShiftState) {
  if (Key != keys::Space || !states_.Contains(tsKeyCheckPending)) return;
  DoStateChange({}, {tsKeyCheckPending});
  PDataNode node = checkNode_;
  checkNode_ = nullptr;
  if (!node) return;
  if (node == focusedNode_) DoCheckClick(node, pendingCheckState_);
  node->CheckState = UnpressedCheckState(node->CheckState);
  InvalidateNode(node);
}

void TBaseDataTree::HandleIncrementalSearch(char16_t CharCode) {
  StopTimer(SearchTimer);
  if (incrementalSearch_ == isNone) return;
  if (CharCode != 0) {
    DoStateChange({tsIncrementalSearching});
    const char16_t newChar = CharCode;
    const bool isBackspace = newChar == 8;
    if (!(isBackspace && searchBuffer_.size() <= 1)) {
      PDataNode start = nullptr;
      if (incrementalSearchStart_ == ssLastHit)
        start = lastSearchNode_;
      else if (incrementalSearchStart_ == ssFocusedNode)
        start = focusedNode_;
      if (start && incrementalSearch_ == isInitializedOnly && !(start->States & vsInitialized)) start = nullptr;
      if (start && incrementalSearch_ == isVisibleOnly && !FullyVisible(start)) start = nullptr;
      bool forward = incrementalSearchDirection_ == sdForward;
      if (isBackspace) forward = !forward;
      const bool sameChar = searchBuffer_.size() == 1 && !isBackspace && newChar == searchBuffer_[0] && start &&
                            DoIncrementalSearchFor(start, searchBuffer_ + newChar) != 0;
      const auto step = [&](PDataNode n) -> PDataNode {
        switch (incrementalSearch_) {
          case isInitializedOnly:
            if (forward) return GetNextInitialized(n);
            for (PDataNode p = GetPreviousNoInit(n); p; p = GetPreviousNoInit(p))
              if (p->States & vsInitialized) return p;
            return nullptr;
          case isVisibleOnly:
            return forward ? GetNextVisible(n) : GetPreviousVisible(n);
          default:
            return forward ? GetNext(n) : GetPrevious(n);
        }
      };
      const auto first = [&]() -> PDataNode {
        switch (incrementalSearch_) {
          case isInitializedOnly: {
            if (forward) return GetFirstInitialized();
            for (PDataNode p = GetLastNoInit(); p; p = GetPreviousNoInit(p))
              if (p->States & vsInitialized) return p;
            return nullptr;
          }
          case isVisibleOnly:
            return forward ? GetFirstVisible() : GetLastVisible();
          default:
            return forward ? GetFirst() : GetLast();
        }
      };
      PDataNode begin;
      if (searchBuffer_.empty() || !start || sameChar || isBackspace) {
        begin = start ? step(start) : nullptr;
        if (!begin) begin = first();
      } else {
        begin = start;
      }
      std::u16string searchText;
      if (sameChar)
        searchText = searchBuffer_;
      else if (isBackspace)
        searchText = searchBuffer_.substr(0, searchBuffer_.size() - 1);
      else
        searchText = searchBuffer_ + newChar;
      PDataNode hit = nullptr;
      PDataNode run = begin;
      PDataNode stoppedAt = nullptr;
      while (run) {
        if (DoIncrementalSearchFor(run, searchText) == 0) {
          hit = run;
          break;
        }
        PDataNode next = step(run);
        if (!next) {
          if (!start) {
            stoppedAt = run;
            break;
          }
          next = first();
        }
        if (next == start) {
          stoppedAt = next;
          break;
        }
        run = next;
      }
      if (hit) {
        ClearSelection();
        searchBuffer_ = searchText;
        lastSearchNode_ = hit;
        FocusNodeAndColumn(hit, focusedColumn_);
        AddToSelection(hit);
      } else if (!stoppedAt || DoIncrementalSearchFor(stoppedAt, searchText) != 0) {
        DoBeep();
      }
    }
  }
  SetTimer(SearchTimer, incrementalSearchTimeout_);
}

void TBaseDataTree::SearchTimerExpired() {
  DoStateChange({}, {tsIncrementalSearching});
  StopTimer(SearchTimer);
  searchBuffer_.clear();
  lastSearchNode_ = nullptr;
}

}  // namespace qym::tree
