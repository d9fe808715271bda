// Where a button puts its glyph and caption.
#include <gtest/gtest.h>

#include "controls/unicode/glyph_layout.h"
#include "controls/unicode/picture_preview.h"

namespace qym {
namespace {

struct GlyphCase {
  const char* name;
  TLayoutSize client, glyph, text;
  TButtonLayout layout;
  int margin, spacing;
  bool rightToLeft;
  TGlyphPlaces places;
};

TEST(GlyphLayout, MarginAndSpacingShareOutTheFreeRoom) {
  const GlyphCase cases[] = {
      // Defaults (-1, -1): glyph and caption with equal thirds of the
      // free width: (75 - 16 - 35) / 3 = 8.
      {"EqualThirds", {75, 25}, {16, 16}, {35, 13}, blGlyphLeft, -1, -1, false, {{8, 5}, {32, 6}}},
      // Spacing 4, margin -1: the block is centred; (75 - 55 + 1) / 2 = 10.
      {"CentredBlock", {75, 25}, {16, 16}, {35, 13}, blGlyphLeft, -1, 4, false, {{10, 5}, {30, 6}}},
      // An odd remainder follows the truncating division: (76 - 55 + 1) / 2.
      {"CentredOddRemainder", {76, 25}, {16, 16}, {35, 13}, blGlyphLeft, -1, 4, false, {{11, 5}, {31, 6}}},
      // No caption: the spacing is 0 and the glyph centred.
      {"GlyphOnly", {23, 22}, {16, 16}, {0, 0}, blGlyphLeft, -1, 4, false, {{4, 3}, {20, 11}}},
      {"FixedMargin", {75, 25}, {16, 16}, {35, 13}, blGlyphLeft, 2, 4, false, {{2, 5}, {22, 6}}},
      // Margin fixed, spacing -1: the spacing takes half the rest.
      {"MarginOnly", {75, 25}, {16, 16}, {35, 13}, blGlyphLeft, 2, -1, false, {{2, 5}, {29, 6}}},
      {"GlyphRight", {75, 25}, {16, 16}, {35, 13}, blGlyphRight, 2, 4, false, {{57, 5}, {18, 6}}},
      {"GlyphRightReadsRightToLeftAsLeft", {75, 25}, {16, 16}, {35, 13}, blGlyphRight, 2, 4, true, {{2, 5}, {22, 6}}},
      {"GlyphTop", {60, 50}, {16, 16}, {30, 13}, blGlyphTop, -1, -1, false, {{22, 7}, {15, 30}}},
      {"GlyphBottom", {60, 50}, {16, 16}, {30, 13}, blGlyphBottom, 3, 2, false, {{22, 31}, {15, 16}}},
  };
  for (const GlyphCase& c : cases) {
    SCOPED_TRACE(c.name);
    const TGlyphPlaces got = CalcGlyphLayout(c.client, c.glyph, c.text, c.layout, c.margin, c.spacing, c.rightToLeft);
    EXPECT_EQ(got.Glyph.X, c.places.Glyph.X);
    EXPECT_EQ(got.Glyph.Y, c.places.Glyph.Y);
    EXPECT_EQ(got.Text.X, c.places.Text.X);
    EXPECT_EQ(got.Text.Y, c.places.Text.Y);
  }
}

TEST(PicturePreview, TheFormFitsThePictureButStaysWithinThreeQuartersOfTheMonitor) {
  struct Case {
    int monitor, formClient, panelClient, picture, borders, extent;
  };
  const Case cases[] = {
      {1280, 200, 180, 100, 10, 130},   // small: the picture plus the panel's frame and borders
      {1280, 200, 180, 100, 16, 136},   // at 144 dpi the borders are wider
      {1280, 200, 180, 5000, 10, 960},  // larger than the screen: three quarters of it
      {1024, 300, 290, 749, 10, 768},   // one over: cut
      {1024, 300, 290, 747, 10, 767},   // one under
  };
  for (const Case& c : cases)
    EXPECT_EQ(PreviewClientExtent(c.monitor, c.formClient, c.panelClient, c.picture, c.borders), c.extent)
        << c.picture;
}

TEST(PicturePreview, AnImageDrawsThePictureAtItsSizeStretchedOrFittedInItsShape) {
  struct Case {
    const char* name;
    int width, height, clientWidth, clientHeight;
    bool stretch, proportional, center;
    TPictureRect rect;
  };
  const Case cases[] = {
      {"AsItIs", 40, 20, 100, 100, false, false, false, {0, 0, 40, 20}},
      {"Centred", 40, 20, 100, 100, false, false, true, {30, 40, 40, 20}},
      {"Stretched", 40, 20, 100, 100, true, false, false, {0, 0, 100, 100}},
      {"StretchedInShapeWide", 40, 20, 100, 100, true, true, true, {0, 25, 100, 50}},
      {"StretchedInShapeTall", 20, 40, 100, 100, true, true, true, {25, 0, 50, 100}},
      // Wide, but the client is wider still: the height decides.
      {"WideInAWiderClient", 40, 20, 300, 100, true, true, true, {50, 0, 200, 100}},
      {"TallInATallerClient", 20, 40, 100, 300, true, true, false, {0, 0, 100, 200}},
      // Proportional alone: a smaller picture stays as it is, a larger one
      // shrinks.
      {"ProportionalSmall", 40, 20, 100, 100, false, true, true, {30, 40, 40, 20}},
      {"ProportionalLarge", 400, 100, 100, 100, false, true, true, {0, 37, 100, 25}},
      {"EmptyStretched", 0, 0, 100, 100, true, true, true, {0, 0, 100, 100}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TPictureRect r = FitPicture(c.width, c.height, c.clientWidth, c.clientHeight, c.stretch, c.proportional,
                                      c.center);
    EXPECT_EQ(r.Left, c.rect.Left);
    EXPECT_EQ(r.Top, c.rect.Top);
    EXPECT_EQ(r.Width, c.rect.Width);
    EXPECT_EQ(r.Height, c.rect.Height);
  }
}

}  // namespace
}  // namespace qym
