// Image lists of the platform for the tree, the process-wide check and
// utility lists, and the tree's Win32 tools on device contexts: alpha
// blending between bitmaps and wide-text drawing.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <memory>
#include <string>
#include <vector>

#include "controls/tree/tree_images.h"

namespace qym::tree {

class TImageList : public TCustomImageList {
 public:
  // An empty list of images of the given size (colour and mask flags as
  // ImageList_Create takes them).
  TImageList(int width, int height, UINT flags = ILC_COLOR32 | ILC_MASK);
  ~TImageList() override;
  TImageList(const TImageList&) = delete;
  TImageList& operator=(const TImageList&) = delete;

  HIMAGELIST Handle() const { return handle_; }
  int Width() const override;
  int Height() const override;
  int Count() const override;
  TColor BkColor() const override;
  void SetBkColor(TColor color);
  // Adds a picture; its transparent colour (when it is transparent) goes
  // into the mask. Answers the new index.
  int Add(const TPixelImage& image);
  // Adds a bitmap with a colour for the mask.
  int AddMasked(HBITMAP bitmap, COLORREF maskColor);
  // Empties the list and sets the size of its images.
  void Reset(int width, int height);
  // The pixels of an image added as a picture, with its transparent pixels
  // at alpha 0 and the others at 255; nullptr when the list has no copy.
  const TPixelImage* Picture(int index) const;

 private:
  HIMAGELIST handle_ = nullptr;
  UINT flags_;
  // Copies of the pictures, for drawing straight into 32-bit rows; empty
  // once an image came in another way.
  std::vector<TPixelImage> pictures_;
  bool picturesComplete_ = true;
};

// Fills List from the picture resource Name (a strip of square images)
// of the module holding the tree, with the system colours mapped in when
// asked. A missing picture fails: "Internal image "<Name>" is missing or
// corrupt.". Loading is serialised process-wide.
void LoadImagesFromResource(TImageList& List, const std::string& Name, bool MapSystemColors);

// A new list of the system-drawn check images (frame-control drawing, flat
// or not), each the size of the menu check mark plus 3.
std::unique_ptr<TImageList> BuildSystemCheckImages(UINT ColorFlags, bool Flat);

// The description of a top-down 32-bit bitmap of width by height pixels,
// and a section of that kind (its pixels in `bits`; nullptr on failure).
BITMAPINFO Section32Info(int width, int height);
HBITMAP CreateSection32(int width, int height, uint32_t** bits);
// A bitmap of the given picture (a 32-bit section, top-down).
HBITMAP CreatePixelBitmap(const TPixelImage& image);
// The pixels of a bitmap.
TPixelImage ReadPixelBitmap(HBITMAP bitmap);

// The module the tree's resources come from.
HMODULE TreeModule();

// Blends the pixels of R of the source's bitmap onto the target's bitmap at
// TargetPoint; both device contexts must hold 32-bit sections (mode 3 uses
// no source). Fails with "Alpha blending error: bitmap must use 32 bpp."
// or "Alpha blending DC error: no bitmap available.".
void AlphaBlend(HDC Source, HDC Target, const TRect& R, TPoint TargetPoint, TBlendMode Mode, int ConstantAlpha,
                int Bias);

// Wide text with DrawTextW's format flags, drawn with ExtTextOutW: single
// lines, or lines cut at NUL, CR, LF, CR LF and U+2028. With DT_CALCRECT
// nothing is drawn and Rect's bottom (and right, with AdjustRight) grow to
// the text.
void DrawWideText(HDC DC, const wchar_t* Text, int Length, RECT& Rect, UINT Format, bool AdjustRight);

inline RECT ToRECT(const TRect& r) { return {r.Left, r.Top, r.Right, r.Bottom}; }

}  // namespace qym::tree
