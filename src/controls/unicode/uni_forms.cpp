/*
 * Runs the program's forms and its message loop. A form creates its window in its constructor, can
 * lose and remake it (DestroyWnd saves the place and visibility that CreateParams and
 * WindowCreated restore), and does the dialog manager's work for focus, default and cancel
 * buttons. The application object pulls messages in Run, in HandleMessage (the step ShowModal
 * loops on) and in ProcessMessages; each message passes PreTranslateMessage before it is
 * dispatched, which is where hints, help, mnemonics and dialog keys are handled. Hints share one
 * timer and one current control, and CancelHint resets both. The list behind AllForms and the
 * mnemonicMoved flag are plain shared state without a lock, meant for one thread.
 */
#include "controls/unicode/uni_forms.h"

#include <algorithm>
#include <utility>

#include "controls/unicode/captions.h"
#include "controls/unicode/uni_errors.h"
#include "controls/unicode/uni_hint_window.h"
#include "controls/unicode/uni_menus.h"
#include "controls/unicode/uni_std_ctrls.h"
#include "controls/unicode/uni_translate.h"
#include "services/help_topics.h"
#include "services/logger.h"

namespace qym {
namespace {

// Every form of the process, for the idle step.
std::vector<TUniForm*>& AllForms() {
  // Built at the first call, so a form made during static initialization finds the list ready.
  static std::vector<TUniForm*> forms;
  return forms;
}

// A window named for the log: its class, the process and thread it runs in.
std::wstring WindowForLog(HWND window) {
  if (!window) return L"no window";
  wchar_t name[128] = {};
  GetClassNameW(window, name, 128);
  DWORD process = 0;
  const DWORD thread = GetWindowThreadProcessId(window, &process);
  std::wstring text = std::wstring(L"\"") + name + L"\"";
  if (process != GetCurrentProcessId())
    text += L" of process " + std::to_wstring(process);
  else if (thread != GetCurrentThreadId())
    text += L" of thread " + std::to_wstring(thread);
  return text;
}

// Where a message being handled came from.
const wchar_t* SenderForLog() {
  // Tells about the message now being handled, so it is of use only from inside a window
  // procedure.
  const DWORD how = InSendMessageEx(nullptr);
  if (how == ISMEX_NOSEND) return L"posted or sent by the window's own thread";
  // ISMEX_SEND marks a sender that waits for the answer; other sent messages come from calls that
  // do not wait.
  return (how & ISMEX_SEND) ? L"sent by another thread" : L"sent by another thread, not waiting";
}

// Offers an Alt+character chord to the controls of a form, in tab order.
bool OfferDialogChar(TUniWinControl& parent, wchar_t c) {
  for (const auto& child : parent.Controls()) {
    // A hidden container is skipped with all its children, so a chord cannot reach a control on a
    // hidden page.
    if (!child->HandleAllocated() || !IsWindowVisible(child->WindowHandle())) continue;
    if (child->DialogChar(c) || OfferDialogChar(*child, c)) return true;
  }
  return false;
}

// Shows the application's hint in the first control of the form that
// shows hints.
bool ShowHintIn(TUniWinControl& parent, const std::wstring& hint) {
  for (const auto& child : parent.Controls())
    if (child->ShowApplicationHint(hint) || ShowHintIn(*child, hint)) return true;
  return false;
}

// While IsDialogMessage handles a key: a mnemonic that moved the focus
// itself makes the dialog manager's following request for the next control
// void.
bool mnemonicMoved = false;

}  // namespace

// ------------------------------------------------------------------- form

TUniForm::TUniForm(std::wstring className, std::wstring caption, DWORD style, DWORD exStyle, int clientWidth,
                   int clientHeight)
    : className_(std::move(className)),
      style_(style),
      exStyle_(exStyle),
      clientWidth_(clientWidth),
      clientHeight_(clientHeight) {
  storedText_ = std::move(caption);
  AllForms().push_back(this);
  // Called from the constructor, so virtual calls end at TUniForm's own versions: a derived form's
  // CreateParams or WindowCreated does not run for this first window. The caption is stored
  // before, because the window is created here.
  CreateWnd();
}

TUniForm::~TUniForm() {
  auto& forms = AllForms();
  // Idle walks this list, so a form must leave it before it is gone.
  forms.erase(std::remove(forms.begin(), forms.end(), this), forms.end());
  if (menu_) menu_->DetachForm(*this);
}

void TUniForm::CreateParams(TCreateParams& params) {
  params.SystemClass.clear();
  // The window is created hidden; Show, or WindowCreated for a window made again, makes it visible
  // when it is complete.
  params.Style = style_ & ~DWORD(WS_VISIBLE);
  // The layered style is set on the window once it exists.
  params.ExStyle = exStyle_ & ~DWORD(WS_EX_LAYERED);
  params.X = params.Y = params.Width = params.Height = CW_USEDEFAULT;
  // The saved rectangle is that of the whole window in screen pixels, so it needs neither scaling
  // nor a frame added.
  if (!IsRectEmpty(&savedRect_)) {
    // Made again where it stood.
    params.X = savedRect_.left;
    params.Y = savedRect_.top;
    params.Width = savedRect_.right - savedRect_.left;
    params.Height = savedRect_.bottom - savedRect_.top;
  } else if (clientWidth_ > 0 && clientHeight_ > 0) {
    const int dpi = SystemDpi();
    RECT r{0, 0, ScaleToDpi(clientWidth_, dpi), ScaleToDpi(clientHeight_, dpi)};
    // Adds the frame around the client area: 400 by 300 at 144 dpi is 600 by 450 before the frame.
    AdjustWindowRectEx(&r, params.Style, FALSE, params.ExStyle);
    params.Width = r.right - r.left;
    params.Height = r.bottom - r.top;
  }
}

void TUniForm::WindowCreated() {
  TUniWinControl::WindowCreated();
  if (menu_) menu_->AttachForm(*this);
  // The layered style belongs to the window: a new window gets it again.
  ApplyLayered();
  // Shown without activation, so remaking a window does not pull the front away from another one.
  if (savedVisible_) ShowWindow(handle_, SW_SHOWNA);
  savedVisible_ = false;
}

void TUniForm::DestroyWnd() {
  if (!handle_) return;
  // Place and visibility can be read only while the window still exists, so this comes before the
  // inherited call.
  GetWindowRect(handle_, &savedRect_);
  savedVisible_ = IsWindowVisible(handle_);
  // The menu outlives the window (which would destroy it).
  if (menu_) ::SetMenu(handle_, nullptr);
  TUniWinControl::DestroyWnd();
}

// Brings the window in line with the two settings. With both off the layered style is removed;
// with one on, the style has to be set before the attributes, which the system refuses for a
// window that is not layered.
void TUniForm::ApplyLayered() {
  if (!handle_) return;
  const LONG_PTR exStyle = GetWindowLongPtrW(handle_, GWL_EXSTYLE);
  if (!alphaBlend_ && !transparentColor_) {
    if (exStyle & WS_EX_LAYERED) SetWindowLongPtrW(handle_, GWL_EXSTYLE, exStyle & ~LONG_PTR(WS_EX_LAYERED));
    return;
  }
  SetWindowLongPtrW(handle_, GWL_EXSTYLE, exStyle | WS_EX_LAYERED);
  SetLayeredWindowAttributes(handle_, transparentColorValue_, alphaBlendValue_,
                             (alphaBlend_ ? LWA_ALPHA : 0) | (transparentColor_ ? LWA_COLORKEY : 0));
}

void TUniForm::SetAlphaBlend(bool on, BYTE value) {
  alphaBlend_ = on;
  alphaBlendValue_ = value;
  ApplyLayered();
}

void TUniForm::SetTransparentColor(bool on, COLORREF colour) {
  transparentColor_ = on;
  transparentColorValue_ = colour;
  ApplyLayered();
}

int TUniForm::Scale(int pixelsAt96) { return ScaleToDpi(pixelsAt96, SystemDpi()); }

// Null both for a window that has no control and for a control that is not a form.
TUniForm* TUniForm::FromHandle(HWND hwnd) { return dynamic_cast<TUniForm*>(TUniWinControl::FromHandle(hwnd)); }

TFormTexts& TUniForm::Texts() {
  if (!texts_) texts_ = std::make_unique<TFormTexts>();
  return *texts_;
}

void TUniForm::Show() {
  TUniWinControl::Handle();
  CreateChildWindows();
  if (showInactive_) {
    // Focusing a control would activate the form: its active control
    // gets the focus once the user turns to it (WM_ACTIVATE).
    ShowWindow(handle_, SW_SHOWNOACTIVATE);
  } else {
    ShowWindow(handle_, SW_SHOW);
    const HWND focus = GetFocus();
    // A control that got the focus while the form was being shown keeps it.
    if (!focus || !IsChild(handle_, focus)) FocusFirstControl();
  }
  if (OnShow) OnShow(*this);
}

void TUniForm::Hide() { ShowWindow(handle_, SW_HIDE); }
bool TUniForm::Visible() const { return handle_ && IsWindowVisible(handle_); }

void TUniForm::BringToFront() {
  if (IsIconic(handle_)) ShowWindow(handle_, SW_RESTORE);
  SetForegroundWindow(handle_);
}

void TUniForm::CenterOnScreen() {
  RECT wr, area;
  GetWindowRect(handle_, &wr);
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
  const int w = wr.right - wr.left, h = wr.bottom - wr.top;
  // Centres in the work area of the primary monitor: with a width of 1920 and a window of 800 the
  // left edge is 560.
  SetWindowPos(handle_, nullptr, area.left + (area.right - area.left - w) / 2,
               area.top + (area.bottom - area.top - h) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TUniForm::SetClientSize(int width, int height) {
  // The size is kept at 96 dpi and used by CreateParams if there is no window yet; only the window
  // itself is given scaled pixels.
  clientWidth_ = width;
  clientHeight_ = height;
  if (!handle_) return;
  RECT r{0, 0, Scaled(width), Scaled(height)};
  AdjustWindowRectEx(&r, DWORD(GetWindowLongPtrW(handle_, GWL_STYLE)), GetMenu(handle_) != nullptr,
                     DWORD(GetWindowLongPtrW(handle_, GWL_EXSTYLE)));
  SetWindowPos(handle_, nullptr, 0, 0, r.right - r.left, r.bottom - r.top,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TUniForm::SetDefaultButton(TUniButton* button) {
  // Two buttons must not both wear the default border, so the old one loses it first. A button
  // without a window is skipped.
  if (defaultButton_ && defaultButton_ != button && defaultButton_->HandleAllocated())
    SendMessageW(defaultButton_->WindowHandle(), BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
  defaultButton_ = button;
  if (button && button->HandleAllocated()) SendMessageW(button->WindowHandle(), BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
}

void TUniForm::SetActiveControl(TUniWinControl* control) {
  activeControl_ = control;
  // While the form is hidden the control is only remembered; FocusFirstControl turns to it when
  // the form is shown.
  if (control && Visible()) control->SetFocus();
}

void TUniForm::SetMenu(TUniMainMenu* menu) {
  if (menu_) menu_->DetachForm(*this);
  menu_ = menu;
  if (menu_) menu_->AttachForm(*this);
  else if (handle_) ::SetMenu(handle_, nullptr);
}

// Shows the form and pumps messages until something sets modalResult_, the window is hidden or
// destroyed, or the program is asked to end. The other windows of this thread are disabled
// meanwhile. Answers the result, with mrCancel in place of mrNone.
int TUniForm::ShowModal() {
  if (modal_ || Visible()) throw EInvalidOperation("Cannot make a visible window modal");
  // The program's other windows wait until the form closes.
  struct TDisabled {
    HWND self;
    std::vector<HWND> windows;
  } disabled{handle_, {}};
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND w, LPARAM p) -> BOOL {
        auto* d = reinterpret_cast<TDisabled*>(p);
        // Windows that are already disabled are not noted, so they stay disabled afterwards. This
        // makes modal forms nest: the inner one gives back only what it took.
        if (w != d->self && IsWindowVisible(w) && IsWindowEnabled(w)) {
          EnableWindow(w, FALSE);
          d->windows.push_back(w);
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&disabled));
  modal_ = true;
  modalResult_ = mrNone;
  Show();
  if (!showInactive_) SetForegroundWindow(handle_);
  // Cleared after Show, so reasons noted while the form was coming up do not count.
  modalEnd_.clear();
  bool quit = false;
  while (modalResult_ == mrNone && handle_ && IsWindowVisible(handle_))
    if (!Application().HandleMessage()) {
      quit = true;
      break;
    }
  // These notes only fill a gap: NoteModalEnd keeps a reason that was given earlier, nearer to the
  // cause.
  if (quit) NoteModalEnd(L"the program was asked to end (WM_QUIT)");
  else if (!handle_) NoteModalEnd(L"its window was destroyed");
  else if (!IsWindowVisible(handle_)) NoteModalEnd(L"its window was hidden");
  // Enabled before the form is hidden: otherwise the system would find no enabled window of the
  // program to activate and could bring another program to the front. Some of the windows may have
  // been destroyed during the loop.
  for (HWND w : disabled.windows)
    if (IsWindow(w)) EnableWindow(w, TRUE);
  Hide();
  modal_ = false;
  const int result = modalResult_ == mrNone ? mrCancel : modalResult_;
  Logger().Log(u"Modal window " + FromW(L"\"" + className_ + L"\"") + u" ended with result " +
                   FromW(std::to_wstring(result)) + u": " + FromW(modalEnd_),
               true, lcUI);
  modalResult_ = mrNone;
  return result;
}

void TUniForm::NoteModalEnd(const std::wstring& why) {
  // The first reason wins, since later messages are mostly consequences of it.
  if (modal_ && modalEnd_.empty()) modalEnd_ = why;
}

// Searches the whole tree with a stack of its own instead of recursion. The last child is looked
// at first, so ids should be unique within a form; the form's own id is not matched.
TUniWinControl* TUniForm::FindControl(int id) {
  std::vector<TUniWinControl*> pending{this};
  while (!pending.empty()) {
    TUniWinControl* c = pending.back();
    pending.pop_back();
    if (c != this && c->Id() == id) return c;
    for (const auto& child : c->Controls()) pending.push_back(child.get());
  }
  return nullptr;
}

void TUniForm::FocusFirstControl() {
  HWND target = nullptr;
  if (activeControl_ && activeControl_->HandleAllocated() && IsWindowVisible(activeControl_->WindowHandle()) &&
      IsWindowEnabled(activeControl_->WindowHandle()))
    target = activeControl_->WindowHandle();
  // Starting from null, this gives the first control in tab order that can take the focus.
  if (!target) target = GetNextDlgTabItem(handle_, nullptr, FALSE);
  if (target) ::SetFocus(target);
}

// WM_NEXTDLGCTL has two forms. With a nonzero low word in lParam, wParam is the window to focus;
// otherwise it is a direction, nonzero for the previous control.
void TUniForm::NextDialogControl(WPARAM wParam, LPARAM lParam) {
  HWND target = nullptr;
  if (LOWORD(lParam)) {
    target = reinterpret_cast<HWND>(wParam);
    if (!target || !IsChild(handle_, target)) return;
    const LRESULT code = SendMessageW(target, WM_GETDLGCODE, 0, 0);
    const bool isGroupBox = dynamic_cast<TUniCustomGroupBox*>(TUniWinControl::FromHandle(target)) != nullptr;
    if ((code & DLGC_STATIC) || isGroupBox) {
      // A label or group box hands its mnemonic on: to its focus control,
      // else to the next control in the tab order.
      auto* label = dynamic_cast<TUniLabel*>(TUniWinControl::FromHandle(target));
      if (label && label->FocusControl())
        target = label->FocusControl()->Handle();
      else if (isGroupBox)
        target = GetNextDlgTabItem(target, nullptr, FALSE);  // its first control
      else
        target = GetNextDlgTabItem(handle_, target, FALSE);
      mnemonicMoved = true;
    }
  } else {
    // Reading the flag also clears it, so only one request is dropped after a mnemonic.
    if (std::exchange(mnemonicMoved, false)) return;
    HWND from = GetFocus();
    // With the focus outside the form the search begins at the first control.
    if (from && !IsChild(handle_, from)) from = nullptr;
    target = GetNextDlgTabItem(handle_, from, wParam != 0);
  }
  if (!target) return;
  // An edit reached by the keyboard gets its whole text selected, as in a system dialog.
  if (SendMessageW(target, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL) SendMessageW(target, EM_SETSEL, 0, -1);
  ::SetFocus(target);
}

bool TUniForm::MenuCommand(UINT command) {
  TUniMenuItem* item = FindMenuItem(command);
  if (!item) return false;
  item->Click();
  return true;
}

void TUniForm::UpdateActions() {
  for (const auto& action : actions_) action->Update();
}

LRESULT TUniForm::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_COMMAND:
      // A nonzero lParam means a control sent this; that is left to the inherited handling. Below
      // are menu, accelerator and dialog manager commands.
      if (lParam) break;
      switch (LOWORD(wParam)) {
        case IDCANCEL:
          // Noted before the click, whose handler may already end the form.
          if (modal_) NoteModalEnd(std::wstring(L"IDCANCEL (Escape), ") + SenderForLog());
          if (cancelButton_ && cancelButton_->HandleAllocated() && IsWindowEnabled(cancelButton_->WindowHandle()))
            cancelButton_->Click();
          return 0;
        case IDOK:
          if (defaultButton_ && defaultButton_->HandleAllocated() && IsWindowEnabled(defaultButton_->WindowHandle()))
            defaultButton_->Click();
          return 0;
        default:
          // The dialog manager presses a default button it could not find
          // by id among the form's own children.
          if (auto* button = dynamic_cast<TUniButton*>(FindControl(LOWORD(wParam)))) {
            button->Click();
            return 0;
          }
          if (MenuCommand(LOWORD(wParam))) return 0;
          break;
      }
      break;
    case DM_GETDEFID:
      // A disabled default button is reported as none, so Enter does not press it.
      if (defaultButton_ && defaultButton_->HandleAllocated() && IsWindowEnabled(defaultButton_->WindowHandle()))
        return MAKELRESULT(defaultButton_->Id(), DC_HASDEFID);
      return 0;
    case DM_SETDEFID:
      // Answered without a change: the default button is set through SetDefaultButton alone.
      return TRUE;
    case WM_NEXTDLGCTL:
      NextDialogControl(wParam, lParam);
      return 0;
    case WM_SHOWWINDOW:
      if (modal_ && !wParam)
        NoteModalEnd(L"WM_SHOWWINDOW hid it (status " + std::to_wstring(lParam) + L"), " + SenderForLog());
      break;
    case WM_SYSCOMMAND:
      // The system uses the low four bits of wParam itself, so they are masked off before
      // comparing.
      if (modal_ && (wParam & 0xFFF0) == SC_CLOSE) NoteModalEnd(std::wstring(L"SC_CLOSE ") + SenderForLog());
      break;
    case WM_ACTIVATE:
      // A modal window that loses the front while it waits for its answer
      // says to which window, for reports of a question that went away.
      if (modal_ && LOWORD(wParam) == WA_INACTIVE)
        Logger().Log(u"Modal window " + FromW(L"\"" + className_ + L"\"") + u" lost the front to " +
                         FromW(WindowForLog(reinterpret_cast<HWND>(lParam))),
                     true, lcUI);
      if (LOWORD(wParam) == WA_INACTIVE) {
        const HWND focus = GetFocus();
        // Remembers which control had the focus, to give it back on the next activation.
        if (focus && IsChild(handle_, focus)) lastFocus_ = focus;
      } else if (!HIWORD(wParam)) {
        // The remembered window may have been destroyed or hidden since, so it is checked before
        // use. HIWORD is nonzero for a minimized form, which gets no focus.
        if (lastFocus_ && IsWindow(lastFocus_) && IsChild(handle_, lastFocus_) && IsWindowVisible(lastFocus_)) {
          ::SetFocus(lastFocus_);
          return 0;
        }
        FocusFirstControl();
        const HWND focus = GetFocus();
        // Returning here keeps the message from the default handling, which would put the focus on
        // the form itself.
        if (focus && IsChild(handle_, focus)) return 0;
      }
      break;
    case WM_MENUSELECT:
      MenuSelectHint(wParam, lParam);
      break;
    case WM_INITMENUPOPUP:
      RefreshMenuTexts(reinterpret_cast<HMENU>(wParam));
      break;
    case WM_DPICHANGED: {
      const auto* suggested = reinterpret_cast<const RECT*>(lParam);
      // The system's suggested rectangle is taken first, then the contents are fitted to the new
      // dpi.
      SetWindowPos(handle_, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                   suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
      ApplyDpi();
      return 0;
    }
    case WM_CLOSE:
      if (modal_) {
        NoteModalEnd(std::wstring(L"WM_CLOSE ") + SenderForLog());
        // The window is not destroyed here: the result ends the loop in ShowModal, which hides the
        // form, and it can be shown again.
        modalResult_ = mrCancel;
        return 0;
      }
      break;
    default:
      break;
  }
  return TUniWinControl::WndProc(msg, wParam, lParam);
}

// ------------------------------------------------------------ application

TUniApplication& Application() {
  // One object for the process, created at the first call.
  static TUniApplication application;
  return application;
}

TUniApplication::TUniApplication() = default;

TUniApplication::~TUniApplication() {
  // The current hint may belong to a control on one of the forms, so it is ended while those still
  // exist.
  CancelHint();
  DestroyForms();
}

void TUniApplication::Idle() {
  // What fails here is reported like a failure in a window procedure; the
  // loop goes on.
  try {
    if (OnIdle) OnIdle();
    // The list is walked in place, so an action's Update must not create or destroy a form.
    for (TUniForm* form : AllForms()) form->UpdateActions();
  } catch (...) {
    HandleException();
  }
}

// True means the message is used up and must not be dispatched. The order decides who gets a key:
// controls with Alt chords of their own, then DialogKey from the focused control outwards, F1,
// mnemonics and last the dialog manager. Mouse and key presses also end a hint on the way.
bool TUniApplication::PreTranslateMessage(MSG& msg) {
  switch (msg.message) {
    case WM_MOUSEMOVE:
      MouseMoved(msg.hwnd);
      break;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      // A tree's own hint stays while keys are pressed.
      if (hintShowing_ && !ownHintShowing_) CancelHint();
      break;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_MOUSEWHEEL:
      if (hintShowing_) CancelHint();
      break;
    default:
      break;
  }
  if (msg.message < WM_KEYFIRST || msg.message > WM_KEYLAST || !msg.hwnd) return false;
  const HWND root = GetAncestor(msg.hwnd, GA_ROOT);
  TUniForm* form = TUniForm::FromHandle(root);
  if (!form) return false;
  // A control that takes Alt chords as keys of its own gets them before
  // the mnemonics (the dialog manager asks no control about them).
  if (msg.message == WM_SYSCHAR && TakesAltChords(msg.hwnd) &&
      (SendMessageW(msg.hwnd, WM_GETDLGCODE, msg.wParam, reinterpret_cast<LPARAM>(&msg)) & DLGC_WANTMESSAGE))
    return false;
  if (msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN)
    for (HWND w = msg.hwnd; w && w != root; w = GetParent(w))
      if (TUniWinControl* control = TUniWinControl::FromHandle(w); control && control->DialogKey(msg)) return true;
  // F1 without Shift, Ctrl or Alt asks the help for the focused control's
  // topic, unless the control takes F1 itself.
  if (msg.message == WM_KEYDOWN && msg.wParam == VK_F1 && GetKeyState(VK_SHIFT) >= 0 &&
      GetKeyState(VK_CONTROL) >= 0 && GetKeyState(VK_MENU) >= 0) {
    // GetKeyState is negative while a key is held, so this point is reached only with all three
    // keys up.
    const TUniWinControl* control = TUniWinControl::FromHandle(msg.hwnd);
    if (!control || !control->TakesHelpKey()) {
      HelpForWindow(msg.hwnd);
      return true;
    }
  }
  if (msg.message == WM_SYSCHAR && OfferDialogChar(*form, wchar_t(msg.wParam))) return true;
  // The dialog manager takes a plain character as a mnemonic where the
  // focused control takes no characters (a button).
  if (msg.message == WM_CHAR && form->MnemonicsNeedAlt() && msg.wParam > L' ' &&
      !(SendMessageW(msg.hwnd, WM_GETDLGCODE, msg.wParam, reinterpret_cast<LPARAM>(&msg)) &
        (DLGC_WANTCHARS | DLGC_WANTALLKEYS | DLGC_WANTMESSAGE))) {
    MessageBeep(MB_OK);
    return true;
  }
  // Cleared on both sides of the call, so a mnemonic cannot swallow a focus request that belongs
  // to a later key.
  mnemonicMoved = false;
  const bool handled = IsDialogMessageW(root, &msg) != FALSE;
  mnemonicMoved = false;
  return handled;
}

void TUniApplication::HelpKeyword(const std::wstring& keyword) {
  if (OnHelp) OnHelp(keyword);
}

void TUniApplication::HelpContext(int context) { HelpKeyword(ToW(HelpKeywordOf(context))); }

namespace {

// The first topic a control or one of its children names, depth first in
// creation order (a form's Help button).
const std::wstring* TopicWithin(const TUniWinControl& control) {
  if (!control.HelpKeyword.empty()) return &control.HelpKeyword;
  for (const auto& child : control.Controls())
    if (const std::wstring* topic = TopicWithin(*child)) return topic;
  return nullptr;
}

}  // namespace

// Climbs from the window to its form and takes the nearest topic. If none is found, the first
// topic anywhere in the form is used, and failing that the help is asked with an empty keyword.
void TUniApplication::HelpForWindow(HWND window) {
  const HWND root = window ? GetAncestor(window, GA_ROOT) : nullptr;
  // Stops at the root, because GetParent of a top-level window may give its owner, which is
  // another form.
  for (HWND w = window; w; w = w == root ? nullptr : GetParent(w))
    if (const TUniWinControl* control = TUniWinControl::FromHandle(w); control && !control->HelpKeyword.empty()) {
      HelpKeyword(control->HelpKeyword);
      return;
    }
  const TUniForm* form = root ? TUniForm::FromHandle(root) : nullptr;
  const std::wstring* topic = form ? TopicWithin(*form) : nullptr;
  HelpKeyword(topic ? *topic : std::wstring());
}

namespace {
constexpr wchar_t kAltChordsProp[] = L"QymTakesAltChords";
}  // namespace

// Only the presence of the property counts; 1 merely serves as a value that is not null.
void SetTakesAltChords(HWND window) { SetPropW(window, kAltChordsProp, reinterpret_cast<HANDLE>(1)); }

bool TakesAltChords(HWND window) { return GetPropW(window, kAltChordsProp) != nullptr; }

bool TUniApplication::HandleMessage() {
  MSG msg;
  // Looks without removing; an empty queue means idle work can be done before GetMessageW blocks.
  if (!PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE)) Idle();
  const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
  if (got == 0) {
    // GetMessageW has taken WM_QUIT out of the queue. It is posted again so that the loops around
    // this one end too.
    PostQuitMessage(int(msg.wParam));
    return false;
  }
  if (got == -1) return false;
  if (!PreTranslateMessage(msg)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return true;
}

// Handles what is waiting and returns without blocking; no idle step runs here. Handlers may run
// inside this call, so the caller's state can change under it.
void TUniApplication::ProcessMessages() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      PostQuitMessage(int(msg.wParam));
      return;
    }
    if (!PreTranslateMessage(msg)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
}

int TUniApplication::Run() {
  MSG msg{};
  for (;;) {
    // The queue ran empty: the application is idle until the next message.
    if (!PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE)) Idle();
    const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    if (got == 0 || got == -1) break;
    if (!PreTranslateMessage(msg)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  // For WM_QUIT this is the exit code given to PostQuitMessage.
  return int(msg.wParam);
}

void TUniApplication::Terminate() { PostQuitMessage(0); }

void TUniApplication::DestroyForms() {
  while (!forms_.empty()) forms_.pop_back();
}

void TUniApplication::SetHint(const std::wstring& hint) {
  if (hint == hint_) return;
  hint_ = hint;
  if (OnHint) {
    OnHint(hint_);
    return;
  }
  // Else the active form shows it, or else the main form.
  TUniForm* active = TUniForm::FromHandle(GetActiveWindow());
  if (active && ShowHintIn(*active, hint_)) return;
  // The active form has already been asked, so the main form is tried only if it is another one.
  if (TUniForm* main = MainForm(); main && main != active) ShowHintIn(*main, hint_);
}

void TUniApplication::MouseMoved(HWND window) {
  // Over the hint's own window nothing changes; otherwise the hint would cancel itself as soon as
  // it appeared under the mouse.
  if (hintWindow_ && window == hintWindow_->WindowHandle()) return;
  // A child window of a control (the edit part of a combo box) stands for
  // its control.
  TUniWinControl* control = nullptr;
  for (HWND w = window; w && !control; w = GetParent(w)) control = TUniWinControl::FromHandle(w);
  if (control == hintControl_) {
    // A control that settles its hints is asked again once the mouse
    // leaves the area of its last answer.
    if (!control || !control->NegotiatesHints() || !control->WindowHandle()) return;
    POINT cursor{};
    GetCursorPos(&cursor);
    ScreenToClient(control->WindowHandle(), &cursor);
    // After a refusal the rectangle is empty and contains no point, so the control is asked again
    // at the next move.
    if (PtInRect(&hintCursorRect_, cursor)) return;
  }
  CancelHint();
  // Set after CancelHint, which clears it.
  hintControl_ = control;
  const std::wstring hint = control ? WideGetHint(control) : L"";
  SetHint(ToW(WideGetLongHint(FromW(hint))));
  if (ShowHint && control && control->NegotiatesHints())
    hintTimer_ = SetTimer(nullptr, 0, UINT(std::max(control->HintPause(HintPause), 1)), &HintTimer);
  else if (ShowHint && control && control->ShowHint() && !WideGetShortHint(FromW(hint)).empty())
    hintTimer_ = SetTimer(nullptr, 0, UINT(std::max(HintPause, 1)), &HintTimer);
}

// One timer serves two waits: if no hint shows, the pause before it is over; if one shows, its
// time is up. System timers repeat, so it is killed first.
void CALLBACK TUniApplication::HintTimer(HWND, UINT, UINT_PTR, DWORD) {
  TUniApplication& app = Application();
  if (app.hintTimer_) KillTimer(nullptr, app.hintTimer_);
  app.hintTimer_ = 0;
  if (app.hintShowing_) {
    app.CancelHint();
  } else if (app.hintControl_) {
    app.ActivateHint(*app.hintControl_);
  }
}

// Shows the hint for a control and starts the timer that hides it. A control that negotiates fills
// in a request and may refuse, change the text or show a window of its own; for the others the
// short hint appears below the cursor.
void TUniApplication::ActivateHint(TUniWinControl& control) {
  if (control.NegotiatesHints()) {
    TUniWinControl::THintRequest request;
    POINT cursor{};
    GetCursorPos(&cursor);
    request.HintPos = {cursor.x, cursor.y + ScaleToDpi(20, control.Dpi())};
    request.CursorPos = cursor;
    ScreenToClient(control.WindowHandle(), &request.CursorPos);
    // The whole client area is offered as the area of the answer; the control may narrow it, and
    // leaving it starts a new question.
    GetClientRect(control.WindowHandle(), &request.CursorRect);
    request.Text = ToW(WideGetShortHint(FromW(WideGetHint(&control))));
    const bool allowed = control.HintRequested(request);
    if (hintTimer_) KillTimer(nullptr, hintTimer_);
    hintTimer_ = 0;
    hintControl_ = &control;
    if (!allowed || (!request.OwnWindow && request.Text.empty())) {
      // Refused: asked again when the mouse moves.
      hintCursorRect_ = {};
      return;
    }
    hintCursorRect_ = request.CursorRect;
    if (request.OwnWindow) {
      control.ShowOwnHint(request);
      ownHintShowing_ = true;
    } else {
      if (!hintWindow_) hintWindow_ = std::make_unique<TUniHintWindow>();
      hintWindow_->ActivateHint(request.HintPos.x, request.HintPos.y, request.Text, control.Dpi());
    }
    hintShowing_ = true;
    hintTimer_ = SetTimer(nullptr, 0, UINT(std::max(HintHidePause, 1)), &HintTimer);
    return;
  }
  const std::wstring text = ToW(WideGetShortHint(FromW(WideGetHint(&control))));
  if (text.empty()) {
    CancelHint();
    return;
  }
  if (!hintWindow_) hintWindow_ = std::make_unique<TUniHintWindow>();
  POINT cursor{};
  GetCursorPos(&cursor);
  hintWindow_->ActivateHint(cursor.x, cursor.y + ScaleToDpi(20, control.Dpi()), text, control.Dpi());
  hintControl_ = &control;
  hintShowing_ = true;
  // The old timer must go before its id is overwritten, or it could no longer be stopped by that
  // id.
  if (hintTimer_) KillTimer(nullptr, hintTimer_);
  hintTimer_ = SetTimer(nullptr, 0, UINT(std::max(HintHidePause, 1)), &HintTimer);
}

void TUniApplication::CancelHint() {
  if (hintTimer_) KillTimer(nullptr, hintTimer_);
  hintTimer_ = 0;
  // The control is needed to hide its own hint, so the pointer is cleared only after this.
  if (ownHintShowing_ && hintControl_) hintControl_->HideOwnHint();
  else if (hintWindow_ && hintShowing_) hintWindow_->ReleaseHint();
  ownHintShowing_ = false;
  hintShowing_ = false;
  hintControl_ = nullptr;
  hintCursorRect_ = {};
}

// To be called before a control goes away, as hintControl_ is a plain pointer that the timer would
// otherwise still use.
void TUniApplication::ControlGone(TUniWinControl& control) {
  if (hintControl_ == &control) CancelHint();
}

void TUniApplication::HandleException() {
  try {
    // Throws the current exception again to learn its type. This works only while one is being
    // handled, so call it from a catch block; elsewhere it would end the program. What does not
    // derive from std::exception is reported as null.
    throw;
  } catch (const std::exception& e) {
    if (OnException) OnException(&e);
  } catch (...) {
    if (OnException) OnException(nullptr);
  }
}

void HandleWindowException() { Application().HandleException(); }

// A control without a hint takes that of its nearest parent that has one; empty if none has.
std::wstring WideGetHint(TUniWinControl* control) {
  for (; control; control = control->Parent())
    if (!control->Hint().empty()) return control->Hint();
  return {};
}

}  // namespace qym
