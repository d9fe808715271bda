// The gate between the user's keyboard and the windows: it keeps what the
// user types in order with what the program outputs, by construction.
//
// Every key press the program hears of may end an autotext, and the
// program's output for it must reach the target before any key typed
// after it. So a reported press closes the gate until the program answers
// that it has handled the press (its "clearance", by sequence number);
// every key event that arrives while the gate is closed waits in the
// gate's queue, in the order typed. The program handles the reports in
// order and clears them; a cleared press, and the events between it and
// the next press the program has not cleared, go on to the windows. When
// a press ends an autotext, the program keeps it uncleared until its
// output begins: it suspends the gate, clears the press, waits until the
// gate has sent the keys up to it, and outputs; whatever the user types
// meanwhile waits behind. After the output the program handles the waiting
// reports, each against the text as it stands now, and clears them; one
// of them may end the next autotext.
//
// Keys typed while nothing is waiting pass at once: the gate only closes
// for the moment the program takes to handle the previous key. Except a
// press that must go on as its character however soon the target reads it
// (`Kind::kAhead`: under Wine the target reads a key of X's AltGr, or a
// letter X's input method composed, from the X state of the moment it
// takes the key, and a busy target takes it after later keys have changed
// that state): it waits only until the hook has settled it, and goes on as its character
// without waiting for the program's answer; the keys typed behind it wait
// as they would behind a key that passed. A plain key that the target
// takes late, after later X events (`Kind::kLate`), waits for the
// program's answer as a key that arrives while others wait, and goes on
// as its character: it may end an autotext.
//
// Releases of keys other than the modifiers type nothing and change no
// key that follows: they only wait behind their own press.
//
// The end of an output travels with the output's keys: the program sends a
// mark as input behind its last key, and keys that arrive before the mark
// still wait, whenever the hook thread hears that the output is over. So do
// the keys the program clears after the output: the output's keys may
// still be on their way to the hook, and only once they have come through
// it does the gate know which modifiers of the user's they let go of.
//
// The program's own keys pass, but never into a window the user went to
// while an output ran: the system routes a key to the window in front only
// once the hook has passed it, so a key the program sent while its target
// was in front may come through the hook after the user went elsewhere, or
// while the user goes there and no window is in front yet (`OwnKeyGoesOn`).
//
// A key the user typed goes on with the modifier keys it was typed with:
// when the program's own keys let go of a modifier the user holds (an
// output begins by releasing Shift, Ctrl and Win), the gate presses it
// again before the user's next key goes on that was typed with it. A
// modifier pressed after a key that waits is not that key's: Ctrl pressed
// for Ctrl+Enter at a question of the output, and let go of by the output
// when it takes its target back, never comes back for a word typed before;
// and a Shift or Ctrl the windows have down when such a key goes on (held
// since, or set down by the system without a key event) is let go of
// before it. Alt and Win are left as they are: let go of alone, they open
// menus. An Alt that waits for the target while the key typed with it
// goes to a window of the program asking for the output (Alt+A answering
// a question that showed after Alt went down) was the program's, not the
// target's: it never reaches the target. Sent on behind the output, its
// press could land in one window and what follows it in another (a window
// the output's program opens takes the keyboard meanwhile), and the
// target, left with Alt pressed, would take the next release of Alt for a
// tap of Alt alone (its menu bar, where the keys typed next choose menu
// entries).
//
// Nothing waits for ever: when the oldest waiting key has waited
// `kHoldBound` ms and the program has given no sign of life for as long
// (no message, no key of its own), every waiting event goes on in order,
// and keys pass unheld until the program is heard of again. A program
// with no window of its own in front is taken for busy and given
// `kBusyHoldBound`: a loaded machine may keep it in one call, or between a
// key that ends an autotext and the output's start, for seconds, and keys
// typed meanwhile must not overtake the output; one whose window asks the
// user gets `kHoldBound`; an output that told it goes on in a call that
// says nothing until it returns (a program starting) gets
// `kCallHoldBound`. A resume mark that does not come within `kHoldBound`
// is not waited for.
//
// A key reaches the windows once even when the hook answers it too late.
// The system waits a bounded time for a low-level hook's answer (under
// Wine 2 s from the moment it hands the event to the hook's thread; past
// that it passes the event on without the answer); a hook thread kept
// from running on a loaded machine, or another program's hook before this
// one that takes its time, can make the answer late, and a key held here
// then would arrive twice: once by the system, once sent again. The hook
// cannot know the moment the system began to wait (the event's time stamp
// is when the key was typed, and events may wait long before their hook
// call starts without being late), but it can see what the system did as
// it answers: input goes through the hooks one event at a time, so a key
// the system has down while none of the events that went on pressed it is
// the one the hook is answering (`LastMayHaveGone`). Such a press keeps
// its place in the queue, and keys behind it wait for what they would
// wait for behind it, but it never goes on again (`LastGone`); its
// release goes on in its place.
//
// The gate decides; its owner (the hook thread) sends the events it
// releases as input again and recognises them when they come back through
// the hook. Portable: no Windows types, no allocation, nothing throws.
#pragma once

