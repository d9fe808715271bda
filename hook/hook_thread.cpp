#include "hook_thread.h"

#include <algorithm>
#include <atomic>

#include "services/program_messages.h"

namespace qym::hook {
namespace {

// The hook procedures get no context of their own: the one hook thread of
// the process, while its hooks are installed.
std::atomic<HookThread*> activeHook{nullptr};

// The program the running output types into and the output's number
// (process id << 16 | number), set by the program's thread before it sends
// the output's keys.
std::atomic<std::uint64_t> outputTarget{0};

// The tick at which the program began to ask a question of an output that
// typed keys must not answer (0: none), set by the program's thread before
// the question shows.
std::atomic<std::uint64_t> questionAsked{0};

// The keyboard has X's AltGr key: the target may read any key it takes
// with it, as the user may press it at any moment.
std::atomic<bool> altGrRead{false};

HINSTANCE ThisModule() noexcept {
  HMODULE module = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&activeHook), &module);
  return module;
}

// The thread's own messages: a key press noted for the loop (WParam its
// number), a mouse click (WParam x, LParam y), and a resume mark taken in.
constexpr UINT kWmKeyPress = WM_APP + 0x151;
constexpr UINT kWmClick = WM_APP + 0x152;
// Events may go on: sent from the loop, not from the keyboard procedure.
constexpr UINT kWmRelease = WM_APP + 0x153;

// How often the hook thread checks that Windows still calls its hooks, and
// how much older than the last input the last hook call may be.
constexpr UINT kCheckInterval = 2000;
constexpr LONG kHookSilence = 1000;
// How often waiting keys are checked against the gate's bound while they
// wait.
constexpr UINT kHoldCheckInterval = 100;
// A thread that took in no message for longer may have missed an event
// the system passed on without it (it waits 2 s for a hook under Wine).
constexpr DWORD kQuietBound = 500;

// Modifier bits of a key press.
constexpr std::uint8_t kShift = 0x01, kCtrl = 0x02, kAlt = 0x04, kWin = 0x08, kCaps = 0x10, kNumLock = 0x20,
                       kRightAlt = 0x40, kLevel3 = 0x80;
// What the keyboard procedure decided about a key press.
constexpr std::uint16_t kHeld = 0x01, kPopupKey = 0x02, kCapsTurnedOn = 0x04, kInjected = 0x08, kOwn = 0x10,
                        kExtended = 0x20, kTranslated = 0x40, kReported = 0x80, kWaits = 0x100,
                        kNoWindow = 0x200, kPassMark = 0x400, kDropped = 0x800, kComposed = 0x1000;
// A report's LParam: the sequence number of the press, and whether its key
// waits in the gate.
constexpr int kSeqShift = kHookReportSeqShift;
constexpr LPARAM kWaitsBit = static_cast<LPARAM>(kHookReportWaitsBit);
constexpr LPARAM kNoWindowBit = static_cast<LPARAM>(kHookReportNoWindowBit);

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

// The codes Wine may give an X key it has no Windows key for: the
// OEM-specific and unassigned ones, and the OEM punctuation codes a layout
// leaves free (on the German layout the second AltGr key of X's keymap,
// the one xdotool presses to type a character of the AltGr level, comes
// as VK_OEM_8). Which of them is AltGr is told by the key's name.
bool OemSpecificKey(std::uint8_t vk) noexcept {
  return vk == 0xE1 || vk == 0xE3 || vk == 0xE4 || vk == 0xE6 || (vk >= 0xE9 && vk <= 0xF5) ||
         (vk >= 0x92 && vk <= 0x96) || (vk >= 0xBA && vk <= 0xC0) || (vk >= 0xDB && vk <= 0xDF) || vk == 0xE2;
}

// The character a press goes on as when it waited: one printable
// character that no dead key may type (0: it goes on as its key).
char16_t GoesOnAs(char16_t c) noexcept {
  if (c < 0x20 || c == 0x7F || (c >= 0xD800 && c <= 0xDFFF) || AccentMark(c) != 0) return 0;
  return c;
}

// Whether the target takes a key late: the key event comes through the hook
// `kTakenLate` ms or more after the user typed it (`time`, as the system
// stamped it). A target that keeps up passes keys on within a few ms.
constexpr LONG kTakenLate = 40;
bool TakenLate(DWORD time) noexcept { return static_cast<LONG>(GetTickCount() - time) >= kTakenLate; }

}  // namespace

HookThread::HookThread(HWND window) noexcept
    : window_(window), threadId_(GetCurrentThreadId()), gate_(new (std::nothrow) KeyGate) {
  // The toggles as the thread finds them; from now on the hook follows them.
  keys_[VK_CAPITAL] = GetKeyState(VK_CAPITAL) & 1;
  keys_[VK_NUMLOCK] = GetKeyState(VK_NUMLOCK) & 1;
  keys_[VK_SCROLL] = GetKeyState(VK_SCROLL) & 1;
}

HookThread::~HookThread() { Uninstall(); }

bool HookThread::Install() noexcept {
  if (!gate_) return false;
  // X's AltGr keys, when the keyboard has them (X's keymaps often have
  // two): known before their first press.
  for (unsigned vk = 0x92; vk <= 0xF5; ++vk)
    if (OemSpecificKey(static_cast<std::uint8_t>(vk)))
      if (const UINT scan = MapVirtualKeyW(vk, MAPVK_VK_TO_VSC); scan && Level3Key(static_cast<std::uint8_t>(vk), scan, false))
        Level3KeySeen(static_cast<std::uint8_t>(vk));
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
    Received();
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
  if (holdTimer_) KillTimer(nullptr, holdTimer_);
  Uninstall();
  // Waiting keys go to the windows now, past no hook.
  gate_->OpenForGood();
  Release(true);
}

void HookThread::Post(UINT message, WPARAM wParam, LPARAM lParam) noexcept {
  PostMessageW(window_, message, wParam, lParam);
}

// --- In the hook procedures: return at once, never throw. ---

