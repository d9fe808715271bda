// The drawing surface of the tool bars' pictures, which are drawn at run
// time at the screen's resolution: a square bitmap of its own with a
// ground, drawn on with GDI and handed over with premultiplied alpha, and
// the image list made of such pictures. Each picture set adds its own
// strokes (editor_bar_pictures: colour shapes on a ground that becomes
// transparent; rich_bar_pictures: dark strokes whose darkness becomes the
// opacity).
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <cstdint>

namespace qym {

class TBarPictureCanvas {
 public:
  // One pixel's opacity from its colour on the canvas (0x00RRGGBB), as a
  // premultiplied 32-bit pixel.
  using TAlphaRule = uint32_t (*)(uint32_t colour);

  TBarPictureCanvas(int size, COLORREF ground, TAlphaRule alpha);
  ~TBarPictureCanvas();
  TBarPictureCanvas(const TBarPictureCanvas&) = delete;
  TBarPictureCanvas& operator=(const TBarPictureCanvas&) = delete;

  // The picture with each pixel turned by the alpha rule; the caller owns
  // it, and the canvas draws no more.
  HBITMAP TakeBitmap();

 protected:
  HDC Dc() const { return dc_; }
  int Size() const { return size_; }

 private:
  int size_;
  TAlphaRule alpha_;
  HDC dc_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ old_ = nullptr;
  uint32_t* bits_ = nullptr;
};

// The side of a tool bar picture: 16 pixels at 96 dpi, scaled to `dpi`.
int BarPictureSize(int dpi);

// An image list of `count` pictures at `dpi`, each drawn by
// `draw(canvas, index)` on a `Canvas` (a TBarPictureCanvas made from the
// picture's size); the caller owns it.
template <class Canvas, class Draw>
HIMAGELIST MakeBarImageList(int dpi, int count, Draw draw) {
  const int size = BarPictureSize(dpi);
  HIMAGELIST list = ImageList_Create(size, size, ILC_COLOR32, count, 0);
  for (int picture = 0; picture < count; ++picture) {
    Canvas canvas(size);
    draw(canvas, picture);
    HBITMAP bitmap = canvas.TakeBitmap();
    ImageList_Add(list, bitmap, nullptr);
    DeleteObject(bitmap);
  }
  return list;
}

}  // namespace qym
