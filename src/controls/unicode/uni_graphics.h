// UTF-16 text drawn and measured on a drawing surface.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

namespace qym {

// A colour: an RGB value, or a system colour (its COLOR_ index with the top
// bit set) that follows the system's scheme.
using TColor = int32_t;
inline constexpr TColor SystemColor(int index) { return TColor(0x80000000u | unsigned(index)); }
inline constexpr TColor clBtnFace = SystemColor(COLOR_BTNFACE);
inline constexpr TColor clWindow = SystemColor(COLOR_WINDOW);
inline constexpr TColor clWindowText = SystemColor(COLOR_WINDOWTEXT);
inline constexpr TColor clBtnShadow = SystemColor(COLOR_BTNSHADOW);
inline constexpr TColor clBtnHighlight = SystemColor(COLOR_BTNHIGHLIGHT);
COLORREF ColorToRGB(TColor color);

// A bitmap of 32-bit pixels (blue, green, red, unused), rows from the top;
// `bits` gets its pixels. The caller frees it.
HBITMAP CreateTopDownBitmap(int width, int height, uint32_t*& bits);

// Draws a 3-D frame `width` pixels wide inside the rectangle (top and left
// in one colour, bottom and right in the other) and shrinks the rectangle
// by it.
void Frame3D(HDC dc, RECT& rect, COLORREF topLeft, COLORREF bottomRight, int width);

// A drawing surface over a device context (not owned) with its font,
// text flags, orientation and pen position.
class TUniCanvas {
 public:
  explicit TUniCanvas(HDC dc) : dc_(dc) {}
  HDC Handle() const { return dc_; }
  // Selected into the device context; the former font comes back when the
  // canvas goes.
  void SetFont(HFONT font);
  ~TUniCanvas();
  TUniCanvas(const TUniCanvas&) = delete;
  TUniCanvas& operator=(const TUniCanvas&) = delete;

  // Right to left: text is placed to the right of the point given.
  bool RightToLeft = false;
  // Flags of ExtTextOutW (ETO_OPAQUE, ETO_CLIPPED...).
  UINT TextFlags = 0;
  POINT PenPos{0, 0};

 private:
  HDC dc_;
  HGDIOBJ oldFont_ = nullptr;
};

// The size of the text in the device context's font; (0, 0) when it
// cannot be measured.
SIZE WideGetTextExtent(HDC dc, const std::wstring& text);
SIZE WideCanvasTextExtent(TUniCanvas& canvas, const std::wstring& text);
int WideCanvasTextWidth(TUniCanvas& canvas, const std::wstring& text);
int WideCanvasTextHeight(TUniCanvas& canvas, const std::wstring& text);
// Draws the text at (x, y); the pen ends after its end.
void WideCanvasTextOut(TUniCanvas& canvas, int x, int y, const std::wstring& text);

}  // namespace qym
