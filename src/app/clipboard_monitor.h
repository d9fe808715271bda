// The clipboard monitor: the main window follows every change of the
// clipboard and, 50 ms after one, hands the new content to the clipboard
// history.
//
// Change notices can stop without a word (a program in the old viewer
// chain that forgets to pass them on), so the monitor keeps itself alive:
// after 150 s without a change it calls the period quiet, after another
// 150 s it hands the system a ping, a one-byte item of the program's own
// format "Quillorymatic Clipboard Ping", without opening the clipboard. A
// notice within a second means the chain is alive; none (the system
// refuses an item for a clipboard nobody opened, so none is the rule)
// makes the monitor leave and join again, 301 s after the last change. A
// change that carries the ping format is never taken into the history.
// The timers and the system sit behind `IClipboardChain` and
// `IClipboardTimers`, so the whole cycle runs on a fake clock in tests.
#pragma once

#include <functional>

#include "app/app_log.h"
#include "app/clipboard_chain_port.h"

namespace qym {

class TClipboardMonitor {
 public:
  static constexpr uint32_t kDrawDelayMs = 50;
  static constexpr uint32_t kQuietMs = 150000;
  static constexpr uint32_t kPingWaitMs = 1000;

  using TProcess = std::function<void()>;
  using TText = std::function<std::u16string(int number)>;
  TClipboardMonitor(IClipboardChain& chain, IClipboardTimers& timers, TMainLog& log, TProcess process, TText text);

  // `JoinClipboardChain`, `LeaveClipboardChain`, `RejoinClipboardViewer`.
  void JoinClipboardChain();
  void LeaveClipboardChain();
  void RejoinClipboardViewer();

  // A change notice (WM_CLIPBOARDUPDATE or WM_DRAWCLIPBOARD, already passed
  // on to the next viewer).
  void ClipboardChanged();
  // WM_CHANGECBCHAIN (the next viewer already settled).
  void ChainChanged();
  void TimerFired(TClipboardTimer timer);

  bool Joined() const { return joined_; }
  bool Quiet() const { return quiet_; }
  bool PingSent() const { return pingSent_; }
  // How often the chain was joined since the monitor was made.
  int JoinCount() const { return joinCount_; }

 private:
  void CheckTick();

  IClipboardChain& chain_;
  IClipboardTimers& timers_;
  TMainLog& log_;
  TProcess process_;
  TText text_;
  bool joined_ = false;
  bool quiet_ = false;
  bool pingSent_ = false;
  int joinCount_ = 0;
};

}  // namespace qym
