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

// The keys that move the focus, each with its handler, and the command keys.
// A move runs between what every move shares: the anchor of a range and,
// afterwards, the selection that follows the focus.
struct TBaseDataTree::TKeyHandlers {
  // What a move of the focus knows of the key and the tree before it.
  struct TMove {
    uint16_t& key;
    TShiftState shift;
    TDTSelectionOptions selection;
    TDTMiscOptions misc;
    TDataTreeColumns& columns;
    bool useColumns;
    bool searching;
    bool ctrl;
    // Shift held with multiple selection, not while editing.
    bool extend;
    // The nodes between the old and the new focus are selected.
    bool rangeSelect;
    PDataNode oldFocus;
  };
  // A move; false when the key was taken before the focus moved.
  using MoveHandler = bool (*)(TBaseDataTree& tree, TMove& move);
  // A command; false when the key goes on to the incremental search.
  using CommandHandler = bool (*)(TBaseDataTree& tree, TShiftState shift, bool searching);
  struct TMoveKey {
    uint16_t key;
    MoveHandler handler;
  };
  struct TCommandKey {
    uint16_t key;
    CommandHandler handler;
  };

  static void FocusTo(TBaseDataTree& t, PDataNode node) {
    if (node) t.FocusNodeAndColumn(node, t.focusedColumn_);
  }

  // ---- moves

  // Backspace: to the parent; while searching, the search takes it.
  static bool Back(TBaseDataTree& t, TMove& m) {
    if (m.searching) {
      t.DoStateChange({tsIncrementalSearchPending});
      m.key = 0;
      return false;
    }
    if (t.focusedNode_ && t.focusedNode_->Parent != t.root_) FocusTo(t, t.focusedNode_->Parent);
    return true;
  }

  // Tab and Shift+Tab: the next (previous) cell the tree lets the focus
  // into, row by row.
  static bool Tab(TBaseDataTree& t, TMove& m) {
    if (!t.focusedNode_) return true;
    const bool back = m.shift.Contains(ssShift);
    PDataNode node = t.focusedNode_;
    TColumnIndex column = t.focusedColumn_;
    for (;;) {
      column = back ? m.columns.PreviousVisibleColumn(column) : m.columns.NextVisibleColumn(column);
      if (column < 0) {
        node = back ? t.GetPreviousVisible(node) : t.GetNextVisible(node);
        if (!node) break;
        column = back ? m.columns.LastVisibleColumn() : m.columns.FirstVisibleColumn();
      }
      if (t.DoFocusChanging(t.focusedNode_, node, t.focusedColumn_, column)) {
        t.FocusNodeAndColumn(node, column);
        break;
      }
    }
    return true;
  }

  // Page Up and Page Down: a page of rows (with Ctrl the view scrolls).
  static bool PageUp(TBaseDataTree& t, TMove& m) {
    if (m.ctrl) {
      t.SetOffsetY(t.offsetY_ + t.ClientHeight());
      return true;
    }
    PDataNode node = t.focusedNode_;
    if (!node) {
      node = t.GetFirstVisible();
    } else {
      int sum = 0;
      for (PDataNode previous = t.GetPreviousVisible(node); previous; previous = t.GetPreviousVisible(node)) {
        if (sum + static_cast<int>(t.GetNodeHeight(node)) >= t.ClientHeight()) break;
        sum += static_cast<int>(t.GetNodeHeight(node));
        node = previous;
      }
    }
    FocusTo(t, node);
    return true;
  }

  static bool PageDown(TBaseDataTree& t, TMove& m) {
    if (m.ctrl) {
      t.SetOffsetY(t.offsetY_ - t.ClientHeight());
      return true;
    }
    PDataNode node = t.focusedNode_;
    if (!node) {
      node = t.GetLastVisible();
    } else {
      int sum = 0;
      for (PDataNode next = t.GetNextVisible(node); next; next = t.GetNextVisible(node)) {
        sum += static_cast<int>(t.GetNodeHeight(node));
        if (sum >= t.ClientHeight()) break;
        node = next;
      }
    }
    FocusTo(t, node);
    return true;
  }

