// The tree's behaviour switches (option sets), its colours and its
// scroll-bar settings: small objects owned by a tree that react to changes.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "controls/tree/tree_set.h"
#include "controls/tree/tree_types.h"

namespace qym::tree {

// A forward declaration is enough, since this header holds and passes the tree only by pointer or
// reference.
class TBaseDataTree;

// The member names and their order are fixed: sets are stored as numbers
// whose bit n is the member with ordinal n.
enum TDTPaintOption {
  toHideFocusRect,
  toHideSelection,
  toHotTrack,
  toPopupMode,
  toShowBackground,
  toShowButtons,
  toShowDropmark,
  toShowHorzGridLines,
  toShowRoot,
  toShowTreeLines,
  toShowVertGridLines,
  toThemeAware,
  toUseBlendedImages,
  toGhostedIfUnfocused,
  toFullVertGridLines,
  toAlwaysHideSelection,
  toUseBlendedSelection,
  // Ordinal 17 makes eighteen members, more than 16 bits can hold, hence the uint32_t storage of
  // the paint set.
  toStaticBackground,
};
using TDTPaintOptions = TSet<TDTPaintOption, uint32_t>;

// The single member is bit 0, so the stored number is either 0 or 1.
enum TDTAnimationOption { toAnimatedToggle };
using TDTAnimationOptions = TSet<TDTAnimationOption, uint8_t>;

// The order must match kAutoNames, which turns a name's index into a bit. The thirteen members fit
// the uint16_t set, leaving room for three more.
enum TDTAutoOption {
  toAutoDropExpand,
  toAutoExpand,
  toAutoScroll,
  toAutoScrollOnExpand,
  toAutoSort,
  toAutoSpanColumns,
  toAutoTristateTracking,
  toAutoHideButtons,
  toAutoDeleteMovedNodes,
  toDisableAutoscrollOnFocus,
  toAutoChangeScale,
  toAutoFreeOnCollapse,
  toDisableAutoscrollOnEdit,
};
using TDTAutoOptions = TSet<TDTAutoOption, uint16_t>;

// Ordinals are shared with kSelectionNames. toExtendedFocus also governs the focused column: while
// it is off, changing this set puts the focus column back to the main column.
enum TDTSelectionOption {
  toDisableDrawSelection,
  toExtendedFocus,
  toFullRowSelect,
  toLevelSelectConstraint,
  toMiddleClickSelect,
  toMultiSelect,
  toRightClickSelect,
  toSiblingSelectConstraint,
  toCenterScrollIntoView,
  toSimpleDrawSelection,
};
using TDTSelectionOptions = TSet<TDTSelectionOption, uint16_t>;

// Ordinals are shared with kMiscNames. Some members reach beyond painting: toFullRepaintOnResize
// recreates the window when changed, and toAcceptOLEDrop registers or unregisters the drop target.
enum TDTMiscOption {
  toAcceptOLEDrop,
  toCheckSupport,
  toEditable,
  toFullRepaintOnResize,
  toGridExtensions,
  toInitOnSave,
  toReportMode,
  toToggleOnDblClick,
  toWheelPanning,
  toReadOnly,
  toVariableNodeHeight,
  toFullRowDrag,
};
using TDTMiscOptions = TSet<TDTMiscOption, uint16_t>;

enum TDTStringOption { toSaveCaptions, toShowStaticText, toAutoAcceptEditChange };
using TDTStringOptions = TSet<TDTStringOption, uint8_t>;

// These constants are both the initial values and the yardstick for the Stored methods. Form data
// omits a set equal to its default, so changing a default also changes what existing forms without
// that set mean. As a number this one is 32 + 64 + 256 + 512 + 2048 + 4096 = 7008.
inline constexpr TDTPaintOptions DefaultPaintOptions{toShowButtons, toShowDropmark,  toShowRoot,
                                                     toShowTreeLines, toThemeAware, toUseBlendedImages};
inline constexpr TDTAnimationOptions DefaultAnimationOptions{};
inline constexpr TDTAutoOptions DefaultAutoOptions{toAutoDropExpand, toAutoScrollOnExpand,
                                                   toAutoTristateTracking, toAutoDeleteMovedNodes};
inline constexpr TDTSelectionOptions DefaultSelectionOptions{};
// Ordinals 0, 3, 5, 7 and 8 are on, which is 1 + 8 + 32 + 128 + 256 = 425 as a stored number.
inline constexpr TDTMiscOptions DefaultMiscOptions{toAcceptOLEDrop, toFullRepaintOnResize, toInitOnSave,
                                                   toToggleOnDblClick, toWheelPanning};
inline constexpr TDTStringOptions DefaultStringOptions{toSaveCaptions, toAutoAcceptEditChange};

// Holds the option sets of one tree. The getters return plain copies, so changing a returned set
// has no effect until it is passed back to the matching setter, which is also where the tree is
// told.
class TCustomDataTreeOptions {
 public:
  // Only records the owner's address and makes no call on the tree, so the tree need not be fully
  // set up at this point. The tree must outlive this object, as later setters use the pointer
  // unchecked.
  explicit TCustomDataTreeOptions(TBaseDataTree& owner);
  virtual ~TCustomDataTreeOptions() = default;
  // Copying would duplicate the owner pointer and bypass the setters; Assign transfers the sets
  // and leaves each object with its own tree.
  TCustomDataTreeOptions(const TCustomDataTreeOptions&) = delete;
  TCustomDataTreeOptions& operator=(const TCustomDataTreeOptions&) = delete;

