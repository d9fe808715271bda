/*
 * Measures, draws and shows the popup in which a tree puts a node's hint or tool tip. CalcHintRect
 * runs first: it stores the hint data, picks the font, fetches the text and returns a rectangle,
 * and ActivateHint then needs that stored state. ActivateHint copies the screen under the window,
 * has DrawHint paint the finished picture into a second bitmap, and shows the window plainly or
 * lets the tree's Animate call AnimationStep. InternalPaint does the copying to the window, both
 * for animation steps and for WM_PAINT. A file-wide flag and the tree's states can end a running
 * animation.
 */
#include "controls/tree/win32/tree_hint_window.h"

#include <algorithm>

#include "base/win32/system_calls.h"
#include "controls/tree/string_tree.h"
#include "controls/tree/win32/tree_images_win32.h"
#include "controls/unicode/uni_forms.h"

namespace qym::tree {

namespace {

// No tree hint window exists, or none shows: a running animation stops.
bool hintWindowGone = true;

// The caller owns the font and must delete it. Example: a height of -12 at a system resolution of
// 96 becomes -18 for a window at 144.
HFONT HintFont(int dpi) {
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
  // The system's metrics are at the system's resolution already.
  metrics.lfStatusFont.lfHeight = MulDiv(metrics.lfStatusFont.lfHeight, dpi, SystemDpi());
  return CreateFontIndirectW(&metrics.lfStatusFont);
}

// The animation a tree's setting comes to: the system's choice for
// hatSystemDefault.
TDTHintAnimationType EffectiveAnimation(const TBaseDataTree& tree) {
  TDTHintAnimationType type = tree.HintAnimation();
  if (type != hatSystemDefault) return type;
  BOOL animate = FALSE, fade = FALSE;
  SystemParametersInfoW(SPI_GETTOOLTIPANIMATION, 0, &animate, 0);
  if (!animate) return hatNone;
  SystemParametersInfoW(SPI_GETTOOLTIPFADE, 0, &fade, 0);
  return fade ? hatFade : hatSlide;
}

}  // namespace

bool TDataTreeHintWindow::Gone() { return hintWindowGone; }

TDataTreeHintWindow::TDataTreeHintWindow() {
  SetVisible(false);
  SetShowHint(false);
  hintWindowGone = false;
}

TDataTreeHintWindow::~TDataTreeHintWindow() {
  hintWindowGone = true;
  FreeBuffers();
  // A font fetched from the tree's window belongs to that window, so only one made by HintFont is
  // deleted.
  if (ownFont_ && font_) DeleteObject(font_);
}

void TDataTreeHintWindow::FreeBuffers() {
  for (HBITMAP* b : {&underlay_, &drawBuffer_, &fadeBuffer_}) {
    if (*b) DeleteObject(*b);
    *b = nullptr;
  }
}

void TDataTreeHintWindow::CreateParams(TCreateParams& params) {
  params.SystemClass.clear();
  params.ClassStyle = CS_SAVEBITS;
  // No frame of the system's: the window draws its own.
  params.Style = WS_POPUP;
  params.ExStyle = WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE;
}

// Fills data_ and font_ for DrawHint as well as measuring. An empty result, for a missing tree, an
// empty text or a tool tip whose text already shows in full, makes ActivateHint cancel the hint.
RECT TDataTreeHintWindow::CalcHintRect(int MaxWidth, const TDTHintData& Data) {
  RECT result{};
  if (!Data.HintTree) return result;
  data_ = Data;
  TBaseDataTree& tree = *data_.HintTree;
  const bool tooltip = data_.HintNode && tree.HintMode() == hmTooltip;
  TColumnIndex column = data_.HintColumn;
  TDataTreeColumns& columns = tree.Header().Columns();
  TBiDiMode bidi = tree.BiDiMode();
  data_.TextAlignment = tree.Alignment();
  if (column >= 0 && column < columns.Count()) {
    bidi = columns[column].BiDiMode();
    data_.TextAlignment = columns[column].Alignment();
  }
  data_.RightToLeft = bidi != bdLeftToRight;
  if (data_.RightToLeft && data_.TextAlignment != taCenter)
    data_.TextAlignment = data_.TextAlignment == taLeftJustify ? taRightJustify : taLeftJustify;
  if (ownFont_ && font_) DeleteObject(font_);
  ownFont_ = false;
  font_ = nullptr;
  // A tool tip uses the very font of the tree's window, so that its text can cover the cell's;
  // ownFont_ stays false because the window keeps that font.
  auto* window = dynamic_cast<TUniWinControl*>(&tree);
  if (tooltip && window && window->WindowHandle())
    font_ = reinterpret_cast<HFONT>(SendMessageW(window->WindowHandle(), WM_GETFONT, 0, 0));
  if (!font_) {
    font_ = HintFont(window ? window->Dpi() : 96);
    ownFont_ = true;
  }
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, font_);
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  textHeight_ = metrics.tmHeight;
  data_.LineBreaks = hlbDefault;
  if (!data_.PresetText.empty()) {
    data_.ShownText = data_.PresetText;
  } else if (data_.HintNode) {
    if (tree.HintMode() == hmTooltip)
      tree.DoGetTextHint(data_.HintNode, column, data_.LineBreaks, data_.ShownText);
    else
      tree.DoGetHint(data_.HintNode, column, data_.LineBreaks, data_.ShownText);
  } else {
    data_.ShownText.clear();
  }
  if (!data_.ShownText.empty()) {
    const std::wstring text = ToW(data_.ShownText);
    if (!tooltip) {
      RECT r{0, 0, MaxWidth, textHeight_};
      UINT format = DT_CALCRECT | DT_NOPREFIX;
      if (data_.LineBreaks != hlbForceSingleLine) format |= DT_WORDBREAK;
      DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, format);
      // Room for the margins at both sides and the frame: with a margin of 4, text of 100 by 13
      // gives a window of 110 by 19.
      result = {0, 0, r.right + 2 * tree.TextMargin() + 2, r.bottom + 6};
    } else {
      const bool multiline = (data_.HintNode->States & vsMultiline) != 0;
      if (data_.LineBreaks == hlbDefault) data_.LineBreaks = multiline ? hlbForceMultiLine : hlbForceSingleLine;
      TRect r;
      if (data_.LineBreaks == hlbForceMultiLine) {
        r = tree.GetDisplayRect(data_.HintNode, column, true, false);
        RECT measured{r.Left, r.Top, r.Right, r.Bottom};
        DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &measured, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
        if (data_.RightToLeft)
          r.Left = measured.left - tree.TextMargin() + 1;
        else
          r.Right = tree.TextMargin() + measured.right;
        r.Bottom = measured.bottom;
        ++r.Right;
        const int nodeHeight = static_cast<int>(data_.HintNode->NodeHeight);
        // The wrapped text needs no more than the row's height and the cell lies within the client
        // area, with 3 pixels of tolerance: the tree shows it all, so no tool tip is wanted.
        if (nodeHeight + 2 >= r.Height() && r.Left >= 0 && r.Top >= 0 && r.Right <= tree.ClientWidth() + 3 &&
            r.Bottom <= tree.ClientHeight() + 3)
          r = {};
      } else {
        r = tree.GetDisplayRect(data_.HintNode, column, true, true);
        if (tree.PaintOptions().Contains(toShowHorzGridLines)) --r.Bottom;
      }
      // One pixel is added at each side for the frame: a cell area of 80 by 18 gives {-1, -1, 81,
      // 19}, a window of 82 by 20 whose inside lies on the cell.
      if (!r.IsEmpty()) result = {-1, -1, r.Width() + 1, r.Height() + 1};
    }
  }
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  return result;
}