  // Home and End: the first (last) row and the first (last) cell the tree
  // lets the focus into; Ctrl alone only scrolls there.
  static bool HomeEnd(TBaseDataTree& t, TMove& m) {
    const bool home = m.key == keys::Home;
    PDataNode target = home ? t.GetFirstVisible() : t.GetLastVisible();
    TColumnIndex column = NoColumn;
    if (m.useColumns) {
      column = home ? m.columns.FirstVisibleColumn() : m.columns.LastVisibleColumn();
      while (column >= 0 && !t.DoFocusChanging(t.focusedNode_, target, t.focusedColumn_, column))
        column = home ? m.columns.NextVisibleColumn(column) : m.columns.PreviousVisibleColumn(column);
      if (column < 0) return true;
    }
    if (m.shift == TShiftState{ssCtrl} && !m.misc.Contains(toGridExtensions)) {
      if (target)
        t.ScrollIntoView(target, m.selection.Contains(toCenterScrollIntoView),
                         !t.AutoOptions().Contains(toDisableAutoscrollOnFocus));
      t.SetOffsetX(home ? 0 : -2147483647);
      return true;
    }
    if (!m.misc.Contains(toGridExtensions) || m.ctrl) FocusTo(t, target);
    if (m.misc.Contains(toGridExtensions) && !m.selection.Contains(toFullRowSelect))
      t.FocusNodeAndColumn(t.focusedNode_, column);
    return true;
  }

  // Left: the previous cell in a grid, else collapses the node or goes to
  // its parent; Ctrl scrolls.
  static bool Left(TBaseDataTree& t, TMove& m) {
    PDataNode focused = t.focusedNode_;
    if (m.ctrl) {
      t.SetOffsetX(t.offsetX_ + static_cast<int>(t.indent_));
    } else if (m.selection.Contains(toExtendedFocus) && m.misc.Contains(toGridExtensions) && m.useColumns &&
               m.columns.PreviousVisibleColumn(t.focusedColumn_) >= 0) {
      t.FocusNodeAndColumn(focused, m.columns.PreviousVisibleColumn(t.focusedColumn_));
    } else if (!focused) {
      FocusTo(t, t.GetFirstVisible());
    } else if ((focused->States & vsExpanded) && (focused->States & vsHasChildren) && focused->ChildCount > 0 &&
               m.shift.Empty()) {
      t.ToggleNode(focused);
    } else if (focused->Parent != t.root_) {
      PDataNode parent = focused->Parent;
      if (m.extend) {
        if (focused != parent->FirstChild)
          m.rangeSelect = true;
        else if (t.ComparePositions(parent, t.rangeAnchor_) > 0)
          t.RemoveFromSelection(focused);
      }
      FocusTo(t, parent);
    }
    return true;
  }

  // Right: the next cell in a grid, else expands the node or goes to its
  // first child; Ctrl scrolls.
  static bool Right(TBaseDataTree& t, TMove& m) {
    PDataNode focused = t.focusedNode_;
    if (m.ctrl) {
      t.SetOffsetX(t.offsetX_ - static_cast<int>(t.indent_));
    } else if (m.selection.Contains(toExtendedFocus) && m.misc.Contains(toGridExtensions) && m.useColumns &&
               m.columns.NextVisibleColumn(t.focusedColumn_) >= 0) {
      t.FocusNodeAndColumn(focused, m.columns.NextVisibleColumn(t.focusedColumn_));
    } else if (!focused) {
      FocusTo(t, t.GetFirstVisible());
    } else if (!(focused->States & vsExpanded) && (focused->States & vsHasChildren) && m.shift.Empty()) {
      t.ToggleNode(focused);
    } else if (PDataNode child = t.GetFirstVisibleChild(focused)) {
      if (m.extend && t.ComparePositions(child, t.rangeAnchor_) < 0) t.RemoveFromSelection(focused);
      FocusTo(t, child);
    }
    return true;
  }

