#include "controls/unicode/wait_form.h"

#include <algorithm>

#include "controls/unicode/message_forms.h"
#include "services/translator.h"

namespace qym {
namespace {

constexpr UINT_PTR kDotsTimer = 1;
constexpr UINT kDotsInterval = 500;
// Measures at 96 dpi.
constexpr int kLabelLeft = 24;
constexpr int kBarHeight = 17;
constexpr int kButtonWidth = 75, kButtonHeight = 25;
constexpr int kPlainHeight = 72, kBarFormHeight = 96;
constexpr int kMinWidth = 200;

// A window of this program is in front.
bool ProgramActive() {
  DWORD foregroundProcess = 0;
  GetWindowThreadProcessId(GetForegroundWindow(), &foregroundProcess);
  return foregroundProcess == GetCurrentProcessId();
}

// The Cancel button, pressed by the mouse without taking the focus. A push
// button takes the focus when it is pressed, which would activate the wait
// window: the system hands the activation of a window that does not
// activate straight back, and the press ends unclicked (under Wine without a
// window manager, every time). Pressed here, the window the user works in
// keeps the keyboard, and a release over the button clicks it.
class TWaitCancelButton : public TUniButton {
 protected:
  LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    switch (msg) {
      case WM_LBUTTONDOWN:
      case WM_LBUTTONDBLCLK:
        pressed_ = true;
        SetCapture(Handle());
        SendMessageW(Handle(), BM_SETSTATE, TRUE, 0);
        return 0;
      case WM_MOUSEMOVE:
        if (pressed_) SendMessageW(Handle(), BM_SETSTATE, Over(lParam), 0);
        break;
      case WM_LBUTTONUP:
        if (!pressed_) break;
        pressed_ = false;
        SendMessageW(Handle(), BM_SETSTATE, FALSE, 0);
        ReleaseCapture();
        if (Over(lParam)) Click();
        return 0;
      case WM_CAPTURECHANGED:
        // The mouse taken away ends the press unclicked.
        if (pressed_ && reinterpret_cast<HWND>(lParam) != Handle()) {
          pressed_ = false;
          SendMessageW(Handle(), BM_SETSTATE, FALSE, 0);
        }
        break;
      default:
        break;
    }
    return TUniButton::WndProc(msg, wParam, lParam);
  }

 private:
  bool Over(LPARAM lParam) {
    RECT client{};
    GetClientRect(Handle(), &client);
    const POINT at{short(LOWORD(lParam)), short(HIWORD(lParam))};
    return PtInRect(&client, at) != FALSE;
  }

  bool pressed_ = false;
};

}  // namespace

TWaitForm::TWaitForm()
    : TUniForm(L"TWaitForm", L"", WS_POPUP | WS_CAPTION | DS_MODALFRAME, WS_EX_DLGMODALFRAME, kMinWidth,
               kPlainHeight) {
  SetTag(874);
  WaitLbl = &Add<TUniLabel>();
  WaitLbl->SetName(L"WaitLbl");
  WaitLbl->SetShowAccelChar(false);
  WaitLbl->SetAutoSize(false);
  ProgressBar = &Add<TUniProgressBar>();
  ProgressBar->SetName(L"ProgressBar");
  ProgressBar->SetVisible(false);
  CancelBtn = &Add<TWaitCancelButton>();
  CancelBtn->SetName(L"CancelBtn");
  CancelBtn->SetTabStop(true);
  CancelBtn->SetVisible(false);
  CancelBtn->OnClick = [this](TUniWinControl&) {
    if (onCancel_) onCancel_();
  };
  Translate();
}

TWaitForm::~TWaitForm() {
  if (HandleAllocated()) KillTimer(WindowHandle(), kDotsTimer);
}

void TWaitForm::CreateParams(TCreateParams& params) {
  TUniForm::CreateParams(params);
  // No owner: it shows over whatever the user works in without becoming
  // part of it, and showing it never activates it.
  params.ParentWindow = nullptr;
  params.ExStyle |= WS_EX_NOACTIVATE | WS_EX_TOPMOST;
}

void TWaitForm::Translate() {
  SetCaption(ToW(Translator().GetStringDef(874, u"Please wait...")));
  CancelBtn->SetCaption(ToW(Translator().GetStringDef(814, u"&Cancel")));
}

