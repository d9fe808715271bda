// The hook thread: low-level keyboard and mouse hooks on a thread of the
// library's own, reporting what the user types to the main window.
//
// The hook procedures run on this thread whenever it waits for messages,
// and return at once: they keep the key state, decide whether a key is held
// back from the target (Enter and Tab, the keys of an open phrase menu),
// note the key press and post a message to this thread's own queue. The
// message loop then composes dead keys, applies the settings and posts the
// reports to the main window. Going through the queue keeps the key presses
// in order with the settings the main window posts to the same queue.
//
// The one piece of translation done in the keyboard procedure is asking
// the layout of the foreground window's thread what the key types (one
// ToUnicodeEx call that leaves the layout's dead-key state alone): there
// the target program has not yet seen the key. Asked later, the layout
// may already hold that very key as the target's pending dead key, and a
// dead key would come out doubled.
//
// What the user types reaches the target in the order typed, with the
// program's outputs in their places, by construction rather than by
// timing (key_gate.h): the hook numbers every press it reports, and a
// reported press closes the gate until the program answers that it has
// handled the press (`HM_KeysHandled`). Events arriving while the gate is
// closed wait in the gate, in order, and go on when the program has
// handled the presses before them; the hook then sends them as input again
// and lets them pass when they come back, unreported (they were reported
// when they arrived), known by the gate's mark in their extra information
// however late a loaded system brings them back. So the program always
// handles a key before any later key reaches the target, and when a key
// ends an autotext its output comes before every key typed after it:
//
//   the user types  b t w ␣ o k       (␣ ends the autotext "btw")
//   hook            b passes, is reported as 1; t, w, ␣... wait behind
//                   whatever the program has not handled yet
//   program         handles 1, 2, 3, 4; 4 ends "btw": posts `HM_Suspend` 1,
//                   clears 4 and asks for an answer (`WM_HookKeysSent`)
//   hook            sends the waiting events up to ␣; o and k wait, also
//                   past their own reports, until the output is over
//   program         on the answer deletes "btw␣" and outputs the phrase
//                   with keys of its own, which always pass; posts
//                   `HM_Suspend` 0; handles 5 and 6 against the text as it
//                   stands now, and clears them
//   hook            sends o and k
//
// A report carries its sequence number in LParam bits 32-46 (0 when the
// press needs no answer: modifier keys) and in bit 47 whether its key is
// waiting in the gate. A key typed while nothing waits passes at once; it
// waits only for the moment the program takes to handle the previous key.
// Nothing waits for ever: when keys have waited the gate's bound and the
// program has given no sign of life for as long (no message, no key of its
// own), everything waiting goes on in order, and keys pass unheld until
// the program is heard of again; a program with no window of it in front
// is taken for busy and waited for longer (key_gate.h). Meanwhile even the
// keys it holds back for the program to send on itself (Enter and Tab with
// "BlockEnter", the keys of an open phrase menu) go to the target,
// unreported. While the program is busy (`HM_Disable` 1)
// keys are not reported and pass, behind any that still wait.
//
// A press the system passed on by itself, because the answer came after
// it stopped waiting for the hook (a machine too loaded to run this thread
// in time, another program's hook before this one taking its time), is in
// the windows already: it is not held, nor sent again, and the program
// hears of it in its place (key_gate.h, `LateAnswerSeen`).
//
// A mouse button pressed while keys wait in the gate waits behind them,
// and its release behind it: a click that moved the focus before them
// would take the keys typed before it into the window clicked. It goes on
// as input again at the point where it was pressed. A click while nothing
// waits goes at once, even while an output runs (the output stops as it
// finds the user gone), and so does one into a window of the program that
// asks the user for an output.
//
// The program's own keys go to the windows unheld, and unreported. But a
// key goes to the window in front as the hook passes it, not as it was
// sent: when the hook thread answers late, a key the program sent while
// its output's target was in front could reach a window the user went to
// meanwhile. So the program tells the hook the window each output types
// into (`SetOutputTarget`, at once rather than by a message that the hook
// thread might read after the key), and while that output runs it swallows
// the program's own key presses that would land in a window of another
// program, and those that come while no window is in front: the user is
// on the way to another window (the system took the keyboard from the
// target, and gives it to the window gone to once that window's program
// has read its activation), and the key would go to whichever window has
// the keyboard when the system hands the key over. The output stops at
// its next key, as it finds the user gone (or waits for its target to come
// back to the front). The keyboard procedure looks at the window in front
// for such a press as the last thing it does, after passing the press to
// the hooks of other programs: a window the user goes to while they hold
// it is seen. What no look can see is a window that takes the keyboard
// whole (the front and the focus) in the moment between that look and the
// system handing the key over, after the procedure returned: a few
// microseconds, unless the system stops this thread just then.
//
// An output may ask the user in a window of the program (an input, a
// form, a menu to choose a phrase from): while the output is suspended
// and a window of this process is in front, the keys the user types go
// to it at once, unreported and never held; the keys typed before it
// opened go on waiting for the output, which has the target back in
// front when it ends. Such a window in front, and answering its messages,
// counts as a sign of life: the keys wait as long as the user takes to
// answer.
//
//   the user types  q d t ␣ a b ... z z ⏎ c       (the phrase asks between)
//   hook            a, b wait behind the output; the window comes to the
//                   front: z z ⏎ go to it; it closes: c waits
//   program         outputs the rest after the answer, resumes; a b c
//                   reach the target after the phrase
//
// So do the keys typed while an action of the output waits for another
// program (`HM_OtherProgramsTurn`: a mail program's send window): they go
// at once to the window that has the focus, the user's as much as the
// other program's, unreported; a click there goes at once too.
//
// A question the output asks (whether a phrase may start a program, an
// output that large, a message box of a macro) is no window to type into:
// the program tells the hook while it asks (`SetQuestion`, at once), and
// the keys of a run typed on through the question's appearance keep
// waiting for the target; only a pause, Escape, an Alt chord or a click
// turns the keys to the question (question_guard.h).
//
// A key that waits goes on later, and the target may read it with the
// keyboard state of that later moment: under Wine with the X state (the
// level X's AltGr gives, the letter its input method composed last). So a
// waiting press whose character is known as it arrives goes on as that
// character (key_gate.h): a key typing one printable character with no
// shortcut modifier, after no dead key, that is no accent a dead key may
// type. X's AltGr comes to the hooks as a key of no name of its own
// (`ISO_Level3_Shift` by its key name): with it down a key types the
// layout's AltGr character. A letter X's input method composed of a dead
// key and the next key comes as a key with no name and no scan code,
// while the dead key's press and the next key's press do not come at all;
// their releases do, and with them the hook composes the letter as X does
// (`OnUnseenRelease`): the press waits, unsettled, until then, and goes on
// as the letter composed here. What cannot be known so goes on as its key,
// and the program hears of it as a key of no known character.
//
// Those two go on as their characters even when nothing waits
// (`KeyGate::Kind::kAhead`): a target that is busy reads the X events
// behind a key before it takes the key (under Wine every X event passes
// the hooks before the target's next message), and read there a composed
// letter came out as the last letter composed since ("éô" as
// "ôô"), and "q" typed with AltGr as "q" once a later key had
// left AltGr. The keys typed behind them wait until they have gone on.
// A plain key waits for the program and goes on as its character when it
// comes through the hook late, on a layout with an AltGr level
// (`KeyGate::Kind::kLate`): the target is behind in reading its X events,
// later ones are already there, and it reads them all before it takes the
// key; one typed with AltGr among them leaves AltGr in the X state, and
// the key came out at AltGr's level ("ö" typed just before AltGr+Q as a
// dead key that the "@" took). A plain key that comes in time passes as
// it is, and never waits for that. Whether a dead key was pressed with
// Shift is told from what Shift did before its release (`ModifierSpan`):
// its press does not come, and Shift may be let go of before its release.
//
// The Alt of a chord that answers a question (Alt+A) may be let go of
// just as the question closes, and under Wine the release then reaches no
// window: X gives it to the window that had its focus, which is gone. The
// hook would go on taking the user for holding Alt, report every key typed
// next as an Alt chord (no autotext ends), and the gate would press Alt
// again before them for the target once the program let go of it (as it
// does when it takes the target back), where they open menus instead of
// typing. So an Alt whose press went to a window of the program counts as
// let go of at the user's next press outside the program's windows, once
// the windows have it up again.
//
// So does an Alt held down before the question showed, whose press waits
// in the gate for the target, once the key of its chord goes to the
// question: the gate takes its press out (key_gate.h: it never reaches the
// target, where it would be a tap of Alt alone), and its release goes
// where the user is, as that of an Alt pressed in the question.
//
// The program's own keys are read late too, at a later X state: typed
// while the user holds X's AltGr (an "@" typed behind an autotext while its phrase goes out), a
// phrase came out at AltGr's level from the first key the target took
// after the X event of the key typed with AltGr, however soon after its
// own the output saw it (the target had read none of them yet). So the
// hook tells whether the keyboard has X's AltGr key (`AltGrRead`, looked
// for by its name as the hook starts), and the output then types its
// characters as such, never by their keys.
//
// Before such a window takes the keyboard, the program waits until the
// target has read the keys of the output sent before. But they reach the
// target only once this thread has let them pass, and a loaded system may
// keep it from running for seconds, while the target, with nothing to
// read, looks done. So the program first sends a pass mark into the input
// behind its keys (`kOwnPassMarkExtraInfo`): the keyboard procedure takes
// it in, no window gets it, and the loop answers `WM_HookMarkPassed` in
// its place behind the traces of the keys before it.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>

