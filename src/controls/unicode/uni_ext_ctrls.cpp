/*
 * Implements four window controls on top of the shared window class: a bevelled panel, a picture,
 * a group of radio buttons and a bar that places its children in rows. The panel, the image and
 * the bar register no system class and paint themselves: WndProc sends WM_PAINT and WM_PRINTCLIENT
 * to Paint and answers WM_ERASEBKGND itself, so Paint has to cover the whole client area. Their
 * setters store a value and invalidate the window, if there is one. The radio group keeps three
 * things in step, its items, its buttons and the chosen index: a change of the items runs through
 * ItemsChanged and UpdateButtons, a click comes back through ButtonClicked. Layout that needs a
 * window waits for CreateWnd.
 */
#include "controls/unicode/uni_ext_ctrls.h"

#include <uxtheme.h>

#include <algorithm>

#include "controls/unicode/picture_preview.h"
#include "controls/unicode/radio_group_layout.h"
#include "controls/unicode/uni_forms.h"

namespace qym {
namespace {

// Both are needed: the first tells whether this program is themed, the second whether a theme is
// in use at all.
bool ThemesActive() { return IsAppThemed() && IsThemeActive(); }

// The brush the parent paints its children's background with.
HBRUSH ParentBrush(HWND window, HDC dc) {
  auto brush = reinterpret_cast<HBRUSH>(SendMessageW(GetParent(window), WM_CTLCOLORSTATIC,
                                                     reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(window)));
  // The brush is borrowed, from the parent or from the system, and must not be deleted.
  return brush ? brush : GetSysColorBrush(COLOR_BTNFACE);
}

// The WM_CTLCOLOR messages have consecutive numbers, so a range test catches the whole family.
bool IsControlColor(UINT msg) { return msg >= WM_CTLCOLORMSGBOX && msg <= WM_CTLCOLORSTATIC; }

}  // namespace

// ---------------------------------------------------------------- panel

TUniCustomPanel::TUniCustomPanel() = default;

TUniCustomPanel::~TUniCustomPanel() {
  if (brush_) DeleteObject(brush_);
}

void TUniCustomPanel::CreateParams(TCreateParams& params) {
  TUniWinControl::CreateParams(params);
  params.SystemClass.clear();
  // Bevels and caption depend on the full size, so a change of width or height has to redraw
  // everything, not just the strip that was uncovered.
  params.ClassStyle |= CS_HREDRAW | CS_VREDRAW;
  params.Style |= WS_CLIPCHILDREN | (borderStyle_ == bsSingle ? WS_BORDER : 0);
  // Lets the dialog manager step into the panel's children when Tab is pressed.
  params.ExStyle |= WS_EX_CONTROLPARENT;
}

void TUniCustomPanel::TextChanged() {
  if (handle_) InvalidateRect(handle_, nullptr, TRUE);
}

void TUniCustomPanel::SetAlignment(TAlignment value) {
  alignment_ = value;
  TextChanged();
}

void TUniCustomPanel::SetBevelInner(TBevelCut value) {
  bevelInner_ = value;
  TextChanged();
}

void TUniCustomPanel::SetBevelOuter(TBevelCut value) {
  bevelOuter_ = value;
  TextChanged();
}

void TUniCustomPanel::SetBevelWidth(int value) {
  // At least 1; a panel without a bevel is made with bvNone, not with a width of 0.
  bevelWidth_ = std::max(value, 1);
  TextChanged();
}

void TUniCustomPanel::SetBorderWidth(int value) {
  borderWidth_ = std::max(value, 0);
  TextChanged();
}

void TUniCustomPanel::SetBorderStyle(TBorderStyle value) {
  if (value == borderStyle_) return;
  borderStyle_ = value;
  SetStyleBits(WS_BORDER, value == bsSingle);
}

void TUniCustomPanel::SetColor(TColor value) {
  color_ = value;
  // The brush holds the old colour. Brush() makes a new one at the next use.
  if (brush_) DeleteObject(brush_);
  brush_ = nullptr;
  TextChanged();
}

void TUniCustomPanel::SetParentBackground(bool value) {
  parentBackground_ = value;
  TextChanged();
}

bool TUniCustomPanel::ThemedBackground() const { return parentBackground_ && ThemesActive(); }

HBRUSH TUniCustomPanel::Brush() {
  if (!brush_) brush_ = CreateSolidBrush(ColorToRGB(color_));
  return brush_;
}

// Takes off the outer bevel, the border and the inner bevel in the order in which Paint draws
// them; the two must agree. At 96 dpi a client area of 200 by 100 with an outer bevel of 1, a
// border of 4 and no inner bevel leaves 5, 5, 195, 95.
RECT TUniCustomPanel::InnerRect() {
  RECT r{0, 0, 0, 0};
  GetClientRect(Handle(), &r);
  const int bevel = Scaled(bevelWidth_);
  if (bevelOuter_ != bvNone) InflateRect(&r, -bevel, -bevel);
  InflateRect(&r, -Scaled(borderWidth_), -Scaled(borderWidth_));
  if (bevelInner_ != bvNone) InflateRect(&r, -bevel, -bevel);
  return r;
}

void TUniCustomPanel::Paint(HDC dc) {
  RECT r;
  GetClientRect(handle_, &r);
  const bool themed = ThemedBackground();
  if (themed) DrawThemeParentBackground(handle_, dc, &r);
  const COLORREF shadow = GetSysColor(COLOR_BTNSHADOW), highlight = GetSysColor(COLOR_BTNHIGHLIGHT);
  const COLORREF color = ColorToRGB(color_);
  const auto bevel = [&](TBevelCut cut) {
    if (cut == bvNone) return;
    // Light comes from the top left: a lowered edge starts with the shadow colour, and the
    // remaining cuts, bvSpace included, start with the highlight.
    if (cut == bvLowered)
      Frame3D(dc, r, shadow, highlight, Scaled(bevelWidth_));
    else
      Frame3D(dc, r, highlight, shadow, Scaled(bevelWidth_));
  };
  bevel(bevelOuter_);
  // On a themed background the border is only skipped over, so that what the parent painted there
  // stays visible; otherwise it is painted in the panel's colour.
  if (themed)
    InflateRect(&r, -Scaled(borderWidth_), -Scaled(borderWidth_));
  else
    Frame3D(dc, r, color, color, Scaled(borderWidth_));
  bevel(bevelInner_);
  if (!themed) FillRect(dc, &r, Brush());
  // The caption, centred on the height of "W".
  SetBkMode(dc, TRANSPARENT);
  TUniCanvas canvas(dc);
  canvas.SetFont(MessageFont(Dpi()));
  const int h = WideCanvasTextHeight(canvas, L"W");
  // DT_VCENTER works only together with DT_SINGLELINE, so the rectangle itself is centred. With
  // top 1, bottom 41 and a height of 16, the top becomes (1 + 41 - 16) / 2 = 13 and the bottom 29.
  r.top = (r.top + r.bottom - h) / 2;
  r.bottom = r.top + h;
  SetTextColor(dc, GetSysColor(IsWindowEnabled(handle_) ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
  const UINT align = alignment_ == taLeftJustify ? DT_LEFT : alignment_ == taRightJustify ? DT_RIGHT : DT_CENTER;
  const std::wstring caption = Text();
  DrawTextW(dc, caption.c_str(), -1, &r, DT_EXPANDTABS | DT_VCENTER | align);
}

LRESULT TUniCustomPanel::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_PAINT:
    case WM_PRINTCLIENT:
      return PaintMessage(handle_, msg, wParam, [this](HDC dc) { Paint(dc); });
    case WM_ERASEBKGND:
      // Reports the background as erased; Paint fills it, and erasing first would flicker.
      return 1;
    case WM_SETTEXT:
    case WM_ENABLE: {
      // The inherited handling stores the new text or state first; the repaint then shows it.
      const LRESULT result = TUniWinControl::WndProc(msg, wParam, lParam);
      InvalidateRect(handle_, nullptr, TRUE);
      return result;
    }
    default:
      break;
  }
  if (IsControlColor(msg)) {
    // Children stand on the panel's colour, or on what shows through it.
    if (ThemedBackground()) {
      // The parent answers for the child, which may climb several themed panels. Without a parent
      // the inherited handling below answers.
      if (TUniWinControl* parent = Parent()) return SendMessageW(parent->Handle(), msg, wParam, lParam);
    } else {
      // The text background and the brush must have the same colour, or a child's text would stand
      // in a box of another colour.
      SetBkColor(reinterpret_cast<HDC>(wParam), ColorToRGB(color_));
      return reinterpret_cast<LRESULT>(Brush());
    }
  }
  return TUniWinControl::WndProc(msg, wParam, lParam);
}

// ---------------------------------------------------------------- image

TUniImage::TUniImage() = default;

void TUniImage::CreateParams(TCreateParams& params) {
  TUniWinControl::CreateParams(params);
  params.SystemClass.clear();
  params.ClassStyle |= CS_HREDRAW | CS_VREDRAW;
}

void TUniImage::SetPicture(const TUniPicture& picture) {
  picture_.Assign(picture);
  PictureChanged();
}

void TUniImage::PictureChanged() {
  if (handle_) InvalidateRect(handle_, nullptr, TRUE);
}

void TUniImage::SetStretch(bool value) {
  stretch_ = value;
  PictureChanged();
}

void TUniImage::SetProportional(bool value) {
  proportional_ = value;
  PictureChanged();
}

void TUniImage::SetCenter(bool value) {
  center_ = value;
  PictureChanged();
}

RECT TUniImage::DestRect() {
  RECT client{0, 0, 0, 0};
  GetClientRect(Handle(), &client);
  const TPictureRect r =
      FitPicture(picture_.Width(), picture_.Height(), client.right, client.bottom, stretch_, proportional_, center_);
  // FitPicture answers with a size, RECT wants edges: left 10 and width 30 give a right edge of
  // 40.
  return {r.Left, r.Top, r.Left + r.Width, r.Top + r.Height};
}

void TUniImage::Paint(HDC dc) {
  RECT client;
  GetClientRect(handle_, &client);
  // Filled first, because the picture may leave part of the client area uncovered or there may be
  // no picture.
  FillRect(dc, &client, ParentBrush(handle_, dc));
  const TGraphic* graphic = picture_.Graphic();
  if (!graphic) return;
  try {
    graphic->Draw(dc, DestRect());
  } catch (...) {
    // A bare throw passes on the original exception. With a handler the failure ends here and the
    // image keeps its plain background or whatever was already drawn.
    if (!OnPaintError) throw;
    OnPaintError(*this);
  }
}

LRESULT TUniImage::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_PAINT:
    case WM_PRINTCLIENT:
      return PaintMessage(handle_, msg, wParam, [this](HDC dc) { Paint(dc); });
    case WM_ERASEBKGND:
      return 1;
    case WM_LBUTTONDBLCLK:
      if (OnDblClick) OnDblClick(*this);
      return 0;
    default:
      return TUniWinControl::WndProc(msg, wParam, lParam);
  }
}