LRESULT CALLBACK HookThread::KeyboardProc(int code, WPARAM wParam, LPARAM lParam) {
  HookThread* self = activeHook.load(std::memory_order_relaxed);
  if (code != HC_ACTION || !self) return CallNextHookEx(nullptr, code, wParam, lParam);
  // Calls made while the thread waits for another hook in this one count
  // as nested (`LateAnswerSeen`).
  struct Depth {
    unsigned& depth;
    explicit Depth(unsigned& d) : depth(++d) {}
    ~Depth() { --depth; }
  } depth(self->procDepth_);
  self->Received();
  OwnPress own;
  if (self->OnKeyboard(wParam, *reinterpret_cast<const KBDLLHOOKSTRUCT*>(lParam), own)) return 1;
  const LRESULT next = CallNextHookEx(nullptr, code, wParam, lParam);
  // The window in front is looked at last, after the hooks of other
  // programs (which may take their time), as near as can be to the moment
  // the system hands the key to a window.
  if (own.look && !self->OwnPressLands(own)) return 1;
  return next;
}

LRESULT CALLBACK HookThread::MouseProc(int code, WPARAM wParam, LPARAM lParam) {
  HookThread* self = activeHook.load(std::memory_order_relaxed);
  if (self) self->Received();
  if (code == HC_ACTION && self && self->OnMouse(wParam, *reinterpret_cast<const MSLLHOOKSTRUCT*>(lParam))) return 1;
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
  for (int i = 0; i < level3Count_; ++i)
    if (down(level3Vks_[i])) m |= kLevel3;
  if (down(VK_LWIN) || down(VK_RWIN)) m |= kWin;
  if (keys_[VK_CAPITAL] & 1) m |= kCaps;
  if (keys_[VK_NUMLOCK] & 1) m |= kNumLock;
  return m;
}

bool HookThread::CapturedByPopup(std::uint8_t vk, std::uint8_t mods) const noexcept {
  return popupKeys_.Captures(
      vk, PopupKeys::Modifiers{(mods & kShift) != 0, (mods & kCtrl) != 0, (mods & kAlt) != 0, (mods & kWin) != 0});
}

bool HookThread::OnKeyboard(WPARAM message, const KBDLLHOOKSTRUCT& key, OwnPress& ownPress) noexcept {
  ++keyboardCount_;
  lastHookTick_ = GetTickCount();
  const std::uint64_t now = GetTickCount64();
  const std::uint8_t vk = static_cast<std::uint8_t>(key.vkCode);
  const bool up = (key.flags & LLKHF_UP) || message == WM_KEYUP || message == WM_SYSKEYUP;
  const bool injected = (key.flags & LLKHF_INJECTED) != 0;
  const bool own = injected && key.dwExtraInfo == kOwnInputExtraInfo;
  GateKey event;
  event.vk = static_cast<std::uint16_t>(key.vkCode & 0xFF);
  event.scan = static_cast<std::uint16_t>(key.scanCode);
  event.up = up;
  event.extended = (key.flags & LLKHF_EXTENDED) != 0;
  event.extraInfo = key.dwExtraInfo;
  // A key the gate let go comes back: it was tracked and reported when it
  // arrived.
  if (injected && !own && gate_->TakeReplay(event)) return false;
  // The end of an output, in its place among the keys: never a window's.
  if (injected && key.dwExtraInfo == kOwnResumeExtraInfo) {
    Heard(kHookHeardMark, now);
    gate_->ResumeMark(static_cast<std::uint16_t>(key.scanCode), now);
    PostThreadMessageW(threadId_, kWmRelease, 0, 0);
    return true;
  }
  // The program asks when its keys have passed: they all have, as the
  // mark comes behind them. It hears so behind their traces; never a
  // window's.
  if (injected && key.dwExtraInfo == kOwnPassMarkExtraInfo) {
    Heard(kHookHeardOwnKey, now);
    const auto number = static_cast<std::uint16_t>(key.scanCode);
    if (noted_ - taken_ >= kMaxPending) {
      Post(WM_HookMarkPassed, number, 0);
      return true;
    }
    KeyPress& mark = pending_[noted_ % kMaxPending];
    mark = KeyPress{};
    mark.bits = kPassMark;
    mark.scan = number;
    Noted();
    return true;
  }
  if (own) {
    Heard(kHookHeardOwnKey, now);
    // A press of the output that would land in a window the user went to
    // goes nowhere: the procedure looks where it lands once everything
    // else is done (`OwnPressLands`).
    ownPress.look = !up;
    gate_->OwnKey(event);
  }
  // The key state is the user's: the Shift the program presses for a
  // capital of its output is not the user's, and a key of the user that
  // arrives meanwhile is typed without it.
  const bool wasDown = (keys_[vk] & 0x80) != 0;
  const bool capsTurnedOn = own ? false : TrackKey(vk, up);
  // What Shift and X's AltGr did since the user's key event before this one.
  Spans spans = spans_;
  if (!own && !injected) {
    if (!up && OemSpecificKey(vk) && Level3Key(vk, key.scanCode, event.extended)) Level3KeySeen(vk);
    const std::uint8_t mods = Modifiers();
    if (vk == VK_SHIFT || vk == VK_LSHIFT || vk == VK_RSHIFT) {
      spans_.shift.Went((mods & kShift) != 0);
    } else if (level3_[vk] == 2) {
      spans_.level3.Went((mods & kLevel3) != 0);
    } else if (!IsModifierKey(vk)) {
      spans_ = Spans{ModifierSpan::From((mods & kShift) != 0), ModifierSpan::From((mods & kLevel3) != 0)};
      // Keys the system's input method took in come only as their releases.
      if (up && !wasDown) OnUnseenRelease(vk, key.scanCode, now, spans);
    }
  }
  // Looked at once per press: the program's window asking, the key's
  // window and its layout.
  const HWND front = own || up ? nullptr : GetForegroundWindow();
  if (!own && !up && !IsModifierKey(vk)) EndAltChordOfTheProgram(front);
  // While an output runs, a window of the program in front asks the user
  // for the phrase: what the user types into it goes to it at once,
  // unreported, and its release follows it. What was typed before keeps
  // waiting for the output.
  // A question of the output takes only the keys meant for it: those of a
  // run typed on through its appearance wait for the target too.
  if (!own && (up ? toProgram_[vk]
                  : question_.Press(questionAsked.load(),
                                    gate_->Suspended() && (otherProgramsTurn_ || ProgramWindowInFront(front)),
                                    Deliberate(vk), now))) {
    toProgram_[vk] = !up;
    WentToProgram(event);
    return false;
  }
  KeyGate::Ticket ticket;
  if (up) {
    if (own) return false;
    // The release of a held-back press is held back too.
    if (heldBack_[vk]) {
      heldBack_[vk] = false;
      return true;
    }
    const KeyGate::Kind kind = IsModifierKey(vk) ? KeyGate::Kind::kFree : KeyGate::Kind::kRelease;
    if (gate_->Arrive(event, kind, now, ticket)) return false;
    if (!holdTimer_) holdTimer_ = SetTimer(nullptr, 0, kHoldCheckInterval, nullptr);
    return true;
  }
  // As full as the gate: order can no longer be kept, but the keyboard
  // keeps working.
  if (noted_ - taken_ >= kMaxPending) return false;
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
  if (!own && !front) press.bits |= kNoWindow;
  // While the program is busy, nothing is reported.
  if (!own && !disabled_) {
    press.bits |= kReported;
    if (CapturedByPopup(vk, press.mods))
      press.bits |= kHeld | kPopupKey;
    else if (blockEnter_ && (vk == VK_RETURN || vk == VK_TAB) && !(press.mods & (kCtrl | kAlt | kWin)))
      press.bits |= kHeld;
    // A program that has fallen silent cannot send a held-back key on: it
    // goes to the target, and the program does not hear of it.
    if ((press.bits & kHeld) && gate_->PassingThrough()) press.bits &= ~(kHeld | kPopupKey | kReported);
  }
  // A letter the system's input method composed (a dead key and a vowel
  // on an X input method) comes as a key without a name or scan code: no
  // layout can say which character it is, and the target reads it from
  // the input method's last composition when it takes the key: taken after
  // the next composition, it would arrive as that one. It waits for the
  // releases of its keys and goes on as the letter they composed
  // (`OnUnseenRelease`); the keys typed behind it wait with it. The program
  // hears of it as a key that types an unknown character, and answers
  // nothing. Only a key that follows a dead key's release is taken for
  // such a letter: Wine gives every X key it has no Windows key for the
  // same code (xdotool types a character beyond the layout so), and such a
  // key's release comes as its own; it passes as any key.
  if (!own && vk == VK_NONAME && key.scanCode == 0 && !injected && !(press.bits & kHeld)) {
    SettleStaleComposed(now);
    if (accentTail_ != accentHead_) press.bits |= kComposed;
  }
  const bool reported = (press.bits & kReported) != 0;
  if (!own && !(press.bits & kComposed)) TranslateTyped(press, front);
  ownPress.noted = own;
  ownPress.number = noted_;
  Noted();
  if (own) return false;
  // A composed letter waits unsettled for the releases of its keys, and
  // goes on as the letter they composed, as does a key typed with X's
  // AltGr whose character is known: even when nothing waits, the target
  // may read them late, with a later X state.
  const bool level3Char = reported && !(press.bits & kHeld) && (press.mods & kLevel3) &&
                          (press.bits & kTranslated) && !(press.mods & (kCtrl | kAlt | kWin)) &&
                          !(ignoreCaps_ && (press.mods & kCaps)) &&
                          GoesOnAs(translator_.AltGrChar(press.layout, vk, press.mods & kShift)) != 0;
  // A key that types one character, with no modifier but Shift, on a layout
  // with an AltGr level, that comes through the hook late, where X's AltGr
  // key is known: the target reads its X events late, and may take the key
  // after a later X event with AltGr (see the file's comment). Where the
  // key event itself carries its modifiers, it goes on as its key.
  const bool lateChar = level3Count_ != 0 && reported && !(press.bits & (kHeld | kComposed)) && (press.bits & kTranslated) &&
                        !(press.mods & (kCtrl | kAlt | kWin | kLevel3)) && !(ignoreCaps_ && (press.mods & kCaps)) &&
                        press.chars.count == 1 && GoesOnAs(press.chars.chars[0]) != 0 &&
                        TakenLate(key.time) && translator_.HasAltGr(press.layout);
  const KeyGate::Kind kind = (press.bits & kComposed) || level3Char ? KeyGate::Kind::kAhead
                             : lateChar                            ? KeyGate::Kind::kLate
                             : !reported                           ? KeyGate::Kind::kFree
                             : (press.bits & kHeld)                ? KeyGate::Kind::kSwallowed
                                                                   : KeyGate::Kind::kReported;
  const bool passes = gate_->Arrive(event, kind, now, press.ticket);
  if (press.bits & kComposed) Composed(press.ticket, passes, press.mods, now, spans);
  if (press.bits & kHeld) {
    heldBack_[vk] = true;
    return true;
  }
  if (passes) return false;
  // Answered too late, the press is in the windows already (key_gate.h):
  // held to go on again, it would arrive twice. Asked last, as near as can
  // be to the answer.
  if (!(press.bits & kComposed) && LateAnswerSeen(vk)) {
    gate_->LastGone();
    return false;
  }
  press.bits |= kWaits;
  if (!holdTimer_) holdTimer_ = SetTimer(nullptr, 0, kHoldCheckInterval, nullptr);
  return true;
}

