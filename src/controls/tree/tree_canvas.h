// What painting needs of a drawing surface. The tree composes each row in
// an off-screen bitmap made by the target surface and copies the finished
// row to the target. The Win32 side draws with GDI; tests record.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>

#include "controls/tree/tree_blend.h"
#include "controls/tree/tree_geometry.h"
#include "controls/tree/tree_header.h"

namespace qym::tree {

class TCustomImageList;
class ITreeBitmap;

// Font styles (bits of TDTFont::Style).
inline constexpr uint8_t fsBold = 1;
inline constexpr uint8_t fsItalic = 2;
inline constexpr uint8_t fsUnderline = 4;
inline constexpr uint8_t fsStrikeOut = 8;

// Text format bits of the platform's text drawing.
inline constexpr uint32_t DT_LEFT_FLAG = 0x0;
inline constexpr uint32_t DT_CENTER_FLAG = 0x1;
inline constexpr uint32_t DT_RIGHT_FLAG = 0x2;
inline constexpr uint32_t DT_VCENTER_FLAG = 0x4;
inline constexpr uint32_t DT_WORDBREAK_FLAG = 0x10;
inline constexpr uint32_t DT_SINGLELINE_FLAG = 0x20;
inline constexpr uint32_t DT_NOCLIP_FLAG = 0x100;
inline constexpr uint32_t DT_CALCRECT_FLAG = 0x400;
inline constexpr uint32_t DT_NOPREFIX_FLAG = 0x800;
inline constexpr uint32_t DT_EDITCONTROL_FLAG = 0x2000;
inline constexpr uint32_t DT_END_ELLIPSIS_FLAG = 0x8000;
inline constexpr uint32_t DT_RTLREADING_FLAG = 0x20000;

// The canvas text flag that asks for an opaque text background.
inline constexpr int ETO_OPAQUE_FLAG = 2;

// Image drawing styles of image lists.
inline constexpr uint32_t ILD_TRANSPARENT_STYLE = 0x1;
inline constexpr uint32_t ILD_MASK_STYLE = 0x10;
inline constexpr uint32_t ILD_BLEND50_STYLE = 0x4;
inline constexpr uint32_t ILD_OVERLAYMASK_STYLE = 0xF00;
inline constexpr uint32_t OverlayStyle(int overlayNumber) { return static_cast<uint32_t>(overlayNumber) << 8; }

// How one image of a list is drawn.
struct TImageDrawStyle {
  uint32_t Style = ILD_TRANSPARENT_STYLE;
  TColor BkColor = clNone;     // the list's background colour
  TColor BlendColor = clNone;  // the colour blended and selected drawing mixes in
  bool Enabled = true;         // false draws the image greyed
};

// The dotted-line pattern: up to eight rows of 16 bits, of which the low 8
// are used; clear bits take the line colour, set bits the background.
struct TLinePattern {
  std::array<uint16_t, 8> Rows{};
  int Count = 8;
};

// The visual-style parts the tree draws when it follows themes.
enum TThemeClass { tcTreeView, tcButton, tcHeader };
inline constexpr int HP_HEADERITEM_PART = 1;
inline constexpr int HP_HEADERITEMRIGHT_PART = 2;
inline constexpr int HIS_NORMAL_STATE = 1;
inline constexpr int HIS_HOT_STATE = 2;
inline constexpr int HIS_PRESSED_STATE = 3;

// The platform's edge drawing: edges and border flags.
inline constexpr uint32_t BDR_RAISEDOUTER_EDGE = 0x1;
inline constexpr uint32_t BDR_SUNKENOUTER_EDGE = 0x2;
inline constexpr uint32_t BDR_RAISEDINNER_EDGE = 0x4;
inline constexpr uint32_t BDR_SUNKENINNER_EDGE = 0x8;
inline constexpr uint32_t EDGE_RAISED_EDGE = BDR_RAISEDOUTER_EDGE | BDR_RAISEDINNER_EDGE;
inline constexpr uint32_t BF_LEFT_FLAG = 0x1;
inline constexpr uint32_t BF_TOP_FLAG = 0x2;
inline constexpr uint32_t BF_RIGHT_FLAG = 0x4;
inline constexpr uint32_t BF_BOTTOM_FLAG = 0x8;
inline constexpr uint32_t BF_RECT_FLAG = 0xF;
inline constexpr uint32_t BF_MIDDLE_FLAG = 0x800;
inline constexpr uint32_t BF_SOFT_FLAG = 0x1000;
inline constexpr uint32_t BF_ADJUST_FLAG = 0x2000;
inline constexpr uint32_t BF_FLAT_FLAG = 0x4000;
inline constexpr int TVP_GLYPH_PART = 2;
inline constexpr int GLPS_CLOSED_STATE = 1;
inline constexpr int GLPS_OPENED_STATE = 2;
inline constexpr int BP_PUSHBUTTON_PART = 1;
inline constexpr int BP_RADIOBUTTON_PART = 2;
inline constexpr int BP_CHECKBOX_PART = 3;

class ITreeCanvas {
 public:
  virtual ~ITreeCanvas() = default;