// ----------------------------------------------------------- radio group

TUniCustomRadioGroup::TUniCustomRadioGroup() {
  // Changes made directly through Items() arrive here too, so buttons need no separate update
  // call.
  items_.OnChange = [this](TUniStringList&) { ItemsChanged(); };
}

// Unhooked first: a change notice while the members are being destroyed would reach buttons that
// are already gone.
TUniCustomRadioGroup::~TUniCustomRadioGroup() { items_.OnChange = nullptr; }

void TUniCustomRadioGroup::ItemsChanged() {
  // The index is brought into the range of the new items before UpdateButtons uses it to pick a
  // button.
  itemIndex_ = RadioItemIndexAfterItemsChange(itemIndex_, items_.Count());
  UpdateButtons();
}

// Adds or removes buttons at the end only, so the buttons that stay keep their positions and
// windows. Going from 3 to 5 items adds two; going back deletes the same two.
void TUniCustomRadioGroup::SetButtonCount(int count) {
  while (int(buttons_.size()) < count) {
    auto& button = Add<TUniGroupButton>(*this);
    button.SetEnabled(Enabled());
    buttons_.push_back(&button);
  }
  while (int(buttons_.size()) > count) {
    TUniGroupButton* last = buttons_.back();
    // Taken off the list before it is deleted, so that the list holds no dangling pointer while
    // the control goes away.
    buttons_.pop_back();
    DeleteControl(*last);
  }
}