void HookThread::Received() noexcept {
  receivedBefore_ = receivedAt_;
  receivedAt_ = GetTickCount();
}

bool HookThread::LateAnswerSeen(std::uint8_t vk) noexcept {
  // The system has the key down although no event that went on through
  // this hook pressed it (the gate's record): it can only be this press,
  // passed on without the answer. Input goes through the hooks one event
  // at a time, and an event passes them unseen only after the system
  // waited for this thread in vain for seconds: a thread that took in a
  // message shortly before this call has seen every event before it. A
  // call in the middle of another (which waits for another program's
  // hook) is not judged: that one's event, gone on for the gate, may not
  // be in the windows yet.
  if (procDepth_ != 1 || receivedAt_ - receivedBefore_ >= kQuietBound || !gate_->LastMayHaveGone()) return false;
  return (GetAsyncKeyState(vk) & 0x8000) != 0;
}

void HookThread::EndAltChordOfTheProgram(HWND front) noexcept {
  for (std::uint8_t vk : {VK_LMENU, VK_RMENU, VK_MENU}) {
    if (!toProgram_[vk] || !(keys_[vk] & 0x80)) continue;
    // Still the program's, or still down for the windows: the user may
    // hold it.
    if (ProgramWindowInFront(front) || (GetAsyncKeyState(vk) & 0x8000)) continue;
    ModifierLost(vk);
  }
}

void HookThread::WentToProgram(const GateKey& event) noexcept {
  // The Alt of its chord, whose press waited for the target, is the
  // program's now: its release goes where the user is, and one that never
  // comes ends as that of an Alt pressed in the program's window does.
  const std::uint8_t altTaken = gate_->UserKeyWent(event);
  if (!altTaken) return;
  for (std::uint8_t alt : {VK_LMENU, VK_RMENU, VK_MENU})
    if ((ModifierBits(alt) & altTaken) && (keys_[alt] & 0x80)) toProgram_[alt] = true;
}

