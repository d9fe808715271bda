// The header model of the tree: columns with widths and their limits, the
// display order (positions), options, automatic sizing, the main, sort and
// auto-size columns, and the header's stream format. Drawing the header and
// its mouse handling belong to the window part.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/base_errors.h"
#include "base/streams.h"
#include "controls/tree/tree_geometry.h"
#include "controls/tree/tree_input.h"
#include "controls/tree/tree_set.h"
#include "controls/tree/tree_types.h"

namespace qym::tree {

class TBaseDataTree;
class ITreeCanvas;
class TDTHeader;
class TDataTreeColumn;
class TDataTreeColumns;
class TCustomImageList;
class TPopupMenu;

enum TDTColumnOption {
  coAllowClick,
  coDraggable,
  coEnabled,
  coParentBidiMode,
  coParentColor,
  coResizable,
  coShowDropMark,
  coVisible,
  coAutoSpring,
  coFixed,
};
using TDTColumnOptions = TSet<TDTColumnOption, uint16_t>;
inline constexpr TDTColumnOptions DefaultColumnOptions{coAllowClick, coDraggable, coEnabled, coParentBidiMode,
                                                       coParentColor, coResizable, coShowDropMark, coVisible};

enum TDTHeaderColumnLayout { blGlyphLeft, blGlyphRight, blGlyphTop, blGlyphBottom };
enum TDataTreeColumnStyle { vsText, vsOwnerDraw };

enum TDTHeaderOption {
  hoAutoResize,
  hoColumnResize,
  hoDblClickResize,
  hoDrag,
  hoHotTrack,
  hoOwnerDraw,
  hoRestrictDrag,
  hoShowHint,
  hoShowImages,
  hoShowSortGlyphs,
  hoVisible,
  hoAutoSpring,
};
using TDTHeaderOptions = TSet<TDTHeaderOption, uint16_t>;
// What the constructor sets, and the published default (which differs, so a
// header left at the constructor's value stores its options).
inline constexpr TDTHeaderOptions ConstructorHeaderOptions{hoColumnResize, hoDrag};
inline constexpr TDTHeaderOptions PublishedDefaultHeaderOptions{hoColumnResize, hoDrag, hoShowSortGlyphs};

enum TDTHeaderStyle { hsThickButtons, hsFlatButtons, hsPlates, hsXPStyle };

enum THeaderState { hdrDragging, hdrDragPending, hdrLoading, hdrTracking, hdrTrackPending };
using THeaderStates = TSet<THeaderState, uint8_t>;

// Which side of a column cell shows the drop mark of a column drag.
enum TDTDropMarkMode { dmmNone, dmmLeft, dmmRight };

// The parts of a cell an application draws itself (advanced owner drawing).
enum THeaderPaintElement { hpeBackground, hpeDropMark, hpeHeaderGlyph, hpeSortGlyph, hpeText };
using THeaderPaintElements = TSet<THeaderPaintElement, uint8_t>;

// What the advanced owner-draw events get about a cell (Column none: the
// band's background).
struct THeaderPaintInfo {
  ITreeCanvas* Canvas = nullptr;
  TDataTreeColumn* Column = nullptr;
  TRect CellRect;
  TRect CaptionRect;
  bool Hot = false;
  bool Pressed = false;
  bool Enabled = true;
  bool WithGlyph = false;
  bool WithSortGlyph = false;
  bool WithRightBorder = true;
  TDTDropMarkMode DropMarkMode = dmmNone;
  TPoint GlyphAt;
  TPoint SortGlyphAt;
};

// The window messages the header takes, in the platform's terms (Pos:
// client coordinates, the header lying above 0; ScreenPos: the screen).
enum class THeaderMessageKind {
  Size,
  KillFocus,
  KeyDown,
  SetCursor,
  NCMouseMove,
  NCLButtonDown,
  NCLButtonUp,
  LButtonUp,
  NCLButtonDblClk,
  NCRButtonDblClk,
  NCMButtonDblClk,
  NCRButtonDown,
  NCMButtonDown,
  NCRButtonUp,
  NCMButtonUp,
  Timer,
  MouseMove,
};
struct THeaderMessage {
  THeaderMessageKind Kind;
  TPoint Pos;
  TPoint ScreenPos;
  TShiftState Shift;
  uint16_t Key = 0;      // KeyDown
  unsigned TimerId = 0;  // Timer
  int Cursor = 0;        // SetCursor: the cursor the header chose (0: the tree's)
  int64_t Result = 0;
};

// The header-split cursor's number (the window part maps it to its cursor).
inline constexpr int crHeaderSplit = 100;

// The header font as the header stream keeps it.
struct TDTFont {
  TColor Color = clWindowText;
  int32_t Height = -11;
  std::string Name = "Tahoma";
  uint8_t Pitch = 0;
  uint8_t Style = 0;
  friend bool operator==(const TDTFont&, const TDTFont&) = default;
};

// The column-drag picture's settings.
struct TDTDragImageSettings {
  int BlendLevel = 140;
  int BiasBefore = -50;
  int BiasAfter = 0;
  bool RadialFade = false;
};

class TDataTreeColumn {
 public:
  explicit TDataTreeColumn(TDataTreeColumns& Collection);
  virtual ~TDataTreeColumn();
  TDataTreeColumn(const TDataTreeColumn&) = delete;
  TDataTreeColumn& operator=(const TDataTreeColumn&) = delete;

