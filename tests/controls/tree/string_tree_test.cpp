// The string tree: texts from the application and the default text,
// drawing normal and static text with their colours, shortening in
// columns, spanning empty columns, the width cache, heights of wrapped
// text, editor rectangles, the default search comparison, old form data
// and the caption chunk of the tree stream.
#include <gtest/gtest.h>

#include <map>
#include <tuple>

#include "tree_test_support.h"
#include "tree_window_fake.h"

namespace qym::tree::testing {
namespace {

// Runs a string tree of three root nodes whose texts come from a map instead of an application.
// The handler set in SetUp looks a cell up by node index, column and text type and leaves the
// passed text alone when there is no entry, so such cells keep the default text. Tests enter texts
// through Text, which also invalidates the node, then read them back, measure them or paint onto a
// recording canvas. Widths are predictable because that canvas counts 6 pixels per code unit and
// 13 per line.
class StringTree : public ::testing::Test {
 protected:
  void SetUp() override {
    tree.OnGetText = [this](TCustomDataStringTree&, PDataNode node, TColumnIndex column, TDSTTextType type,
                            std::u16string& text) {
      ++asked;
      auto found = texts.find({node->Index, column, type});
      if (found != texts.end()) text = found->second;
    };
    tree.FontChanged();  // as the window does when it gets its font
    // The text handler is set before the nodes are made, so anything measured from here on already
    // asks it.
    tree.SetRootNodeCount(3);
    first = tree.GetFirst();
  }
  // A new text for a cell; the node is invalidated, as the application does
  // when a text changes.
  void Text(unsigned index, std::u16string text, TColumnIndex column = NoColumn, TDSTTextType type = ttNormal) {
    texts[{index, column, type}] = std::move(text);
    // Only the root level is walked, and the key holds no parent, so a child node with the same
    // index would get the same text without being invalidated.
    for (PDataNode n = tree.GetFirstNoInit(); n; n = n->NextSibling)
      if (n->Index == index) tree.InvalidateNode(n);
  }
  // Columns are added in the order of the widths, so the position in the list is the column index
  // that Text expects.
  void AddColumns(std::initializer_list<int> widths) {
    for (int w : widths) tree.Header().Columns().Add()->SetWidth(w);
  }