#include "dead_key_composer.h"
#include "key_gate.h"
#include "key_translator.h"
#include "popup_keys.h"
#include "question_guard.h"

namespace qym::hook {

class HookThread {
 public:
  explicit HookThread(HWND window) noexcept;
  ~HookThread();
  HookThread(const HookThread&) = delete;
  HookThread& operator=(const HookThread&) = delete;

  // Installs the hooks for the calling thread, which must run `Run`; false
  // when Windows refuses them.
  bool Install() noexcept;
  // Serves the hooks and the main window's thread messages until WM_QUIT,
  // then removes the hooks and lets every waiting key go.
  void Run() noexcept;

  HWND Window() const { return window_; }

  // The window output `output` (numbered as `HM_Suspend` numbers it) types
  // into; any thread may call it, before it sends the output's keys.
  static void SetOutputTarget(HWND target, std::uint16_t output) noexcept;
  // The program asks a question of an output (`asking`), or no longer
  // does; any thread may call it, before the question shows.
  static void SetQuestion(bool asking) noexcept;
  // Whether the target may read keys with X's AltGr (see the file's
  // comment); any thread may ask.
  static bool AltGrRead() noexcept;

 private:
  // A key press noted by the keyboard procedure for the message loop.
  struct KeyPress {
    std::uint8_t vk = 0;
    std::uint8_t mods = 0;  // modifier bits (hook_thread.cpp)
    std::uint16_t bits = 0;  // what the procedure decided (hook_thread.cpp)
    std::uint32_t scan = 0;
    ULONG_PTR extraInfo = 0;
    HKL layout = nullptr;
    KeyChars chars;           // the layout's translation, when asked
    KeyGate::Ticket ticket;   // where the gate keeps it
  };
  // As many as the gate holds: a press is never passed out of order for
  // want of room here before the gate itself is full.
  static constexpr unsigned kMaxPending = KeyGate::kCapacity;
  // Events sent again at once; the rest follows after the messages that
  // wait meanwhile. A thread that sends for seconds without reading its
  // messages counts as hung: the system then passes keys by its hook, and
  // the program's clearances and outputs wait unread.
  static constexpr unsigned kReleaseBatch = 64;

