// Shared types of the tree control: the node record, node and tree states,
// attach modes, change reasons, check types and the tree's errors.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/error.h"
#include "controls/tree/tree_set.h"

namespace qym::tree {

class TBaseDataTree;
struct TDataNode;
using PDataNode = TDataNode*;

// Colours are 32-bit values; a top byte of 0xFF marks a system colour index.
using TColor = uint32_t;
inline constexpr TColor clWindowText = 0xFF000008;
inline constexpr TColor clWindow = 0xFF000005;
inline constexpr TColor clHighlight = 0xFF00000D;
inline constexpr TColor clBtnFace = 0xFF00000F;
inline constexpr TColor clBtnShadow = 0xFF000010;

// Node states, stored in 16 bits (the same bits travel in the tree stream).
enum TDataNodeState : uint16_t {
  vsInitialized = 0x0001,
  vsChecking = 0x0002,
  vsCutOrCopy = 0x0004,
  vsDisabled = 0x0008,
  vsDeleting = 0x0010,
  vsExpanded = 0x0020,
  vsHasChildren = 0x0040,
  vsVisible = 0x0080,
  vsSelected = 0x0100,
  vsInitialUserData = 0x0200,
  vsAllChildrenHidden = 0x0400,
  vsClearing = 0x0800,
  vsMultiline = 0x1000,
  vsHeightMeasured = 0x2000,
  vsToggling = 0x4000,
};
using TDataNodeStates = uint16_t;

// The state word of a node. The validation worker reads a node's states
// while the tree's own thread changes bits of the same word that the
// worker does not depend on (selection, measuring, cut marks); the bits it
// does depend on (visible, expanded) change only while it is kept out of
// the tree. So the word is read and written whole, as a relaxed atomic:
// never torn, never a data race. Only the tree's thread writes, so the
// compound assignments need no locked instruction.
class TNodeStateWord {
 public:
  TNodeStateWord() = default;
  TNodeStateWord(uint16_t value) : bits_(value) {}
  TNodeStateWord(const TNodeStateWord& other) : bits_(other.Load()) {}
  TNodeStateWord& operator=(const TNodeStateWord& other) {
    Store(other.Load());
    return *this;
  }
  TNodeStateWord& operator=(uint16_t value) {
    Store(value);
    return *this;
  }
  operator uint16_t() const { return Load(); }
  TNodeStateWord& operator|=(uint16_t value) {
    Store(static_cast<uint16_t>(Load() | value));
    return *this;
  }
  TNodeStateWord& operator&=(uint16_t value) {
    Store(static_cast<uint16_t>(Load() & value));
    return *this;
  }
  TNodeStateWord& operator^=(uint16_t value) {
    Store(static_cast<uint16_t>(Load() ^ value));
    return *this;
  }