  TDataTreeColumns& Collection() const { return *collection_; }
  TColumnIndex Index() const;

  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment Value);
  TBiDiMode BiDiMode() const { return biDiMode_; }
  void SetBiDiMode(TBiDiMode Value);
  TColor Color() const { return color_; }
  void SetColor(TColor Value);
  const std::u16string& Hint() const { return hint_; }
  void SetHint(const std::u16string& Value) { hint_ = Value; }
  int ImageIndex() const { return imageIndex_; }
  void SetImageIndex(int Value);
  TDTHeaderColumnLayout Layout() const { return layout_; }
  void SetLayout(TDTHeaderColumnLayout Value);
  int Margin() const { return margin_; }
  void SetMargin(int Value);
  int MaxWidth() const { return maxWidth_; }
  void SetMaxWidth(int Value);
  int MinWidth() const { return minWidth_; }
  void SetMinWidth(int Value);
  TDTColumnOptions Options() const { return options_; }
  void SetOptions(TDTColumnOptions Value);
  TColumnPosition Position() const { return position_; }
  void SetPosition(TColumnPosition Value);
  int Spacing() const { return spacing_; }
  void SetSpacing(int Value);
  TDataTreeColumnStyle Style() const { return style_; }
  void SetStyle(TDataTreeColumnStyle Value);
  int Tag() const { return tag_; }
  void SetTag(int Value) { tag_ = Value; }
  const std::u16string& Text() const { return text_; }
  void SetText(const std::u16string& Value);
  int Width() const { return width_; }
  void SetWidth(int Value);

  int LeftEdge() const { return left_; }
  int PreviousWidth() const { return previousWidth_; }
  float SpringRemainder() const { return springRemainder_; }

  int ScrolledLeft() const;
  void UnscrolledBounds(int& Left, int& Right) const;
  void HeaderCellRect(int& Left, int& Top, int& Right, int& Bottom) const;
  bool ReadsRightToLeft() const;
  void FollowTreeBiDiMode();
  void FollowTreeColor();
  void RestorePreviousWidth();
  std::u16string GetDisplayName() const;
  virtual void Assign(const TDataTreeColumn& Source);
  virtual bool SameAs(const TDataTreeColumn& Other) const;
  // Where the header glyph, the sort glyph and the caption go in a cell
  // (nothing placed for an empty text without glyphs).
  void LayoutCell(ITreeCanvas& Canvas, const TRect& Cell, bool WithGlyph, bool WithSortGlyph, TPoint& GlyphAt,
                  TPoint& SortGlyphAt, TRect& CaptionRect) const;
  // Form data: the column's published values that differ from the defaults
  // are stored; its text and hint go as "WideText" and "WideHint".
  bool ColorStored() const { return !options_.Contains(coParentColor); }
  bool BiDiModeStored() const { return !options_.Contains(coParentBidiMode); }

  // The column record of the header stream.
  void SaveToStream(TStream& Stream) const;
  void LoadFromStream(TStream& Stream, int Version);

 protected:
  void Changed();

 private:
  friend class TDataTreeColumns;
  friend class TDTHeader;
  TBaseDataTree& Tree() const;
  TDTHeader& Header() const;

  TDataTreeColumns* collection_;
  TAlignment alignment_ = taLeftJustify;
  TBiDiMode biDiMode_ = bdLeftToRight;
  TColor color_ = clWindow;
  std::u16string hint_;
  int imageIndex_ = -1;
  TDTHeaderColumnLayout layout_ = blGlyphLeft;
  int margin_ = 4;
  int maxWidth_ = 10000;
  int minWidth_ = 10;
  TDTColumnOptions options_ = DefaultColumnOptions;
  TColumnPosition position_ = 0;
  int spacing_ = 4;
  TDataTreeColumnStyle style_ = vsText;
  int tag_ = 0;
  std::u16string text_;
  int width_ = 50;
  int left_ = 0;
  int previousWidth_ = 50;
  float springRemainder_ = 0;
};