  static LRESULT CALLBACK KeyboardProc(int code, WPARAM wParam, LPARAM lParam);
  static LRESULT CALLBACK MouseProc(int code, WPARAM wParam, LPARAM lParam);

  // A press of the program's own on its way through the keyboard
  // procedure: whether the window in front is to be looked at before it
  // goes on, and the number it was noted under, if it was.
  struct OwnPress {
    bool look = false;
    bool noted = false;
    unsigned number = 0;
  };

  // In the hook procedures.
  bool OnKeyboard(WPARAM message, const KBDLLHOOKSTRUCT& key, OwnPress& ownPress) noexcept;
  // Whether the program's press goes on to the window in front: not into a
  // window of another program the user went to, while an output runs. A
  // press kept back is not traced as passed.
  bool OwnPressLands(const OwnPress& press) noexcept;
  // True when the button event waits in the gate (it is sent again).
  bool OnMouse(WPARAM message, const MSLLHOOKSTRUCT& mouse) noexcept;
  bool TrackKey(std::uint8_t vk, bool up) noexcept;
  std::uint8_t Modifiers() const noexcept;
  bool CapturedByPopup(std::uint8_t vk, std::uint8_t mods) const noexcept;
  // A press meant for a question that shows: Escape, or a chord with Alt.
  bool Deliberate(std::uint8_t vk) const noexcept;
  // The foreground window is one of the program's own (this process's).
  bool ProgramWindowInFront() const noexcept;
  bool ProgramWindowInFront(HWND front) const noexcept;
  // Where a key of the running output would land now.
  OutputFront FrontForOutput() const noexcept;
  // `front`: the foreground window as the key arrived.
  void TranslateTyped(KeyPress& press, HWND front) noexcept;
  // A user's press outside the program's windows (`front` as it arrived)
  // ends the Alt of a chord made in one of them whose release never came:
  // see the file's comment.
  void EndAltChordOfTheProgram(HWND front) noexcept;
  // The thread takes in a message or a hook call.
  void Received() noexcept;
  // Whether the system passed the user's press of `vk` that the keyboard
  // procedure has just held (the gate's last) on already, without waiting
  // for the answer: see key_gate.h.
  bool LateAnswerSeen(std::uint8_t vk) noexcept;
  // A user event went to a window of the program asking for an output:
  // an Alt press of its chord that waits for the target is the program's.
  void WentToProgram(const GateKey& event) noexcept;
  // The user's modifier `vk` counts as let go of, though its release never
  // came through the hook.
  void ModifierLost(std::uint8_t vk) noexcept;
  // The press (or pass mark) just noted at `noted_` goes to the loop.
  void Noted() noexcept;
  // Whether a key is the one X's AltGr comes as (asked once per key).
  bool Level3Key(std::uint8_t vk, std::uint32_t scan, bool extended) noexcept;
  // `vk` is one of X's AltGr keys: its being down types the AltGr level.
  void Level3KeySeen(std::uint8_t vk) noexcept;
  // What Shift and X's AltGr did since the user's key event before.
  struct Spans {
    ModifierSpan shift, level3;
  };
  // The release of a dead key whose press did not come: its accents
  // without Shift and with it (0: no dead key there), and the spans in
  // which it was pressed.
  struct DeadRelease {
    char16_t plain = 0, shifted = 0;
    Spans spans;
  };
  // A letter composed by the system's input method arrived (`press`), or
  // the release of a key whose press never came, which it composed of.
  void Composed(const KeyGate::Ticket& ticket, bool settled, std::uint8_t mods, std::uint64_t now,
                const Spans& spans) noexcept;
  void OnUnseenRelease(std::uint8_t vk, std::uint32_t scan, std::uint64_t now, const Spans& spans) noexcept;
  // The accent a dead key typed for a letter typed with `letterMods`;
  // kUnknownAccent when it cannot be told.
  static char16_t AccentOf(const DeadRelease& dead, std::uint8_t letterMods) noexcept;
  // Composed letters whose keys have not come by now go on as they came.
  void SettleStaleComposed(std::uint64_t now) noexcept;

