// Alpha blending on 32-bit pixel memory (the bits of device-independent
// bitmaps), used for translucent selections, the selection rectangle, drag
// pictures, header and hint effects; and the small pictures the tree keeps
// as plain pixels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "controls/tree/tree_geometry.h"

namespace qym::tree {

enum TBlendMode {
  bmConstantAlpha = 0,          // one alpha for every pixel
  bmPerPixelAlpha = 1,          // the source pixel's own alpha
  bmMasterAlpha = 2,            // the source alpha scaled by the constant alpha
  bmConstantAlphaAndColor = 3,  // the target blended with one colour, no source
};

// The pixels of a 32-bit bitmap: 4 bytes per pixel in the order blue,
// green, red, alpha; rows padded to 32 bits. A positive height is a
// bottom-up bitmap (row 0 is stored last), a height of 0 or less top-down.
struct TPixelSurface {
  uint8_t* Bits = nullptr;
  int Width = 0;
  int Height = 0;

  int Rows() const { return Height < 0 ? -Height : Height; }
  size_t Stride() const { return static_cast<size_t>(((Width * 32 + 31) & ~31) / 8); }
  // Byte offset of row r.
  size_t RowOffset(int r) const {
    return Stride() * static_cast<size_t>(Height > 0 ? Height - r - 1 : r);
  }
  uint8_t* Row(int r) const { return Bits + RowOffset(r); }
};

// Blends the pixels of R of Source onto Target at TargetPoint, per channel
// c (blue, green, red, alpha) with s the source and d the target byte:
//   bmConstantAlpha:  A = ConstantAlpha; t = (s*A + d*(256-A)) div 256;
//                     result = clamp(t + Bias, 0, 255)
//   bmPerPixelAlpha:  the same with A = the source pixel's alpha
//   bmMasterAlpha:    A = source alpha * ConstantAlpha div 256
//   bmConstantAlphaAndColor: Target's own pixels of R are blended with the
//                     colour Bias (0x00BBGGRR; alpha channel 0):
//                     (d*(256-A) + k*A) div 256, no bias; Source unused.
// An empty R does nothing; parts of R outside either bitmap are left out.
void AlphaBlendPixels(const TPixelSurface& Source, const TPixelSurface& Target, const TRect& R,
                      TPoint TargetPoint, TBlendMode Mode, int ConstantAlpha, int Bias);

// The same without the vector path, for comparison in tests.
void AlphaBlendPixelsPlain(const TPixelSurface& Source, const TPixelSurface& Target, const TRect& R,
                           TPoint TargetPoint, TBlendMode Mode, int ConstantAlpha, int Bias);

// A small picture held as pixels, top-down, each pixel 0x00RRGGBB as the
// bitmap stores it (blue in the low byte). A transparent picture leaves the
// target alone wherever it holds TransparentColor (0x00BBGGRR).
struct TPixelImage {
  int Width = 0;
  int Height = 0;
  std::vector<uint32_t> Pixels;
  bool Transparent = false;
  TColor TransparentColor = clFuchsia;

  TPixelImage() = default;
  TPixelImage(int width, int height, uint32_t fill = 0)
      : Width(width), Height(height), Pixels(static_cast<size_t>(width) * static_cast<size_t>(height), fill) {}
  bool Empty() const { return Width <= 0 || Height <= 0; }
  uint32_t& At(int x, int y) { return Pixels[static_cast<size_t>(y) * static_cast<size_t>(Width) + x]; }
  uint32_t At(int x, int y) const { return Pixels[static_cast<size_t>(y) * static_cast<size_t>(Width) + x]; }
  // Fills a rectangle (clipped to the picture) with a colour given as 0x00BBGGRR.
  void Fill(const TRect& r, TColor color);
  void SetPixelColor(int x, int y, TColor color);
  TColor PixelColor(int x, int y) const;
};

// 0x00BBGGRR and the bitmap's pixel order 0x00RRGGBB, both ways.
inline uint32_t ColorToPixel(TColor c) {
  return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}
inline TColor PixelToColor(uint32_t p) {
  return ((p & 0xFF) << 16) | (p & 0xFF00) | ((p >> 16) & 0xFF);
}

}  // namespace qym::tree
