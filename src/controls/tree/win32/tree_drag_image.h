// The translucent picture that follows the mouse while nodes are dragged
// out of a tree or a column is dragged in its header. The object draws on
// the screen itself: it keeps a copy of the screen under the picture,
// blends the picture over that copy and paints the result, and follows the
// mouse by scrolling the copy and patching the strips that change. When
// the system's drag-image helper takes the picture for an OLE drag, the
// object hands it over and draws nothing itself.
#pragma once

#include <windows.h>
#include <ole2.h>

#include "controls/tree/tree_drag_picture.h"

namespace qym::tree {

class TDTDragImage {
 public:
  // Window: the one a forced repaint lets paint first.
  explicit TDTDragImage(HWND (*window)(void*) = nullptr, void* context = nullptr);
  ~TDTDragImage();
  TDTDragImage(const TDTDragImage&) = delete;
  TDTDragImage& operator=(const TDTDragImage&) = delete;

  // The weight of the picture in the blend (255: opaque), the bias added
  // when the picture is taken and after blending, the radial fade, the
  // direction moves are limited to, and the colour that stays clear.
  int BlendLevel = 128;
  int BiasBefore = 0;
  int BiasAfter = 0;
  bool RadialFade = false;
  TDragMoveLimit MoveLimit = dmlFree;
  TColor KeyColor = clNone;

  // Takes the picture (a 32-bit bitmap and its pixels) to show at
  // ImagePosition on the screen, the mouse at HotSpot. With a data object
  // the system's helper is offered the picture first.
  void PrepareDrag(HBITMAP Source, const TPixelSurface& SourcePixels, TPoint ImagePosition, TPoint HotSpot,
                   IDataObject* DataObject);
  void ShowDragImage();
  void HideDragImage();
  // Follows the mouse; answers whether anything moved.
  bool MoveImageTo(TPoint P, bool ForceRepaint);
  bool WillMove(TPoint P) const;
  // The screen rectangle the picture covers (empty while not shown).
  TRect DragImageRect() const;
  void EndDrag();
  bool Visible() const { return inDrag_ && prepared_ && !hidden_ && !shellDrawn_; }
  bool ShellDrawn() const { return shellDrawn_; }
  bool Prepared() const { return prepared_; }
  TPoint ScreenPos() const { return screenPos_; }

  // The picture shown now anywhere in the process (one drag at a time), so
  // that a window painting under it can take it off and put it back.
  static TDTDragImage* Shown();

 private:
  struct TDib {
    HBITMAP Bitmap = nullptr;
    HDC Dc = nullptr;
    HGDIOBJ Old = nullptr;
    TPixelSurface Pixels{};
  };
  bool MakeDib(TDib& dib, int width, int height);
  void FreeDib(TDib& dib);
  void FreeDibs();
  // The blended picture onto the screen at its position.
  void PaintOnScreen(HDC screen);
  // Parts of the saved background (picture coordinates) back onto the
  // screen, or the screen into it.
  void PutBack(HDC screen, const TRect& r);
  void Save(HDC screen, const TRect& r);
  void ScrollUnderlay(int dx, int dy, const TRect& source);
  void NoteShown();

  HWND (*window_)(void*);
  void* context_;
  TDib picture_, composite_, underlay_;
  int width_ = 0, height_ = 0;
  TPoint screenPos_;
  TPoint lastCursor_;
  bool hidden_ = false;
  bool inDrag_ = false;
  bool prepared_ = false;
  bool shellDrawn_ = false;
};

}  // namespace qym::tree
