// A drawing surface for the painting tests: it records every drawing call
// with its coordinates as the target sees them (row bitmaps are placed where
// they are copied), measures text at a fixed width per code unit; a fake
// image list that only has sizes, and a platform that hands out such lists.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "controls/tree/base_data_tree.h"
#include "controls/tree/tree_globals.h"

namespace qym::tree::testing {

constexpr int kCharWidth = 6;
constexpr int kCharHeight = 13;

struct DrawCall {
  DrawCall(std::string what, TRect rect = {}, TColor color = 0) : What(std::move(what)), Rect(rect), Color(color) {}
  std::string What;     // "fill", "roundrect", "frame", "focus", "polygon", "pattern", "image", "picture",
                        // "text", "blend", "theme", "edge"
  TRect Rect;           // where, in target coordinates
  TColor Color = 0;     // fill or brush colour, text colour
  TColor Pen = 0;       // outline colour
  int Index = -1;       // image index, theme state
  uint32_t Flags = 0;   // text format or image style; edge flags
  TRect Clip;           // the clip rectangle in effect (empty: none)
  std::u16string Text;  // text drawn
  TImageDrawStyle Style;
  const TCustomImageList* List = nullptr;
  const TPixelImage* Picture = nullptr;
  TRect Source;  // the part of the picture drawn
};

class FakeImageList : public TCustomImageList {
 public:
  FakeImageList(int width, int height, int count) : width_(width), height_(height), count_(count) {}
  int Width() const override { return width_; }
  int Height() const override { return height_; }
  int Count() const override { return count_; }

 private:
  int width_, height_, count_;
};

// A platform whose check and utility image lists are a test's (none
// unless set); install it with SetTreePlatform for the test's length.
struct FakeTreePlatform : ITreePlatform {
  uint32_t RegisterFormatName(std::string_view) override { return 0xC000; }
  std::string FormatName(uint32_t) override { return {}; }
  bool OleInitialize() override { return false; }
  void OleUninitialize() override {}
  void TimeBeginPeriod(unsigned) override {}
  void TimeEndPeriod(unsigned) override {}
  void GetPlatformVersion(bool& nt, unsigned& major, unsigned& minor) override {
    nt = true;
    major = 10;
    minor = 0;
  }
  TCustomImageList* CheckImages(int) override { return checks; }
  TCustomImageList* UtilityImages() override { return utilities; }
  TCustomImageList* checks = nullptr;
  TCustomImageList* utilities = nullptr;
};

class RecordingCanvas;

// A row bitmap: its calls go to the target's record once copied.
class RecordingBitmap : public ITreeBitmap {
 public:
  RecordingBitmap(RecordingCanvas& owner, int width, int height, bool pixels32);
  ITreeCanvas& Canvas() override;
  int Width() const override { return width_; }
  int Height() const override { return height_; }
  void SetSize(int width, int height) override {
    width_ = width;
    height_ = height;
  }
  void SetWindowOrigin(TPoint origin) override;

