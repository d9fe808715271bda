/*
 * Turns picture strips and colour settings into the small images the tree draws for check boxes
 * and expand buttons. A check image kind yields a resource name, a strip is cut into square
 * images, and pixels in four fixed colours can be swapped for the current system colours.
 * System-drawn check images are only described, by decoding their index, while the buttons are
 * painted from filled rectangles. The functions keep no state between calls and hand results back
 * by return value or through the image references passed in.
 */
#include "controls/tree/tree_images.h"

#include "controls/tree/base_data_tree.h"

namespace qym::tree {

// Answers null for any kind without a name of its own, so test the result before use.
const char* CheckImageResourceName(int checkImageKind) {
  switch (checkImageKind) {
    case ckLightCheck:
      return "DT_CHECK_LIGHT";
    case ckDarkCheck:
      return "DT_CHECK_DARK";
    case ckLightTick:
      return "DT_TICK_LIGHT";
    case ckDarkTick:
      return "DT_TICK_DARK";
    case ckFlat:
      return "DT_FLAT";
    case ckXP:
      return "DT_XP";
    default:
      return nullptr;
  }
}

TImageStrip SplitImageStrip(const TPixelImage& strip, const std::string& name) {
  // Must come first: the corner pixel and the division by the height both need a strip of at least
  // one pixel.
  if (strip.Height < 1 || strip.Width < 1)
    throw EAssertionFailed("Internal image \"" + name + "\" is missing or corrupt.");
  TImageStrip result;
  result.Size = strip.Height;
  result.TransparentColor = strip.PixelColor(0, 0);
  // Only whole squares count: a strip 50 wide and 16 high gives 3 images and loses its last 2
  // columns. One narrower than its height gives no images and no error.
  const int count = strip.Width / strip.Height;
  for (int i = 0; i < count; ++i) {
    TPixelImage image(result.Size, result.Size);
    for (int y = 0; y < result.Size; ++y)
      for (int x = 0; x < result.Size; ++x) image.At(x, y) = strip.At(i * result.Size + x, y);
    image.Transparent = true;
    image.TransparentColor = result.TransparentColor;
    result.Images.push_back(std::move(image));
  }
  return result;
}

TColor MapSystemColor(TColor color) {
  switch (color & 0xFFFFFF) {
    case 0xFFFFFF:
      return ColorToRGB(clWindow);
    case 0xC0C0C0:
      return ColorToRGB(clBtnFace);
    case 0x808080:
      return ColorToRGB(clBtnShadow);
    case 0x000000:
      return ColorToRGB(clBtnText);
    default:
      return color & 0xFFFFFF;
  }
}

void MapSystemColors(TPixelImage& image) {
  const TColor mapped[4] = {MapSystemColor(0xFFFFFF), MapSystemColor(0xC0C0C0), MapSystemColor(0x808080),
                            MapSystemColor(0x000000)};
  // Red, green and blue are equal in each of these, so they match pixels in either byte order; the
  // mapped colours may not be and go through ColorToPixel.
  const uint32_t from[4] = {0xFFFFFF, 0xC0C0C0, 0x808080, 0x000000};
  for (uint32_t& p : image.Pixels) {
    const uint32_t rgb = p & 0xFFFFFF;
    for (int i = 0; i < 4; ++i)
      if (rgb == from[i]) {
        p = ColorToPixel(mapped[i]);
        break;
      }
  }
}

TSystemCheckImage SystemCheckImageAt(int index) {
  TSystemCheckImage image;
  if (index <= 0 || index >= SystemCheckImageCount) return image;
  if (index >= 21) {
    image.Kind = TSystemCheckImage::ckCopied;
    image.CopiedIndex = index;
    return image;
  }
  // From here images run in fours: normal, hot, pushed, inactive. Index 15 gives k 14: a check
  // box, pushed (14 % 4 is 2) and checked.
  const int k = index - 1;
  image.Kind = k <= 7 ? TSystemCheckImage::ckRadio : k <= 15 ? TSystemCheckImage::ckCheckBox
                                                            : TSystemCheckImage::ckThreeState;
  image.Hot = k % 4 == 1;
  image.Pushed = k % 4 == 2;
  image.Inactive = k % 4 == 3;
  image.Checked = (k >= 4 && k <= 7) || (k >= 12 && k <= 19);
  return image;
}

void BuildRectangleButtons(int fillMode, const TButtonStyleColors& colors, TPixelImage& plus, TPixelImage& minus) {
  for (TPixelImage* image : {&plus, &minus}) {
    *image = TPixelImage(ButtonSize, ButtonSize, ColorToPixel(clFuchsia));
    image->Transparent = true;
    image->TransparentColor = clFuchsia;
    // The frame in the line colour, the inside in the fill colour (left
    // transparent in the transparent mode).
    if (fillMode == fmTreeColor) image->Fill({1, 1, 8, 8}, colors.TreeColor);
    if (fillMode == fmWindowColor) image->Fill({1, 1, 8, 8}, colors.WindowColor);
    image->Fill({0, 0, 9, 1}, colors.LineColor);
    image->Fill({0, 8, 9, 9}, colors.LineColor);
    image->Fill({0, 0, 1, 9}, colors.LineColor);
    image->Fill({8, 0, 9, 9}, colors.LineColor);
    // The minus: from (2, 4) up to, not including, (7, 4).
    image->Fill({2, 4, 7, 5}, colors.FontColor);
  }
  // Both images already carry the horizontal bar, so this upright one at x 4, y 2 to 6, completes
  // the plus.
  plus.Fill({4, 2, 5, 7}, colors.FontColor);
}

void BuildTriangleButtons(TPixelImage& plus, TPixelImage& minus) {
  for (TPixelImage* image : {&plus, &minus}) {
    *image = TPixelImage(ButtonSize, ButtonSize, ColorToPixel(clFuchsia));
    image->Transparent = true;
    image->TransparentColor = clFuchsia;
  }
  // Minus points down: (0,2), (8,2), (4,6); plus points right: (2,0),
  // (6,4), (2,8).
  for (int i = 0; i <= 4; ++i) {
    // Each step narrows the row by one pixel per side: i 0 fills x 0 to 8 at y 2, i 4 only x 4 at
    // y 6. The plus swaps x and y.
    minus.Fill({i, 2 + i, 9 - i, 3 + i}, clBlack);
    plus.Fill({2 + i, i, 3 + i, 9 - i}, clBlack);
  }
}

}  // namespace qym::tree