  // ---- Text ----
  // The font (name, height, style and colour) text is drawn and measured in.
  virtual void SetFont(const TDTFont& font) = 0;
  virtual const TDTFont& Font() const = 0;
  void SetFontColor(TColor color) {
    TDTFont f = Font();
    f.Color = color;
    SetFont(f);
  }
  void SetFontStyle(uint8_t style) {
    TDTFont f = Font();
    f.Style = style;
    SetFont(f);
  }
  virtual TSize TextExtent(std::u16string_view text) = 0;
  // The height of the font's character cell.
  virtual int TextMetricHeight() = 0;
  // Opaque text backgrounds take the brush colour.
  virtual void SetTextBackground(bool opaque, TColor brush) = 0;
  // Draws (or with DT_CALCRECT measures, moving r's bottom and right) with
  // the platform's format flags; answers the text's height.
  virtual int DrawFormattedText(std::u16string_view text, TRect& r, uint32_t format) = 0;
  // Flags an OnPaintText handler may set for the text (ETO_OPAQUE_FLAG).
  int TextFlags = 0;

  // ---- Shapes ----
  virtual void FillRect(const TRect& r, TColor color) = 0;
  // A rectangle with rounded corners (radius 0: square), filled with brush
  // and outlined with pen (clNone: no outline).
  virtual void RoundRect(const TRect& r, TColor brush, TColor pen, int radius) = 0;
  virtual void FrameRect(const TRect& r, TColor color) = 0;
  // The platform's dotted focus frame (drawn by inverting).
  virtual void DrawFocusRect(const TRect& r) = 0;
  virtual void Polygon(const TPoint* points, int count, TColor brush) = 0;
  // Fills r with the 8 by 8 pattern, aligned to the brush origin.
  virtual void FillPattern(const TRect& r, const TLinePattern& pattern, TColor lineColor, TColor backColor) = 0;
  virtual void SetBrushOrigin(TPoint origin) = 0;
  // Limits drawing to r (device units follow the window origin); nullptr
  // removes the limit.
  virtual void SetClipRect(const TRect* r) = 0;

  // ---- Pictures ----
  virtual void DrawImage(const TCustomImageList& list, int index, int x, int y, const TImageDrawStyle& style) = 0;
  // Copies the part source of a picture to (x, y), leaving its
  // transparent colour out when it is transparent.
  virtual void DrawPixelImage(const TPixelImage& image, const TRect& source, int x, int y) = 0;
  // Draws a part of the visual style; false when themes are not in use.
  virtual bool DrawThemePart(TThemeClass theme, int part, int state, const TRect& r) = 0;
  // Blends r (clipped to the surface) with a colour at the given alpha;
  // false when the surface keeps no 32-bit pixels.
  virtual bool BlendRect(const TRect& r, TColor color, int alpha) = 0;

  // The platform's 3-D edge around r (edges and flags as above).
  virtual void DrawEdge(const TRect& r, uint32_t edge, uint32_t flags) {}

  // ---- Row bitmaps ----
  // An off-screen bitmap that can be copied to this surface; pixels32
  // asks for 32-bit pixels (blending needs them).
  virtual std::unique_ptr<ITreeBitmap> CreateBitmap(int width, int height, bool pixels32) = 0;
  // Copies width by height pixels of the bitmap from (srcX, srcY) in its
  // coordinates to (destX, destY).
  virtual void CopyBitmap(ITreeBitmap& bitmap, int destX, int destY, int width, int height, int srcX,
                          int srcY) = 0;
};

class ITreeBitmap {
 public:
  virtual ~ITreeBitmap() = default;
  virtual ITreeCanvas& Canvas() = 0;
  virtual int Width() const = 0;
  virtual int Height() const = 0;
  virtual void SetSize(int width, int height) = 0;
  // The point of the bitmap's coordinates that lands on its top-left pixel.
  virtual void SetWindowOrigin(TPoint origin) = 0;
};

}  // namespace qym::tree
