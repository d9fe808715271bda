/*
 * Draws text, shapes, pictures and theme parts on a device context, and writes straight into
 * 32-bit pixels when the target is one of the bitmaps made here. TGdiResources caches fonts, one
 * pattern brush and theme pictures; canvases hold it by reference, so it has to outlive them. A
 * TGdiBitmap owns a memory context with a canvas on it and hands its pixel rows over through
 * SetPixels, while a canvas without pixels uses plain GDI calls. GDI may delay its drawing, so
 * GdiFlush comes before pixels are touched. Direct writes bypass the context, so origin and clip
 * are kept in members too.
 */
#include "controls/tree/win32/gdi_canvas.h"

#include <vssym32.h>

#include <algorithm>
#include <vector>

#include "base/text_convert.h"
#include "base/win32/system_calls.h"
#include "controls/tree/tree_images.h"
#include "controls/tree/win32/tree_images_win32.h"

namespace qym::tree {

namespace {

// The mask clears the top byte, which GDI would otherwise read as a marker for another kind of
// colour value.
COLORREF Rgb(TColor c) { return static_cast<COLORREF>(ColorToRGB(c) & 0xFFFFFF); }

// Relies on wchar_t having 16 bits, as it does on Windows. A view need not end in a null, so the
// text calls pass its length along; CreateFontW takes none, but there the view is made from a
// std::u16string, which is terminated.
const wchar_t* W(std::u16string_view s) { return reinterpret_cast<const wchar_t*>(s.data()); }

}  // namespace

// ---- Shared resources ----

TGdiResources::~TGdiResources() {
  // GDI objects should not be deleted while selected into a context, so the canvases have to be
  // gone before this runs.
  for (auto& [key, font] : fonts_) DeleteObject(font);
  DeleteLineBrush();
  CloseThemes();
}

// The cache owns the handle, so callers must not delete it. Colour is not part of the key: it is
// set when text is drawn, and fonts differing only in colour share a handle.
HFONT TGdiResources::Font(const TDTFont& font) {
  const FontKey key{font.Height, font.Name, font.Style, font.Pitch};
  auto found = fonts_.find(key);
  if (found != fonts_.end()) return found->second;
  const std::u16string name = UTF8ToWideString(font.Name);
  HFONT handle = CreateFontW(font.Height, 0, 0, 0, (font.Style & fsBold) ? FW_BOLD : FW_NORMAL,
                             (font.Style & fsItalic) ? TRUE : FALSE, (font.Style & fsUnderline) ? TRUE : FALSE,
                             (font.Style & fsStrikeOut) ? TRUE : FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                             CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, font.Pitch, W(name));
  fonts_[key] = handle;
  return handle;
}

// Only the last pattern is kept. The handle is good until a different pattern is asked for, which
// deletes it, so callers should not hold on to it.
HBRUSH TGdiResources::PatternBrush(const TLinePattern& pattern) {
  if (lineBrush_ && pattern.Rows == linePattern_.Rows && pattern.Count == linePattern_.Count) return lineBrush_;
  DeleteLineBrush();
  // An 8 by 8 monochrome bitmap; rows are words. Fewer than eight rows
  // repeat.
  WORD rows[8];
  // With a Count of 2 the eight rows become 0, 1, 0, 1 and so on. The max keeps a Count of zero
  // from dividing by zero; row 0 is then used throughout.
  for (int i = 0; i < 8; ++i) rows[i] = pattern.Rows[static_cast<size_t>(i % std::max(1, pattern.Count))];
  HBITMAP bitmap = CreateBitmap(8, 8, 1, 1, rows);
  lineBrush_ = CreatePatternBrush(bitmap);
  // The brush keeps its own copy of the bitmap, so this one can go at once.
  DeleteObject(bitmap);
  linePattern_ = pattern;
  return lineBrush_;
}

void TGdiResources::DeleteLineBrush() {
  if (lineBrush_) DeleteObject(lineBrush_);
  lineBrush_ = nullptr;
}

// Closing first lets this be called again, for instance after a theme change, without losing the
// old handles. A handle is null when theming is off; ThemePicture and DrawThemePart then decline.
void TGdiResources::OpenThemes(HWND window) {
  CloseThemes();
  treeTheme_ = OpenThemeData(window, L"TREEVIEW");
  buttonTheme_ = OpenThemeData(window, L"BUTTON");
  headerTheme_ = OpenThemeData(window, L"HEADER");
}

void TGdiResources::CloseThemes() {
  if (treeTheme_) CloseThemeData(treeTheme_);
  if (buttonTheme_) CloseThemeData(buttonTheme_);
  if (headerTheme_) CloseThemeData(headerTheme_);
  treeTheme_ = buttonTheme_ = headerTheme_ = nullptr;
  // The cached pictures were drawn with the handles just closed and would show the old theme.
  themePictures_.clear();
}

// Recovers a theme part with its transparency by drawing it twice, and caches it by part, state
// and size. The pointer leads into the cache, so it must not be kept past CloseThemes, which
// clears it.
const TPixelImage* TGdiResources::ThemePicture(TThemeClass theme, int part, int state, int width, int height) {
  HTHEME handle = Theme(theme);
  if (!handle || width <= 0 || height <= 0) return nullptr;
  const ThemeKey key{theme, part, state, width, height};
  auto found = themePictures_.find(key);
  if (found != themePictures_.end()) return &found->second;
  // Over black a pixel shows alpha * colour, over white that plus
  // (1 - alpha) * 255: both together give alpha and colour.
  TPixelImage drawn[2] = {TPixelImage(width, height, 0x000000), TPixelImage(width, height, 0xFFFFFF)};
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  for (TPixelImage& image : drawn) {
    HBITMAP bitmap = CreatePixelBitmap(image);
    HGDIOBJ old = SelectObject(dc, bitmap);
    const RECT r{0, 0, width, height};
    DrawThemeBackground(handle, dc, part, state, &r, nullptr);
    // The bitmap has to leave the context before its bits are read and before it is deleted.
    SelectObject(dc, old);
    image = ReadPixelBitmap(bitmap);
    DeleteObject(bitmap);
  }
  DeleteDC(dc);
  ReleaseDC(nullptr, screen);
  TPixelImage picture(width, height);
  if (!drawn[0].Empty() && !drawn[1].Empty()) {
    for (size_t i = 0; i < picture.Pixels.size(); ++i) {
      const uint32_t b = drawn[0].Pixels[i], w = drawn[1].Pixels[i];
      // The smallest alpha of the three channels is taken. For colour 200 at alpha 128, black
      // shows 100 and white 227; the difference of 127 gives 255 - 127 = 128.
      int alpha = 255;
      for (int shift = 0; shift < 24; shift += 8)
        alpha = std::min(alpha, 255 - static_cast<int>(((w >> shift) & 0xFF) - ((b >> shift) & 0xFF)));
      alpha = std::clamp(alpha, 0, 255);
      uint32_t p = static_cast<uint32_t>(alpha) << 24;
      // Divides the alpha back out of the pixel over black: 100 * 255 / 128 gives 199, close to
      // the 200 drawn, and the cap at 255 absorbs rounding. A fully transparent pixel has no
      // colour to recover and would divide by zero.
      if (alpha > 0)
        for (int shift = 0; shift < 24; shift += 8)
          p |= static_cast<uint32_t>(std::min(255, static_cast<int>((b >> shift) & 0xFF) * 255 / alpha)) << shift;
      picture.Pixels[i] = p;
    }
  }
  return &(themePictures_[key] = std::move(picture));
}

// ---- Canvas ----

TGdiCanvas::TGdiCanvas(HDC dc, TGdiResources& resources, const TPixelSurface* pixels)
    : dc_(dc), resources_(resources) {
  // The destructor restores this state, so fonts, clip, origin and colours set through the canvas
  // do not stay behind in the caller's context.
  savedState_ = SaveDC(dc_);
  SetPixels(pixels);
  SetBkMode(dc_, TRANSPARENT);
}

TGdiCanvas::~TGdiCanvas() {
  if (savedState_) RestoreDC(dc_, savedState_);
}

// Copies the description of the surface, not its pixels. It has to be called again when the bitmap
// is replaced, as TGdiBitmap::SetSize does. A surface without bits counts as none, which turns the
// direct drawing off.
void TGdiCanvas::SetPixels(const TPixelSurface* pixels) {
  hasPixels_ = pixels && pixels->Bits;
  pixels_ = hasPixels_ ? *pixels : TPixelSurface{};
}

// With an origin of x 100, logical x 130 lands on pixel 30. GDI does this through the context;
// Composite and DrawPixelImage subtract origin_ themselves.
void TGdiCanvas::SetOrigin(TPoint origin) {
  origin_ = origin;
  SetWindowOrgEx(dc_, origin.X, origin.Y, nullptr);
}

void TGdiCanvas::SetFont(const TDTFont& font) {
  // Colour is left out of the comparison because DrawFormattedText reads it from font_. That is
  // why font_ is stored before the early return below.
  const bool sameFace = fontSelected_ && font.Height == font_.Height && font.Name == font_.Name &&
                        font.Style == font_.Style && font.Pitch == font_.Pitch;
  font_ = font;
  if (sameFace) return;
  SelectObject(dc_, resources_.Font(font));
  fontSelected_ = true;
}

TSize TGdiCanvas::TextExtent(std::u16string_view text) {
  // Until a font is selected the context would measure with its own default, so the canvas's font
  // goes in first.
  if (!fontSelected_) SetFont(font_);
  SIZE size{};
  GetTextExtentPoint32W(dc_, W(text), static_cast<int>(text.size()), &size);
  return {static_cast<int>(size.cx), static_cast<int>(size.cy)};
}

int TGdiCanvas::TextMetricHeight() {
  if (!fontSelected_) SetFont(font_);
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc_, &metrics);
  return metrics.tmHeight;
}