 private:
  uint16_t Load() const { return bits_.load(std::memory_order_relaxed); }
  void Store(uint16_t value) { bits_.store(value, std::memory_order_relaxed); }
  std::atomic<uint16_t> bits_{0};
};
static_assert(sizeof(TNodeStateWord) == 2, "the state word keeps the node record's layout");

enum TCheckType : uint8_t {
  ctNone = 0,
  ctTriStateCheckBox = 1,
  ctCheckBox = 2,
  ctRadioButton = 3,
  ctButton = 4,
};

enum TCheckState : uint8_t {
  csUncheckedNormal = 0,
  csUncheckedPressed = 1,
  csCheckedNormal = 2,
  csCheckedPressed = 3,
  csMixedNormal = 4,
  csMixedPressed = 5,
};

// The node record. The fixed part below is followed, in the same zero-filled
// allocation, by the internal data area that descendant classes reserve and
// then by the application's user data (NodeDataSize bytes).
struct TDataNode {
  uint32_t Index;        // position among the siblings
  uint32_t ChildCount;   // child records that exist
  uint16_t NodeHeight;   // own row height in pixels
  TNodeStateWord States;
  uint8_t Align;         // content position inside the row
  TCheckState CheckState;
  TCheckType CheckType;
  uint8_t Unused;
  uint32_t TotalCount;   // nodes in the subtree, the node included
  uint32_t TotalHeight;  // pixel height of the subtree as shown
  PDataNode Parent;      // the hidden root for top-level nodes
  PDataNode PrevSibling;
  PDataNode NextSibling;
  PDataNode FirstChild;
  PDataNode LastChild;
};
static_assert(sizeof(TDataNode) == 24 + 5 * sizeof(void*), "node record must stay compact");

// What OnInitNode may ask for.
enum TDataNodeInitState { ivsDisabled, ivsExpanded, ivsHasChildren, ivsMultiline, ivsSelected };
using TDataNodeInitStates = TSet<TDataNodeInitState, uint8_t>;

enum TDTNodeAttachMode { amNoWhere, amInsertBefore, amInsertAfter, amAddChildFirst, amAddChildLast };

enum TChangeReason {
  crIgnore,
  crAccumulated,
  crChildAdded,
  crChildDeleted,
  crNodeAdded,
  crNodeCopied,
  crNodeMoved,
};

enum TUpdateState { usBegin, usUpdate, usEnd };

// The tree states.
enum TDataTreeState {
  tsCancelHintAnimation,
  tsChangePending,
  tsCheckPropagation,
  tsClearPending,
  tsClipboardFlushing,
  tsCollapsing,
  tsCopyPending,
  tsCutPending,
  tsDrawSelPending,
  tsDrawSelecting,
  tsEditing,
  tsEditPending,
  tsExpanding,
  tsHint,
  tsIncrementalSearching,
  tsIncrementalSearchPending,
  tsInAnimation,
  tsIterating,
  tsKeyCheckPending,
  tsLeftButtonDown,
  tsMiddleButtonDown,
  tsMouseCheckPending,
  tsNeedRootCountUpdate,
  tsNeedScale,
  tsOLEDragging,
  tsOLEDragPending,
  tsPainting,
  tsPopupMenuShown,
  tsRightButtonDown,
  tsScrolling,
  tsScrollPending,
  tsSizing,
  tsStopValidation,
  tsStructureChangePending,
  tsSynchMode,
  tsThumbTracking,
  tsToggleFocusedSelection,
  tsUpdateHiddenChildrenNeeded,
  tsUpdating,
  tsUseCache,
  tsUserDragObject,
  tsUseThemes,
  tsValidating,
  tsValidationNeeded,
  tsVCLDragging,
  tsVCLDragPending,
  tsWheelPanning,
  tsWheelScrolling,
  tsWindowCreating,
};
using TDataTreeStates = TSet<TDataTreeState, uint64_t>;

// Column indexes: -1 no column, -2 an invalid column.
using TColumnIndex = int32_t;
using TColumnPosition = uint32_t;
inline constexpr TColumnIndex NoColumn = -1;
inline constexpr TColumnIndex InvalidColumn = -2;

// Text alignment and reading order (stored as 32-bit ordinals).
enum TAlignment { taLeftJustify, taRightJustify, taCenter };
enum TBiDiMode { bdLeftToRight, bdRightToLeft, bdRightToLeftNoAlign, bdRightToLeftReadingOnly };

enum TSortDirection { sdAscending, sdDescending };

// The component life of a tree (loading from form data, being destroyed,
// shown in a form designer).
enum TComponentStateFlag { csLoading, csReading, csDestroying, csDesigning };
using TComponentState = TSet<TComponentStateFlag, uint8_t>;

// Errors of the tree. HelpContext carries the numbers 2000 to 2008.
class EDataTreeError : public qym::Error {
 public:
  EDataTreeError(const std::string& message, int helpContext)
      : qym::Error(message), helpContext_(helpContext) {}
  int HelpContext() const { return helpContext_; }

 private:
  int helpContext_;
};

// A value outside the range its field can hold (a stored height above 65535,
// a colour index outside the table, a negative options value).
class ERangeError : public qym::Error {
 public:
  using qym::Error::Error;
};

// Misuse of the tree by calling code: a nil node where one is needed, the
// hidden root where a real node is needed, deleting during an iteration.
class EAssertionFailed : public qym::Error {
 public:
  using qym::Error::Error;
};

// A string list refused an operation (positional insertion into a sorted
// list, an index out of bounds).
class EStringListError : public qym::Error {
 public:
  using qym::Error::Error;
};

inline void TreeAssert(bool condition, const char* message) {
  if (!condition) throw EAssertionFailed(message);
}

// Help contexts of EDataTreeError.
inline constexpr int hcTFEditLinkIsNil = 2000;
inline constexpr int hcTFWrongMoveError = 2001;
inline constexpr int hcTFWrongStreamFormat = 2002;
inline constexpr int hcTFWrongStreamVersion = 2003;
inline constexpr int hcTFStreamTooSmall = 2004;
inline constexpr int hcTFCorruptStream1 = 2005;
inline constexpr int hcTFCorruptStream2 = 2006;
inline constexpr int hcTFClipboardFailed = 2007;
inline constexpr int hcTFCannotSetUserData = 2008;

}  // namespace qym::tree
