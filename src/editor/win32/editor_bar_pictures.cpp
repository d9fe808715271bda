#include "editor/win32/editor_bar_pictures.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "editor/win32/bar_picture_canvas.h"

namespace qym {
namespace {

// The ground the pictures are drawn on; it becomes transparent.
constexpr COLORREF kGround = RGB(255, 0, 255);

// The ground becomes transparent, every other pixel opaque.
uint32_t GroundAsTransparent(uint32_t colour) {
  const uint32_t ground = uint32_t(GetRValue(kGround)) << 16 | uint32_t(GetGValue(kGround)) << 8 | GetBValue(kGround);
  return colour == ground ? 0 : (colour | 0xFF000000u);
}

// A square surface drawn on a grid of 32 steps, whatever its size.
class TColourCanvas : public TBarPictureCanvas {
 public:
  explicit TColourCanvas(int size) : TBarPictureCanvas(size, kGround, GroundAsTransparent) {}

  // A polygon of points on a 32-step grid, filled and outlined.
  void Shape(std::initializer_list<POINT> points, COLORREF fill, COLORREF line) {
    std::vector<POINT> at;
    for (POINT p : points) at.push_back({Scale(p.x), Scale(p.y)});
    HBRUSH brush = CreateSolidBrush(fill);
    HPEN pen = CreatePen(PS_SOLID, Pen(), line);
    HGDIOBJ oldBrush = SelectObject(Dc(), brush), oldPen = SelectObject(Dc(), pen);
    Polygon(Dc(), at.data(), int(at.size()));
    SelectObject(Dc(), oldBrush);
    SelectObject(Dc(), oldPen);
    DeleteObject(brush);
    DeleteObject(pen);
  }
  // A rectangle of the 32-step grid, filled and outlined.
  void Box(int left, int top, int right, int bottom, COLORREF fill, COLORREF line) {
    Shape({{left, top}, {right, top}, {right, bottom}, {left, bottom}}, fill, line);
  }
  // A line of the 32-step grid `width` steps wide.
  void Stroke(int x1, int y1, int x2, int y2, int width, COLORREF colour) {
    HPEN pen = CreatePen(PS_SOLID, std::max(1, width * Size() / 32), colour);
    HGDIOBJ old = SelectObject(Dc(), pen);
    MoveToEx(Dc(), Scale(x1), Scale(y1), nullptr);
    LineTo(Dc(), Scale(x2), Scale(y2));
    SelectObject(Dc(), old);
    DeleteObject(pen);
  }
  // A ring of the 32-step grid.
  void Ring(int left, int top, int right, int bottom, int width, COLORREF fill, COLORREF line) {
    HBRUSH brush = CreateSolidBrush(fill);
    HPEN pen = CreatePen(PS_SOLID, std::max(1, width * Size() / 32), line);
    HGDIOBJ oldBrush = SelectObject(Dc(), brush), oldPen = SelectObject(Dc(), pen);
    Ellipse(Dc(), Scale(left), Scale(top), Scale(right), Scale(bottom));
    SelectObject(Dc(), oldBrush);
    SelectObject(Dc(), oldPen);
    DeleteObject(brush);
    DeleteObject(pen);
  }
  // The green plus of the "new" pictures, at the bottom right.
  void Plus() {
    const COLORREF green = RGB(30, 150, 40), dark = RGB(15, 90, 20);
    Box(20, 14, 26, 32, green, dark);
    Box(14, 20, 32, 26, green, dark);
    Box(21, 15, 25, 31, green, green);
  }
 private:
  int Scale(int step) const { return (step * Size() + 16) / 32; }
  int Pen() const { return std::max(1, Size() / 16); }
};

void Draw(TColourCanvas& canvas, int picture) {
  const COLORREF outline = RGB(60, 60, 60);
  switch (picture) {
    case ebNewFolder:
      canvas.Shape({{2, 6}, {11, 6}, {14, 9}, {28, 9}, {28, 26}, {2, 26}}, RGB(240, 196, 64), RGB(150, 110, 20));
      canvas.Box(2, 12, 28, 26, RGB(252, 214, 96), RGB(150, 110, 20));
      canvas.Plus();
      break;
    case ebNewPhrase:
      canvas.Shape({{5, 2}, {20, 2}, {26, 8}, {26, 30}, {5, 30}}, RGB(255, 255, 255), outline);
      for (int y : {10, 15, 20}) canvas.Stroke(9, y, 20, y, 2, RGB(70, 110, 190));
      canvas.Plus();
      break;
    case ebDelete:
      canvas.Stroke(7, 7, 25, 25, 6, RGB(200, 30, 30));
      canvas.Stroke(25, 7, 7, 25, 6, RGB(200, 30, 30));
      break;
    case ebDown:
      canvas.Shape({{11, 3}, {21, 3}, {21, 15}, {28, 15}, {16, 29}, {4, 15}, {11, 15}}, RGB(40, 110, 200),
                   RGB(20, 60, 130));
      break;
    case ebUp:
      canvas.Shape({{11, 29}, {21, 29}, {21, 17}, {28, 17}, {16, 3}, {4, 17}, {11, 17}}, RGB(40, 110, 200),
                   RGB(20, 60, 130));
      break;
    default:
      canvas.Stroke(18, 18, 28, 28, 6, RGB(90, 70, 50));
      canvas.Ring(3, 3, 21, 21, 3, RGB(210, 235, 255), outline);
      break;
  }
}

}  // namespace

HIMAGELIST MakeEditorBarImages(int dpi) { return MakeBarImageList<TColourCanvas>(dpi, ebCount, Draw); }

}  // namespace qym
