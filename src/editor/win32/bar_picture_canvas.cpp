/*
 * Owns a memory device context with a square bitmap that derived classes draw on, and gives the
 * bitmap away once its pixels have their alpha.
 */
#include "editor/win32/bar_picture_canvas.h"

#include <algorithm>

#include "controls/unicode/uni_graphics.h"

namespace qym {

TBarPictureCanvas::TBarPictureCanvas(int size, COLORREF ground, TAlphaRule alpha) : size_(size), alpha_(alpha) {
  dc_ = CreateCompatibleDC(nullptr);
  bitmap_ = CreateTopDownBitmap(size, size, bits_);
  old_ = SelectObject(dc_, bitmap_);
  const RECT all{0, 0, size, size};
  HBRUSH brush = CreateSolidBrush(ground);
  FillRect(dc_, &all, brush);
  DeleteObject(brush);
}

TBarPictureCanvas::~TBarPictureCanvas() {
  SelectObject(dc_, old_);
  if (bitmap_) DeleteObject(bitmap_);
  DeleteDC(dc_);
}

HBITMAP TBarPictureCanvas::TakeBitmap() {
  // GDI may batch its drawing, so it is flushed before the pixels are read directly.
  GdiFlush();
  if (bits_)
    for (int i = 0; i < size_ * size_; ++i) bits_[i] = alpha_(bits_[i] & 0xFFFFFF);
  SelectObject(dc_, old_);
  HBITMAP taken = bitmap_;
  bitmap_ = nullptr;
  bits_ = nullptr;
  // Keeps old_ a valid object for the destructor's SelectObject.
  old_ = SelectObject(dc_, GetStockObject(DEFAULT_GUI_FONT));
  return taken;
}

int BarPictureSize(int dpi) { return std::max(16, MulDiv(16, dpi, 96)); }

}  // namespace qym
