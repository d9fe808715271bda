// TCustomDataStringTree: the tree whose cells show UTF-16 text. It stores
// no text: each cell asks OnGetText (DefaultText when the handler leaves the
// text alone) and an accepted edit goes to OnNewText. It draws a cell's
// normal and static text, measures the main column's text once per node
// (a width cache in the node's internal area), spans text over empty
// columns and keeps the main-column text in the tree stream's caption
// chunk.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "controls/tree/base_data_tree.h"

namespace qym::tree {

enum TDSTTextType { ttNormal, ttStatic };

// The nodes a text export renders, in their order.
enum TDSTTextSourceType { tstAll, tstInitialized, tstSelected, tstCutCopySet, tstVisible };

// An HTML fragment as the clipboard's "HTML Format" carries it: the
// description with its offsets, then the document around the fragment.
std::string HtmlClipboardDocument(std::string_view Fragment);

class TCustomDataStringTree : public TBaseDataTree {
 public:
  using TDTPaintText = std::function<void(TCustomDataStringTree& Sender, ITreeCanvas& TargetCanvas, PDataNode Node,
                                          TColumnIndex Column, TDSTTextType TextType)>;
  using TDSTGetTextEvent = std::function<void(TCustomDataStringTree& Sender, PDataNode Node, TColumnIndex Column,
                                              TDSTTextType TextType, std::u16string& CellText)>;
  // LineBreakStyle holds a TDTTooltipLineBreakStyle.
  using TDSTGetHintEvent = std::function<void(TCustomDataStringTree& Sender, PDataNode Node, TColumnIndex Column,
                                              int& LineBreakStyle, std::u16string& HintText)>;
  using TDSTNewTextEvent = std::function<void(TCustomDataStringTree& Sender, PDataNode Node, TColumnIndex Column,
                                              const std::u16string& NewText)>;
  using TDSTShortenStringEvent =
      std::function<void(TCustomDataStringTree& Sender, ITreeCanvas& TargetCanvas, PDataNode Node, TColumnIndex Column,
                         const std::u16string& S, int TextSpace, bool RightToLeft, std::u16string& Result, bool& Done)>;
  using TDTIncrementalSearchEvent = std::function<void(TCustomDataStringTree& Sender, PDataNode Node,
                                                       const std::u16string& SearchText, int& Result)>;

  TCustomDataStringTree();
  ~TCustomDataStringTree() override;

  const TTreeClass& ClassType() const override { return kCustomDataStringTreeClass; }
  TCustomStringTreeOptions& StringTreeOptions() const {
    return static_cast<TCustomStringTreeOptions&>(TreeOptions());
  }
  TDTStringOptions StringOptions() const { return StringTreeOptions().StringOptions(); }

  // The cell text (Text[Node, Column]): DefaultText unless OnGetText gives
  // another; setting hands the text to OnNewText and repaints the node.
  std::u16string GetText(PDataNode Node, TColumnIndex Column);
  void SetText(PDataNode Node, TColumnIndex Column, const std::u16string& Text);
  const std::u16string& DefaultText() const { return defaultText_; }
  void SetDefaultText(const std::u16string& Value);
  // Form data keeps DefaultText only when it differs from "Node".
  bool DefaultTextStored() const { return defaultText_ != u"Node"; }
  // Form data of older programs: a set of "so..." names replaces StringOptions.
  void ReadOldStringOptions(const std::vector<std::string>& Names);

  int TextHeight() const { return textHeight_; }
  int EllipsisWidth() const { return ellipsisWidth_; }
  // The tree font is measured again (text height, ellipsis) and every
  // cached width is dropped.
  void FontChanged();
  void SetFont(const TDTFont& Value) override;

  // The height word-wrapped text needs in a cell (S empty: the cell's text).
  int ComputeNodeHeight(ITreeCanvas* Canvas, PDataNode Node, TColumnIndex Column, std::u16string S = {});
  // The cell's text, the font OnPaintText chooses and the rectangle an
  // editor takes.
  void CellTextInfo(PDataNode Node, TColumnIndex Column, TDTFont& AFont, TRect& R, std::u16string& Text);
  // Text width of a cell: 2 * TextMargin plus the text as OnPaintText draws it.
  int CalculateTextWidth(ITreeCanvas& Canvas, PDataNode Node, TColumnIndex Column, const std::u16string& Text);
  // 0: the node's text in the focused column starts with SearchText.
  virtual int DoIncrementalSearch(PDataNode Node, const std::u16string& SearchText);
  int DoIncrementalSearchFor(PDataNode Node, const std::u16string& Text) override {
    return DoIncrementalSearch(Node, Text);
  }

