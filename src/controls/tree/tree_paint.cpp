// Painting the tree: rows composed one at a time in an off-screen bitmap
// (background, cells with selection, focus rectangle, grid and tree lines,
// buttons, images and content, drop mark, rubber band) and copied to the
// target; the area below the last row; display rectangles and invalidation.
#include <algorithm>
#include <cmath>

#include "controls/tree/base_data_tree.h"
#include "controls/tree/tree_globals.h"

namespace qym::tree {

namespace {

// Looks past hidden siblings, because a connecting line may run downwards only when a later
// sibling is actually shown. The cost grows with the number of hidden siblings that follow.
bool HasVisibleNextSibling(PDataNode node) {
  for (PDataNode n = node->NextSibling; n; n = n->NextSibling)
    if (n->States & vsVisible) return true;
  return false;
}

bool HasVisiblePreviousSibling(PDataNode node) {
  for (PDataNode n = node->PrevSibling; n; n = n->PrevSibling)
    if (n->States & vsVisible) return true;
  return false;
}

bool IsRightToLeft(TBiDiMode mode) { return mode != bdLeftToRight; }

// Centred text has no mirror image, so it passes through unchanged.
TAlignment Mirrored(TAlignment a) {
  if (a == taLeftJustify) return taRightJustify;
  if (a == taRightJustify) return taLeftJustify;
  return a;
}

// Rounds to the nearest integer, halves to the even neighbour.
int RoundHalfEven(double v) { return static_cast<int>(std::nearbyint(v)); }

}  // namespace

// What one PaintTree call keeps while it walks the rows.
struct TBaseDataTree::TPaintState {
  ITreeCanvas* Target = nullptr;
  TRect Window;
  // PaintAreaBelowNodes takes its X from here. The vertical position comes from TargetRect, which
  // moves with the rows.
  TPoint TargetPoint;
  TDTTreePaintFlags Flags;
  // PaintCellBackground blends the selection only when this is set. Otherwise it draws the opaque
  // rectangle.
  bool Pixels32 = false;
  bool UseBackground = false;
  bool DrawImages = false;
  bool DrawStateImages = false;
  bool DrawCheckImages = false;
  bool UseColumns = false;
  bool DrawSelectionRect = false;
  TRect SelectionRect;  // moved along with the rows
  // Shared by the rows of one paint. PaintRow resizes it when the next row has another height.
  std::unique_ptr<ITreeBitmap> Bitmap;
  // Reused from cell to cell, so whatever PaintCell changes in it must be set again before the
  // next cell. Its Canvas points into Bitmap and must not be used after Bitmap is released.
  TDTNodePaintInfo Info;
  TRect ItemRect;
  // Place of the current row in the target. Top moves down by the row height after each row,
  // painted or skipped.
  TRect TargetRect;
  int BottomLimit = 0;
  // Absolute top of the current row. It is advanced before the row is painted, so after the loop
  // it is the bottom of the last row visited.
  int64_t BaseOffset = 0;
  // Set by the first row that paints cells. It stays InvalidColumn when no row did, and
  // PaintAreaBelowNodes then searches for a start column itself.
  TColumnIndex FirstColumn = InvalidColumn;
  // One entry per indent level, outermost first. It may be longer than IndentSize, and the entries
  // beyond that are leftovers to be ignored.
  TLineImage LineImage;
  int IndentSize = 0;
  int ButtonX = 0;
  // Number of selected nodes among the current node and its ancestors. Zero means the row lies
  // outside every selected subtree, which is what ipSelectedOnly tests.
  int SelectLevel = 0;
  // Distance from the top of the row to the line on which tree lines, button and images are
  // centred.
  int VAlign = 0;
  int ButtonVAlign = 0;
};

// ---- Resources ----

void TBaseDataTree::SetFont(const TDTFont& Value) {
  if (font_ == Value) return;
  font_ = Value;
  if (IsLoading()) return;
  // Rectangle buttons are built with the font colour, so they have to be rebuilt. The line pattern
  // does not depend on the font.
  PrepareBitmaps(true, false);
  if (HandleAllocated()) Invalidate();
}

void TBaseDataTree::SetBackground(const TPixelImage& Value) {
  background_ = Value;
  if (!IsLoading() && HandleAllocated()) Invalidate();
}

// Rebuilds the cached button pictures and the line pattern on request. Callers pass true just for
// the part whose inputs have changed.
void TBaseDataTree::PrepareBitmaps(bool NeedButtons, bool NeedLines) {
  if (NeedButtons) {
    if (buttonStyle_ == bsTriangle) {
      BuildTriangleButtons(plusBitmap_, minusBitmap_);
    } else if (buttonFillMode_ == fmShaded) {
      TPixelImage plus, minus;
      ITreePlatform& platform = TreePlatform();
      // Both pictures are loaded into locals first, so if the second one fails the members never
      // hold a mixed pair. The rectangle buttons then take their place.
      if (platform.LoadPicture("DT_XPBUTTONPLUS", false, plus) && platform.LoadPicture("DT_XPBUTTONMINUS", false, minus)) {
        plusBitmap_ = std::move(plus);
        minusBitmap_ = std::move(minus);
        for (TPixelImage* b : {&plusBitmap_, &minusBitmap_}) {
          b->Transparent = true;
          b->TransparentColor = clFuchsia;
        }
      } else {
        BuildRectangleButtons(fmWindowColor, {ColorToRGB(color_), ColorToRGB(clWindow), ColorToRGB(colors_->TreeLineColor()),
                                              ColorToRGB(font_.Color)},
                              plusBitmap_, minusBitmap_);
      }
    } else {
      BuildRectangleButtons(buttonFillMode_, {ColorToRGB(color_), ColorToRGB(clWindow),
                                              ColorToRGB(colors_->TreeLineColor()), ColorToRGB(font_.Color)},
                            plusBitmap_, minusBitmap_);
    }
    // Has to come last, because it receives the pictures that the branches above have just built.
    if (states_.Contains(tsUseThemes)) DrawThemedButtonGlyphs(plusBitmap_, minusBitmap_);
  }
  if (NeedLines) {
    TLinePattern pattern;
    switch (lineStyle_) {
      case lsSolid:
        // Identical bits in every row give a line without gaps.
        pattern.Rows.fill(0);
        break;
      case lsCustomStyle:
        // 0x55 and 0xAA are 01010101 and 10101010, so neighbouring rows are shifted by one pixel.
        // The resulting chequerboard gives dots in horizontal and vertical lines alike. The
        // handler starts from this pattern and may change it.
        for (size_t i = 0; i < 8; ++i) pattern.Rows[i] = (i % 2) ? 0xAA : 0x55;
        DoGetLineStyle(pattern);
        // A handler may have set any count, so it is forced back into the range of the eight rows.
        pattern.Count = std::clamp(pattern.Count, 1, 8);
        break;
      default:
        for (size_t i = 0; i < 8; ++i) pattern.Rows[i] = (i % 2) ? 0xAA : 0x55;
        break;
    }
    linePattern_ = pattern;
  }
}

// ---- Geometry of a row ----

int TBaseDataTree::ButtonX(int IndentSize) const {
  const int indent = static_cast<int>(indent_);
  const int width = plusBitmap_.Empty() ? ButtonSize : plusBitmap_.Width;
  // Centres the button in the slot of the deepest level. With an indent of 18, a button 9 wide and
  // IndentSize 2 this is 36 + 4 - 18 = 22, four pixels into the second slot; 4.5 rounds to the
  // even 4.
  return IndentSize * indent + RoundHalfEven((indent - width) / 2.0) - indent;
}

// Returns the centre line of the row, not the top of an image or button. PaintCell and PaintRow
// subtract half the height of what they place on it.
int TBaseDataTree::NodeVAlign(PDataNode Node, int NodeHeight) const {
  const int align = Node->Align;
  switch (nodeAlignment_) {
    case naFromBottom:
      // A distance from the bottom that exceeds the row height would give a negative position. The
      // exception leaves through PaintTree, which clears its painting state on the way.
      if (align > NodeHeight) throw ERangeError("Range check error: the node's alignment lies below its row.");
      return NodeHeight - align;
    case naFromTop:
      return align;
    default: {
      const int buttonHeight = plusBitmap_.Empty() ? ButtonSize : plusBitmap_.Height;
      if (images_ || stateImages_) {
        const int h = images_ ? images_->Height() : stateImages_->Height();
        // Align is a percentage of the free space here. For a row of 20, images 16 high and an
        // alignment of 50 the result is 4 * 50 / 100 + 8 = 10. The normal images set the height
        // when both lists exist.
        return MulDiv(NodeHeight - h, align, 100) + h / 2;
      }
      if (PaintOptions().Contains(toShowButtons)) return MulDiv(NodeHeight - buttonHeight, align, 100) + buttonHeight / 2;
      return MulDiv(NodeHeight, align, 100);
    }
  }
}

// Builds the line image from scratch for the first row of a paint. PaintTree updates it step by
// step for later rows, so the two must agree on the layout. SelectLevel counts the ancestors
// alone; PaintTree adds the node itself.
TLineImage TBaseDataTree::LineImageOf(PDataNode Node, int& SelectLevel) {
  const bool showRoot = PaintOptions().Contains(toShowRoot);
  int level = 0;
  SelectLevel = 0;
  for (PDataNode p = Node->Parent; p != root_; p = p->Parent) {
    ++level;
    if (p->States & vsSelected) ++SelectLevel;
  }
  // With the root level shown, a node with two ancestors gets three entries: 0 for the top
  // ancestor, 1 for the parent, 2 for the node. Without it there are two entries, and the top
  // ancestor has none.
  TLineImage image(static_cast<size_t>(level + (showRoot ? 1 : 0)), ltNone);
  // The size must be right even without tree lines, since PaintTree takes IndentSize from it.
  if (!PaintOptions().Contains(toShowTreeLines)) return image;
  if (Node->Parent != root_) {
    // A parent other than the root means at least one level was counted, so the image is not empty
    // here.
    image.back() = HasVisibleNextSibling(Node) ? ltTopDownRight : ltTopRight;
    // Each ancestor below the top level: a line down when it has a later
    // visible sibling.
    int index = static_cast<int>(image.size()) - 2;
    for (PDataNode p = Node->Parent; p->Parent != root_ && index >= 0; p = p->Parent, --index)
      image[static_cast<size_t>(index)] = HasVisibleNextSibling(p) ? ltTopDown : ltNone;
  }
  if (showRoot) {
    if (Node->Parent == root_) {
      const bool first = !HasVisiblePreviousSibling(Node);
      const bool last = !HasVisibleNextSibling(Node);
      // A lone top-level node gets just the stub to the right. The first of several has nothing
      // above it, and the last has nothing below it.
      image[0] = first && last ? ltRight : first ? ltBottomRight : last ? ltTopRight : ltTopDownRight;
    } else {
      PDataNode top = Node;
      while (top->Parent != root_) top = top->Parent;
      // Level 0 belongs to the top-level ancestor, so its siblings decide whether a line passes
      // through this row.
      image[0] = HasVisibleNextSibling(top) ? ltTopDown : ltNone;
    }
  }
  return image;
}

// In popup mode the tree shows its focused colours even when it does not hold the focus.
bool TBaseDataTree::SelectionColorsFocused() const {
  return FocusedForPainting() || PaintOptions().Contains(toPopupMode);
}

// ---- PaintTree ----

void TBaseDataTree::PaintTree(ITreeCanvas& TargetCanvas, const TRect& Window, TPoint Target,
                              TDTTreePaintFlags PaintOptions, bool PixelFormat32) {
  // Taken once before any handler runs, so the choice about hiding the selection below rests on
  // one value.
  paintFocused_ = Focused();
  // Set for the whole paint. Both the normal exit and the catch block clear it, so an exception
  // from a handler cannot leave the tree marked as painting.
  DoStateChange({tsPainting});
  try {
    DoBeforePaint(TargetCanvas);
    TPaintState state;
    state.Target = &TargetCanvas;
    state.Window = Window;
    state.TargetPoint = Target;
    const TDTPaintOptions paint = this->PaintOptions();
    // A 32-bit bitmap is used when the caller asks for one, or when a blended or themed effect is
    // wanted and the processor check allows it.
    state.Pixels32 = PixelFormat32 || (TreeGlobals().ProcessorHasMMX &&
                                       (drawSelectionMode_ == smBlendedRectangle || states_.Contains(tsUseThemes) ||
                                        paint.Contains(toUseBlendedSelection)));
    const int windowWidth = Window.Width();
    // Starts with height 0, so the first row of any other height makes PaintRow set the size and
    // the window origin.
    state.Bitmap = TargetCanvas.CreateBitmap(windowWidth, 0, state.Pixels32);
    state.Info = TDTNodePaintInfo{};
    state.Info.Canvas = &state.Bitmap->Canvas();

    TDTTreePaintFlags flags = PaintOptions;
    // The selection stays visible only if it is not hidden permanently and the tree either has the
    // focus or does not hide its selection without it.
    if (!(!paint.Contains(toAlwaysHideSelection) && (paintFocused_ || !paint.Contains(toHideSelection))))
      flags = flags - ipSelection;
    if (paint.Contains(toHideFocusRect)) flags = flags - ipFocusRect;
    state.Flags = flags;
    // The check for an empty picture also protects PaintBackgroundPicture, which divides by the
    // picture's width and height.
    state.UseBackground = flags.Contains(ipBackground) && paint.Contains(toShowBackground) && !background_.Empty();
    state.DrawImages = images_ != nullptr;
    state.DrawStateImages = stateImages_ != nullptr;
    state.DrawCheckImages = MiscOptions().Contains(toCheckSupport) && checkImages_ != nullptr;
    state.UseColumns = header_->Columns().Count() > 0;

    // An empty rectangle, as before the mouse has moved, draws no rubber band.
    if ((states_.Contains(tsDrawSelPending) || states_.Contains(tsDrawSelecting)) &&
        !NormalizedRect(selectRect_).IsEmpty()) {
      state.DrawSelectionRect = true;
      state.SelectionRect = NormalizedRect(selectRect_);
    }

    int top = 0;
    // The first row may begin above the window. With Window.Top 50, Target.Y 0 and rows 20 high,
    // the node starts at 40 and TargetRect.Top becomes -10, so its upper half falls outside the
    // target.
    PDataNode node = GetNodeAt(0, Window.Top, false, top);
    state.BaseOffset = node ? top : 0;
    // Each row is composed with its own top at 0, so the rubber band is expressed relative to the
    // row and shifted up after every row.
    state.SelectionRect = state.SelectionRect.Offset(0, -static_cast<int>(state.BaseOffset));
    state.TargetRect = {Target.X, Target.Y + static_cast<int>(state.BaseOffset) - Window.Top, Target.X + windowWidth,
                        Target.Y + static_cast<int>(state.BaseOffset) - Window.Top};
    state.BottomLimit = Target.Y + Window.Bottom - Window.Top;
    // Without a node there are no rows, and the area below them starts at the very top of the
    // target.
    if (!node) state.TargetRect.Top = state.TargetRect.Bottom = Target.Y;

    if (node) {
      state.LineImage = LineImageOf(node, state.SelectLevel);
      state.IndentSize = static_cast<int>(state.LineImage.size());
      state.ButtonX = ButtonX(state.IndentSize);
    }
    while (node) {
      // Initialization and measuring come before NodeHeight is read, because the height decides
      // the bitmap size and the position of all later rows.
      EnsureInitialized(node);
      // Counted before the ipSelectedOnly test, so that a selected node passes it. The step is
      // undone when the walk leaves the node's subtree.
      if (node->States & vsSelected) ++state.SelectLevel;
      MeasureItemHeight(node);
      const int nodeHeight = node->NodeHeight;
      // The dot pattern alternates from pixel to pixel, so the brush follows the parity of the
      // absolute position. With rows 17 high, the second row starts at 17 and gets origin 1;
      // without this the dots would break at the row border.
      state.Info.BrushOrigin = {Window.Left & 1, static_cast<int>(state.BaseOffset & 1)};
      state.BaseOffset += nodeHeight;
      state.TargetRect.Bottom = state.TargetRect.Top + nodeHeight;
      // A skipped row still takes up its height: the positions below move on and its strip of the
      // target is left untouched.
      if (!(flags.Contains(ipSelectedOnly) && state.SelectLevel == 0)) PaintRow(state, node, nodeHeight);
      state.TargetRect.Top += nodeHeight;
      state.SelectionRect = state.SelectionRect.Offset(0, -nodeHeight);
      if (state.TargetRect.Top >= state.BottomLimit) break;

      // The next visible node and the line image for it.
      PDataNode next = GetNextVisible(node);
      if (!next) break;
      // Going down to a child: the entry that described the node itself now describes an ancestor,
      // so it turns into a line passing through or into nothing. There is no such entry for a
      // top-level node when the root level is not shown.
      if (next->Parent == node) {
        if (state.IndentSize > 0)
          state.LineImage[static_cast<size_t>(state.IndentSize - 1)] = HasVisibleNextSibling(node) ? ltTopDown : ltNone;
        ++state.IndentSize;
        // The spare entries save a reallocation at each further level. IndentSize marks how many
        // of them count.
        if (static_cast<int>(state.LineImage.size()) < state.IndentSize)
          state.LineImage.resize(static_cast<size_t>(state.IndentSize + 8), ltNone);
        state.ButtonX += static_cast<int>(indent_);
      } else {
        // The walk leaves this node's subtree, so its own share in the selection count goes first,
        // then that of each selected ancestor left behind.
        if (node->States & vsSelected) --state.SelectLevel;
        PDataNode p = node;
        // Climbs until both nodes share a parent. From a node at level 3 to one at level 1 this
        // takes two steps, so two indents are removed. For a sibling it takes none. Entries of the
        // ancestors they share remain valid.
        while (p->Parent != next->Parent && p->Parent != root_) {
          p = p->Parent;
          --state.IndentSize;
          state.ButtonX -= static_cast<int>(indent_);
          if (p->States & vsSelected) --state.SelectLevel;
        }
      }
      // A node reached this way has a previous sibling or its parent above it, so the styles for a
      // first node never apply here.
      if (state.IndentSize >= 1)
        state.LineImage[static_cast<size_t>(state.IndentSize - 1)] =
            HasVisibleNextSibling(next) ? ltTopDownRight : ltTopRight;
      node = next;
    }
    // The rows ended before the bottom of the window, so the rest has to be painted too.
    if (state.TargetRect.Top < state.BottomLimit) PaintAreaBelowNodes(state);
    // Released before the last handler runs. The canvas pointer in state.Info is invalid from here
    // on.
    state.Bitmap.reset();
    DoAfterPaint(TargetCanvas);
  } catch (...) {
    DoStateChange({}, {tsPainting});
    throw;
  }
  DoStateChange({}, {tsPainting});
}

// Composes one row in the shared bitmap and copies it to the target in one go, which avoids
// flicker. The row's top is y 0 in the bitmap, while x keeps its unscrolled tree coordinate.
void TBaseDataTree::PaintRow(TPaintState& State, PDataNode Node, int NodeHeight) {
  ITreeBitmap& bitmap = *State.Bitmap;
  ITreeCanvas& canvas = bitmap.Canvas();
  TDTNodePaintInfo& info = State.Info;
  const int windowWidth = State.Window.Width();
  if (bitmap.Height() != NodeHeight) {
    bitmap.SetSize(windowWidth, 0);
    bitmap.SetSize(windowWidth, NodeHeight);
    // Makes x equal to Window.Left land on the bitmap's first pixel: with Window.Left 200, a cell
    // at 250 is drawn at pixel 50. The final copy uses the same origin for its source.
    bitmap.SetWindowOrigin({State.Window.Left, 0});
  }
  // Covers the client area at least, even when the content is narrower than the window.
  State.ItemRect = {0, 0, std::max(ClientWidth(), rangeX_), NodeHeight};
  canvas.SetBrushOrigin(info.BrushOrigin);
  State.VAlign = NodeVAlign(Node, NodeHeight);
  State.ButtonVAlign = State.VAlign - (plusBitmap_.Empty() ? ButtonSize : plusBitmap_.Height) / 2;
  info.Node = Node;

  // A handler that draws the row itself replaces the erasing, the cells, the after-paint event and
  // the drop mark. The rubber band and the copy to the target still take place.
  if (!DoBeforeItemPaint(canvas, Node, State.ItemRect)) {
    // Origin carries the position of the row on screen, so a background picture continues across
    // row borders.
    EraseRow(State, canvas, Node, {State.Window.Left, 0, State.Window.Right, NodeHeight},
             {offsetX_, State.TargetRect.Top});

    // The cells, left to right.
    TDataTreeColumns& columns = header_->Columns();
    info.CellRect = State.ItemRect;
    TColumnIndex column = NoColumn;
    if (State.UseColumns) {
      // With columns defined but none visible the result is negative. The row is then erased and
      // its events fire, but no cell is painted.
      column = columns.FirstVisibleColumn();
      if (column >= 0) {
        int left = 0, right = 0;
        // Unscrolled bounds fit here because the bitmap's window origin already accounts for the
        // scrolling.
        columns[column].UnscrolledBounds(left, right);
        info.CellRect.Left = left;
        info.CellRect.Right = right;
        info.Position = static_cast<int>(columns[column].Position());
      }
    }
    info.Column = column;
    if (!State.UseColumns || column >= 0) {
      for (;;) {
        TColumnIndex nextNonEmpty = InvalidColumn;
        bool isMain = false;
        if (State.UseColumns) {
          info.Column = columns.ColumnAtPosition(info.Position);
          // Remembered from the first painted row, so the area below the rows can start at the
          // same column.
          if (State.FirstColumn == InvalidColumn) State.FirstColumn = info.Column;
          TDataTreeColumn& c = columns[info.Column];
          info.BidiMode = c.BiDiMode();
          info.Alignment = c.Alignment();
        } else {
          info.Column = NoColumn;
          info.BidiMode = biDiMode_;
          info.Alignment = alignment_;
        }
        // Without columns both sides must be NoColumn for the indent, lines and buttons to appear.
        isMain = info.Column == header_->MainColumn();
        // Alignment is stored for left-to-right reading and is mirrored here, so the code further
        // down can treat it as physical.
        if (IsRightToLeft(info.BidiMode)) info.Alignment = Mirrored(info.Alignment);
        // A column that is not painted still has to supply its successor, otherwise the loop would
        // end here. For a painted one, PaintCell returns the successor.
        if (State.UseColumns && (!columns[info.Column].Options().Contains(coVisible) ||
                                 (State.Flags.Contains(ipMainColumnOnly) && !isMain))) {
          nextNonEmpty = columns.NextVisibleColumn(info.Column);
        } else {
          PaintCell(State, info, isMain, nextNonEmpty);
        }
        if (!State.UseColumns) break;
        // Columns starting beyond the window's right edge cannot be seen, so the row ends at the
        // first cell that does.
        if (info.CellRect.Left >= State.Window.Right || nextNonEmpty == InvalidColumn) break;
        TDataTreeColumn& next = columns[nextNonEmpty];
        info.Position = static_cast<int>(next.Position());
        if (next.Options().Contains(coVisible)) {
          int left = 0, right = 0;
          next.UnscrolledBounds(left, right);
          info.CellRect.Left = left;
          info.CellRect.Right = right;
          // PaintCell shortens both rectangles by a pixel when it draws a horizontal grid line, so
          // the full height is restored for the next cell.
          info.CellRect.Bottom = NodeHeight;
          info.ContentRect.Bottom = NodeHeight;
        }
      }
    }
    DoAfterItemPaint(canvas, Node, State.ItemRect);
    if (Node == dropTargetNode_ && PaintOptions().Contains(toShowDropmark) && State.Flags.Contains(ipDropMark))
      DoPaintDropMark(canvas, Node, State.ItemRect);
  }
  // Painted over the finished row, and also over rows drawn by a handler.
  if (State.DrawSelectionRect)
    PaintSelectionRectangle(canvas, State.Window.Left, State.SelectionRect, {0, 0, bitmap.Width(), bitmap.Height()});
  State.Target->CopyBitmap(bitmap, State.TargetRect.Left, State.TargetRect.Top, bitmap.Width(), bitmap.Height(),
                           State.Window.Left, 0);
}

// Lays out the cell first (margin, images, indent), then paints grid lines, background, tree
// lines, button, images and content in that order. GetDisplayRect repeats the layout arithmetic,
// so a change here must be made there as well.
void TBaseDataTree::PaintCell(TPaintState& State, TDTNodePaintInfo& Info, bool IsMainColumn,
                              TColumnIndex& NextNonEmpty) {
  ITreeCanvas& canvas = *Info.Canvas;
  PDataNode node = Info.Node;
  const TDTPaintOptions paint = PaintOptions();
  const bool rtl = IsRightToLeft(Info.BidiMode);
  const bool selected = (node->States & vsSelected) != 0;

  TDTTreePaintFlags flags = State.Flags;
  // The cell under the editor shows neither selection nor content, but keeps its background, lines
  // and images.
  const bool editedCell =
      states_.Contains(tsEditing) && node == editNode_ && (Info.Column == editColumn_ || !State.UseColumns);
  if (editedCell) flags = flags - ipSelection;
  // The column colour would cover a full-row selection that EraseRow has already painted. It is
  // also dropped without columns, or when the column uses the tree's colour.
  if (!State.UseColumns || (selected && SelectionOptions().Contains(toFullRowSelect) && flags.Contains(ipSelection)) ||
      header_->Columns()[Info.Column].Options().Contains(coParentColor))
    flags = flags - ipColumnColor;
  Info.PaintOptions = flags;

  // Must run before the early return below, because it also yields the next column for the loop in
  // PaintRow.
  AdjustPaintCellRect(Info, NextNonEmpty);
  if (Info.CellRect.Right <= State.Window.Left) return;

  Info.NodeWidth = DoGetNodeWidth(node, Info.Column, &canvas);
  Info.ContentRect = Info.CellRect;
  if (rtl)
    Info.ContentRect.Right -= margin_;
  else
    Info.ContentRect.Left += margin_;

  // Images from the content side: check, state, normal.
  for (TDTImagePaintInfo& slot : Info.ImageInfo) slot = TDTImagePaintInfo{};
  // Puts an image at the content edge and moves that edge past it with a gap of 2. For an edge at
  // 104 and an image 16 wide, XPos is 104 and the content then starts at 122. Right-to-left cells
  // work from the right edge in the same way.
  auto place = [&](int slot) {
    TDTImagePaintInfo& image = Info.ImageInfo[static_cast<size_t>(slot)];
    // An index without a list is reset to -1, so the later tests for an index of at least 0 never
    // lead to a null list.
    if (image.Index < 0 || !image.Images) {
      image.Index = -1;
      return;
    }
    const int width = image.Images->Width();
    image.XPos = rtl ? Info.ContentRect.Right - width : Info.ContentRect.Left;
    image.YPos = Info.ContentRect.Top + State.VAlign - image.Images->Height() / 2;
    if (rtl)
      Info.ContentRect.Right -= width + 2;
    else
      Info.ContentRect.Left += width + 2;
  };
  if (IsMainColumn && State.DrawCheckImages) {
    TDTImagePaintInfo& check = Info.ImageInfo[2];
    check.Index = GetCheckImage(node);
    check.Ghosted = false;
    check.Images = checkImages_;
    place(2);
  }
  GetImageIndex(Info, ikState, 1, stateImages_);
  place(1);
  GetImageIndex(Info, selected ? ikSelected : ikNormal, 0, images_);
  place(0);
  if (IsMainColumn) {
    // The indent is added after the layout and moves content and images alike: 2 levels of 18
    // shift them by 36. The overlay slot is left out, as overlays are drawn at the position of the
    // normal image.
    const int shift = State.IndentSize * static_cast<int>(indent_);
    if (rtl) {
      Info.ContentRect.Right -= shift;
      for (int i = 0; i < 3; ++i) Info.ImageInfo[static_cast<size_t>(i)].XPos -= shift;
    } else {
      Info.ContentRect.Left += shift;
      for (int i = 0; i < 3; ++i) Info.ImageInfo[static_cast<size_t>(i)].XPos += shift;
    }
  }
  // Set while CellRect still has its full size, so the grid lines on its last row and column of
  // pixels fall inside the clip.
  if (State.UseColumns) canvas.SetClipRect(&Info.CellRect);

  if (flags.Contains(ipGridLines) && paint.Contains(toShowHorzGridLines)) {
    canvas.SetFontColor(colors_->GridLineColor());
    const int bands = State.IndentSize * static_cast<int>(indent_);
    // In band mode the indented part is left out here, since PaintTreeLines draws the borders of
    // the bands.
    if (IsMainColumn && lineMode_ == lmBands) {
      if (rtl)
        DrawDottedHLine(Info, Info.CellRect.Left, Info.CellRect.Right - bands - 1, Info.CellRect.Bottom - 1);
      else
        DrawDottedHLine(Info, Info.CellRect.Left + bands, Info.CellRect.Right - 1, Info.CellRect.Bottom - 1);
    } else {
      DrawDottedHLine(Info, Info.CellRect.Left, Info.CellRect.Right - 1, Info.CellRect.Bottom - 1);
    }
    // Both rectangles give up the grid line's pixel, so the background painted afterwards does not
    // cover it.
    --Info.CellRect.Bottom;
    --Info.ContentRect.Bottom;
  }
  // With automatic resizing the last visible column gets no line at its right edge.
  if (State.UseColumns && flags.Contains(ipGridLines) && paint.Contains(toShowVertGridLines) &&
      (!header_->Options().Contains(hoAutoResize) || Info.Column != header_->Columns().LastVisibleColumn())) {
    // An empty right-to-left cell gets no line, but the pixel is still given up, so its rectangles
    // match those of other rows.
    if (!(rtl && ColumnIsEmpty(node, Info.Column))) {
      canvas.SetFontColor(colors_->GridLineColor());
      DrawDottedVLine(Info, Info.CellRect.Top, Info.CellRect.Bottom - 1, Info.CellRect.Right - 1);
    }
    --Info.CellRect.Right;
    --Info.ContentRect.Right;
  }

  PaintCellBackground(State, Info);

  if (IsMainColumn) {
    if (paint.Contains(toShowTreeLines)) PaintTreeLines(Info, State.VAlign, State.IndentSize, State.LineImage);
    // With toAutoHideButtons a node whose children are all hidden gets no button, as expanding it
    // would show nothing.
    if (paint.Contains(toShowButtons) && (node->States & vsHasChildren) &&
        !(AutoOptions().Contains(toAutoHideButtons) && (node->States & vsAllChildrenHidden)))
      PaintNodeButton(canvas, node, Info.CellRect, State.ButtonX, State.ButtonVAlign, Info.BidiMode);
    if (Info.ImageInfo[2].Index >= 0) PaintCheckImage(Info);
  }
  if (Info.ImageInfo[1].Index >= 0) PaintImage(Info, 1, false);
  if (Info.ImageInfo[0].Index >= 0) PaintImage(Info, 0, true);
  if (!editedCell) DoPaintNode(Info);
  DoAfterCellPaint(canvas, node, Info.Column, Info.CellRect);
  if (State.UseColumns) canvas.SetClipRect(nullptr);
}

// Paints column colour, selection and focus rectangle in that order. The handler between the
// column colour and the selection is called even when the cell turns out to have neither of the
// latter.
void TBaseDataTree::PaintCellBackground(TPaintState& State, TDTNodePaintInfo& Info) {
  ITreeCanvas& canvas = *Info.Canvas;
  PDataNode node = Info.Node;
  const TDTTreePaintFlags flags = Info.PaintOptions;
  TRect work = Info.ContentRect;
  if (flags.Contains(ipColumnColor)) canvas.FillRect(Info.CellRect, header_->Columns()[Info.Column].Color());
  DoBeforeCellPaint(canvas, node, Info.Column, Info.CellRect);
  const bool fullRow = SelectionOptions().Contains(toFullRowSelect);
  // Without full-row selection, selection and focus belong to the focused column alone.
  if (Info.Column != focusedColumn_ && !fullRow) return;
  const bool gridExtensions = MiscOptions().Contains(toGridExtensions);
  if (!gridExtensions) {
    switch (Info.Alignment) {
      case taLeftJustify:
        // Narrows the rectangle to the width of the content but never beyond the cell.
        work.Right = std::min(work.Right, work.Left + Info.NodeWidth);
        break;
      case taRightJustify:
        if (Info.NodeWidth < work.Width()) work.Left = work.Right - Info.NodeWidth;
        break;
      case taCenter:
        if (Info.NodeWidth < work.Width()) {
          // For a content area from 100 to 200 and a node 40 wide this gives (300 - 40) / 2 = 130,
          // so the rectangle runs from 130 to 170.
          work.Left = (work.Left + work.Right - Info.NodeWidth) / 2;
          work.Right = work.Left + Info.NodeWidth;
        }
        break;
    }
  }
  if (flags.Contains(ipSelection)) {
    const bool selected = (node->States & vsSelected) != 0;
    TColor brush = clNone, pen = clNone;
    // A drop target gets its own colours when dropping onto it. When dropping above or below, it
    // does so only if it is selected too.
    if (node == dropTargetNode_ && (dropMode_ == dmOnNode || selected)) {
      brush = colors_->DropTargetColor();
      pen = colors_->DropTargetBorderColor();
    } else if (selected) {
      const bool focused = SelectionColorsFocused();
      brush = focused ? colors_->FocusedSelectionColor() : colors_->UnfocusedSelectionColor();
      pen = focused ? colors_->FocusedSelectionBorderColor() : colors_->UnfocusedSelectionBorderColor();
    }
    if (brush != clNone) {
      // Grid extensions and full-row selection colour the whole cell. Otherwise the colour covers
      // just the content.
      const TRect r = (gridExtensions || fullRow) ? Info.CellRect : work;
      if (!r.IsEmpty()) {
        // The condition itself does the blending, hence the empty branch. When blending is off,
        // the bitmap is not 32-bit or BlendRect reports failure, the opaque rectangle is drawn
        // instead.
        if (PaintOptions().Contains(toUseBlendedSelection) && State.Pixels32 &&
            canvas.BlendRect(r, brush, selectionBlendFactor_)) {
        } else {
          canvas.RoundRect(r, brush, pen, selectionCurveRadius_);
        }
      }
    }
  }
  // Comes last, so that the selection does not cover it.
  if (flags.Contains(ipFocusRect) && Info.Column == focusedColumn_ && SelectionColorsFocused() &&
      node == focusedNode_)
    canvas.DrawFocusRect(gridExtensions ? Info.CellRect : work);
}

void TBaseDataTree::EraseRow(TPaintState& State, ITreeCanvas& Canvas, PDataNode Node, const TRect& R, TPoint Origin) {
  // A changed colour takes effect only if the handler also selects eaColor. The default action
  // keeps using the tree's own colour. Any action other than these two leaves the row unerased.
  TColor color = color_;
  TItemEraseAction action = eaDefault;
  DoBeforeItemErase(Canvas, Node, R, color, action);
  if (action == eaColor) {
    Canvas.FillRect(R, color);
  } else if (action == eaDefault) {
    if (State.UseBackground) {
      PaintBackgroundPicture(Canvas, R, Origin);
    } else if (State.Flags.Contains(ipSelection) && SelectionOptions().Contains(toFullRowSelect) &&
               (Node->States & vsSelected) && !PaintOptions().Contains(toUseBlendedSelection)) {
      TRect r = R;
      // Leaves the row's last line of pixels free for the horizontal grid line.
      if (PaintOptions().Contains(toShowHorzGridLines)) --r.Bottom;
      // The plain colour goes first, because it shows at the rounded corners and on the line left
      // free.
      Canvas.FillRect(R, color_);
      const bool focused = SelectionColorsFocused();
      Canvas.RoundRect(r, focused ? colors_->FocusedSelectionColor() : colors_->UnfocusedSelectionColor(),
                       focused ? colors_->FocusedSelectionBorderColor() : colors_->UnfocusedSelectionBorderColor(),
                       selectionCurveRadius_);
    } else {
      Canvas.FillRect(R, color_);
    }
  }
  DoAfterItemErase(Canvas, Node, R);
}

// The background picture over R: fixed at its offsets, or tiled. Origin
// turns R's coordinates into client coordinates.
void TBaseDataTree::PaintBackgroundPicture(ITreeCanvas& Canvas, const TRect& R, TPoint Origin) {
  const TPixelImage& picture = background_;
  if (PaintOptions().Contains(toStaticBackground)) {
    // The picture may cover only part of R, so the plain colour is laid underneath.
    Canvas.FillRect(R, color_);
    const TRect placed{backgroundOffsetX_, backgroundOffsetY_, backgroundOffsetX_ + picture.Width,
                       backgroundOffsetY_ + picture.Height};
    // The overlap is found in client coordinates, where the picture is fixed, then turned into
    // picture coordinates for the source and back into canvas coordinates for the target.
    const TRect client = IntersectRects(R.Offset(Origin.X, Origin.Y), placed);
    if (client.IsEmpty()) return;
    const TRect source = client.Offset(-placed.Left, -placed.Top);
    Canvas.DrawPixelImage(picture, source, client.Left - Origin.X, client.Top - Origin.Y);
    return;
  }
  const int w = picture.Width, h = picture.Height;
  // The phase is how far into a tile R begins. The remainder can be negative in C++, hence the
  // correction: -10 with a width of 64 becomes 54, and the first tile starts 54 pixels left of R.
  int phaseX = (R.Left + Origin.X + backgroundOffsetX_) % w;
  int phaseY = (R.Top + Origin.Y + backgroundOffsetY_) % h;
  if (phaseX < 0) phaseX += w;
  if (phaseY < 0) phaseY += h;
  for (int y = R.Top - phaseY; y < R.Bottom; y += h) {
    for (int x = R.Left - phaseX; x < R.Right; x += w) {
      // Tiles at the edges are cut to R, and the source rectangle is cut by the same amount.
      const TRect tile = IntersectRects({x, y, x + w, y + h}, R);
      if (tile.IsEmpty()) continue;
      Canvas.DrawPixelImage(picture, tile.Offset(-x, -y), tile.Left, tile.Top);
    }
  }
}

// Fills the strip between the last row and the bottom of the window through a bitmap of its own. A
// handler can replace the background, but the rubber band is still drawn over it.
void TBaseDataTree::PaintAreaBelowNodes(TPaintState& State) {
  const TRect& window = State.Window;
  const int areaTop = State.TargetRect.Top;
  const int height = State.BottomLimit - areaTop;
  const int width = window.Width();
  std::unique_ptr<ITreeBitmap> bitmap = State.Target->CreateBitmap(width + 1, height + 1, true);
  bitmap->SetWindowOrigin({window.Left, 0});
  ITreeCanvas& canvas = bitmap->Canvas();
  const TRect area{window.Left, 0, window.Right, height};
  if (!DoPaintBackground(canvas, area)) {
    if (State.UseBackground) {
      PaintBackgroundPicture(canvas, area, {offsetX_, areaTop});
    } else if (State.UseColumns) {
      TDataTreeColumns& columns = header_->Columns();
      TColumnIndex column = State.FirstColumn;
      // No row has painted a cell, so the start is the first visible column that ends to the right
      // of the window's left edge.
      if (column == InvalidColumn) {
        for (TColumnIndex c = columns.FirstVisibleColumn(); c != InvalidColumn; c = columns.NextVisibleColumn(c)) {
          int left = 0, right = 0;
          columns[c].UnscrolledBounds(left, right);
          if (right > area.Left) {
            column = c;
            break;
          }
        }
      }
      const bool gridLines = State.Flags.Contains(ipGridLines) && PaintOptions().Contains(toShowVertGridLines) &&
                             PaintOptions().Contains(toFullVertGridLines);
      const bool autoResize = header_->Options().Contains(hoAutoResize);
      const TColumnIndex last = columns.LastVisibleColumn();
      // If no column follows, this value makes the final fill cover the whole area.
      int right = area.Left;
      TDTNodePaintInfo info;
      info.Canvas = &canvas;
      for (TColumnIndex c = column; c != InvalidColumn && right < area.Right; c = columns.NextVisibleColumn(c)) {
        int left = 0;
        // Updates right, which both ends the loop at the window's edge and tells the final fill
        // where to begin.
        columns[c].UnscrolledBounds(left, right);
        TRect strip{left, area.Top, right, area.Bottom};
        if (gridLines && (!autoResize || c != last)) {
          canvas.SetFontColor(colors_->GridLineColor());
          DrawDottedVLine(info, strip.Top, strip.Bottom - 1, strip.Right - 1);
          // The fill comes after the line, so the strip must leave out the line's pixel.
          --strip.Right;
        }
        const TDataTreeColumn& col = columns[c];
        canvas.FillRect(strip, col.Options().Contains(coParentColor) ? color_ : col.Color());
      }
      // The rest from the last column's edge on: starting a pixel further
      // right beside full grid lines would leave a column of the fresh
      // bitmap unpainted.
      if (right < area.Right) canvas.FillRect({right, area.Top, area.Right, area.Bottom}, color_);
    } else {
      canvas.FillRect(area, color_);
    }
  }
  if (State.DrawSelectionRect) {
    // BaseOffset is now the bottom of the last row visited, which corresponds to y 0 of this
    // bitmap.
    TRect sel = NormalizedRect(selectRect_).Offset(0, -static_cast<int>(State.BaseOffset));
    PaintSelectionRectangle(canvas, window.Left, sel, {0, 0, width, height});
  }
  State.Target->CopyBitmap(*bitmap, State.TargetPoint.X, areaTop, width, height, window.Left, 0);
}

// ---- Painting steps ----

void TBaseDataTree::GetImageIndex(TDTNodePaintInfo& Info, TDTImageKind Kind, int Slot,
                                  TCustomImageList* DefaultImages) {
  TDTImagePaintInfo& image = Info.ImageInfo[static_cast<size_t>(Slot)];
  // Without a handler the index stays -1 and no image is drawn. A list named by the handler takes
  // precedence over the default one.
  image.Index = -1;
  image.Ghosted = false;
  TCustomImageList* list = DoGetImageIndex(Info.Node, Kind, Info.Column, image.Ghosted, image.Index);
  image.Images = list ? list : DefaultImages;
}

// Both ends are included and may come in either order. From 5 to 2 the rectangle spans 2 up to but
// not including 6. Right-to-left tree lines rely on this, since their stub runs to the left.
void TBaseDataTree::DrawDottedHLine(const TDTNodePaintInfo& PaintInfo, int Left, int Right, int Top) {
  ITreeCanvas& canvas = *PaintInfo.Canvas;
  canvas.FillPattern({std::min(Left, Right), Top, std::max(Left, Right) + 1, Top + 1}, linePattern_,
                     canvas.Font().Color, color_);
}

void TBaseDataTree::DrawDottedVLine(const TDTNodePaintInfo& PaintInfo, int Top, int Bottom, int Left) {
  ITreeCanvas& canvas = *PaintInfo.Canvas;
  canvas.FillPattern({Left, std::min(Top, Bottom), Left + 1, std::max(Top, Bottom) + 1}, linePattern_,
                     canvas.Font().Color, color_);
}

void TBaseDataTree::PaintTreeLines(const TDTNodePaintInfo& PaintInfo, int VAlign, int IndentSize,
                                   const TLineImage& LineImage) {
  ITreeCanvas& canvas = *PaintInfo.Canvas;
  const bool rtl = IsRightToLeft(PaintInfo.BidiMode);
  const int indent = static_cast<int>(indent_);
  const int nodeHeight = PaintInfo.Node->NodeHeight;
  // Level 0 lies at the reading edge of the cell, so right-to-left cells start at the right and
  // step leftwards.
  int x = rtl ? PaintInfo.CellRect.Right - indent : PaintInfo.CellRect.Left;
  const int step = rtl ? -indent : indent;
  const int y = PaintInfo.CellRect.Top;
  const int count = std::min(IndentSize, static_cast<int>(LineImage.size()));
  if (lineMode_ == lmBands) {
    // Bands are a form of grid line, so nothing is drawn when grid lines are switched off.
    if (!PaintInfo.PaintOptions.Contains(ipGridLines)) return;
    // Lines become bands, worked out from the deepest level up.
    TLineImage bands(LineImage.begin(), LineImage.begin() + count);
    PDataNode node = PaintInfo.Node;
    const bool openWithChildren =
        (node->States & vsExpanded) && (node->States & vsHasChildren) && !(node->States & vsAllChildrenHidden);
    for (int i = count - 1; i >= 0; --i) {
      TDTLineType& entry = bands[static_cast<size_t>(i)];
      // The bands of an open node continue into its children, so no level is closed at the bottom.
      if (openWithChildren) {
        entry = ltLeft;
        continue;
      }
      // Looks at the next deeper level. If that one has more siblings to come, this band stays
      // open; otherwise it copies the deeper band. For ltTopDown above ltTopRight on a closed
      // node, the deeper band becomes ltLeftBottom and this one follows, so both end at this row.
      if (entry == ltNone || entry == ltTopDown) {
        TDTLineType deeper = i + 1 < count ? LineImage[static_cast<size_t>(i + 1)] : ltNone;
        TDTLineType deeperBand = i + 1 < count ? bands[static_cast<size_t>(i + 1)] : ltNone;
        entry = (deeper != ltNone && deeper != ltTopRight) ? ltLeft : deeperBand;
      } else if (entry == ltBottomRight || entry == ltTopDownRight || entry == ltRight || entry == ltTopRight) {
        entry = ltLeftBottom;
      }
    }
    canvas.SetFontColor(colors_->GridLineColor());
    // One pixel less in height puts the closing line on the last line of the row, because the line
    // ends are inclusive.
    for (int i = 0; i < count; ++i, x += step)
      DrawLineImage(PaintInfo, x, y, nodeHeight - 1, VAlign, bands[static_cast<size_t>(i)], rtl);
    return;
  }
  canvas.SetFontColor(colors_->TreeLineColor());
  for (int i = 0; i < count; ++i, x += step)
    DrawLineImage(PaintInfo, x, y, nodeHeight, VAlign, LineImage[static_cast<size_t>(i)], rtl);
}

// Draws one level in a slot as wide as the indent. Slots are drawn independently, so adjoining
// lines have to meet at the slot borders.
void TBaseDataTree::DrawLineImage(const TDTNodePaintInfo& PaintInfo, int X, int Y, int H, int VAlign,
                                  TDTLineType Style, bool Reverse) {
  const int indent = static_cast<int>(indent_);
  // With X 36 and an indent of 18 the vertical line is at 45. The stub then ends at 54, or at 36
  // when reversed.
  const int m = X + indent / 2;
  const int mid = Y + VAlign;
  const int bottom = Y + H;
  const int e = Reverse ? X : X + indent;
  const int edge = Reverse ? X + indent : X;
  switch (Style) {
    case ltBottomRight:
      DrawDottedVLine(PaintInfo, mid, bottom, m);
      DrawDottedHLine(PaintInfo, m, e, mid);
      break;
    case ltTopDown:
      DrawDottedVLine(PaintInfo, Y, bottom, m);
      break;
    case ltTopDownRight:
      DrawDottedVLine(PaintInfo, Y, bottom, m);
      DrawDottedHLine(PaintInfo, m, e, mid);
      break;
    case ltRight:
      DrawDottedHLine(PaintInfo, m, e, mid);
      break;
    case ltTopRight:
      DrawDottedVLine(PaintInfo, Y, mid, m);
      DrawDottedHLine(PaintInfo, m, e, mid);
      break;
    case ltLeft:
      DrawDottedVLine(PaintInfo, Y, bottom, edge);
      break;
    case ltLeftBottom:
      DrawDottedVLine(PaintInfo, Y, bottom, edge);
      DrawDottedHLine(PaintInfo, X, X + indent, bottom);
      break;
    case ltNone:
      break;
  }
}

void TBaseDataTree::PaintNodeButton(ITreeCanvas& Canvas, PDataNode Node, const TRect& R, int ButtonX, int ButtonY,
                                    TBiDiMode BidiMode) {
  const TPixelImage& bitmap = (Node->States & vsExpanded) ? minusBitmap_ : plusBitmap_;
  if (bitmap.Empty()) return;
  // ButtonX is measured from the reading edge. In a right-to-left cell ending at 300, an offset of
  // 22 and a width of 9 put the button at 269.
  const int x = IsRightToLeft(BidiMode) ? R.Right - ButtonX - bitmap.Width : R.Left + ButtonX;
  Canvas.DrawPixelImage(bitmap, {0, 0, bitmap.Width, bitmap.Height}, x, R.Top + ButtonY);
}

void TBaseDataTree::PaintCheckImage(const TDTNodePaintInfo& PaintInfo) {
  const TDTImagePaintInfo& check = PaintInfo.ImageInfo[2];
  ITreeCanvas& canvas = *PaintInfo.Canvas;
  const bool selected = (PaintInfo.Node->States & vsSelected) != 0;
  // Themed drawing applies to the built-in check images alone; custom ones are taken from the
  // image list.
  if (states_.Contains(tsUseThemes) && checkImageKind_ != ckCustom) {
    const TRect r{check.XPos - 1, check.YPos, check.XPos + 16, check.YPos + 16};
    int part = 0, stateId = 0;
    if (check.Index >= 0 && check.Index <= 8) {
      part = BP_RADIOBUTTON_PART;
      stateId = check.Index;
    } else if (check.Index >= 9 && check.Index <= 20) {
      // The index ranges are mapped to states that restart for each part, so index 9 is state 1 of
      // the check box and index 21 is state 1 of the push button.
      part = BP_CHECKBOX_PART;
      stateId = check.Index - 8;
    } else if (check.Index >= 21 && check.Index <= 24) {
      part = BP_PUSHBUTTON_PART;
      stateId = check.Index - 20;
    }
    // If the theme part cannot be drawn, the code below falls back to the image list.
    if (canvas.DrawThemePart(tcButton, part, stateId, r)) {
      if (part == BP_PUSHBUTTON_PART) {
        if (TCustomImageList* utilities = TreePlatform().UtilityImages())
          canvas.DrawImage(*utilities, 4, check.XPos - 1, check.YPos, TImageDrawStyle{});
      }
      return;
    }
  }
  TImageDrawStyle style;
  style.Style = ILD_TRANSPARENT_STYLE;
  style.BkColor = check.Images->BkColor();
  style.BlendColor = selected && !check.Ghosted
                         ? (SelectionColorsFocused() ? colors_->FocusedSelectionColor()
                                                     : colors_->UnfocusedSelectionColor())
                         : check.Images->BlendColor();
  canvas.DrawImage(*check.Images, check.Index, check.XPos, check.YPos, style);
}

void TBaseDataTree::PaintImage(TDTNodePaintInfo& PaintInfo, int ImageInfoIndex, bool DoOverlay) {
  TDTImagePaintInfo& image = PaintInfo.ImageInfo[static_cast<size_t>(ImageInfoIndex)];
  TDTImagePaintInfo& overlay = PaintInfo.ImageInfo[3];
  ITreeCanvas& canvas = *PaintInfo.Canvas;
  PDataNode node = PaintInfo.Node;
  const bool cutNode = (node->States & vsCutOrCopy) && states_.Contains(tsCutPending);
  const bool paintFocused = FocusedForPainting() || PaintOptions().Contains(toGhostedIfUnfocused);
  const bool selected = (node->States & vsSelected) != 0;
  // The overlay is requested just before the normal image is drawn. The state image passes false
  // and empties the slot, so it never carries an overlay.
  if (DoOverlay)
    GetImageIndex(PaintInfo, ikOverlay, 3, images_);
  else
    overlay.Index = -1;
  TCustomImageList& list = *image.Images;
  // Disabled nodes, and any node of a disabled tree, take this shorter path without the blending
  // for selected, ghosted or cut nodes.
  if ((node->States & vsDisabled) || !enabled_) {
    list.SetBlendColor(canvas.Font().Color);
    TImageDrawStyle style;
    style.Enabled = false;
    if (overlay.Index >= 0 && overlay.Index <= 3) style.Style |= OverlayStyle(overlay.Index + 1);
    canvas.DrawImage(list, image.Index, image.XPos, image.YPos, style);
    return;
  }
  TColor blend = color_;
  if (selected && !image.Ghosted && !cutNode)
    blend = SelectionColorsFocused() ? colors_->FocusedSelectionColor() : colors_->UnfocusedSelectionColor();
  uint32_t style = ILD_TRANSPARENT_STYLE;
  // Overlay numbers in an image list start at 1, hence the added one. Indices from 15 upwards do
  // not fit this scheme and are drawn separately below.
  if (overlay.Index >= 0 && overlay.Index <= 14) style |= OverlayStyle(overlay.Index + 1);
  // Half blending marks ghosted, selected and cut nodes. It is left out for a selected node when
  // the whole row or cell already shows the selection. Without the focus it needs
  // toGhostedIfUnfocused.
  if (PaintOptions().Contains(toUseBlendedImages) && paintFocused &&
      (image.Ghosted ||
       (selected && !SelectionOptions().Contains(toFullRowSelect) && !MiscOptions().Contains(toGridExtensions)) ||
       cutNode))
    style |= ILD_BLEND50_STYLE;
  if (selected && !image.Ghosted) blend = clDefault;
  list.SetBlendColor(blend);
  TImageDrawStyle draw;
  draw.Style = style | (list.IsMaskList() ? ILD_MASK_STYLE : 0);
  draw.BkColor = list.BkColor();
  draw.BlendColor = blend;
  canvas.DrawImage(list, image.Index, image.XPos, image.YPos, draw);
  // Large overlay indices are drawn as a second image on top, with the overlay bits removed from
  // the style.
  if (overlay.Index >= 15 && overlay.Images) {
    TImageDrawStyle over = draw;
    over.Style &= ~ILD_OVERLAYMASK_STYLE;
    canvas.DrawImage(*overlay.Images, overlay.Index, image.XPos, image.YPos, over);
  }
}

void TBaseDataTree::DoPaintDropMark(ITreeCanvas& Canvas, PDataNode Node, const TRect& R) {
  // Dropping onto a node needs no mark, as PaintCellBackground shows it with the drop target
  // colours.
  if (dropMode_ != dmAbove && dropMode_ != dmBelow) return;
  TPoint points[6];
  if (dropMode_ == dmAbove) {
    // The outline of a thin bar along the top edge whose ends point down into the row. The mark
    // for dropping below is its counterpart at the bottom edge.
    const TPoint p[6] = {{R.Left + 2, R.Top},      {R.Right - 2, R.Top},    {R.Right - 2, R.Top + 6},
                         {R.Right - 6, R.Top + 2}, {R.Left + 6, R.Top + 2}, {R.Left + 2, R.Top + 6}};
    std::copy(p, p + 6, points);
  } else {
    const TPoint p[6] = {{R.Left + 2, R.Bottom - 1}, {R.Right - 2, R.Bottom - 1}, {R.Right - 2, R.Bottom - 8},
                         {R.Right - 7, R.Bottom - 3}, {R.Left + 7, R.Bottom - 3},  {R.Left + 2, R.Bottom - 8}};
    std::copy(p, p + 6, points);
  }
  Canvas.Polygon(points, 6, colors_->DropMarkColor());
}

void TBaseDataTree::PaintSelectionRectangle(ITreeCanvas& Canvas, int WindowOrgX, const TRect& SelectionRect,
                                            const TRect& TargetRect) {
  const TRect sel = NormalizedRect(SelectionRect);
  if ((drawSelectionMode_ == smBlendedRectangle || states_.Contains(tsUseThemes)) && TreeGlobals().ProcessorHasMMX) {
    // Blending is limited to the part inside this bitmap, but the frame is drawn for the whole
    // rectangle. Framing the cut part instead would draw a horizontal border in every row.
    const TRect r = IntersectRects(sel, TargetRect.Offset(WindowOrgX, 0));
    if (r.IsEmpty()) return;
    Canvas.BlendRect(r, colors_->SelectionRectangleBlendColor(), selectionBlendFactor_);
    Canvas.FrameRect(sel, colors_->SelectionRectangleBorderColor());
    return;
  }
  Canvas.DrawFocusRect(sel);
}

// ---- Step dispatchers ----

void TBaseDataTree::DoBeforePaint(ITreeCanvas& Canvas) {
  if (OnBeforePaint) OnBeforePaint(*this, Canvas);
}
void TBaseDataTree::DoAfterPaint(ITreeCanvas& Canvas) {
  if (OnAfterPaint) OnAfterPaint(*this, Canvas);
}
bool TBaseDataTree::DoBeforeItemPaint(ITreeCanvas& Canvas, PDataNode Node, const TRect& ItemRect) {
  // False is the default, so without a handler the tree paints the row itself.
  bool customDraw = false;
  if (OnBeforeItemPaint) OnBeforeItemPaint(*this, Canvas, Node, ItemRect, customDraw);
  return customDraw;
}
void TBaseDataTree::DoAfterItemPaint(ITreeCanvas& Canvas, PDataNode Node, const TRect& ItemRect) {
  if (OnAfterItemPaint) OnAfterItemPaint(*this, Canvas, Node, ItemRect);
}
void TBaseDataTree::DoBeforeItemErase(ITreeCanvas& Canvas, PDataNode Node, const TRect& ItemRect, TColor& Color,
                                      TItemEraseAction& EraseAction) {
  if (OnBeforeItemErase) OnBeforeItemErase(*this, Canvas, Node, ItemRect, Color, EraseAction);
}
void TBaseDataTree::DoAfterItemErase(ITreeCanvas& Canvas, PDataNode Node, const TRect& ItemRect) {
  if (OnAfterItemErase) OnAfterItemErase(*this, Canvas, Node, ItemRect);
}
void TBaseDataTree::DoBeforeCellPaint(ITreeCanvas& Canvas, PDataNode Node, TColumnIndex Column,
                                      const TRect& CellRect) {
  if (OnBeforeCellPaint) OnBeforeCellPaint(*this, Canvas, Node, Column, CellRect);
}
void TBaseDataTree::DoAfterCellPaint(ITreeCanvas& Canvas, PDataNode Node, TColumnIndex Column,
                                     const TRect& CellRect) {
  if (OnAfterCellPaint) OnAfterCellPaint(*this, Canvas, Node, Column, CellRect);
}
bool TBaseDataTree::DoPaintBackground(ITreeCanvas& Canvas, const TRect& R) {
  bool handled = false;
  if (OnPaintBackground) OnPaintBackground(*this, Canvas, R, handled);
  return handled;
}
void TBaseDataTree::DoGetLineStyle(TLinePattern& Bits) {
  if (OnGetLineStyle) OnGetLineStyle(*this, Bits);
}
bool TBaseDataTree::ColumnIsEmpty(PDataNode Node, TColumnIndex Column) {
  // A cell counts as empty unless a handler says otherwise.
  bool isEmpty = true;
  if (OnGetCellIsEmpty) OnGetCellIsEmpty(*this, Node, Column, isEmpty);
  return isEmpty;
}
TCustomImageList* TBaseDataTree::DoGetImageIndex(PDataNode Node, TDTImageKind Kind, TColumnIndex Column,
                                                 bool& Ghosted, int& Index) {
  TCustomImageList* list = nullptr;
  // The extended event replaces the simple one, so at most one handler is called. A null list
  // tells GetImageIndex to use its default list.
  if (OnGetImageIndexEx)
    OnGetImageIndexEx(*this, Node, Kind, Column, Ghosted, Index, list);
  else if (OnGetImageIndex)
    OnGetImageIndex(*this, Node, Kind, Column, Ghosted, Index);
  return list;
}
bool TBaseDataTree::HasImage(PDataNode Node, TDTImageKind Kind, TColumnIndex Column) {
  bool ghosted = false;
  int index = -1;
  DoGetImageIndex(Node, Kind, Column, ghosted, index);
  return index >= 0;
}
// With the width 0 returned here, a left-aligned selection rectangle narrowed to the content is
// empty.
int TBaseDataTree::DoGetNodeWidth(PDataNode, TColumnIndex, ITreeCanvas*) { return 0; }
// Here the cell keeps its size and the next cell is simply the next visible column.
void TBaseDataTree::AdjustPaintCellRect(TDTNodePaintInfo& PaintInfo, TColumnIndex& NextNonEmpty) {
  NextNonEmpty = header_->Columns().Count() > 0 ? header_->Columns().NextVisibleColumn(PaintInfo.Column)
                                                 : InvalidColumn;
}
void TBaseDataTree::DoPaintNode(TDTNodePaintInfo&) {}

// ---- Display rectangles ----

int64_t TBaseDataTree::NodeTop(PDataNode Node) {
  // With the position cache: the last cached node at or before Node, then
  // the rows from there.
  if (states_.Contains(tsUseCache) && !positionCache_.empty()) {
    // Finds the first entry that lies after Node; the one before it is the starting point. This
    // relies on the cache being in tree order, and entries without a node count as lying after it.
    size_t lo = 0, hi = positionCache_.size();
    while (lo < hi) {
      size_t mid = (lo + hi) / 2;
      PDataNode n = positionCache_[mid].Node;
      if (n && ComparePositions(n, Node) <= 0)
        lo = mid + 1;
      else
        hi = mid;
    }
    // If Node comes before the first cached entry, the cache is of no help and the sum below is
    // used.
    if (lo > 0) {
      const TCacheEntry& entry = positionCache_[lo - 1];
      int64_t top = entry.AbsoluteTop;
      for (PDataNode n = entry.Node; n && n != Node; n = GetNextVisibleNoInit(n)) top += n->NodeHeight;
      return top;
    }
  }
  // Without it: the subtrees shown before the node, level by level.
  int64_t top = 0;
  for (PDataNode n = Node; n != root_; n = n->Parent) {
    // Each earlier visible sibling adds its whole subtree, and each parent adds its own row. With
    // rows of 20, the second child of a node that follows a subtree of 60 lies at 20 + 20 + 60 =
    // 100.
    for (PDataNode s = n->PrevSibling; s; s = s->PrevSibling)
      if (s->States & vsVisible) top += s->TotalHeight;
    if (n->Parent != root_) top += n->Parent->NodeHeight;
  }
  return top;
}

// Returns the rectangle in client coordinates, or an empty one when the node or one of its
// ancestors is hidden or an ancestor is collapsed. The node is initialized first, so the call can
// change the tree.
TRect TBaseDataTree::GetDisplayRect(PDataNode Node, TColumnIndex Column, bool TextOnly, bool Unclipped) {
  TreeAssert(Node != nullptr, "Node must not be nil.");
  TreeAssert(Node != root_, "Node must not be the hidden root node.");
  EnsureInitialized(Node);
  if (!(Node->States & vsVisible)) return {};
  for (PDataNode p = Node->Parent; p != root_; p = p->Parent)
    if (!(p->States & vsVisible) || !(p->States & vsExpanded)) return {};
  const int top = static_cast<int>(NodeTop(Node));
  TRect r{0, top, std::max(ClientWidth(), rangeX_), top + Node->NodeHeight};
  TDataTreeColumns& columns = header_->Columns();
  TAlignment alignment = alignment_;
  TBiDiMode bidi = biDiMode_;
  if (Column >= 0 && columns.IsColumnIndex(Column)) {
    int left = 0, right = 0;
    columns.ColumnBounds(Column, left, right);
    r.Left = left;
    // Leaves out the column's last pixel, where the vertical grid line is drawn.
    r.Right = right - 1;
    // Column bounds already include the horizontal scrolling, so just the vertical offset is
    // added. The full row needs both.
    r = r.Offset(0, offsetY_);
    alignment = columns[Column].Alignment();
    bidi = columns[Column].BiDiMode();
  } else {
    r = r.Offset(offsetX_, offsetY_);
  }
  if (!TextOnly) return r;
  const bool rtl = IsRightToLeft(bidi);
  if (rtl) alignment = Mirrored(alignment);
  // Adds up what PaintCell places before the content. With a margin of 4, two ancestors, the root
  // level shown, an indent of 18, and a check and a normal image each 16 wide, this is 4 + 54 + 18
  // + 18 = 94.
  int offset = margin_;
  if (Column == NoColumn || Column == header_->MainColumn()) {
    for (PDataNode p = Node->Parent; p != root_; p = p->Parent) offset += static_cast<int>(indent_);
    if (PaintOptions().Contains(toShowRoot)) offset += static_cast<int>(indent_);
    if (MiscOptions().Contains(toCheckSupport) && checkImages_ && Node->CheckType != ctNone)
      offset += checkImages_->Width() + 2;
  }
  if (stateImages_ && HasImage(Node, ikState, Column)) offset += stateImages_->Width() + 2;
  if (images_ && HasImage(Node, ikNormal, Column)) offset += images_->Width() + 2;
  if (rtl)
    r.Right -= offset;
  else
    r.Left += offset;
  const int w = DoGetNodeWidth(Node, Column, nullptr);
  // Content that does not fit keeps the full remaining width of the cell, unless the caller wants
  // the unclipped size.
  if (Unclipped || w < r.Width()) {
    // Content wider than its cell starts at the reading edge whatever its alignment, so the
    // overflow goes to the far side.
    if (Unclipped && w > r.Width()) alignment = rtl ? taRightJustify : taLeftJustify;
    switch (alignment) {
      case taRightJustify:
        r.Left = r.Right - w;
        break;
      case taCenter:
        r.Left = (r.Left + r.Right - w) / 2;
        r.Right = r.Left + w;
        break;
      default:
        r.Right = r.Left + w;
        break;
    }
  }
  return r;
}

// ---- Invalidation ----

void TBaseDataTree::InvalidateNode(PDataNode Node) {
  // Nothing is marked during an update block or before the window exists.
  if (!Node || Node == root_ || updateCount_ > 0 || !HandleAllocated()) return;
  const TRect r = GetDisplayRect(Node, NoColumn, false);
  if (!r.IsEmpty()) InvalidateRect(&r);
}

void TBaseDataTree::InvalidateToBottom(PDataNode Node) {
  if (updateCount_ > 0 || !HandleAllocated()) return;
  if (!Node || Node == root_) {
    InvalidateRect(nullptr);
    return;
  }
  // GetDisplayRect would initialize the node, so nodes not yet initialized are passed over.
  if (!(Node->States & vsInitialized) || !IsVisible(Node)) return;
  const TRect r = GetDisplayRect(Node, NoColumn, false);
  // A node below the client area has nothing to refresh.
  if (r.Top < ClientHeight()) {
    const TRect rest{0, r.Top, ClientWidth(), ClientHeight()};
    InvalidateRect(&rest);
  }
}

void TBaseDataTree::InvalidateColumn(TColumnIndex Column) {
  if (updateCount_ > 0 || !HandleAllocated() || !header_->Columns().IsColumnIndex(Column)) return;
  int left = 0, right = 0;
  header_->Columns().ColumnBounds(Column, left, right);
  const TRect r{left, 0, right, ClientHeight()};
  InvalidateRect(&r);
}

void TBaseDataTree::RepaintNode(PDataNode Node) {
  // Unlike InvalidateNode, this does not wait for an update block to end.
  if (!Node || Node == root_ || !HandleAllocated()) return;
  const TRect r = GetDisplayRect(Node, NoColumn, false);
  if (!r.IsEmpty()) RedrawRect(r);
}

// ---- Widths ----

int TBaseDataTree::GetMaxRightExtend() {
  int top = 0;
  // Starts at the top of the client area, so only rows in view count and the result can change
  // with vertical scrolling.
  PDataNode node = GetNodeAt(0, 0, true, top);
  if (!node) return margin_;
  const bool showRoot = PaintOptions().Contains(toShowRoot);
  int offset = static_cast<int>(GetNodeLevel(node) + (showRoot ? 1 : 0)) * static_cast<int>(indent_);
  // Image widths are added whether or not a node has an image, so the result may be larger than
  // needed.
  if (stateImages_) offset += stateImages_->Width() + 2;
  if (images_) offset += images_->Width() + 2;
  const bool checks = MiscOptions().Contains(toCheckSupport) && checkImages_;
  int widest = 0;
  while (node) {
    EnsureInitialized(node);
    int extent = offset + DoGetNodeWidth(node, NoColumn, nullptr);
    if (checks && node->CheckType != ctNone) extent += checkImages_->Width() + 2;
    widest = std::max(widest, extent);
    top += node->NodeHeight;
    if (top > Height()) break;
    PDataNode next = GetNextVisible(node);
    // The difference is signed, so the offset shrinks again when the walk returns to a higher
    // level.
    if (next) offset += CountLevelDifference(node, next) * static_cast<int>(indent_);
    node = next;
  }
  return widest + margin_;
}

int TBaseDataTree::GetMaxColumnWidth(TColumnIndex Column) {
  // Measures every visible node of the tree, not just those in view, and reaches nodes through
  // GetNextVisible. On a large tree this can be slow.
  PDataNode node = GetFirstVisible();
  if (!node) return 0;
  const bool mainColumn = Column == header_->MainColumn();
  const bool showRoot = PaintOptions().Contains(toShowRoot);
  const bool checks = mainColumn && MiscOptions().Contains(toCheckSupport) && checkImages_;
  // Indentation applies to the main column alone; the others start at the margin.
  int offset = mainColumn ? static_cast<int>(GetNodeLevel(node) + (showRoot ? 1 : 0)) * static_cast<int>(indent_) : 0;
  offset += margin_;
  int widest = 0;
  while (node) {
    int width = offset;
    if (checks && node->CheckType != ctNone) width += checkImages_->Width() + 2;
    // Unlike GetMaxRightExtend, this asks for each node whether it has an image in this column.
    if (images_ && HasImage(node, ikNormal, Column)) width += images_->Width() + 2;
    if (stateImages_ && HasImage(node, ikState, Column)) width += stateImages_->Width() + 2;
    width += DoGetNodeWidth(node, Column, nullptr);
    widest = std::max(widest, width);
    PDataNode next = GetNextVisible(node);
    if (next && mainColumn) offset += CountLevelDifference(node, next) * static_cast<int>(indent_);
    node = next;
  }
  // PaintCell takes one pixel of the width for the vertical grid line, so it is added here.
  if (PaintOptions().Contains(toShowVertGridLines)) ++widest;
  return widest;
}

}  // namespace qym::tree
