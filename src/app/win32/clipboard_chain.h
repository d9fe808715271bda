// The clipboard's change notices on Win32: the clipboard format listener
// where the system has it (Vista and later), else the clipboard-viewer
// chain, whose members pass every notice on to the next one. The ping is
// one zero byte of the registered format "Quillorymatic Clipboard Ping",
// handed over without opening the clipboard.
#pragma once

#include <windows.h>

#include "app/clipboard_chain_port.h"

namespace qym {

class TClipboardMonitor;

class TWin32ClipboardChain final : public IClipboardChain {
 public:
  // `forceViewer`: the viewer chain even where the listener exists.
  explicit TWin32ClipboardChain(HWND window, bool forceViewer = false);
  ~TWin32ClipboardChain() override;

  void SetMonitor(TClipboardMonitor* monitor) { monitor_ = monitor; }
  bool UsesListener() const { return useListener_; }
  UINT PingFormat() const { return pingFormat_; }

  bool Join() override;
  void Leave() override;
  bool HoldsPing() override;
  bool SendPing() override;

  // WM_CLIPBOARDUPDATE, WM_DRAWCLIPBOARD and WM_CHANGECBCHAIN of the
  // window; false for any other message.
  bool HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result);

 private:
  HWND window_;
  TClipboardMonitor* monitor_ = nullptr;
  UINT pingFormat_ = 0;
  bool useListener_ = false;
  bool joined_ = false;
  // Inside SetClipboardViewer, which sends the new viewer a notice of the
  // content it already had.
  bool joining_ = false;
  HWND next_ = nullptr;
  BOOL(WINAPI* addListener_)(HWND) = nullptr;
  BOOL(WINAPI* removeListener_)(HWND) = nullptr;
};

// Hands a memory block to the open or unopened clipboard; when the system
// refuses it, the block is freed. True when the clipboard took it.
bool HandOverClipboardBlock(UINT format, HGLOBAL block);

// `DrawClbTimer` and `CheckClbTimer` as timers of the window.
class TWin32ClipboardTimers final : public IClipboardTimers {
 public:
  explicit TWin32ClipboardTimers(HWND window) : window_(window) {}
  ~TWin32ClipboardTimers() override;
  void SetMonitor(TClipboardMonitor* monitor) { monitor_ = monitor; }
  void Start(TClipboardTimer timer, uint32_t ms) override;
  void Stop(TClipboardTimer timer) override;
  // WM_TIMER of one of the two; false otherwise.
  bool HandleMessage(UINT msg, WPARAM wParam);

 private:
  HWND window_;
  TClipboardMonitor* monitor_ = nullptr;
};

}  // namespace qym