void HookThread::ModifierLost(std::uint8_t vk) noexcept {
  keys_[vk] &= ~0x80;
  toProgram_[vk] = false;
  // Nor is it pressed again for the user's next key.
  gate_->ModifierLost(vk);
}

bool HookThread::OwnPressLands(const OwnPress& press) noexcept {
  if (OwnKeyGoesOn(true, false, FrontForOutput())) return true;
  // Not traced as passed: the loop has not taken it yet (it runs on this
  // thread, after the procedure).
  if (press.noted && static_cast<int>(press.number - taken_) >= 0) pending_[press.number % kMaxPending].bits |= kDropped;
  return false;
}

void HookThread::Noted() noexcept {
  // The loop takes the press with its message; a message that cannot be
  // posted (the thread's queue is full) leaves it to the loop's next
  // message or tick: the press is reported all the same, in its place.
  if (!PostThreadMessageW(threadId_, kWmKeyPress, noted_, 0)) pressUnposted_ = true;
  ++noted_;
  if (pressUnposted_ && !holdTimer_) holdTimer_ = SetTimer(nullptr, 0, kHoldCheckInterval, nullptr);
}

void HookThread::TranslateTyped(KeyPress& press, HWND front) noexcept {
  if (press.vk == VK_PACKET || IsModifierKey(press.vk)) return;
  const bool ctrl = press.mods & kCtrl, alt = press.mods & kAlt;
  // Ctrl and Alt together, or the right Alt alone, may be AltGr.
  const bool altGr = (ctrl && alt) || ((press.mods & kRightAlt) && !ctrl) || (press.mods & kLevel3);
  if ((press.mods & kWin) || (!altGr && (ctrl || alt))) return;  // a shortcut types nothing
  press.layout = translator_.LayoutOf(front);
  BYTE state[256] = {};
  if (press.mods & kShift) state[VK_SHIFT] = state[VK_LSHIFT] = 0x80;
  if (altGr) state[VK_CONTROL] = state[VK_LCONTROL] = state[VK_MENU] = state[VK_RMENU] = 0x80;
  if ((press.mods & kCaps) && !ignoreCaps_) state[VK_CAPITAL] = 0x01;
  if (press.mods & kNumLock) state[VK_NUMLOCK] = 0x01;
  press.chars = translator_.Translate(press.vk, press.scan, state, press.layout);
  press.bits |= kTranslated;
}

void HookThread::Level3KeySeen(std::uint8_t vk) noexcept {
  altGrRead.store(true);
  for (int i = 0; i < level3Count_; ++i)
    if (level3Vks_[i] == vk) return;
  if (level3Count_ < kMaxLevel3Keys) level3Vks_[level3Count_++] = vk;
}

bool HookThread::Level3Key(std::uint8_t vk, std::uint32_t scan, bool extended) noexcept {
  if (!level3_[vk]) {
    // Wine names a key it has no Windows key for by its X key symbol.
    wchar_t name[32] = {};
    const LONG param = static_cast<LONG>((scan & 0xFF) << 16 | (extended ? 1u << 24 : 0u));
    GetKeyNameTextW(param, name, 32);
    const bool level3 = lstrcmpW(name, L"ISO_Level3_Shift") == 0 || lstrcmpW(name, L"Mode_switch") == 0;
    level3_[vk] = level3 ? 2 : 1;
  }
  return level3_[vk] == 2;
}

void HookThread::Composed(const KeyGate::Ticket& ticket, bool settled, std::uint8_t mods, std::uint64_t now,
                          const Spans& spans) noexcept {
  SettleStaleComposed(now);
  if (composedTail_ - composedHead_ >= kMaxComposed) {
    // More letters than their keys can be told for: the oldest goes on as it came.
    ComposedLetter& oldest = composed_[composedHead_++ % kMaxComposed];
    if (!oldest.settled) gate_->Settle(oldest.ticket, false);
  }
  ComposedLetter& letter = composed_[composedTail_++ % kMaxComposed];
  letter = ComposedLetter{ticket, settled, mods, now, spans, false, DeadRelease{}};
  // The dead key was let go of before the letter came.
  if (accentTail_ != accentHead_) {
    letter.dead = accents_[accentHead_++ % kMaxComposed];
    letter.hasDead = true;
  }
  // A letter that went on at once needs nothing more: its keys are only
  // told apart from the next letter's.
  if (settled) gate_->Settle(ticket, false);
}

char16_t HookThread::AccentOf(const DeadRelease& dead, std::uint8_t letterMods) noexcept {
  // X's AltGr level of a dead key is not known here.
  if (DeadKeyPressedWith(dead.spans.level3, (letterMods & kLevel3) != 0) != PressedWith::kNo) return kUnknownAccent;
  // A dead key that types no accent at one level was pressed at the other.
  if (!dead.plain || !dead.shifted || dead.plain == dead.shifted) return dead.plain ? dead.plain : dead.shifted;
  switch (DeadKeyPressedWith(dead.spans.shift, (letterMods & kShift) != 0)) {
    case PressedWith::kNo: return dead.plain;
    case PressedWith::kYes: return dead.shifted;
    default: return kUnknownAccent;
  }
}

