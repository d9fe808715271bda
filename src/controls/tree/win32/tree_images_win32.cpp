/*
 * Wraps common-control image lists and 32-bit bitmap sections for the tree, and adds pixel
 * blending and wide-text drawing on device contexts. A TImageList holds the system's list and, as
 * long as its images come in through Add one by one at the right size, a copy of their pixels for
 * Picture. LoadImagesFromResource refills a list through Reset and Add, while
 * BuildSystemCheckImages draws its images and uses AddMasked, which leaves no copies. The section
 * helpers build on one another, from Section32Info up to CreatePixelBitmap, which Add uses.
 */
#include "controls/tree/win32/tree_images_win32.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "controls/tree/base_data_tree.h"
#include "controls/tree/tree_globals.h"
#include "controls/tree/tree_text_tools.h"

namespace qym::tree {

namespace {

std::mutex& ImageLoading() {
  static std::mutex lock;
  return lock;
}

COLORREF ToColorRef(TColor c) { return static_cast<COLORREF>(ColorToRGB(c) & 0xFFFFFF); }

// The bitmap selected into a device context as a pixel surface.
TPixelSurface SurfaceOf(HDC dc) {
  HGDIOBJ bitmap = GetCurrentObject(dc, OBJ_BITMAP);
  DIBSECTION section{};
  // GetObjectW fills a whole DIBSECTION only for a section; a device-dependent bitmap gives a
  // smaller size and fails here.
  if (!bitmap || GetObjectW(bitmap, sizeof section, &section) != sizeof section || !section.dsBm.bmBits)
    throw EAssertionFailed("Alpha blending DC error: no bitmap available.");
  if (section.dsBmih.biBitCount != 32) throw EAssertionFailed("Alpha blending error: bitmap must use 32 bpp.");
  // GDI may still hold batched drawing; it must reach the pixels before they are read or written
  // directly.
  GdiFlush();
  return {static_cast<uint8_t*>(section.dsBm.bmBits), section.dsBmih.biWidth, section.dsBmih.biHeight};
}

}  // namespace

HMODULE TreeModule() {
  HMODULE module = nullptr;
  // This function's own address finds the module, be it program or DLL. The reference count stays
  // as it was, so the caller must not free the handle.
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&TreeModule), &module);
  return module;
}

// ---- Image lists ----

TImageList::TImageList(int width, int height, UINT flags) : flags_(flags) {
  handle_ = ImageList_Create(width, height, flags, 4, 4);
}

TImageList::~TImageList() {
  if (handle_) ImageList_Destroy(handle_);
}

int TImageList::Width() const {
  int w = 0, h = 0;
  ImageList_GetIconSize(handle_, &w, &h);
  return w;
}

int TImageList::Height() const {
  int w = 0, h = 0;
  ImageList_GetIconSize(handle_, &w, &h);
  return h;
}

int TImageList::Count() const { return ImageList_GetImageCount(handle_); }

TColor TImageList::BkColor() const {
  const COLORREF c = ImageList_GetBkColor(handle_);
  return c == CLR_NONE ? clNone : static_cast<TColor>(c);
}

void TImageList::SetBkColor(TColor color) {
  ImageList_SetBkColor(handle_, color == clNone ? CLR_NONE : ToColorRef(color));
}

int TImageList::AddMasked(HBITMAP bitmap, COLORREF maskColor) {
  // The bitmap's pixels are not copied, so Picture answers nullptr for every index from here on
  // until Reset.
  picturesComplete_ = false;
  pictures_.clear();
  return ImageList_AddMasked(handle_, bitmap, maskColor);
}

// The pointer leads into pictures_ and is good only until the next Add, AddMasked or Reset.
const TPixelImage* TImageList::Picture(int index) const {
  if (!picturesComplete_ || index < 0 || index >= static_cast<int>(pictures_.size())) return nullptr;
  return &pictures_[static_cast<size_t>(index)];
}

