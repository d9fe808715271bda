/*
 * Cuts a bitmap of side-by-side pictures into per-state images, scales them per dpi, and shows
 * them on two kinds of button. Assign keys out the background colour and keeps the raw pixels;
 * image lists are built from them on first request for a dpi and kept until the next Assign or the
 * destructor. The speed button paints itself: mouse messages and SetDown change state_, and Paint
 * both corrects that state and uses it as the image index. The bitmap button leaves drawing to the
 * system and passes it a list through ApplyGlyph, which has no effect before the window exists and
 * so runs again from WindowCreated.
 */
#include "controls/unicode/uni_glyph_buttons.h"

#include <uxtheme.h>
#include <vsstyle.h>

#include <algorithm>
#include <cmath>

#include "controls/unicode/captions.h"
#include "controls/unicode/uni_forms.h"
#include "controls/unicode/uni_graphics.h"

namespace qym {
namespace {

// One byte of a pixel: shift 0 is blue, 8 green, 16 red and 24 alpha.
uint32_t Channel(uint32_t pixel, int shift) { return (pixel >> shift) & 0xFF; }

// A faded, grey picture of a glyph for its disabled state.
std::vector<uint32_t> Faded(std::vector<uint32_t> pixels) {
  for (uint32_t& p : pixels) {
    const uint32_t alpha = Channel(p, 24);
    // Fully transparent pixels stay 0, so the background does not turn grey.
    if (!alpha) continue;
    const uint32_t gray = (Channel(p, 16) * 30 + Channel(p, 8) * 59 + Channel(p, 0) * 11) / 100;
    // Grey 0 to 255 is squeezed into 160 to 240, so black becomes 160 and white 240, which lowers
    // the contrast and lightens the picture. Multiplying by alpha keeps the result premultiplied.
    const uint32_t shade = (160 + gray * 80 / 255) * alpha / 255;
    p = (alpha << 24) | (shade << 16) | (shade << 8) | shade;
  }
  return pixels;
}

// Premultiplied pixels scaled to another size, each target pixel blended
// from the four source pixels around its centre.
std::vector<uint32_t> Scaled(const std::vector<uint32_t>& pixels, int w, int h, int tw, int th) {
  if (tw == w && th == h) return pixels;
  std::vector<uint32_t> out(size_t(tw) * size_t(th));
  for (int y = 0; y < th; ++y) {
    // Maps the centre of a target row back to source rows. Going from 16 to 32 rows, row 1 gives
    // 1.5 * 16 / 32 - 0.5 = 0.25, a quarter of the way from row 0 to row 1. Row 0 gives -0.25 and
    // row 31 gives 15.25; the clamp brings them to 0 and 15, so no row outside the source is read.
    const double sy = std::clamp((y + 0.5) * h / th - 0.5, 0.0, double(h - 1));
    const int y0 = int(sy), y1 = std::min(y0 + 1, h - 1);
    const double fy = sy - y0;
    for (int x = 0; x < tw; ++x) {
      const double sx = std::clamp((x + 0.5) * w / tw - 0.5, 0.0, double(w - 1));
      const int x0 = int(sx), x1 = std::min(x0 + 1, w - 1);
      const double fx = sx - x0;
      uint32_t result = 0;
      // Alpha is blended like the colours. Because the pixels are premultiplied, a transparent
      // neighbour adds no colour of its own: halfway between 0xFFFF0000 and 0 comes out as
      // 0x80800000, a half-transparent red rather than a dark fringe.
      for (int shift = 0; shift < 32; shift += 8) {
        const auto at = [&](int px, int py) { return double(Channel(pixels[size_t(py) * size_t(w) + size_t(px)], shift)); };
        const double top = at(x0, y0) * (1 - fx) + at(x1, y0) * fx;
        const double bottom = at(x0, y1) * (1 - fx) + at(x1, y1) * fx;
        result |= uint32_t(std::lround(top * (1 - fy) + bottom * fy)) << shift;
      }
      out[size_t(y) * size_t(tw) + size_t(x)] = result;
    }
  }
  return out;
}

// The vector must hold exactly w * h pixels, since all of it is copied into the bitmap's memory.
// The caller deletes the bitmap; the result is null if it could not be created.
HBITMAP MakeBitmap(const std::vector<uint32_t>& pixels, int w, int h) {
  uint32_t* bits = nullptr;
  HBITMAP bitmap = CreateTopDownBitmap(w, h, bits);
  if (bitmap) std::copy(pixels.begin(), pixels.end(), bits);
  return bitmap;
}

bool ThemesActive() { return IsAppThemed() && IsThemeActive(); }

}  // namespace

// ----------------------------------------------------------------- glyph

TButtonGlyph::~TButtonGlyph() { Clear(); }

// Frees the image lists but leaves the pixels, from which Images and PushButtonImages can build
// them again.
void TButtonGlyph::Clear() {
  for (auto& [dpi, list] : images_) ImageList_Destroy(list);
  for (auto& [dpi, list] : pushButtonImages_) ImageList_Destroy(list);
  images_.clear();
  pushButtonImages_.clear();
}

// The old glyph is dropped before anything is read, and width_ is set only at the end, so each
// early return leaves an empty glyph. The clamp keeps numGlyphs_ at 1 or more, as the other
// methods divide by it.
void TButtonGlyph::Assign(HBITMAP bitmap, int numGlyphs) {
  Clear();
  pixels_.clear();
  width_ = height_ = 0;
  numGlyphs_ = std::clamp(numGlyphs, 1, 4);
  BITMAP b{};
  if (!bitmap || !GetObjectW(bitmap, sizeof b, &b) || b.bmWidth <= 0 || b.bmHeight <= 0) return;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = b.bmWidth;
  // A negative height asks for rows from the top, so row y starts at y * width in the vector.
  info.bmiHeader.biHeight = -b.bmHeight;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  std::vector<uint32_t> pixels(size_t(b.bmWidth) * size_t(b.bmHeight));
  HDC dc = GetDC(nullptr);
  const int rows = GetDIBits(dc, bitmap, 0, UINT(b.bmHeight), pixels.data(), &info, DIB_RGB_COLORS);
  ReleaseDC(nullptr, dc);
  if (rows != b.bmHeight) return;
  // The bottom-left pixel's colour is see-through.
  const uint32_t transparent = pixels[size_t(b.bmHeight - 1) * size_t(b.bmWidth)] & 0xFFFFFF;
  // The mask ignores whatever the source has in its top byte. With a key of 0xFF00FF, a pixel
  // 0x00FF00FF becomes 0 and 0x00123456 becomes 0xFF123456. Alpha is thus 0 or 255, and the pixels
  // count as premultiplied without further work.
  for (uint32_t& p : pixels) p = (p & 0xFFFFFF) == transparent ? 0 : (p | 0xFF000000u);
  pixels_ = std::move(pixels);
  width_ = b.bmWidth;
  height_ = b.bmHeight;
}

// The bitmap's width is shared evenly among its pictures: 64 x 16 with four pictures is 16 x 16 at
// 96 dpi and 24 x 24 at 144.
SIZE TButtonGlyph::GlyphSize(int dpi) const {
  if (Empty()) return {0, 0};
  return {MulDiv(width_ / numGlyphs_, dpi, 96), MulDiv(height_, dpi, 96)};
}

// Picks the picture by state, then copies its columns row by row. Index -1 means there is no
// disabled picture, so the up picture is copied and faded. A three-picture bitmap shows its down
// picture for bsExclusive. For bsDown in a 64-pixel-wide bitmap of four, the index is 2 and the
// copy starts at column 32.
std::vector<uint32_t> TButtonGlyph::StatePixels(TButtonState state) const {
  int index = 0;
  switch (state) {
    case bsUp: index = 0; break;
    case bsDisabled: index = numGlyphs_ >= 2 ? 1 : -1; break;
    case bsDown: index = numGlyphs_ >= 3 ? 2 : 0; break;
    case bsExclusive: index = numGlyphs_ >= 4 ? 3 : numGlyphs_ >= 3 ? 2 : 0; break;
  }
  const int w = width_ / numGlyphs_;
  std::vector<uint32_t> glyph(size_t(w) * size_t(height_));
  const int from = std::max(index, 0) * w;
  for (int y = 0; y < height_; ++y)
    std::copy_n(pixels_.begin() + std::ptrdiff_t(size_t(y) * size_t(width_) + size_t(from)), w,
                glyph.begin() + std::ptrdiff_t(size_t(y) * size_t(w)));
  return index < 0 ? Faded(std::move(glyph)) : glyph;
}

// The order of `states` becomes the order of the images, and a state may be repeated. Callers
// check Empty first, so there are pixels to cut from.
HIMAGELIST TButtonGlyph::Build(int dpi, const std::vector<TButtonState>& states) {
  const SIZE size = GlyphSize(dpi);
  HIMAGELIST list = ImageList_Create(size.cx, size.cy, ILC_COLOR32, int(states.size()), 0);
  for (TButtonState state : states) {
    HBITMAP bitmap = MakeBitmap(Scaled(StatePixels(state), width_ / numGlyphs_, height_, size.cx, size.cy), size.cx,
                                size.cy);
    // The image list takes a copy of the bitmap, so ours is deleted right after.
    ImageList_Add(list, bitmap, nullptr);
    DeleteObject(bitmap);
  }
  return list;
}

HIMAGELIST TButtonGlyph::Images(int dpi) {
  if (Empty()) return nullptr;
  // The lookup adds a null entry for a new dpi, and the reference lets Build's result land in the
  // map. The list stays owned by this object; callers must not destroy it or keep it past the next
  // Assign.
  HIMAGELIST& list = images_[dpi];
  // Must match the order of TButtonState, because Paint uses int(state_) as the image index.
  if (!list) list = Build(dpi, {bsUp, bsDisabled, bsDown, bsExclusive});
  return list;
}

HIMAGELIST TButtonGlyph::PushButtonImages(int dpi) {
  if (Empty()) return nullptr;
  HIMAGELIST& list = pushButtonImages_[dpi];
  // The system picks an image by the button's state number, so all six places are filled; hot,
  // defaulted and stylus hot repeat the up picture.
  if (!list) list = Build(dpi, {bsUp, bsUp, bsDown, bsDisabled, bsUp, bsUp});
  return list;
}

// ---------------------------------------------------------- speed button

TUniSpeedButton::TUniSpeedButton() = default;

void TUniSpeedButton::CreateParams(TCreateParams& params) {
  TUniWinControl::CreateParams(params);
  params.SystemClass.clear();
  // The glyph and caption are placed from the whole client area, so a change of size must repaint
  // all of it, not just the uncovered strip.
  params.ClassStyle |= CS_HREDRAW | CS_VREDRAW;
}

void TUniSpeedButton::Invalidate() {
  if (handle_) InvalidateRect(handle_, nullptr, TRUE);
}

void TUniSpeedButton::TextChanged() { Invalidate(); }

void TUniSpeedButton::SetGlyph(HBITMAP bitmap, int numGlyphs) {
  glyph_.Assign(bitmap, numGlyphs);
  Invalidate();
}

void TUniSpeedButton::SetLayout(TButtonLayout value) {
  layout_ = value;
  Invalidate();
}

void TUniSpeedButton::SetMargin(int value) {
  margin_ = value;
  Invalidate();
}

void TUniSpeedButton::SetSpacing(int value) {
  spacing_ = value;
  Invalidate();
}

void TUniSpeedButton::SetFlat(bool value) {
  flat_ = value;
  Invalidate();
}

void TUniSpeedButton::SetDown(bool value) {
  // A button outside a group cannot stay down.
  if (groupIndex_ == 0) value = false;
  if (value == down_) return;
  // Only a request to come up gets this far with down_ set. Without allowAllUp_ it is refused, so
  // clicking the group's down button leaves it down.
  if (down_ && !allowAllUp_) return;
  down_ = value;
  state_ = value ? bsExclusive : bsUp;
  Invalidate();
  if (!value || !Parent()) return;
  // The others of the group come up.
  for (const auto& sibling : Parent()->Controls())
    if (auto* other = dynamic_cast<TUniSpeedButton*>(sibling.get());
        other && other != this && other->groupIndex_ == groupIndex_ && other->down_) {
      // The flag is lifted for the call, or the sibling's own SetDown would refuse to come up.
      // That inner call passes false and returns before this loop, so the recursion goes one level
      // deep.
      const bool allowAllUp = other->allowAllUp_;
      other->allowAllUp_ = true;
      other->SetDown(false);
      other->allowAllUp_ = allowAllUp;
    }
}

bool TUniSpeedButton::DialogChar(wchar_t c) {
  if (!IsWideCharAccel(char16_t(c), FromW(Text())) || !Enabled() || !handle_ || !IsWindowVisible(handle_))
    return false;
  Click();
  return true;
}

// Ends a press. dragging_ is cleared first, so the WM_CAPTURECHANGED that follows ReleaseCapture
// is not taken for a cancelled press. A release with no press under way is ignored.
void TUniSpeedButton::MouseUp(bool inside) {
  if (!dragging_) return;
  dragging_ = false;
  if (groupIndex_ == 0) {
    state_ = bsUp;
    mouseInside_ = inside;
  } else if (inside) {
    // Toggles the button; SetDown may refuse, and then it simply stays down. The click is still
    // reported.
    SetDown(!down_);
  } else if (down_) {
    state_ = bsExclusive;
  }
  Invalidate();
  // Comes last, so a click handler already sees the new Down and State.
  if (inside) Click();
}

void TUniSpeedButton::Paint(HDC dc) {
  RECT client;
  GetClientRect(handle_, &client);
  // The state follows Enabled and Down.
  if (!IsWindowEnabled(handle_)) {
    // Disabling drops a press under way. Once the window is enabled again, the branch below works
    // the state out afresh from down_.
    state_ = bsDisabled;
    dragging_ = false;
  } else if (state_ == bsDisabled) {
    state_ = down_ && groupIndex_ ? bsExclusive : bsUp;
  }
  const bool pressed = state_ == bsDown || state_ == bsExclusive;
  RECT paint = client;
  POINT offset{0, 0};
  HTHEME theme = ThemesActive() ? OpenThemeData(handle_, flat_ ? L"TOOLBAR" : L"BUTTON") : nullptr;
  if (theme) {
    // Themed parts can be partly transparent, and WM_ERASEBKGND erases nothing, so the parent's
    // background has to be laid down first.
    DrawThemeParentBackground(handle_, dc, &client);
    int part = 0, stateId = 0;
    if (flat_) {
      part = TP_BUTTON;
      stateId = state_ == bsDisabled ? TS_DISABLED : pressed ? TS_PRESSED : mouseInside_ ? TS_HOT : TS_NORMAL;
    } else {
      part = BP_PUSHBUTTON;
      stateId = state_ == bsDisabled ? PBS_DISABLED : pressed ? PBS_PRESSED : mouseInside_ ? PBS_HOT : PBS_NORMAL;
    }
    DrawThemeBackground(theme, dc, part, stateId, &client, nullptr);
    // Narrows `paint` to the area inside the themed border; the layout below works within it.
    GetThemeBackgroundContentRect(theme, dc, part, stateId, &client, &paint);
    if (pressed && flat_) offset = {1, 0};
    CloseThemeData(theme);
  } else {
    if (flat_) {
      if (pressed || (mouseInside_ && state_ != bsDisabled)) {
        DrawEdge(dc, &paint, pressed ? BDR_SUNKENOUTER : BDR_RAISEDINNER, BF_RECT | BF_MIDDLE);
      } else {
        FillRect(dc, &paint, GetSysColorBrush(COLOR_BTNFACE));
      }
      InflateRect(&paint, -1, -1);
    } else {
      // DFCS_ADJUSTRECT shrinks `paint` to the inside of the frame, as the content rectangle does
      // in the themed branch.
      DrawFrameControl(dc, &paint, DFC_BUTTON, DFCS_BUTTONPUSH | DFCS_ADJUSTRECT | (pressed ? DFCS_PUSHED : 0));
    }
    if (pressed) offset = {1, 1};
  }
  // The glyph and the caption.
  HGDIOBJ oldFont = SelectObject(dc, MessageFont(Dpi()));
  const std::wstring caption = Text();
  const SIZE glyph = glyph_.GlyphSize(Dpi());
  const TLayoutSize area{paint.right - paint.left, paint.bottom - paint.top};
  RECT textBounds{0, 0, 0, 0};
  if (!caption.empty()) {
    // This width is only a starting value: DT_CALCRECT on a single line replaces right and bottom
    // with the caption's measured size.
    textBounds.right = area.X - glyph.cx - 3;
    DrawTextW(dc, caption.c_str(), -1, &textBounds, DT_CALCRECT | DT_SINGLELINE);
  }
  // Negative values go through unscaled, so that -1 keeps its meaning of sharing out the free
  // room.
  const TGlyphPlaces places = CalcGlyphLayout(
      area, {int(glyph.cx), int(glyph.cy)}, {int(textBounds.right), int(textBounds.bottom)}, layout_,
      margin_ < 0 ? margin_ : Scaled(margin_), spacing_ < 0 ? spacing_ : Scaled(spacing_));
  if (HIMAGELIST images = glyph_.Images(Dpi()))
    ImageList_DrawEx(images, int(state_), dc, paint.left + places.Glyph.X + offset.x,
                     paint.top + places.Glyph.Y + offset.y, 0, 0, CLR_NONE, CLR_NONE, ILD_TRANSPARENT);
  if (!caption.empty()) {
    OffsetRect(&textBounds, paint.left + places.Text.X, paint.top + places.Text.Y);
    // A themed button moves at most its glyph when pressed; a classic one moves glyph and caption
    // together.
    if (!theme) OffsetRect(&textBounds, offset.x, offset.y);
    SetBkMode(dc, TRANSPARENT);
    const UINT flags = DT_CENTER | DT_VCENTER | DT_SINGLELINE;
    // A disabled caption is drawn twice, a highlight copy one pixel down and right and then the
    // shadow colour over it, which makes it look engraved.
    if (state_ == bsDisabled) {
      RECT shifted = textBounds;
      OffsetRect(&shifted, 1, 1);
      SetTextColor(dc, GetSysColor(COLOR_BTNHIGHLIGHT));
      DrawTextW(dc, caption.c_str(), -1, &shifted, flags);
      SetTextColor(dc, GetSysColor(COLOR_BTNSHADOW));
    } else {
      SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    }
    DrawTextW(dc, caption.c_str(), -1, &textBounds, flags);
  }
  SelectObject(dc, oldFont);
}

LRESULT TUniSpeedButton::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  const auto inside = [this, lParam] {
    RECT r;
    GetClientRect(handle_, &r);
    // While the mouse is captured the coordinates can be negative. The cast to short keeps the
    // sign: 0xFFFF is -1, not 65535.
    const POINT p{short(LOWORD(lParam)), short(HIWORD(lParam))};
    return PtInRect(&r, p) != FALSE;
  };
  switch (msg) {
    case WM_PAINT:
    case WM_PRINTCLIENT:
      return PaintMessage(handle_, msg, wParam, [this](HDC dc) { Paint(dc); });
    case WM_ERASEBKGND:
      // Claims the background as erased, which avoids flicker; Paint covers the whole client area
      // itself.
      return 1;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      if (!IsWindowEnabled(handle_)) return 0;
      // Capture brings the release here even when the mouse has left the button.
      SetCapture(handle_);
      // A button that is already down keeps its bsExclusive look during the press.
      if (!down_) state_ = bsDown;
      dragging_ = true;
      Invalidate();
      return 0;
    case WM_MOUSEMOVE: {
      if (!mouseInside_) {
        mouseInside_ = true;
        // One request yields one WM_MOUSELEAVE, so it is made again at each new entry.
        TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, handle_, 0};
        TrackMouseEvent(&track);
        Invalidate();
      }
      if (dragging_) {
        const TButtonState now = inside() ? bsDown : (down_ ? bsExclusive : bsUp);
        // Dragging off the button raises it and dragging back presses it again; a button that is
        // down does not change.
        if (!down_ && now != state_) {
          state_ = now;
          Invalidate();
        }
      }
      break;
    }
    case WM_MOUSELEAVE:
      mouseInside_ = false;
      Invalidate();
      return 0;
    case WM_LBUTTONUP:
      // Released after the click: losing the mouse ends a press unclicked.
      MouseUp(inside());
      // A click handler may have given the capture to another window, which must then keep it.
      if (GetCapture() == handle_) ReleaseCapture();
      return 0;
    case WM_CAPTURECHANGED:
      // lParam is the window gaining the capture; getting it again ourselves is no loss.
      if (dragging_ && reinterpret_cast<HWND>(lParam) != handle_) {
        dragging_ = false;
        if (!down_) state_ = bsUp;
        Invalidate();
      }
      break;
    case WM_ENABLE:
    case WM_SETTEXT: {
      // The base class goes first, so the repaint sees the new text or enabled state.
      const LRESULT result = TUniWinControl::WndProc(msg, wParam, lParam);
      Invalidate();
      return result;
    }
    default:
      break;
  }
  return TUniWinControl::WndProc(msg, wParam, lParam);
}