void TUniCustomRadioGroup::UpdateButtons() {
  SetButtonCount(items_.Count());
  for (size_t i = 0; i < buttons_.size(); ++i) buttons_[i]->SetCaption(ToW(items_.Get(int(i))));
  if (itemIndex_ >= 0) {
    // Turning it on is no choice of the user's.
    updating_ = true;
    // With updating_ set, ButtonClicked returns at once and the group reports no click.
    buttons_[size_t(itemIndex_)]->SetChecked(true);
    updating_ = false;
  }
  ArrangeButtons();
  UpdateTabStops();
  if (handle_) InvalidateRect(handle_, nullptr, TRUE);
}

void TUniCustomRadioGroup::ArrangeButtons() {
  // Without a window there is no size to lay out in; CreateWnd calls this again.
  if (buttons_.empty() || !handle_) return;
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, MessageFont(Dpi()));
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  // The font must be out of the device context before that is released.
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  RECT r;
  GetWindowRect(handle_, &r);
  const int width = r.right - r.left, height = r.bottom - r.top;
  const auto places = ArrangeRadioButtons(int(buttons_.size()), columns_, width, height, int(metrics.tmHeight));
  for (size_t i = 0; i < buttons_.size(); ++i) {
    const TButtonPlace& place = places[i];
    buttons_[i]->SetBoundsInPixels(place.Left, place.Top, place.Width, place.Height);
    buttons_[i]->SetVisible(true);
  }
}