void TGdiCanvas::SetTextBackground(bool opaque, TColor brush) {
  SetBkMode(dc_, opaque ? OPAQUE : TRANSPARENT);
  if (opaque) SetBkColor(dc_, Rgb(brush));
}

int TGdiCanvas::DrawFormattedText(std::u16string_view text, TRect& r, uint32_t format) {
  if (!fontSelected_) SetFont(font_);
  SetTextColor(dc_, Rgb(font_.Color));
  RECT rect = ToRECT(r);
  const int height = DrawTextW(dc_, W(text), static_cast<int>(text.size()), &rect, format);
  // With DT_CALCRECT nothing is drawn and the measured rectangle goes back to the caller;
  // otherwise r stays as it was.
  if (format & DT_CALCRECT) r = {rect.left, rect.top, rect.right, rect.bottom};
  return height;
}

void TGdiCanvas::FillRect(const TRect& r, TColor color) {
  if (r.IsEmpty()) return;
  const RECT rect = ToRECT(r);
  // The stock DC brush takes its colour from the context, so no brush has to be created and
  // deleted for each fill.
  SetDCBrushColor(dc_, Rgb(color));
  ::FillRect(dc_, &rect, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
}

void TGdiCanvas::RoundRect(const TRect& r, TColor brush, TColor pen, int radius) {
  HGDIOBJ oldBrush = SelectObject(dc_, GetStockObject(DC_BRUSH));
  HGDIOBJ oldPen = SelectObject(dc_, GetStockObject(pen == clNone ? NULL_PEN : DC_PEN));
  SetDCBrushColor(dc_, Rgb(brush));
  if (pen != clNone) SetDCPenColor(dc_, Rgb(pen));
  // GDI takes the width and height of the corner's ellipse, so a radius of 6 here curves over 3
  // pixels at each corner.
  if (radius > 0)
    ::RoundRect(dc_, r.Left, r.Top, r.Right, r.Bottom, radius, radius);
  else
    ::Rectangle(dc_, r.Left, r.Top, r.Right, r.Bottom);
  SelectObject(dc_, oldPen);
  SelectObject(dc_, oldBrush);
}

void TGdiCanvas::FrameRect(const TRect& r, TColor color) {
  const RECT rect = ToRECT(r);
  SetDCBrushColor(dc_, Rgb(color));
  ::FrameRect(dc_, &rect, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
}

void TGdiCanvas::DrawFocusRect(const TRect& r) {
  const RECT rect = ToRECT(r);
  // The focus frame is XORed onto the target in the context's two colours: white inverts a pixel
  // and black leaves it alone. Colours left over from drawing text would tint the dots, so they
  // are swapped for the call and put back.
  const COLORREF text = SetTextColor(dc_, RGB(255, 255, 255));
  const COLORREF back = SetBkColor(dc_, RGB(0, 0, 0));
  ::DrawFocusRect(dc_, &rect);
  SetTextColor(dc_, text);
  SetBkColor(dc_, back);
}

// Filled without an outline; GDI joins the last point to the first by itself.
void TGdiCanvas::Polygon(const TPoint* points, int count, TColor brush) {
  std::vector<POINT> pts;
  for (int i = 0; i < count; ++i) pts.push_back({points[i].X, points[i].Y});
  HGDIOBJ oldBrush = SelectObject(dc_, GetStockObject(DC_BRUSH));
  HGDIOBJ oldPen = SelectObject(dc_, GetStockObject(NULL_PEN));
  SetDCBrushColor(dc_, Rgb(brush));
  ::Polygon(dc_, pts.data(), count);
  SelectObject(dc_, oldPen);
  SelectObject(dc_, oldBrush);
}

void TGdiCanvas::FillPattern(const TRect& r, const TLinePattern& pattern, TColor lineColor, TColor backColor) {
  const RECT rect = ToRECT(r);
  // A monochrome pattern: clear bits take the text colour, set bits the
  // background colour.
  const COLORREF text = SetTextColor(dc_, Rgb(lineColor));
  const COLORREF back = SetBkColor(dc_, Rgb(backColor));
  ::FillRect(dc_, &rect, resources_.PatternBrush(pattern));
  SetTextColor(dc_, text);
  SetBkColor(dc_, back);
}

// Pattern brushes are aligned to this point, in device coordinates, so dotted lines drawn in
// pieces join up only when it is chosen to match.
void TGdiCanvas::SetBrushOrigin(TPoint origin) { SetBrushOrgEx(dc_, origin.X, origin.Y, nullptr); }

void TGdiCanvas::SetClipRect(const TRect* r) {
  if (!r) {
    SelectClipRgn(dc_, nullptr);
    clipped_ = false;
    return;
  }
  // Clip regions are in device coordinates, hence the conversion. The clip stays on those pixels
  // if the origin changes later. Composite, DrawPixelImage and BlendRect read clip_ because the
  // context's clip does not bind them.
  clip_ = ToDevice(*r);
  clipped_ = true;
  HRGN region = CreateRectRgn(clip_.Left, clip_.Top, clip_.Right, clip_.Bottom);
  SelectClipRgn(dc_, region);
  // SelectClipRgn works with a copy, so the region can be deleted here.
  DeleteObject(region);
}

// Lays a picture with alpha over the bitmap's pixels. It needs a pixel surface, so both callers
// check hasPixels_ first. The target is cut to the picture, the surface and the clip, which keeps
// the indexes below within both pixel arrays.
void TGdiCanvas::Composite(const TPixelImage& picture, int x, int y) {
  GdiFlush();
  TRect target = IntersectRects(ToDevice({x, y, x + picture.Width, y + picture.Height}),
                                {0, 0, pixels_.Width, pixels_.Rows()});
  if (clipped_) target = IntersectRects(target, clip_);
  // The picture's top left corner in device pixels, which may be negative; subtracting it turns a
  // target position into a source one.
  const int dx = x - origin_.X, dy = y - origin_.Y;
  for (int ty = target.Top; ty < target.Bottom; ++ty) {
    auto* row = reinterpret_cast<uint32_t*>(pixels_.Row(ty));
    const uint32_t* source = &picture.Pixels[static_cast<size_t>(ty - dy) * static_cast<size_t>(picture.Width)];
    for (int tx = target.Left; tx < target.Right; ++tx) {
      const uint32_t s = source[tx - dx];
      const uint32_t a = s >> 24;
      if (a == 0) continue;
      if (a == 255) {
        row[tx] = s & 0xFFFFFF;
        continue;
      }
      const uint32_t d = row[tx];
      uint32_t out = 0;
      for (int shift = 0; shift < 24; shift += 8) {
        const uint32_t sc = (s >> shift) & 0xFF, dc = (d >> shift) & 0xFF;
        // Colour 200 at alpha 128 over 100 gives (200 * 128 + 100 * 127) / 255 = 150. The colours
        // are not multiplied by alpha beforehand, as ThemePicture divides it out.
        out |= ((sc * a + dc * (255 - a)) / 255) << shift;
      }
      row[tx] = out;
    }
  }
}

void TGdiCanvas::DrawImage(const TCustomImageList& list, int index, int x, int y, const TImageDrawStyle& style) {
  const auto* images = dynamic_cast<const TImageList*>(&list);
  // Other kinds of image list have no handle to draw from and are skipped, as is a negative index.
  if (!images || index < 0) return;
  // Plain drawing into a row of pixels: straight from the list's copy.
  if (hasPixels_ && style.Enabled && (style.Style & ~ILD_TRANSPARENT) == 0)
    if (const TPixelImage* picture = images->Picture(index)) {
      Composite(*picture, x, y);
      return;
    }
  const COLORREF back = style.BkColor == clNone ? CLR_NONE : ImageListColor(style.BkColor);
  COLORREF fore = style.BlendColor == clNone ? CLR_NONE : ImageListColor(style.BlendColor);
  UINT drawStyle = style.Style;
  if (!style.Enabled) {
    // Greyed: half blended with the given colour.
    drawStyle |= ILD_BLEND50;
    if (fore == CLR_NONE) fore = Rgb(clBtnShadow);
  }
  ImageList_DrawEx(images->Handle(), index, dc_, x, y, 0, 0, back, fore, drawStyle);
}

void TGdiCanvas::DrawPixelImage(const TPixelImage& image, const TRect& source, int x, int y) {
  if (image.Empty()) return;
  const TRect src = IntersectRects(source, {0, 0, image.Width, image.Height});
  if (src.IsEmpty()) return;
  // Pixels hold red in the high byte while GDI colours hold it in the low one, so the transparent
  // colour is converted for the comparison below. TransparentBlt further down takes it in GDI's
  // order.
  const uint32_t transparent = ColorToPixel(image.TransparentColor & 0xFFFFFF);
  // Cutting the source moves the target along: a source starting at -3 is cut to 0, and x grows by
  // 3, so the rest stays in place.
  x += src.Left - source.Left;
  y += src.Top - source.Top;
  if (hasPixels_) {
    // Straight into the bitmap's pixels, within its bounds and the clip.
    GdiFlush();
    TRect target = IntersectRects(ToDevice({x, y, x + src.Width(), y + src.Height()}),
                                  {0, 0, pixels_.Width, pixels_.Rows()});
    if (clipped_) target = IntersectRects(target, clip_);
    const TPoint device{x - origin_.X, y - origin_.Y};
    for (int ty = target.Top; ty < target.Bottom; ++ty) {
      auto* row = reinterpret_cast<uint32_t*>(pixels_.Row(ty));
      for (int tx = target.Left; tx < target.Right; ++tx) {
        const uint32_t p = image.At(src.Left + tx - device.X, src.Top + ty - device.Y) & 0xFFFFFF;
        if (image.Transparent && p == transparent) continue;
        row[tx] = p;
      }
    }
    return;
  }
  HBITMAP bitmap = CreatePixelBitmap(image);
  HDC memory = CreateCompatibleDC(dc_);
  HGDIOBJ old = SelectObject(memory, bitmap);
  bool drawn = false;
  if (image.Transparent) {
    try {
      drawn = BlendCalls().TransparentBlt(dc_, x, y, src.Width(), src.Height(), memory, src.Left, src.Top,
                                          src.Width(), src.Height(), Rgb(image.TransparentColor)) != FALSE;
    } catch (const ESystemLibraryMissing&) {
      // Without the blending library the picture is drawn whole.
    }
  }
  // Also reached when TransparentBlt reports failure, so the picture appears in any case, if
  // without its transparency.
  if (!drawn) BitBlt(dc_, x, y, src.Width(), src.Height(), memory, src.Left, src.Top, SRCCOPY);
  SelectObject(memory, old);
  DeleteDC(memory);
  DeleteObject(bitmap);
}

// False means that nothing was drawn, so the caller can draw the part itself. On a pixel surface
// the cached picture is laid over; otherwise the theme draws on the context directly.
bool TGdiCanvas::DrawThemePart(TThemeClass theme, int part, int state, const TRect& r) {
  HTHEME handle = resources_.Theme(theme);
  if (!handle) return false;
  if (hasPixels_)
    if (const TPixelImage* picture = resources_.ThemePicture(theme, part, state, r.Width(), r.Height())) {
      Composite(*picture, r.Left, r.Top);
      return true;
    }
  const RECT rect = ToRECT(r);
  return SUCCEEDED(DrawThemeBackground(handle, dc_, part, state, &rect, nullptr));
}

void TGdiCanvas::DrawEdge(const TRect& r, uint32_t edge, uint32_t flags) {
  RECT rect = ToRECT(r);
  ::DrawEdge(dc_, &rect, edge, flags);
}

// False means this canvas has no pixels to blend into and the caller needs another way. A
// rectangle entirely outside the surface counts as done.
bool TGdiCanvas::BlendRect(const TRect& r, TColor color, int alpha) {
  if (!hasPixels_) return false;
  GdiFlush();
  const TRect device = IntersectRects(ToDevice(r), {0, 0, pixels_.Width, pixels_.Rows()});
  if (device.IsEmpty()) return true;
  AlphaBlendPixels({}, pixels_, clipped_ ? IntersectRects(device, clip_) : device, {}, bmConstantAlphaAndColor,
                   alpha, static_cast<int>(ColorToRGB(color) & 0xFFFFFF));
  return true;
}

std::unique_ptr<ITreeBitmap> TGdiCanvas::CreateBitmap(int width, int height, bool) {
  // Rows are always composed in 32-bit pixels: pictures and blends go
  // straight into them.
  auto bitmap = std::make_unique<TGdiBitmap>(dc_, resources_, width, height);
  // The new canvas starts with the same font, so text measured on this one fits there.
  bitmap->Canvas().SetFont(font_);
  return bitmap;
}

void TGdiCanvas::CopyBitmap(ITreeBitmap& bitmap, int destX, int destY, int width, int height, int srcX, int srcY) {
  // The cast is unchecked: only bitmaps made by CreateBitmap of this class may be passed in. The
  // source position is in that bitmap's logical coordinates, so its window origin counts.
  auto& source = static_cast<TGdiBitmap&>(bitmap);
  BitBlt(dc_, destX, destY, width, height, source.Handle(), srcX, srcY, SRCCOPY);
}

// ---- Bitmaps ----

TGdiBitmap::TGdiBitmap(HDC reference, TGdiResources& resources, int width, int height)
    : dc_(CreateCompatibleDC(reference)) {
  // The canvas saves the context's state when it is made, so dc_ must exist already. It has no
  // pixels until SetSize passes them on.
  canvas_ = std::make_unique<TGdiCanvas>(dc_, resources);
  SetSize(width, height);
}

TGdiBitmap::~TGdiBitmap() {
  // The canvas goes first because its destructor restores the context, which must still exist. The
  // bitmap is then deselected before it is deleted, and the context goes last.
  canvas_.reset();
  if (oldBitmap_) SelectObject(dc_, oldBitmap_);
  if (bitmap_) DeleteObject(bitmap_);
  DeleteDC(dc_);
}

void TGdiBitmap::SetSize(int width, int height) {
  // An unchanged size keeps the bitmap and its contents. If an earlier attempt to make the bitmap
  // failed, the same size is tried again.
  if (width == width_ && height == height_ && (bitmap_ || width <= 0 || height <= 0)) return;
  width_ = width;
  height_ = height;
  if (oldBitmap_) SelectObject(dc_, oldBitmap_);
  oldBitmap_ = nullptr;
  if (bitmap_) DeleteObject(bitmap_);
  bitmap_ = nullptr;
  pixels_ = {};
  if (width > 0 && height > 0) {
    uint32_t* bits = nullptr;
    bitmap_ = CreateSection32(width, height, &bits);
    if (bitmap_) {
      oldBitmap_ = SelectObject(dc_, bitmap_);
      pixels_ = {reinterpret_cast<uint8_t*>(bits), width, -height};
    }
  }
  // Runs for an empty or failed bitmap too: the null bits make the canvas drop its pointer to the
  // section deleted above.
  canvas_->SetPixels(&pixels_);
}

void TGdiBitmap::SetWindowOrigin(TPoint origin) { canvas_->SetOrigin(origin); }

}  // namespace qym::tree