void HookThread::OnUnseenRelease(std::uint8_t vk, std::uint32_t scan, std::uint64_t now, const Spans& spans) noexcept {
  SettleStaleComposed(now);
  const bool waiting = composedTail_ != composedHead_;
  BYTE state[256] = {};
  auto translate = [&](std::uint8_t mods) {
    std::fill(std::begin(state), std::end(state), BYTE{0});
    if (mods & kShift) state[VK_SHIFT] = state[VK_LSHIFT] = 0x80;
    if (mods & kCaps) state[VK_CAPITAL] = 0x01;
    return translator_.Translate(vk, scan, state, translator_.LayoutOf(GetForegroundWindow()));
  };
  // A dead key: outside the window with the keyboard the layout shows it
  // as its accent. Its press, which did not come, may have been with Shift
  // or without.
  auto accent = [](const KeyChars& k) -> char16_t {
    return k.count < 0 || (k.count == 1 && AccentMark(k.chars[0])) ? (k.chars[0] ? k.chars[0] : kUnknownAccent) : 0;
  };
  const std::uint8_t caps = Modifiers() & kCaps;
  DeadRelease dead{accent(translate(caps)), accent(translate(caps | kShift)), spans};
  if (dead.plain || dead.shifted) {
    for (unsigned at = composedHead_; at != composedTail_; ++at) {
      ComposedLetter& letter = composed_[at % kMaxComposed];
      if (letter.hasDead) continue;
      // Let go of after the letter came: pressed before it.
      dead.spans = letter.spans;
      letter.dead = dead;
      letter.hasDead = true;
      return;
    }
    if (accentTail_ - accentHead_ >= kMaxComposed) ++accentHead_;
    accentAt_[accentTail_ % kMaxComposed] = now;
    accents_[accentTail_++ % kMaxComposed] = dead;
    return;
  }
  if (!waiting) {
    // A dead key and a key it did not compose with: neither typed anything.
    accentHead_ = accentTail_;
    return;
  }
  // The key the oldest letter waiting was composed with, typed with the
  // modifiers the letter came with.
  ComposedLetter letter = composed_[composedHead_++ % kMaxComposed];
  const KeyChars base = translate(letter.mods);
  char16_t typed = 0;
  if (letter.hasDead && base.count == 1) typed = ComposeAsX(AccentOf(letter.dead, letter.mods), base.chars[0]);
  if (!letter.settled) {
    // Where the letter is not known, it goes on as its key: the target
    // reads it from X's last composition.
    gate_->Settle(letter.ticket, false, typed);
    PostThreadMessageW(threadId_, kWmRelease, 0, 0);
  }
}

void HookThread::SettleStaleComposed(std::uint64_t now) noexcept {
  bool settled = false;
  while (composedTail_ != composedHead_ && now - composed_[composedHead_ % kMaxComposed].arrived > kComposedBound) {
    ComposedLetter& letter = composed_[composedHead_++ % kMaxComposed];
    if (letter.settled) continue;
    gate_->Settle(letter.ticket, false);
    settled = true;
  }
  while (accentTail_ != accentHead_ && now - accentAt_[accentHead_ % kMaxComposed] > kComposedBound) ++accentHead_;
  if (settled) PostThreadMessageW(threadId_, kWmRelease, 0, 0);
}

bool HookThread::OnMouse(WPARAM message, const MSLLHOOKSTRUCT& mouse) noexcept {
  ++mouseCount_;
  lastHookTick_ = GetTickCount();
  GateKey event;
  event.mouse = true;
  switch (message) {
    case WM_LBUTTONDOWN: case WM_LBUTTONUP: event.vk = VK_LBUTTON; break;
    case WM_RBUTTONDOWN: case WM_RBUTTONUP: event.vk = VK_RBUTTON; break;
    case WM_MBUTTONDOWN: case WM_MBUTTONUP: event.vk = VK_MBUTTON; break;
    case WM_XBUTTONDOWN: case WM_XBUTTONUP:
      event.vk = HIWORD(mouse.mouseData) == XBUTTON2 ? VK_XBUTTON2 : VK_XBUTTON1;
      break;
    default:
      return false;  // moves and wheels
  }
  event.up = message == WM_LBUTTONUP || message == WM_RBUTTONUP || message == WM_MBUTTONUP || message == WM_XBUTTONUP;
  event.x = mouse.pt.x;
  event.y = mouse.pt.y;
  event.extraInfo = mouse.dwExtraInfo;
  const bool injected = (mouse.flags & LLMHF_INJECTED) != 0;
  if (injected && mouse.dwExtraInfo == kOwnInputExtraInfo) return false;
  // A button the gate let go comes back: it was heard of when it arrived.
  if (injected && gate_->TakeReplay(event)) return false;
  const std::uint64_t now = GetTickCount64();
  bool passes = true;
  if (event.up ? toProgram_[event.vk]
               : gate_->Suspended() && (otherProgramsTurn_ || ProgramWindowInFront() ||
                                        ProgramWindowInFront(WindowFromPoint(mouse.pt)))) {
    // A window of the program asks the user while an output runs (in
    // front, or a menu that shows without coming to the front): the click
    // is its at once, as the keys typed into it are.
    toProgram_[event.vk] = !event.up;
    WentToProgram(event);
    if (!event.up) question_.Attended(questionAsked.load());
  } else if (event.up || gate_->Holding()) {
    // A click behind keys that wait goes on after them, into the window
    // they were typed into first; a release waits only behind its press.
    // A click while nothing waits goes at once, even during an output:
    // the output stops as it finds the user gone.
    KeyGate::Ticket ticket;
    passes = gate_->Arrive(event, event.up ? KeyGate::Kind::kRelease : KeyGate::Kind::kFree, now, ticket);
    if (!passes && !holdTimer_) holdTimer_ = SetTimer(nullptr, 0, kHoldCheckInterval, nullptr);
  }
  if (!event.up)
    PostThreadMessageW(threadId_, kWmClick, static_cast<WPARAM>(static_cast<LONG_PTR>(mouse.pt.x)),
                       static_cast<LPARAM>(mouse.pt.y));
  return !passes;
}

bool HookThread::ProgramWindowInFront() const noexcept { return ProgramWindowInFront(GetForegroundWindow()); }

bool HookThread::ProgramWindowInFront(HWND front) const noexcept {
  return front && OwnerOf(front).process == GetCurrentProcessId();
}

const HookThread::WindowOwner& HookThread::OwnerOf(HWND window) const noexcept {
  if (window != owner_.window) {
    DWORD process = 0;
    const DWORD thread = GetWindowThreadProcessId(window, &process);
    // A window gone meanwhile is asked about again next time.
    owner_.window = thread ? window : nullptr;
    owner_.process = thread ? process : 0;
    owner_.shell = thread && window == GetShellWindow();
  }
  return owner_;
}

void HookThread::SetQuestion(bool asking) noexcept {
  std::uint64_t tick = asking ? GetTickCount64() : 0;
  if (asking && tick == 0) tick = 1;
  questionAsked.store(tick);
}

bool HookThread::AltGrRead() noexcept { return altGrRead.load(); }

bool HookThread::Deliberate(std::uint8_t vk) const noexcept {
  // Alt with Ctrl is AltGr, which types characters.
  const std::uint8_t mods = Modifiers();
  return vk == VK_ESCAPE || ((mods & kAlt) && !(mods & kCtrl));
}

