// The bitmap the readers fill: pixel format, palette and top-down rows laid
// out as a device-independent bitmap keeps them (each row padded to four
// bytes), so the Win32 side hands them over without a copy per pixel.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qym::imaging {

enum TPixelFormat : uint8_t {
  pfDevice,  // nothing chosen yet (the screen's format)
  pf1bit,
  pf4bit,
  pf8bit,
  pf15bit,
  pf16bit,
  pf24bit,
  pf32bit,
  pfCustom,
};

struct TPaletteEntry {
  uint8_t red = 0;
  uint8_t green = 0;
  uint8_t blue = 0;
  uint8_t flags = 0;
  friend bool operator==(const TPaletteEntry&, const TPaletteEntry&) = default;
};

using Palette = std::vector<TPaletteEntry>;

// Bits of one pixel of a format; pfDevice counts as 32, pfCustom as 0.
unsigned BitsPerPixelOf(TPixelFormat format);

// The memory one decoded picture may take, at the 32 bits per pixel the
// screen draws it with: 128 MB, which a small machine gives for a phrase's
// picture, its copy on the screen and its metafile besides; a picture with
// more pixels is refused before anything of it is decoded.
inline constexpr uint64_t kMaxImageBytes = uint64_t{128} << 20;
// The most pixels a picture may have: 2^25 (32 megapixels, a 24-megapixel
// photograph fits).
inline constexpr uint64_t kMaxImagePixels = kMaxImageBytes / 4;

class Bitmap {
 public:
  Bitmap() = default;
  virtual ~Bitmap() = default;
  Bitmap(const Bitmap&) = default;
  Bitmap& operator=(const Bitmap&) = default;

  // Releases the image: no size, no palette, device format, not transparent.
  void ReleaseImage();

  TPixelFormat PixelFormat() const { return pixelFormat_; }
  // Changing the format drops the rows (they are made anew, zeroed).
  void SetPixelFormat(TPixelFormat format);

  int Width() const { return width_; }
  int Height() const { return height_; }
  bool Empty() const { return width_ == 0 || height_ == 0; }
  // Allocates zeroed rows. Raises EInvalidGraphic for a negative size, a
  // custom format, or more than kMaxImagePixels pixels.
  void SetSize(int width, int height);

  unsigned BitsPerPixel() const { return BitsPerPixelOf(pixelFormat_); }
  // Bytes from one row to the next: the row's bits rounded up to 32.
  size_t Stride() const { return stride_; }
  uint8_t* ScanLine(int row) { return pixels_.data() + static_cast<size_t>(row) * stride_; }
  const uint8_t* ScanLine(int row) const { return pixels_.data() + static_cast<size_t>(row) * stride_; }
  const std::vector<uint8_t>& Pixels() const { return pixels_; }

  const Palette& GetPalette() const { return palette_; }
  void SetPalette(Palette palette) { palette_ = std::move(palette); }

  bool Transparent() const { return transparent_; }
  // 0x00BBGGRR, as the class library keeps colours.
  uint32_t TransparentColor() const { return transparentColor_; }
  void SetTransparentColor(uint32_t color) {
    transparentColor_ = color;
    transparent_ = true;
  }

 private:
  void Allocate();

  TPixelFormat pixelFormat_ = pfDevice;
  int width_ = 0;
  int height_ = 0;
  size_t stride_ = 0;
  std::vector<uint8_t> pixels_;
  Palette palette_;
  bool transparent_ = false;
  uint32_t transparentColor_ = 0;
};

}  // namespace qym::imaging
