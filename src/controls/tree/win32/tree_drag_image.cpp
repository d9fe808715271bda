/*
 * Draws a translucent drag picture straight onto the screen and takes it off again. PrepareDrag
 * either hands the picture to the system's helper or fills picture_. ShowDragImage then saves the
 * screen under it into underlay_, and PaintOnScreen blends the two in composite_ and copies the
 * result out; MoveImageTo repeats this as the mouse moves. While shown, underlay_ must hold the
 * screen at screenPos_ without the picture, since hiding and moving restore from it. The bitmaps
 * are reached both through GDI and through memory, so GdiFlush separates the two kinds of access.
 */
#include "controls/tree/win32/tree_drag_image.h"

#include <shlobj.h>
#include <shobjidl.h>

#include <cstring>

#include "controls/dragdrop/win32/ole_media.h"
#include "controls/tree/tree_globals.h"
#include "controls/tree/win32/tree_images_win32.h"

namespace qym::tree {

namespace {

// Not owned. The destructor reaches NoteShown by way of EndDrag, so the pointer does not outlast
// its object.
TDTDragImage* g_shown = nullptr;

}  // namespace

TDTDragImage::TDTDragImage(HWND (*window)(void*), void* context) : window_(window), context_(context) {}

TDTDragImage::~TDTDragImage() { EndDrag(); }

TDTDragImage* TDTDragImage::Shown() { return g_shown; }

// An object that is not visible clears the entry only when it is its own, so ending one drag
// leaves another object's entry alone.
void TDTDragImage::NoteShown() {
  if (Visible())
    g_shown = this;
  else if (g_shown == this)
    g_shown = nullptr;
}

// Either handle may fail to be made; FreeDib copes with a half-made set, and dib is empty again
// when this returns false.
bool TDTDragImage::MakeDib(TDib& dib, int width, int height) {
  uint32_t* bits = nullptr;
  dib.Bitmap = CreateSection32(width, height, &bits);
  HDC screen = GetDC(nullptr);
  dib.Dc = CreateCompatibleDC(screen);
  ReleaseDC(nullptr, screen);
  if (!dib.Bitmap || !dib.Dc) {
    FreeDib(dib);
    return false;
  }
  dib.Old = SelectObject(dib.Dc, dib.Bitmap);
  dib.Pixels = {reinterpret_cast<uint8_t*>(bits), width, -height};
  return true;
}

void TDTDragImage::FreeDib(TDib& dib) {
  if (dib.Dc) {
    // GDI does not delete a bitmap that is still selected into a device context, so the old one
    // goes back first.
    if (dib.Old) SelectObject(dib.Dc, dib.Old);
    DeleteDC(dib.Dc);
  }
  if (dib.Bitmap) DeleteObject(dib.Bitmap);
  dib = TDib{};
}

void TDTDragImage::FreeDibs() {
  FreeDib(picture_);
  FreeDib(composite_);
  FreeDib(underlay_);
}

void TDTDragImage::PrepareDrag(HBITMAP Source, const TPixelSurface& SourcePixels, TPoint ImagePosition,
                               TPoint HotSpot, IDataObject* DataObject) {
  EndDrag();
  GdiFlush();
  width_ = SourcePixels.Width;
  height_ = SourcePixels.Rows();
  shellDrawn_ = false;
  if (DataObject && Source) {
    dragdrop::TComPtr<IDragSourceHelper> helper;
    if (SUCCEEDED(CoCreateInstance(dragdrop::kClsidDragDropHelper, nullptr, CLSCTX_INPROC_SERVER,
                                   dragdrop::kIidDragSourceHelper, helper.OutVoid()))) {
      SHDRAGIMAGE image{};
      image.sizeDragImage = {width_, height_};
      // The helper holds the picture by its middle, whatever HotSpot says: 200 by 41 pixels gives
      // (100, 20).
      image.ptOffset = {width_ / 2, height_ / 2};
      image.hbmpDragImage = static_cast<HBITMAP>(CopyImage(Source, IMAGE_BITMAP, width_, height_, LR_COPYRETURNORG));
      image.crColorKey = KeyColor == clNone ? CLR_NONE : static_cast<COLORREF>(ColorToRGB(KeyColor));
      if (image.hbmpDragImage && SUCCEEDED(helper->InitializeFromBitmap(&image, DataObject))) {
        shellDrawn_ = true;
      } else if (image.hbmpDragImage) {
        DeleteObject(image.hbmpDragImage);
      }
    }
  }
  // Leaving here keeps prepared_ false, as EndDrag set it, so Visible() stays false and the show
  // and move methods draw nothing.
  if (shellDrawn_ || !TreeGlobals().ProcessorHasMMX || width_ <= 0 || height_ <= 0) return;
  if (!MakeDib(picture_, width_, height_) || !MakeDib(composite_, width_, height_) ||
      !MakeDib(underlay_, width_, height_)) {
    FreeDibs();
    return;
  }
  // MoveImageTo measures its first step from this point.
  lastCursor_ = HotSpot;
  const TRect all{0, 0, width_, height_};
  if (BiasBefore != 0)
    AlphaBlendPixels(SourcePixels, picture_.Pixels, all, {0, 0}, bmConstantAlpha, 255, BiasBefore);
  else
    for (int y = 0; y < height_; ++y)
      std::memcpy(picture_.Pixels.Row(y), SourcePixels.Row(y), size_t(width_) * 4);
  MakeDragPictureAlpha(SourcePixels, picture_.Pixels, KeyColor);
  screenPos_ = ImagePosition;
  // Nothing is on the screen yet; ShowDragImage requires both prepared_ and hidden_.
  hidden_ = true;
  inDrag_ = true;
  prepared_ = true;
}

void TDTDragImage::PutBack(HDC screen, const TRect& r) {
  BitBlt(screen, screenPos_.X + r.Left, screenPos_.Y + r.Top, r.Width(), r.Height(), underlay_.Dc, r.Left, r.Top,
         SRCCOPY);
}

void TDTDragImage::Save(HDC screen, const TRect& r) {
  BitBlt(underlay_.Dc, r.Left, r.Top, r.Width(), r.Height(), screen, screenPos_.X + r.Left, screenPos_.Y + r.Top,
         SRCCOPY);
}

void TDTDragImage::PaintOnScreen(HDC screen) {
  GdiFlush();
  // The blend works on a copy, because underlay_ must stay unblended for PutBack and for the next
  // step.
  for (int y = 0; y < height_; ++y)
    std::memcpy(composite_.Pixels.Row(y), underlay_.Pixels.Row(y), size_t(width_) * 4);
  const bool perPixel = RadialFade || KeyColor != clNone;
  AlphaBlendPixels(picture_.Pixels, composite_.Pixels, {0, 0, width_, height_}, {0, 0},
                   perPixel ? bmMasterAlpha : bmConstantAlpha, BlendLevel, BiasAfter);
  BitBlt(screen, screenPos_.X, screenPos_.Y, width_, height_, composite_.Dc, 0, 0, SRCCOPY);
  GdiFlush();
}

void TDTDragImage::ShowDragImage() {
  if (!prepared_ || !hidden_ || shellDrawn_) return;
  hidden_ = false;
  GdiFlush();
  HDC screen = GetDC(nullptr);
  Save(screen, {0, 0, width_, height_});
  PaintOnScreen(screen);
  ReleaseDC(nullptr, screen);
  NoteShown();
}

void TDTDragImage::HideDragImage() {
  if (!Visible()) return;
  // The position and the picture are kept, so ShowDragImage can bring it back and save a fresh
  // background then.
  hidden_ = true;
  HDC screen = GetDC(nullptr);
  PutBack(screen, {0, 0, width_, height_});
  GdiFlush();
  ReleaseDC(nullptr, screen);
  NoteShown();
}

bool TDTDragImage::WillMove(TPoint P) const {
  if (!Visible()) return false;
  return PlanDragPictureStep(lastCursor_, P, width_, height_, MoveLimit, false).Moves;
}

// The part of the saved background that stays valid moves by (dx, dy)
// inside the picture.
void TDTDragImage::ScrollUnderlay(int dx, int dy, const TRect& source) {
  GdiFlush();
  const TRect target = IntersectRects(source.Offset(dx, dy), {0, 0, width_, height_});
  if (target.IsEmpty()) return;
  const size_t bytes = size_t(target.Width()) * 4;
  auto copyRow = [&](int y) {
    std::memmove(underlay_.Pixels.Row(y) + size_t(target.Left) * 4,
                 underlay_.Pixels.Row(y - dy) + size_t(target.Left - dx) * 4, bytes);
  };
  // Source and target rows overlap, so the copy runs away from the move. With dy = 2, row 5 is
  // read from row 3 and must be written before row 3 is itself replaced. With dy = 0 the overlap
  // lies within a row, which memmove handles.
  if (dy > 0)
    for (int y = target.Bottom - 1; y >= target.Top; --y) copyRow(y);
  else
    for (int y = target.Top; y < target.Bottom; ++y) copyRow(y);
}

bool TDTDragImage::MoveImageTo(TPoint P, bool ForceRepaint) {
  const TDragPictureStep step = PlanDragPictureStep(lastCursor_, P, width_, height_, MoveLimit, ForceRepaint);
  if (!step.Moves) return false;
  if (Visible()) {
    HDC screen = GetDC(nullptr);
    if (step.Far) {
      PutBack(screen, {0, 0, width_, height_});
      // The picture is off the screen at this moment, so what the window paints now is what Save
      // picks up below.
      if (ForceRepaint && window_)
        if (HWND window = window_(context_)) ::UpdateWindow(window);
      screenPos_ = {screenPos_.X - step.DX, screenPos_.Y - step.DY};
      GdiFlush();
      Save(screen, {0, 0, width_, height_});
    } else {
      // These strips must go back before the scroll overwrites them in underlay_ and while
      // screenPos_ is still the old position.
      for (const TRect& r : step.Restore) PutBack(screen, r);
      ScrollUnderlay(step.DX, step.DY, step.Scroll);
      // The step is the background's shift inside the picture, opposite to the picture's own: DX =
      // -5 moves the picture 5 pixels right.
      screenPos_ = {screenPos_.X - step.DX, screenPos_.Y - step.DY};
      GdiFlush();
      for (const TRect& r : step.Sample) Save(screen, r);
    }
    PaintOnScreen(screen);
    ReleaseDC(nullptr, screen);
  }
  lastCursor_ = P;
  return true;
}

TRect TDTDragImage::DragImageRect() const {
  if (!Visible()) return {};
  return {screenPos_.X, screenPos_.Y, screenPos_.X + width_, screenPos_.Y + height_};
}

void TDTDragImage::EndDrag() {
  // Must come first: it needs the state flags and underlay_, which the lines below clear, to
  // restore the screen.
  HideDragImage();
  inDrag_ = false;
  prepared_ = false;
  shellDrawn_ = false;
  FreeDibs();
  NoteShown();
}

}  // namespace qym::tree
