#include "hook_thread.h"

#include <atomic>

#include "services/program_messages.h"

namespace qym::hook {
namespace {

// The hook procedures get no context of their own: the one hook thread of
// the process, while its hooks are installed.
std::atomic<HookThread*> activeHook{nullptr};

HINSTANCE ThisModule() noexcept {
  HMODULE module = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&activeHook), &module);
  return module;
}

// The thread's own messages: a key press noted for the loop (WParam its
// number) and a mouse click (WParam x, LParam y).
constexpr UINT kWmKeyPress = WM_APP + 0x151;
constexpr UINT kWmClick = WM_APP + 0x152;

// How often the hook thread checks that Windows still calls its hooks, and
// how much older than the last input the last hook call may be.
constexpr UINT kCheckInterval = 2000;
constexpr LONG kHookSilence = 1000;
// Held keys never wait longer than this for the program to resume the hook:
// a program that hangs in an output must not take the keyboard with it.
constexpr DWORD kMaxHoldTime = 30000;

// Modifier bits of a key press.
constexpr std::uint8_t kShift = 0x01, kCtrl = 0x02, kAlt = 0x04, kWin = 0x08, kCaps = 0x10, kNumLock = 0x20,
                       kRightAlt = 0x40;
// What the keyboard procedure decided about a key press.
constexpr std::uint8_t kHeld = 0x01, kPopupKey = 0x02, kCapsTurnedOn = 0x04, kInjected = 0x08, kOwn = 0x10,
                       kExtended = 0x20, kTranslated = 0x40;

bool IsModifierKey(std::uint8_t vk) noexcept {
  switch (vk) {
    case VK_SHIFT: case VK_LSHIFT: case VK_RSHIFT:
    case VK_CONTROL: case VK_LCONTROL: case VK_RCONTROL:
    case VK_MENU: case VK_LMENU: case VK_RMENU:
    case VK_LWIN: case VK_RWIN:
    case VK_CAPITAL: case VK_NUMLOCK: case VK_SCROLL:
      return true;
    default:
      return false;
  }
}

// The modifier state as the main window reads it with a key.
LPARAM ModifierParam(std::uint8_t mods) noexcept {
  unsigned bits = kHookModifiersGiven;
  if (mods & kShift) bits |= kHookModShift;
  if (mods & kAlt) bits |= kHookModAlt;
  if (mods & kCtrl) bits |= kHookModCtrl;
  if (mods & kCaps) bits |= kHookModCapsLock;
  return static_cast<LPARAM>(bits) << kHookModifierShift;
}

}  // namespace

HookThread::HookThread(HWND window) noexcept : window_(window), threadId_(GetCurrentThreadId()) {
  // The toggles as the thread finds them; from now on the hook follows them.
  keys_[VK_CAPITAL] = GetKeyState(VK_CAPITAL) & 1;
  keys_[VK_NUMLOCK] = GetKeyState(VK_NUMLOCK) & 1;
  keys_[VK_SCROLL] = GetKeyState(VK_SCROLL) & 1;
}

HookThread::~HookThread() { Uninstall(); }

bool HookThread::Install() noexcept {
  HINSTANCE module = ThisModule();
  activeHook.store(this);
  keyboardHook_ = SetWindowsHookExW(WH_KEYBOARD_LL, &KeyboardProc, module, 0);
  mouseHook_ = SetWindowsHookExW(WH_MOUSE_LL, &MouseProc, module, 0);
  lastHookTick_ = GetTickCount();
  if (!keyboardHook_ || !mouseHook_) {
    Uninstall();
    return false;
  }
  return true;
}

void HookThread::Uninstall() noexcept {
  if (keyboardHook_) UnhookWindowsHookEx(keyboardHook_);
  if (mouseHook_) UnhookWindowsHookEx(mouseHook_);
  keyboardHook_ = mouseHook_ = nullptr;
  HookThread* self = this;
  activeHook.compare_exchange_strong(self, nullptr);
}

void HookThread::Run() noexcept {
  timer_ = SetTimer(nullptr, 0, kCheckInterval, nullptr);
  MSG msg;
  for (;;) {
    const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    if (got == 0) break;  // WM_QUIT
    if (got == -1) {
      Post(WM_HookFatal, 0, 0);
      break;
    }
    if (msg.hwnd) {
      DispatchMessageW(&msg);
      continue;
    }
    OnThreadMessage(msg);
  }
  if (timer_) KillTimer(nullptr, timer_);
  Uninstall();
  // Keys still held go to the windows now, past no hook.
  ReplayHeld();
}