class TDataTreeColumns {
 public:
  explicit TDataTreeColumns(TDTHeader& Header);
  virtual ~TDataTreeColumns();
  TDataTreeColumns(const TDataTreeColumns&) = delete;
  TDataTreeColumns& operator=(const TDataTreeColumns&) = delete;

  TDTHeader& Header() const { return *header_; }
  // The owner the form streaming sees.
  TDTHeader& GetOwner() const { return *header_; }
  int Count() const { return static_cast<int>(items_.size()); }
  TDataTreeColumn& Items(TColumnIndex Index) const;
  TDataTreeColumn& operator[](TColumnIndex Index) const { return Items(Index); }
  virtual TDataTreeColumn* Add();
  virtual void Clear();
  void Delete(TColumnIndex Index);
  void BeginUpdate() { ++updateCount_; }
  void EndUpdate();
  int UpdateCount() const { return updateCount_; }
  virtual void Update(TDataTreeColumn* Item);
  virtual void Assign(const TDataTreeColumns& Source);
  bool SameAs(const TDataTreeColumns& Other) const;

  // Lookups, in display order and over visible columns unless said otherwise.
  virtual TColumnIndex ColumnAtPoint(int X, int Y, bool Relative) const;
  TColumnIndex ColumnAndBoundsAt(int X, int Y, int& Left, int& Right, bool Relative) const;
  virtual TColumnIndex ColumnAtPosition(int64_t Position) const;
  void ColumnBounds(TColumnIndex Column, int& Left, int& Right) const;
  TColumnIndex FirstVisibleColumn() const;
  TColumnIndex LastVisibleColumn() const;
  TColumnIndex NextColumn(TColumnIndex Column) const;
  TColumnIndex PreviousColumn(TColumnIndex Column) const;
  TColumnIndex NextVisibleColumn(TColumnIndex Column) const;
  TColumnIndex PreviousVisibleColumn(TColumnIndex Column) const;
  std::vector<TDataTreeColumn*> VisibleColumnsInOrder() const;
  int FixedColumnsWidth() const;
  bool IsColumnIndex(TColumnIndex Column) const { return Column >= 0 && Column < Count(); }
  int UsedWidth() const;

  const std::vector<TColumnIndex>& PositionMap() const { return positionMap_; }
  bool PositionsStale() const { return positionsStale_; }
  bool IsClearing() const { return isClearing_; }

  TColumnIndex HotIndex = NoColumn;
  TColumnIndex PressedIndex = NoColumn;
  TColumnIndex SizingIndex = NoColumn;
  TColumnIndex ClickedIndex = NoColumn;
  TColumnIndex DraggedIndex = 0;
  TColumnIndex DropTargetIndex = NoColumn;
  bool DropBeforeTarget = false;

  void ResizePositionMap();
  void RebuildPositionMap();
  void MoveInPositionMap(TColumnIndex Column, TColumnPosition NewPosition);
  void RemoveFromPositionMap(TColumnIndex Index);
  void RecomputeLefts(bool Force);

 private:
  friend class TDataTreeColumn;
  friend class TDTHeader;
  void ItemAdded(TDataTreeColumn& Column);
  void ItemRemoving(TDataTreeColumn& Column);
  void ShiftIndexAfterRemoval(TColumnIndex& Value, TColumnIndex Removed) const;
  TColumnIndex IndexOf(const TDataTreeColumn& Column) const;

  TDTHeader* header_;
  std::vector<std::unique_ptr<TDataTreeColumn>> items_;
  std::vector<TColumnIndex> positionMap_;
  bool positionsStale_ = false;
  bool isClearing_ = false;
  int updateCount_ = 0;
  bool deleting_ = false;
};

class TDTHeader {
 public:
  explicit TDTHeader(TBaseDataTree& Tree);
  virtual ~TDTHeader();
  TDTHeader(const TDTHeader&) = delete;
  TDTHeader& operator=(const TDTHeader&) = delete;

  TBaseDataTree& Tree() const { return *tree_; }
  TBaseDataTree& GetOwner() const { return *tree_; }
  TDataTreeColumns& Columns() const { return *columns_; }
  void SetColumns(const TDataTreeColumns& Value) { columns_->Assign(Value); }

  TColumnIndex AutoSizeIndex() const { return autoSizeIndex_; }
  void SetAutoSizeIndex(TColumnIndex Value);
  TColor Background() const { return background_; }
  void SetBackground(TColor Value);
  const TDTFont& Font() const { return font_; }
  void SetFont(const TDTFont& Value);
  uint32_t Height() const { return height_; }
  void SetHeight(uint32_t Value);
  TCustomImageList* Images() const { return images_; }
  void SetImages(TCustomImageList* Value);
  TColumnIndex MainColumn() const;
  void SetMainColumn(TColumnIndex Value);
  TDTHeaderOptions Options() const { return options_; }
  void SetOptions(TDTHeaderOptions Value);
  bool ParentFont() const { return parentFont_; }
  void SetParentFont(bool Value);
  TPopupMenu* PopupMenu() const { return popupMenu_; }
  void SetPopupMenu(TPopupMenu* Value) { popupMenu_ = Value; }
  TColumnIndex SortColumn() const { return sortColumn_; }
  void SetSortColumn(TColumnIndex Value);
  TSortDirection SortDirection() const { return sortDirection_; }
  void SetSortDirection(TSortDirection Value);
  TDTHeaderStyle Style() const { return style_; }
  void SetStyle(TDTHeaderStyle Value);
  bool OptionsStored() const { return options_ != PublishedDefaultHeaderOptions; }