void TUniCustomRadioGroup::UpdateTabStops() {
  // Tab reaches the button that is on (the first when none is).
  const size_t stop = itemIndex_ >= 0 ? size_t(itemIndex_) : 0;
  for (size_t i = 0; i < buttons_.size(); ++i) buttons_[i]->SetTabStop(i == stop);
}

void TUniCustomRadioGroup::SetItemIndex(int index) {
  index = ClampRadioItemIndex(index, int(buttons_.size()));
  if (index == itemIndex_) return;
  if (itemIndex_ >= 0) buttons_[size_t(itemIndex_)]->SetChecked(false);
  // Set before the button is turned on. ButtonClicked then finds the index unchanged, and only
  // settingIndex_ lets it go on to report the click. An index of -1 turns no button on and so
  // reports nothing.
  itemIndex_ = index;
  if (index >= 0) {
    settingIndex_ = true;
    buttons_[size_t(index)]->SetChecked(true);
    settingIndex_ = false;
  }
  UpdateTabStops();
}

void TUniCustomRadioGroup::SetColumns(int columns) {
  columns = ClampRadioColumns(columns);
  if (columns == columns_) return;
  columns_ = columns;
  ArrangeButtons();
  if (handle_) InvalidateRect(handle_, nullptr, TRUE);
}

void TUniCustomRadioGroup::ButtonClicked(TUniGroupButton& button) {
  // A button that is being turned off, or one set by UpdateButtons, is no choice.
  if (updating_ || !button.Checked()) return;
  const auto found = std::find(buttons_.begin(), buttons_.end(), &button);
  if (found == buttons_.end()) return;
  const int index = int(found - buttons_.begin());
  // A click on the button that is already on changes nothing.
  if (index == itemIndex_ && !settingIndex_) return;
  itemIndex_ = index;
  UpdateTabStops();
  Click();
}

void TUniCustomRadioGroup::CreateWnd() {
  TUniCustomGroupBox::CreateWnd();
  ArrangeButtons();
  UpdateTabStops();
}

LRESULT TUniCustomRadioGroup::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_SIZE:
    case WM_SETFONT: {
      // The inherited handling goes first, so the buttons are placed by the new size.
      const LRESULT result = TUniCustomGroupBox::WndProc(msg, wParam, lParam);
      ArrangeButtons();
      return result;
    }
    case WM_ENABLE:
      // Disabling a parent does not grey its children, so the state is handed to each button.
      for (TUniGroupButton* button : buttons_) button->SetEnabled(wParam != 0);
      break;
    default:
      break;
  }
  return TUniCustomGroupBox::WndProc(msg, wParam, lParam);
}