void TDataTreeHintWindow::ActivateHint(RECT Rect) {
  if (IsRectEmpty(&Rect) || !data_.HintTree) {
    Application().CancelHint();
    return;
  }
  TBaseDataTree& tree = *data_.HintTree;
  // AnimationStep pumps messages, so a new hint can come up while an older animation is still on
  // the stack. The tree's animation state is cleared for the new hint; the older animation is told
  // to stop at the end.
  const bool nested = tree.TreeStates().Contains(tsInAnimation);
  if (nested) tree.DoStateChange({}, {tsInAnimation});
  // Held on the desktop.
  const TRect desktop{GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN),
                      GetSystemMetrics(SM_XVIRTUALSCREEN) + GetSystemMetrics(SM_CXVIRTUALSCREEN),
                      GetSystemMetrics(SM_YVIRTUALSCREEN) + GetSystemMetrics(SM_CYVIRTUALSCREEN)};
  const TRect placed = KeepOnDesktop({Rect.left, Rect.top, Rect.right, Rect.bottom}, desktop);
  HWND window = Handle();
  width_ = placed.Width();
  height_ = placed.Height();
  // Hidden first, or the copy of the screen below would catch the old hint instead of what lies
  // beneath.
  SetWindowPos(window, nullptr, placed.Left, placed.Top, width_, height_,
               SWP_HIDEWINDOW | SWP_NOACTIVATE | SWP_NOZORDER);
  FreeBuffers();
  HDC screen = GetDC(nullptr);
  underlay_ = CreateCompatibleBitmap(screen, width_, height_);
  drawBuffer_ = CreateCompatibleBitmap(screen, width_, height_);
  fadeBuffer_ = CreateCompatibleBitmap(screen, width_, height_);
  // Outstanding painting of the tree is carried out now, so that the copied background is current.
  if (auto* control = dynamic_cast<TUniWinControl*>(&tree); control && control->WindowHandle())
    ::UpdateWindow(control->WindowHandle());
  HDC memory = CreateCompatibleDC(screen);
  HGDIOBJ old = SelectObject(memory, underlay_);
  BitBlt(memory, 0, 0, width_, height_, screen, placed.Left, placed.Top, SRCCOPY);
  SelectObject(memory, old);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  DrawHint();
  hintWindowGone = false;
  SetWindowPos(window, HWND_TOPMOST, placed.Left, placed.Top, width_, height_, SWP_SHOWWINDOW | SWP_NOACTIVATE);
  animation_ = EffectiveAnimation(tree);
  const auto step = [this](int Step, int StepSize, void*) { return AnimationStep(Step, StepSize); };
  switch (animation_) {
    case hatFade:
      // Drops the paint request raised by showing the window; otherwise WM_PAINT could put up the
      // finished picture ahead of the first step.
      ValidateRect(window, nullptr);
      tree.Animate(255, 2 * tree.AnimationDuration(), step, nullptr);
      break;
    case hatSlide:
      ValidateRect(window, nullptr);
      tree.Animate(static_cast<uint32_t>(height_), tree.AnimationDuration(), step, nullptr);
      break;
    default:
      InvalidateRect(window, nullptr, FALSE);
      break;
  }
  // The older animation resumes once this call returns; its next AnimationStep sees the state and
  // answers false.
  if (nested && !hintWindowGone) tree.DoStateChange({tsCancelHintAnimation});
}