  // Hints: OnGetHint may give another text (and line breaking); a tool tip
  // without a handler shows the cell's text.
  void DoGetHint(PDataNode Node, TColumnIndex Column, TDTTooltipLineBreakStyle& LineBreakStyle,
                 std::u16string& HintText) override;
  void DoGetTextHint(PDataNode Node, TColumnIndex Column, TDTTooltipLineBreakStyle& LineBreakStyle,
                     std::u16string& HintText) override;
  void InvalidateNode(PDataNode Node) override;
  void ResetNode(PDataNode Node) override;
  void ReinitNode(PDataNode Node, bool Recursive) override;
  void MainColumnChanged() override;
  void TextMarginChanged() override;
  int GetMaxColumnWidth(TColumnIndex Column) override;

  // ---- Text exports ----
  // The rendered nodes as an HTML table (UTF-8), an RTF table, separated
  // 8-bit text (the system code page) and separated UTF-16 text. Columns:
  // the visible ones in display order; indentation as empty cells, tab
  // words or separators. OnPaintText may give a cell its own font (HTML,
  // RTF).
  std::string ContentToHTML(TDSTTextSourceType Source, const std::u16string& Caption = {});
  std::string ContentToRTF(TDSTTextSourceType Source);
  std::string ContentToText(TDSTTextSourceType Source, char Separator);
  std::u16string ContentToUnicode(TDSTTextSourceType Source, char16_t Separator);
  // One clipboard format's bytes with their terminating zero: plain and
  // UTF-16 text (tab-separated), CSV (the locale's list separator), RTF,
  // and HTML in its clipboard form; nothing for any other format.
  std::optional<std::string> ContentToClipboardBytes(uint16_t Format, TDSTTextSourceType Source);
  using TGetNextNodeFunc = PDataNode (TCustomDataStringTree::*)(PDataNode);
  // The first node of a source and the step to the next.
  void GetRenderStartValues(TDSTTextSourceType Source, PDataNode& Node, TGetNextNodeFunc& Next);

  TDTPaintText OnPaintText;
  TDSTGetTextEvent OnGetText;
  TDSTGetHintEvent OnGetHint;
  TDSTNewTextEvent OnNewText;
  TDSTShortenStringEvent OnShortenString;
  TDTIncrementalSearchEvent OnIncrementalSearch;

 protected:
  explicit TCustomDataStringTree(TOptionsFactory OptionsFactory);

  virtual void DoGetText(PDataNode Node, TColumnIndex Column, TDSTTextType TextType, std::u16string& Text);
  virtual void DoNewText(PDataNode Node, TColumnIndex Column, const std::u16string& Text);
  virtual void DoPaintText(PDataNode Node, ITreeCanvas& Canvas, TColumnIndex Column, TDSTTextType TextType);
  virtual std::u16string DoShortenString(ITreeCanvas& Canvas, PDataNode Node, TColumnIndex Column,
                                         const std::u16string& S, int Width, bool RightToLeft, int EllipsisWidth);
  virtual void DoTextDrawing(TDTNodePaintInfo& PaintInfo, const std::u16string& Text, TRect& R, uint32_t DrawFormat);
  virtual int DoTextMeasuring(ITreeCanvas& Canvas, PDataNode Node, TColumnIndex Column, const std::u16string& Text);

  void DoPaintNode(TDTNodePaintInfo& PaintInfo) override;
  int DoGetNodeWidth(PDataNode Node, TColumnIndex Column, ITreeCanvas* Canvas) override;
  void AdjustPaintCellRect(TDTNodePaintInfo& PaintInfo, TColumnIndex& NextNonEmpty) override;
  bool ColumnIsEmpty(PDataNode Node, TColumnIndex Column) override;
  void WriteChunks(TStream& Stream, PDataNode Node) override;
  bool ReadChunk(TStream& Stream, int Version, PDataNode Node, int32_t ChunkType, int32_t ChunkSize) override;

  // The width of the frame band (the window's BorderWidth), for exports.
  virtual int FrameBorderWidth() const { return 0; }

  // The cached width of the main column's text (0: not measured).
  int32_t& CachedWidth(PDataNode Node) const {
    return *static_cast<int32_t*>(InternalData(Node, internalDataOffset_));
  }
  void ClearCachedWidths();

 private:
  void Construct();
  void PaintNormalText(TDTNodePaintInfo& PaintInfo, std::u16string Text);
  void PaintStaticText(TDTNodePaintInfo& PaintInfo, const std::u16string& Text);
  void SetTextColors(TDTNodePaintInfo& PaintInfo, bool Static);
  void MeasureFont(ITreeCanvas& Canvas);
  PDataNode NextInitialized(PDataNode Node);
  std::vector<PDataNode> RenderedNodes(TDSTTextSourceType Source, uint32_t& MaxLevel);
  std::vector<TColumnIndex> RenderedColumns() const;
  template <typename Char>
  using TTextConverter = std::function<std::basic_string<Char>(const std::u16string&)>;
  template <typename Char>
  std::basic_string<Char> SeparatedText(TDSTTextSourceType Source, Char Separator,
                                        const TTextConverter<Char>& Convert);

  std::u16string defaultText_ = u"Node";
  int textHeight_ = 18;
  int ellipsisWidth_ = 0;
  uint32_t internalDataOffset_ = 0;
};

}  // namespace qym::tree