void HookThread::SetOutputTarget(HWND target, std::uint16_t output) noexcept {
  DWORD process = 0;
  if (!target || !GetWindowThreadProcessId(target, &process)) process = 0;
  outputTarget.store(process && output ? std::uint64_t{process} << 16 | output : 0);
}

OutputFront HookThread::FrontForOutput() const noexcept {
  const std::uint64_t target = outputTarget.load();
  const DWORD targetProcess = static_cast<DWORD>(target >> 16);
  const auto output = static_cast<std::uint16_t>(target & 0xFFFF);
  if (!targetProcess || output == 0 || gate_->SuspendedOutput() != output) return OutputFront::kNoOutput;
  // The window in front is the last thing asked: a window new to the hook
  // has its process asked first, and the front is looked at again.
  HWND front = GetForegroundWindow();
  for (int look = 0; look < 4 && front && front != owner_.window; ++look) {
    OwnerOf(front);
    front = GetForegroundWindow();
  }
  if (!front || front == GetDesktopWindow()) return OutputFront::kNone;
  const WindowOwner& owner = OwnerOf(front);
  if (owner.shell) return OutputFront::kNone;
  const DWORD process = owner.process;
  if (!process) return OutputFront::kNone;
  if (process == targetProcess) return OutputFront::kTarget;
  return process == GetCurrentProcessId() ? OutputFront::kProgram : OutputFront::kElsewhere;
}

// --- In the message loop. ---

void HookThread::OnThreadMessage(const MSG& msg) noexcept {
  const bool on = msg.wParam != 0;
  const std::uint64_t now = GetTickCount64();
  // Every message of the main window tells that it is alive.
  if ((msg.message >= HM_PopupKeysAll && msg.message <= HM_Ping) || msg.message == HM_KeysHandled)
    Heard(msg.message, now);
  // Presses whose message could not be posted come before the message.
  if (pressUnposted_) {
    pressUnposted_ = false;
    TakePresses(noted_ - 1);
  }
  switch (msg.message) {
    case kWmKeyPress:
      TakePresses(static_cast<unsigned>(msg.wParam));
      break;
    case kWmClick:
      if (!gate_->Suspended() && !disabled_) Post(WM_HookMouseClick, msg.wParam, msg.lParam);
      break;
    case HM_KeysHandled:
      OnKeysHandled(msg.wParam, msg.lParam);
      break;
    case HM_PopupKeysAll:
      popupKeys_.Open(on ? PopupKeys::Mode::kAll : PopupKeys::Mode::kClosed);
      break;
    case HM_PopupKeysUpDown:
      popupKeys_.Open(on ? PopupKeys::Mode::kUpDown : PopupKeys::Mode::kClosed);
      break;
    case HM_PopupKeysLeftRight:
      popupKeys_.Open(on ? PopupKeys::Mode::kLeftRight : PopupKeys::Mode::kClosed);
      break;
    case HM_PopupKeysNone:
      popupKeys_.Open(on ? PopupKeys::Mode::kNone : PopupKeys::Mode::kClosed);
      break;
    case HM_PopupKeyUsed:
      popupKeys_.ArrowUsed(on);
      break;
    case HM_Suspend:
      gate_->Suspend(on, static_cast<std::uint16_t>(msg.lParam), now, msg.wParam == kHookSuspendInCall);
      composer_.Reset();
      if (!on) {
        otherProgramsTurn_ = false;
        Release();
      }
      break;
    case HM_OtherProgramsTurn:
      otherProgramsTurn_ = on && gate_->Suspended();
      break;
    case kWmRelease:
      Release();
      break;

    case HM_Disable:
      disabled_ = on;
      composer_.Reset();
      Release();
      break;
    case HM_SetExecKey:
      popupKeys_.SetExecKey(static_cast<unsigned>(msg.wParam & 0xFFFF));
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
      if (msg.wParam == holdTimer_) CheckHeld();
      return;
    default:
      break;
  }
  // A timer fires only when no other message waits: a thread kept busy by
  // messages would never hold its waiting keys against the bound.
  if (gate_->Holding()) {
    HearProgramWindow();
    CheckHoldBound();
    ReportLongWait(GetTickCount64());
  }
}

void HookThread::CheckHoldBound() noexcept {
  const std::uint64_t now = GetTickCount64();
  // With no window of it in front that asks the user, a silent program is
  // taken for busy (looked at once the short bound is past). Nothing here
  // may wait for the program's thread: while this thread waits, no key
  // gets through the hook.
  // Looked at no more often than the timer's interval: keys keep coming.
  if (gate_->PastHoldBound(now, false) && now - busyAt_ >= kHoldCheckInterval) {
    busy_ = !ProgramWindowInFront();
    busyAt_ = now;
  }
  // Asked also while the program talks: an output that is over and whose
  // resume mark never came holds nothing past the mark's bound, however
  // often the program is heard of.
  const bool suspended = gate_->Suspended(), markDue = gate_->MarkDue();
  const bool unheld = gate_->CheckHoldBound(now, busy_);
  if (unheld) {
    // The keys go on unheld: the log hears of it.
    nextWaitReport_ = 0;
    ReportLongWait(now);
  }
  if (unheld || suspended != gate_->Suspended() || markDue != gate_->MarkDue()) Release();
}

void HookThread::Heard(unsigned by, std::uint64_t now) noexcept {
  heardBy_ = by;
  heardAt_ = now;
  gate_->Heard(now);
}

void HookThread::ReportLongWait(std::uint64_t now) noexcept {
  const std::uint64_t wait = gate_->OldestWait(now);
  if (wait < lastWait_ && nextWaitReport_ != 0) nextWaitReport_ = KeyGate::kHoldBound;  // another key is the oldest now
  lastWait_ = wait;
  if (wait < nextWaitReport_) return;
  nextWaitReport_ = wait < KeyGate::kHoldBound ? KeyGate::kHoldBound : wait * 2;
  const auto bits = [](std::uint64_t value, unsigned width) { return value < (1ull << width) ? value : (1ull << width) - 1; };
  const std::uint64_t state = bits(gate_->HeldCount(), 16) | bits(gate_->Awaited(), 16) << 16 |
                              std::uint64_t(gate_->OldestWaitsFor()) << 32 |
                              std::uint64_t(gate_->Suspended()) << 35 | std::uint64_t(gate_->PassingThrough()) << 36 |
                              std::uint64_t(ProgramWindowInFront()) << 37 | std::uint64_t(heardBy_ & 0xFFFF) << 40;
  const std::uint64_t times = bits(wait, 24) | bits(now - heardAt_, 24) << 24 |
                              std::uint64_t(gate_->LastCleared() & kSeqMask) << 48;
  Post(WM_HookKeysHeld, static_cast<WPARAM>(state), static_cast<LPARAM>(times));
}