bool TDataTreeHintWindow::AnimationStep(int Step, int StepSize) {
  // Checked anew at each step because ProcessMessages, below, can hide or release the hint:
  // ReleaseHint clears data_, which leaves HintTree null.
  if (hintWindowGone || !WindowHandle() || !IsWindowVisible(WindowHandle()) || !data_.HintTree ||
      data_.HintTree->TreeStates().Contains(tsCancelHintAnimation))
    return false;
  InternalPaint(Step, StepSize);
  Application().ProcessMessages();
  return true;
}

void TDataTreeHintWindow::ReleaseHint() {
  if (HandleAllocated()) ShowWindow(WindowHandle(), SW_HIDE);
  data_ = TDTHintData{};
  hintWindowGone = false;
}

void TDataTreeHintWindow::DrawHint() {
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  ReleaseDC(nullptr, screen);
  HGDIOBJ oldBitmap = SelectObject(dc, drawBuffer_);
  RECT r{0, 0, width_, height_};
  // A black frame around the tooltip colours.
  FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  InflateRect(&r, -1, -1);
  FillRect(dc, &r, GetSysColorBrush(COLOR_INFOBK));
  SetTextColor(dc, GetSysColor(COLOR_INFOTEXT));
  SetBkMode(dc, TRANSPARENT);
  HGDIOBJ oldFont = SelectObject(dc, font_);
  TBaseDataTree* tree = data_.HintTree;
  const bool tooltip = tree && data_.HintNode && tree->HintMode() == hmTooltip;
  int top = 2;
  if (tooltip) {
    if (data_.LineBreaks == hlbForceMultiLine) {
      top = 1;
    } else {
      // The line sits where the cell showed it: centred in the row.
      top = (height_ - textHeight_) / 2;
    }
  }
  UINT format = DT_NOPREFIX;
  // The inner rectangle already starts one pixel in, so margin - 1 more puts the text at the
  // margin itself: 1 + 3 = 4 for a margin of 4.
  const int margin = tree ? tree->TextMargin() : 4;
  if (data_.RightToLeft) {
    format |= DT_RTLREADING | DT_RIGHT;
    r.right -= margin - 1;
  } else {
    r.left += margin - 1;
  }
  if (data_.HintNode && data_.LineBreaks == hlbForceMultiLine) format |= DT_WORDBREAK;
  if (!tooltip && data_.LineBreaks != hlbForceSingleLine) format |= DT_WORDBREAK;
  r.top = top;
  const std::wstring text = ToW(data_.ShownText);
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, format);
  SelectObject(dc, oldFont);
  SelectObject(dc, oldBitmap);
  DeleteDC(dc);
}