#include <cstdint>

namespace qym::hook {

// A key event of the user, as it is sent again.
// A press whose character the hook knows as it arrives goes on as that
// character (`character`, typed as such: a press and a release of the
// packet key), not as its key: the target may read a key sent again with
// the keyboard state of the later moment (under Wine the X state: the
// level AltGr gives, the letter its input method composed last), and the
// key would type another character than it did when the user typed it.
// A mouse button's press or release waits behind the keys typed before
// it, like a key: a click that moved the focus before them would take
// them into the window clicked. It is one with `mouse` set, the button's
// virtual key (VK_LBUTTON...) in `vk` and the point of the screen it was
// pressed at in `x`, `y`; it is pressed there again when it goes on.
struct GateKey {
  std::uint16_t vk = 0;    // virtual key; the packet key for a character typed as such
  std::uint16_t scan = 0;  // scan code; for the packet key the character
  bool up = false;
  bool extended = false;
  bool mouse = false;
  std::int32_t x = 0, y = 0;
  std::uint64_t extraInfo = 0;
  char16_t character = 0;  // a press: the character it goes on as (0: as its key)
};

// The modifier keys, one bit each: the left and right Shift, Ctrl, Alt
// and Win, in this order; 0 for another key, both sides for a key of both.
std::uint8_t ModifierBits(std::uint16_t vk);

// Sequence numbers of reports: 15 bits, never 0 (0: no clearance asked).
inline constexpr std::uint16_t kSeqMask = 0x7FFF;
// Whether `a` comes at or before `b`, across the wrap.
bool SeqNotAfter(std::uint16_t a, std::uint16_t b);

// Where an output's key would land, as the hook sees it when the key
// comes through.
enum class OutputFront : std::uint8_t {
  kNoOutput,   // no output with a known target runs
  kTarget,     // a window of the program the output types into
  kProgram,    // a window of this program (the output asks the user)
  kNone,       // no window has the keyboard
  kElsewhere,  // a window of another program: the user went there
};

// Whether an event goes on to the windows as far as the output's target
// is concerned: the program's own key press is kept from a window the user
// went to, and from the moment with no window in front while the user
// goes there (the system hands a key to a window only after the hooks
// returned: to the window that has taken the keyboard by then, never the
// output's, which has lost it); its release goes on (a key released twice
// does no harm, a modifier never released would hold it down for good);
// the user's keys always go where the user is.
bool OwnKeyGoesOn(bool own, bool up, OutputFront front);

class KeyGate {
 public:
  // How many events wait at most; beyond that keys pass.
  static constexpr unsigned kCapacity = 16384;
  // How long waiting keys stay held when the program gives no sign of
  // life: with a window of it in front; with none (it is taken for busy).
  static constexpr std::uint64_t kHoldBound = 2000;
  static constexpr std::uint64_t kBusyHoldBound = 10000;
  // How long they wait for an output that told it goes on in a call that
  // gives no sign of life until it returns (starting a program, which a
  // loaded system may take long over): it is alive, and what is typed
  // behind the autotext comes after the whole phrase; only a call that
  // never returns lets the keys go.
  static constexpr std::uint64_t kCallHoldBound = 60000;
  // How long a released event is waited for at most before the gate takes
  // it for lost (another hook took it). Meanwhile every key that arrives
  // goes the gate's way, behind it, which costs the keyboard nothing: a
  // later released event that comes back tells that those before it never
  // will. A loaded system may deliver released events seconds late, and a
  // key let through at once would overtake them.
  static constexpr std::uint64_t kReplayBound = 60000;

