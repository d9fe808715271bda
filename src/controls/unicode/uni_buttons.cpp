// Label, button, check box, radio button and group box.
#include "controls/unicode/label_text.h"
#include "controls/unicode/uni_forms.h"
#include "controls/unicode/uni_std_ctrls.h"

namespace qym {

// ---------------------------------------------------------------- label

TUniLabel::TUniLabel() = default;

void TUniLabel::CreateParams(TCreateParams& params) {
  TUniWinControl::CreateParams(params);
  params.SystemClass = L"STATIC";
  // Without SS_NOTIFY a static control lets the mouse through to its parent and gets no clicks.
  params.Style |= SS_LEFT | SS_NOTIFY;
}

// Measuring and painting both start from these flags, so that a label wraps the same way in both.
// DT_NOPREFIX shows "&" as a plain character; DT_HIDEPREFIX drops only the underline, while the
// window's UI state hides accelerators.
UINT TUniLabel::DrawFlags() const {
  UINT flags = DT_LEFT | (wordWrap_ ? DT_WORDBREAK : DT_SINGLELINE);
  if (!showAccelChar_) flags |= DT_NOPREFIX;
  if (handle_ && (SendMessageW(handle_, WM_QUERYUISTATE, 0, 0) & UISF_HIDEACCEL)) flags |= DT_HIDEPREFIX;
  return flags;
}

void TUniLabel::SetShowAccelChar(bool value) {
  showAccelChar_ = value;
  // Whether "&" is shown changes the text's width, so the label is placed anew as well as
  // repainted.
  UpdatePlacement();
  if (handle_) InvalidateRect(handle_, nullptr, TRUE);
}

void TUniLabel::SetWordWrap(bool value) {
  wordWrap_ = value;
  UpdatePlacement();
  if (handle_) InvalidateRect(handle_, nullptr, TRUE);
}

void TUniLabel::SetAutoSize(bool value) {
  autoSize_ = value;
  UpdatePlacement();
}

void TUniLabel::SetEllipsisPosition(TEllipsisPosition value) {
  ellipsis_ = value;
  // The measured size does not depend on the ellipsis, so a repaint is enough.
  if (handle_) InvalidateRect(handle_, nullptr, TRUE);
}

// With word wrap the given width stays and only the height follows the text; without it both do.
// Before the window exists the size is left alone.
void TUniLabel::AdjustSize(int& width, int& height) {
  if (!autoSize_ || !handle_) return;
  // An empty label still measures one line.
  std::wstring text = LabelText();
  if (text.empty() || (text == L"&" && showAccelChar_)) text += L' ';
  HDC dc = GetDC(handle_);
  HGDIOBJ old = SelectObject(dc, MessageFont(Dpi()));
  RECT r{0, 0, wordWrap_ ? width : 0, 0};
  DrawTextW(dc, text.c_str(), int(text.size()), &r, (DrawFlags() & ~UINT(DT_HIDEPREFIX)) | DT_CALCRECT);
  SelectObject(dc, old);
  ReleaseDC(handle_, dc);
  if (!wordWrap_) width = r.right - r.left;
  height = r.bottom - r.top;
}

void TUniLabel::TextChanged() { UpdatePlacement(); }

// Shortens the text only for a wrapped label of fixed size with an end or word ellipsis. In the
// other cases the text is returned whole and Paint leaves any ellipsis to DrawText.
std::wstring TUniLabel::ShownText() {
  const std::wstring text = LabelText();
  if (!handle_ || autoSize_ || !wordWrap_ || (ellipsis_ != epEndEllipsis && ellipsis_ != epWordEllipsis))
    return text;
  RECT client;
  GetClientRect(handle_, &client);
  HDC dc = GetDC(handle_);
  HGDIOBJ old = SelectObject(dc, MessageFont(Dpi()));
  SIZE dots{};
  GetTextExtentPoint32W(dc, L"...", 3, &dots);
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  const UINT flags = (DrawFlags() & ~UINT(DT_HIDEPREFIX)) | DT_CALCRECT;
  // Returns the wrapped height of a candidate text. The width is reduced by that of the three
  // dots, which leaves room for them on a line.
  const auto measure = [&](std::u16string_view t) {
    RECT r{0, 0, client.right - dots.cx, 0};
    const std::wstring s(t.begin(), t.end());
    DrawTextW(dc, s.c_str(), int(s.size()), &r, flags);
    return int(r.bottom - r.top);
  };
  const std::u16string shown = ShortenWordWise(FromW(text), client.bottom, int(metrics.tmHeight), measure);
  SelectObject(dc, old);
  ReleaseDC(handle_, dc);
  return ToW(shown);
}

void TUniLabel::SetFontColor(COLORREF color, bool useSystem) {
  // Nothing to do when the mode stays the same and, for an own colour, the colour too; in system
  // mode the passed colour does not matter.
  if (hasFontColor_ == !useSystem && (useSystem || fontColor_ == color)) return;
  hasFontColor_ = !useSystem;
  fontColor_ = color;
  if (HandleAllocated()) InvalidateRect(WindowHandle(), nullptr, TRUE);
}

void TUniLabel::SetBold(bool value) {
  if (bold_ == value) return;
  bold_ = value;
  if (HandleAllocated()) InvalidateRect(WindowHandle(), nullptr, TRUE);
}

void TUniLabel::Paint(HDC dc) {
  RECT r;
  GetClientRect(handle_, &r);
  HWND parent = GetParent(handle_);
  // The parent is asked for the ground, so the label blends with it; button face is used when it
  // gives no brush.
  auto brush = reinterpret_cast<HBRUSH>(
      SendMessageW(parent, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(handle_)));
  FillRect(dc, &r, brush ? brush : GetSysColorBrush(COLOR_BTNFACE));
  HFONT bold = nullptr;
  if (bold_) {
    LOGFONTW font{};
    // The bold font is a copy of the message font, made for this one painting and deleted at its
    // end.
    GetObjectW(MessageFont(Dpi()), sizeof font, &font);
    font.lfWeight = FW_BOLD;
    bold = CreateFontIndirectW(&font);
  }
  HGDIOBJ old = SelectObject(dc, bold ? bold : MessageFont(Dpi()));
  SetBkMode(dc, TRANSPARENT);
  UINT flags = DrawFlags();
  // A wrapped label of fixed size has its end or word ellipsis put in by ShownText, so DrawText is
  // not asked for a second one.
  if (!wordWrap_ || autoSize_) {
    if (ellipsis_ == epEndEllipsis) flags |= DT_END_ELLIPSIS;
    if (ellipsis_ == epWordEllipsis) flags |= DT_WORD_ELLIPSIS;
  }
  if (ellipsis_ == epPathEllipsis) flags |= DT_PATH_ELLIPSIS;
  const std::wstring text = ShownText();
  if (IsWindowEnabled(handle_)) {
    SetTextColor(dc, hasFontColor_ ? fontColor_ : GetSysColor(COLOR_WINDOWTEXT));
    DrawTextW(dc, text.c_str(), int(text.size()), &r, flags);
  } else {
    // Embossed: the highlight one pixel down and right, the shadow on top.
    RECT shifted = r;
    OffsetRect(&shifted, 1, 1);
    SetTextColor(dc, GetSysColor(COLOR_BTNHIGHLIGHT));
    DrawTextW(dc, text.c_str(), int(text.size()), &shifted, flags);
    SetTextColor(dc, GetSysColor(COLOR_BTNSHADOW));
    DrawTextW(dc, text.c_str(), int(text.size()), &r, flags);
  }
  // The old font goes back first, because a font must not be deleted while it is selected into a
  // device context.
  SelectObject(dc, old);
  if (bold) DeleteObject(bold);
}

LRESULT TUniLabel::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_PAINT:
    case WM_PRINTCLIENT:
      return PaintMessage(handle_, msg, wParam, [this](HDC dc) { Paint(dc); });
    case WM_ERASEBKGND:
      // Paint fills the whole client area, so erasing beforehand would only flicker.
      return 1;
    case WM_SETTEXT:
    case WM_ENABLE:
    case WM_UPDATEUISTATE: {
      // The base handles the message first, so that measuring and repainting see the new text or
      // state.
      const LRESULT result = TUniWinControl::WndProc(msg, wParam, lParam);
      if (msg == WM_SETTEXT) UpdatePlacement();
      InvalidateRect(handle_, nullptr, TRUE);
      return result;
    }
    default:
      return TUniWinControl::WndProc(msg, wParam, lParam);
  }
}

