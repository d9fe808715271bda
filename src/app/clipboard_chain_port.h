// What the clipboard monitor needs of the system: membership of the
// clipboard's change notices (the format listener, or the older viewer
// chain), the keep-alive ping, and its two timers.
#pragma once

#include <cstdint>

namespace qym {

class IClipboardChain {
 public:
  virtual ~IClipboardChain() = default;
  // Starts (true) the change notices of the main window.
  virtual bool Join() = 0;
  virtual void Leave() = 0;
  // The clipboard holds the program's ping format.
  virtual bool HoldsPing() = 0;
  // Hands the ping format to the system; false when the system refused it
  // (its memory is freed then). Raises `EQymClbError` when no memory can be
  // had for it.
  virtual bool SendPing() = 0;
};

// `DrawClbTimer` (50 ms after a change) and `CheckClbTimer` (the
// keep-alive).
enum class TClipboardTimer : uint8_t { Draw = 1, Check = 2 };

class IClipboardTimers {
 public:
  virtual ~IClipboardTimers() = default;
  // (Re)starts the timer with the interval; it fires until stopped.
  virtual void Start(TClipboardTimer timer, uint32_t ms) = 0;
  virtual void Stop(TClipboardTimer timer) = 0;
};

}  // namespace qym
