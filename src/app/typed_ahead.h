// The hook's reports on their way through the program. The hook library
// numbers the key presses it reports and keeps every key behind a press
// from the target until the program answers that it has handled it
// (hook/hook_thread.h). The reports that come while an output waits or
// runs wait here and are handled afterwards, in order, against the text
// as it then stands; the keys they stand for are still in the hook, so
// they reach the target after the output. This keeps the reports and the
// numbers of the handled ones for the answers to the hook.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>

namespace qym {

struct TTypedReport {
  bool IsChar = false;  // `WM_HookChar`, else `WM_HookKey`
  uintptr_t WParam = 0;
  intptr_t LParam = 0;
};

// What the hook put into a report's LParam: the number to answer with (0:
// no answer wanted), and whether the key waits in the hook for it.
uint16_t ReportSequence(intptr_t lParam);
bool ReportWaits(intptr_t lParam);

class TTypedAhead {
 public:
  void Add(const TTypedReport& report) { reports_.push_back(report); }
  bool Empty() const { return reports_.empty(); }
  size_t Size() const { return reports_.size(); }
  TTypedReport TakeFront() {
    const TTypedReport r = reports_.front();
    reports_.pop_front();
    return r;
  }

  // A report was handled.
  void Handled(intptr_t lParam);
  // The number of the last handled report when the hook has not been told
  // of it yet (it is then told), else 0.
  uint16_t TakeClearance();
  // The last handled report's number (0 before the first).
  uint16_t LastHandled() const { return handled_; }
  // A handled report's key waited in the hook and may not have reached the
  // target yet: before the program sends keys of its own, the hook must
  // answer that it sent them.
  bool AnswerNeeded() const { return waitedSinceAsked_; }
  // A new request for the hook's answer; its number (never 0).
  uint32_t Ask();
  // The hook answered request `n`.
  void Answered(uint32_t n);
  bool IsAnswered(uint32_t n) const { return int32_t(answered_ - n) >= 0; }

 private:
  std::deque<TTypedReport> reports_;
  uint16_t handled_ = 0;
  uint16_t told_ = 0;
  bool waitedSinceAsked_ = false;
  uint32_t asked_ = 0;
  uint32_t answered_ = 0;
};

}  // namespace qym