// -------------------------------------------------------------- buttons

TUniButtonControl::TUniButtonControl() { SetTabStop(true); }

bool TUniButtonControl::Notify(UINT msg, WPARAM wParam, LPARAM, LRESULT& result) {
  // The high word holds the notification code; other notices are reported as not handled.
  if (msg == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
    Click();
    result = 0;
    return true;
  }
  return false;
}

void TUniButton::CreateParams(TCreateParams& params) {
  TUniWinControl::CreateParams(params);
  params.SystemClass = L"BUTTON";
  params.Style |= default_ ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
}

// The flag is kept without a form too, and gives the window its style when it is created. Turning
// it off clears the form's default only if that is still this button, so another button's role
// survives.
void TUniButton::SetDefault(bool value) {
  default_ = value;
  if (TUniForm* form = Form()) {
    if (value)
      form->SetDefaultButton(this);
    else if (form->DefaultButton() == this)
      form->SetDefaultButton(nullptr);
  }
}

// Works like SetDefault: only the button that holds the role can give it up.
void TUniButton::SetCancel(bool value) {
  cancel_ = value;
  if (TUniForm* form = Form()) {
    if (value)
      form->SetCancelButton(this);
    else if (form->CancelButton() == this)
      form->SetCancelButton(nullptr);
  }
}

