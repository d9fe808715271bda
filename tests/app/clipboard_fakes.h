// The clipboard monitor's two timers on a clock the test moves: a timer
// fires again every interval until it is stopped, as a window timer does.
#pragma once

#include <cstdint>
#include <map>
#include <utility>

#include "app/clipboard_monitor.h"

namespace qym::apptest {

class FakeClipboardTimers final : public IClipboardTimers {
 public:
  void Start(TClipboardTimer timer, uint32_t ms) override { due[timer] = {now + ms, ms}; }
  void Stop(TClipboardTimer timer) override { due.erase(timer); }

  // Moves the clock by `ms`, firing every timer that falls due meanwhile.
  void Advance(TClipboardMonitor& monitor, uint64_t ms) {
    const uint64_t end = now + ms;
    for (;;) {
      auto next = due.end();
      for (auto it = due.begin(); it != due.end(); ++it)
        if (it->second.first <= end && (next == due.end() || it->second.first < next->second.first)) next = it;
      if (next == due.end()) break;
      now = next->second.first;
      next->second.first = now + next->second.second;
      monitor.TimerFired(next->first);
    }
    now = end;
  }
  bool Due(TClipboardTimer timer) const { return due.count(timer) != 0; }

  uint64_t now = 0;
  // When each running timer fires next, and its interval.
  std::map<TClipboardTimer, std::pair<uint64_t, uint32_t>> due;
};

}  // namespace qym::apptest