  std::unique_ptr<RecordingCanvas> canvas_;
  int width_, height_;
  bool pixels32_;
};

class RecordingCanvas : public ITreeCanvas {
 public:
  void SetFont(const TDTFont& font) override { font_ = font; }
  const TDTFont& Font() const override { return font_; }
  TSize TextExtent(std::u16string_view text) override {
    return {static_cast<int>(text.size()) * kCharWidth, kCharHeight};
  }
  int TextMetricHeight() override { return kCharHeight; }
  void SetTextBackground(bool, TColor) override {}
  int DrawFormattedText(std::u16string_view text, TRect& r, uint32_t format) override {
    if (format & DT_CALCRECT_FLAG) {
      // Word-wrapped measuring: as many lines as the width needs.
      const int perLine = std::max(1, r.Width() / kCharWidth);
      const int lines = std::max<int>(1, (static_cast<int>(text.size()) + perLine - 1) / perLine);
      r.Bottom = r.Top + lines * kCharHeight;
      return lines * kCharHeight;
    }
    DrawCall c{"text", Map(r), font_.Color};
    c.Flags = format;
    c.Text = std::u16string(text);
    Add(c);
    return kCharHeight;
  }
  void FillRect(const TRect& r, TColor color) override { Add({"fill", Map(r), color}); }
  void RoundRect(const TRect& r, TColor brush, TColor pen, int) override {
    DrawCall c{"roundrect", Map(r), brush};
    c.Pen = pen;
    Add(c);
  }
  void FrameRect(const TRect& r, TColor color) override { Add({"frame", Map(r), color}); }
  void DrawFocusRect(const TRect& r) override { Add({"focus", Map(r)}); }
  void Polygon(const TPoint* points, int count, TColor brush) override {
    TRect box{points[0].X, points[0].Y, points[0].X, points[0].Y};
    for (int i = 1; i < count; ++i) {
      box.Left = std::min(box.Left, points[i].X);
      box.Top = std::min(box.Top, points[i].Y);
      box.Right = std::max(box.Right, points[i].X);
      box.Bottom = std::max(box.Bottom, points[i].Y);
    }
    Add({"polygon", Map(box), brush});
  }
  void FillPattern(const TRect& r, const TLinePattern&, TColor lineColor, TColor backColor) override {
    DrawCall c{"pattern", Map(r), lineColor};
    c.Pen = backColor;
    Add(c);
  }
  void SetBrushOrigin(TPoint origin) override { brushOrigin_ = origin; }
  void SetClipRect(const TRect* r) override { clip_ = r ? *r : TRect{}; }
  void DrawEdge(const TRect& r, uint32_t edge, uint32_t flags) override {
    DrawCall c{"edge", Map(r)};
    c.Index = static_cast<int>(edge);
    c.Flags = flags;
    Add(c);
  }
  void DrawImage(const TCustomImageList& list, int index, int x, int y, const TImageDrawStyle& style) override {
    DrawCall c{"image", Map({x, y, x + list.Width(), y + list.Height()})};
    c.Index = index;
    c.Flags = style.Style;
    c.Style = style;
    c.List = &list;
    Add(c);
  }
  void DrawPixelImage(const TPixelImage& image, const TRect& source, int x, int y) override {
    DrawCall c{"picture", Map({x, y, x + source.Width(), y + source.Height()})};
    c.Picture = &image;
    c.Source = source;
    Add(c);
  }
  bool DrawThemePart(TThemeClass, int part, int state, const TRect& r) override {
    if (!themed) return false;
    DrawCall c{"theme", Map(r)};
    c.Index = state;
    c.Flags = static_cast<uint32_t>(part);
    Add(c);
    return true;
  }
  bool BlendRect(const TRect& r, TColor color, int alpha) override {
    if (!pixels32_) return false;
    DrawCall c{"blend", Map(r), color};
    c.Index = alpha;
    Add(c);
    return true;
  }
  std::unique_ptr<ITreeBitmap> CreateBitmap(int width, int height, bool pixels32) override {
    return std::make_unique<RecordingBitmap>(*this, width, height, pixels32);
  }
  void CopyBitmap(ITreeBitmap& bitmap, int destX, int destY, int width, int height, int srcX, int srcY) override {
    auto& source = static_cast<RecordingBitmap&>(bitmap);
    RecordingCanvas& rows = *source.canvas_;
    // The row's calls, moved from the bitmap's coordinates to the target's.
    for (DrawCall c : rows.calls) {
      c.Rect = c.Rect.Offset(destX - srcX, destY - srcY);
      if (!c.Clip.IsEmpty()) c.Clip = c.Clip.Offset(destX - srcX, destY - srcY);
      calls.push_back(c);
    }
    rows.calls.clear();
    Add({"copy", {destX, destY, destX + width, destY + height}});
  }

  // The calls of one kind.
  std::vector<DrawCall> Of(const std::string& what) const {
    std::vector<DrawCall> out;
    for (const DrawCall& c : calls)
      if (c.What == what) out.push_back(c);
    return out;
  }
  // The text calls whose text is the given one.
  std::vector<DrawCall> TextCalls(const std::u16string& text) const {
    std::vector<DrawCall> out;
    for (const DrawCall& c : calls)
      if (c.What == "text" && c.Text == text) out.push_back(c);
    return out;
  }

  std::vector<DrawCall> calls;
  bool themed = false;
  TPoint origin_;  // the bitmap's window origin
  bool pixels32_ = true;

 private:
  TRect Map(const TRect& r) const { return r; }
  void Add(DrawCall c) {
    c.Clip = clip_;
    calls.push_back(c);
  }
  TDTFont font_;
  TRect clip_;
  TPoint brushOrigin_;
};

inline RecordingBitmap::RecordingBitmap(RecordingCanvas& owner, int width, int height, bool pixels32)
    : canvas_(std::make_unique<RecordingCanvas>()), width_(width), height_(height), pixels32_(pixels32) {
  canvas_->themed = owner.themed;
  canvas_->pixels32_ = pixels32;
}
inline ITreeCanvas& RecordingBitmap::Canvas() { return *canvas_; }
inline void RecordingBitmap::SetWindowOrigin(TPoint origin) { canvas_->origin_ = origin; }

}  // namespace qym::tree::testing
