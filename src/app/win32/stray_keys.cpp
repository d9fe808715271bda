#include "app/win32/stray_keys.h"

#include "services/program_messages.h"

namespace qym {

namespace {

// The hook procedure's object: one user-interface thread, one object.
TStrayKeys* current = nullptr;

bool IsKeyMessage(UINT message) {
  return message == WM_KEYDOWN || message == WM_KEYUP || message == WM_SYSKEYDOWN || message == WM_SYSKEYUP;
}

}  // namespace

TStrayKeys::TStrayKeys() : thread_(GetCurrentThreadId()) { current = this; }

TStrayKeys::~TStrayKeys() {
  Hook(false);
  if (current == this) current = nullptr;
}

void TStrayKeys::Hook(bool on) {
  // Only while armed: a message hook costs every message the thread takes
  // (under Wine three round trips to its server each).
  if (on && !hook_) hook_ = SetWindowsHookExW(WH_GETMESSAGE, &GetMessageProc, nullptr, thread_);
  if (!on && hook_) {
    UnhookWindowsHookEx(hook_);
    hook_ = nullptr;
  }
}

LRESULT CALLBACK TStrayKeys::GetMessageProc(int code, WPARAM wParam, LPARAM lParam) {
  // Only the messages taken off the queue: a look at one that stays there
  // comes back when it is taken.
  if (code == HC_ACTION && wParam == PM_REMOVE && current && current->keeping_)
    current->Take(*reinterpret_cast<MSG*>(lParam));
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

void TStrayKeys::Take(MSG& msg) {
  if (!IsKeyMessage(msg.message) || static_cast<unsigned long long>(GetMessageExtraInfo()) != kOwnInputExtraInfo) return;
  INPUT in{};
  in.type = INPUT_KEYBOARD;
  const bool up = msg.message == WM_KEYUP || msg.message == WM_SYSKEYUP;
  if (msg.wParam == VK_PACKET) {
    // A character sent as such: the character is the high word.
    in.ki.wScan = HIWORD(msg.lParam);
    in.ki.dwFlags = KEYEVENTF_UNICODE;
  } else {
    in.ki.wVk = static_cast<WORD>(msg.wParam);
    in.ki.wScan = static_cast<WORD>((msg.lParam >> 16) & 0xFF);
    if (msg.lParam & (1 << 24)) in.ki.dwFlags |= KEYEVENTF_EXTENDEDKEY;
  }
  if (up) in.ki.dwFlags |= KEYEVENTF_KEYUP;
  in.ki.dwExtraInfo = static_cast<ULONG_PTR>(kOwnInputExtraInfo);
  kept_.push_back(in);
  // No window of the program sees it.
  msg.message = WM_NULL;
}

void TStrayKeys::Keep(bool keep) {
  keeping_ = keep;
  Hook(keep);
  if (!keep) kept_.clear();
}

void TStrayKeys::Resend() {
  keeping_ = false;
  Hook(false);
  std::vector<INPUT> keys;
  keys.swap(kept_);
  for (INPUT& in : keys) SendInput(1, &in, sizeof in);
}

}  // namespace qym
