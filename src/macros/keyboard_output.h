// Keyboard output: Unicode characters, virtual keys, scan-code keys,
// backspaces, typing through a keyboard layout, posting characters to a
// window, and the playback of key macros. Each key event is one call of the
// system's input function; routines that send several events let the
// message loop run after each.
#pragma once

#include <cstdint>
#include <bitset>
#include <functional>
#include <memory>
#include <vector>

#include "base/text_convert.h"
#include "base/window_handle.h"
#include "macros/key_events.h"

namespace qym::macros {

struct SimRec;

// The keyboard side of the system.
class IInputSystem {
 public:
  virtual ~IInputSystem() = default;
  // One event into the system's input queue; true when it was accepted.
  virtual bool SendKeyEvent(const TKeyEvent& event) = 0;
  // One pass of the message loop.
  virtual void ProcessMessages() = 0;
  // Key state of the program's own input queue: down, and toggled on.
  virtual bool IsKeyDown(uint16_t vk) = 0;
  virtual bool IsKeyToggled(uint16_t vk) = 0;
  // Physical key state at the moment of the call.
  virtual bool IsAsyncKeyDown(uint16_t vk) = 0;
  // Blocks or unblocks the user's keyboard and mouse input.
  virtual void BlockUserInput(bool block) = 0;
  // The keyboard layout of the program's own thread.
  virtual const IKeyboardLayout& OwnLayout() = 0;
  // Whether the window in front may read a key at another level than the
  // one its key state shows: under Wine it reads a key with the AltGr of
  // the last key event it took from X, and with X's AltGr on the keyboard
  // the user may press it at any moment. Characters are then typed as
  // characters.
  virtual bool KeysReadWithAltGr() { return false; }
};

// Time for the waits of the output.
class IClock {
 public:
  virtual ~IClock() = default;
  virtual uint64_t TickCount() = 0;  // milliseconds
  virtual void Sleep(uint32_t ms) = 0;
};

// The window side that posting characters needs.
class ICharTarget {
 public:
  virtual ~ICharTarget() = default;
  // Whether the window takes WM_UNICHAR; asked with a time limit, so a hung
  // window cannot stop the program.
  virtual bool AcceptsUniChar(WindowHandle wnd) = 0;
  virtual bool PostCharMessage(WindowHandle wnd, uint32_t msg, uint32_t code) = 0;
};

// `WaitMs`: waits until `ms` milliseconds have passed by the clock, letting
// the message loop run and sleeping 2 ms between checks.
void WaitMs(IInputSystem& input, IClock& clock, int ms);

// Highest number of key strokes one key macro plays.
inline constexpr int64_t kMaxKeyStrokesPerPlayback = 1000000;

class TKeyboardOutput {
 public:
  TKeyboardOutput(IInputSystem& input, IClock& clock) : input_(input), clock_(clock) {}

  IInputSystem& Input() { return input_; }
  IClock& Clock() { return clock_; }

  // Asked before each character the typing routines type and each key
  // stroke a key macro plays: false stops them there (the output was
  // cancelled, or its window left). None: nothing stops them. The typing
  // routines return how many characters (UTF-16 units) they typed.
  void SetGuard(std::function<bool()> guard) { guard_ = std::move(guard); }

  // A key the program's own events hold down now (pressed and not yet
  // released by them), by its virtual key: a side's key and its generic
  // one are the same.
  bool HoldsKey(uint16_t vk) const;

  bool SendUnicodeChar(char16_t c);
  // Number of events accepted.
  int SendVirtualKeys(const std::vector<uint16_t>& keys, bool down, bool extended);
  int SendVirtualKeys(const std::vector<uint16_t>& keys, bool down, bool extended, const IKeyboardLayout& layout);
  bool SendScanCodeKey(uint16_t scan, bool down, const IKeyboardLayout& layout);
  void SendBackspaces(int count);
  size_t TypeText(std::u16string_view text);
  size_t TypeTextDelayed(std::u16string_view text, int delayMs, bool randomDelay);
  size_t TypeTextWithLayout(std::u16string_view text, const IKeyboardLayout& layout, bool capsLockOn);
  size_t PostTextToWindow(std::u16string_view text, WindowHandle wnd, ICharTarget& target);

  // `PlaySimKeys`: plays a key record chain. `capsLockOn` is asked before
  // each character; `cancelled` (and the guard) before each key stroke:
  // once it is true no key is pressed any more, but the keys already held
  // are released.
  void PlaySimKeys(const SimRec& rec, const IKeyboardLayout& layout, const std::function<bool()>& capsLockOn,
                   const std::function<bool()>& cancelled);

 private:
  int SendEvents(const TKeyEvents& events);
  // Every key event goes out here: the keys held are followed.
  bool Send(const TKeyEvent& event);
  // `TypeText` of one character.
  void TypeChar(char16_t c);
  // The guard lets the character at `text[at]` go; the second half of a
  // surrogate pair always goes with the first.
  bool MayType(std::u16string_view text, size_t at) const;
  bool PlayRec(const SimRec& rec, const IKeyboardLayout& layout, const std::function<bool()>& capsLockOn,
               const std::function<bool()>& cancelled, int64_t& budget);

  IInputSystem& input_;
  IClock& clock_;
  std::function<bool()> guard_;
  std::bitset<256> held_;
};

}  // namespace qym::macros
