// Picture strips split into square images, the system-colour mapping of
// loaded pictures, the system-drawn check images and the expand buttons.
#include <gtest/gtest.h>

#include "controls/tree/base_data_tree.h"
#include "controls/tree/tree_globals.h"
#include "controls/tree/tree_images.h"

namespace qym::tree::testing {
namespace {

TEST(TreeImages, StripOf64By16GivesFourImagesWithTheTopLeftColourTransparent) {
  TPixelImage strip(64, 16, ColorToPixel(0x00FF00FF));
  // Each image marks its own index in its first row.
  for (int i = 0; i < 4; ++i) strip.SetPixelColor(i * 16 + 5, 0, static_cast<TColor>(0x10 * (i + 1)));
  // The strip's height sets the edge of the squares: 64 / 16 = 4 images.
  TImageStrip images = SplitImageStrip(strip, "DT_TEST");
  ASSERT_EQ(images.Images.size(), 4u);
  EXPECT_EQ(images.Size, 16);
  EXPECT_EQ(images.TransparentColor, 0x00FF00FFu);
  for (int i = 0; i < 4; ++i) {
    const TPixelImage& image = images.Images[size_t(i)];
    EXPECT_EQ(image.Width, 16);
    EXPECT_EQ(image.Height, 16);
    EXPECT_TRUE(image.Transparent);
    EXPECT_EQ(image.PixelColor(5, 0), static_cast<TColor>(0x10 * (i + 1)));
    // The pixel beside the mark still has the background colour, so the piece was cut at the right
    // column and its transparent pixels were not recoloured.
    EXPECT_EQ(image.PixelColor(6, 0), 0x00FF00FFu);
  }
}

TEST(TreeImages, StripsThatAreNotWholeSquaresDropTheRest) {
  // 40 / 16 leaves two whole squares; the last 8 columns are dropped without an error.
  TImageStrip images = SplitImageStrip(TPixelImage(40, 16), "DT_TEST");
  EXPECT_EQ(images.Images.size(), 2u);
}

TEST(TreeImages, AMissingPictureIsNamedInTheFailure) {
  try {
    SplitImageStrip(TPixelImage(), "DT_CHECK_LIGHT");
    // FAIL returns from the test, so a call that does not throw is reported here and cannot pass
    // unnoticed.
    FAIL() << "an empty strip must fail";
  } catch (const EAssertionFailed& e) {
    EXPECT_STREQ(e.what(), "Internal image \"DT_CHECK_LIGHT\" is missing or corrupt.");
  }
}

TEST(TreeImages, LoadedPicturesTakeTheSystemColours) {
  TPixelImage image(5, 1);
  // The first four are the fixed colours that get replaced, the fifth matches none of them.
  // Results are compared with what the platform reports, so the test holds under any colour
  // scheme.
  const TColor colours[5] = {0xFFFFFF, 0xC0C0C0, 0x808080, 0x000000, 0x123456};
  for (int x = 0; x < 5; ++x) image.SetPixelColor(x, 0, colours[x]);
  MapSystemColors(image);
  ITreePlatform& platform = TreePlatform();
  EXPECT_EQ(image.PixelColor(0, 0), platform.SystemColor(5));   // window
  EXPECT_EQ(image.PixelColor(1, 0), platform.SystemColor(15));  // button face
  EXPECT_EQ(image.PixelColor(2, 0), platform.SystemColor(16));  // button shadow
  EXPECT_EQ(image.PixelColor(3, 0), platform.SystemColor(18));  // button text
  EXPECT_EQ(image.PixelColor(4, 0), 0x123456u) << "other colours stay";
}

TEST(TreeImages, SystemCheckImagesInOrder) {
  using K = TSystemCheckImage;
  // The rows sample a regular layout. Radio images start at 1 and check boxes at 9, each with four
  // unchecked images (normal, hot, pushed, inactive) followed by four checked ones. Index 11 is 9
  // + 2, an unchecked pushed box, and 13 is 9 + 4, a checked normal one. The three-state images,
  // 17 to 20, have only the checked four.
  struct Row {
    int index;
    K::TKind kind;
    bool hot, pushed, inactive, checked;
  } rows[] = {
      {0, K::ckEmpty, false, false, false, false},      {1, K::ckRadio, false, false, false, false},
      {2, K::ckRadio, true, false, false, false},       {4, K::ckRadio, false, false, true, false},
      {5, K::ckRadio, false, false, false, true},       {8, K::ckRadio, false, false, true, true},
      {9, K::ckCheckBox, false, false, false, false},   {11, K::ckCheckBox, false, true, false, false},
      {13, K::ckCheckBox, false, false, false, true},   {17, K::ckThreeState, false, false, false, true},
      {20, K::ckThreeState, false, false, true, true},  {21, K::ckCopied, false, false, false, false},
      {24, K::ckCopied, false, false, false, false},
  };
  for (const Row& row : rows) {
    TSystemCheckImage image = SystemCheckImageAt(row.index);
    EXPECT_EQ(image.Kind, row.kind) << row.index;
    EXPECT_EQ(image.Hot, row.hot) << row.index;
    EXPECT_EQ(image.Pushed, row.pushed) << row.index;
    EXPECT_EQ(image.Inactive, row.inactive) << row.index;
    EXPECT_EQ(image.Checked, row.checked) << row.index;
  }
  // A copied image carries the index it was asked for, since its kind alone does not tell 21 to 24
  // apart.
  EXPECT_EQ(SystemCheckImageAt(22).CopiedIndex, 22);
}

// A button drawn as rows of characters: '.' transparent, 'L' line colour,
// 'F' fill, 'T' text colour.
std::vector<std::string> Rows(const TPixelImage& image, const TButtonStyleColors& c) {
  std::vector<std::string> rows;
  for (int y = 0; y < image.Height; ++y) {
    std::string row;
    for (int x = 0; x < image.Width; ++x) {
      const TColor p = image.PixelColor(x, y);
      // The first match wins, so a button colour equal to clFuchsia would read as transparent. A
      // colour outside the four shows as '?', which makes a stray pixel fail the comparison.
      row += p == clFuchsia ? '.' : p == c.LineColor ? 'L' : p == c.FontColor ? 'T' : p == c.TreeColor ? 'F' : '?';
    }
    rows.push_back(row);
  }
  return rows;
}

TEST(TreeImages, RectangleButtons) {
  TButtonStyleColors colors{0x00EEEEEE, 0x00FFFFFF, 0x00808080, 0x00000000};
  TPixelImage plus, minus;
  // The plus is 9 by 9: a one-pixel border, a bar in row 4 over columns 2 to 6 and a stroke in
  // column 4 over rows 2 to 6. The minus has the bar alone, so its row 3 is plain fill.
  BuildRectangleButtons(fmTreeColor, colors, plus, minus);
  EXPECT_EQ(Rows(plus, colors), (std::vector<std::string>{"LLLLLLLLL", "LFFFFFFFL", "LFFFTFFFL", "LFFFTFFFL",
                                                          "LFTTTTTFL", "LFFFTFFFL", "LFFFTFFFL", "LFFFFFFFL",
                                                          "LLLLLLLLL"}));
  EXPECT_EQ(Rows(minus, colors)[4], "LFTTTTTFL");
  EXPECT_EQ(Rows(minus, colors)[3], "LFFFFFFFL");
  // The same two images are drawn again. In this mode the inside takes the transparent colour
  // while the border stays.
  BuildRectangleButtons(fmTransparent, colors, plus, minus);
  EXPECT_EQ(Rows(minus, colors)[1], "L.......L");
  EXPECT_TRUE(plus.Transparent);
  EXPECT_EQ(plus.TransparentColor, clFuchsia);
}

TEST(TreeImages, TriangleButtonsPointRightAndDown) {
  // The builder takes no colours; these defaults only serve Rows, whose 'T' appears as long as the
  // default FontColor equals the colour drawn.
  TButtonStyleColors colors;
  TPixelImage plus, minus;
  BuildTriangleButtons(plus, minus);
  // The minus narrows downwards through widths 9, 7, 5, 3 and 1 in rows 2 to 6.
  EXPECT_EQ(Rows(minus, colors), (std::vector<std::string>{".........", ".........", "TTTTTTTTT", ".TTTTTTT.",
                                                           "..TTTTT..", "...TTT...", "....T....", ".........",
                                                           "........."}));
  // The plus is the same triangle turned: its long edge is column 2 and its tip is at column 6 in
  // row 4, so rows 0 and 8 hold one pixel each.
  EXPECT_EQ(Rows(plus, colors)[0], "..T......");
  EXPECT_EQ(Rows(plus, colors)[4], "..TTTTT..");
  EXPECT_EQ(Rows(plus, colors)[8], "..T......");
}

}  // namespace
}  // namespace qym::tree::testing
