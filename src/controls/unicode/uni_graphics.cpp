#include "controls/unicode/uni_graphics.h"

namespace qym {

void TUniCanvas::SetFont(HFONT font) {
  HGDIOBJ old = SelectObject(dc_, font);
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
