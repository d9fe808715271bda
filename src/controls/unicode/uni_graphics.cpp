/*
 * Small GDI helpers: system colours resolved, pixel bitmaps created, bevelled frames drawn, and
 * text measured and written through a canvas. The text functions all measure through
 * WideGetTextExtent with the font currently selected, so SetFont has to come before measuring or
 * drawing.
 */
#include "controls/unicode/uni_graphics.h"

namespace qym {

COLORREF ColorToRGB(TColor color) {
  // The low byte of a system colour is its index, looked up on each call, so a change of scheme
  // takes effect.
  return (uint32_t(color) & 0x80000000u) ? GetSysColor(int(uint32_t(color) & 0xFF)) : COLORREF(color);
}

HBITMAP CreateTopDownBitmap(int width, int height, uint32_t*& bits) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* pixels = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &pixels, nullptr, 0);
  // The pixels belong to the bitmap and are gone once it is deleted.
  bits = bitmap ? static_cast<uint32_t*>(pixels) : nullptr;
  return bitmap;
}

void Frame3D(HDC dc, RECT& rect, COLORREF topLeft, COLORREF bottomRight, int width) {
  const auto fill = [dc](int l, int t, int r, int b, COLORREF colour) {
    SetBkColor(dc, colour);
    const RECT part{l, t, r, b};
    // An opaque output without text fills the rectangle with the background colour, so no brush is
    // needed.
    ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &part, nullptr, 0, nullptr);
  };
  // Stops once the rectangle is used up. Two passes over 10 x 10 leave 6 x 6.
  for (int i = 0; i < width && rect.right > rect.left && rect.bottom > rect.top; ++i) {
    fill(rect.left, rect.top, rect.right, rect.top + 1, topLeft);
    fill(rect.left, rect.top, rect.left + 1, rect.bottom, topLeft);
    fill(rect.left, rect.bottom - 1, rect.right, rect.bottom, bottomRight);
    fill(rect.right - 1, rect.top, rect.right, rect.bottom, bottomRight);
    InflateRect(&rect, -1, -1);
  }
}

void TUniCanvas::SetFont(HFONT font) {
  HGDIOBJ old = SelectObject(dc_, font);
  // Only the first font replaced is remembered: it is the one to put back, however often SetFont
  // is called.
  if (!oldFont_) oldFont_ = old;
}

TUniCanvas::~TUniCanvas() {
  if (oldFont_) SelectObject(dc_, oldFont_);
}

SIZE WideGetTextExtent(HDC dc, const std::wstring& text) {
  SIZE size{0, 0};
  if (!GetTextExtentPoint32W(dc, text.c_str(), int(text.size()), &size)) return {0, 0};
  return size;
}

SIZE WideCanvasTextExtent(TUniCanvas& canvas, const std::wstring& text) {
  return WideGetTextExtent(canvas.Handle(), text);
}

int WideCanvasTextWidth(TUniCanvas& canvas, const std::wstring& text) { return WideCanvasTextExtent(canvas, text).cx; }

int WideCanvasTextHeight(TUniCanvas& canvas, const std::wstring& text) {
  return WideCanvasTextExtent(canvas, text).cy;
}

void WideCanvasTextOut(TUniCanvas& canvas, int x, int y, const std::wstring& text) {
  const int width = WideCanvasTextWidth(canvas, text);
  if (canvas.RightToLeft) x += width + 1;
  ExtTextOutW(canvas.Handle(), x, y, canvas.TextFlags, nullptr, text.c_str(), UINT(text.size()), nullptr);
  canvas.PenPos = {x + width, y};
}

}  // namespace qym