  // Up and Down: the row above (below), ending an edit; Ctrl scrolls a row.
  static bool UpDown(TBaseDataTree& t, TMove& m) {
    const bool up = m.key == keys::Up;
    if (m.ctrl) {
      t.SetOffsetY(t.offsetY_ + (up ? 1 : -1) * static_cast<int>(t.defaultNodeHeight_));
      return true;
    }
    PDataNode focused = t.focusedNode_;
    PDataNode target = focused ? (up ? t.GetPreviousVisible(focused) : t.GetNextVisible(focused))
                               : (up ? t.GetLastVisible() : t.GetFirstVisible());
    if (!target) {
      if (focused) t.InvalidateNode(focused);
      return true;
    }
    if (t.IsEditing()) t.EndEditNode();
    if (m.extend && m.oldFocus && t.rangeAnchor_) {
      const int order = t.ComparePositions(m.oldFocus, t.rangeAnchor_);
      if ((up && order > 0) || (!up && order < 0)) t.RemoveFromSelection(t.focusedNode_);
    }
    if (t.focusedColumn_ == NoColumn && m.useColumns) t.focusedColumn_ = t.header_->MainColumn();
    FocusTo(t, target);
    return true;
  }

  static constexpr TMoveKey kMoves[] = {
      {keys::Back, Back},        {keys::Tab, Tab},   {keys::Prior, PageUp}, {keys::Next, PageDown},
      {keys::Home, HomeEnd},     {keys::End, HomeEnd}, {keys::Left, Left},  {keys::Right, Right},
      {keys::Up, UpDown},        {keys::Down, UpDown},
  };

  // Runs the move of a navigation key; the selection follows the focus.
  static void Move(TBaseDataTree& t, MoveHandler handler, uint16_t& key, TShiftState shift) {
    const TDTSelectionOptions selection = t.SelectionOptions();
    const TDTMiscOptions misc = t.MiscOptions();
    TDataTreeColumns& columns = t.header_->Columns();
    const bool multi = selection.Contains(toMultiSelect);
    const bool useColumns = columns.Count() > 0;
    if (key == keys::Tab && !(selection.Contains(toExtendedFocus) && useColumns)) return;
    const bool extend = shift.Contains(ssShift) && multi && !t.IsEditing();
    const bool pageKey = key == keys::Prior || key == keys::Next || key == keys::End || key == keys::Home;
    TMove m{key,         shift,     selection, misc, columns, useColumns, t.states_.Contains(tsIncrementalSearching),
            shift.Contains(ssCtrl), extend, pageKey && extend, t.focusedNode_};
    const bool fullRepaint = m.rangeSelect || t.selectionCount_ > 1;
    const bool clearSelection = !(!shift.Empty() && (!misc.Contains(toGridExtensions) || shift.Contains(ssShift)) &&
                                  multi && key != keys::Back && key != keys::Tab);
    if (!m.oldFocus && !shift.Empty()) m.oldFocus = t.GetFirstVisible();
    if (!t.rangeAnchor_) t.rangeAnchor_ = t.selectionCount_ > 0 ? t.GetFirstSelected() : t.GetFirst();
    if (!handler(t, m)) return;
    bool cleared = false;
    if (clearSelection && !(t.focusedNode_ == m.oldFocus && t.selectionCount_ == 1)) {
      t.ClearSelection();
      cleared = true;
    }
    if (shift.Empty() && t.focusedNode_) {
      t.rangeAnchor_ = t.focusedNode_;
      t.lastSelectionLevel_ = static_cast<int32_t>(t.GetNodeLevel(t.focusedNode_));
    }
    if (m.rangeSelect && m.oldFocus && t.focusedNode_) t.ToggleSelection(m.oldFocus, t.focusedNode_);
    if (t.focusedNode_ && (cleared || t.focusedNode_ != m.oldFocus) && !(t.focusedNode_->States & vsSelected))
      t.AddToSelection(t.focusedNode_);
    if (fullRepaint) t.Invalidate();
    key = 0;
  }

  // ---- commands

  // Escape: ends a rubber band, else cancels an edit.
  static bool Escape(TBaseDataTree& t, TShiftState, bool) {
    if (t.states_.Contains(tsDrawSelPending) || t.states_.Contains(tsDrawSelecting)) {
      t.DoStateChange({}, {tsDrawSelPending, tsDrawSelecting});
      t.SetMouseCapture(false);
      t.Invalidate();
    } else if (t.IsEditing()) {
      t.CancelEditNode();
    }
    return true;
  }

