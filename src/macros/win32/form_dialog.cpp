/*
 * Fills one reusable window from a form model and reads the answers back from its controls. For
 * each field, model_ works out kind, texts and bounds, and AddField builds the matching control in
 * box_ and stores it in fields_ under the model's index. StateOf turns a control back into a plain
 * state, from which the model decides whether OK is enabled and what GetFieldValue returns.
 * FitWindow follows every change of the model with the window size, the scroll range and the
 * buttons. The order is Clear, AddField for each field, ShowModal, then GetFieldValue before the
 * next Clear frees the controls.
 */
#include "macros/win32/form_dialog.h"

#include <shellapi.h>

#include <algorithm>

#include "controls/unicode/uni_translate.h"
#include "macros/win32/input_form.h"

namespace qym::macros {

namespace {

// Measures at 96 dpi.
constexpr int kPanelHeight = 41;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 25;
constexpr int kEditHeight = 21;
constexpr int kCheckHeight = 17;
constexpr int kComboHeight = 21;
// Text numbers.
constexpr int kCaptionText = 1690;
constexpr int kRequiredText = 1691;
constexpr int kOkText = 813;
constexpr int kCancelText = 814;

std::wstring W(const std::u16string& s) { return ToW(s); }

// A label whose click opens its link with the shell's default action.
class TLinkLabel : public TUniLabel {
 public:
  explicit TLinkLabel(std::wstring link) : link_(std::move(link)) {}
  std::wstring ClassName() const override { return L"TFormLinkLabel"; }

 protected:
  LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    switch (msg) {
      case WM_SETCURSOR:
        // Returning TRUE after setting the hand stops further processing, which would put the
        // ordinary cursor back.
        SetCursor(LoadCursorW(nullptr, IDC_HAND));
        return TRUE;
      // A plain static control answers HTTRANSPARENT and would let the mouse messages pass to its
      // parent; as client area it receives the click itself.
      case WM_NCHITTEST:
        return HTCLIENT;
      case WM_LBUTTONUP:
        ShellExecuteW(nullptr, nullptr, link_.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
        return 0;
      default:
        return TUniLabel::WndProc(msg, wParam, lParam);
    }
  }