  // In the message loop.
  void OnThreadMessage(const MSG& msg) noexcept;
  // The noted presses up to number `last`, in order.
  void TakePresses(unsigned last) noexcept;
  void OnKeyPress(const KeyPress& press) noexcept;
  // The characters and keys a press reports, as messages and WParams;
  // their number.
  int ReportsOf(const KeyPress& press, UINT* messages, WPARAM* wParams) noexcept;
  void OnKeysHandled(WPARAM seq, LPARAM answer) noexcept;
  void CheckHooks() noexcept;
  void CheckHeld() noexcept;
  void HearProgramWindow() noexcept;
  // Lets the waiting keys go when they have waited past the gate's bound.
  void CheckHoldBound() noexcept;
  // Tells the program's log when the oldest waiting key has waited past
  // the gate's bound, again each time its wait doubles, and when the keys
  // go on unheld (`nextWaitReport_` 0).
  void ReportLongWait(std::uint64_t now) noexcept;
  void Heard(unsigned by, std::uint64_t now) noexcept;
  // Sends the events the gate lets go: one batch, the rest in turn after
  // the messages that wait (`all`: everything at once). Once everything
  // that may go has gone, the program gets the answer it asked for.
  void Release(bool all = false) noexcept;
  void ReleaseLostModifiers() noexcept;
  void Uninstall() noexcept;
  void Post(UINT message, WPARAM wParam, LPARAM lParam) noexcept;