int TImageList::Add(const TPixelImage& image) {
  // The transparent colour goes into the mask and, for lists of 32-bit
  // colour that draw by alpha, into the alpha channel as well.
  TPixelImage shaped = image;
  const uint32_t transparent = ColorToPixel(image.TransparentColor & 0xFFFFFF);
  for (uint32_t& p : shaped.Pixels) {
    // Whatever alpha the picture had is dropped: 0x123456 becomes 0xFF123456, unless it is the
    // transparent colour, which stays at alpha 0.
    p &= 0xFFFFFF;
    if (!image.Transparent || p != transparent) p |= 0xFF000000u;
  }
  HBITMAP bitmap = CreatePixelBitmap(shaped);
  const int index = image.Transparent ? ImageList_AddMasked(handle_, bitmap, ToColorRef(image.TransparentColor))
                                      : ImageList_Add(handle_, bitmap, nullptr);
  DeleteObject(bitmap);
  // A copy counts only when its position equals the list's index, such as index 3 with three
  // copies held. A failed add (-1) or a picture of another size, which could be cut into several
  // images, drops all copies.
  if (picturesComplete_ && index == static_cast<int>(pictures_.size()) && shaped.Width == Width() &&
      shaped.Height == Height()) {
    pictures_.push_back(std::move(shaped));
  } else {
    picturesComplete_ = false;
    pictures_.clear();
  }
  return index;
}

// The old handle dies here, so a value taken from Handle() earlier must be fetched again.
void TImageList::Reset(int width, int height) {
  if (handle_) ImageList_Destroy(handle_);
  handle_ = ImageList_Create(width, height, flags_, 4, 4);
  pictures_.clear();
  picturesComplete_ = true;
}

BITMAPINFO Section32Info(int width, int height) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  return info;
}

HBITMAP CreateSection32(int width, int height, uint32_t** bits) {
  const BITMAPINFO info = Section32Info(width, height);
  void* pixels = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &pixels, nullptr, 0);
  *bits = bitmap ? static_cast<uint32_t*>(pixels) : nullptr;
  return bitmap;
}

HBITMAP CreatePixelBitmap(const TPixelImage& image) {
  uint32_t* bits = nullptr;
  HBITMAP bitmap = CreateSection32(image.Width, image.Height, &bits);
  // Rows of 32-bit pixels need no padding, so one straight copy fills the section; Pixels must not
  // exceed Width times Height.
  if (bits && !image.Pixels.empty()) std::copy(image.Pixels.begin(), image.Pixels.end(), bits);
  return bitmap;
}

TPixelImage ReadPixelBitmap(HBITMAP bitmap) {
  BITMAP description{};
  if (!bitmap || !GetObjectW(bitmap, sizeof description, &description)) return {};
  TPixelImage image(description.bmWidth, std::abs(description.bmHeight));
  BITMAPINFO info = Section32Info(image.Width, image.Height);
  HDC dc = GetDC(nullptr);
  const int rows = GetDIBits(dc, bitmap, 0, static_cast<UINT>(image.Height), image.Pixels.data(), &info, DIB_RGB_COLORS);
  ReleaseDC(nullptr, dc);
  if (rows != image.Height) return {};
  // GetDIBits gives no dependable alpha in the top byte, so it is cleared.
  for (uint32_t& p : image.Pixels) p &= 0xFFFFFF;
  return image;
}

void LoadImagesFromResource(TImageList& List, const std::string& Name, bool MapSystemColors) {
  std::lock_guard<std::mutex> lock(ImageLoading());
  TPixelImage strip;
  // Loading and splitting come before Reset, so a failure in either leaves the list as it was.
  TreePlatform().LoadPicture(Name, MapSystemColors, strip);
  const TImageStrip images = SplitImageStrip(strip, Name);
  List.Reset(images.Size, images.Size);
  for (const TPixelImage& image : images.Images) List.Add(image);
}

std::unique_ptr<TImageList> BuildSystemCheckImages(UINT ColorFlags, bool Flat) {
  const int width = GetSystemMetrics(SM_CXMENUCHECK) + 3;
  const int height = GetSystemMetrics(SM_CYMENUCHECK) + 3;
  auto list = std::make_unique<TImageList>(width, height, ColorFlags | ILC_MASK);
  list->SetBkColor(clWhite);
  const COLORREF red = RGB(255, 0, 0);
  TCustomImageList* copiedFrom = TreePlatform().CheckImages(Flat ? ckFlat : ckDarkCheck);
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  for (int index = 0; index < SystemCheckImageCount; ++index) {
    HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    HGDIOBJ old = SelectObject(dc, bitmap);
    RECT all{0, 0, width, height};
    // Red is the mask colour: what stays unpainted becomes transparent in AddMasked.
    HBRUSH brush = CreateSolidBrush(red);
    FillRect(dc, &all, brush);
    DeleteObject(brush);
    const TSystemCheckImage image = SystemCheckImageAt(index);
    if (image.Kind == TSystemCheckImage::ckCopied) {
      if (auto* source = dynamic_cast<TImageList*>(copiedFrom))
        ImageList_Draw(source->Handle(), image.CopiedIndex, dc, (width - source->Width()) / 2,
                       (height - source->Height()) / 2, ILD_TRANSPARENT);
    } else if (image.Kind != TSystemCheckImage::ckEmpty) {
      UINT state = image.Kind == TSystemCheckImage::ckRadio      ? DFCS_BUTTONRADIO
                   : image.Kind == TSystemCheckImage::ckCheckBox ? DFCS_BUTTONCHECK
                                                                : DFCS_BUTTON3STATE;
      if (image.Hot) state |= DFCS_HOT;
      if (image.Pushed) state |= DFCS_PUSHED;
      if (image.Inactive) state |= DFCS_INACTIVE;
      if (image.Checked) state |= DFCS_CHECKED;
      if (Flat) state |= DFCS_FLAT;
      // With a check mark of 15 by 15 the image is 18 by 18 and this frame, from 1, 2 to 16, 17,
      // is again 15 by 15.
      RECT r{1, 2, width - 2, height - 1};
      DrawFrameControl(dc, &r, DFC_BUTTON, state);
    }
    SelectObject(dc, old);
    // Added even when nothing was drawn, so that list positions keep matching index. The bitmap
    // has to be out of dc before the list can read it.
    list->AddMasked(bitmap, red);
    DeleteObject(bitmap);
  }
  DeleteDC(dc);
  ReleaseDC(nullptr, screen);
  return list;
}

