/*
 * Keeps a bitmap's pixel rows in step with its format and size: a change of either goes through
 * Allocate, which works out the row length anew and fills the rows with zeros, so pixels must be
 * written after both are set.
 */
#include "imaging/bitmap.h"

#include "imaging/imaging_errors.h"

namespace qym::imaging {

unsigned BitsPerPixelOf(TPixelFormat format) {
  switch (format) {
    case pf1bit: return 1;
    case pf4bit: return 4;
    case pf8bit: return 8;
    case pf15bit: return 16;
    case pf16bit: return 16;
    case pf24bit: return 24;
    case pf32bit: return 32;
    case pfDevice: return 32;
    case pfCustom: return 0;
  }
  return 0;
}

void Bitmap::ReleaseImage() {
  pixelFormat_ = pfDevice;
  width_ = height_ = 0;
  stride_ = 0;
  pixels_.clear();
  pixels_.shrink_to_fit();
  palette_.clear();
  transparent_ = false;
  transparentColor_ = 0;
}

void Bitmap::SetPixelFormat(TPixelFormat format) {
  if (format == pixelFormat_) return;
  pixelFormat_ = format;
  if (!Empty()) Allocate();
}

void Bitmap::SetSize(int width, int height) {
  if (width < 0 || height < 0) RaiseGraphicError("Invalid bitmap size.");
  if (static_cast<uint64_t>(width) * static_cast<uint64_t>(height) > kMaxImagePixels)
    RaiseGraphicError("Bitmap is too large.");
  // Asking for the present size keeps the rows and their contents.
  if (width == width_ && height == height_ && (!pixels_.empty() || Empty())) return;
  width_ = width;
  height_ = height;
  Allocate();
}

void Bitmap::Allocate() {
  unsigned bits = BitsPerPixel();
  if (bits == 0 && !Empty()) RaiseGraphicError("Invalid bitmap pixel format.");
  // Rounds up to whole 32-bit words: 33 pixels of 1 bit give (33 + 31) / 32 = 2 words, 8 bytes.
  stride_ = ((static_cast<uint64_t>(width_) * bits + 31) / 32) * 4;
  pixels_.assign(stride_ * static_cast<size_t>(height_), 0);
}

}  // namespace qym::imaging