  // What the hook makes of an arriving event.
  enum class Kind : std::uint8_t {
    kFree,       // a modifier key's release, or a press the program does not hear of
    kRelease,    // the release of another key: it waits only behind its own press
    kReported,   // a press the program will hear of (settled by `Settle`)
    kSwallowed,  // a reported press that never goes on (the program sends it on itself if at all)
    kAhead,      // a reported press that goes on again as its character even when nothing waits
    kLate,       // a reported press that waits for the program even when nothing waits, and goes on as its character
  };
  // Where a reported press went, for `Settle`.
  struct Ticket {
    std::uint32_t position = 0;
    bool queued = false;
  };

  // A user event arrives at the hook: true when it goes on to the windows
  // now, false when it waits (or is swallowed). `ticket` is for `Settle`.
  bool Arrive(const GateKey& key, Kind kind, std::uint64_t now, Ticket& ticket);
  // Whether the event that arrived last waits here as a press that the
  // system, having it down, can only have passed on by itself: a key (no
  // modifier, button or character typed as such), the only press of its
  // key waiting here, none of its events on its way back through the hook,
  // and none that went on holding it down for the windows.
  bool LastMayHaveGone() const;
  // The system passed the event that arrived last on without the hook's
  // answer: it never goes on again, and its key is down for the windows.
  void LastGone();
  // The hook has turned a reported press into its reports: `awaited` when
  // the program must clear it (then the sequence number for the reports is
  // returned; 0 otherwise); `character`: the one character it typed as it
  // arrived, which it goes on as, when known (0: it goes on as its key).
  std::uint16_t Settle(const Ticket& ticket, bool awaited, char16_t character = 0);

  // The program cleared its reports up to `seq`.
  void Cleared(std::uint16_t seq, std::uint64_t now);
  // The program outputs: keys arriving from now on wait until it resumes.
  // `output` numbers the outputs (0: not numbered). A numbered output ends
  // where the program's resume mark comes through the hook, in the order
  // of input, behind the output's last key (`ResumeMark`); the message that
  // says it is over may come earlier or later than the mark. Said again for
  // the running output, it tells that the output goes on; `inCall`: in a
  // call that tells nothing until it returns (`kCallHoldBound`), until the
  // next word.
  void Suspend(bool on, std::uint16_t output, std::uint64_t now, bool inCall = false);
  // The resume mark of output `output` came through the hook: it ends that
  // output and any before it.
  void ResumeMark(std::uint16_t output, std::uint64_t now);
  // A message of the program, or a key of its own: it is alive.
  void Heard(std::uint64_t now);
  // The program's own key event went on to the windows: a modifier it lets
  // go of that the user holds is pressed again before the user's next key.
  void OwnKey(const GateKey& key);
  // The hook takes the user's modifier key `vk` as let go of, though its
  // release never came through the hook (it saw the key up for the windows
  // twice): it is no longer the user's, nor pressed again for a key.
  void ModifierLost(std::uint16_t vk);
  // A user event went on past the gate (to a window of the program that
  // asks for an output). A press typed with an Alt whose press waits here
  // for the target takes that press out: it never goes on, and the bits
  // (as `ModifierBits`) of the Alt presses taken out are returned; the
  // hook sends their release where the user is. Where a key typed with
  // that Alt waits for the target too, the Alt stays, and a press and
  // release of `kAltMaskKey` go behind it instead.
  std::uint8_t UserKeyWent(const GateKey& key);
  // A virtual key that means nothing to any window.
  static constexpr std::uint16_t kAltMaskKey = 0xE8;