void TUniButton::Click() {
  // The form's result first: the click handler may take it back.
  if (modalResult_ != mrNone)
    if (TUniForm* form = Form()) {
      form->NoteModalEnd(L"button \"" + Caption() + L"\"");
      form->SetModalResult(modalResult_);
    }
  TUniButtonControl::Click();
}

void TUniStateButton::CreateParams(TCreateParams& params) {
  TUniWinControl::CreateParams(params);
  params.SystemClass = L"BUTTON";
  params.Style |= buttonStyle_;
}

void TUniStateButton::WindowCreated() {
  TUniWinControl::WindowCreated();
  // The field carries the state while there is no window: it is put into a new window here and
  // read back by SaveWindowState.
  SendMessageW(handle_, BM_SETCHECK, checked_ ? BST_CHECKED : BST_UNCHECKED, 0);
}

void TUniStateButton::SaveWindowState() {
  TUniWinControl::SaveWindowState();
  checked_ = SendMessageW(handle_, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

bool TUniStateButton::Checked() const {
  // While the window exists its own state counts, since a user's click need not have reached the
  // field. An indeterminate box reads as not checked.
  return handle_ ? SendMessageW(handle_, BM_GETCHECK, 0, 0) == BST_CHECKED : checked_;
}

// A change made by the program is reported through Click like one made by the user. An unchanged
// value returns early, so setting it again raises no second click. TurnedOn runs before Click, so
// a radio button's handler finds its siblings already off.
void TUniStateButton::SetChecked(bool value) {
  if (Checked() == value) return;
  checked_ = value;
  if (handle_) SendMessageW(handle_, BM_SETCHECK, value ? BST_CHECKED : BST_UNCHECKED, 0);
  if (value) TurnedOn();
  Click();
}

// BM_SETCHECK changes one button only, so the other radio buttons of the same parent are switched
// off here. Each one that was on raises its own Click. The calls pass false, which never leads
// back to TurnedOn.
void TUniRadioButton::TurnedOn() {
  if (TUniWinControl* parent = Parent())
    for (const auto& sibling : parent->Controls())
      if (auto* radio = dynamic_cast<TUniRadioButton*>(sibling.get()); radio && radio != this) radio->SetChecked(false);
}

// ------------------------------------------------------------ group box

void TUniCustomGroupBox::CreateParams(TCreateParams& params) {
  TUniWinControl::CreateParams(params);
  params.SystemClass = L"BUTTON";
  // Clipping the children keeps the ground filled below from being painted over them.
  params.Style |= BS_GROUPBOX | WS_CLIPCHILDREN;
  // Lets Tab and the dialog keys reach the controls inside the box.
  params.ExStyle |= WS_EX_CONTROLPARENT;
}

// The colour messages are numbered in a row, so one range test covers them. They go on with the
// child's own device context and handle, and a box inside another box passes them further up.
LRESULT TUniCustomGroupBox::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  // Children's colours are asked of the form, as if they stood on it.
  if (msg >= WM_CTLCOLORMSGBOX && msg <= WM_CTLCOLORSTATIC)
    if (TUniWinControl* parent = Parent()) return SendMessageW(parent->Handle(), msg, wParam, lParam);
  if (msg == WM_ERASEBKGND && handle_) {
    // The system's group box draws only its frame and caption, and its
    // parent does not paint under it: moved or sized, it would keep what
    // stood there before. Its ground is its parent's.
    const HDC dc = reinterpret_cast<HDC>(wParam);
    // The parent is asked on behalf of the box itself; without a parent or a brush the ground is
    // button face.
    HBRUSH brush = nullptr;
    if (TUniWinControl* parent = Parent())
      brush = reinterpret_cast<HBRUSH>(SendMessageW(parent->Handle(), WM_CTLCOLORSTATIC, wParam, LPARAM(handle_)));
    RECT client{};
    GetClientRect(handle_, &client);
    FillRect(dc, &client, brush ? brush : GetSysColorBrush(COLOR_BTNFACE));
    return 1;
  }
  return TUniWinControl::WndProc(msg, wParam, lParam);
}

}  // namespace qym
