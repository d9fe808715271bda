/*
 * Stores changes to a tree's behaviour switches, colours and scroll-bar settings and makes the
 * owning tree react to them. A typical setter returns early when nothing changed, stores the new
 * value, and then asks the tree for a repaint, new bitmaps or a new window, depending on what
 * changed. Window-related reactions are usually skipped while the tree is loading or has no
 * handle, yet the value is kept. Copying option sets between objects reuses the setters, so the
 * target's tree reacts as it would to direct changes, whereas colours are copied as one block.
 */
#include "controls/tree/tree_options.h"

#include <string_view>

#include "controls/tree/base_data_tree.h"
#include "controls/tree/tree_header.h"

namespace qym::tree {

namespace {

// True when the member was switched in either direction. Callers that care about one direction
// test Contains on both sets instead.
template <typename S, typename E>
bool Changed(S a, S b, E e) {
  return a.Contains(e) != b.Contains(e);
}

// Member names of the option sets in ordinal order (the names form data
// uses), for reading the older option format.
constexpr std::string_view kPaintNames[] = {
    "HideFocusRect",  "HideSelection",      "HotTrack",          "PopupMode",         "ShowBackground",
    "ShowButtons",    "ShowDropmark",       "ShowHorzGridLines", "ShowRoot",          "ShowTreeLines",
    "ShowVertGridLines", "ThemeAware",      "UseBlendedImages",  "GhostedIfUnfocused", "FullVertGridLines",
    "AlwaysHideSelection", "UseBlendedSelection", "StaticBackground"};
// A name's position here becomes its bit number in TakeName, so this and the neighbouring tables
// must follow their enums member for member.
constexpr std::string_view kAnimationNames[] = {"AnimatedToggle"};
constexpr std::string_view kAutoNames[] = {"AutoDropExpand",        "AutoExpand",        "AutoScroll",
                                           "AutoScrollOnExpand",    "AutoSort",          "AutoSpanColumns",
                                           "AutoTristateTracking",  "AutoHideButtons",   "AutoDeleteMovedNodes",
                                           "DisableAutoscrollOnFocus", "AutoChangeScale", "AutoFreeOnCollapse",
                                           "DisableAutoscrollOnEdit"};
constexpr std::string_view kSelectionNames[] = {"DisableDrawSelection", "ExtendedFocus",        "FullRowSelect",
                                                "LevelSelectConstraint", "MiddleClickSelect",   "MultiSelect",
                                                "RightClickSelect",     "SiblingSelectConstraint",
                                                "CenterScrollIntoView", "SimpleDrawSelection"};
constexpr std::string_view kMiscNames[] = {"AcceptOLEDrop", "CheckSupport", "Editable",       "FullRepaintOnResize",
                                           "GridExtensions", "InitOnSave",  "ReportMode",     "ToggleOnDblClick",
                                           "WheelPanning",  "ReadOnly",     "VariableNodeHeight", "FullRowDrag"};

// Looks for an exact, case-sensitive match and adds the member whose ordinal is the table index.
// "ShowRoot" sits at index 8 of kPaintNames, so it adds 1 << 8 = 256, the bit of toShowRoot. On a
// miss the set is left as it was, which lets the caller try table after table.
template <typename S, size_t N>
bool TakeName(std::string_view name, const std::string_view (&names)[N], S& set) {
  for (size_t i = 0; i < N; ++i)
    if (names[i] == name) {
      set = set + S::FromBits(static_cast<typename S::StorageType>(1u << i));
      return true;
    }
  return false;
}

}  // namespace

// ---- Option sets ----

TCustomDataTreeOptions::TCustomDataTreeOptions(TBaseDataTree& owner) : owner_(&owner) {}

// Going through the setters means the target's own tree repaints, clears its selection or
// recreates its window as needed; a set that already matches causes nothing.
void TCustomDataTreeOptions::AssignTo(TCustomDataTreeOptions& dest) const {
  dest.SetPaintOptions(paintOptions_);
  dest.SetAnimationOptions(animationOptions_);
  dest.SetAutoOptions(autoOptions_);
  dest.SetSelectionOptions(selectionOptions_);
  dest.SetMiscOptions(miscOptions_);
}

void TCustomDataTreeOptions::SetPaintOptions(TDTPaintOptions value) {
  if (paintOptions_ == value) return;
  // The old set is kept because the reaction depends on which member changed, not just on the new
  // value.
  TDTPaintOptions old = paintOptions_;
  paintOptions_ = value;
  TBaseDataTree& tree = *owner_;
  // While loading or without a handle, the new set is stored but neither the tsUseThemes state nor
  // the bitmaps are touched here.
  if (tree.IsLoading() || !tree.HandleAllocated()) return;
  if (Changed(old, value, toThemeAware)) {
    // Being theme aware is not enough: tsUseThemes is entered only if themes are enabled as well,
    // and is left otherwise.
    if (value.Contains(toThemeAware) && tree.ThemesEnabled())
      tree.DoStateChange({tsUseThemes});
    else
      tree.DoStateChange({}, {tsUseThemes});
    // The theme state is settled first, then the bitmaps are prepared, and the redraw comes last
    // so that it finds both up to date.
    tree.PrepareBitmaps(true, false);
    tree.RedrawWindowAndFrame();
  } else {
    tree.Invalidate();
  }
}

void TCustomDataTreeOptions::SetAnimationOptions(TDTAnimationOptions value) { animationOptions_ = value; }

void TCustomDataTreeOptions::SetAutoOptions(TDTAutoOptions value) {
  if (autoOptions_ == value) return;
  TDTAutoOptions old = autoOptions_;
  autoOptions_ = value;
  TBaseDataTree& tree = *owner_;
  // Column spanning is the one automatic option that triggers a repaint here; the others are
  // simply stored.
  if (Changed(old, value, toAutoSpanColumns) && !tree.IsLoading() && tree.HandleAllocated()) tree.Invalidate();
}

void TCustomDataTreeOptions::SetSelectionOptions(TDTSelectionOptions value) {
  if (selectionOptions_ == value) return;
  TDTSelectionOptions old = selectionOptions_;
  selectionOptions_ = value;
  TBaseDataTree& tree = *owner_;
  // A selection made under other rules may not fit the new ones. Switching multi-selection either
  // way clears it, while a level or sibling constraint clears it only when added, since removing
  // one cannot make an existing selection invalid. This happens even while loading or without a
  // handle.
  if (Changed(old, value, toMultiSelect) ||
      (value.Contains(toLevelSelectConstraint) && !old.Contains(toLevelSelectConstraint)) ||
      (value.Contains(toSiblingSelectConstraint) && !old.Contains(toSiblingSelectConstraint)))
    tree.ClearSelection();
  // Without extended focus the focused column is the main column. This branch covers the case that
  // also needs a repaint: the option was just removed, a column above 0 had the focus and a window
  // exists.
  if (old.Contains(toExtendedFocus) && !value.Contains(toExtendedFocus) && tree.focusedColumn_ > 0 &&
      tree.HandleAllocated()) {
    tree.focusedColumn_ = tree.Header().MainColumn();
    tree.Invalidate();
  }
  // Applies the same rule without a repaint, for example before the handle exists. It runs after
  // any change of the selection set that leaves toExtendedFocus off.
  if (!value.Contains(toExtendedFocus)) tree.focusedColumn_ = tree.Header().MainColumn();
}

void TCustomDataTreeOptions::SetMiscOptions(TDTMiscOptions value) {
  if (miscOptions_ == value) return;
  TDTMiscOptions old = miscOptions_;
  miscOptions_ = value;
  TBaseDataTree& tree = *owner_;
  if (tree.IsLoading() || !tree.HandleAllocated()) return;
  if (Changed(old, value, toCheckSupport)) tree.Invalidate();
  // At design time the options are stored, but the window is not recreated and drop-target
  // registration is left alone.
  if (tree.IsDesigning()) return;
  if (Changed(old, value, toFullRepaintOnResize)) tree.RecreateWnd();
  // Only a real transition registers or unregisters; if toAcceptOLEDrop is the same in both sets,
  // neither call is made.
  if (value.Contains(toAcceptOLEDrop) && !old.Contains(toAcceptOLEDrop)) tree.RegisterDropTarget(true);
  if (!value.Contains(toAcceptOLEDrop) && old.Contains(toAcceptOLEDrop)) tree.RegisterDropTarget(false);
}

int TCustomDataTreeOptions::ApplyOldOptionNames(const std::vector<std::string>& oldNames) {
  // Names are gathered in local sets and handed to the setters once at the end, so the tree reacts
  // per set and not per name. The sets start empty, not at their defaults, so an empty list
  // switches off all five.
  TDTPaintOptions paint;
  TDTAnimationOptions animation;
  TDTAutoOptions autoOptions;
  TDTSelectionOptions selection;
  TDTMiscOptions misc;
  int taken = 0;
  for (const std::string& old : oldNames) {
    std::string_view name(old);
    // At least three characters are needed, as a bare "vo" would leave no name after the prefix is
    // removed.
    if (name.size() < 3 || name.substr(0, 2) != "vo") continue;
    name.remove_prefix(2);
    // The chain stops at the first table that knows the name. "voAutoSort" misses the paint and
    // animation tables, then matches index 4 of kAutoNames and adds bit 16. A repeated name leaves
    // the set unchanged but is counted again.
    if (TakeName(name, kPaintNames, paint) || TakeName(name, kAnimationNames, animation) ||
        TakeName(name, kAutoNames, autoOptions) || TakeName(name, kSelectionNames, selection) ||
        TakeName(name, kMiscNames, misc))
      ++taken;
  }
  SetPaintOptions(paint);
  SetAnimationOptions(animation);
  SetAutoOptions(autoOptions);
  SetSelectionOptions(selection);
  SetMiscOptions(misc);
  return taken;
}

void TCustomStringTreeOptions::AssignTo(TCustomDataTreeOptions& dest) const {
  // A target without string options makes the cast yield null, so the string set is skipped and
  // just the common sets are copied.
  if (auto* stringDest = dynamic_cast<TCustomStringTreeOptions*>(&dest)) stringDest->SetStringOptions(stringOptions_);
  TCustomDataTreeOptions::AssignTo(dest);
}

void TCustomStringTreeOptions::SetStringOptions(TDTStringOptions value) {
  if (stringOptions_ == value) return;
  TDTStringOptions old = stringOptions_;
  stringOptions_ = value;
  TBaseDataTree& tree = Owner();
  if (Changed(old, value, toShowStaticText) && !tree.IsLoading() && tree.HandleAllocated()) tree.Invalidate();
}

// ---- Colours ----

TDTColors::TDTColors(TBaseDataTree& owner) : owner_(&owner) {
  for (int i = 0; i < kCount; ++i) colors_[static_cast<size_t>(i)] = Default(i);
}

TColor TDTColors::Default(int index) {
  static constexpr TColor defaults[kCount] = {
      clBtnShadow, clHighlight, clHighlight, clHighlight, clBtnFace,   clBtnShadow, clBtnFace,   clBtnFace,
      clWindowText, clHighlight, clBtnFace,  clHighlight, clHighlight, clHighlight, clBtnShadow};
  // The check comes before the table access, so indexes outside 0 to 14 throw instead of reading
  // past the array.
  if (index < 0 || index >= kCount) throw ERangeError("Range check error: colour index out of range.");
  return defaults[index];
}

TColor TDTColors::GetColor(int index) const {
  if (index < 0 || index >= kCount) throw ERangeError("Range check error: colour index out of range.");
  return colors_[static_cast<size_t>(index)];
}

void TDTColors::SetColor(int index, TColor value) {
  if (index < 0 || index >= kCount) throw ERangeError("Range check error: colour index out of range.");
  if (colors_[static_cast<size_t>(index)] == value) return;
  colors_[static_cast<size_t>(index)] = value;
  TBaseDataTree& tree = *owner_;
  if (tree.IsLoading() || !tree.HandleAllocated()) return;
  // Index 5 is the tree line colour, and a change to it needs the bitmaps prepared again before
  // the repaint. Index 7 is the border colour, which concerns the frame and not the client area.
  if (index == 5) {
    tree.PrepareBitmaps(true, false);
    tree.Invalidate();
  } else if (index == 7) {
    tree.RedrawFrame();
  } else {
    tree.Invalidate();
  }
}

void TDTColors::Assign(const TDTColors& source) {
  colors_ = source.colors_;
  // Inside an update block the repaint is left out; the colours themselves are already copied.
  if (owner_->UpdateCount() == 0) owner_->Invalidate();
}

// ---- Scroll-bar options ----

uint16_t TScrollBarOptions::CheckIncrement(unsigned value) {
  if (value < 1 || value > 10000) throw ERangeError("Range check error: scroll increment out of range.");
  return static_cast<uint16_t>(value);
}

void TScrollBarOptions::Assign(const TScrollBarOptions& source) {
  SetAlwaysVisible(source.alwaysVisible_);
  // Copied without CheckIncrement because the source's increment is either the default 20 or has
  // already passed that check.
  horizontalIncrement_ = source.horizontalIncrement_;
  SetScrollBars(source.scrollBars_);
  SetScrollBarStyle(source.scrollBarStyle_);
  verticalIncrement_ = source.verticalIncrement_;
}

void TScrollBarOptions::SetAlwaysVisible(bool value) {
  if (alwaysVisible_ == value) return;
  alwaysVisible_ = value;
  // Visibility is applied by recreating the window, so without a handle there is nothing to do
  // yet.
  if (!owner_->IsLoading() && owner_->HandleAllocated()) owner_->RecreateWnd();
}

void TScrollBarOptions::SetScrollBars(TScrollStyle value) {
  if (scrollBars_ == value) return;
  scrollBars_ = value;
  if (!owner_->IsLoading() && owner_->HandleAllocated()) owner_->RecreateWnd();
}

void TScrollBarOptions::SetScrollBarStyle(TScrollBarStyle value) {
  // Throws before the assignment, so a refused style leaves the previous one in place.
  if (value != sbmRegular) throw EAssertionFailed("Flat scroll bar styles are switched off in this build.");
  scrollBarStyle_ = value;
}

}  // namespace qym::tree