// ---- Blending between device contexts ----

void AlphaBlend(HDC Source, HDC Target, const TRect& R, TPoint TargetPoint, TBlendMode Mode, int ConstantAlpha,
                int Bias) {
  // Leaves before the surfaces are fetched, so an empty area raises no error even with unsuitable
  // bitmaps.
  if (NormalizedRect(R).IsEmpty()) return;
  const TPixelSurface target = SurfaceOf(Target);
  const TPixelSurface source = Mode == bmConstantAlphaAndColor ? TPixelSurface{} : SurfaceOf(Source);
  AlphaBlendPixels(source, target, R, TargetPoint, Mode, ConstantAlpha, Bias);
}

// ---- Wide text ----

void DrawWideText(HDC DC, const wchar_t* Text, int Length, RECT& Rect, UINT Format, bool AdjustRight) {
  TEXTMETRICW metrics{};
  GetTextMetricsW(DC, &metrics);
  const int lineHeight = metrics.tmHeight;
  // wchar_t and char16_t are both 16 bits wide on Windows, so the offsets SplitTextLines gives
  // count equally in Text.
  const std::u16string text(reinterpret_cast<const char16_t*>(Text), static_cast<size_t>(std::max(Length, 0)));
  UINT options = (Format & DT_NOCLIP) ? 0 : ETO_CLIPPED;
  if (Format & DT_RTLREADING) options |= ETO_RTLREADING;
  UINT align = TA_LEFT;
  int x = Rect.left;
  if (Format & DT_RIGHT) {
    align = TA_RIGHT;
    x = Rect.right;
  } else if (Format & DT_CENTER) {
    align = TA_CENTER;
    x = (Rect.left + Rect.right) / 2;
  }
  // Centring reckons with one line: a height of 20 and a line of 16 give an offset of 2.
  int y = (Format & DT_VCENTER) ? (Rect.top + Rect.bottom - lineHeight) / 2 : Rect.top;
  const bool measure = (Format & DT_CALCRECT) != 0;
  const UINT oldAlign = SetTextAlign(DC, align);
  std::vector<TTextLine> lines;
  if (Format & DT_SINGLELINE)
    lines.push_back({0, text.size()});
  else
    lines = SplitTextLines(text);
  int widest = 0;
  int bottom = y;
  for (const TTextLine& line : lines) {
    // Lines starting below the rectangle are not drawn, but measuring must go through them all.
    if (!measure && !(Format & DT_SINGLELINE) && y >= Rect.bottom) break;
    const wchar_t* start = Text + line.Start;
    const int count = static_cast<int>(line.Length);
    SIZE size{};
    GetTextExtentPoint32W(DC, start, count, &size);
    widest = std::max(widest, static_cast<int>(size.cx));
    if (!measure) {
      RECT clip = Rect;
      if (!(Format & DT_SINGLELINE)) {
        clip.top = y;
        clip.bottom = y + lineHeight;
      }
      ExtTextOutW(DC, x, y, options, &clip, start, static_cast<UINT>(count), nullptr);
    }
    y += lineHeight;
    bottom = y;
  }
  SetTextAlign(DC, oldAlign);
  if (measure) {
    Rect.bottom = bottom;
    if (AdjustRight) Rect.right = Rect.left + widest;
  }
}

}  // namespace qym::tree
