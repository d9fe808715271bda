#include "key_gate.h"

namespace qym::hook {
namespace {

// Shift, Ctrl and Alt come back through the hook as the left or right key,
// or as the key of both sides, whichever way they were sent.
std::uint16_t KeyFamily(std::uint16_t vk) {
  switch (vk) {
    case 0xA0: case 0xA1: return 0x10;  // Shift
    case 0xA2: case 0xA3: return 0x11;  // Ctrl
    case 0xA4: case 0xA5: return 0x12;  // Alt
    default: return vk;
  }
}

constexpr std::uint16_t kPacketKey = 0xE7;

// Shift and Ctrl, of both sides: the modifiers let go of before a key
// typed without them.
constexpr std::uint8_t kLiftable = 0x0F;

// The release of the modifier of bit `bit` (as `ModifierBits`).
GateKey ModifierRelease(unsigned bit) {
  static constexpr std::uint16_t kVk[] = {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0x5B, 0x5C};
  static constexpr std::uint16_t kScan[] = {0x2A, 0x36, 0x1D, 0x1D, 0x38, 0x38, 0x5B, 0x5C};
  GateKey key;
  key.vk = kVk[bit];
  key.scan = kScan[bit];
  key.up = true;
  key.extended = bit == 3 || bit >= 5;
  return key;
}

}  // namespace

std::uint8_t ModifierBits(std::uint16_t vk) {
  switch (vk) {
    case 0xA0: return 0x01;
    case 0xA1: return 0x02;
    case 0x10: return 0x03;
    case 0xA2: return 0x04;
    case 0xA3: return 0x08;
    case 0x11: return 0x0C;
    case 0xA4: return 0x10;
    case 0xA5: return 0x20;
    case 0x12: return 0x30;
    case 0x5B: return 0x40;
    case 0x5C: return 0x80;
    default: return 0;
  }
}

namespace {

bool SameEvent(const GateKey& a, const GateKey& b) {
  if (a.up != b.up || a.mouse != b.mouse || a.extraInfo != b.extraInfo || KeyFamily(a.vk) != KeyFamily(b.vk))
    return false;
  return a.vk != kPacketKey || a.scan == b.scan;
}

}  // namespace

bool OwnKeyGoesOn(bool own, bool up, OutputFront front) {
  return !own || up || (front != OutputFront::kElsewhere && front != OutputFront::kNone);
}

bool SeqNotAfter(std::uint16_t a, std::uint16_t b) {
  return static_cast<std::uint16_t>((b - a) & kSeqMask) < 0x4000;
}

bool KeyGate::ProgramIdle() const { return unsettled_ == 0 && awaitedHead_ == awaitedTail_; }

bool KeyGate::Open() const {
  if (head_ != tail_ || replayHead_ != replayTail_) return false;
  return passThrough_ || (!suspended_ && ProgramIdle());
}

void KeyGate::Went(const GateKey& key) {
  if (!key.mouse) downForWindows_[key.vk & 0xFF] = !key.up;
  const std::uint8_t bits = ModifierBits(key.vk);
  if (bits == 0) return;
  liftedMods_ &= static_cast<std::uint8_t>(~bits);
  if (key.up) {
    userMods_ &= static_cast<std::uint8_t>(~bits);
    return;
  }
  userMods_ |= bits;
  for (unsigned i = 0; i < 8; ++i)
    if (bits & (1u << i)) modPress_[i] = key;
}

void KeyGate::Typed(const GateKey& key) {
  const std::uint8_t bits = ModifierBits(key.vk);
  typedMods_ = key.up ? static_cast<std::uint8_t>(typedMods_ & ~bits) : static_cast<std::uint8_t>(typedMods_ | bits);
}

std::uint8_t KeyGate::UserKeyWent(const GateKey& key) {
  // Typed with Alt, while the user's press of Alt waits here for the
  // target: that Alt was the chord's, made for the program's window. Sent
  // on, it would reach the target as a press with no key of its own behind
  // it, in a window the program no longer controls (the window in front
  // may change between its press and whatever follows): a tap of Alt
  // alone there opens the menu bar, and the keys typed next choose from
  // its menus. So it never goes on; the hook sends its release where the
  // user is. Only when a key typed with it waits here for the target too
  // does it go on before that key, with a key of no meaning before its
  // release.
  std::uint8_t taken = 0;
  const bool altWaits = pressesQueued_[0x12] + pressesQueued_[0xA4] + pressesQueued_[0xA5] != 0;
  if (!key.up && ModifierBits(key.vk) == 0 && (typedMods_ & 0x30) && altWaits) {
    const auto isAltPress = [](const Slot& slot) {
      return !slot.dropped && !slot.key.up && !slot.key.mouse && KeyFamily(slot.key.vk) == 0x12;
    };
    bool forTheTarget = false;
    for (std::uint32_t at = head_; at != tail_; ++at) {
      const Slot& slot = At(at);
      if (!slot.dropped && !slot.key.up && slot.key.vk != kAltMaskKey && ModifierBits(slot.key.vk) == 0 &&
          (slot.mods & 0x30))
        forTheTarget = true;
    }
    if (!forTheTarget) {
      for (std::uint32_t at = head_; at != tail_; ++at) {
        Slot& slot = At(at);
        if (!isAltPress(slot)) continue;
        slot.dropped = true;
        taken |= ModifierBits(slot.key.vk);
        if (pressesQueued_[slot.key.vk & 0xFF]) --pressesQueued_[slot.key.vk & 0xFF];
      }
    } else if (tail_ - head_ + 2 <= kCapacity) {
      const std::uint64_t arrived = At(tail_ - 1).arrived;
      for (int up = 0; up < 2; ++up) {
        Slot& slot = At(tail_++);
        slot = Slot{};
        slot.key.vk = kAltMaskKey;
        slot.key.up = up != 0;
        slot.mods = typedMods_;
        slot.arrived = arrived;
      }
      ++pressesQueued_[kAltMaskKey];
    }
    lastWaits_ = false;
  }
  Typed(key);
  Went(key);
  return taken;
}

void KeyGate::ModifierLost(std::uint16_t vk) {
  const auto kept = static_cast<std::uint8_t>(~ModifierBits(vk));
  userMods_ &= kept;
  typedMods_ &= kept;
  liftedMods_ &= kept;
}

void KeyGate::OwnKey(const GateKey& key) {
  downForWindows_[key.vk & 0xFF] = !key.up;
  const std::uint8_t bits = ModifierBits(key.vk);
  if (key.up)
    liftedMods_ |= static_cast<std::uint8_t>(bits & userMods_);
  else
    liftedMods_ &= static_cast<std::uint8_t>(~bits);
}

std::uint8_t KeyGate::Lifted(const GateKey& key, std::uint8_t mods) const {
  return key.up || ModifierBits(key.vk) != 0 ? 0 : static_cast<std::uint8_t>(liftedMods_ & mods);
}

bool KeyGate::Arrive(const GateKey& key, Kind kind, std::uint64_t now, Ticket& ticket) {
  ticket = Ticket{};
  lastWaits_ = false;
  Typed(key);
  const bool open = Open();
  // Sent again even when nothing waits; when something does, it waits as
  // any reported press. Keys that pass unheld for a silent program pass.
  const bool ahead = kind == Kind::kAhead && open && !passThrough_ && tail_ - head_ < kCapacity;
  // Held even when nothing waits, unless keys pass unheld.
  const bool late = kind == Kind::kLate && !passThrough_ && tail_ - head_ < kCapacity;
  if (kind == Kind::kAhead || kind == Kind::kLate) kind = Kind::kReported;
  if (kind == Kind::kReported || kind == Kind::kSwallowed) ++unsettled_;
  if (kind == Kind::kSwallowed) return false;
  // A press that needs a modifier pressed again waits to go on behind it.
  const bool passes = !ahead && !late && (open || (kind == Kind::kRelease && pressesQueued_[key.vk & 0xFF] == 0) ||
                                 // Full: order can no longer be kept, but the keyboard keeps working.
                                 tail_ - head_ >= kCapacity);
  if (passes && (!Lifted(key, typedMods_) || tail_ - head_ >= kCapacity)) {
    Went(key);
    return true;
  }
  Slot& slot = At(tail_);
  slot.key = key;
  slot.mods = typedMods_;
  slot.state = kind == Kind::kReported ? State::kUnsettled : State::kFree;
  slot.ahead = ahead;
  slot.gone = false;
  slot.dropped = false;
  slot.seq = 0;
  slot.arrived = now;
  if (!key.up) ++pressesQueued_[key.vk & 0xFF];
  if (kind == Kind::kReported) ticket = Ticket{tail_, true};
  ++tail_;
  lastWaits_ = true;
  return false;
}

bool KeyGate::LastMayHaveGone() const {
  if (!lastWaits_ || head_ == tail_) return false;
  const GateKey& key = At(tail_ - 1).key;
  const std::uint8_t vk = key.vk & 0xFF;
  if (key.up || key.mouse || key.vk == kPacketKey || ModifierBits(key.vk) != 0 || pressesQueued_[vk] != 1 ||
      downForWindows_[vk])
    return false;
  for (std::uint32_t at = replayHead_; at != replayTail_; ++at) {
    const GateKey& sent = replays_[at % kCapacity].key;
    if (!sent.mouse && (sent.vk & 0xFF) == vk) return false;
  }
  return true;
}

void KeyGate::LastGone() {
  if (!LastMayHaveGone()) return;
  Slot& slot = At(tail_ - 1);
  slot.gone = true;
  downForWindows_[slot.key.vk & 0xFF] = true;
}

std::uint16_t KeyGate::Settle(const Ticket& ticket, bool awaited, char16_t character) {
  if (unsettled_ > 0) --unsettled_;
  std::uint16_t seq = 0;
  if (awaited) {
    nextSeq_ = static_cast<std::uint16_t>((nextSeq_ + 1) & kSeqMask);
    if (nextSeq_ == 0) nextSeq_ = 1;
    seq = nextSeq_;
    if (awaitedTail_ - awaitedHead_ < kCapacity) awaited_[awaitedTail_++ % kCapacity] = seq;
  }
  // Still waiting (not let go meanwhile by the hold bound)?
  if (ticket.queued && static_cast<std::int32_t>(ticket.position - head_) >= 0 &&
      static_cast<std::int32_t>(tail_ - ticket.position) > 0) {
    Slot& slot = At(ticket.position);
    if (slot.state == State::kUnsettled) {
      slot.state = slot.ahead ? State::kAhead : awaited ? State::kAwaiting : State::kFree;
      slot.seq = seq;
      if (!slot.key.up && !slot.key.mouse) slot.key.character = character;
    }
  }
  return seq;
}

void KeyGate::PopAwaited() {
  while (awaitedHead_ != awaitedTail_ && SeqNotAfter(awaited_[awaitedHead_ % kCapacity], cleared_)) ++awaitedHead_;
}

void KeyGate::Cleared(std::uint16_t seq, std::uint64_t now) {
  Heard(now);
  seq &= kSeqMask;
  if (seq == 0) return;
  if (SeqNotAfter(cleared_, seq)) cleared_ = seq;
  PopAwaited();
}

namespace {

// Output numbers: 16 bits, compared across the wrap.
bool OutputNotAfter(std::uint16_t a, std::uint16_t b) { return static_cast<std::uint16_t>(b - a) < 0x8000; }

}  // namespace

void KeyGate::Suspend(bool on, std::uint16_t output, std::uint64_t now, bool inCall) {
  Heard(now);
  inCall_ = on && inCall;
  if (on) {
    // A mark already came for it: the output is over before the message.
    if (output != 0 && markSeen_ != 0 && OutputNotAfter(output, markSeen_)) return;
    suspended_ = true;
    output_ = output;
    resumeDue_ = false;
    return;
  }
  if (output == 0) {
    suspended_ = false;
    resumeDue_ = false;
    return;
  }
  // Over once its mark has come through the hook.
  if (!suspended_ || output != output_ || (markSeen_ != 0 && OutputNotAfter(output, markSeen_))) return;
  resumeDue_ = true;
  resumeBy_ = now + kHoldBound;
  // What the program clears from now on follows the output's last key.
  markDue_ = true;
  markOutput_ = output;
  clearedAtEnd_ = cleared_;
}

void KeyGate::ResumeMark(std::uint16_t output, std::uint64_t now) {
  Heard(now);
  if (markSeen_ == 0 || !OutputNotAfter(output, markSeen_)) markSeen_ = output;
  if (markDue_ && OutputNotAfter(markOutput_, output)) markDue_ = false;
  // Outputs run one after the other: the mark of a later one ends an
  // earlier one whose own mark was lost.
  if (suspended_ && (output == output_ || (output_ != 0 && OutputNotAfter(output_, output)))) {
    suspended_ = false;
    resumeDue_ = false;
  }
}

void KeyGate::Heard(std::uint64_t now) {
  heardAt_ = now;
  passThrough_ = false;
}

// What the program cleared goes, output or not: it clears only the keys
// that belong before the output it runs (they follow every output before
// it, as they are sent as input behind it). But a key cleared after an
// output ended waits for the output's mark: the program's keys may still be
// on their way to the hook, and until they have come through it the gate
// cannot know which of the user's modifiers they let go of (`Lifted`).
bool KeyGate::ClearedSlot(const Slot& slot) const {
  return slot.state == State::kAwaiting && SeqNotAfter(slot.seq, cleared_);
}

bool KeyGate::Releasable(const Slot& slot) const {
  return ClearedSlot(slot) && (!markDue_ || SeqNotAfter(slot.seq, clearedAtEnd_));
}

bool KeyGate::ClearedWaiting() const {
  for (std::uint32_t at = head_; at != tail_; ++at) {
    const Slot& slot = At(at);
    if (slot.state == State::kFree || slot.state == State::kAhead) continue;
    return ClearedSlot(slot);
  }
  return false;
}

unsigned KeyGate::TakeReleasable(GateKey* out, unsigned max, std::uint64_t now, std::uint8_t windowsMods) {
  unsigned n = 0;
  auto send = [&](GateKey key) {
    // Known by its mark when it comes back, however late.
    if (key.extraInfo == 0) key.extraInfo = kReplayMark | nextReplay_++;
    out[n++] = key;
    Went(key);
    if (replayTail_ - replayHead_ >= kCapacity) Late(replays_[replayHead_++ % kCapacity].key);  // the oldest never came back
    replays_[replayTail_++ % kCapacity] = Replay{key, now};
    const std::uint8_t bits = ModifierBits(key.vk);
    windowsMods = key.up ? static_cast<std::uint8_t>(windowsMods & ~bits) : static_cast<std::uint8_t>(windowsMods | bits);
  };
  bool full = false;
  while (head_ != tail_ && n < max && !full) {
    std::uint32_t end = head_;  // events up to here go
    if (passThrough_) {
      end = head_ + 1;
    } else if (At(head_).state == State::kAwaiting) {
      if (!Releasable(At(head_))) break;
      end = head_ + 1;
    } else if (At(head_).state == State::kUnsettled) {
      break;
    } else {
      // Releases and unreported presses go with the press they precede, so
      // that a modifier pressed for the next key does not reach the target
      // before an output; at the end of the queue, when the program has
      // nothing left to clear.
      std::uint32_t press = head_;
      while (press != tail_ && At(press).state == State::kFree) ++press;
      // A press of `Kind::kAhead` found nothing waiting when it came: only
      // an output begun since goes first.
      const bool go = press == tail_                       ? !suspended_ && ProgramIdle()
                      : At(press).state == State::kAhead ? !suspended_
                                                           : Releasable(At(press));
      if (!go) break;
      end = press == tail_ ? tail_ : press + 1;
    }
    while (head_ != end && n < max) {
      if (At(head_).dropped) {
        ++head_;
        continue;
      }
      const GateKey key = At(head_).key;
      // In the windows already: it only kept its place.
      if (At(head_).gone) {
        if (pressesQueued_[key.vk & 0xFF]) --pressesQueued_[key.vk & 0xFF];
        ++head_;
        continue;
      }
      const std::uint8_t lifted = Lifted(key, At(head_).mods);
      // Down for the windows, not for the key.
      const std::uint8_t extra = key.up || ModifierBits(key.vk) != 0
                                     ? 0
                                     : static_cast<std::uint8_t>(windowsMods & ~At(head_).mods & kLiftable);
      // A press that goes on as its character: pressed and let go of as such.
      const bool asCharacter = key.character != 0 && !key.up && !key.mouse;
      unsigned count = asCharacter ? 2 : 1;
      for (unsigned i = 0; i < 8; ++i) count += ((lifted | extra) >> i) & 1;
      if (n + count > max) {
        full = true;
        break;
      }
      if (lifted || extra) {
        // The modifiers the program let go of first, then the key.
        for (unsigned i = 0; i < 8; ++i) {
          if (lifted & (1u << i)) send(modPress_[i]);
          if (!(extra & (1u << i))) continue;
          // Let go of as the program's own keys do: pressed again for a
          // key the user types with it while holding it.
          const std::uint8_t held = static_cast<std::uint8_t>((1u << i) & userMods_);
          send(ModifierRelease(i));
          userMods_ |= held;
          liftedMods_ |= held;
        }
      }
      if (asCharacter) {
        GateKey typed;
        typed.vk = kPacketKey;
        typed.scan = key.character;
        typed.extraInfo = key.extraInfo;
        send(typed);
        typed.up = true;
        send(typed);
      } else {
        send(key);
      }
      if (!key.up && pressesQueued_[key.vk & 0xFF]) --pressesQueued_[key.vk & 0xFF];
      ++head_;
    }
  }
  lastTaken_ = n;
  return n;
}

void KeyGate::NotSent(unsigned count) {
  if (count > lastTaken_) count = lastTaken_;
  if (count > replayTail_ - replayHead_) count = replayTail_ - replayHead_;
  replayTail_ -= count;
  lastTaken_ -= count;
}

void KeyGate::Late(const GateKey& key) {
  if ((key.extraInfo & kReplayMarkMask) != kReplayMark) return;
  if (lateTail_ - lateHead_ >= kCapacity) ++lateHead_;
  late_[lateTail_++ % kCapacity] = static_cast<std::uint32_t>(key.extraInfo);
}

bool KeyGate::TakeReplay(const GateKey& key) {
  // Released events come back in the order they were sent: when a later
  // one comes back, those before it never will (another hook took them, or
  // they were sent while the hooks were being installed again). Waiting for
  // them would take every event after them for a new key, report it again
  // and hold it again, round after round, while the program keeps
  // answering: the keyboard would stand still.
  for (std::uint32_t at = replayHead_; at != replayTail_; ++at) {
    if (!SameEvent(replays_[at % kCapacity].key, key)) continue;
    // Should one of them come after all, it is still known.
    while (replayHead_ != at) Late(replays_[replayHead_++ % kCapacity].key);
    replayHead_ = at + 1;
    return true;
  }
  // Given up on as late, it comes back after all: it passes as what it is,
  // once.
  if ((key.extraInfo & kReplayMarkMask) != kReplayMark) return false;
  const auto number = static_cast<std::uint32_t>(key.extraInfo);
  for (std::uint32_t at = lateHead_; at != lateTail_; ++at) {
    if (late_[at % kCapacity] != number) continue;
    lateHead_ = at + 1;
    return true;
  }
  return false;
}

bool KeyGate::CheckHoldBound(std::uint64_t now, bool busy) {
  // Released events that never came back (another hook took them), and
  // no later one did either.
  while (replayHead_ != replayTail_ && now - replays_[replayHead_ % kCapacity].sent > kReplayBound)
    Late(replays_[replayHead_++ % kCapacity].key);
  // A resume mark that never came.
  if (resumeDue_ && now >= resumeBy_) {
    suspended_ = false;
    resumeDue_ = false;
  }
  if (markDue_ && now >= resumeBy_) markDue_ = false;
  if (!PastHoldBound(now, busy)) return false;
  passThrough_ = true;
  return true;
}

bool KeyGate::PastHoldBound(std::uint64_t now, bool busy) const {
  if (passThrough_ || head_ == tail_) return false;
  // The oldest key's own wait, from the program's last sign of life on.
  const std::uint64_t arrived = At(head_).arrived;
  const std::uint64_t since = heardAt_ > arrived ? heardAt_ : arrived;
  const std::uint64_t bound = inCall_ && suspended_ ? kCallHoldBound : busy ? kBusyHoldBound : kHoldBound;
  return now - since > bound;
}

std::uint64_t KeyGate::OldestWait(std::uint64_t now) const {
  if (head_ == tail_) return 0;
  const std::uint64_t arrived = At(head_).arrived;
  return now > arrived ? now - arrived : 0;
}

KeyGate::Wait KeyGate::OldestWaitsFor() const {
  if (head_ == tail_) return Wait::kNothing;
  std::uint32_t press = head_;
  while (press != tail_ && At(press).state == State::kFree) ++press;
  if (press != tail_ && At(press).state == State::kUnsettled) return Wait::kSettling;
  if (press != tail_ && At(press).state == State::kAhead) return suspended_ ? Wait::kOutput : Wait::kSending;
  if (press != tail_ && !ClearedSlot(At(press))) return Wait::kProgram;
  if (press != tail_ && !Releasable(At(press))) return Wait::kOutput;
  if (press == tail_ && !ProgramIdle()) return unsettled_ > 0 ? Wait::kSettling : Wait::kProgram;
  if (press == tail_ && suspended_) return Wait::kOutput;
  return Wait::kSending;
}

void KeyGate::OpenForGood() {
  passThrough_ = true;
  suspended_ = false;
  resumeDue_ = false;
  markDue_ = false;
}

}  // namespace qym::hook