void TUniGroupButton::Click() { group_.ButtonClicked(*this); }

// ----------------------------------------------------------- control bar

namespace {
// A band: the grip in front of its control and a frame around both, at
// 96 dpi.
constexpr int kGripWidth = 11;
// A control 100 wide takes a band of 11 + 100 + 2 * 2 = 115.
constexpr int kBandFrame = 2;
}  // namespace

TUniCustomControlBar::TUniCustomControlBar() = default;

void TUniCustomControlBar::CreateParams(TCreateParams& params) {
  TUniWinControl::CreateParams(params);
  params.SystemClass.clear();
  params.ClassStyle |= CS_HREDRAW | CS_VREDRAW;
  params.Style |= WS_CLIPCHILDREN;
  params.ExStyle |= WS_EX_CONTROLPARENT;
}

void TUniCustomControlBar::CreateWnd() {
  TUniWinControl::CreateWnd();
  ArrangeBands();
}

// Fills rows from the left, as high as their highest band, in units at 96 dpi. In a bar 300 wide,
// controls of 100 and 200 need bands of 115 and 215; together 330, so the second starts a new row.
// If the first is 22 high, that row begins at 26 and the second control stands at 13, 28.
void TUniCustomControlBar::ArrangeBands() {
  const int width = Bounds().Width;
  int x = 0, y = 0, rowHeight = 0;
  for (const auto& child : Controls()) {
    if (!child->Visible()) continue;
    const TBounds& b = child->Bounds();
    const int bandWidth = kGripWidth + b.Width + 2 * kBandFrame;
    // The test for x > 0 keeps a band wider than the bar at the start of its row instead of
    // leaving an empty row above it.
    if (x > 0 && x + bandWidth > width) {
      x = 0;
      y += rowHeight;
      rowHeight = 0;
    }
    child->SetBounds(x + kGripWidth + kBandFrame, y + kBandFrame, b.Width, b.Height);
    x += bandWidth;
    rowHeight = std::max(rowHeight, b.Height + 2 * kBandFrame);
  }
  if (handle_) InvalidateRect(handle_, nullptr, TRUE);
}

void TUniCustomControlBar::Paint(HDC dc) {
  RECT client;
  GetClientRect(handle_, &client);
  if (ThemesActive())
    DrawThemeParentBackground(handle_, dc, &client);
  else
    FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
  const int frame = Scaled(kBandFrame), grip = Scaled(kGripWidth);
  for (const auto& child : Controls()) {
    if (!child->HandleAllocated() || !IsWindowVisible(child->WindowHandle())) continue;
    RECT r;
    // The band is worked back from the child's real window, in pixels: at 96 dpi a control at x =
    // 13 gives a left edge of 13 - 11 - 2 = 0.
    GetWindowRect(child->WindowHandle(), &r);
    MapWindowPoints(nullptr, handle_, reinterpret_cast<POINT*>(&r), 2);
    RECT band{r.left - grip - frame, r.top - frame, r.right + frame, r.bottom + frame};
    DrawEdge(dc, &band, BDR_RAISEDINNER, BF_RECT);
    // The grip: two raised bars.
    for (int i = 0; i < 2; ++i) {
      // At 96 dpi the bars cover 3 to 6 and 6 to 9, within the 11 of the grip.
      const int left = band.left + Scaled(3) + i * Scaled(3);
      RECT bar{left, band.top + Scaled(3), left + Scaled(3), band.bottom - Scaled(3)};
      DrawEdge(dc, &bar, BDR_RAISEDINNER, BF_RECT);
    }
  }
}

LRESULT TUniCustomControlBar::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_PAINT:
    case WM_PRINTCLIENT:
      return PaintMessage(handle_, msg, wParam, [this](HDC dc) { Paint(dc); });
    case WM_ERASEBKGND:
      return 1;
    default:
      break;
  }
  // The bar shows its parent's background, so the parent also chooses the colours for the bar's
  // children.
  if (IsControlColor(msg))
    if (TUniWinControl* parent = Parent()) return SendMessageW(parent->Handle(), msg, wParam, lParam);
  return TUniWinControl::WndProc(msg, wParam, lParam);
}

}  // namespace qym