// A window of the program that asks the user for a running output, in
// front and answering its messages, tells that the program is alive: the
// keys typed before it opened wait as long as the user takes to answer.
void HookThread::HearProgramWindow() noexcept {
  if (!gate_->Suspended()) return;
  const HWND front = GetForegroundWindow();
  if (ProgramWindowInFront(front) && !IsHungAppWindow(front)) Heard(kHookHeardWindow, GetTickCount64());
}

void HookThread::TakePresses(unsigned last) noexcept {
  // Up to `last`, in the order noted; presses noted meanwhile (sending
  // input again calls the procedure) come with their own messages.
  while (taken_ != noted_ && static_cast<int>(last - taken_) >= 0) {
    const KeyPress press = pending_[taken_ % kMaxPending];
    ++taken_;
    OnKeyPress(press);
  }
}

void HookThread::OnKeyPress(const KeyPress& press) noexcept {
  if (press.bits & kPassMark) {
    Post(WM_HookMarkPassed, press.scan, 0);
    return;
  }
  const bool extended = (press.bits & kExtended) != 0;
  auto trace = [&] {
    // A simulated character (VK_PACKET) carries the character as its scan
    // code; the trace leaves it out, so that no text reaches the log.
    const std::uint32_t scan = press.vk == VK_PACKET ? 0 : press.scan & 0xFFFF;
    Post(WM_HookInjectedInput, press.vk | (extended ? kHookInjectedExtendedBit : 0),
         static_cast<LPARAM>(scan | (static_cast<std::uint32_t>(press.extraInfo) & 0xFFFF) << 16));
  };
  if (press.bits & kOwn) {
    if (!(press.bits & kDropped)) trace();
    return;
  }
  if (!(press.bits & kReported)) {
    if (press.bits & kInjected) trace();
    return;
  }
  if (press.bits & kCapsTurnedOn) Post(WM_HookCapsLock, 0, 0);
  UINT messages[DeadKeyComposer::kMaxOut + 1];
  WPARAM wParams[DeadKeyComposer::kMaxOut + 1];
  const bool afterDeadKey = composer_.Pending();
  const int count = ReportsOf(press, messages, wParams);
  // A key that typed one character, with no shortcut modifier and after no
  // dead key (which went on as a key), goes on as that character if it
  // waits; not when it was read without the Caps Lock it was typed with.
  const bool capsIgnored = ignoreCaps_ && (press.mods & kCaps);
  const char16_t character =
      count == 1 && messages[0] == WM_HookChar && (press.bits & kTranslated) && !afterDeadKey && !capsIgnored &&
              !(press.mods & (kCtrl | kAlt | kWin))
          ? GoesOnAs(static_cast<char16_t>(wParams[0]))
          : 0;
  // The program answers for every press that may end an autotext or steer
  // its menu; modifier keys are only told.
  // A composed letter is settled as its keys come (`OnUnseenRelease`).
  const std::uint16_t seq = (press.bits & kComposed)
                                ? 0
                                : gate_->Settle(press.ticket, count > 0 && !IsModifierKey(press.vk), character);
  const LPARAM mark = static_cast<LPARAM>(seq) << kSeqShift | ((press.bits & kWaits) ? kWaitsBit : 0) |
                       ((press.bits & kNoWindow) ? kNoWindowBit : 0) |
                       ModifierParam(press.mods);
  const LPARAM keyParam = press.vk | (extended ? 0x100 : 0);
  for (int i = 0; i < count; ++i) Post(messages[i], wParams[i], (messages[i] == WM_HookChar ? keyParam : 0) | mark);
  // A press settled without an answer may let the events behind it go.
  if (seq == 0) Release();
}

int HookThread::ReportsOf(const KeyPress& press, UINT* messages, WPARAM* wParams) noexcept {
  int n = 0;
  auto add = [&](UINT message, WPARAM wParam) {
    messages[n] = message;
    wParams[n] = wParam;
    ++n;
  };
  if (press.bits & kPopupKey) {
    add(WM_HookKey, press.vk);
    return n;
  }
  if (press.vk == VK_PACKET) {  // a character typed as such (KEYEVENTF_UNICODE)
    add(WM_HookChar, press.scan & 0xFFFF);
    return n;
  }
  const bool ctrl = press.mods & kCtrl;
  const bool rightAltAlone = (press.mods & kRightAlt) && !ctrl;
  // Modifier keys and shortcuts type nothing; nor does the right Alt key
  // where the layout has no AltGr.
  if (!(press.bits & kTranslated) || (rightAltAlone && !translator_.HasAltGr(press.layout))) {
    add(WM_HookKey, press.vk);
    return n;
  }
  KeyChars chars = press.chars;
  const bool altGr = (press.mods & kAlt) && (ctrl || rightAltAlone);
  if (press.mods & kLevel3) {
    // X's AltGr, which the translation here does not see: the layout's
    // AltGr character, if it has one the hook knows.
    chars = KeyChars{};
    if (char16_t c = translator_.AltGrChar(press.layout, press.vk, press.mods & kShift)) {
      chars.count = 1;
      chars.chars[0] = c;
    } else {
      add(WM_HookKey, press.vk);
      return n;
    }
  } else if (altGr && chars.count == 0) {
    if (char16_t c = translator_.AltGrChar(press.layout, press.vk, press.mods & kShift)) {
      chars.count = 1;
      chars.chars[0] = c;
    }
  }
  char16_t out[DeadKeyComposer::kMaxOut];
  const int composed = composer_.Feed(chars, out);
  if (composed == 0) {
    if (chars.count >= 0) add(WM_HookKey, press.vk);  // a dead key waits for the next key
    return n;
  }
  for (int i = 0; i < composed; ++i) add(WM_HookChar, out[i]);
  return n;
}

void HookThread::OnKeysHandled(WPARAM seq, LPARAM answer) noexcept {
  gate_->Cleared(static_cast<std::uint16_t>(seq & kSeqMask), GetTickCount64());
  // Answered once the keys up to `seq` are on their way to the windows,
  // ahead of whatever the program sends next.
  if (answer) answerDue_ = answer;
  Release();
}

