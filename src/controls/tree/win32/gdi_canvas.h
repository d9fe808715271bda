// The tree's drawing surface on GDI: a device context (the window's, a
// printing target's) or an off-screen row bitmap of 32-bit pixels that
// pictures and blends are written into directly.
#pragma once

#include <windows.h>
#include <uxtheme.h>

#include <map>
#include <memory>
#include <tuple>

#include "controls/tree/tree_canvas.h"

namespace qym::tree {

// What the surfaces of one tree share: its fonts, its line brush and the
// visual-style handles it opened.
class TGdiResources {
 public:
  TGdiResources() = default;
  ~TGdiResources();
  TGdiResources(const TGdiResources&) = delete;
  TGdiResources& operator=(const TGdiResources&) = delete;

  HFONT Font(const TDTFont& font);
  HBRUSH PatternBrush(const TLinePattern& pattern);
  // Visual-style handles (nullptr while themes are not used).
  HTHEME Theme(TThemeClass theme) const {
    return theme == tcTreeView ? treeTheme_ : theme == tcHeader ? headerTheme_ : buttonTheme_;
  }
  void OpenThemes(HWND window);
  void CloseThemes();
  void DeleteLineBrush();
  // A part of the visual style drawn once at a size, with its alpha
  // recovered (drawn over black and over white); nullptr without themes.
  const TPixelImage* ThemePicture(TThemeClass theme, int part, int state, int width, int height);

 private:
  using ThemeKey = std::tuple<int, int, int, int, int>;
  std::map<ThemeKey, TPixelImage> themePictures_;
  using FontKey = std::tuple<int32_t, std::string, uint8_t, uint8_t>;
  std::map<FontKey, HFONT> fonts_;
  HBRUSH lineBrush_ = nullptr;
  TLinePattern linePattern_;
  HTHEME treeTheme_ = nullptr;
  HTHEME buttonTheme_ = nullptr;
  HTHEME headerTheme_ = nullptr;
};

class TGdiCanvas : public ITreeCanvas {
 public:
  // A surface over a device context the caller keeps; pixels, when given,
  // are the 32-bit section selected into it.
  TGdiCanvas(HDC dc, TGdiResources& resources, const TPixelSurface* pixels = nullptr);
  ~TGdiCanvas() override;
  TGdiCanvas(const TGdiCanvas&) = delete;
  TGdiCanvas& operator=(const TGdiCanvas&) = delete;

  HDC Handle() const { return dc_; }
  void SetPixels(const TPixelSurface* pixels);
  void SetOrigin(TPoint origin);

  void SetFont(const TDTFont& font) override;
  const TDTFont& Font() const override { return font_; }
  TSize TextExtent(std::u16string_view text) override;
  int TextMetricHeight() override;
  void SetTextBackground(bool opaque, TColor brush) override;
  int DrawFormattedText(std::u16string_view text, TRect& r, uint32_t format) override;
  void FillRect(const TRect& r, TColor color) override;
  void RoundRect(const TRect& r, TColor brush, TColor pen, int radius) override;
  void FrameRect(const TRect& r, TColor color) override;
  void DrawFocusRect(const TRect& r) override;
  void Polygon(const TPoint* points, int count, TColor brush) override;
  void FillPattern(const TRect& r, const TLinePattern& pattern, TColor lineColor, TColor backColor) override;
  void SetBrushOrigin(TPoint origin) override;
  void SetClipRect(const TRect* r) override;
  void DrawImage(const TCustomImageList& list, int index, int x, int y, const TImageDrawStyle& style) override;
  void DrawPixelImage(const TPixelImage& image, const TRect& source, int x, int y) override;
  bool DrawThemePart(TThemeClass theme, int part, int state, const TRect& r) override;
  bool BlendRect(const TRect& r, TColor color, int alpha) override;
  void DrawEdge(const TRect& r, uint32_t edge, uint32_t flags) override;
  std::unique_ptr<ITreeBitmap> CreateBitmap(int width, int height, bool pixels32) override;
  void CopyBitmap(ITreeBitmap& bitmap, int destX, int destY, int width, int height, int srcX, int srcY) override;

 private:
  // A rectangle of the surface's coordinates in its pixels.
  TRect ToDevice(const TRect& r) const { return r.Offset(-origin_.X, -origin_.Y); }
  // Lays a picture with alpha (0 to 255 in the top byte) over the pixels at
  // (x, y), within the bitmap and the clip.
  void Composite(const TPixelImage& picture, int x, int y);

  HDC dc_;
  TGdiResources& resources_;
  TPixelSurface pixels_{};
  bool hasPixels_ = false;
  TPoint origin_;
  TDTFont font_;
  bool fontSelected_ = false;
  HGDIOBJ oldFont_ = nullptr;
  TRect clip_;  // device pixels
  bool clipped_ = false;
  int savedState_ = 0;
};

// An off-screen bitmap of 32-bit pixels with its own device context.
class TGdiBitmap : public ITreeBitmap {
 public:
  TGdiBitmap(HDC reference, TGdiResources& resources, int width, int height);
  ~TGdiBitmap() override;
  TGdiBitmap(const TGdiBitmap&) = delete;
  TGdiBitmap& operator=(const TGdiBitmap&) = delete;

  ITreeCanvas& Canvas() override { return *canvas_; }
  int Width() const override { return width_; }
  int Height() const override { return height_; }
  void SetSize(int width, int height) override;
  void SetWindowOrigin(TPoint origin) override;
  HDC Handle() const { return dc_; }
  HBITMAP Bitmap() const { return bitmap_; }
  // The bitmap's pixels (32 bits each, top-down).
  const TPixelSurface& Pixels() const { return pixels_; }

 private:
  HDC dc_;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ oldBitmap_ = nullptr;
  TPixelSurface pixels_{};
  int width_ = 0;
  int height_ = 0;
  std::unique_ptr<TGdiCanvas> canvas_;
};

}  // namespace qym::tree