  // Writes this object's sets into Dest through Dest's setters.
  virtual void AssignTo(TCustomDataTreeOptions& dest) const;
  // Hands the work to the source's virtual AssignTo, so the source's class decides what is
  // written. A string tree source also copies its string set, while a plain source leaves the
  // string set of the target untouched.
  void Assign(const TCustomDataTreeOptions& source) { source.AssignTo(*this); }

  TBaseDataTree& Owner() const { return *owner_; }

  TDTPaintOptions PaintOptions() const { return paintOptions_; }
  TDTAnimationOptions AnimationOptions() const { return animationOptions_; }
  TDTAutoOptions AutoOptions() const { return autoOptions_; }
  TDTSelectionOptions SelectionOptions() const { return selectionOptions_; }
  TDTMiscOptions MiscOptions() const { return miscOptions_; }

  // Setters take the complete set, not single members. To switch one option, start from the
  // current set, alter it and pass the whole result.
  void SetPaintOptions(TDTPaintOptions value);
  void SetAnimationOptions(TDTAnimationOptions value);
  void SetAutoOptions(TDTAutoOptions value);
  void SetSelectionOptions(TDTSelectionOptions value);
  void SetMiscOptions(TDTMiscOptions value);

  // Form data keeps a set only when it differs from its default.
  bool PaintOptionsStored() const { return paintOptions_ != DefaultPaintOptions; }
  bool AnimationOptionsStored() const { return animationOptions_ != DefaultAnimationOptions; }
  bool AutoOptionsStored() const { return autoOptions_ != DefaultAutoOptions; }
  bool SelectionOptionsStored() const { return selectionOptions_ != DefaultSelectionOptions; }
  bool MiscOptionsStored() const { return miscOptions_ != DefaultMiscOptions; }

  // Options of an older form format: every set is emptied and each old name
  // ("vo" + name) switches on the option of the same name ("to" + name)
  // wherever it lives. Unknown names are skipped; answers how many were taken.
  int ApplyOldOptionNames(const std::vector<std::string>& oldNames);

 private:
  // Gives the tree direct access to the raw sets, where a write would skip the comparisons and
  // reactions of the setters.
  friend class TBaseDataTree;
  // Not owned; set from a reference in the constructor, so it starts out non-null.
  TBaseDataTree* owner_;
  // The member initialisers place the defaults directly, so construction triggers no repaint or
  // other reaction in the tree.
  TDTPaintOptions paintOptions_ = DefaultPaintOptions;
  TDTAnimationOptions animationOptions_ = DefaultAnimationOptions;
  TDTAutoOptions autoOptions_ = DefaultAutoOptions;
  TDTSelectionOptions selectionOptions_ = DefaultSelectionOptions;
  TDTMiscOptions miscOptions_ = DefaultMiscOptions;
};

// Adds the string set to the common ones, with its own setter, default and Stored test.
class TCustomStringTreeOptions : public TCustomDataTreeOptions {
 public:
  explicit TCustomStringTreeOptions(TBaseDataTree& owner) : TCustomDataTreeOptions(owner) {}
  // Writes the string set first if the target has one, then lets the base class write the rest.
  void AssignTo(TCustomDataTreeOptions& dest) const override;

  TDTStringOptions StringOptions() const { return stringOptions_; }
  // Stores the set and repaints only when toShowStaticText changed and the tree has finished
  // loading and has a handle.
  void SetStringOptions(TDTStringOptions value);
  bool StringOptionsStored() const { return stringOptions_ != DefaultStringOptions; }

 private:
  TDTStringOptions stringOptions_ = DefaultStringOptions;
};

// The options object a string tree publishes as TreeOptions.
class TStringTreeOptions : public TCustomStringTreeOptions {
 public:
  using TCustomStringTreeOptions::TCustomStringTreeOptions;
};

// The tree's colours: 15 values behind one indexed accessor pair.
class TDTColors {
 public:
  // Sizes the array and the default table and bounds the index checks. Raising it calls for a new
  // entry in the table in Default, since a missing one would compile and be value-initialised.
  static constexpr int kCount = 15;
  explicit TDTColors(TBaseDataTree& owner);

  // Valid indexes are 0 to 14; others throw ERangeError, also in SetColor and Default.
  TColor GetColor(int index) const;
  void SetColor(int index, TColor value);
  void Assign(const TDTColors& source);
  // A colour equal to its default need not be kept in form data. An invalid index throws through
  // GetColor.
  bool ColorStored(int index) const { return GetColor(index) != Default(index); }
  // Static, so the default can be asked for without a tree; the constructor fills all the colours
  // from it.
  static TColor Default(int index);
  TBaseDataTree& Owner() const { return *owner_; }