  WindowTree tree;
  PDataNode first = nullptr;
  std::map<std::tuple<unsigned, TColumnIndex, TDSTTextType>, std::u16string> texts;
  int asked = 0;
};

TEST_F(StringTree, CellsShowTheDefaultTextUnlessTheApplicationGivesOne) {
  // Only node 1 gets an entry; node 0 has none and shows the default.
  Text(1, u"Gr\u00FC\u00DFe");
  EXPECT_EQ(tree.GetText(first, NoColumn), u"Node");
  EXPECT_EQ(tree.GetText(first->NextSibling, NoColumn), u"Gr\u00FC\u00DFe");
  // The default text counts as stored only once it differs from the built-in "Node".
  EXPECT_FALSE(tree.DefaultTextStored());
  tree.SetDefaultText(u"(no text)");
  EXPECT_EQ(tree.GetText(first, NoColumn), u"(no text)");
  EXPECT_TRUE(tree.DefaultTextStored());
  EXPECT_THROW(tree.GetText(nullptr, NoColumn), EAssertionFailed);
}

TEST_F(StringTree, AnEmptyTextDrawsNothingAndMeasuresTwoMargins) {
  Text(0, u"");
  RecordingCanvas canvas = tree.PaintClient();
  EXPECT_EQ(canvas.Of("text").size(), 2u) << "the two other rows";
  // No characters are left to measure, but the margin on either side still counts.
  EXPECT_EQ(tree.GetDisplayRect(first, NoColumn, true).Width(), 2 * tree.TextMargin());
}

TEST_F(StringTree, TheMainColumnIsMeasuredOncePerNode) {
  int measured = 0;
  // Measuring a cell raises OnPaintText too, so counting its calls shows whether a width was
  // measured or taken from the cache.
  tree.OnPaintText = [&](TCustomDataStringTree&, ITreeCanvas&, PDataNode, TColumnIndex, TDSTTextType) { ++measured; };
  tree.InvalidateNode(first);  // measured once already for the scroll range
  const TRect r = tree.GetDisplayRect(first, NoColumn, true);
  // "Node" has four characters: 4 * 6 = 24 pixels plus the two margins.
  EXPECT_EQ(r.Width(), 2 * tree.TextMargin() + 4 * kCharWidth);
  EXPECT_EQ(measured, 1);
  tree.GetDisplayRect(first, NoColumn, true);
  EXPECT_EQ(measured, 1) << "the cached width";
  EXPECT_EQ(tree.CachedWidth(first), r.Width());
  // Invalidating the node, and a new font, drop the cache.
  tree.InvalidateNode(first);
  // A cached width of 0 means not measured. A real width includes the margins, so it can't be
  // mistaken for this.
  EXPECT_EQ(tree.CachedWidth(first), 0);
  tree.GetDisplayRect(first, NoColumn, true);
  // Both nodes need a cached width first, or the zeros after the font change would prove nothing.
  tree.GetDisplayRect(first->NextSibling, NoColumn, true);
  TDTFont font = tree.Font();
  font.Height = -15;
  tree.SetFont(font);
  EXPECT_EQ(tree.CachedWidth(first), 0);
  EXPECT_EQ(tree.CachedWidth(first->NextSibling), 0);
  EXPECT_EQ(tree.TextHeight(), kCharHeight) << "measured with the new font";
  EXPECT_EQ(tree.EllipsisWidth(), 3 * kCharWidth);
}

TEST_F(StringTree, ANewTextMarginIsMeasuredAgain) {
  const int before = tree.GetDisplayRect(first, NoColumn, true).Width();
  ASSERT_EQ(before, 2 * tree.TextMargin() + 4 * kCharWidth);
  tree.SetTextMargin(tree.TextMargin() + 3);
  // The margin counts on both sides, so 3 pixels more widen the rectangle by 6. The cached width
  // contains the margins and has to be dropped when they change.
  EXPECT_EQ(tree.GetDisplayRect(first, NoColumn, true).Width(), before + 6) << "not the width of the old margin";
}

TEST_F(StringTree, WithoutColumnsALongTextIsNeverShortened) {
  // 100 characters take 600 pixels, yet the canvas must receive the whole string.
  const std::u16string longText(100, u'x');
  Text(0, longText);
  RecordingCanvas canvas = tree.PaintClient();
  EXPECT_EQ(canvas.TextCalls(longText).size(), 1u);
}

// One alignment of the column and the horizontal flag the shortened text must be drawn with.
struct ShortenedCase {
  const char* name;
  TAlignment alignment;
  uint32_t alignFlag;
};

class ShortenedInColumns : public StringTree, public ::testing::WithParamInterface<ShortenedCase> {};

TEST_P(ShortenedInColumns, TheTextFitsItsColumn) {
  const ShortenedCase& c = GetParam();
  AddColumns({80, 60});
  tree.Header().Columns()[0].SetAlignment(c.alignment);
  tree.UpdateScrollBars(true);
  // 26 characters need 156 pixels, far more than the column has.
  Text(0, u"abcdefghijklmnopqrstuvwxyz", 0);
  RecordingCanvas canvas = tree.PaintClient();
  // 80 less margin 4, indentation 18 and twice the text margin: 50 pixels,
  // "..." 18 of them: five characters.
  std::vector<DrawCall> drawn = canvas.TextCalls(u"abcde...");
  ASSERT_EQ(drawn.size(), 1u);
  // The mask keeps only the low bits with the horizontal alignment, so the other format flags
  // don't matter here.
  EXPECT_EQ(drawn[0].Flags & 3u, c.alignFlag) << "a shortened centred text is drawn from the left";
}

INSTANTIATE_TEST_SUITE_P(Tree, ShortenedInColumns,
                         ::testing::Values(ShortenedCase{"Left", taLeftJustify, DT_LEFT_FLAG},
                                           ShortenedCase{"Centred", taCenter, DT_LEFT_FLAG},
                                           ShortenedCase{"Right", taRightJustify, DT_RIGHT_FLAG}),
                         [](const ::testing::TestParamInfo<ShortenedCase>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(StringTree, AHandlerMayShortenTextItself) {
  AddColumns({80});
  Text(0, u"abcdefghijklmnopqrstuvwxyz", 0);
  // Setting done makes the tree draw result as it is, without its own shortening. The 80 pixel
  // column is too narrow for the text, so the handler does get asked.
  tree.OnShortenString = [](TCustomDataStringTree&, ITreeCanvas&, PDataNode, TColumnIndex, const std::u16string&,
                            int, bool, std::u16string& result, bool& done) {
    result = u"short";
    done = true;
  };
  EXPECT_EQ(tree.PaintClient().TextCalls(u"short").size(), 1u);
}

TEST_F(StringTree, TextSpansTheEmptyColumnsThatFollow) {
  AddColumns({80, 80, 40});
  // 20 characters need 120 pixels: too many for the first column, but they fit into the first two
  // together.
  Text(0, u"abcdefghijklmnopqrst", 0);
  // The empty text has to be entered: without an entry the handler leaves the passed text alone,
  // and the column might not count as empty.
  Text(0, u"", 1);
  // A column with a text of its own ends the span and is still drawn.
  Text(0, u"3rd", 2);
  tree.UpdateScrollBars(true);
  EXPECT_TRUE(tree.PaintClient().TextCalls(u"abcdefghijklmnopqrst").empty()) << "shortened to its column";
  tree.TreeOptions().SetAutoOptions(tree.AutoOptions() + toAutoSpanColumns);
  RecordingCanvas canvas = tree.PaintClient();
  // Over the empty second column: 160 pixels, and nothing is shortened.
  EXPECT_EQ(canvas.TextCalls(u"abcdefghijklmnopqrst").size(), 1u);
  EXPECT_EQ(canvas.TextCalls(u"3rd").size(), 1u);
}

TEST_F(StringTree, StaticTextFollowsTheNormalText) {
  tree.StringTreeOptions().SetStringOptions(tree.StringOptions() + toShowStaticText);
  Text(0, u"(static)", NoColumn, ttStatic);
  Text(1, u"(multi)", NoColumn, ttStatic);
  // The flag is set on the node directly. Node 1 has a static text as well, so its absence below
  // is due to this flag alone.
  first->NextSibling->States |= vsMultiline;
  RecordingCanvas canvas = tree.PaintClient();
  std::vector<DrawCall> statics = canvas.TextCalls(u"(static)");
  ASSERT_EQ(statics.size(), 1u);
  const TRect text = tree.GetDisplayRect(first, NoColumn, true);
  // Static text starts one text margin after the right edge of the normal text's rectangle.
  EXPECT_EQ(statics[0].Rect.Left, text.Left + text.Width() + tree.TextMargin());
  EXPECT_TRUE(canvas.TextCalls(u"(multi)").empty()) << "none for multi-line nodes";
  tree.SetAlignment(taCenter);
  EXPECT_TRUE(tree.PaintClient().TextCalls(u"(static)").empty()) << "none for a centred tree";
}

TEST_F(StringTree, HotAndDisabledColours) {
  tree.TreeOptions().SetPaintOptions(tree.PaintOptions() + toHotTrack);
  tree.SetHotNode(first);
  first->NextSibling->States |= vsDisabled;
  RecordingCanvas canvas = tree.PaintClient();
  // All three rows show "Node" and are painted from top to bottom, so call 0 is the hot node and
  // call 1 the disabled one.
  const DrawCall hot = canvas.TextCalls(u"Node")[0];
  EXPECT_EQ(hot.Color, tree.Colors().HotColor());
  const DrawCall disabled = canvas.TextCalls(u"Node")[1];
  EXPECT_EQ(disabled.Color, tree.Colors().DisabledColor());
}

TEST_F(StringTree, WrappedTextHeightsAndEditorRectangles) {
  Text(0, std::u16string(30, u'w'));
  first->States |= vsMultiline;
  // The text rectangle is 200 - 22 wide before the width is known: 29
  // characters a line.
  EXPECT_EQ(tree.ComputeNodeHeight(nullptr, first, NoColumn), 2 * kCharHeight);
  TDTFont font;
  TRect r;
  std::u16string text;
  // Fills in the font, rectangle and text an editor would need for the second node.
  tree.CellTextInfo(first->NextSibling, NoColumn, font, r, text);
  EXPECT_EQ(text, u"Node");
  EXPECT_EQ(font, tree.Font());
  // Centred on the text's height in the row (halves rounded towards 0).
  EXPECT_EQ(r.Top, 18 + (18 - kCharHeight) / 2);
  // The second row runs from 18 to 36. (18 - 13) / 2 = 2 comes off at both ends, which gives 20 to
  // 34, one pixel more than the text's height.
  EXPECT_EQ(r.Bottom, 36 - (18 - kCharHeight) / 2);
}

TEST_F(StringTree, TheDefaultSearchComparesTheStartOfTheFocusedCell) {
  Text(0, u"Gr\u00FC\u00DFe");
  // 0 means a match, as in a string comparison.
  EXPECT_EQ(tree.DoIncrementalSearch(first, u"Gr\u00FC"), 0);
  EXPECT_EQ(tree.DoIncrementalSearch(first, u"gr\u00FC"), 1) << "case counts";
  // A search text longer than the cell's text is no match, even though the cell's text is its
  // beginning.
  EXPECT_EQ(tree.DoIncrementalSearch(first, u"Gr\u00FC\u00DFen"), 1);
  tree.OnIncrementalSearch = [](TCustomDataStringTree&, PDataNode, const std::u16string&, int& result) { result = 7; };
  // The handler's result is passed on unchanged; the default comparison would not have found "x"
  // either.
  EXPECT_EQ(tree.DoIncrementalSearch(first, u"x"), 7);
}

TEST_F(StringTree, OldFormDataNamesStringOptions) {
  tree.ReadOldStringOptions({"soShowStaticText"});
  EXPECT_EQ(tree.StringOptions(), TDTStringOptions{toShowStaticText});
  // Each call replaces the whole set, so toShowStaticText is gone afterwards, and an unknown name
  // is skipped without an error.
  tree.ReadOldStringOptions({"soSaveCaptions", "soSomethingElse"});
  EXPECT_EQ(tree.StringOptions(), TDTStringOptions{toSaveCaptions});
}

TEST_F(StringTree, CaptionsTravelInTheTreeStream) {
  // The last character takes two UTF-16 code units, and both must survive the stream.
  Text(0, u"Gr\u00FC\u00DFe \U0001F600");
  Text(2, u"");
  BytesStream stream;
  tree.SaveToStream(stream);
  WindowTree other;
  std::vector<std::u16string> received;
  // The loading tree hands captions to the application only through this event, so the list shows
  // what the stream held.
  other.OnNewText = [&](TCustomDataStringTree&, PDataNode, TColumnIndex, const std::u16string& text) {
    received.push_back(text);
  };
  // Saving leaves the position at the end of the data.
  stream.SetPosition(0);
  other.LoadFromStream(stream);
  EXPECT_EQ(other.RootNodeCount(), 3u);
  // Empty captions are not written.
  EXPECT_EQ(received, (std::vector<std::u16string>{u"Gr\u00FC\u00DFe \U0001F600", u"Node"}));
  // Without toSaveCaptions no caption chunk is written.
  tree.StringTreeOptions().SetStringOptions(tree.StringOptions() - toSaveCaptions);
  BytesStream bare;
  tree.SaveToStream(bare);
  // Both streams hold the same nodes, so the difference in size comes from the captions.
  EXPECT_LT(bare.Size(), stream.Size());
}

TEST_F(StringTree, ACaptionChunkOfSizeZeroSetsAnEmptyCaptionAndAnOddOneIsRefused) {
  std::vector<std::u16string> received;
  tree.OnNewText = [&](TCustomDataStringTree&, PDataNode, TColumnIndex, const std::u16string& text) {
    received.push_back(text);
  };
  NodeShape node;
  // Saving writes no chunk for an empty caption, but a chunk without data is still accepted on
  // loading and reported as an empty text.
  node.extraChunks.push_back({CaptionChunk, ""});
  BytesStream empty(TreeStream({node}));
  tree.LoadFromStream(empty);
  EXPECT_EQ(received, (std::vector<std::u16string>{u""}));
  NodeShape odd;
  // Three bytes can't be split into two-byte code units.
  odd.extraChunks.push_back({CaptionChunk, "abc"});
  BytesStream corrupt(TreeStream({odd}));
  EXPECT_THROW(tree.LoadFromStream(corrupt), EDataTreeError);
}

}  // namespace
}  // namespace qym::tree::testing