 private:
  std::wstring link_;
};

}  // namespace

// ---------------------------------------------------------------- box

TFormScrollBox::TFormScrollBox() {
  SetBevelOuter(bvNone);
  SetParentBackground(true);
}

void TFormScrollBox::CreateParams(TCreateParams& params) {
  TUniCustomPanel::CreateParams(params);
  // The bar belongs to the style from the start and UpdateBar hides or shows it. Clipping the
  // children keeps the box's background from being painted over them.
  params.Style |= WS_VSCROLL | WS_CLIPCHILDREN;
  // Lets the dialog's Tab handling step into the fields inside the box.
  params.ExStyle |= WS_EX_CONTROLPARENT;
}

// Frees the controls, so whoever keeps pointers to them has to drop those too, as TFormular::Clear
// does with its two lists.
void TFormScrollBox::RemoveAll() {
  // Scrolling back comes first, while content_ still describes the fields: new fields are placed
  // by their unscrolled positions, which match the box only at position 0.
  ScrollTo(0);
  while (!Controls().empty()) DeleteControl(*Controls().back());
  content_ = 0;
  UpdateBar();
}

bool TFormScrollBox::DialogKey(const MSG& key) {
  // A negative key state means the key is down. Alt must be up, since AltGr reports itself as Ctrl
  // with Alt and its characters have to reach the field.
  if (key.message != WM_KEYDOWN || GetKeyState(VK_CONTROL) >= 0 || GetKeyState(VK_MENU) < 0) return false;
  if (key.wParam == VK_RETURN) {
    if (OnConfirm) OnConfirm();
    return true;
  }
  if (key.wParam == 'A' && BaseClassName(key.hwnd) == L"Edit") {
    SendMessageW(key.hwnd, EM_SETSEL, 0, -1);
    return true;
  }
  return false;
}

void TFormScrollBox::SetContentHeight(int pixels) {
  content_ = pixels;
  UpdateBar();
}

void TFormScrollBox::UpdateBar() {
  if (!handle_) return;
  RECT client;
  GetClientRect(handle_, &client);
  // The range is inclusive, hence the minus one. With 500 pixels of content in a box of 300, the
  // maximum is 499 and the last thumb position is 499 - 300 + 1 = 200, the same limit ScrollTo
  // computes.
  SCROLLINFO info{sizeof info, SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL, 0, content_ - 1,
                  UINT(std::max<LONG>(client.bottom, 1)), position_, 0};
  SetScrollInfo(handle_, SB_VERT, &info, TRUE);
  ShowScrollBar(handle_, SB_VERT, content_ > client.bottom);
}

void TFormScrollBox::ScrollTo(int pixels) {
  if (!handle_) return;
  RECT client;
  GetClientRect(handle_, &client);
  // The limit is 0 when everything fits, so any request then ends at the top. With content 500 and
  // client 300, a request for 250 stops at 200.
  const int limit = std::max(0, content_ - int(client.bottom));
  const int target = std::clamp(pixels, 0, limit);
  if (target == position_) return;
  // The children move against the scroll direction: going from 0 to 40 shifts them by -40. A
  // child's place in the box is therefore its place in the content minus position_.
  ScrollWindowEx(handle_, 0, position_ - target, nullptr, nullptr, nullptr, nullptr,
                 SW_SCROLLCHILDREN | SW_INVALIDATE | SW_ERASE);
  position_ = target;
  SetScrollPos(handle_, SB_VERT, position_, TRUE);
}

LRESULT TFormScrollBox::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_VSCROLL: {
      // The track position is read from the bar because the message itself carries only 16 bits of
      // it.
      SCROLLINFO info{sizeof info, SIF_ALL};
      GetScrollInfo(handle_, SB_VERT, &info);
      const int line = Scaled(20);
      // Codes without a case, such as the end of scrolling, keep this value, and ScrollTo then
      // does nothing.
      int to = position_;
      switch (LOWORD(wParam)) {
        case SB_LINEUP: to -= line; break;
        case SB_LINEDOWN: to += line; break;
        case SB_PAGEUP: to -= int(info.nPage); break;
        case SB_PAGEDOWN: to += int(info.nPage); break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION: to = info.nTrackPos; break;
        case SB_TOP: to = 0; break;
        // Beyond the last position on purpose; ScrollTo clamps it.
        case SB_BOTTOM: to = content_; break;
        default: break;
      }
      ScrollTo(to);
      return 0;
    }
    case WM_MOUSEWHEEL:
      // Turning the wheel away from the user gives a positive delta and scrolls up. Multiplying
      // before dividing keeps the small steps of fine wheels: a delta of 30 at 96 dpi is 30 * 60 /
      // 120 = 15 pixels.
      ScrollTo(position_ - GET_WHEEL_DELTA_WPARAM(wParam) * Scaled(60) / WHEEL_DELTA);
      return 0;
    case WM_SIZE: {
      // The base handles the size first; the page of the bar is then taken from the new client
      // height.
      const LRESULT r = TUniCustomPanel::WndProc(msg, wParam, lParam);
      UpdateBar();
      return r;
    }
    default:
      return TUniCustomPanel::WndProc(msg, wParam, lParam);
  }
}

// ---------------------------------------------------------------- form

TFormular::TFormular(std::function<std::u16string(int)> getString)
    : TUniForm(L"TFormular", L"Formular", WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME,
               WS_EX_DLGMODALFRAME | WS_EX_TOPMOST | WS_EX_APPWINDOW | WS_EX_CONTROLPARENT, 428, 100),
      getString_(std::move(getString)) {
  SetTag(kCaptionText);
  box_ = &Add<TFormScrollBox>();
  box_->SetName(L"ScrollBox");
  box_->SetTabStop(false);
  // Ctrl+Enter does not pass through the OK button, so its enabled state is checked here;
  // otherwise a form with empty required fields could be confirmed.
  box_->OnConfirm = [this] {
    if (okBtn_->Enabled()) SetModalResult(mrOk);
  };
  panel_ = &Add<TUniPanel>();
  panel_->SetName(L"Panel1");
  panel_->SetBevelOuter(bvNone);
  okBtn_ = &panel_->Add<TUniButton>();
  okBtn_->SetName(L"OkBtn");
  okBtn_->SetCaption(L"&OK");
  okBtn_->SetDefault(true);
  okBtn_->SetModalResult(mrOk);
  cancelBtn_ = &panel_->Add<TUniButton>();
  cancelBtn_->SetName(L"CancelBtn");
  cancelBtn_->SetCaption(L"&Cancel");
  cancelBtn_->SetModalResult(mrCancel);
  // Escape cancels, as in every dialog of the program.
  cancelBtn_->SetCancel(true);
  SetTextNumber(okBtn_->Handle(), kOkText);
  SetTextNumber(cancelBtn_->Handle(), kCancelText);
  // Comes last, because it fits the window and so needs the box, the panel and both buttons.
  Clear();
}

