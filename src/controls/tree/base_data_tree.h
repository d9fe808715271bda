// TBaseDataTree, the portable core of the tree control: the node records
// with their subtree totals, expanding and heights with the position cache,
// navigation, selection and focus, sorting and moving, the stream format,
// update blocks with change notification, check states, the header model,
// painting onto a drawing surface (ITreeCanvas) and the scroll offsets with
// their scroll-bar and wheel rules. It owns no window: what only a window
// does (invalidating, moving its contents, scroll bars, timers, focus,
// editing, hints, OLE) is reached through the virtual "window seam" below,
// which the Win32 control overrides; the core's versions do nothing.
//
// Events are optional handlers, each fired by a virtual "Do..." dispatcher
// that presets the handler's in/out arguments; descendants override the
// dispatchers. Wherever a node is given to an event or answered, the hidden
// root appears as nullptr; wherever an operation takes a node, nullptr means
// the root.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/base_errors.h"
#include "base/streams.h"
#include "controls/tree/clipboard_format_registry.h"
#include "controls/tree/tree_canvas.h"
#include "controls/tree/tree_header.h"
#include "controls/tree/tree_images.h"
#include "controls/tree/tree_input.h"
#include "controls/tree/tree_options.h"
#include "controls/tree/tree_paint_types.h"
#include "controls/tree/tree_types.h"

// The platform's data object of a drag or the clipboard: the core passes it
// on to the application without looking into it.
struct IDataObject;

namespace qym::tree {

// Menus belong to the window part; the core keeps only references to them.
class TPopupMenu;

// One entry of the position cache: a visible node and the top of its row.
struct TCacheEntry {
  PDataNode Node;
  uint32_t AbsoluteTop;
};

enum TOperation { opInsert, opRemove };

// Published property types of the tree.
enum TFormBorderStyle { bsNone, bsSingle };
enum TDTButtonFillMode { fmTreeColor, fmWindowColor, fmShaded, fmTransparent };
enum TDTButtonStyle { bsRectangle, bsTriangle };
enum TCheckImageKind { ckLightCheck, ckDarkCheck, ckLightTick, ckDarkTick, ckFlat, ckXP, ckCustom, ckSystem, ckSystemFlat };
enum TDTDragImageKind { diComplete, diMainColumnOnly, diNoImage };
enum TDragOperation { doCopy, doMove, doLink };
using TDragOperations = TSet<TDragOperation, uint8_t>;
enum TDTDragType { dtOLE, dtVCL };
enum TDTDrawSelectionMode { smDottedRectangle, smBlendedRectangle };
enum TDTHintAnimationType { hatNone, hatFade, hatSlide, hatSystemDefault };
enum TDTHintMode { hmDefault, hmHint, hmHintAndDefault, hmTooltip };
enum TDTIncrementalSearch { isAll, isNone, isInitializedOnly, isVisibleOnly };
enum TDTSearchDirection { sdForward, sdBackward };
enum TDTSearchStart { ssAlwaysStartOver, ssLastHit, ssFocusedNode };
enum TDTLineMode { lmNormal, lmBands };
enum TDTLineStyle { lsCustomStyle, lsDotted, lsSolid };
enum TDTNodeAlignment { naFromBottom, naFromTop, naProportional };

// The state bits of the worker's tree-state message (32800).
inline constexpr unsigned TreeStateChangeMessage = 0x8020;
inline constexpr uint32_t kStateBitStopValidation = 1;
inline constexpr uint32_t kStateBitUseCache = 2;
inline constexpr uint32_t kStateBitValidating = 4;
inline constexpr uint32_t kStateBitValidationNeeded = 8;

// Timers of a tree's window.
inline constexpr unsigned ExpandTimer = 1;
inline constexpr unsigned EditTimer = 2;
inline constexpr unsigned HeaderTimer = 3;
inline constexpr unsigned ScrollTimer = 4;
inline constexpr unsigned ChangeTimer = 5;
inline constexpr unsigned StructureChangeTimer = 6;
inline constexpr unsigned SearchTimer = 7;

// Fewer visible nodes than this plus one build no position cache.
inline constexpr uint32_t CacheThreshold = 2000;

// Stream format of the tree: header magic and chunk types.
inline constexpr uint16_t TreeStreamVersion = 2;
inline constexpr int32_t AnchorChunk = 1;
inline constexpr int32_t BaseChunk = 2;
inline constexpr int32_t CaptionChunk = 3;
inline constexpr int32_t UserChunk = 4;
inline constexpr size_t ChunkHeaderSize = 8;
inline constexpr size_t BaseChunkFieldsSize = 17;     // version 2
inline constexpr size_t BaseChunkFieldsSizeV1 = 12;   // version 1
// The smallest node a stream can hold: anchor header, base header, fields.
inline constexpr size_t MinNodeStreamSize = 2 * ChunkHeaderSize + BaseChunkFieldsSize;
inline constexpr size_t MinNodeStreamSizeV1 = 2 * ChunkHeaderSize + BaseChunkFieldsSizeV1;
// How deeply streamed nodes may nest; deeper data is refused as corrupt so
// that reading (and later deleting) the nodes cannot exhaust the stack.
inline constexpr size_t MaxStreamNodeDepth = 2000;

class TBaseDataTree {
 public:
  // ---- Event types ----
  using TDTInitNodeEvent = std::function<void(TBaseDataTree& Sender, PDataNode ParentNode, PDataNode Node,
                                              TDataNodeInitStates& InitialStates)>;
  using TDTInitChildrenEvent = std::function<void(TBaseDataTree& Sender, PDataNode Node, uint32_t& ChildCount)>;
  using TDTNodeNotifyEvent = std::function<void(TBaseDataTree& Sender, PDataNode Node)>;
  using TDTGetNodeDataSizeEvent = std::function<void(TBaseDataTree& Sender, int32_t& NodeDataSize)>;
  using TDTStructureChangeEvent = std::function<void(TBaseDataTree& Sender, PDataNode Node, TChangeReason Reason)>;
  using TDTChangingEvent = std::function<void(TBaseDataTree& Sender, PDataNode Node, bool& Allowed)>;
  using TDTMeasureItemEvent = std::function<void(TBaseDataTree& Sender, PDataNode Node, int& NodeHeight)>;
  using TDTFocusChangingEvent =
      std::function<void(TBaseDataTree& Sender, PDataNode OldNode, PDataNode NewNode, TColumnIndex OldColumn,
                         TColumnIndex NewColumn, bool& Allowed)>;
  using TDTFocusChangeEvent = std::function<void(TBaseDataTree& Sender, PDataNode Node, TColumnIndex Column)>;
  using TDTCompareEvent =
      std::function<void(TBaseDataTree& Sender, PDataNode Node1, PDataNode Node2, TColumnIndex Column, int& Result)>;
  using TDTNodeMovingEvent =
      std::function<void(TBaseDataTree& Sender, PDataNode Node, PDataNode Target, bool& Allowed)>;
  using TDTCheckChangingEvent =
      std::function<void(TBaseDataTree& Sender, PDataNode Node, TCheckState& NewState, bool& Allowed)>;
  using TDTSaveNodeEvent = std::function<void(TBaseDataTree& Sender, PDataNode Node, TStream& Stream)>;
  using TDTStateChangeEvent =
      std::function<void(TBaseDataTree& Sender, TDataTreeStates Enter, TDataTreeStates Leave)>;
  using TDTUpdatingEvent = std::function<void(TBaseDataTree& Sender, TUpdateState State)>;
  using TDTColumnResizeEvent = std::function<void(TDTHeader& Sender, TColumnIndex Column)>;
  // Painting events; rectangles are in row-bitmap coordinates.
  using TDTPaintEvent = std::function<void(TBaseDataTree& Sender, ITreeCanvas& TargetCanvas)>;
  using TDTBeforeItemPaintEvent = std::function<void(TBaseDataTree& Sender, ITreeCanvas& TargetCanvas, PDataNode Node,
                                                     const TRect& ItemRect, bool& CustomDraw)>;
  using TDTAfterItemPaintEvent =
      std::function<void(TBaseDataTree& Sender, ITreeCanvas& TargetCanvas, PDataNode Node, const TRect& ItemRect)>;
  using TDTBeforeItemEraseEvent =
      std::function<void(TBaseDataTree& Sender, ITreeCanvas& TargetCanvas, PDataNode Node, const TRect& ItemRect,
                         TColor& ItemColor, TItemEraseAction& EraseAction)>;
  using TDTCellPaintEvent = std::function<void(TBaseDataTree& Sender, ITreeCanvas& TargetCanvas, PDataNode Node,
                                               TColumnIndex Column, const TRect& CellRect)>;
  using TDTBackgroundPaintEvent =
      std::function<void(TBaseDataTree& Sender, ITreeCanvas& TargetCanvas, const TRect& R, bool& Handled)>;
  using TDTGetLineStyleEvent = std::function<void(TBaseDataTree& Sender, TLinePattern& Bits)>;
  using TDTGetCellIsEmptyEvent =
      std::function<void(TBaseDataTree& Sender, PDataNode Node, TColumnIndex Column, bool& IsEmpty)>;
  using TDTGetImageExEvent =
      std::function<void(TBaseDataTree& Sender, PDataNode Node, TDTImageKind Kind, TColumnIndex Column, bool& Ghosted,
                         int& ImageIndex, TCustomImageList*& ImageList)>;
  using TDTGetImageEvent = std::function<void(TBaseDataTree& Sender, PDataNode Node, TDTImageKind Kind,
                                              TColumnIndex Column, bool& Ghosted, int& ImageIndex)>;
  // Scrolling events.
  using TDTScrollEvent = std::function<void(TBaseDataTree& Sender, int DeltaX, int DeltaY)>;
  using TDTScrollBarShowEvent = std::function<void(TBaseDataTree& Sender, int Bar, bool Show)>;
  using TDTMouseWheelEvent =
      std::function<void(TBaseDataTree& Sender, int WheelDelta, bool Ctrl, TPoint MousePos, bool& Handled)>;

