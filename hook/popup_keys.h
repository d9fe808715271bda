// The keys an open menu at the caret takes from the user: the phrase menu
// or the auto-learn suggestions the program shows beside the text typed.
// The menu never has the keyboard (it shows without taking the focus), so
// the hook holds its keys back from the target and the program steers the
// menu with them: the arrows it uses, the execute key with exactly its own
// modifiers, and Enter once an arrow moved the selection.
//
// Portable: no Windows types, nothing throws.
#pragma once

#include <cstdint>

namespace qym::hook {

class PopupKeys {
 public:
  // Which arrows the open menu uses.
  enum class Mode : std::uint8_t { kClosed, kAll, kUpDown, kLeftRight, kNone };
  // The modifiers a press is typed with.
  struct Modifiers {
    bool shift = false, ctrl = false, alt = false, win = false;
  };

  // The menu opened with this use of the arrows, or closed.
  void Open(Mode mode) {
    mode_ = mode;
    arrowUsed_ = false;
  }
  // An arrow moved the selection (Enter executes from now on), or not.
  void ArrowUsed(bool used) { arrowUsed_ = used; }
  // The execute key: a virtual key in the low byte; 0x200 Shift, 0x400
  // Ctrl, 0x800 Alt, 0x1000 Win.
  void SetExecKey(unsigned key) { execKey_ = key; }

  bool IsOpen() const { return mode_ != Mode::kClosed; }
  // Whether the menu takes this press of the user's.
  bool Captures(std::uint8_t vk, Modifiers mods) const;

 private:
  Mode mode_ = Mode::kClosed;
  unsigned execKey_ = 0;
  bool arrowUsed_ = false;
};

}  // namespace qym::hook