  // The fixed index in each named accessor ties a colour to its slot. The same numbers order the
  // table in Default and select the special cases in SetColor, so renumbering must cover all of
  // these together. These getters read constant positions and need no range check.
  TColor DisabledColor() const { return colors_[0]; }
  TColor DropMarkColor() const { return colors_[1]; }
  TColor DropTargetColor() const { return colors_[2]; }
  TColor FocusedSelectionColor() const { return colors_[3]; }
  TColor GridLineColor() const { return colors_[4]; }
  TColor TreeLineColor() const { return colors_[5]; }
  TColor UnfocusedSelectionColor() const { return colors_[6]; }
  TColor BorderColor() const { return colors_[7]; }
  TColor HotColor() const { return colors_[8]; }
  TColor FocusedSelectionBorderColor() const { return colors_[9]; }
  TColor UnfocusedSelectionBorderColor() const { return colors_[10]; }
  TColor DropTargetBorderColor() const { return colors_[11]; }
  TColor SelectionRectangleBlendColor() const { return colors_[12]; }
  TColor SelectionRectangleBorderColor() const { return colors_[13]; }
  TColor HeaderHotColor() const { return colors_[14]; }

  // The named setters pass through SetColor, so they share its test for an unchanged value and its
  // choice of redraw.
  void SetDisabledColor(TColor c) { SetColor(0, c); }
  void SetDropMarkColor(TColor c) { SetColor(1, c); }
  void SetDropTargetColor(TColor c) { SetColor(2, c); }
  void SetFocusedSelectionColor(TColor c) { SetColor(3, c); }
  void SetGridLineColor(TColor c) { SetColor(4, c); }
  void SetTreeLineColor(TColor c) { SetColor(5, c); }
  void SetUnfocusedSelectionColor(TColor c) { SetColor(6, c); }
  void SetBorderColor(TColor c) { SetColor(7, c); }
  void SetHotColor(TColor c) { SetColor(8, c); }
  void SetFocusedSelectionBorderColor(TColor c) { SetColor(9, c); }
  void SetUnfocusedSelectionBorderColor(TColor c) { SetColor(10, c); }
  void SetDropTargetBorderColor(TColor c) { SetColor(11, c); }
  void SetSelectionRectangleBlendColor(TColor c) { SetColor(12, c); }
  void SetSelectionRectangleBorderColor(TColor c) { SetColor(13, c); }
  void SetHeaderHotColor(TColor c) { SetColor(14, c); }

 private:
  TBaseDataTree* owner_;
  // Has no initialiser of its own; the constructor writes every slot before the object can be
  // read.
  std::array<TColor, kCount> colors_;
};

enum TScrollStyle { ssNone, ssHorizontal, ssVertical, ssBoth };
// SetScrollBarStyle accepts only sbmRegular and throws EAssertionFailed for the other two.
enum TScrollBarStyle { sbmRegular, sbmFlat, sbm3D };

// Keeps the scroll-bar settings of one tree. Changing visibility or the choice of bars recreates
// an existing window, while the increments are just stored for later reading.
class TScrollBarOptions {
 public:
  explicit TScrollBarOptions(TBaseDataTree& owner) : owner_(&owner) {}

  void Assign(const TScrollBarOptions& source);
  // The owner the form streaming sees.
  TBaseDataTree& GetOwner() const { return *owner_; }

  bool AlwaysVisible() const { return alwaysVisible_; }
  void SetAlwaysVisible(bool value);
  uint16_t HorizontalIncrement() const { return horizontalIncrement_; }
  // The check runs before the assignment, so a value outside 1 to 10000 throws and the old
  // increment stays. A negative int converts to a huge unsigned number and is refused too.
  void SetHorizontalIncrement(unsigned value) { horizontalIncrement_ = CheckIncrement(value); }
  uint16_t VerticalIncrement() const { return verticalIncrement_; }
  void SetVerticalIncrement(unsigned value) { verticalIncrement_ = CheckIncrement(value); }
  TScrollStyle ScrollBars() const { return scrollBars_; }
  void SetScrollBars(TScrollStyle value);
  TScrollBarStyle ScrollBarStyle() const { return scrollBarStyle_; }
  void SetScrollBarStyle(TScrollBarStyle value);

 private:
  static uint16_t CheckIncrement(unsigned value);
  TBaseDataTree* owner_;
  bool alwaysVisible_ = false;
  // The initial increments do not pass through CheckIncrement, so a new default must itself lie
  // within 1 to 10000.
  uint16_t horizontalIncrement_ = 20;
  uint16_t verticalIncrement_ = 20;
  TScrollStyle scrollBars_ = ssBoth;
  TScrollBarStyle scrollBarStyle_ = sbmRegular;
};

}  // namespace qym::tree
