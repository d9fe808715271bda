// The window-free rules of the tree's transfers and drag picture: the
// blocks of "Data Tree Data" and "Data Tree Reference", the data object's
// format answers, the drag loop's question, and the drag picture's alpha
// and steps.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "controls/tree/tree_drag_picture.h"
#include "controls/tree/tree_input.h"
#include "controls/tree/tree_transfer.h"

namespace qym::tree::testing {
namespace {

TEST(TreeDataBlock, TheLengthComesFirstAndAnOverlongOneIsRefused) {
  const std::string block = TreeDataBlock("abc");
  EXPECT_EQ(block, std::string("\x03\0\0\0abc", 7));
  std::string_view chunks;
  ASSERT_TRUE(ReadTreeDataBlock(block, chunks));
  EXPECT_EQ(chunks, "abc");
  // Global memory is often larger than asked: what follows is not read.
  const std::string larger = block + std::string(9, '\0');
  ASSERT_TRUE(ReadTreeDataBlock(larger, chunks));
  EXPECT_EQ(chunks, "abc");
  for (const std::string& bad : {std::string("\x04\0\0\0abc", 7), std::string("\xFF\xFF\xFF\xFF", 4),
                                 std::string("\x01\0", 2)})
    EXPECT_FALSE(ReadTreeDataBlock(bad, chunks)) << "a length the block cannot hold";
}

// A stream of another process's block starts with the chunks' length;
// chunks themselves start with a node's anchor chunk.
TEST(TreeDataBlock, AStreamHoldingABlockIsToldFromChunks) {
  const std::string chunks("\x01\0\0\0\x10\0\0\0", 8);
  EXPECT_FALSE(TreeDataBlockAsStream(chunks));
  EXPECT_TRUE(TreeDataBlockAsStream(TreeDataBlock(chunks)));
  EXPECT_FALSE(TreeDataBlockAsStream(std::string("\x08\0", 2))) << "too short for a length";
}

TEST(TreeReference, NamesTheProcessAndTheTree) {
  int tree = 0;
  const std::string block = TreeReferenceBlock(4711, &tree);
  uint32_t process = 0;
  uintptr_t address = 0;
  ASSERT_TRUE(ReadTreeReference(block, process, address));
  EXPECT_EQ(process, 4711u);
  EXPECT_EQ(address, reinterpret_cast<uintptr_t>(&tree));
  EXPECT_FALSE(ReadTreeReference(block.substr(0, 6), process, address));
}

TEST(DataObjectRules, TheFormatAnswerNamesWhatDoesNotFit) {
  const TFormatEtcArray offered = {{50, nullptr, 1, -1, kTymedHGlobal | kTymedIStream}, {13, nullptr, 1, -1, 1}};
  struct Case {
    TFormatEtc asked;
    TFormatQueryAnswer expected;
  };
  const Case cases[] = {
      {{50, nullptr, 1, -1, kTymedIStream}, fqOk},
      {{50, nullptr, 1, -1, 2}, fqWrongMedium},
      {{50, nullptr, 4, -1, kTymedHGlobal}, fqWrongAspect},
      {{50, nullptr, 1, 0, kTymedHGlobal}, fqWrongIndex},
      {{51, nullptr, 1, -1, kTymedHGlobal}, fqNoFormat},
      {{13, reinterpret_cast<void*>(8), 1, -1, 1}, fqOk},  // the target device is not compared here
  };
  for (const Case& c : cases) EXPECT_EQ(QueryFormat(offered, c.asked), c.expected) << "format " << c.asked.cfFormat;
  // Two entries of a format: the first fitting one answers, else the last
  // one's reason.
  const TFormatEtcArray twice = {{7, nullptr, 1, -1, 2}, {7, nullptr, 4, -1, 1}};
  EXPECT_EQ(QueryFormat(twice, {7, nullptr, 1, -1, 1}), fqWrongAspect);
  EXPECT_EQ(QueryFormat(twice, {7, nullptr, 1, -1, 2}), fqOk);
  EXPECT_TRUE(SameFormatEtc({7, nullptr, 1, -1, 3}, {7, nullptr, 1, -1, 2}));
  EXPECT_FALSE(SameFormatEtc({7, nullptr, 1, -1, 3}, {7, reinterpret_cast<void*>(8), 1, -1, 2}));
  EXPECT_FALSE(SameFormatEtc({7, nullptr, 1, -1, 1}, {7, nullptr, 1, -1, 2}));
}

TEST(DataObjectRules, TheDragGoesOnDropsOrEndsByKeysAndButtons) {
  EXPECT_EQ(ContinueDrag(false, kKeyLeftButton), dcContinue);
  EXPECT_EQ(ContinueDrag(false, kKeyRightButton | kKeyShift), dcContinue);
  EXPECT_EQ(ContinueDrag(false, 0), dcDrop);
  EXPECT_EQ(ContinueDrag(false, kKeyControl), dcDrop);
  EXPECT_EQ(ContinueDrag(true, kKeyLeftButton), dcCancel);
  EXPECT_EQ(ContinueDrag(false, kKeyLeftButton | kKeyRightButton), dcCancel) << "both buttons cancel";
}

// ---- The drag picture ----

struct Pixels {
  Pixels(int w, int h, uint32_t fill) : bits(size_t(w) * size_t(h), fill), surface{nullptr, w, -h} {
    surface.Bits = reinterpret_cast<uint8_t*>(bits.data());
  }
  uint8_t Alpha(int x, int y) const { return surface.Row(y)[x * 4 + 3]; }
  std::vector<uint32_t> bits;
  TPixelSurface surface;
};

TEST(DragPicture, TheAlphaFadesFromTheCentreAndTheKeyColourIsClear) {
  Pixels source(40, 20, 0x00336699), picture(40, 20, 0);
  source.bits[size_t(10) * 40 + 20] = ColorToPixel(0x00ABCDEF);  // the centre, in the key colour
  source.bits[size_t(10) * 40 + 21] = ColorToPixel(0x00ABCDEF) | 0xFF000000;  // its alpha byte differs
  MakeDragPictureAlpha(source.surface, picture.surface, 0x00ABCDEF);
  EXPECT_EQ(picture.Alpha(20, 10), 0) << "the key colour wins over the fade";
  EXPECT_EQ(picture.Alpha(21, 10), 0) << "compared without the alpha byte";
  EXPECT_EQ(picture.Alpha(20, 9), std::lround(255 * std::exp(-8.0 / 40)));
  EXPECT_EQ(picture.Alpha(0, 10), std::lround(255 * std::exp(-8.0 * 20 / 40))) << "about 5 at half the larger side";
  EXPECT_GT(picture.Alpha(19, 10), picture.Alpha(10, 10));
  MakeDragPictureAlpha(source.surface, picture.surface, clNone);
  EXPECT_EQ(picture.Alpha(20, 10), 255) << "no key: the centre is opaque";
}

TEST(DragPicture, StepsAreNothingNearOrFar) {
  // A move of (0, 5) limited to the horizontal changes nothing.
  TDragPictureStep none = PlanDragPictureStep({100, 100}, {100, 105}, 60, 40, dmlHorizontal, false);
  EXPECT_FALSE(none.Moves);
  // A move by the picture's width is far.
  TDragPictureStep far = PlanDragPictureStep({100, 100}, {160, 100}, 60, 40, dmlFree, false);
  EXPECT_TRUE(far.Moves);
  EXPECT_TRUE(far.Far);
  EXPECT_FALSE(PlanDragPictureStep({100, 100}, {159, 100}, 60, 40, dmlFree, false).Far);
  // Forced: repainted in place.
  TDragPictureStep forced = PlanDragPictureStep({100, 100}, {100, 100}, 60, 40, dmlFree, true);
  EXPECT_TRUE(forced.Moves);
  EXPECT_TRUE(forced.Far);
}

// The strips of a near move, in picture coordinates: what the picture
// leaves is put back, what it newly covers is read, and together with the
// scrolled part they make up the whole picture exactly once.
TEST(DragPicture, ANearMovePatchesExactlyTheStripsThatChange) {
  struct Case {
    TPoint to;
    std::vector<TRect> restore, sample;
    TRect scroll;
  };
  const int W = 60, H = 40;
  const Case cases[] = {
      {{95, 100}, {{55, 0, 60, 40}}, {{0, 0, 5, 40}}, {0, 0, 55, 40}},    // left by 5
      {{107, 100}, {{0, 0, 7, 40}}, {{53, 0, 60, 40}}, {7, 0, 60, 40}},   // right by 7
      {{100, 96}, {{0, 36, 60, 40}}, {{0, 0, 60, 4}}, {0, 0, 60, 36}},    // up by 4
      {{100, 103}, {{0, 0, 60, 3}}, {{0, 37, 60, 40}}, {0, 3, 60, 40}},   // down by 3
      {{95, 96}, {{55, 0, 60, 40}, {0, 36, 55, 40}}, {{0, 0, 5, 40}, {5, 0, 60, 4}}, {0, 0, 55, 36}},
      {{107, 103}, {{0, 0, 7, 40}, {7, 0, 60, 3}}, {{53, 0, 60, 40}, {0, 37, 53, 40}}, {7, 3, 60, 40}},
  };
  for (const Case& c : cases) {
    const TDragPictureStep step = PlanDragPictureStep({100, 100}, c.to, W, H, dmlFree, false);
    ASSERT_TRUE(step.Moves);
    ASSERT_FALSE(step.Far);
    EXPECT_EQ(step.Restore, c.restore) << "to " << c.to.X << "," << c.to.Y;
    EXPECT_EQ(step.Sample, c.sample) << "to " << c.to.X << "," << c.to.Y;
    EXPECT_EQ(step.Scroll, c.scroll) << "to " << c.to.X << "," << c.to.Y;
    // Sampled strips and the scrolled part (where it lands) cover the new
    // picture once.
    std::vector<int> covered(size_t(W) * H, 0);
    auto cover = [&](const TRect& r) {
      const TRect in = IntersectRects(r, {0, 0, W, H});
      for (int y = in.Top; y < in.Bottom; ++y)
        for (int x = in.Left; x < in.Right; ++x) ++covered[size_t(y) * W + size_t(x)];
    };
    for (const TRect& r : step.Sample) cover(r);
    cover(step.Scroll.Offset(step.DX, step.DY));
    EXPECT_TRUE(std::all_of(covered.begin(), covered.end(), [](int n) { return n == 1; }))
        << "to " << c.to.X << "," << c.to.Y;
  }
}

}  // namespace
}  // namespace qym::tree::testing
