/*
 * Carries the system's clipboard notices and two window timers to a monitor. The constructor
 * chooses between listener and viewer chain once, and Join, Leave and HandleMessage keep to that
 * choice for the object's life. The window's procedure has to offer its messages to both
 * HandleMessage methods; without a monitor they are still consumed, and the viewer chain still
 * passes them on.
 */
#include "app/win32/clipboard_chain.h"

#include "app/clipboard_monitor.h"
#include "app/clipboard_port.h"

namespace qym {
namespace {

constexpr UINT_PTR kTimerBase = 0x7C10;

// The enum's value is added to the base, so a timer of value 1 would run under 0x7C11.
UINT_PTR TimerId(TClipboardTimer timer) { return kTimerBase + UINT_PTR(timer); }

}  // namespace

TWin32ClipboardChain::TWin32ClipboardChain(HWND window, bool forceViewer) : window_(window) {
  pingFormat_ = RegisterClipboardFormatW(L"Quillorymatic Clipboard Ping");
  if (HMODULE user = GetModuleHandleW(L"user32.dll"); user && !forceViewer) {
    addListener_ = reinterpret_cast<BOOL(WINAPI*)(HWND)>(GetProcAddress(user, "AddClipboardFormatListener"));
    removeListener_ = reinterpret_cast<BOOL(WINAPI*)(HWND)>(GetProcAddress(user, "RemoveClipboardFormatListener"));
  }
  // With only one of the two functions the window could not both join and leave, so the viewer
  // chain is used then.
  useListener_ = addListener_ && removeListener_;
}

TWin32ClipboardChain::~TWin32ClipboardChain() { Leave(); }

bool TWin32ClipboardChain::Join() {
  if (joined_) return true;
  if (useListener_) {
    joined_ = addListener_(window_) != FALSE;
    return joined_;
  }
  joining_ = true;
  // An error left by an earlier call would make the null result of a first viewer look like a
  // failure.
  SetLastError(0);
  next_ = SetClipboardViewer(window_);
  joining_ = false;
  // A first viewer gets no next window; a failure says so by its error.
  joined_ = next_ != nullptr || GetLastError() == 0;
  return joined_;
}

void TWin32ClipboardChain::Leave() {
  if (!joined_) return;
  // Cleared first, so a second Leave, such as the destructor's after an explicit one, does
  // nothing.
  joined_ = false;
  if (useListener_) {
    removeListener_(window_);
    return;
  }
  if (!ChangeClipboardChain(window_, next_)) ChangeClipboardChain(window_, next_);
  // Forgotten only now: the call above needs it to link the viewer before this window to the one
  // behind it.
  next_ = nullptr;
}

bool TWin32ClipboardChain::HoldsPing() { return pingFormat_ && IsClipboardFormatAvailable(pingFormat_); }

bool HandOverClipboardBlock(UINT format, HGLOBAL block) {
  if (!block) return false;
  // Once this succeeds the system owns the block, and it must be neither freed nor written here.
  if (SetClipboardData(format, block)) return true;
  // Refused: the block is still ours.
  GlobalFree(block);
  return false;
}

bool TWin32ClipboardChain::SendPing() {
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE | GMEM_ZEROINIT, 1);
  if (!block) throw EQymClbError("No memory for the clipboard ping");
  return HandOverClipboardBlock(pingFormat_, block);
}

bool TWin32ClipboardChain::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  result = 0;
  switch (msg) {
    case WM_CLIPBOARDUPDATE:
      if (monitor_ && useListener_ && joined_) monitor_->ClipboardChanged();
      return true;
    case WM_DRAWCLIPBOARD:
      if (useListener_) return false;
      // The notice SetClipboardViewer sends is about the content the
      // program had before.
      if (joining_) return true;
      if (monitor_) monitor_->ClipboardChanged();
      // Viewers behind this window hear of the change only through this call.
      if (next_) SendMessageW(next_, WM_DRAWCLIPBOARD, 0, 0);
      return true;
    case WM_CHANGECBCHAIN:
      if (useListener_) return false;
      // When the next window leaves (wParam), the one behind it (lParam) takes its place; any
      // other departure concerns a link further on and is passed along.
      if (reinterpret_cast<HWND>(wParam) == next_)
        next_ = reinterpret_cast<HWND>(lParam);
      else if (next_)
        SendMessageW(next_, msg, wParam, lParam);
      if (monitor_) monitor_->ChainChanged();
      return true;
    default:
      return false;
  }
}

TWin32ClipboardTimers::~TWin32ClipboardTimers() {
  Stop(TClipboardTimer::Draw);
  Stop(TClipboardTimer::Check);
}

// Starting a timer that is already running replaces it, so the wait begins anew with `ms`.
void TWin32ClipboardTimers::Start(TClipboardTimer timer, uint32_t ms) { SetTimer(window_, TimerId(timer), ms, nullptr); }

void TWin32ClipboardTimers::Stop(TClipboardTimer timer) { KillTimer(window_, TimerId(timer)); }

bool TWin32ClipboardTimers::HandleMessage(UINT msg, WPARAM wParam) {
  if (msg != WM_TIMER) return false;
  for (TClipboardTimer timer : {TClipboardTimer::Draw, TClipboardTimer::Check}) {
    if (wParam != TimerId(timer)) continue;
    if (monitor_) monitor_->TimerFired(timer);
    return true;
  }
  return false;
}

}  // namespace qym
