// `TrayIcon`: the program's icon in the notification area with its four
// pictures (normal, server file, switched off, busy or attention), its
// UTF-16 hint and balloon, and the mouse messages it sends the main window.
#pragma once

#include <windows.h>
// After windows.h.
#include <shellapi.h>

#include <array>
#include <atomic>
#include <string>

#include "base/job_thread.h"

namespace qym {

class TTrayIcon {
 public:
  // The icon belongs to `owner`, which receives `callbackMessage` with the
  // mouse message in LParam.
  TTrayIcon(HWND owner, UINT callbackMessage);
  ~TTrayIcon();
  TTrayIcon(const TTrayIcon&) = delete;
  TTrayIcon& operator=(const TTrayIcon&) = delete;

  // Adds the icon with the picture and hint; false when the taskbar does
  // not take it (not running yet).
  bool Show(int index, const std::u16string& hint);
  // Adds the icon as `Show` does, on a thread of its own: the taskbar's
  // answer takes a while (under Wine 30-70 ms at a program's start), which
  // the caller need not wait for. `EndShow` waits for it and answers what
  // `Show` would have; every other call waits for it first.
  void BeginShow(int index, const std::u16string& hint);
  bool EndShow();
  // Removes the icon; failures are ignored.
  void Hide();
  bool Shown() {
    EndShow();
    return shown_;
  }
  // Changes picture and hint when they differ from what is shown.
  void Update(int index, const std::u16string& hint);
  // A balloon on the icon (2000 ms, the information icon).
  void ShowBalloon(const std::u16string& title, const std::u16string& text);
  // Removes a balloon that shows.
  void ClearBalloon();
  int Index() const { return index_; }
  const std::u16string& Hint() const { return hint_; }
  // The picture of a state, for the gallery.
  HICON Picture(int index) const { return icons_[size_t(index & 3)]; }

 private:
  NOTIFYICONDATAW Data(UINT flags) const;

  HWND owner_;
  UINT callbackMessage_;
  std::array<HICON, 4> icons_{};
  int index_ = 3;
  std::u16string hint_;
  bool shown_ = false;
  // While the icon is added on a thread of its own: the thread, the event
  // it sets when the taskbar has answered, and the answer.
  TJobThread adding_;
  HANDLE added_ = nullptr;
  std::atomic<bool> addedOk_{false};
};

}  // namespace qym