// Everything handed to the model is in pixels at the window's present dpi. Only Clear asks for it,
// so the measures hold until the next Clear.
TFormMetrics TFormular::Metrics() {
  TFormMetrics m;
  const int dpi = Dpi();
  m.Ppi = dpi;
  MONITORINFO info{sizeof info};
  HMONITOR monitor = MonitorFromWindow(Handle(), MONITOR_DEFAULTTOPRIMARY);
  // Falls back to the work area of the primary monitor.
  if (!GetMonitorInfoW(monitor, &info)) SystemParametersInfoW(SPI_GETWORKAREA, 0, &info.rcWork, 0);
  m.WorkAreaHeight = info.rcWork.bottom - info.rcWork.top;
  // A client area of 100 by 100 is widened to its window; what exceeds 100 is caption and frame. A
  // result from -31 to 108 gives 139 - 100 = 39.
  RECT frame{0, 0, 100, 100};
  AdjustWindowRectEx(&frame, DWORD(GetWindowLongPtrW(Handle(), GWL_STYLE)), FALSE,
                     DWORD(GetWindowLongPtrW(Handle(), GWL_EXSTYLE)));
  m.NonClientHeight = (frame.bottom - frame.top) - 100;
  m.PanelHeight = ScaleToDpi(kPanelHeight, dpi);
  m.EditHeight = ScaleToDpi(kEditHeight, dpi);
  m.CheckHeight = ScaleToDpi(kCheckHeight, dpi);
  m.ComboHeight = ScaleToDpi(kComboHeight, dpi);
  // The text is measured at 96 dpi and the height scaled back: a width of 300 pixels at 144 dpi is
  // measured as 200. An empty text counts as a space, so it still gets a line's height. dpi is
  // captured by value because the model keeps calling this after Metrics has returned.
  m.LabelHeight = [dpi](const std::u16string& text, int width) {
    const SIZE size = MessageTextSize96(W(text.empty() ? u" " : text), std::max(1, MulDiv(width, 96, dpi)), dpi);
    return ScaleToDpi(int(size.cy), dpi);
  };
  return m;
}

void TFormular::Clear() {
  box_->RemoveAll();
  // Both lists hold bare pointers to controls RemoveAll has just freed.
  fields_.clear();
  extras_.clear();
  // The language library's texts, else the program's own.
  const auto text = [this](int id, const char16_t* own) {
    const std::u16string s = getString_ ? getString_(id) : std::u16string();
    return s.empty() ? std::u16string(own) : s;
  };
  model_.Clear(Metrics(), text(kCaptionText, u"Formular"), text(kRequiredText, u"(required)"));
  FitWindow();
}