  THeaderStates States() const { return states_; }
  void SetStates(THeaderStates Value) { states_ = Value; }
  const TDTDragImageSettings& ColumnDragImage() const { return dragImage_; }
  int TrackLeft = 0;
  TPoint TrackStart;
  TPoint DragStart;  // on the screen

  // ---- Painting ----
  // The band's part Area (window coordinates) on Canvas; ScrollOffset: the
  // tree's horizontal offset (0 or below).
  void PaintHeaderBand(ITreeCanvas& Canvas, const TRect& Area, int ScrollOffset);
  // The button of the XP style without a visual style.
  void DrawStyledButton(ITreeCanvas& Canvas, const TRect& R, bool WithSplitter, bool Pressed, bool Hot);
  void DrawCaption(ITreeCanvas& Canvas, const std::u16string& Text, const TRect& R, bool Enabled, bool Hot,
                   uint32_t DrawFormat);

  // ---- The mouse and the keyboard ----
  // Whether the header takes the message (its Result then set).
  bool HandleHeaderMessage(THeaderMessage& Message);
  // Whether P (client) lies on a column's right-edge splitter; sets
  // SizingIndex and TrackLeft.
  bool SplitterAt(TPoint P);
  bool TrackHotColumn(TPoint P);
  TColumnIndex TrackPressedColumn(TPoint P);
  void ProcessClick(TPoint P, TMouseButton Button, bool Force, bool Double);
  void PrepareColumnDrag(TPoint P, TPoint Start);
  void DragColumnTo(TPoint P);
  bool TrackHeaderMouse(THeaderMessage& Message);
  // The position a dragged column takes when dropped before or after a
  // target column.
  static TColumnPosition DroppedColumnPosition(TColumnPosition Dragged, TColumnPosition Target, bool Before);
  int PreviousTreeWidth() const { return previousTreeWidth_; }

  virtual void Assign(const TDTHeader& Source);
  virtual bool ColumnsNeedStoring() const { return true; }
  virtual void ChangeScale(int M, int D);
  void RecalculateHeader();
  bool InHeader(int X, int Y) const;
  void RepaintHeader(TColumnIndex Column = InvalidColumn, bool ToRightBorder = false);
  void FitColumnsToContent(bool Animated);
  void RestoreColumnWidths();
  void ClampMainColumn();
  void FitAutoSizeColumn(TColumnIndex Current, bool Force);
  void ResizeAnimated(TColumnIndex Column, int NewWidth);
  void ResizeSpringColumns();
  // The tree has read all its form data: positions, main column, sizing.
  void FinishLoading();

  virtual void WriteToStream(TStream& Stream) const;
  virtual void ReadFromStream(TStream& Stream);
  // Form data "Columns": reading clears the columns first.
  void BeginReadColumns();
  void EndReadColumns();

 private:
  friend class TDataTreeColumn;
  friend class TDataTreeColumns;
  bool TreeLoading() const;
  static uint16_t UpgradeColumnOptions(int64_t Value, int Version);

  void EndHeaderStates(bool Cancelled, TPoint Screen);
  void RepaintCell(TColumnIndex Column);
  // P (client) moved down by the header height: the header's own points.
  TPoint HeaderPoint(TPoint P) const;

  TBaseDataTree* tree_;
  std::unique_ptr<TDataTreeColumns> columns_;
  TColumnIndex autoSizeIndex_ = 0;
  TColor background_ = clBtnFace;
  TDTFont font_;
  uint32_t height_ = 17;
  TCustomImageList* images_ = nullptr;
  TColumnIndex mainColumn_ = NoColumn;
  TDTHeaderOptions options_ = ConstructorHeaderOptions;
  bool parentFont_ = false;
  TPopupMenu* popupMenu_ = nullptr;
  TColumnIndex sortColumn_ = NoColumn;
  TSortDirection sortDirection_ = sdAscending;
  TDTHeaderStyle style_ = hsThickButtons;
  THeaderStates states_;
  TDTDragImageSettings dragImage_;
  int previousTreeWidth_ = 0;
};

}  // namespace qym::tree
