// The main window's clipboard side on Win32: the monitor on the system's
// change notices and timers, the reading of a new clipboard content, and
// the automatic folders it and the phrase output fill.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>

#include "app/automatic_folders.h"
#include "app/clipboard_monitor.h"
#include "app/win32/clipboard_chain.h"
#include "app/win32/win32_clipboard.h"

namespace qym {

class TClipboardLink {
 public:
  // `mayProcess`: no phrase is being output and no phrase file is loading
  // or saving. `settings`: the editor's settings the history follows.
  TClipboardLink(HWND window, TMainLog& log, const TEditorSettings& settings, std::function<bool()> mayProcess,
                 std::u16string userName, std::function<void()> correctionSound);
  ~TClipboardLink();

  TClipboardMonitor& Monitor() { return *monitor_; }
  TAutomaticFolders& Folders() { return folders_; }
  // "SaveMeta".
  void SetSaveMeta(bool value) { options_.SaveMeta = value; }

  // `ProcessClipboard`: the user's new clipboard content into the
  // clipboard history (not what the program put there itself).
  void ProcessClipboard();
  // The clipboard's messages and the monitor's timers; false for others.
  bool HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result);
  // `OnListCreated`, `OnListRemoved` of the main phrase file.
  void ListCreated(int kind, TCustomQymFolder& list);
  void ListRemoved(int kind);

 private:
  HWND window_;
  TMainLog& log_;
  std::function<bool()> mayProcess_;
  TWin32Clipboard clipboard_;
  TWin32ClipboardChain chain_;
  TWin32ClipboardTimers timers_;
  TAutomaticFolders folders_;
  TClipboardReadOptions options_;
  std::unique_ptr<TClipboardMonitor> monitor_;
};

}  // namespace qym