void TFormular::AddField(uint8_t kind, const std::u16string& options) {
  // The count before the call is also the index of the new field, if there is one.
  const int before = model_.FieldCount();
  model_.AddField(kind, options);
  // The options may add no field to the model. No control is made then, and only the caption and
  // size are brought up to date.
  if (model_.FieldCount() == before) {
    FitWindow();
    return;
  }
  const TFormField& f = model_.Field(before);
  const auto required = [this](TUniWinControl&) { UpdateOkButton(); };
  // Caption labels go into extras_, not fields_, since fields_ must hold exactly one control for
  // each field of the model.
  if (!f.CaptionLabel.empty()) {
    auto& label = box_->Add<TUniLabel>();
    label.SetAutoSize(false);
    label.SetWordWrap(true);
    // An ampersand in the text is shown as it is instead of underlining the next letter.
    label.SetShowAccelChar(false);
    label.SetCaption(W(f.CaptionLabel));
    label.SetHint(W(f.Hint));
    label.SetBoundsInPixels(f.Left, f.CaptionTop, f.Width, f.CaptionHeight);
    extras_.push_back(&label);
  }
  TUniWinControl* control = nullptr;
  switch (f.Kind) {
    case ffLabel: {
      auto& label = f.IsLink ? static_cast<TUniLabel&>(box_->Add<TLinkLabel>(W(f.Value))) : box_->Add<TUniLabel>();
      label.SetAutoSize(false);
      label.SetWordWrap(true);
      label.SetShowAccelChar(false);
      label.SetCaption(W(f.Caption));
      control = &label;
      break;
    }
    case ffSeparator: {
      auto& line = box_->Add<TUniPanel>();
      line.SetBevelOuter(bvLowered);
      control = &line;
      break;
    }
    case ffEdit: {
      auto& edit = box_->Add<TUniEdit>();
      edit.SetText(W(f.Text));
      if (f.MaxChars > 0) edit.SetMaxLength(f.MaxChars);
      if (f.Hidden) edit.SetPasswordChar(L'*');
      if (f.Required) edit.OnChange = [this](TUniWinControl&) { UpdateOkButton(); };
      control = &edit;
      break;
    }
    case ffMemo: {
      // Scroll bars as its text needs them; Ctrl+Enter confirms.
      auto& memo = box_->Add<TAutoScrollMemo>();
      memo.SetWordWrap(false);
      memo.SetText(W(f.Text));
      // The memo catches Ctrl+Enter in its own window procedure and gets a copy of the box's
      // handler, which the constructor has set by now.
      memo.OnConfirm = box_->OnConfirm;
      if (f.Required) memo.OnTextChange = [this] { UpdateOkButton(); };
      control = &memo;
      break;
    }
    case ffCheckBox: {
      auto& check = box_->Add<TUniCheckBox>();
      check.SetCaption(W(f.Caption));
      check.SetChecked(f.Checked);
      if (f.Required) check.OnClick = required;
      control = &check;
      break;
    }
    case ffRadioGroup: {
      auto& group = box_->Add<TUniRadioGroup>();
      group.SetCaption(W(f.Caption));
      for (const std::u16string& item : f.Items) group.Items().Add(item);
      control = &group;
      break;
    }
    case ffComboBox: {
      auto& combo = box_->Add<TUniComboBox>();
      combo.SetStyle(f.ReadOnly ? csDropDownList : csDropDown);
      for (const std::u16string& item : f.Items) combo.Items().Add(item);
      // A fixed list can only show one of its items and is set by index; an editable one takes
      // free text.
      if (f.ReadOnly) {
        combo.SetItemIndex(f.ItemIndex);
      } else {
        combo.SetText(W(f.Text));
      }
      if (f.Required) {
        // Typing and picking from the list are reported separately, and either can fill or empty
        // the field.
        combo.OnChange = [this](TUniWinControl&) { UpdateOkButton(); };
        combo.OnSelect = [this](TUniWinControl&) { UpdateOkButton(); };
      }
      control = &combo;
      break;
    }
    default:
      break;
  }
  // A kind without a case still gets an empty label, so the indexes of fields_ and the model stay
  // in step.
  if (!control) control = &box_->Add<TUniLabel>();
  // The box's window stays from one phrase to the next: a field added to
  // it gets its window now.
  if (box_->HandleAllocated()) {
    // Asking for the handle creates the window. Labels from earlier fields already have theirs, so
    // going through all of them again changes nothing.
    control->Handle();
    for (TUniWinControl* extra : extras_) extra->Handle();
  }
  control->SetHint(W(f.Hint));
  control->SetTabStop(f.Kind != ffLabel && f.Kind != ffSeparator);
  control->SetBoundsInPixels(f.Left, f.Top, f.Width, f.Height);
  // The items were added above; an index means nothing before them.
  if (f.Kind == ffRadioGroup) static_cast<TUniRadioGroup*>(control)->SetItemIndex(f.ItemIndex);
  fields_.push_back(control);
  FitWindow();
}

