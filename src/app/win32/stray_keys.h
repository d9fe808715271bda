// Keys of an output that reach the program instead of the target.
//
// A key the program sends is taken by the window in front when the target
// program reads it, not when it is sent: keys the target has not read yet
// when a window of the running phrase (a question) comes to the front go
// to that window. While it is armed (and only then: a message hook costs
// every message the thread takes), a message hook of the user-interface
// thread takes every key message of the program's own input (its extra
// information `kOwnInputExtraInfo`) out of the program's windows before
// any of them sees it, and keeps it; once the target is in front again
// the kept keys are sent again, in the order they came, so that the target
// gets them where they belong: before the rest of the output.
#pragma once

#include <windows.h>

#include <vector>

namespace qym {

class TStrayKeys {
 public:
  // For the calling thread's messages (the user-interface thread's).
  TStrayKeys();
  ~TStrayKeys();
  TStrayKeys(const TStrayKeys&) = delete;
  TStrayKeys& operator=(const TStrayKeys&) = delete;

  // Keeps the output's keys that reach the program from now on; disarmed,
  // what was kept is forgotten.
  void Keep(bool keep);
  bool Keeping() const { return keeping_; }
  size_t Kept() const { return kept_.size(); }
  // Sends the kept keys again and stops keeping.
  void Resend();

 private:
  static LRESULT CALLBACK GetMessageProc(int code, WPARAM wParam, LPARAM lParam);
  void Take(MSG& msg);
  // Sets or removes the message hook.
  void Hook(bool on);

  DWORD thread_;
  HHOOK hook_ = nullptr;
  bool keeping_ = false;
  std::vector<INPUT> kept_;
};

}  // namespace qym
