/*
 * Keeps a small state in joined_, quiet_ and pingSent_ and drives it with two timers. Change
 * notices put the state back to its start and, unless they carry the ping, start the Draw timer
 * that leads to process_; the Check timer moves the state on towards a ping and a new join.
 * Notices that come while not joined are ignored.
 */
#include "app/clipboard_monitor.h"

#include <exception>

#include "app/clipboard_port.h"
#include "base/text_convert.h"
#include "services/logger.h"

namespace qym {

TClipboardMonitor::TClipboardMonitor(IClipboardChain& chain, IClipboardTimers& timers, TMainLog& log,
                                     TProcess process, TText text)
    : chain_(chain), timers_(timers), log_(log), process_(std::move(process)), text_(std::move(text)) {}

void TClipboardMonitor::JoinClipboardChain() {
  if (joined_) return;
  // Timers and flags are reset before joining, so a rejoin after an unanswered ping does not start
  // with pingSent_ still set.
  timers_.Stop(TClipboardTimer::Draw);
  timers_.Stop(TClipboardTimer::Check);
  quiet_ = false;
  pingSent_ = false;
  joined_ = chain_.Join();
  if (!joined_) {
    log_.WriteLog(u"The clipboard's change notices could not be had", lcClipboard, true);
    return;
  }
  ++joinCount_;
  log_.WriteLog(u"Clipboard chain joined", lcClipboard, true);
  timers_.Start(TClipboardTimer::Check, kQuietMs);
}

void TClipboardMonitor::LeaveClipboardChain() {
  if (!joined_) return;
  // Stopping the Draw timer also drops a change whose delay has not yet run out.
  timers_.Stop(TClipboardTimer::Draw);
  timers_.Stop(TClipboardTimer::Check);
  chain_.Leave();
  joined_ = false;
  log_.WriteLog(u"Clipboard chain left", lcClipboard, true);
}

void TClipboardMonitor::RejoinClipboardViewer() {
  LeaveClipboardChain();
  JoinClipboardChain();
}

void TClipboardMonitor::ClipboardChanged() {
  if (!joined_) return;
  quiet_ = false;
  pingSent_ = false;
  timers_.Start(TClipboardTimer::Check, kQuietMs);
  // Each notice begins the delay anew, so changes less than 50 ms apart reach process_ once, after
  // the last.
  timers_.Stop(TClipboardTimer::Draw);
  // The program's own ping is no content of the user's.
  if (chain_.HoldsPing())
    log_.WriteLog(u"Clipboard ping seen", lcClipboard, true);
  else
    timers_.Start(TClipboardTimer::Draw, kDrawDelayMs);
}

void TClipboardMonitor::ChainChanged() {
  if (!joined_) return;
  quiet_ = false;
  pingSent_ = false;
  timers_.Start(TClipboardTimer::Check, kQuietMs);
}

void TClipboardMonitor::TimerFired(TClipboardTimer timer) {
  if (timer == TClipboardTimer::Draw) {
    // The timer repeats until stopped. Stopping it before process_ runs means that a notice
    // arriving during the processing can start it again without being cancelled afterwards.
    timers_.Stop(TClipboardTimer::Draw);
    if (process_) process_();
    return;
  }
  CheckTick();
}

void TClipboardMonitor::CheckTick() {
  timers_.Stop(TClipboardTimer::Check);
  if (pingSent_) {
    // No notice followed the ping: the chain is joined again.
    log_.WriteLog(u"No clipboard notice after the ping: joining again", lcClipboard, true);
    RejoinClipboardViewer();
    return;
  }
  if (!quiet_) {
    quiet_ = true;
    timers_.Start(TClipboardTimer::Check, kQuietMs);
    return;
  }
  // Set before the ping goes out, so that a notice arriving during SendPing clears it and the
  // clearing is not overwritten.
  pingSent_ = true;
  quiet_ = false;
  try {
    // The result is not needed: a refused ping brings no notice, and the tick after kPingWaitMs
    // then joins again.
    chain_.SendPing();
  } catch (const EQymClbError&) {
    // No memory for the ping: the next notice starts the timer again.
    log_.WriteError(u"", WideStringToUTF8(text_ ? text_(907) : std::u16string(u"Not enough memory")), 40);
    return;
  } catch (const std::exception& e) {
    log_.WriteError(u"Sending clipboard ping failed: ", e.what(), 2);
    RejoinClipboardViewer();
    return;
  }
  timers_.Start(TClipboardTimer::Check, kPingWaitMs);
}

}  // namespace qym
