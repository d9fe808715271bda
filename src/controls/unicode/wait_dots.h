// The running row of dots of the wait window: shown with 20 dots, then
// each tick shows the count and moves it on, from 1 to 20 and round again.
// The count lives as long as the window, from one showing to the next; the
// very first tick after the program started shows none.
#pragma once

#include <string>

namespace qym {

class TWaitDots {
 public:
  // The dots a window shows when it appears.
  static constexpr int kShown = 20;
  // `Timer1`: the count to show now; the count moves on.
  int Tick();
  int Count() const { return count_; }

 private:
  int count_ = 0;
};

// `TWaitForm.Dots`: `count` full stops.
std::u16string Dots(int count);

}  // namespace qym