  // The events that may go on now, oldest first, at most `max`; they are
  // expected back through the hook (`TakeReplay`). `windowsMods`: the
  // modifier keys down for the windows now (bits as `ModifierBits`).
  // An event that came with no extra information of its own goes on with
  // `kReplayMark` and a number of its own as its extra information.
  unsigned TakeReleasable(GateKey* out, unsigned max, std::uint64_t now, std::uint8_t windowsMods = 0);
  // The last `count` events of the last `TakeReleasable` were not sent.
  void NotSent(unsigned count);
  // An injected event came through the hook: true when it is one the gate
  // released (it then passes unreported). Released events that were sent
  // before it and have not come back never will: they are forgotten.
  // One that carries the gate's mark is known by its number however late
  // it comes, after the bound too: it is never taken for a key the user
  // typed again (the program would hear of it twice, and it would wait
  // behind the output its own answer began, reaching the target after the
  // output's deletions).
  bool TakeReplay(const GateKey& key);
  // The mark of the extra information the gate's events go on with, in its
  // high half; the low half numbers them.
  static constexpr std::uint64_t kReplayMark = 0x51594D47ull << 32;
  static constexpr std::uint64_t kReplayMarkMask = 0xFFFFFFFFull << 32;

  // Keys have waited too long for a silent program: from now on everything
  // goes on in order and keys pass until the program is heard of again.
  // `busy`: no window of the program is in front (it is taken for busy,
  // not for waiting on the user). True when that happened now.
  bool CheckHoldBound(std::uint64_t now, bool busy = false);
  // Whether keys have waited past the bound (as `CheckHoldBound` counts),
  // changing nothing.
  bool PastHoldBound(std::uint64_t now, bool busy) const;
  // Everything waiting may go (the hook stops).
  void OpenForGood();

  bool Holding() const { return tail_ != head_; }
  unsigned HeldCount() const { return tail_ - head_; }
  // How long the oldest waiting event has waited (0: none waits).
  std::uint64_t OldestWait(std::uint64_t now) const;
  // What the oldest waiting event waits for, for the log.
  enum class Wait : std::uint8_t {
    kNothing,     // nothing waits
    kSettling,    // its report is not made yet
    kProgram,     // the program has not cleared its report (or the report of the press it follows)
    kOutput,      // an output runs, or its resume mark has not come
    kSending,     // it may go: the hook has yet to send it
  };
  Wait OldestWaitsFor() const;
  // The sequence number of the last report the program cleared.
  std::uint16_t LastCleared() const { return cleared_; }
  bool Suspended() const { return suspended_; }
  // A key the program cleared still waits (for the mark of an output that
  // ended): the program's answer waits for it.
  bool ClearedWaiting() const;
  // The end of an output was told and its mark has not come yet.
  bool MarkDue() const { return markDue_; }
  // The output the gate is suspended for (0: none, or not numbered).
  std::uint16_t SuspendedOutput() const { return suspended_ ? output_ : 0; }
  bool PassingThrough() const { return passThrough_; }
  // Reports the program has not cleared yet.
  unsigned Awaited() const { return awaitedTail_ - awaitedHead_; }