  using TOptionsFactory = std::unique_ptr<TCustomDataTreeOptions> (*)(TBaseDataTree& Owner);

  TBaseDataTree();
  virtual ~TBaseDataTree();
  TBaseDataTree(const TBaseDataTree&) = delete;
  TBaseDataTree& operator=(const TBaseDataTree&) = delete;

  // The class the clipboard-format registry knows this tree by.
  virtual const TTreeClass& ClassType() const { return kBaseDataTreeClass; }

  // ---- Node record and structure ----
  PDataNode RootNode() const { return root_; }
  PDataNode AddChild(PDataNode Parent, void* UserData = nullptr);
  PDataNode InsertNode(PDataNode Node, TDTNodeAttachMode Mode, void* UserData = nullptr);
  void DeleteNode(PDataNode Node, bool Reindex = true);
  void DeleteChildren(PDataNode Node, bool ResetHasChildren = false);
  void DeleteSelectedNodes();
  virtual void Clear();
  uint32_t GetChildCount(PDataNode Node) const { return (Node ? Node : root_)->ChildCount; }
  void SetChildCount(PDataNode Node, uint32_t NewChildCount);
  uint32_t RootNodeCount() const { return root_->ChildCount; }
  void SetRootNodeCount(uint32_t Value);
  int32_t NodeDataSize() const { return nodeDataSize_; }
  void SetNodeDataSize(int32_t Value);
  uint32_t TotalCount() const { return root_->TotalCount - 1; }
  void* GetNodeData(PDataNode Node) const;
  template <typename T>
  T* GetNodeData(PDataNode Node) const {
    return static_cast<T*>(GetNodeData(Node));
  }
  uint32_t GetNodeLevel(PDataNode Node) const;
  bool HasAsParent(PDataNode Node, PDataNode PotentialParent) const;
  virtual void ResetNode(PDataNode Node);
  virtual void ReinitNode(PDataNode Node, bool Recursive);
  virtual void ReinitChildren(PDataNode Node, bool Recursive);
  uint32_t AllocateInternalDataArea(uint32_t Size);
  // The tree that owns a node (found through the root).
  static TBaseDataTree* TreeOfNode(PDataNode Node);
  // The node's internal data area (at the offset AllocateInternalDataArea answered).
  static void* InternalData(PDataNode Node, uint32_t Offset) {
    return reinterpret_cast<uint8_t*>(Node) + Offset;
  }

  // ---- Expanding, heights and the position cache ----
  bool GetExpanded(PDataNode Node) const { return Node && (Node->States & vsExpanded); }
  void SetExpanded(PDataNode Node, bool Value);
  virtual void ToggleNode(PDataNode Node);
  virtual void FullExpand(PDataNode Node = nullptr);
  virtual void FullCollapse(PDataNode Node = nullptr);
  uint32_t GetNodeHeight(PDataNode Node);
  void SetNodeHeight(PDataNode Node, uint32_t Value);
  uint32_t DefaultNodeHeight() const { return defaultNodeHeight_; }
  void SetDefaultNodeHeight(uint32_t Value);
  bool FullyVisible(PDataNode Node) const;
  bool VisiblePath(PDataNode Node) const;
  bool IsVisible(PDataNode Node);
  uint32_t VisibleCount() const { return visibleCount_; }
  virtual uint32_t CountVisibleChildren(PDataNode Node) const;
  PDataNode GetNodeAt(int X, int Y);
  PDataNode GetNodeAt(int X, int Y, bool Relative, int& NodeTop);
  PDataNode TopNode() { return GetNodeAt(0, 0); }
  void InvalidateCache();
  virtual void ValidateCache();
  void InterruptValidation();
  // The cache build the validation worker runs (also the core's own lazy
  // build); answers whether it ran to its end with at least one node.
  virtual bool DoValidateCache();
  // The worker's tree-state message: bits to enter and to leave (on the
  // tree's thread).
  void HandleTreeStateMessage(uint32_t EnterBits, uint32_t LeaveBits);
  // The worker's side (its thread): hands a state change to the tree's
  // thread and waits until it is made; a tree without a window hears
  // nothing.
  virtual void SendTreeStateChange(uint32_t EnterBits, uint32_t LeaveBits) {}
  // Whether a running build must stop (read on the worker's thread).
  bool ValidationStopRequested() const { return stopValidation_.load(std::memory_order_acquire); }
  const std::vector<TCacheEntry>& PositionCache() const { return positionCache_; }
  // Measures a node once (OnMeasureItem) and stores a changed height.
  void MeasureItemHeight(PDataNode Node);
  using TDTAnimationCallback = std::function<bool(int Step, int StepSize, void* Data)>;
  virtual void Animate(uint32_t Steps, uint32_t Duration, const TDTAnimationCallback& Callback, void* Data);
  uint32_t AnimationDuration() const { return animationDuration_; }
  void SetAnimationDuration(uint32_t Value);

  // ---- Navigation ----
  PDataNode GetFirst();
  PDataNode GetFirstNoInit() const;
  PDataNode GetFirstChild(PDataNode Node);
  PDataNode GetFirstVisible();
  PDataNode GetFirstVisibleNoInit() const;
  PDataNode GetFirstVisibleChild(PDataNode Node);
  PDataNode GetLast(PDataNode Node = nullptr);
  PDataNode GetLastNoInit(PDataNode Node = nullptr) const;
  PDataNode GetLastChild(PDataNode Node);
  PDataNode GetLastChildNoInit(PDataNode Node) const;
  PDataNode GetLastVisibleChild(PDataNode Node);
  PDataNode GetLastVisibleChildNoInit(PDataNode Node) const;
  PDataNode GetLastVisible(PDataNode Node = nullptr);
  PDataNode GetLastVisibleNoInit(PDataNode Node = nullptr) const;
  PDataNode GetNext(PDataNode Node);
  PDataNode GetNextNoInit(PDataNode Node) const;
  PDataNode GetNextSibling(PDataNode Node);
  PDataNode GetNextVisible(PDataNode Node);
  PDataNode GetNextVisibleNoInit(PDataNode Node) const;
  PDataNode GetNextVisibleSibling(PDataNode Node);
  PDataNode GetPrevious(PDataNode Node);
  PDataNode GetPreviousNoInit(PDataNode Node) const;
  PDataNode GetPreviousSibling(PDataNode Node);
  PDataNode GetPreviousVisible(PDataNode Node);
  PDataNode GetPreviousVisibleNoInit(PDataNode Node) const;
  PDataNode GetPreviousVisibleSibling(PDataNode Node);
  PDataNode GetPreviousVisibleSiblingNoInit(PDataNode Node) const;
  PDataNode GetFirstInitialized() const;
  PDataNode GetNextInitialized(PDataNode Node) const;
  PDataNode GetVisibleParent(PDataNode Node) const;
  int ComparePositions(PDataNode Node1, PDataNode Node2) const;
  int CountLevelDifference(PDataNode Node1, PDataNode Node2) const;

  // ---- Selection and focus ----
  bool GetSelected(PDataNode Node) const { return Node && (Node->States & vsSelected); }
  void SetSelected(PDataNode Node, bool Value);
  void ClearSelection();
  PDataNode GetFirstSelected();
  PDataNode GetNextSelected(PDataNode Node);
  std::vector<PDataNode> GetSortedSelection(bool Resolve) const;
  int32_t SelectionCount() const { return selectionCount_; }
  PDataNode FocusedNode() const { return focusedNode_; }
  void SetFocusedNode(PDataNode Value);
  TColumnIndex FocusedColumn() const { return focusedColumn_; }
  void SetFocusedColumn(TColumnIndex Value);
  virtual void FocusNodeAndColumn(PDataNode Node, TColumnIndex Column);
  virtual void AddToSelection(PDataNode Node);
  virtual void AddToSelection(const PDataNode* NewItems, int NewLength, bool ForceInsert = false);
  virtual void RemoveFromSelection(PDataNode Node);
  virtual void SelectNodes(PDataNode StartNode, PDataNode EndNode, bool AddOnly);
  virtual void ToggleSelection(PDataNode StartNode, PDataNode EndNode);
  virtual void UnselectNodes(PDataNode StartNode, PDataNode EndNode);
  virtual void ResetRangeAnchor();
  // With toMultiSelect: every visible node (or every node) not selected yet
  // joins the selection in one step.
  void SelectAll(bool VisibleOnly);
  PDataNode RangeAnchor() const { return rangeAnchor_; }
  int32_t LastSelectionLevel() const { return lastSelectionLevel_; }

  // ---- Sorting, moving and copying ----
  virtual void Sort(PDataNode Node, TColumnIndex Column, TSortDirection Direction, bool DoInit = true);
  void SortTree(TColumnIndex Column, TSortDirection Direction, bool DoInit = true);
  void InitChildNodes(PDataNode Node, bool Recursive);
  void InitRecursive(PDataNode Node, bool Recursive);
  void MoveTo(PDataNode Source, PDataNode Target, TDTNodeAttachMode Mode, bool ChildrenOnly);
  virtual void MarkCutCopyNodes();
  void CancelCutOrCopy();
  PDataNode GetFirstCutCopy();
  PDataNode GetNextCutCopy(PDataNode Node);