  // Space: presses the focused node's check box (released on key up).
  static bool Space(TBaseDataTree& t, TShiftState, bool) {
    PDataNode focused = t.focusedNode_;
    if (!t.MiscOptions().Contains(toCheckSupport) || !focused || focused->CheckType == ctNone) return false;
    if (t.StartPendingCheck(focused, tsKeyCheckPending)) t.RepaintNode(focused);
    return true;
  }

  // Ctrl+A: selects every node.
  static bool SelectAll(TBaseDataTree& t, TShiftState shift, bool) {
    if (!shift.Contains(ssCtrl)) return false;
    t.SelectAll(true);
    return true;
  }

  // The menu key: the popup menu at the focused node.
  static bool Apps(TBaseDataTree& t, TShiftState, bool) {
    t.PopupMenuAtFocusedNode();
    return true;
  }

  // The keypad's *, +, - and / expand and collapse (Ctrl: the columns;
  // Ctrl+Shift: the whole tree); while searching they are typed.
  static bool ExpandAll(TBaseDataTree& t, TShiftState, bool searching) {
    if (searching) return false;
    if (t.focusedNode_) t.FullExpand(t.focusedNode_);
    return true;
  }

  static bool Expand(TBaseDataTree& t, TShiftState shift, bool searching) {
    if (searching) return false;
    if (shift.Contains(ssCtrl) && shift.Contains(ssShift))
      t.FullExpand();
    else if (shift.Contains(ssCtrl))
      t.header_->FitColumnsToContent(false);
    else if (t.focusedNode_ && !(t.focusedNode_->States & vsExpanded))
      t.ToggleNode(t.focusedNode_);
    return true;
  }

  static bool Collapse(TBaseDataTree& t, TShiftState shift, bool searching) {
    if (searching) return false;
    if (shift.Contains(ssCtrl) && shift.Contains(ssShift))
      t.FullCollapse();
    else if (shift.Contains(ssCtrl))
      t.header_->RestoreColumnWidths();
    else if (t.focusedNode_ && (t.focusedNode_->States & vsExpanded))
      t.ToggleNode(t.focusedNode_);
    return true;
  }

  static bool CollapseAll(TBaseDataTree& t, TShiftState, bool searching) {
    if (searching) return false;
    if (t.focusedNode_) t.FullCollapse(t.focusedNode_);
    return true;
  }

  // F2: edits the focused cell.
  static bool Edit(TBaseDataTree& t, TShiftState shift, bool) {
    if (shift.Empty() && t.focusedNode_ && t.CanEdit(t.focusedNode_, t.focusedColumn_)) {
      t.editColumn_ = t.focusedColumn_;
      t.DoEdit();
    }
    return true;
  }

  // F1: the help of the focused node (asked of it and its parents), else
  // the control's own.
  static bool Help(TBaseDataTree& t, TShiftState shift, bool) {
    if (!shift.Empty()) return false;
    t.ShowHelp(t.FocusedHelpContext());
    return true;
  }

  static constexpr TCommandKey kCommands[] = {
      {keys::Escape, Escape},        {keys::Space, Space},   {keys::A, SelectAll},
      {keys::Apps, Apps},            {keys::Multiply, ExpandAll}, {keys::Add, Expand},
      {keys::Subtract, Collapse},    {keys::Divide, CollapseAll}, {keys::F1, Help},
      {keys::F2, Edit},
  };
};

int TBaseDataTree::FocusedHelpContext() {
  int context = 0;
  if (!OnGetHelpContext) return 0;
  for (PDataNode run = focusedNode_; run && run != root_ && context <= 0; run = run->Parent)
    OnGetHelpContext(*this, run, 0, context);
  return context > 0 ? context : 0;
}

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
  for (const TKeyHandlers::TMoveKey& move : TKeyHandlers::kMoves)
    if (move.key == Key) {
      TKeyHandlers::Move(*this, move.handler, Key, Shift);
      return;
    }
  Key = PadKeyOf(Key);
  const bool searching = states_.Contains(tsIncrementalSearching);
  for (const TKeyHandlers::TCommandKey& command : TKeyHandlers::kCommands)
    if (command.key == Key && command.handler(*this, Shift, searching)) return;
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