 private:
  // kAhead: a settled press of `Kind::kAhead` that goes on as it reaches
  // the head of the queue.
  enum class State : std::uint8_t { kUnsettled, kFree, kAwaiting, kAhead };
  struct Slot {
    GateKey key;
    std::uint8_t mods = 0;  // the user's modifiers down as it was typed
    State state = State::kFree;
    bool ahead = false;     // of `Kind::kAhead`, arrived while nothing waited
    bool gone = false;      // the system passed it on already (`LastGone`)
    bool dropped = false;   // taken out: never goes on (`UserKeyWent`)
    std::uint16_t seq = 0;
    std::uint64_t arrived = 0;
  };
  struct Replay {
    GateKey key;
    std::uint64_t sent = 0;
  };

  // A released event is no longer waited for: a marked one is still known
  // should it come.
  void Late(const GateKey& key);
  // Nothing waits or is on its way and no report is uncleared.
  bool Open() const;
  // The program has nothing uncleared: events after the last cleared
  // press may go.
  bool ProgramIdle() const;
  bool ClearedSlot(const Slot& slot) const;
  bool Releasable(const Slot& slot) const;
  void PopAwaited();
  // A user event goes on: the modifiers the windows have from the user.
  void Went(const GateKey& key);
  // The user's event arrives at the hook, in the order typed.
  void Typed(const GateKey& key);
  // Modifiers the key was typed with (`mods`) that the program's keys let
  // go of since.
  std::uint8_t Lifted(const GateKey& key, std::uint8_t mods) const;
  Slot& At(std::uint32_t position) { return slots_[position % kCapacity]; }
  const Slot& At(std::uint32_t position) const { return slots_[position % kCapacity]; }

  Slot slots_[kCapacity];
  std::uint32_t head_ = 0, tail_ = 0;
  // Sequence numbers the program has yet to clear, oldest first.
  std::uint16_t awaited_[kCapacity];
  std::uint32_t awaitedHead_ = 0, awaitedTail_ = 0;
  // Released events on their way back through the hook.
  Replay replays_[kCapacity];
  std::uint32_t replayHead_ = 0, replayTail_ = 0;
  // The number of the next marked event, and the numbers of marked events
  // given up on as late (`CheckHoldBound`) that have not come back since.
  std::uint32_t nextReplay_ = 0;
  std::uint32_t late_[kCapacity];
  std::uint32_t lateHead_ = 0, lateTail_ = 0;
  std::uint32_t lastTaken_ = 0;  // replays of the last `TakeReleasable`

  // The user's modifier keys down for the windows (bit per key, as
  // key_gate.cpp numbers them), the events that pressed them, and those of
  // them the program's own keys let go of.
  std::uint8_t userMods_ = 0;
  std::uint8_t liftedMods_ = 0;
  // The user's modifier keys down as the user's events arrive, in the
  // order typed (the windows get some of them later).
  std::uint8_t typedMods_ = 0;
  GateKey modPress_[8];

  // Presses of each key waiting in the queue.
  std::uint16_t pressesQueued_[256] = {};
  // The keys that the events that went on (the user's, the program's, the
  // gate's own) hold down for the windows.
  bool downForWindows_[256] = {};
  // The event that arrived last waits in the queue (at `tail_ - 1`).
  bool lastWaits_ = false;
  std::uint16_t nextSeq_ = 0;
  std::uint16_t cleared_ = 0;
  unsigned unsettled_ = 0;  // reported presses the hook has not settled
  bool suspended_ = false;
  std::uint16_t output_ = 0;       // the output suspended for
  std::uint16_t markSeen_ = 0;     // the last output whose resume mark came
  bool resumeDue_ = false;         // the output is over; its mark has not come yet
  std::uint64_t resumeBy_ = 0;
  // An output that ended and whose mark has not come (`markOutput_`), also
  // while the next one runs, and the last report cleared before its end.
  bool markDue_ = false;
  std::uint16_t markOutput_ = 0;
  std::uint16_t clearedAtEnd_ = 0;
  bool passThrough_ = false;
  bool inCall_ = false;  // the output goes on in a call that tells nothing
  std::uint64_t heardAt_ = 0;     // the program's last sign of life
};

}  // namespace qym::hook