// --------------------------------------------------------- bitmap button

void TUniBitBtn::SetGlyph(HBITMAP bitmap, int numGlyphs) {
  // Assign destroys the list the button window is still using, so ApplyGlyph must follow at once
  // to replace it.
  glyph_.Assign(bitmap, numGlyphs);
  ApplyGlyph();
}

void TUniBitBtn::SetLayout(TButtonLayout value) {
  layout_ = value;
  ApplyGlyph();
}

void TUniBitBtn::SetMargin(int value) {
  margin_ = value;
  ApplyGlyph();
}

void TUniBitBtn::SetSpacing(int value) {
  spacing_ = value;
  ApplyGlyph();
}

// Sends the image list and its placement to the system button. Lists are cached per dpi, so
// repeated calls are cheap.
void TUniBitBtn::ApplyGlyph() {
  if (!handle_) return;
  BUTTON_IMAGELIST list{};
  list.himl = glyph_.PushButtonImages(Dpi());
  const int margin = margin_ < 0 ? 0 : Scaled(margin_);
  const int spacing = spacing_ < 0 ? 0 : Scaled(spacing_);
  // The margins are left, top, right, bottom: `margin` goes on the button's edge side and
  // `spacing` on the caption's side. With 8 and 4 the left layout gives {8, 0, 4, 0} and the right
  // one {4, 0, 8, 0}.
  switch (layout_) {
    case blGlyphLeft:
      list.uAlign = BUTTON_IMAGELIST_ALIGN_LEFT;
      list.margin = {margin, 0, spacing, 0};
      break;
    case blGlyphRight:
      list.uAlign = BUTTON_IMAGELIST_ALIGN_RIGHT;
      list.margin = {spacing, 0, margin, 0};
      break;
    case blGlyphTop:
      list.uAlign = BUTTON_IMAGELIST_ALIGN_TOP;
      list.margin = {0, margin, 0, spacing};
      break;
    case blGlyphBottom:
      list.uAlign = BUTTON_IMAGELIST_ALIGN_BOTTOM;
      list.margin = {0, spacing, 0, margin};
      break;
  }
  SendMessageW(handle_, BCM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(&list));
  InvalidateRect(handle_, nullptr, TRUE);
}

// Applies what the setters stored while there was no window.
void TUniBitBtn::WindowCreated() {
  TUniButton::WindowCreated();
  ApplyGlyph();
}

LRESULT TUniBitBtn::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  const LRESULT result = TUniButton::WndProc(msg, wParam, lParam);
  // A new dpi brings a new font, and the glyph at the new size.
  if (msg == WM_SETFONT) ApplyGlyph();
  return result;
}

}  // namespace qym