void TFormular::FitWindow() {
  SetCaption(W(model_.Caption()));
  const int margin = model_.Margin();
  // The scroll bar stands beside the fields, not over them.
  const int bar = model_.Scrolls() ? GetSystemMetrics(SM_CXVSCROLL) * Dpi() / SystemDpi() : 0;
  const int width = model_.ClientWidth() + bar;
  const int height = model_.ClientHeight();
  const int panel = ScaleToDpi(kPanelHeight, Dpi());
  RECT r{0, 0, width, height};
  AdjustWindowRectEx(&r, DWORD(GetWindowLongPtrW(Handle(), GWL_STYLE)), FALSE,
                     DWORD(GetWindowLongPtrW(Handle(), GWL_EXSTYLE)));
  SetWindowPos(Handle(), nullptr, 0, 0, r.right - r.left, r.bottom - r.top, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  box_->SetBoundsInPixels(0, 0, width, height - panel);
  // After the bounds, so that the bar is decided against the box's new height.
  box_->SetContentHeight(model_.FieldsHeight());
  panel_->SetBoundsInPixels(0, height - panel, width, panel);
  (void)margin;
  PlaceButtons();
}

void TFormular::PlaceButtons() {
  const int dpi = Dpi();
  const int margin = model_.Margin();
  RECT client;
  GetClientRect(Handle(), &client);
  const int width = client.right;
  const int bw = ScaleToDpi(kButtonWidth, dpi), bh = ScaleToDpi(kButtonHeight, dpi);
  const int panel = ScaleToDpi(kPanelHeight, dpi);
  // The two buttons and the margin between them are centred as one block. With a width of 428 and
  // a margin of 8 at 96 dpi, OK starts at (428 - 150 - 8) / 2 = 135 and Cancel at 218.
  const int left = (width - 2 * bw - margin) / 2;
  const int top = (panel - bh) / 2;
  okBtn_->SetBoundsInPixels(left, top, bw, bh);
  cancelBtn_->SetBoundsInPixels(left + bw + margin, top, bw, bh);
}

TUniWinControl* TFormular::FieldControl(int index) const {
  return index >= 0 && size_t(index) < fields_.size() ? fields_[size_t(index)] : nullptr;
}

// An index outside the fields, a label or a separator yields the default state. The casts rest on
// AddField having chosen the control by the same Kind.
TFieldState TFormular::StateOf(int index) const {
  TFieldState state;
  TUniWinControl* control = FieldControl(index);
  if (!control) return state;
  switch (model_.Field(index).Kind) {
    case ffEdit:
    case ffMemo:
    case ffComboBox:
      state.Text = FromW(control->Text());
      break;
    case ffCheckBox:
      state.Checked = static_cast<TUniCheckBox*>(control)->Checked();
      break;
    case ffRadioGroup:
      state.ItemIndex = static_cast<TUniRadioGroup*>(control)->ItemIndex();
      break;
    default:
      break;
  }
  return state;
}

void TFormular::UpdateOkButton() {
  std::vector<TFieldState> states;
  // The model judges the form as a whole, so every field is read again at each change, in index
  // order.
  for (int i = 0; i < model_.FieldCount(); ++i) states.push_back(StateOf(i));
  okBtn_->SetEnabled(model_.OkEnabled(states));
}

std::u16string TFormular::GetFieldValue(int index) { return model_.FieldValue(index, StateOf(index)); }

bool TFormular::ShowModal() {
  SetCaption(W(model_.Caption()));
  FitWindow();
  // At the place the user left it, when that is still on the desktop.
  const POINT corner{left_, top_};
  // No monitor is returned when the corner lies on none, for instance after a screen was removed;
  // the window is then centred, as on its first showing.
  if (left_ != kUnset && top_ != kUnset && MonitorFromPoint(corner, MONITOR_DEFAULTTONULL)) {
    SetWindowPos(Handle(), nullptr, left_, top_, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  } else {
    CenterOnScreen();
  }
  OnShow = [this](TUniForm&) {
    BringToFront();
    SetForegroundWindow(Handle());
    // The change handlers run only once something changes, so the first state of OK is worked out
    // here, from the preset values.
    UpdateOkButton();
    for (TUniWinControl* field : fields_)
      if (field->TabStop()) {
        field->SetFocus();
        break;
      }
  };
  const int result = TUniForm::ShowModal();
  // The window outlives the modal loop, so its place can still be read. It is remembered after
  // Cancel as well as after OK.
  RECT r;
  GetWindowRect(Handle(), &r);
  left_ = r.left;
  top_ = r.top;
  return result == mrOk;
}

}  // namespace qym::macros
