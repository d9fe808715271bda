/*
 * Sends planned key events to the system and keeps track of the keys they hold down. The typing
 * routines have the `Plan...` functions or `TypeChar` work out the events of a character; these
 * pass through `Send`, which updates `held_`, and the message loop gets its turn between them.
 * `MayType` asks the guard before each character, and the typing routines return how far they
 * came. Key macros are played recursively by `PlayRec`, one level per nested record, with a stroke
 * budget shared by all levels.
 */
#include "macros/keyboard_output.h"

#include <algorithm>
#include <random>

#include "macros/key_names.h"

namespace qym::macros {

// With `ms` at zero or below it returns at once, without a pass of the message loop; otherwise the
// loop runs at least once.
void WaitMs(IInputSystem& input, IClock& clock, int ms) {
  if (ms <= 0) return;
  const uint64_t start = clock.TickCount();
  for (;;) {
    input.ProcessMessages();
    const uint64_t passed = clock.TickCount() - start;
    // This test must come before the sleep: it ensures that `ms` - `passed` below is above zero
    // and cannot wrap around.
    if (passed >= static_cast<uint64_t>(ms)) return;
    // In steps of 2 ms, the last one no longer than what is left.
    clock.Sleep(static_cast<int>(std::min<uint64_t>(2, static_cast<uint64_t>(ms) - passed)));
  }
}

namespace {

// The generic key of a side's modifier key (Shift, Ctrl, Alt); any other
// key is itself.
uint16_t GenericKey(uint16_t vk) {
  // The side keys lie in pairs from 0xA0, so halving the distance gives the generic key:
  // `vkRControl` 0xA3 is 3 away, 3 / 2 = 1, and 0x10 + 1 is `vkControl`.
  return vk >= vkLShift && vk <= vkRMenu ? uint16_t(vkShift + (vk - vkLShift) / 2) : vk;
}

}  // namespace

bool TKeyboardOutput::HoldsKey(uint16_t vk) const { return vk < 256 && held_[GenericKey(vk)]; }

bool TKeyboardOutput::Send(const TKeyEvent& event) {
  // Unicode events name no key and are left out. The state follows what was sent, whether or not
  // the system accepts it, and the bound of 256 keeps the index inside `held_`.
  if (!event.Unicode && event.Vk != 0 && event.Vk < 256) held_[GenericKey(event.Vk)] = !event.KeyUp;
  return input_.SendKeyEvent(event);
}

int TKeyboardOutput::SendEvents(const TKeyEvents& events) {
  int accepted = 0;
  for (const auto& e : events) {
    if (Send(e)) ++accepted;
    input_.ProcessMessages();
  }
  return accepted;
}

// Press and release go out with no message loop pass between them, and the result tells only
// whether the release was accepted.
bool TKeyboardOutput::SendUnicodeChar(char16_t c) {
  TKeyEvents events;
  PlanUnicodeChar(c, events);
  Send(events[0]);
  const bool accepted = Send(events[1]);
  input_.ProcessMessages();
  return accepted;
}

int TKeyboardOutput::SendVirtualKeys(const std::vector<uint16_t>& keys, bool down, bool extended) {
  return SendVirtualKeys(keys, down, extended, input_.OwnLayout());
}

int TKeyboardOutput::SendVirtualKeys(const std::vector<uint16_t>& keys, bool down, bool extended,
                                     const IKeyboardLayout& layout) {
  TKeyEvents events;
  PlanVirtualKeys(keys, down, extended, layout, events);
  return SendEvents(events);
}

bool TKeyboardOutput::SendScanCodeKey(uint16_t scan, bool down, const IKeyboardLayout& layout) {
  const bool accepted = Send(PlanScanCodeKey(scan, down, layout));
  input_.ProcessMessages();
  return accepted;
}

void TKeyboardOutput::SendBackspaces(int count) {
  for (int i = 0; i < count; ++i) {
    SendVirtualKeys({vkBack}, true, false);
    SendVirtualKeys({vkBack}, false, false);
  }
}

// `at` must be inside the text. Without the test for a second half, a guard that turns false
// between the halves would leave half a character typed.
bool TKeyboardOutput::MayType(std::u16string_view text, size_t at) const {
  const char16_t c = text[at];
  const bool secondHalf = c >= 0xDC00 && c <= 0xDFFF && at > 0 && text[at - 1] >= 0xD800 && text[at - 1] <= 0xDBFF;
  return secondHalf || !guard_ || guard_();
}

void TKeyboardOutput::TypeChar(char16_t c) {
  if (IsKeyControlChar(c)) {
    // The codes 8, 9 and 13 are also the values of `vkBack`, `vkTab` and `vkReturn`, so the
    // character serves as its own virtual key.
    SendVirtualKeys({c}, true, false);
    SendVirtualKeys({c}, false, false);
  } else {
    SendUnicodeChar(c);
  }
}

size_t TKeyboardOutput::TypeText(std::u16string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    if (!MayType(text, i)) return i;
    TypeChar(text[i]);
  }
  return text.size();
}