// A StepSize below 1 means an ordinary paint of the whole picture; a positive one is an animation
// step, with Step as its progress.
void TDataTreeHintWindow::InternalPaint(int Step, int StepSize) {
  HWND window = WindowHandle();
  if (!window || !drawBuffer_) return;
  HDC target = GetDC(window);
  HDC source = CreateCompatibleDC(target);
  if (StepSize < 1) {
    // During a fade an ordinary paint is skipped, since it would flash the hint at full strength
    // between two steps.
    if (animation_ != hatFade || !data_.HintTree || !data_.HintTree->TreeStates().Contains(tsInAnimation)) {
      HGDIOBJ old = SelectObject(source, drawBuffer_);
      BitBlt(target, 0, 0, width_, height_, source, 0, 0, SRCCOPY);
      SelectObject(source, old);
    }
  } else if (animation_ == hatFade) {
    HDC blend = CreateCompatibleDC(target);
    HGDIOBJ oldBlend = SelectObject(blend, fadeBuffer_);
    HGDIOBJ old = SelectObject(source, underlay_);
    // Each step blends onto a fresh copy of the background, so earlier steps do not add up.
    BitBlt(blend, 0, 0, width_, height_, source, 0, 0, SRCCOPY);
    SelectObject(source, drawBuffer_);
    // Scales 0..255 to an alpha: Step 128 gives 129, and Step 255 gives 256, held at 255 to fit a
    // byte.
    BLENDFUNCTION function{AC_SRC_OVER, 0, static_cast<BYTE>(std::min(255, MulDiv(Step, 256, 255))), 0};
    try {
      BlendCalls().AlphaBlend(blend, 0, 0, width_, height_, source, 0, 0, width_, height_, function);
    } catch (const ESystemLibraryMissing&) {
      // Without the blending library the hint shows whole at once.
      BitBlt(blend, 0, 0, width_, height_, source, 0, 0, SRCCOPY);
    }
    BitBlt(target, 0, 0, width_, height_, blend, 0, 0, SRCCOPY);
    SelectObject(source, old);
    SelectObject(blend, oldBlend);
    DeleteDC(blend);
  } else {
    // Sliding down from the top edge.
    const int shown = std::clamp(Step, 0, height_);
    // The lowest rows of the picture come first: with 5 of 20 rows shown, rows 15 to 19 land at
    // the top and the background fills rows 5 to 19.
    HGDIOBJ old = SelectObject(source, drawBuffer_);
    BitBlt(target, 0, 0, width_, shown, source, 0, height_ - shown, SRCCOPY);
    SelectObject(source, underlay_);
    BitBlt(target, 0, shown, width_, height_ - shown, source, 0, shown, SRCCOPY);
    SelectObject(source, old);
  }
  DeleteDC(source);
  ReleaseDC(window, target);
}

LRESULT TDataTreeHintWindow::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      // BeginPaint and EndPaint only validate the window; InternalPaint draws through its own
      // context, unclipped by the update region.
      BeginPaint(WindowHandle(), &ps);
      EndPaint(WindowHandle(), &ps);
      InternalPaint(0, 0);
      return 0;
    }
    case WM_PRINTCLIENT: {
      HDC source = CreateCompatibleDC(reinterpret_cast<HDC>(wParam));
      HGDIOBJ old = SelectObject(source, drawBuffer_);
      BitBlt(reinterpret_cast<HDC>(wParam), 0, 0, width_, height_, source, 0, 0, SRCCOPY);
      SelectObject(source, old);
      DeleteDC(source);
      return 0;
    }
    case WM_ERASEBKGND:
      return 1;
    case WM_NCPAINT:
      return 0;
    case WM_NCHITTEST:
      // The mouse goes on to the tree beneath (a tool tip lies over the
      // very text it shows).
      return HTTRANSPARENT;
    case WM_MOUSEACTIVATE:
      return MA_NOACTIVATE;
    default:
      break;
  }
  return TUniWinControl::WndProc(msg, wParam, lParam);
}

}  // namespace qym::tree