  // ---- Check states ----
  TCheckType GetCheckType(PDataNode Node) const { return Node ? Node->CheckType : ctNone; }
  TCheckState GetCheckState(PDataNode Node) const { return Node ? Node->CheckState : csUncheckedNormal; }
  virtual TCheckState NextCheckStateFor(TCheckType CheckType, TCheckState CheckState) const;
  bool ChangeCheckState(PDataNode Node, TCheckState Value);
  virtual bool CheckParentCheckState(PDataNode Node, TCheckState NewCheckState);
  virtual void DoCheckClick(PDataNode Node, TCheckState NewCheckState);
  virtual int GetCheckImage(PDataNode Node) const;
  virtual TCustomImageList* GetCheckImageListFor(TCheckImageKind Kind) const;
  static TCheckState PressedCheckState(TCheckState State);
  static TCheckState UnpressedCheckState(TCheckState State);
  TCheckImageKind CheckImageKind() const { return checkImageKind_; }
  void SetCheckImageKind(TCheckImageKind Value);
  TCustomImageList* CheckImages() const { return checkImages_; }
  TCustomImageList* CustomCheckImages() const { return customCheckImages_; }
  void SetCustomCheckImages(TCustomImageList* Value);

  // ---- Streaming ----
  virtual void SaveToStream(TStream& Stream, PDataNode Node = nullptr);
  virtual void LoadFromStream(TStream& Stream);
  virtual void LoadFromFile(const std::u16string& FileName);
  virtual void WriteNode(TStream& Stream, PDataNode Node);
  // Reads the node chunks that follow in Stream (clipboard or drag data, each
  // a node with its subtree) and attaches each at TargetNode by Mode, asking
  // OnNodeCopying for each; the stream half of a paste or drop. The whole
  // stream is checked before the tree changes. Answers whether nodes were read.
  bool AddNodesFromStream(TStream& Stream, PDataNode TargetNode, TDTNodeAttachMode Mode, bool FromThisTree);
  // Checks the node chunks from the stream's position to its end (at most
  // Count nodes, or all with Count -1) without changing anything; raises
  // EDataTreeError for data the reader must refuse. The position is kept.
  void CheckNodeChunks(TStream& Stream, int Version, int64_t Count) const;

  // ---- Update blocks and change notification ----
  void BeginUpdate();
  void EndUpdate();
  int32_t UpdateCount() const { return updateCount_; }
  virtual void Change(PDataNode Node);
  virtual void StructureChange(PDataNode Node, TChangeReason Reason);
  virtual void NoteChangeEvent(bool IsStructureChange, PDataNode Node, TChangeReason Reason);
  // What the window's change and structure-change timers call on expiry.
  void ChangeTimerExpired() { DoChange(lastChangedNode_); }
  void StructureChangeTimerExpired() { DoStructureChange(lastStructureChangedNode_, lastStructureChangeReason_); }
  TDataTreeStates TreeStates() const { return states_; }
  virtual void DoStateChange(TDataTreeStates Enter, TDataTreeStates Leave = {});
  uint32_t ChangeDelay() const { return changeDelay_; }
  void SetChangeDelay(uint32_t Value) { changeDelay_ = Value; }

  // ---- Component life (form loading, destruction, design time) ----
  TComponentState ComponentState() const { return componentState_; }
  void BeginLoading();     // the form loader starts reading this tree
  virtual void Loaded();   // the form loader has read every property
  virtual void Assign(const TBaseDataTree& Source);
  virtual void MainColumnChanged();
  // The text margin changed: widths that hold it are out of date.
  virtual void TextMarginChanged() {}
  // A component the tree refers to (an image list, a menu) is going away.
  virtual void Notification(const void* Component, TOperation Operation);
  // Form data of an older option format: a set of old option names.
  void ReadOldOptions(const std::vector<std::string>& OldNames);

  // ---- Owned objects ----
  TCustomDataTreeOptions& TreeOptions() const { return *options_; }
  void SetTreeOptions(const TCustomDataTreeOptions& Value) { options_->Assign(Value); }
  TDTColors& Colors() const { return *colors_; }
  void SetColors(const TDTColors& Value) { colors_->Assign(Value); }
  TScrollBarOptions& ScrollBarOptions() const { return *scrollBarOptions_; }
  void SetScrollBarOptions(const TScrollBarOptions& Value) { scrollBarOptions_->Assign(Value); }
  TClipboardFormats& ClipboardFormats() const { return *clipboardFormats_; }
  void SetClipboardFormats(const TClipboardFormats& Value);
  TDTHeader& Header() const { return *header_; }
  void SetHeader(const TDTHeader& Value);
  // The formats this tree offers, in priority order (before the
  // application adds its own).
  TFormatEtcArray GetNativeClipboardFormats() const;

  // Shorthand for the option sets.
  TDTPaintOptions PaintOptions() const { return options_->PaintOptions(); }
  TDTAutoOptions AutoOptions() const { return options_->AutoOptions(); }
  TDTSelectionOptions SelectionOptions() const { return options_->SelectionOptions(); }
  TDTMiscOptions MiscOptions() const { return options_->MiscOptions(); }
  TDTAnimationOptions AnimationOptions() const { return options_->AnimationOptions(); }