void HookThread::Post(UINT message, WPARAM wParam, LPARAM lParam) noexcept {
  PostMessageW(window_, message, wParam, lParam);
}

// --- In the hook procedures: return at once, never throw. ---

LRESULT CALLBACK HookThread::KeyboardProc(int code, WPARAM wParam, LPARAM lParam) {
  HookThread* self = activeHook.load(std::memory_order_relaxed);
  if (code == HC_ACTION && self && self->OnKeyboard(wParam, *reinterpret_cast<const KBDLLHOOKSTRUCT*>(lParam))) return 1;
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

LRESULT CALLBACK HookThread::MouseProc(int code, WPARAM wParam, LPARAM lParam) {
  HookThread* self = activeHook.load(std::memory_order_relaxed);
  if (code == HC_ACTION && self) self->OnMouse(wParam, *reinterpret_cast<const MSLLHOOKSTRUCT*>(lParam));
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

bool HookThread::TrackKey(std::uint8_t vk, bool up) noexcept {
  if (up) {
    keys_[vk] &= ~0x80;
    return false;
  }
  bool capsTurnedOn = false;
  if (!(keys_[vk] & 0x80) && (vk == VK_CAPITAL || vk == VK_NUMLOCK || vk == VK_SCROLL)) {
    keys_[vk] ^= 1;
    capsTurnedOn = vk == VK_CAPITAL && (keys_[vk] & 1);
  }
  keys_[vk] |= 0x80;
  return capsTurnedOn;
}

std::uint8_t HookThread::Modifiers() const noexcept {
  auto down = [&](int vk) { return (keys_[vk] & 0x80) != 0; };
  std::uint8_t m = 0;
  if (down(VK_SHIFT) || down(VK_LSHIFT) || down(VK_RSHIFT)) m |= kShift;
  if (down(VK_CONTROL) || down(VK_LCONTROL) || down(VK_RCONTROL)) m |= kCtrl;
  if (down(VK_MENU) || down(VK_LMENU) || down(VK_RMENU)) m |= kAlt;
  if (down(VK_RMENU)) m |= kRightAlt;
  if (down(VK_LWIN) || down(VK_RWIN)) m |= kWin;
  if (keys_[VK_CAPITAL] & 1) m |= kCaps;
  if (keys_[VK_NUMLOCK] & 1) m |= kNumLock;
  return m;
}

bool HookThread::CapturedByPopup(std::uint8_t vk, std::uint8_t mods) const noexcept {
  if (popupMode_ == PopupMode::kClosed) return false;
  const bool plain = !(mods & (kCtrl | kAlt | kWin));
  switch (vk) {
    case VK_UP:
    case VK_DOWN:
      return plain && (popupMode_ == PopupMode::kAll || popupMode_ == PopupMode::kUpDown);
    case VK_LEFT:
    case VK_RIGHT:
      return plain && (popupMode_ == PopupMode::kAll || popupMode_ == PopupMode::kLeftRight);
    default:
      break;
  }
  if (execKey_ && vk == (execKey_ & 0xFF)) {
    // The execute key with exactly its own modifiers.
    std::uint8_t want = 0;
    if (execKey_ & 0x200) want |= kShift;
    if (execKey_ & 0x400) want |= kCtrl;
    if (execKey_ & 0x800) want |= kAlt;
    if (execKey_ & 0x1000) want |= kWin;
    if ((mods & (kShift | kCtrl | kAlt | kWin)) == want) return true;
  }
  return vk == VK_RETURN && popupArrowUsed_ && plain;
}

bool HookThread::OnKeyboard(WPARAM message, const KBDLLHOOKSTRUCT& key) noexcept {
  ++keyboardCount_;
  lastHookTick_ = GetTickCount();
  const std::uint8_t vk = static_cast<std::uint8_t>(key.vkCode);
  const bool up = (key.flags & LLKHF_UP) || message == WM_KEYUP || message == WM_SYSKEYUP;
  const bool injected = (key.flags & LLKHF_INJECTED) != 0;
  const bool own = injected && key.dwExtraInfo == kOwnInputExtraInfo;
  if (!own && HoldWhileSuspended(key, up)) return true;
  const bool capsTurnedOn = TrackKey(vk, up);
  if (up) {
    // The release of a held-back press is held back too, but never the
    // release the program sends with the key it sends on.
    if (own || !heldBack_[vk]) return false;
    heldBack_[vk] = false;
    return true;
  }
  if (noted_ - taken_ >= kMaxPending) return false;  // the loop is far behind: let the key pass
  KeyPress& press = pending_[noted_ % kMaxPending];
  press = KeyPress{};
  press.vk = vk;
  press.mods = Modifiers();
  press.scan = key.scanCode;
  press.extraInfo = key.dwExtraInfo;
  if (injected) press.bits |= kInjected;
  if (own) press.bits |= kOwn;
  if (key.flags & LLKHF_EXTENDED) press.bits |= kExtended;
  if (capsTurnedOn) press.bits |= kCapsTurnedOn;
  if (!own && !suspended_ && !disabled_) {
    if (CapturedByPopup(vk, press.mods))
      press.bits |= kHeld | kPopupKey;
    else if (blockEnter_ && (vk == VK_RETURN || vk == VK_TAB) && !(press.mods & (kCtrl | kAlt | kWin)))
      press.bits |= kHeld;
  }
  if (!own) TranslateTyped(press);
  // A key is held back only when its report is on its way.
  if (!PostThreadMessageW(threadId_, kWmKeyPress, noted_, 0)) return false;
  ++noted_;
  if (!(press.bits & kHeld)) return false;
  heldBack_[vk] = true;
  return true;
}

// A held event is neither tracked nor noted: the hook sees it again when
// it is sent anew, and counts and reports it then.
bool HookThread::HoldWhileSuspended(const KBDLLHOOKSTRUCT& key, bool up) noexcept {
  const std::uint8_t vk = static_cast<std::uint8_t>(key.vkCode);
  if (up) {
    if (!suspendHeld_[vk]) return false;
    suspendHeld_[vk] = false;
    --releasesDue_;
  } else {
    if (!suspended_) return false;
    // Room for the press and, for a key not yet held, for its release.
    const unsigned needed = suspendHeld_[vk] ? 1 : 2;
    if (heldCount_ + releasesDue_ + needed > kMaxHeld) return false;
    if (!suspendHeld_[vk]) {
      suspendHeld_[vk] = true;
      ++releasesDue_;
    }
  }
  if (heldCount_ == 0) firstHeldTick_ = GetTickCount();
  INPUT& in = held_[heldCount_++];
  in = INPUT{};
  in.type = INPUT_KEYBOARD;
  if (vk == VK_PACKET) {
    in.ki.wScan = static_cast<WORD>(key.scanCode);
    in.ki.dwFlags = KEYEVENTF_UNICODE;
  } else {
    in.ki.wVk = vk;
    in.ki.wScan = static_cast<WORD>(key.scanCode);
    if (key.flags & LLKHF_EXTENDED) in.ki.dwFlags |= KEYEVENTF_EXTENDEDKEY;
  }
  if (up) in.ki.dwFlags |= KEYEVENTF_KEYUP;
  in.ki.dwExtraInfo = key.dwExtraInfo;
  return true;
}

void HookThread::ReplayHeld() noexcept {
  if (heldCount_ == 0) return;
  // Sending may call the keyboard procedure again on this thread: the held
  // events leave the list first.
  INPUT events[kMaxHeld];
  const unsigned count = heldCount_;
  for (unsigned i = 0; i < count; ++i) events[i] = held_[i];
  heldCount_ = 0;
  // A key still down sends its release itself, past the hook.
  for (bool& flag : suspendHeld_) flag = false;
  releasesDue_ = 0;
  SendInput(count, events, sizeof(INPUT));
}

// Presses the procedure let pass are reported before the suspension
// begins, so that the program hears of every key that reached a window.
void HookThread::ReportNotedPresses() noexcept {
  while (taken_ != noted_) {
    const KeyPress press = pending_[taken_ % kMaxPending];
    ++taken_;
    OnKeyPress(press);
  }
}

void HookThread::Suspend(bool on) noexcept {
  if (on && !suspended_) ReportNotedPresses();
  suspended_ = on;
  composer_.Reset();
  if (!on) ReplayHeld();
}

void HookThread::TranslateTyped(KeyPress& press) noexcept {
  if (press.vk == VK_PACKET || IsModifierKey(press.vk)) return;
  const bool ctrl = press.mods & kCtrl, alt = press.mods & kAlt;
  // Ctrl and Alt together, or the right Alt alone, may be AltGr.
  const bool altGr = (ctrl && alt) || ((press.mods & kRightAlt) && !ctrl);
  if ((press.mods & kWin) || (!altGr && (ctrl || alt))) return;  // a shortcut types nothing
  press.layout = KeyTranslator::ForegroundLayout();
  BYTE state[256] = {};
  if (press.mods & kShift) state[VK_SHIFT] = state[VK_LSHIFT] = 0x80;
  if (altGr) state[VK_CONTROL] = state[VK_LCONTROL] = state[VK_MENU] = state[VK_RMENU] = 0x80;
  if ((press.mods & kCaps) && !ignoreCaps_) state[VK_CAPITAL] = 0x01;
  if (press.mods & kNumLock) state[VK_NUMLOCK] = 0x01;
  press.chars = translator_.Translate(press.vk, press.scan, state, press.layout);
  press.bits |= kTranslated;
}

void HookThread::OnMouse(WPARAM message, const MSLLHOOKSTRUCT& mouse) noexcept {
  ++mouseCount_;
  lastHookTick_ = GetTickCount();
  switch (message) {
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_XBUTTONDOWN:
      break;
    default:
      return;
  }
  if ((mouse.flags & LLMHF_INJECTED) && mouse.dwExtraInfo == kOwnInputExtraInfo) return;
  PostThreadMessageW(threadId_, kWmClick, static_cast<WPARAM>(static_cast<LONG_PTR>(mouse.pt.x)),
                     static_cast<LPARAM>(mouse.pt.y));
}

// --- In the message loop. ---

void HookThread::OnThreadMessage(const MSG& msg) noexcept {
  const bool on = msg.wParam != 0;
  switch (msg.message) {
    case kWmKeyPress:
      if (taken_ != noted_) {
        const KeyPress press = pending_[taken_ % kMaxPending];
        ++taken_;
        OnKeyPress(press);
      }
      break;
    case kWmClick:
      if (!suspended_ && !disabled_) Post(WM_HookMouseClick, msg.wParam, msg.lParam);
      break;
    case HM_PopupKeysAll:
      popupMode_ = on ? PopupMode::kAll : PopupMode::kClosed;
      popupArrowUsed_ = false;
      break;
    case HM_PopupKeysUpDown:
      popupMode_ = on ? PopupMode::kUpDown : PopupMode::kClosed;
      popupArrowUsed_ = false;
      break;
    case HM_PopupKeysLeftRight:
      popupMode_ = on ? PopupMode::kLeftRight : PopupMode::kClosed;
      popupArrowUsed_ = false;
      break;
    case HM_PopupKeysNone:
      popupMode_ = on ? PopupMode::kNone : PopupMode::kClosed;
      popupArrowUsed_ = false;
      break;
    case HM_PopupKeyUsed:
      popupArrowUsed_ = on;
      break;
    case HM_Suspend:
      Suspend(on);
      break;
    case HM_Disable:
      disabled_ = on;
      composer_.Reset();
      break;
    case HM_SetExecKey:
      execKey_ = static_cast<unsigned>(msg.wParam & 0xFFFF);
      break;
    case HM_SetIgnoreCaps:
      ignoreCaps_ = on;
      break;
    case HM_SetBlockEnter:
      blockEnter_ = on;
      break;
    case HM_Ping:
      Post(WM_HookPing, keyboardCount_, mouseCount_);
      break;
    case WM_TIMER:
      if (msg.wParam == timer_) CheckHooks();
      break;
    default:
      break;
  }
}

void HookThread::OnKeyPress(const KeyPress& press) noexcept {
  const bool extended = (press.bits & kExtended) != 0;
  auto trace = [&] {
    // A simulated character (VK_PACKET) carries the character as its scan
    // code; the trace leaves it out, so that no text reaches the log.
    const std::uint32_t scan = press.vk == VK_PACKET ? 0 : press.scan & 0xFFFF;
    Post(WM_HookInjectedInput, press.vk | (extended ? kHookInjectedExtendedBit : 0),
         static_cast<LPARAM>(scan | (static_cast<std::uint32_t>(press.extraInfo) & 0xFFFF) << 16));
  };
  if (press.bits & kOwn) {
    trace();
    return;
  }
  const bool quiet = suspended_ || disabled_;
  if ((press.bits & kCapsTurnedOn) && !quiet) Post(WM_HookCapsLock, 0, 0);
  // A held-back key is always reported: the program sends it on itself.
  if (quiet && !(press.bits & kHeld)) {
    if (press.bits & kInjected) trace();
    return;
  }
  if (press.bits & kPopupKey) {
    Post(WM_HookKey, press.vk, ModifierParam(press.mods));
    return;
  }
  ReportTyped(press);
}

void HookThread::ReportTyped(const KeyPress& press) noexcept {
  const LPARAM modParam = ModifierParam(press.mods);
  const LPARAM keyParam = press.vk | ((press.bits & kExtended) ? 0x100 : 0) | modParam;
  if (press.vk == VK_PACKET) {  // a character typed as such (KEYEVENTF_UNICODE)
    Post(WM_HookChar, press.scan & 0xFFFF, keyParam);
    return;
  }
  const bool ctrl = press.mods & kCtrl;
  const bool rightAltAlone = (press.mods & kRightAlt) && !ctrl;
  // Modifier keys and shortcuts type nothing; nor does the right Alt key
  // where the layout has no AltGr.
  if (!(press.bits & kTranslated) || (rightAltAlone && !translator_.HasAltGr(press.layout))) {
    Post(WM_HookKey, press.vk, modParam);
    return;
  }
  KeyChars chars = press.chars;
  const bool altGr = (press.mods & kAlt) && (ctrl || rightAltAlone);
  if (altGr && chars.count == 0) {
    if (char16_t c = translator_.AltGrChar(press.layout, press.vk, press.mods & kShift)) {
      chars.count = 1;
      chars.chars[0] = c;
    }
  }
  char16_t out[DeadKeyComposer::kMaxOut];
  const int n = composer_.Feed(chars, out);
  if (n == 0) {
    if (chars.count >= 0) Post(WM_HookKey, press.vk, modParam);  // a dead key waits for the next key
    return;
  }
  for (int i = 0; i < n; ++i) Post(WM_HookChar, out[i], keyParam);
}

// Windows removes a low-level hook that once answered too slowly, without
// telling its thread. When input arrived well after the hooks were last
// called, they are installed again; when that fails, the main window hears
// of it.
void HookThread::CheckHooks() noexcept {
  ReleaseLostModifiers();
  if (heldCount_ && (!IsWindow(window_) || GetTickCount() - firstHeldTick_ > kMaxHoldTime)) {
    // Held no longer: the keys go now and the next ones pass.
    suspended_ = false;
    ReplayHeld();
  }
  LASTINPUTINFO input{};
  input.cbSize = sizeof input;
  if (!GetLastInputInfo(&input)) return;
  if (static_cast<LONG>(input.dwTime - lastHookTick_) <= kHookSilence) return;
  Uninstall();
  if (Install()) return;
  Post(WM_HookFatal, 0, 0);
  KillTimer(nullptr, timer_);
  timer_ = 0;
}

// Releases of modifier keys that the hooks never see (Ctrl+Alt+Del and
// Win+L end on the secure desktop) would leave them held for good, and
// every key after them a shortcut. A modifier that Windows has seen up at
// two checks in a row is taken as released.
void HookThread::ReleaseLostModifiers() noexcept {
  static constexpr std::uint8_t kModifiers[] = {VK_SHIFT, VK_LSHIFT, VK_RSHIFT, VK_CONTROL, VK_LCONTROL,
                                                VK_RCONTROL, VK_MENU, VK_LMENU, VK_RMENU, VK_LWIN, VK_RWIN};
  for (std::uint8_t vk : kModifiers) {
    const bool lost = (keys_[vk] & 0x80) && !(GetAsyncKeyState(vk) & 0x8000);
    if (lost && lostModifier_[vk]) keys_[vk] &= ~0x80;
    lostModifier_[vk] = lost && !lostModifier_[vk];
  }
}

}  // namespace qym::hook
