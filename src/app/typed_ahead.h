// What the user types while a phrase waits for its output or is being
// output. The hook's reports wait here and are handed to the typing monitor
// when the output is over, in order. Reports that arrive before the output
// suspends the hook are of keys that reached the target behind the typed
// autotext; the output deletes them with the autotext and types them again
// behind the phrase, so that nothing the user typed is lost or moved.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

namespace qym {

struct TTypedReport {
  bool IsChar = false;   // `WM_HookChar`, else `WM_HookKey`
  uintptr_t WParam = 0;
  intptr_t LParam = 0;
  bool Delivered = false;  // the program typed it into the target itself
};

// The reports' text as it stands in the target behind the trigger.
struct TTargetTail {
  std::u16string Text;    // to type again behind the phrase
  int32_t InTarget = 0;   // characters of it the target holds now
};

class TTypedAhead {
 public:
  void Add(bool isChar, uintptr_t wParam, intptr_t lParam) { reports_.push_back({isChar, wParam, lParam, false}); }
  bool Empty() const { return reports_.empty(); }
  size_t Size() const { return reports_.size(); }
  const TTypedReport& Front() const { return reports_.front(); }
  TTypedReport TakeFront() {
    TTypedReport r = reports_.front();
    reports_.pop_front();
    return r;
  }

  // What the waiting reports left in the target; false when they cannot be
  // typed again (a key without a character, or a Backspace reaching in
  // front of them). With "BlockEnter" the hook held Enter and Tab back:
  // they are typed, but not deleted.
  bool TargetTail(bool blockEnter, TTargetTail& tail) const;
  // The program typed every waiting report into the target.
  void MarkDelivered() {
    for (TTypedReport& r : reports_) r.Delivered = true;
  }

 private:
  std::deque<TTypedReport> reports_;
};

}  // namespace qym