  // ---- Published properties (defaults as the constructor sets them) ----
  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment Value);
  uint32_t AutoExpandDelay() const { return autoExpandDelay_; }
  void SetAutoExpandDelay(uint32_t Value) { autoExpandDelay_ = Value; }
  uint32_t AutoScrollDelay() const { return autoScrollDelay_; }
  void SetAutoScrollDelay(uint32_t Value) { autoScrollDelay_ = Value; }
  uint32_t AutoScrollInterval() const { return autoScrollInterval_; }
  void SetAutoScrollInterval(uint32_t Value) { autoScrollInterval_ = Value; }
  int BackgroundOffsetX() const { return backgroundOffsetX_; }
  void SetBackgroundOffsetX(int Value);
  int BackgroundOffsetY() const { return backgroundOffsetY_; }
  void SetBackgroundOffsetY(int Value);
  TFormBorderStyle BorderStyle() const { return borderStyle_; }
  void SetBorderStyle(TFormBorderStyle Value);
  TDTButtonFillMode ButtonFillMode() const { return buttonFillMode_; }
  void SetButtonFillMode(TDTButtonFillMode Value);
  TDTButtonStyle ButtonStyle() const { return buttonStyle_; }
  void SetButtonStyle(TDTButtonStyle Value);
  TDTNodeAttachMode DefaultPasteMode() const { return defaultPasteMode_; }
  void SetDefaultPasteMode(TDTNodeAttachMode Value) { defaultPasteMode_ = Value; }
  uint32_t DragHeight() const { return dragHeight_; }
  void SetDragHeight(uint32_t Value) { dragHeight_ = Value; }
  uint32_t DragWidth() const { return dragWidth_; }
  void SetDragWidth(uint32_t Value) { dragWidth_ = Value; }
  TDTDragImageKind DragImageKind() const { return dragImageKind_; }
  void SetDragImageKind(TDTDragImageKind Value) { dragImageKind_ = Value; }
  TDragOperations DragOperations() const { return dragOperations_; }
  void SetDragOperations(TDragOperations Value) { dragOperations_ = Value; }
  TDTDragType DragType() const { return dragType_; }
  void SetDragType(TDTDragType Value) { dragType_ = Value; }
  TDTDrawSelectionMode DrawSelectionMode() const { return drawSelectionMode_; }
  void SetDrawSelectionMode(TDTDrawSelectionMode Value) { drawSelectionMode_ = Value; }
  uint32_t EditDelay() const { return editDelay_; }
  void SetEditDelay(uint32_t Value) { editDelay_ = Value; }
  TDTHintAnimationType HintAnimation() const { return hintAnimation_; }
  void SetHintAnimation(TDTHintAnimationType Value) { hintAnimation_ = Value; }
  TDTHintMode HintMode() const { return hintMode_; }
  void SetHintMode(TDTHintMode Value) { hintMode_ = Value; }
  int HotCursor() const { return hotCursor_; }
  void SetHotCursor(int Value) { hotCursor_ = Value; }
  TCustomImageList* Images() const { return images_; }
  void SetImages(TCustomImageList* Value);
  TPopupMenu* PopupMenu() const { return popupMenu_; }
  void SetPopupMenu(TPopupMenu* Value) { popupMenu_ = Value; }
  TCustomImageList* StateImages() const { return stateImages_; }
  void SetStateImages(TCustomImageList* Value);
  TDTIncrementalSearch IncrementalSearch() const { return incrementalSearch_; }
  void SetIncrementalSearch(TDTIncrementalSearch Value);
  TDTSearchDirection IncrementalSearchDirection() const { return incrementalSearchDirection_; }
  void SetIncrementalSearchDirection(TDTSearchDirection Value) { incrementalSearchDirection_ = Value; }
  TDTSearchStart IncrementalSearchStart() const { return incrementalSearchStart_; }
  void SetIncrementalSearchStart(TDTSearchStart Value) { incrementalSearchStart_ = Value; }
  uint32_t IncrementalSearchTimeout() const { return incrementalSearchTimeout_; }
  void SetIncrementalSearchTimeout(uint32_t Value) { incrementalSearchTimeout_ = Value; }
  const std::u16string& SearchBuffer() const { return searchBuffer_; }
  PDataNode LastSearchNode() const { return lastSearchNode_; }
  uint32_t Indent() const { return indent_; }
  void SetIndent(uint32_t Value);
  TDTLineMode LineMode() const { return lineMode_; }
  void SetLineMode(TDTLineMode Value);
  TDTLineStyle LineStyle() const { return lineStyle_; }
  void SetLineStyle(TDTLineStyle Value);
  int Margin() const { return margin_; }
  void SetMargin(int Value);
  int SelectionCurveRadius() const { return selectionCurveRadius_; }
  void SetSelectionCurveRadius(int Value);
  TDTNodeAlignment NodeAlignment() const { return nodeAlignment_; }
  void SetNodeAlignment(TDTNodeAlignment Value);
  uint8_t SelectionBlendFactor() const { return selectionBlendFactor_; }
  void SetSelectionBlendFactor(uint8_t Value) { selectionBlendFactor_ = Value; }
  int TextMargin() const { return textMargin_; }
  void SetTextMargin(int Value);
  bool WantTabs() const { return wantTabs_; }
  void SetWantTabs(bool Value) { wantTabs_ = Value; }
  TColor Color() const { return color_; }
  void SetColor(TColor Value);
  TBiDiMode BiDiMode() const { return biDiMode_; }
  virtual void SetBiDiMode(TBiDiMode Value);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool Value);
  int Width() const { return width_; }
  int Height() const { return height_; }
  void SetBounds(int Width, int Height);
  int OffsetX() const { return offsetX_; }
  int OffsetY() const { return offsetY_; }
  PDataNode HotNode() const { return hotNode_; }
  PDataNode DropTargetNode() const { return dropTargetNode_; }

  // ---- Events ----
  TDTInitNodeEvent OnInitNode;
  TDTInitChildrenEvent OnInitChildren;
  TDTNodeNotifyEvent OnFreeNode;
  TDTNodeNotifyEvent OnResetNode;
  TDTGetNodeDataSizeEvent OnGetNodeDataSize;
  TDTStructureChangeEvent OnStructureChange;
  TDTChangingEvent OnExpanding;
  TDTChangingEvent OnCollapsing;
  TDTNodeNotifyEvent OnExpanded;
  TDTNodeNotifyEvent OnCollapsed;
  TDTMeasureItemEvent OnMeasureItem;
  TDTFocusChangingEvent OnFocusChanging;
  TDTFocusChangeEvent OnFocusChanged;
  TDTNodeNotifyEvent OnChange;
  TDTCompareEvent OnCompareNodes;
  TDTNodeMovingEvent OnNodeMoving;
  TDTNodeNotifyEvent OnNodeMoved;
  TDTNodeMovingEvent OnNodeCopying;
  TDTNodeNotifyEvent OnNodeCopied;
  TDTCheckChangingEvent OnChecking;
  TDTNodeNotifyEvent OnChecked;
  TDTSaveNodeEvent OnSaveNode;
  TDTSaveNodeEvent OnLoadNode;
  TDTStateChangeEvent OnStateChange;
  TDTUpdatingEvent OnUpdating;
  TDTColumnResizeEvent OnColumnResize;
  TDTPaintEvent OnBeforePaint;
  TDTPaintEvent OnAfterPaint;
  TDTBeforeItemPaintEvent OnBeforeItemPaint;
  TDTAfterItemPaintEvent OnAfterItemPaint;
  TDTBeforeItemEraseEvent OnBeforeItemErase;
  TDTAfterItemPaintEvent OnAfterItemErase;
  TDTCellPaintEvent OnBeforeCellPaint;
  TDTCellPaintEvent OnAfterCellPaint;
  TDTBackgroundPaintEvent OnPaintBackground;
  TDTGetLineStyleEvent OnGetLineStyle;
  TDTGetCellIsEmptyEvent OnGetCellIsEmpty;
  TDTGetImageExEvent OnGetImageIndexEx;
  TDTGetImageEvent OnGetImageIndex;
  TDTScrollEvent OnScroll;
  TDTScrollBarShowEvent OnShowScrollbar;
  TDTMouseWheelEvent OnMouseWheel;

  // ---- Mouse, hit testing and the rubber band ----
  using TDTHotNodeChangeEvent = std::function<void(TBaseDataTree& Sender, PDataNode OldNode, PDataNode NewNode)>;
  using TDTGetCursorEvent = std::function<void(TBaseDataTree& Sender, int& Cursor)>;
  using TDTPopupEvent = std::function<void(TBaseDataTree& Sender, PDataNode Node, TColumnIndex Column, TPoint P,
                                           bool& AskParent, TPopupMenu*& PopupMenu)>;
  using TDTColumnClickEvent = std::function<void(TBaseDataTree& Sender, TColumnIndex Column, TShiftState Shift)>;
  using TDTDragAllowedEvent =
      std::function<void(TBaseDataTree& Sender, PDataNode Node, TColumnIndex Column, bool& Allowed)>;
  // Where a point lies: client coordinates with Relative, else tree ones.
  void GetHitTestInfoAt(int X, int Y, bool Relative, THitInfo& HitInfo);
  // The mouse messages of the window, in client coordinates.
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y);
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y);
  void MouseDblClick(TMouseButton Button, TShiftState Shift, int X, int Y);
  void MouseMove(TShiftState Shift, int X, int Y);
  void MouseLeave();
  // A context menu is asked for: pending clicks are dropped; answers whether
  // the window's own menu handling may run (not after a menu of the tree).
  bool ContextMenuRequested();
  // The cursor for the tree's client area (OnGetCursor may change it).
  int CurrentCursor();
  // The menu for a node (asked of the node and its parents) shown at a
  // client point.
  void DoPopupMenu(PDataNode Node, TColumnIndex Column, TPoint Position);
  // The menu of the focused node, in the middle of its text (the menu key,
  // Shift+F10).
  void PopupMenuAtFocusedNode();
  virtual TPopupMenu* DoGetPopupMenu(PDataNode Node, TColumnIndex Column, TPoint Position);
  TDragMode DragMode() const { return dragMode_; }
  void SetDragMode(TDragMode Value) { dragMode_ = Value; }
  int Cursor() const { return cursor_; }
  void SetCursor(int Value) { cursor_ = Value; }
  TPoint LastClickPos() const { return lastClickPos_; }
  const TRect& SelectionRect() const { return selectRect_; }
  TDTHotNodeChangeEvent OnHotChange;
  TDTGetCursorEvent OnGetCursor;
  TDTPopupEvent OnGetPopupMenu;
  // ---- Help ----
  using TDTGetHelpContextEvent =
      std::function<void(TBaseDataTree& Sender, PDataNode Node, TColumnIndex Column, int& HelpContext)>;
  // The help context of the focused node, asked of it and then of its
  // parents up to the top level until one answers a number above 0; 0
  // without a focused node, without a handler or when none answers.
  int FocusedHelpContext();
  TDTGetHelpContextEvent OnGetHelpContext;
  TDTColumnClickEvent OnColumnClick;
  TDTColumnClickEvent OnColumnDblClick;
  TDTDragAllowedEvent OnDragAllowed;

  // ---- Drag and drop and the clipboard, the tree's side ----
  // Effects are the platform's drop effects (dragdrop::kDropEffect...).
  using TDTDragOverEvent =
      std::function<void(TBaseDataTree& Sender, TBaseDataTree* Source, TShiftState Shift, TDragState State, TPoint Pt,
                         TDTDropMode Mode, uint32_t& Effect, bool& Accept)>;
  using TDTDragDropEvent = std::function<void(TBaseDataTree& Sender, TBaseDataTree* Source, IDataObject* DataObject,
                                              const std::vector<uint16_t>& Formats, TShiftState Shift, TPoint Pt,
                                              uint32_t& Effect, TDTDropMode Mode)>;
  using TDTStartDragEvent = std::function<void(TBaseDataTree& Sender)>;
  using TDTEndDragEvent = std::function<void(TBaseDataTree& Sender, int X, int Y)>;
  // Whether a drag of this tree waits for the threshold or runs.
  bool Dragging() const;
  // The nodes of the running drag (selected, in tree order, without
  // selected descendants).
  const std::vector<PDataNode>& DragSelection() const { return dragSelection_; }
  // The effect the tree suggests for a drop: a move within the tree, else a
  // copy (each only when allowed); Ctrl+Shift asks for a link, Ctrl for a
  // copy, Shift for a move and Alt for a link, each only when allowed.
  virtual uint32_t ProposeDropEffect(TBaseDataTree* Source, TShiftState Shift, TPoint Pt, uint32_t AllowedEffects);
  // Where a drop at a client point lands: on the node, or above or below it
  // (off the label and images, with the drop mark shown).
  TDTDropMode DropModeAt(const THitInfo& Hit, TPoint ClientPt);
  // The drop-target side (points on the screen; Source: the tree of this
  // process the data comes from, or none). An answer of false means the
  // step failed.
  bool DragEnter(TBaseDataTree* Source, uint32_t KeyState, TPoint Pt, uint32_t& Effect);
  bool DragOver(TBaseDataTree* Source, uint32_t KeyState, TDragState State, TPoint Pt, uint32_t& Effect);
  void DragLeave(TBaseDataTree* Source);
  // A drop: the last drag-over; false when nothing may be dropped (Effect
  // none), else the shift state and the client point for OnDragDrop.
  bool BeginDrop(TBaseDataTree* Source, uint32_t KeyState, TPoint Pt, uint32_t& Effect, TShiftState& Shift,
                 TPoint& ClientPt);
  // After every drop: the drop target node goes.
  void EndDrop();
  // The drop target node has been hovered long enough: it expands.
  void ExpandTimerExpired();
  virtual bool DoDragOver(TBaseDataTree* Source, TShiftState Shift, TDragState State, TPoint Pt, TDTDropMode Mode,
                          uint32_t& Effect);
  virtual void DoDragDrop(TBaseDataTree* Source, IDataObject* DataObject, const std::vector<uint16_t>& Formats,
                          TShiftState Shift, TPoint Pt, uint32_t& Effect, TDTDropMode Mode);
  // The nodes marked for a cut or copy, in tree order (Resolved: without
  // the descendants of a collected node).
  std::vector<PDataNode> GetSortedCutCopySet(bool Resolved);
  // The node chunks a transfer carries (the tree stream's nodes, one after
  // another): the cut or copy set for the clipboard, else the drag
  // selection.
  std::string TransferNodeChunks(bool ForClipboard);
  // The nodes of a transfer from Source itself moved to TargetNode by Mode
  // (its drag selection while it drags, else its cut or copy set), in an
  // order that keeps theirs; nodes that hold the target stay.
  void MoveTransferredNodes(TBaseDataTree& Source, PDataNode TargetNode, TDTNodeAttachMode Mode);
  // After a paste: a paste from this tree ends its cut or copy; a paste of
  // another tree's cut deletes that tree's cut nodes.
  void FinishPasteFrom(TBaseDataTree* Source);
  // A copy or cut of the selection was put on the clipboard: the nodes are
  // marked and the tree shows them so.
  void NoteCutOrCopy(bool Cut);
  TDTDragOverEvent OnDragOver;
  TDTDragDropEvent OnDragDrop;
  TDTStartDragEvent OnStartDrag;
  TDTEndDragEvent OnEndDrag;

  // ---- Header events (points: the header's own, its top at 0) ----
  using TDTHeaderClickEvent = std::function<void(TDTHeader& Sender, TColumnIndex Column, TMouseButton Button,
                                                 TShiftState Shift, int X, int Y)>;
  using TDTHeaderMouseEvent =
      std::function<void(TDTHeader& Sender, TMouseButton Button, TShiftState Shift, int X, int Y)>;
  using TDTHeaderMouseMoveEvent = std::function<void(TDTHeader& Sender, TShiftState Shift, int X, int Y)>;
  using TDTHeaderDraggingEvent = std::function<void(TDTHeader& Sender, TColumnIndex Column, bool& Allowed)>;
  using TDTHeaderDraggedEvent =
      std::function<void(TDTHeader& Sender, TColumnIndex Column, TColumnPosition OldPosition)>;
  using TDTHeaderDraggedOutEvent = std::function<void(TDTHeader& Sender, TColumnIndex Column, TPoint DropPosition)>;
  using TDTHeaderPaintEvent = std::function<void(TDTHeader& Sender, ITreeCanvas& Canvas, TDataTreeColumn* Column,
                                                 const TRect& R, bool Hover, bool Pressed, TDTDropMarkMode DropMark)>;
  using TDTHeaderPaintQueryElementsEvent =
      std::function<void(TDTHeader& Sender, THeaderPaintInfo& PaintInfo, THeaderPaintElements& Elements)>;
  using TDTAdvancedHeaderPaintEvent =
      std::function<void(TDTHeader& Sender, THeaderPaintInfo& PaintInfo, THeaderPaintElements Elements)>;
  using TDTGetHeaderCursorEvent = std::function<void(TDTHeader& Sender, int& Cursor)>;
  TDTHeaderClickEvent OnHeaderClick;
  TDTHeaderClickEvent OnHeaderDblClick;
  TDTHeaderMouseEvent OnHeaderMouseDown;
  TDTHeaderMouseEvent OnHeaderMouseUp;
  TDTHeaderMouseMoveEvent OnHeaderMouseMove;
  TDTHeaderDraggingEvent OnHeaderDragging;
  TDTHeaderDraggedEvent OnHeaderDragged;
  TDTHeaderDraggedOutEvent OnHeaderDraggedOut;
  TDTHeaderPaintEvent OnHeaderDraw;
  TDTHeaderPaintQueryElementsEvent OnHeaderDrawQueryElements;
  TDTAdvancedHeaderPaintEvent OnAdvancedHeaderDraw;
  TDTGetHeaderCursorEvent OnGetHeaderCursor;

  // ---- In-place editing ----
  using TDTEditChangingEvent =
      std::function<void(TBaseDataTree& Sender, PDataNode Node, TColumnIndex Column, bool& Allowed)>;
  using TDTCreateEditorEvent =
      std::function<void(TBaseDataTree& Sender, PDataNode Node, TColumnIndex Column, TDTEditLinkRef& EditLink)>;
  using TDTEditChangeEvent = std::function<void(TBaseDataTree& Sender, PDataNode Node, TColumnIndex Column)>;
  using TDTEditCancelEvent = std::function<void(TBaseDataTree& Sender, TColumnIndex Column)>;
  bool IsEditing() const { return states_.Contains(tsEditing); }
  // Starts editing a cell; answers whether the tree is editing now.
  bool EditNode(PDataNode Node, TColumnIndex Column);
  virtual bool CanEdit(PDataNode Node, TColumnIndex Column);
  // Starts the edit of the focused node in the edit column.
  void DoEdit();
  bool DoEndEdit();
  bool DoCancelEdit();
  // The edit timer ran out: the click-and-wait edit starts.
  void EditTimerExpired();
  TColumnIndex EditColumn() const { return editColumn_; }
  const TDTEditLinkRef& EditLink() const { return editLink_; }
  TDTEditChangingEvent OnEditing;
  TDTCreateEditorEvent OnCreateEditor;
  TDTEditChangeEvent OnEdited;
  TDTEditCancelEvent OnEditCancelled;

  // ---- Keyboard and incremental search ----
  using TDTKeyActionEvent =
      std::function<void(TBaseDataTree& Sender, uint16_t& CharCode, TShiftState& Shift, bool& DoDefault)>;
  // The key messages of the window (the platform's key codes); a key
  // cleared by KeyDown was used.
  void KeyDown(uint16_t& Key, TShiftState Shift);
  void KeyPress(char16_t Char);
  void KeyUp(uint16_t Key, TShiftState Shift);
  virtual bool DoKeyAction(uint16_t& CharCode, TShiftState& Shift);
  // One typed character (0 only restarts the time-out).
  void HandleIncrementalSearch(char16_t CharCode);
  void SearchTimerExpired();
  // 0 when the node matches the typed text (the string tree compares the
  // text's start).
  virtual int DoIncrementalSearchFor(PDataNode Node, const std::u16string& Text);
  TDTKeyActionEvent OnKeyAction;

  // ---- Hints ----
  using TDTGetHintEvent = std::function<void(TBaseDataTree& Sender, PDataNode Node, TColumnIndex Column,
                                             TDTTooltipLineBreakStyle& LineBreakStyle, std::u16string& HintText)>;
  // The window layer asks whether and where a hint shows (false: none).
  bool HintShow(TTreeHintInfo& HintInfo);
  // The window layer asks how long to wait (milliseconds) before it asks.
  void HintShowPause(int& Pause);
  virtual void DoGetHint(PDataNode Node, TColumnIndex Column, TDTTooltipLineBreakStyle& LineBreakStyle,
                         std::u16string& HintText);
  virtual void DoGetTextHint(PDataNode Node, TColumnIndex Column, TDTTooltipLineBreakStyle& LineBreakStyle,
                             std::u16string& HintText);
  // The control's own hint and whether it shows hints (a window tree
  // answers its window's).
  virtual std::u16string ControlHint() const { return hint_; }
  void SetControlHint(const std::u16string& Value) { hint_ = Value; }
  virtual bool ControlShowHint() const { return showHint_; }
  void SetControlShowHint(bool Value) { showHint_ = Value; }
  TDTHintData& HintData() { return hintData_; }
  const TRect& LastHintRect() const { return lastHintRect_; }

  // ---- Painting ----
  // Paints the part Window (tree coordinates) of the tree onto TargetCanvas
  // so that Window's top-left corner lands on Target. Each row is composed
  // in an off-screen bitmap (32-bit when PixelFormat32 or when blending is
  // in use) and copied to the target once finished.
  void PaintTree(ITreeCanvas& TargetCanvas, const TRect& Window, TPoint Target, TDTTreePaintFlags PaintOptions,
                 bool PixelFormat32 = false);
  // The client rectangle of a node (Column -1: the whole row) or of one of
  // its cells; TextOnly narrows it to the content. Empty for a node that is
  // not shown.
  TRect GetDisplayRect(PDataNode Node, TColumnIndex Column, bool TextOnly, bool Unclipped = false);
  virtual void InvalidateNode(PDataNode Node);
  virtual void InvalidateToBottom(PDataNode Node);
  void InvalidateColumn(TColumnIndex Column);
  virtual void RepaintNode(PDataNode Node);
  // The expand and collapse buttons and the dotted-line pattern.
  virtual void PrepareBitmaps(bool NeedButtons, bool NeedLines);
  const TPixelImage& PlusBitmap() const { return plusBitmap_; }
  const TPixelImage& MinusBitmap() const { return minusBitmap_; }
  const TLinePattern& LinePattern() const { return linePattern_; }
  const TDTFont& Font() const { return font_; }
  virtual void SetFont(const TDTFont& Value);
  // The background picture (shown with toShowBackground).
  const TPixelImage& Background() const { return background_; }
  void SetBackground(const TPixelImage& Value);
  TDTDropMode DropMode() const { return dropMode_; }
  // The vertical centre line of a row's images and lines, and the top of
  // its button, for a node of the given height.
  int NodeVAlign(PDataNode Node, int NodeHeight) const;
  // The x of the expand button of a node with IndentSize levels of
  // indentation (tree lines included), from the cell's left edge.
  int ButtonX(int IndentSize) const;
  // The line image and the number of selected ancestors of the first
  // painted node.
  TLineImage LineImageOf(PDataNode Node, int& SelectLevel);
  // Widest content among the rows shown from the top of the client area.
  virtual int GetMaxRightExtend();
  virtual int GetMaxColumnWidth(TColumnIndex Column);

  // ---- Scrolling ----
  // Moves the offsets (clamped to the content); answers whether they changed.
  bool DoSetOffsetXY(TPoint Value, TScrollUpdateOptions Options, const TRect* ClipRect = nullptr);
  void SetOffsetX(int Value) { DoSetOffsetXY({Value, offsetY_}, DefaultScrollUpdateFlags); }
  void SetOffsetY(int Value) { DoSetOffsetXY({offsetX_, Value}, DefaultScrollUpdateFlags); }
  int RangeX() const { return rangeX_; }
  int RangeY() const { return rangeY_; }
  void UpdateScrollBars(bool DoRepaint);
  void UpdateHorizontalScrollBar(bool DoRepaint);
  void UpdateVerticalScrollBar(bool DoRepaint);
  virtual bool ScrollIntoView(PDataNode Node, bool Center, bool Horizontally = false);
  void SetTopNode(PDataNode Node);
  // The scroll-bar messages (Code: TScrollCode) and the mouse wheel
  // (LinesPerNotch: the system's setting, WheelPageScroll for pages).
  void DoScrollMessage(bool Vertical, int Code);
  bool DoMouseWheel(int WheelDelta, bool Ctrl, int LinesPerNotch, TPoint MousePos = {});
  // Automatic scrolling while the mouse presses against an edge.
  TScrollDirections DetermineScrollDirections(int X, int Y);
  void DoScrollCheck(int X, int Y);
  void ScrollTimerExpired();
  virtual void DoAutoScroll(int X, int Y);
  TScrollDirections ScrollDirections() const { return scrollDirections_; }
  // The point panning started from (client coordinates).
  TPoint PanningAnchor() const { return panningAnchor_; }
  virtual void DoColumnResize(TColumnIndex Column);

  // ---- The window seam, public part ----
  virtual bool HandleAllocated() const { return false; }
  virtual void Invalidate() {}
  virtual int ClientWidth() const { return width_; }
  virtual int ClientHeight() const { return height_; }
  // The header's rectangle in window coordinates (left, top, right, bottom).
  virtual void GetHeaderRect(int& Left, int& Top, int& Right, int& Bottom) const;
  virtual void RecreateWnd() {}
  virtual void RedrawFrame() {}
  virtual void RedrawWindowAndFrame() {}
  virtual void UpdateDesigner() {}
  // Scrolls the areas right of a column while it is resized with animation.
  virtual void AnimateColumnResize(TColumnIndex Column, int NewWidth) {}
  // The header's reactions that need a window.
  virtual void RecalculateHeaderRect() {}
  virtual void RepaintHeaderRect(int Left, int Right, bool WholeHeader) {}
  // The column class of this tree (a descendant may bring its own).
  virtual std::unique_ptr<TDataTreeColumn> CreateColumn(TDataTreeColumns& Collection);
  // The tree's font, which a header with ParentFont takes.
  virtual TDTFont TreeFont() const;
  // Edits belong to the window part; the core answers whether no edit
  // stays open.
  virtual bool CancelEditNode();
  virtual bool EndEditNode();

 protected:
  // A descendant may bring its own options class.
  explicit TBaseDataTree(TOptionsFactory OptionsFactory);

  // ---- Input handling (descendants may replace the steps) ----
  virtual void HandleMouseDown(TMouseButton Button, TShiftState Shift, THitInfo& HitInfo);
  virtual void HandleMouseUp(TMouseButton Button, TShiftState Shift, THitInfo& HitInfo);
  virtual void HandleMouseDblClick(TMouseButton Button, TShiftState Shift, THitInfo& HitInfo);
  virtual void HandleClickSelection(PDataNode LastFocused, PDataNode NewNode, bool DragPending, TShiftState Shift);
  virtual void HandleHotTrack(int X, int Y);
  // A check box pressed by the mouse or Space: the next state waits for the
  // release (answers whether a check is pending now).
  bool StartPendingCheck(PDataNode Node, TDataTreeState Pending);
  virtual bool HandleDrawSelection(int X, int Y);
  bool UpdateSelectionRect(int X, int Y);
  bool CollectSelectedNodes(TColumnIndex MainColumn, int NodeLeft, const TRect& NewRect, const TRect& OldRect,
                            TAlignment Alignment, int MaxRight, bool RightToLeft);
  virtual TDTEditLinkRef DoCreateEditor(PDataNode Node, TColumnIndex Column);
  // OnEditing may change the tree's proposal either way.
  virtual bool DoEditing(PDataNode Node, TColumnIndex Column, bool Allowed);
  virtual void DoEdited(PDataNode Node, TColumnIndex Column);
  virtual void DoEditCancelled(TColumnIndex Column);
  virtual void DoHotChange(PDataNode Old, PDataNode New);
  // Whether a node cell may have a hint (the draw tree asks its hint size,
  // which it keeps in the hint data).
  virtual bool NodeHintArea(PDataNode Node, TColumnIndex Column);

  // ---- Window seam, protected part ----
  // The mouse is captured by the tree (or released).
  virtual void SetMouseCapture(bool Capture) {}
  // Whether a window has the mouse captured.
  virtual bool MouseCaptured() const { return false; }
  // The system's drag threshold (the move that starts a drag or a band).
  virtual TSize DragThreshold() const { return {4, 4}; }
  // Gives the tree the keyboard focus when it can take it.
  virtual void TakeFocus() {}
  // Shows a popup menu at a client point.
  virtual void ShowPopupMenu(TPopupMenu* Menu, TPoint Position) {}
  // F1: shows the help of a context a node answered, or with 0 the help
  // of the control itself (its window's and its parents' topic).
  virtual void ShowHelp(int Context) {}
  // A drag that waits for the threshold starts, or the threshold was passed.
  virtual void BeginDrag(bool Immediate, int Threshold);
  virtual void StartPendingDrag() { DoStateChange({}, {tsOLEDragPending, tsVCLDragPending}); }
  // The drag of the selection from a client point: the drag selection is
  // taken, the drag loop runs (RunDragLoop), and a move out of the tree
  // removes the dragged nodes.
  virtual void DoDragging(TPoint P);
  // The platform's drag loop; answers the effect it ended with.
  virtual uint32_t RunDragLoop(TPoint P, uint32_t AllowedEffects) { return 0; }
  virtual void DoStartDrag();
  virtual void DoEndDrag(int X, int Y);
  // The tree's own drag picture, as the source of a drag (a target asks).
  virtual bool OwnDragImageVisible() const { return false; }
  virtual void ShowOwnDragImage(bool Show) {}
  virtual bool OwnDragImageWillMove(TPoint Screen) const { return false; }
  virtual void MoveOwnDragImage(TPoint Screen) {}
  // Repaints a part of the client area while Source's drag picture floats
  // over it.
  virtual void UpdateWindowAndDragImage(TBaseDataTree& Source, const TRect& TreeRect, bool UpdateNCArea,
                                        bool ReshowDragImage) {
    InvalidateRect(&TreeRect);
  }
  virtual TPoint ScreenToClient(TPoint P) const { return P; }
  // The header's window side: the picture of a dragged column (hot spot on
  // the screen), whether a screen point lies in the tree's window, the
  // header's menu.
  virtual void PrepareColumnDragImage(TColumnIndex Column, TPoint HotSpot) {}
  virtual void MoveColumnDragImage(TPoint Screen, bool ForceRepaint) {}
  virtual void EndColumnDragImage() {}
  virtual bool PointInTreeWindow(TPoint Screen) const { return true; }
  // Whether the window draws a bevel (the header leaves the last cell's
  // border to it).
  virtual bool HasBevel() const { return false; }
  virtual void ShowHeaderPopupMenu(TPoint Screen) {}
  virtual void DoBeep() {}
  // A key turned into a numeric-pad operator key when the keyboard types
  // '*', '+', '-' or '/' with it.
  virtual uint16_t PadKeyOf(uint16_t Key) const { return Key; }
  // Whether the tree may show a hint now (its form has the focus or the
  // application is active).
  virtual bool HintFocusAllowed() const { return Focused(); }
  // Client to screen coordinates.
  virtual TPoint ClientToScreen(TPoint P) const { return P; }
  // Whether no hint window of a tree exists now.
  virtual bool HintWindowGone() const { return true; }
  // The default edit link of a window tree (none without a window).
  virtual TDTEditLinkRef CreateDefaultEditLink(PDataNode Node, TColumnIndex Column) { return nullptr; }

  // ---- Window seam, protected part (earlier) ----
  virtual bool IsControlVisible() const { return true; }
  virtual void SetWindowRedraw(bool) {}
  virtual void UpdateWindow() {}
  // Whether the window has the keyboard focus.
  virtual bool Focused() const { return false; }
  // The focus as painting sees it: asked once per PaintTree.
  bool FocusedForPainting() const { return states_.Contains(tsPainting) ? paintFocused_ : Focused(); }
  // Invalidates a client rectangle without erasing (nullptr: everything).
  virtual void InvalidateRect(const TRect* R) {}
  // Redraws a client rectangle at once, without erasing.
  virtual void RedrawRect(const TRect& R) {}
  // A surface for measuring with the tree's font (none without a window).
  virtual ITreeCanvas* TreeCanvas() { return nullptr; }
  // Scroll bars: set a bar, read its position and the thumb's tracking
  // position, show or hide it.
  virtual void SetScrollBar(bool Vertical, const TScrollBarSetting& Setting, bool Redraw);
  virtual int ScrollBarPos(bool Vertical) const;
  virtual int ScrollBarTrackPos(bool Vertical) const { return ScrollBarPos(Vertical); }
  virtual void ShowScrollBar(bool Vertical, bool Show) {}
  virtual bool ScrollBarShown(bool Vertical) const { return false; }
  // Moves the window contents (a clip rectangle limits the move).
  virtual void ScrollClientArea(int DeltaX, int DeltaY, const TRect* Clip) {}
  virtual void MoveChildWindows(int DeltaX, int DeltaY) {}
  virtual int HorizontalScrollBarHeight() const { return 0; }
  // A drag picture of the platform hidden while the window changes.
  virtual void ShowDragImage(bool Show) {}
  // The visual style's button glyphs drawn over the expand buttons.
  virtual void DrawThemedButtonGlyphs(TPixelImage& Plus, TPixelImage& Minus) {}
  // The mouse in client and screen coordinates; false when it is unknown.
  virtual bool MousePosition(TPoint& Client, TPoint& Screen) const { return false; }
  // Whether the window under a point is this tree.
  virtual bool TreeIsUnderPoint(TPoint Point) const { return true; }
  virtual uint32_t TickCount() const { return 0; }
  // Whether a drag is over this tree.
  virtual bool IsDragTargetActive() const { return dragTargetActive_; }
  // Hot tracking refreshed at a client point after scrolling.
  virtual void RefreshHotTrack(TPoint Point) {}
  // Ends wheel panning (the window shows its direction picture meanwhile).
  virtual void StopWheelPanning() {}
  // A rubber band follows a scroll; answers whether the selection changed.
  virtual bool UpdateRubberBand() { return false; }
  void PrepareLinePattern() { PrepareBitmaps(false, true); }
  virtual void UpdateEditBounds();
  virtual void InvalidateClientNoErase() { Invalidate(); }
  virtual void SetTimer(unsigned Id, unsigned Milliseconds) {}
  virtual void KillTimer(unsigned Id) {}
  void StopTimer(unsigned Id) {
    if (HandleAllocated()) KillTimer(Id);
  }
  virtual void CancelHint() {}
  virtual void RegisterDropTarget(bool Register) {}
  virtual bool ThemesEnabled() const { return false; }
  virtual void OleClearClipboard() {}
  virtual void ScrollNodeToTop(PDataNode) {}
  virtual bool IsApplicationTerminating() const { return false; }
  virtual bool AnyMouseButtonDown() const;
  // Toggle animation: the window scrolls the band below the node.
  virtual void AnimateToggle(PDataNode Node, bool Expanding, uint32_t HeightDelta) {}
  // The validation worker: queue the tree, take it out of the queue, and wait
  // (delivering the worker's state changes) while the worker is on this
  // tree. Without a worker the core builds the cache itself when it is next
  // needed.
  virtual void QueueValidation();
  virtual void DequeueValidation();
  virtual void WaitForValidation();
  bool HasValidationWorker() const { return usesWorker_; }
  // A tree whose state changes can reach its thread builds its cache in the
  // background: its constructor holds the worker, and its destructor lets
  // it go before anything else (the worker must be off the tree before the
  // window or a node goes). Both do nothing a second time.
  void UseValidationWorker();
  void ReleaseValidationWorker();
  // Stops a build of this tree that runs or waits; answers whether there
  // was one (the cache must then be built anew).
  bool StopBackgroundBuild();
  // Delivers the worker's state changes waiting for this tree (the tree's
  // thread, while it waits for the worker).
  virtual void PumpStateMessages() {}

  // ---- Protected structure operations ----
  PDataNode CreateNodeRecord();
  // Links `child` behind the last child of `parent` as its child `index`;
  // counts are the caller's.
  void LinkLastChild(PDataNode parent, PDataNode child, uint32_t index);
  // Puts the pointer given at creation into a new node's data.
  void SetInitialUserData(PDataNode node, void* UserData);
  void InitRootNode(uint32_t OldSize = 0);
  virtual void InitNode(PDataNode Node);
  virtual void InitChildren(PDataNode Node);
  virtual void InternalConnectNode(PDataNode Node, PDataNode Destination, TDTNodeAttachMode Mode,
                                   TBaseDataTree& TargetTree);
  virtual void InternalDisconnectNode(PDataNode Node, bool KeepFocus, bool Reindex = true);
  void AdjustTotalCount(PDataNode Node, int64_t Value, bool Relative = false);
  void AdjustTotalHeight(PDataNode Node, int64_t Value, bool Relative = false);
  virtual void DetermineHiddenChildrenFlag(PDataNode Node);
  virtual void DetermineHiddenChildrenFlagAllNodes();
  void InternalAddToSelection(PDataNode Node, bool ForceInsert);
  bool InternalAddToSelection(std::vector<PDataNode>& NewItems, bool ForceInsert);
  virtual bool InternalRemoveFromSelection(PDataNode Node);
  virtual void InternalClearSelection();
  virtual bool FindNodeInSelection(PDataNode P, int& Index, int LowBound, int HighBound) const;
  virtual bool DoFocusNode(PDataNode Node, bool Ask);
  void PackSelection();
  void ClearTempCache() { tempNodeCount_ = 0; }
  void AddToTempCache(PDataNode Node);
  bool CheckParentCheckStateIsTriState(PDataNode Parent) const;
  void SetChildCheckState(PDataNode Node, TCheckState Value);

  // ---- Streaming internals ----
  virtual void WriteChunks(TStream& Stream, PDataNode Node);
  void CloseChunkHeader(TStream& Stream, int64_t StartPos, int64_t TargetPos);
  virtual void InternalAddFromStream(TStream& Stream, int Version, PDataNode Node);
  virtual void ReadNode(TStream& Stream, int Version, PDataNode Node);
  virtual bool ReadChunk(TStream& Stream, int Version, PDataNode Node, int32_t ChunkType, int32_t ChunkSize);
  void SkipNodeChunk(TStream& Stream);

  // ---- Event dispatchers ----
  virtual void DoInitNode(PDataNode Parent, PDataNode Node, TDataNodeInitStates& InitStates);
  virtual void DoInitChildren(PDataNode Node, uint32_t& ChildCount);
  virtual void DoFreeNode(PDataNode Node);
  virtual void DoReset(PDataNode Node);
  virtual int32_t DoGetNodeDataSize();
  virtual bool DoExpanding(PDataNode Node);
  virtual bool DoCollapsing(PDataNode Node);
  virtual void DoExpanded(PDataNode Node);
  virtual void DoCollapsed(PDataNode Node);
  virtual void DoMeasureItem(PDataNode Node, int& NodeHeight);
  virtual bool DoFocusChanging(PDataNode OldNode, PDataNode NewNode, TColumnIndex OldColumn, TColumnIndex NewColumn);
  virtual void DoFocusChange(PDataNode Node, TColumnIndex Column);
  virtual int DoCompare(PDataNode Node1, PDataNode Node2, TColumnIndex Column);
  virtual bool DoNodeMoving(PDataNode Node, PDataNode Target);
  virtual void DoNodeMoved(PDataNode Node);
  virtual bool DoNodeCopying(PDataNode Node, PDataNode Target);
  virtual void DoNodeCopied(PDataNode Node);
  virtual bool DoChecking(PDataNode Node, TCheckState& NewCheckState);
  virtual void DoChecked(PDataNode Node);
  virtual bool DoLoadUserData(PDataNode Node, TStream& Stream);
  virtual void DoSaveUserData(PDataNode Node, TStream& Stream);
  virtual void DoChange(PDataNode Node);
  virtual void DoStructureChange(PDataNode Node, TChangeReason Reason);
  virtual void DoUpdating(TUpdateState State);

  // ---- Painting steps (descendants replace them) ----
  virtual void DoBeforePaint(ITreeCanvas& Canvas);
  virtual void DoAfterPaint(ITreeCanvas& Canvas);
  virtual bool DoBeforeItemPaint(ITreeCanvas& Canvas, PDataNode Node, const TRect& ItemRect);
  virtual void DoAfterItemPaint(ITreeCanvas& Canvas, PDataNode Node, const TRect& ItemRect);
  virtual void DoBeforeItemErase(ITreeCanvas& Canvas, PDataNode Node, const TRect& ItemRect, TColor& Color,
                                 TItemEraseAction& EraseAction);
  virtual void DoAfterItemErase(ITreeCanvas& Canvas, PDataNode Node, const TRect& ItemRect);
  virtual void DoBeforeCellPaint(ITreeCanvas& Canvas, PDataNode Node, TColumnIndex Column, const TRect& CellRect);
  virtual void DoAfterCellPaint(ITreeCanvas& Canvas, PDataNode Node, TColumnIndex Column, const TRect& CellRect);
  virtual bool DoPaintBackground(ITreeCanvas& Canvas, const TRect& R);
  virtual void DoGetLineStyle(TLinePattern& Bits);
  virtual bool ColumnIsEmpty(PDataNode Node, TColumnIndex Column);
  virtual TCustomImageList* DoGetImageIndex(PDataNode Node, TDTImageKind Kind, TColumnIndex Column, bool& Ghosted,
                                            int& Index);
  bool HasImage(PDataNode Node, TDTImageKind Kind, TColumnIndex Column);
  virtual int DoGetNodeWidth(PDataNode Node, TColumnIndex Column, ITreeCanvas* Canvas);
  virtual void AdjustPaintCellRect(TDTNodePaintInfo& PaintInfo, TColumnIndex& NextNonEmpty);
  virtual void DoPaintNode(TDTNodePaintInfo& PaintInfo);
  virtual void DoPaintDropMark(ITreeCanvas& Canvas, PDataNode Node, const TRect& R);
  virtual void PaintTreeLines(const TDTNodePaintInfo& PaintInfo, int VAlign, int IndentSize,
                              const TLineImage& LineImage);
  virtual void PaintNodeButton(ITreeCanvas& Canvas, PDataNode Node, const TRect& R, int ButtonX, int ButtonY,
                               TBiDiMode BidiMode);
  virtual void PaintCheckImage(const TDTNodePaintInfo& PaintInfo);
  virtual void PaintImage(TDTNodePaintInfo& PaintInfo, int ImageInfoIndex, bool DoOverlay);
  virtual void PaintSelectionRectangle(ITreeCanvas& Canvas, int WindowOrgX, const TRect& SelectionRect,
                                       const TRect& TargetRect);
  virtual void DrawDottedHLine(const TDTNodePaintInfo& PaintInfo, int Left, int Right, int Top);
  virtual void DrawDottedVLine(const TDTNodePaintInfo& PaintInfo, int Top, int Bottom, int Left);
  void GetImageIndex(TDTNodePaintInfo& Info, TDTImageKind Kind, int Slot, TCustomImageList* DefaultImages);
  // The scroll offsets changed by DeltaX and DeltaY.
  virtual void DoScroll(int DeltaX, int DeltaY);
  void DoShowScrollBar(bool Vertical, bool Show);
  void UpdateScrollBar(bool Vertical, bool DoRepaint);
  // OffsetY for the vertical direction, OffsetX for the horizontal one.
  void SetOffsetOf(bool Vertical, int Value);

  // The event-facing form of a node: the root becomes nullptr.
  PDataNode Outside(PDataNode Node) const { return Node == root_ ? nullptr : Node; }
  bool IsLoading() const { return componentState_.Contains(csLoading); }
  bool IsDestroying() const { return componentState_.Contains(csDestroying); }
  bool IsDesigning() const { return componentState_.Contains(csDesigning); }
  void SetComponentState(TComponentState Value) { componentState_ = Value; }
  bool ReadOnly() const { return options_->MiscOptions().Contains(toReadOnly); }
  uint32_t UserDataOffset() const;

  // Fields a descendant (the window part) works with.
  PDataNode hotNode_ = nullptr;
  PDataNode dropTargetNode_ = nullptr;
  TDTDropMode dropMode_ = dmNowhere;
  PDataNode editNode_ = nullptr;            // the node being edited
  TColumnIndex editColumn_ = NoColumn;
  TRect selectRect_;                        // the rubber band's bounds (tree coordinates)
  TPoint panningAnchor_;
  TScrollDirections scrollDirections_;
  uint32_t scrollStartTime_ = 0;            // when the mouse first reached an edge zone
  bool scrollStartKnown_ = false;
  PDataNode checkNode_ = nullptr;           // the node under a pending mouse check
  TCheckState pendingCheckState_ = csUncheckedNormal;
  PDataNode lastSearchNode_ = nullptr;      // the last incremental-search match
  TDTEditLinkRef editLink_;
  TPoint lastClickPos_;
  TRect oldSelectRect_;
  TShiftState drawSelShiftState_;
  int dragThreshold_ = 4;
  TDragMode dragMode_ = dmManual;
  int cursor_ = 0;
  std::u16string hint_;
  bool showHint_ = false;
  TDTHintData hintData_;
  TRect lastHintRect_;
  std::u16string searchBuffer_;
  int offsetX_ = 0;
  int offsetY_ = 0;

 private:
  friend class TCustomDataTreeOptions;
  friend class TCustomStringTreeOptions;
  friend class TDTColors;
  friend class TScrollBarOptions;
  friend class TDTHeader;
  friend class TDataTreeColumn;
  friend class TDataTreeColumns;

  void Construct(TOptionsFactory OptionsFactory);
  void FreeNodeRecord(PDataNode Node);
  PDataNode Resolve(PDataNode Node) const { return Node ? Node : root_; }
  bool IsRoot(PDataNode Node) const { return Node == root_; }
  void EnsureInitialized(PDataNode Node) {
    if (!(Node->States & vsInitialized)) InitNode(Node);
  }
  void BuildCacheNow();
  // The nodes carrying a state bit in tree order (Resolve: without the
  // descendants of a collected node); nothing is initialised.
  std::vector<PDataNode> NodesWithState(uint16_t State, bool Resolve) const;
  PDataNode FindNodeAtWalkForward(PDataNode Node, int64_t Position, int64_t Y, int64_t& NodeTop) const;
  PDataNode FindNodeAtWalkBackward(PDataNode Node, int64_t Position, int64_t Y, int64_t& NodeTop) const;
  PDataNode DescendBackward(PDataNode Node, int64_t Position, int64_t Y, int64_t& NodeTop) const;
  PDataNode MergeSortSiblings(PDataNode& Front, uint32_t Count, TColumnIndex Column, TSortDirection Direction);
  void SortTreeLevel(PDataNode Node, TColumnIndex Column, TSortDirection Direction, bool DoInit);
  void ReadNodeFields(TStream& Stream, int Version, PDataNode Node);
  void CheckNodeChunk(TStream& Stream, int Version, int64_t End, size_t Depth) const;
  void ShowHiddenRootChange();
  void OptionsChanged();
  // The key handlers of KeyDown.
  struct TKeyHandlers;
  // Painting internals.
  struct TPaintState;
  void PaintRow(TPaintState& State, PDataNode Node, int NodeHeight);
  void PaintCell(TPaintState& State, TDTNodePaintInfo& Info, bool IsMainColumn, TColumnIndex& NextNonEmpty);
  void PaintCellBackground(TPaintState& State, TDTNodePaintInfo& Info);
  void EraseRow(TPaintState& State, ITreeCanvas& Canvas, PDataNode Node, const TRect& R, TPoint Origin);
  void PaintBackgroundPicture(ITreeCanvas& Canvas, const TRect& R, TPoint Origin);
  void PaintAreaBelowNodes(TPaintState& State);
  void DrawLineImage(const TDTNodePaintInfo& PaintInfo, int X, int Y, int H, int VAlign, TDTLineType Style,
                     bool Reverse);
  int64_t NodeTop(PDataNode Node);
  bool SelectionColorsFocused() const;

  // Node model
  PDataNode root_ = nullptr;
  uint32_t rootRecordSize_ = 0;
  int32_t nodeDataSize_ = -1;
  uint32_t internalDataSize_ = 0;
  uint32_t defaultNodeHeight_ = 18;
  uint32_t visibleCount_ = 0;
  size_t readDepth_ = 0;  // nesting of the node being read from a stream
  // Heights and cache
  std::vector<TCacheEntry> positionCache_;
  bool lazyValidationQueued_ = false;
  // tsStopValidation as the validation worker reads it while it walks.
  std::atomic<bool> stopValidation_{false};
  bool usesWorker_ = false;
  // The tree has been taken out of the worker's queue (or, without a
  // worker, its lazy build called off) and the worker is not on it, and no
  // build has been asked for since: stopping a build has nothing more to
  // do with the worker. Changed on the tree's thread only.
  bool validationWithdrawn_ = false;
  // Drag and drop.
  std::vector<PDataNode> dragSelection_;
  TBaseDataTree* dropSource_ = nullptr;  // the tree a drag over this one comes from
  bool dragTargetActive_ = false;
  bool dragMovedByTarget_ = false;        // a target moved the drag selection itself
  // A state change of the worker is being made (the worker waits for it).
  bool inStateMessage_ = false;
  uint32_t animationDuration_ = 200;
  // Update blocks and changes
  int32_t updateCount_ = 0;
  TDataTreeStates states_;
  TComponentState componentState_;
  PDataNode lastChangedNode_ = nullptr;
  PDataNode lastStructureChangedNode_ = nullptr;
  TChangeReason lastStructureChangeReason_ = crIgnore;
  uint32_t changeDelay_ = 0;
  uint32_t storedRootCount_ = 0;  // RootNodeCount while loading
  // Selection and focus
  std::vector<uintptr_t> selection_;  // node addresses; bit 0 marks a dropped entry
  int32_t selectionCount_ = 0;
  PDataNode rangeAnchor_ = nullptr;
  int32_t lastSelectionLevel_ = -1;
  PDataNode focusedNode_ = nullptr;
  TColumnIndex focusedColumn_ = NoColumn;
  std::vector<PDataNode> tempNodeCache_;
  int tempNodeCount_ = 0;
  // Check states
  int32_t checkPropagationCount_ = 0;
  TCheckImageKind checkImageKind_ = ckLightCheck;
  TCustomImageList* checkImages_ = nullptr;
  TCustomImageList* customCheckImages_ = nullptr;
  // Owned objects
  std::unique_ptr<TCustomDataTreeOptions> options_;
  std::unique_ptr<TDTColors> colors_;
  std::unique_ptr<TScrollBarOptions> scrollBarOptions_;
  std::unique_ptr<TClipboardFormats> clipboardFormats_;
  std::unique_ptr<TDTHeader> header_;
  // Published property values
  TAlignment alignment_ = taLeftJustify;
  uint32_t autoExpandDelay_ = 1000;
  uint32_t autoScrollDelay_ = 1000;
  uint32_t autoScrollInterval_ = 1;
  int backgroundOffsetX_ = 0;
  int backgroundOffsetY_ = 0;
  TFormBorderStyle borderStyle_ = bsSingle;
  TDTButtonFillMode buttonFillMode_ = fmTreeColor;
  TDTButtonStyle buttonStyle_ = bsRectangle;
  TDTNodeAttachMode defaultPasteMode_ = amAddChildLast;
  uint32_t dragHeight_ = 350;
  uint32_t dragWidth_ = 200;
  TDTDragImageKind dragImageKind_ = diComplete;
  TDragOperations dragOperations_{doCopy, doMove};
  TDTDragType dragType_ = dtOLE;
  TDTDrawSelectionMode drawSelectionMode_ = smDottedRectangle;
  uint32_t editDelay_ = 1000;
  TDTHintAnimationType hintAnimation_ = hatSystemDefault;
  TDTHintMode hintMode_ = hmDefault;
  int hotCursor_ = 0;
  TCustomImageList* images_ = nullptr;
  TCustomImageList* stateImages_ = nullptr;
  TPopupMenu* popupMenu_ = nullptr;
  TDTIncrementalSearch incrementalSearch_ = isNone;
  TDTSearchDirection incrementalSearchDirection_ = sdForward;
  TDTSearchStart incrementalSearchStart_ = ssFocusedNode;
  uint32_t incrementalSearchTimeout_ = 1000;
  uint32_t indent_ = 18;
  TDTLineMode lineMode_ = lmNormal;
  TDTLineStyle lineStyle_ = lsDotted;
  int margin_ = 4;
  int selectionCurveRadius_ = 0;
  TDTNodeAlignment nodeAlignment_ = naProportional;
  uint8_t selectionBlendFactor_ = 128;
  int textMargin_ = 4;
  bool wantTabs_ = false;
  TColor color_ = clWindow;
  TDTFont font_;
  TPixelImage background_;
  TPixelImage plusBitmap_;
  TPixelImage minusBitmap_;
  TLinePattern linePattern_;
  // Scrolling
  int rangeX_ = 0;
  int rangeY_ = 0;
  int scrollPosX_ = 0;  // the scroll bars' positions without a window
  int scrollPosY_ = 0;
  bool paintFocused_ = false;
  TBiDiMode biDiMode_ = bdLeftToRight;
  bool enabled_ = true;
  int width_ = 200;
  int height_ = 100;
};

}  // namespace qym::tree