namespace {

// A mouse button's event as the gate let it go: pressed or released at the
// point where the user did it, wherever the mouse is now. The point is
// given in the virtual screen's 65536ths, rounded up so that the system,
// which rounds down, comes back to the very pixel.
void MouseInput(const GateKey& key, INPUT& in) noexcept {
  in.type = INPUT_MOUSE;
  const LONGLONG left = GetSystemMetrics(SM_XVIRTUALSCREEN), top = GetSystemMetrics(SM_YVIRTUALSCREEN);
  const LONGLONG width = std::max(1, GetSystemMetrics(SM_CXVIRTUALSCREEN));
  const LONGLONG height = std::max(1, GetSystemMetrics(SM_CYVIRTUALSCREEN));
  in.mi.dx = static_cast<LONG>(((key.x - left) * 65536 + width - 1) / width);
  in.mi.dy = static_cast<LONG>(((key.y - top) * 65536 + height - 1) / height);
  in.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_VIRTUALDESK;
  switch (key.vk) {
    case VK_LBUTTON: in.mi.dwFlags |= key.up ? MOUSEEVENTF_LEFTUP : MOUSEEVENTF_LEFTDOWN; break;
    case VK_RBUTTON: in.mi.dwFlags |= key.up ? MOUSEEVENTF_RIGHTUP : MOUSEEVENTF_RIGHTDOWN; break;
    case VK_MBUTTON: in.mi.dwFlags |= key.up ? MOUSEEVENTF_MIDDLEUP : MOUSEEVENTF_MIDDLEDOWN; break;
    default:
      in.mi.dwFlags |= key.up ? MOUSEEVENTF_XUP : MOUSEEVENTF_XDOWN;
      in.mi.mouseData = key.vk == VK_XBUTTON2 ? XBUTTON2 : XBUTTON1;
      break;
  }
  in.mi.dwExtraInfo = static_cast<ULONG_PTR>(key.extraInfo);
}

}  // namespace

void HookThread::Release(bool all) noexcept {
  // Sending calls the keyboard procedure on this thread, never the loop;
  // the guard only keeps a nested call from sending out of order.
  if (releasing_) {
    releaseDue_ = true;
    return;
  }
  releasing_ = true;
  GateKey keys[kReleaseBatch];
  INPUT inputs[kReleaseBatch];
  bool more = false;
  for (;;) {
    releaseDue_ = false;
    // The modifiers down for the windows now, each side of its own; only
    // asked when something waits to go (under Wine each is a round trip to
    // its server, and the program answers nearly every key).
    std::uint8_t windowsMods = 0;
    if (gate_->Holding())
      for (std::uint16_t vk : {VK_LSHIFT, VK_RSHIFT, VK_LCONTROL, VK_RCONTROL, VK_LMENU, VK_RMENU, VK_LWIN, VK_RWIN})
        if (GetAsyncKeyState(vk) & 0x8000) windowsMods |= ModifierBits(vk);
    const unsigned count = gate_->TakeReleasable(keys, kReleaseBatch, GetTickCount64(), windowsMods);
    if (count == 0 && !releaseDue_) break;
    for (unsigned i = 0; i < count; ++i) {
      INPUT& in = inputs[i];
      in = INPUT{};
      if (keys[i].mouse) {
        MouseInput(keys[i], in);
        continue;
      }
      in.type = INPUT_KEYBOARD;
      if (keys[i].vk == VK_PACKET) {
        in.ki.wScan = keys[i].scan;
        in.ki.dwFlags = KEYEVENTF_UNICODE;
      } else {
        in.ki.wVk = keys[i].vk;
        in.ki.wScan = keys[i].scan;
        if (keys[i].extended) in.ki.dwFlags |= KEYEVENTF_EXTENDEDKEY;
      }
      if (keys[i].up) in.ki.dwFlags |= KEYEVENTF_KEYUP;
      in.ki.dwExtraInfo = static_cast<ULONG_PTR>(keys[i].extraInfo);
    }
    const UINT sent = count ? SendInput(count, inputs, sizeof(INPUT)) : 0;
    if (sent < count) {
      // Refused (a secure desktop): they are lost like keys typed there.
      gate_->NotSent(count - sent);
      break;
    }
    // A full batch: the rest after the messages that wait.
    if (!all && count == kReleaseBatch) {
      more = true;
      break;
    }
  }
  releasing_ = false;
  if (more && PostThreadMessageW(threadId_, kWmRelease, 0, 0)) return;
  // Keys the program cleared that wait for the mark of an output go on
  // before what the program sends next: the answer waits for them.
  if (answerDue_ && !gate_->ClearedWaiting()) {
    Post(WM_HookKeysSent, static_cast<WPARAM>(answerDue_), 0);
    answerDue_ = 0;
  }
}

// Keys never wait for ever: a program that hangs, or is gone, must not take
// the keyboard with it.
void HookThread::CheckHeld() noexcept {
  if (!IsWindow(window_)) gate_->OpenForGood();
  SettleStaleComposed(GetTickCount64());
  HearProgramWindow();
  CheckHoldBound();
  Release();
  ReportLongWait(GetTickCount64());
  // Stopped at the first look that finds nothing waiting, not each time
  // the gate empties: fast typing fills and empties it at nearly every
  // key, and each start and stop of the timer is a call into the system.
  // Presses noted but not yet taken keep it running too.
  if (!gate_->Holding() && taken_ == noted_ && holdTimer_) {
    KillTimer(nullptr, holdTimer_);
    holdTimer_ = 0;
  }
}

// Windows removes a low-level hook that once answered too slowly, without
// telling its thread. When input arrived well after the hooks were last
// called, they are installed again; when that fails, the main window hears
// of it.
void HookThread::CheckHooks() noexcept {
  ReleaseLostModifiers();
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
  // Keys waiting in the gate are down here and not yet for Windows.
  if (gate_->Holding()) return;
  static constexpr std::uint8_t kModifiers[] = {VK_SHIFT, VK_LSHIFT, VK_RSHIFT, VK_CONTROL, VK_LCONTROL,
                                                VK_RCONTROL, VK_MENU, VK_LMENU, VK_RMENU, VK_LWIN, VK_RWIN};
  for (std::uint8_t vk : kModifiers) {
    const bool lost = (keys_[vk] & 0x80) && !(GetAsyncKeyState(vk) & 0x8000);
    if (lost && lostModifier_[vk]) ModifierLost(vk);
    lostModifier_[vk] = lost && !lostModifier_[vk];
  }
}

}  // namespace qym::hook