size_t TKeyboardOutput::TypeTextDelayed(std::u16string_view text, int delayMs, bool randomDelay) {
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (delayMs < 1) {
      input_.ProcessMessages();
    } else {
      int wait = delayMs;
      if (randomDelay) {
        std::minstd_rand rng(static_cast<uint32_t>(clock_.TickCount()) | 1u);
        // The remainder lies in 0 to `delayMs` - 1: a delay of 50 waits between 0 and 49 ms.
        wait = static_cast<int>(rng() % static_cast<uint32_t>(delayMs));
      }
      const uint64_t start = clock_.TickCount();
      while (clock_.TickCount() - start < static_cast<uint64_t>(wait)) {
        input_.ProcessMessages();
        clock_.Sleep(1);
      }
    }
    // Asked after the wait, so that a cancellation that came in during it still stops this
    // character.
    if (!MayType(text, i)) return i;
    TypeChar(c);
  }
  return text.size();
}

size_t TKeyboardOutput::TypeTextWithLayout(std::u16string_view text, const IKeyboardLayout& layout, bool capsLockOn) {
  // Caps Lock is off while the text is typed and on again after it, also
  // when the typing stops short.
  TKeyEvents events;
  if (capsLockOn) {
    PlanCapsLockPress(layout, events);
    SendEvents(events);
  }
  size_t typed = 0;
  while (typed < text.size() && MayType(text, typed)) {
    events.clear();
    // Its keys might type another character: as a character.
    if (input_.KeysReadWithAltGr())
      PlanTypeChar(text[typed], layout, events);
    else
      PlanLayoutChar(text[typed], layout, events);
    SendEvents(events);
    ++typed;
  }
  if (capsLockOn) {
    events.clear();
    PlanCapsLockPress(layout, events);
    SendEvents(events);
  }
  return typed;
}

size_t TKeyboardOutput::PostTextToWindow(std::u16string_view text, WindowHandle wnd, ICharTarget& target) {
  const bool uniChar = target.AcceptsUniChar(wnd);
  size_t posted = 0;
  for (const auto& m : PlanPostedChars(text, uniChar)) {
    // `posted` counts UTF-16 units, not messages, so it is also the place in the text of the
    // character this message carries.
    if (!MayType(text, posted)) break;
    target.PostCharMessage(wnd, m.Msg, m.Code);
    // A surrogate pair goes as one WM_UNICHAR.
    posted += m.Code > 0xFFFF ? 2 : 1;
  }
  return posted;
}

void TKeyboardOutput::PlaySimKeys(const SimRec& rec, const IKeyboardLayout& layout,
                                  const std::function<bool()>& capsLockOn, const std::function<bool()>& cancelled) {
  // One budget for the whole chain: counts multiply through nested records, so 2000 repetitions
  // inside 2000 would be 4000000 strokes without it.
  int64_t budget = kMaxKeyStrokesPerPlayback;
  PlayRec(rec, layout, capsLockOn, cancelled, budget);
}

// Plays one level: key down, nested record, characters, key up, `Count` times. False means that
// the playback was stopped, and every outer level then releases its own key and returns false too.
bool TKeyboardOutput::PlayRec(const SimRec& rec, const IKeyboardLayout& layout,
                              const std::function<bool()>& capsLockOn, const std::function<bool()>& cancelled,
                              int64_t& budget) {
  // An empty `cancelled` or guard stops nothing.
  const auto stop = [&] { return budget <= 0 || (cancelled && cancelled()) || (guard_ && !guard_()); };
  for (int32_t i = 0; i < rec.Count; ++i) {
    if (stop()) return false;
    --budget;
    if (rec.Key) SendScanCodeKey(rec.Key, true, layout);
    bool going = !rec.Next || PlayRec(*rec.Next, layout, capsLockOn, cancelled, budget);
    for (size_t k = 0; going && k < rec.Chars.size(); ++k) {
      if (stop()) {
        going = false;
        break;
      }
      --budget;
      TKeyEvents events;
      // Asked anew for every character, because the state may change during playback; an empty
      // function counts as Caps Lock off.
      PlanSimKeyChar(rec.Chars[k], layout, capsLockOn && capsLockOn(), events);
      SendEvents(events);
    }
    // A held key is always let go, also when the playback stops.
    if (rec.Key) SendScanCodeKey(rec.Key, false, layout);
    if (!going) return false;
  }
  return true;
}

}  // namespace qym::macros