  const HWND window_;
  const DWORD threadId_;
  HHOOK keyboardHook_ = nullptr;
  HHOOK mouseHook_ = nullptr;
  UINT_PTR timer_ = 0;
  UINT_PTR holdTimer_ = 0;

  // Settings sent by the main window.
  bool disabled_ = false;
  bool blockEnter_ = false;
  bool ignoreCaps_ = false;
  // An action of the running output waits for another program.
  bool otherProgramsTurn_ = false;
  PopupKeys popupKeys_;

  // Kept by the hook procedures.
  std::uint8_t keys_[256] = {};  // the user's keys: 0x80 down, 0x01 toggled on
  bool heldBack_[256] = {};      // a held-back press whose release is held back too
  bool toProgram_[256] = {};     // a press passed to a window of the program asking for an output
  bool lostModifier_[256] = {};  // held here, but up for Windows at the last check
  std::uint32_t keyboardCount_ = 0;
  std::uint32_t mouseCount_ = 0;
  DWORD lastHookTick_ = 0;
  // When the thread last took in a message or hook call, and the time
  // before; how many keyboard procedure calls are running on it.
  DWORD receivedAt_ = 0, receivedBefore_ = 0;
  unsigned procDepth_ = 0;
  // Key presses between the procedure and the loop, oldest at `taken_`;
  // both run on this thread, one at a time.
  KeyPress pending_[kMaxPending];
  unsigned noted_ = 0;
  unsigned taken_ = 0;
  // A press was noted whose message could not be posted.
  bool pressUnposted_ = false;
  // Sending input again calls the keyboard procedure on this thread.
  bool releasing_ = false;
  bool releaseDue_ = false;
  // The answer the program waits for (`WM_HookKeysSent`), 0: none.
  LPARAM answerDue_ = 0;
  // What last told that the program lives, and when (for the log).
  unsigned heardBy_ = 0;
  std::uint64_t heardAt_ = 0;
  // The wait of the oldest key at the last look, and the wait at which it
  // is next told.
  std::uint64_t lastWait_ = 0;
  std::uint64_t nextWaitReport_ = KeyGate::kHoldBound;
  // Whether the program is only busy (hook_thread.cpp), and when that was
  // last looked at.
  bool busy_ = false;
  std::uint64_t busyAt_ = 0;

  std::unique_ptr<KeyGate> gate_;
  KeyTranslator translator_;
  // The process of the window last asked about, and whether it is the
  // shell's: the hook asks about the window in front at nearly every key
  // and message (under Wine a round trip to its server each), and a window
  // never changes its process.
  struct WindowOwner {
    HWND window = nullptr;
    DWORD process = 0;
    bool shell = false;
  };
  const WindowOwner& OwnerOf(HWND window) const noexcept;
  mutable WindowOwner owner_;
  DeadKeyComposer composer_;
  QuestionGuard question_;

  // X's AltGr keys: 0 not asked, 1 another key, 2 AltGr; and the ones seen.
  std::uint8_t level3_[256] = {};
  static constexpr int kMaxLevel3Keys = 4;
  std::uint8_t level3Vks_[kMaxLevel3Keys] = {};
  int level3Count_ = 0;
  Spans spans_;
  // Letters the system's input method composed whose keys' releases have
  // yet to come (`settled`: it went on at once), and the dead keys
  // released meanwhile, oldest first.
  struct ComposedLetter {
    KeyGate::Ticket ticket;
    bool settled = false;
    std::uint8_t mods = 0;
    std::uint64_t arrived = 0;
    Spans spans;  // up to the letter's coming
    bool hasDead = false;
    DeadRelease dead;
  };
  static constexpr unsigned kMaxComposed = 8;
  // How long a composed letter waits for the releases of its keys: a
  // target kept busy (by an output, on a loaded machine) reads its X
  // events late, and its keys' releases come to the hooks as late; a
  // second was seen to pass.
  static constexpr std::uint64_t kComposedBound = 3000;
  ComposedLetter composed_[kMaxComposed];
  unsigned composedHead_ = 0, composedTail_ = 0;
  DeadRelease accents_[kMaxComposed] = {};
  std::uint64_t accentAt_[kMaxComposed] = {};
  unsigned accentHead_ = 0, accentTail_ = 0;
};

}  // namespace qym::hook