void TWaitForm::SetMessage(const std::u16string& message) {
  message_ = message;
  if (Visible()) ShowDots(shownDots_);
}

void TWaitForm::ShowProgress(int min, int max, int position) {
  ProgressBar->SetRange(min, max);
  ProgressBar->SetPosition(position);
  ProgressBar->SetVisible(true);
}

void TWaitForm::HideProgress() { ProgressBar->SetVisible(false); }

void TWaitForm::SetProgress(int position) { ProgressBar->SetPosition(position); }

void TWaitForm::ShowCancel(std::function<void()> onCancel) {
  onCancel_ = std::move(onCancel);
  CancelBtn->SetVisible(true);
}

void TWaitForm::HideCancel() {
  onCancel_ = nullptr;
  CancelBtn->SetVisible(false);
}

void TWaitForm::ShowDots(int count) {
  shownDots_ = count;
  WaitLbl->SetCaption(ToW(message_ + Dots(count)));
}

void TWaitForm::Layout() {
  const int dpi = WindowDpi(Handle());
  const SIZE text = MessageTextSize96(ToW(message_ + Dots(TWaitDots::kShown)), 0, dpi);
  const int labelWidth = std::max<int>(text.cx, kMinWidth - 2 * kLabelLeft);
  const int labelHeight = text.cy;
  const bool cancel = CancelBtn->Visible();
  if (ProgressBar->Visible()) {
    const int width = 2 * kLabelLeft + labelWidth;
    WaitLbl->SetBounds(kLabelLeft, 15, labelWidth, labelHeight);
    ProgressBar->SetBounds(kLabelLeft, 15 + labelHeight + 6, labelWidth, kBarHeight);
    const int buttonTop = 15 + labelHeight + 6 + kBarHeight + 6;
    CancelBtn->SetBounds((width - kButtonWidth) / 2, buttonTop, kButtonWidth, kButtonHeight);
    const int bottom = cancel ? buttonTop + kButtonHeight : buttonTop - 6;
    SetClientSize(width, std::max(kBarFormHeight, bottom + 12));
  } else {
    const int width = 2 * kLabelLeft + labelWidth + (cancel ? kButtonWidth + 6 : 0);
    const int height = std::max(kPlainHeight, std::max(labelHeight, kButtonHeight) + 24);
    WaitLbl->SetBounds(kLabelLeft, (height - labelHeight) / 2, labelWidth, labelHeight);
    CancelBtn->SetBounds(kLabelLeft + labelWidth + 6, (height - kButtonHeight) / 2, kButtonWidth, kButtonHeight);
    SetClientSize(width, height);
  }
}

void TWaitForm::StayOnTop(bool onTop) {
  if (!HandleAllocated()) return;
  SetWindowPos(WindowHandle(), onTop ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
}

void TWaitForm::ShowWaiting(HWND over) {
  const HWND window = Handle();
  for (const auto& child : Controls())
    if (child->Visible()) child->Handle();
  ShowDots(TWaitDots::kShown);
  Layout();
  if (over)
    CenterOnWindow(*this, over);
  else
    CenterOnScreen();
  // On top of the program's windows while one of them is active; behind
  // the window of another program the user went on in.
  SetWindowPos(window, ProgramActive() ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
  UpdateWindow(window);
  SetTimer(window, kDotsTimer, kDotsInterval, nullptr);
}

void TWaitForm::HideWaiting() {
  if (!HandleAllocated()) return;
  KillTimer(WindowHandle(), kDotsTimer);
  ShowWindow(WindowHandle(), SW_HIDE);
}

LRESULT TWaitForm::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_TIMER:
      if (wParam != kDotsTimer) break;
      ShowDots(dots_.Tick());
      return 0;
    case WM_ACTIVATEAPP:
      // Only over the program's own windows.
      if (Visible()) StayOnTop(wParam != FALSE);
      break;
    case WM_MOUSEACTIVATE:
      // A click (on Cancel) works without taking the focus.
      return MA_NOACTIVATE;
    default:
      break;
  }
  return TUniForm::WndProc(msg, wParam, lParam);
}

}  // namespace qym
