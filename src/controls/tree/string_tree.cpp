/*
 * Draws, measures, searches and streams node texts that the tree itself does not hold: GetText
 * asks the OnGetText handler each time and SetText passes a new text to OnNewText. The measured
 * width of the main column's text is cached per node, with 0 meaning not measured; changes of
 * text, font, margin or main column must reset it, or DoGetNodeWidth returns a stale width.
 * Painting runs from DoPaintNode to PaintNormalText and then PaintStaticText, which places its
 * text by the NodeWidth the first may have updated. With toSaveCaptions set, WriteChunks saves
 * captions for ReadChunk to restore.
 */
#include "controls/tree/string_tree.h"

#include <algorithm>

#include "controls/tree/tree_stream_io.h"
#include "controls/tree/tree_text_tools.h"

namespace qym::tree {

namespace {

std::unique_ptr<TCustomDataTreeOptions> MakeStringOptions(TBaseDataTree& owner) {
  return std::make_unique<TCustomStringTreeOptions>(owner);
}

uint32_t AlignmentFlag(TAlignment a) {
  switch (a) {
    case taRightJustify:
      return DT_RIGHT_FLAG;
    case taCenter:
      return DT_CENTER_FLAG;
    default:
      return DT_LEFT_FLAG;
  }
}

bool IsRightToLeft(TBiDiMode mode) { return mode != bdLeftToRight; }

}  // namespace

TCustomDataStringTree::TCustomDataStringTree() : TBaseDataTree(MakeStringOptions) { Construct(); }

TCustomDataStringTree::TCustomDataStringTree(TOptionsFactory OptionsFactory)
    : TBaseDataTree(OptionsFactory ? OptionsFactory : MakeStringOptions) {
  Construct();
}

TCustomDataStringTree::~TCustomDataStringTree() = default;

void TCustomDataStringTree::Construct() { internalDataOffset_ = AllocateInternalDataArea(4); }

// ---- Text ----

std::u16string TCustomDataStringTree::GetText(PDataNode Node, TColumnIndex Column) {
  TreeAssert(Node != nullptr, "Node must not be nil.");
  // The node is initialized before the handler is asked for its text; the default text stands if
  // there is no handler or it leaves Text alone.
  if (!(Node->States & vsInitialized)) InitNode(Node);
  std::u16string text = defaultText_;
  DoGetText(Node, Column, ttNormal, text);
  return text;
}

void TCustomDataStringTree::SetText(PDataNode Node, TColumnIndex Column, const std::u16string& Text) {
  DoNewText(Node, Column, Text);
  InvalidateNode(Node);
}

void TCustomDataStringTree::DoGetText(PDataNode Node, TColumnIndex Column, TDSTTextType TextType,
                                      std::u16string& Text) {
  if (OnGetText) OnGetText(*this, Node, Column, TextType, Text);
}

void TCustomDataStringTree::DoNewText(PDataNode Node, TColumnIndex Column, const std::u16string& Text) {
  if (OnNewText) OnNewText(*this, Node, Column, Text);
  if (UpdateCount() == 0) UpdateHorizontalScrollBar(true);
}

void TCustomDataStringTree::DoPaintText(PDataNode Node, ITreeCanvas& Canvas, TColumnIndex Column,
                                        TDSTTextType TextType) {
  if (OnPaintText) OnPaintText(*this, Canvas, Node, Column, TextType);
}

std::u16string TCustomDataStringTree::DoShortenString(ITreeCanvas& Canvas, PDataNode Node, TColumnIndex Column,
                                                      const std::u16string& S, int Width, bool RightToLeft,
                                                      int EllipsisWidth) {
  // The handler's result counts only if it sets done; otherwise the default shortening runs,
  // measuring with the canvas's current font.
  std::u16string result;
  bool done = false;
  if (OnShortenString) OnShortenString(*this, Canvas, Node, Column, S, Width, RightToLeft, result, done);
  if (done) return result;
  return ShortenText([&](std::u16string_view t) { return Canvas.TextExtent(t).Width; }, S, Width, RightToLeft,
                     EllipsisWidth);
}

void TCustomDataStringTree::DoTextDrawing(TDTNodePaintInfo& PaintInfo, const std::u16string& Text, TRect& R,
                                          uint32_t DrawFormat) {
  PaintInfo.Canvas->DrawFormattedText(Text, R, DrawFormat);
}

int TCustomDataStringTree::DoTextMeasuring(ITreeCanvas& Canvas, PDataNode, TColumnIndex, const std::u16string& Text) {
  return Canvas.TextExtent(Text).Width;
}

void TCustomDataStringTree::SetDefaultText(const std::u16string& Value) {
  if (defaultText_ == Value) return;
  defaultText_ = Value;
  if (!IsLoading()) {
    ClearCachedWidths();
    Invalidate();
  }
}

void TCustomDataStringTree::ReadOldStringOptions(const std::vector<std::string>& Names) {
  UpdateDesigner();
  TDTStringOptions options;
  for (const std::string& name : Names) {
    if (name == "soSaveCaptions") options.Include(toSaveCaptions);
    if (name == "soShowStaticText") options.Include(toShowStaticText);
  }
  StringTreeOptions().SetStringOptions(options);
}

// ---- Fonts and widths ----

void TCustomDataStringTree::MeasureFont(ITreeCanvas& Canvas) {
  Canvas.SetFont(Font());
  textHeight_ = Canvas.TextMetricHeight();
  ellipsisWidth_ = Canvas.TextExtent(u"...").Width;
}

void TCustomDataStringTree::FontChanged() {
  if (ITreeCanvas* canvas = TreeCanvas()) MeasureFont(*canvas);
  ClearCachedWidths();
}

void TCustomDataStringTree::SetFont(const TDTFont& Value) {
  // Compared before the base call, after which Font() would already return the new value.
  const bool changed = !(Value == Font());
  TBaseDataTree::SetFont(Value);
  if (changed) FontChanged();
}

void TCustomDataStringTree::ClearCachedWidths() {
  for (PDataNode n = GetFirstNoInit(); n; n = GetNextNoInit(n)) CachedWidth(n) = 0;
}

int TCustomDataStringTree::CalculateTextWidth(ITreeCanvas& Canvas, PDataNode Node, TColumnIndex Column,
                                              const std::u16string& Text) {
  int width = 2 * TextMargin();
  if (!Text.empty()) {
    Canvas.SetFont(Font());
    // The paint handler may choose another font, so it runs before measuring. With a margin of 4
    // and a text 62 wide the result is 70; an empty text gives just the 8 of the margins.
    DoPaintText(Node, Canvas, Column, ttNormal);
    width += DoTextMeasuring(Canvas, Node, Column, Text);
  }
  return width;
}

int TCustomDataStringTree::DoGetNodeWidth(PDataNode Node, TColumnIndex Column, ITreeCanvas* Canvas) {
  TDataTreeColumns& columns = Header().Columns();
  if ((Node->States & vsMultiline) && Column >= 0 && columns.IsColumnIndex(Column)) return columns[Column].Width();
  if (Column == Header().MainColumn()) {
    int32_t& cached = CachedWidth(Node);
    if (cached != 0) return cached;
    ITreeCanvas* canvas = Canvas ? Canvas : TreeCanvas();
    // The 0 returned here is not a measurement: the cache stays unset and a later call with a
    // canvas measures.
    if (!canvas) return 0;
    cached = CalculateTextWidth(*canvas, Node, Column, GetText(Node, Column));
    return cached;
  }
  ITreeCanvas* canvas = Canvas ? Canvas : TreeCanvas();
  if (!canvas) return 0;
  return CalculateTextWidth(*canvas, Node, Column, GetText(Node, Column));
}

int TCustomDataStringTree::GetMaxColumnWidth(TColumnIndex Column) { return TBaseDataTree::GetMaxColumnWidth(Column); }

// The root node is left out of the width cache, here and in ResetNode and ReinitNode. Clearing the
// flag discards the measured height along with the width, as a new text may wrap differently.
void TCustomDataStringTree::InvalidateNode(PDataNode Node) {
  if (Node && Node != RootNode()) {
    CachedWidth(Node) = 0;
    Node->States &= static_cast<TDataNodeStates>(~vsHeightMeasured);
  }
  TBaseDataTree::InvalidateNode(Node);
}

void TCustomDataStringTree::ResetNode(PDataNode Node) {
  if (Node && Node != RootNode()) CachedWidth(Node) = 0;
  TBaseDataTree::ResetNode(Node);
}

void TCustomDataStringTree::ReinitNode(PDataNode Node, bool Recursive) {
  if (Node && Node != RootNode()) CachedWidth(Node) = 0;
  TBaseDataTree::ReinitNode(Node, Recursive);
}

void TCustomDataStringTree::MainColumnChanged() {
  TBaseDataTree::MainColumnChanged();
  ClearCachedWidths();
}

// The cached widths include the margin on both sides of the text.
void TCustomDataStringTree::TextMarginChanged() { ClearCachedWidths(); }

// ---- Drawing ----

void TCustomDataStringTree::SetTextColors(TDTNodePaintInfo& PaintInfo, bool Static) {
  ITreeCanvas& canvas = *PaintInfo.Canvas;
  PDataNode node = PaintInfo.Node;
  TDTFont font = Font();
  const bool selected = (node->States & vsSelected) != 0;
  const bool focusedColors = FocusedForPainting() || PaintOptions().Contains(toPopupMode);
  if (!Static) {
    if (PaintOptions().Contains(toHotTrack) && node == hotNode_) {
      font.Style |= fsUnderline;
      font.Color = Colors().HotColor();
    }
    if (PaintInfo.PaintOptions.Contains(ipSelection) &&
        (PaintInfo.Column == FocusedColumn() || SelectionOptions().Contains(toFullRowSelect))) {
      // The drop target is tested first: its text is highlighted when dropping on the node itself
      // or when it is selected, whatever focusedColors says. The highlight also replaces the hot
      // colour set above, while the underline stays.
      if (node == dropTargetNode_) {
        if (dropMode_ == dmOnNode || selected) font.Color = clHighlightText;
      } else if (selected && focusedColors) {
        font.Color = clHighlightText;
      }
    }
  } else if (SelectionOptions().Contains(toFullRowSelect)) {
    if (node == dropTargetNode_) {
      if (dropMode_ == dmOnNode || selected) font.Color = clHighlightText;
    } else if (selected && focusedColors) {
      font.Color = clHighlightText;
    }
  }
  canvas.SetFont(font);
}

void TCustomDataStringTree::PaintNormalText(TDTNodePaintInfo& PaintInfo, std::u16string Text) {
  ITreeCanvas& canvas = *PaintInfo.Canvas;
  PDataNode node = PaintInfo.Node;
  const int margin = TextMargin();
  TRect r = PaintInfo.ContentRect;
  r.Left += margin;
  r.Right -= margin;
  // Cleared so that the opaque flag of an earlier cell does not carry over; the handler called
  // below may set it, and it is read before drawing.
  canvas.TextFlags = 0;
  SetTextColors(PaintInfo, false);
  // Taken after SetTextColors and before the handler, so only the handler's changes count as a
  // font change. The disabled colour is applied after the comparison for the same reason, and
  // overrides a colour the handler chose.
  const TDTFont before = canvas.Font();
  DoPaintText(node, canvas, PaintInfo.Column, ttNormal);
  const bool fontChanged = !(canvas.Font() == before);
  if ((node->States & vsDisabled) || !Enabled()) canvas.SetFontColor(Colors().DisabledColor());
  const bool rtl = IsRightToLeft(PaintInfo.BidiMode);
  uint32_t format;
  if (node->States & vsMultiline) {
    format = DT_NOPREFIX_FLAG | DT_WORDBREAK_FLAG | DT_END_ELLIPSIS_FLAG | DT_EDITCONTROL_FLAG |
             AlignmentFlag(PaintInfo.Alignment) | (rtl ? DT_RTLREADING_FLAG : 0);
  } else {
    int ellipsis = ellipsisWidth_;
    if (fontChanged) {
      // The handler chose another font: measure with it.
      PaintInfo.NodeWidth = canvas.TextExtent(Text).Width + 2 * margin;
      // ellipsisWidth_ was measured with the tree's own font and does not hold for this one, so 0
      // is passed.
      ellipsis = 0;
    }
    format = DT_NOPREFIX_FLAG | DT_VCENTER_FLAG | DT_SINGLELINE_FLAG | (rtl ? DT_RTLREADING_FLAG : 0);
    if (PaintInfo.Column == NoColumn) {
      format |= AlignmentFlag(PaintInfo.Alignment);
    } else if (r.Width() < PaintInfo.NodeWidth - 2 * margin) {
      // With margin 4, a content rectangle 60 wide leaves 52; a NodeWidth of 70 means 62 of text,
      // so it is shortened. The shortened text keeps only right alignment; centred text is drawn
      // from the left.
      Text = DoShortenString(canvas, node, PaintInfo.Column, Text, r.Width(), rtl, ellipsis);
      if (PaintInfo.Alignment == taRightJustify) format |= DT_RIGHT_FLAG;
    } else {
      format |= AlignmentFlag(PaintInfo.Alignment);
    }
  }
  canvas.SetTextBackground((canvas.TextFlags & ETO_OPAQUE_FLAG) != 0, Color());
  DoTextDrawing(PaintInfo, Text, r, format);
}

void TCustomDataStringTree::PaintStaticText(TDTNodePaintInfo& PaintInfo, const std::u16string& Text) {
  ITreeCanvas& canvas = *PaintInfo.Canvas;
  PDataNode node = PaintInfo.Node;
  SetTextColors(PaintInfo, true);
  DoPaintText(node, canvas, PaintInfo.Column, ttStatic);
  if ((node->States & vsDisabled) || !Enabled()) canvas.SetFontColor(Colors().DisabledColor());
  // The static text starts past the normal one: for a content rectangle from 20, NodeWidth 60 and
  // margin 4, Left becomes 84. Right-aligned cells give up that space on the right instead.
  TRect r = PaintInfo.ContentRect;
  if (PaintInfo.Alignment == taRightJustify)
    r.Right -= PaintInfo.NodeWidth + TextMargin();
  else
    r.Left += PaintInfo.NodeWidth + TextMargin();
  canvas.SetTextBackground((canvas.TextFlags & ETO_OPAQUE_FLAG) != 0, Color());
  canvas.DrawFormattedText(Text, r, DT_NOPREFIX_FLAG | DT_VCENTER_FLAG | DT_SINGLELINE_FLAG);
}

void TCustomDataStringTree::DoPaintNode(TDTNodePaintInfo& PaintInfo) {
  PDataNode node = PaintInfo.Node;
  const std::u16string text = GetText(node, PaintInfo.Column);
  if (!text.empty()) PaintNormalText(PaintInfo, text);
  // Centred and multiline cells get no static text. staticText starts empty rather than with the
  // default text, so nothing is drawn unless a handler supplies it.
  if (Alignment() != taCenter && !(node->States & vsMultiline) && StringOptions().Contains(toShowStaticText)) {
    std::u16string staticText;
    DoGetText(node, PaintInfo.Column, ttStatic, staticText);
    if (!staticText.empty()) PaintStaticText(PaintInfo, staticText);
  }
}

// Lets a cell spill over the empty columns to its right. If an empty column 30 wide and then a
// filled one follow, Right grows by 30 and NextNonEmpty names the filled column; it is
// InvalidColumn when none is left. A right-to-left column also ends the span, and a right-to-left
// cell goes to the base method.
void TCustomDataStringTree::AdjustPaintCellRect(TDTNodePaintInfo& PaintInfo, TColumnIndex& NextNonEmpty) {
  TDataTreeColumns& columns = Header().Columns();
  if (!(AutoOptions().Contains(toAutoSpanColumns) && columns.Count() > 0 && !IsRightToLeft(PaintInfo.BidiMode))) {
    TBaseDataTree::AdjustPaintCellRect(PaintInfo, NextNonEmpty);
    return;
  }
  TColumnIndex column = PaintInfo.Column;
  for (;;) {
    column = columns.NextVisibleColumn(column);
    NextNonEmpty = column;
    if (column == InvalidColumn) return;
    if (!ColumnIsEmpty(PaintInfo.Node, column) || IsRightToLeft(columns[column].BiDiMode())) return;
    PaintInfo.CellRect.Right += columns[column].Width();
  }
}

bool TCustomDataStringTree::ColumnIsEmpty(PDataNode Node, TColumnIndex Column) {
  if (!GetText(Node, Column).empty()) return false;
  return TBaseDataTree::ColumnIsEmpty(Node, Column);
}

// ---- Heights, editor rectangles, search ----

int TCustomDataStringTree::ComputeNodeHeight(ITreeCanvas* Canvas, PDataNode Node, TColumnIndex Column,
                                             std::u16string S) {
  ITreeCanvas* canvas = Canvas;
  // With no canvas at all nothing can be measured, so the current height is kept. A canvas passed
  // in is used with the font it already has; only the tree's own gets the tree font.
  if (!canvas) {
    canvas = TreeCanvas();
    if (!canvas) return Node->NodeHeight;
    canvas->SetFont(Font());
  }
  if (S.empty()) S = GetText(Node, Column);
  TDTNodePaintInfo info;
  info.Node = Node;
  info.Column = Column;
  info.Canvas = canvas;
  info.CellRect = GetDisplayRect(Node, Column, true, false);
  TDataTreeColumns& columns = Header().Columns();
  info.BidiMode = columns.IsColumnIndex(Column) ? columns[Column].BiDiMode() : BiDiMode();
  TColumnIndex next = InvalidColumn;
  // The span is applied before measuring so that the text wraps at the widened cell's width.
  // DT_CALCRECT then makes the draw call compute the needed rectangle in r instead of drawing.
  AdjustPaintCellRect(info, next);
  uint32_t format = DT_CALCRECT_FLAG | DT_NOPREFIX_FLAG | DT_WORDBREAK_FLAG;
  if (IsRightToLeft(info.BidiMode)) format |= DT_RIGHT_FLAG | DT_RTLREADING_FLAG;
  TRect r = info.CellRect;
  canvas->DrawFormattedText(S, r, format);
  return r.Height();
}

void TCustomDataStringTree::CellTextInfo(PDataNode Node, TColumnIndex Column, TDTFont& AFont, TRect& R,
                                         std::u16string& Text) {
  AFont = Font();
  R = {};
  Text.clear();
  int height = textHeight_;
  if (ITreeCanvas* canvas = TreeCanvas()) {
    canvas->SetFont(AFont);
    DoPaintText(Node, *canvas, Column, ttNormal);
    if (!(canvas->Font() == AFont)) {
      AFont = canvas->Font();
      height = canvas->TextMetricHeight();
    }
  }
  Text = GetText(Node, Column);
  R = GetDisplayRect(Node, Column, true, !(Node->States & vsMultiline));
  if (PaintOptions().Contains(toShowHorzGridLines)) --R.Bottom;
  // Centres the text height on the cell: Top 0, Bottom 16 and height 20 give grow 2, so the
  // rectangle becomes -2 to 18. A smaller height makes grow negative and shrinks it.
  const int grow = (R.Top + height - R.Bottom) / 2;
  R.Top -= grow;
  R.Bottom += grow;
}

int TCustomDataStringTree::DoIncrementalSearch(PDataNode Node, const std::u16string& SearchText) {
  if (OnIncrementalSearch) {
    int result = 0;
    OnIncrementalSearch(*this, Node, SearchText, result);
    return result;
  }
  const std::u16string text = GetText(Node, FocusedColumn());
  // 0 means a match: the text must begin with SearchText, case included. For the search "Tr",
  // "Tree" matches and "T" does not; an empty search matches any text.
  return text.compare(0, SearchText.size(), SearchText) == 0 && text.size() >= SearchText.size() ? 0 : 1;
}

// ---- The caption chunk ----

void TCustomDataStringTree::WriteChunks(TStream& Stream, PDataNode Node) {
  TBaseDataTree::WriteChunks(Stream, Node);
  // Uninitialized nodes are skipped; GetText would otherwise initialize them during saving.
  if (!StringOptions().Contains(toSaveCaptions) || Node == RootNode() || !(Node->States & vsInitialized)) return;
  const std::u16string text = GetText(Node, Header().MainColumn());
  if (text.empty()) return;
  // The chunk is its type, the payload size in bytes and the UTF-16 units low byte first: "Hi"
  // gives size 4 and the bytes 48 00 69 00 in hex.
  WriteI32(Stream, CaptionChunk);
  WriteI32(Stream, static_cast<int32_t>(text.size() * 2));
  std::string bytes;
  bytes.reserve(text.size() * 2);
  for (char16_t c : text) {
    bytes.push_back(static_cast<char>(c & 0xFF));
    bytes.push_back(static_cast<char>(c >> 8));
  }
  Stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
}

bool TCustomDataStringTree::ReadChunk(TStream& Stream, int Version, PDataNode Node, int32_t ChunkType,
                                      int32_t ChunkSize) {
  if (ChunkType != CaptionChunk || ChunkSize % 2 != 0 || ChunkSize < 0)
    return TBaseDataTree::ReadChunk(Stream, Version, Node, ChunkType, ChunkSize);
  std::string bytes(static_cast<size_t>(ChunkSize), '\0');
  if (ChunkSize > 0) Stream.ReadBuffer(bytes.data(), ChunkSize);
  std::u16string text(static_cast<size_t>(ChunkSize / 2), u'\0');
  for (size_t i = 0; i < text.size(); ++i)
    text[i] = static_cast<char16_t>(static_cast<uint8_t>(bytes[2 * i]) | (static_cast<uint8_t>(bytes[2 * i + 1]) << 8));
  // The payload is read even for the root node, so the stream stands at the end of the chunk. For
  // other nodes SetText passes the caption to OnNewText, even an empty one.
  if (Node != RootNode()) SetText(Node, Header().MainColumn(), text);
  return true;
}

}  // namespace qym::tree
