/*
 * Registers hotkeys for the main window and carries out the program actions they ask for. Connect
 * hands this object and its registrations to the phrase hotkeys and must come before the actions
 * can have an effect. Refused hotkeys gather in refused_ and are shown together once a posted
 * message returns through HandleMessage. Every register and unregister call is counted and timed
 * for the log.
 */
#include "app/win32/hotkey_window.h"

#include <cstdio>

#include "app/win32/typing_link.h"
#include "services/app_name.h"

namespace qym {

namespace {

// Shows the hotkeys the system refused, once the message that registered
// them is done (a phrase file may still be loading).
const UINT WM_HotkeysRefused = RegisterWindowMessageW(L"Quillorymatic.HotkeysRefused");

}  // namespace

// Counts each call with its time.
class TCallTimer {
 public:
  TCallTimer(int& calls, LONGLONG& ticks) : ticks_(ticks) {
    ++calls;
    QueryPerformanceCounter(&start_);
  }
  // Runs when the calling method returns, after its system call, so the span covers that call; raw
  // ticks are summed and converted only in Milliseconds.
  ~TCallTimer() {
    LARGE_INTEGER end;
    QueryPerformanceCounter(&end);
    ticks_ += end.QuadPart - start_.QuadPart;
  }

 private:
  LONGLONG& ticks_;
  LARGE_INTEGER start_;
};

bool TWindowHotkeys::RegisterHotKey(int id, unsigned modifiers, unsigned key) {
  TCallTimer timer(calls_, ticks_);
  // The leading `::` names the system's function; without it the name would mean this method.
  return ::RegisterHotKey(window_, id, modifiers, key) != FALSE;
}

bool TWindowHotkeys::UnregisterHotKey(int id) {
  TCallTimer timer(calls_, ticks_);
  return ::UnregisterHotKey(window_, id) != FALSE;
}

double TWindowHotkeys::Milliseconds() const {
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  // With 10,000,000 ticks a second, 30,000 ticks give 3.0 ms.
  return frequency.QuadPart ? double(ticks_) * 1000.0 / double(frequency.QuadPart) : 0;
}

TMainWindowHotkeys::TMainWindowHotkeys(HWND window, TMainLog& log)
    : window_(window), log_(log), system_(window), registrations_(system_, log) {
  registrations_.SetReport([this](TExShortcut, const std::u16string& text) {
    // Tested before the text is added, so only the first refusal posts: three refusals in a row
    // make one message and one box with three lines.
    if (refused_.empty()) PostMessageW(window_, WM_HotkeysRefused, 0, 0);
    refused_.push_back(text);
  });
}

void TMainWindowHotkeys::Connect(TPhraseHotkeys& hotkeys, TTypingLink& typing, TWindowActions actions) {
  // Only the address is kept, so the typing link must outlive its use here.
  typing_ = &typing;
  actions_ = std::move(actions);
  hotkeys.SetProgramActions(this, &typing, &registrations_);
}

void TMainWindowHotkeys::LogRegistrations() {
  char line[128];
  // The two numbers may differ, since the calls also include refused attempts and unregistrations.
  std::snprintf(line, sizeof line, "Hotkeys registered: %d (%d system calls in %.1f ms)", registrations_.Count(),
                system_.Calls(), system_.Milliseconds());
  log_.WriteLog(std::string_view(line), lcKeys, true);
}

bool TMainWindowHotkeys::HandleMessage(UINT msg) {
  if (msg != WM_HotkeysRefused) return false;
  ShowRefused();
  return true;
}

void TMainWindowHotkeys::ShowRefused() {
  if (refused_.empty()) return;
  std::u16string text = u"These hotkeys are used by another program and do nothing in " + AppName() + u":\r\n";
  for (const std::u16string& hotkey : refused_) text += u"\r\n" + hotkey;
  // Emptied before the box opens, because the box runs its own message loop: a refusal arriving
  // meanwhile starts a new list and posts its own message, where clearing afterwards would lose
  // it.
  refused_.clear();
  MessageBoxW(window_, reinterpret_cast<const wchar_t*>(text.c_str()),
              reinterpret_cast<const wchar_t*>(AppName().c_str()), MB_OK | MB_ICONWARNING | MB_SETFOREGROUND);
}

void TMainWindowHotkeys::ActivateTarget(int delayMs) {
  // Does nothing before Connect; the target is asked for at the moment of the call, not remembered
  // from an earlier one.
  if (typing_) typing_->TargetWindow().ActivateTargetWindow(typing_->Monitor().GetTargetWindow(), delayMs, true);
}

void TMainWindowHotkeys::NewPhraseFromSelection(THookSuspension* suspension) {
  if (commands_.newPhraseFromSelection) commands_.newPhraseFromSelection(suspension);
}

void TMainWindowHotkeys::OpenEditorAtLastItem() {
  // An action left empty by the caller of Connect is skipped, here and in the methods below.
  if (actions_.openEditorAtLastItem) actions_.openEditorAtLastItem();
}

void TMainWindowHotkeys::OpenSettings() {
  if (actions_.openSettings) actions_.openSettings();
}

// Switched off by hotkey as from the tray: the icon and its hint follow.
void TMainWindowHotkeys::SetDisabled(bool disabled) {
  if (actions_.setDisabled) actions_.setDisabled(disabled);
}

void TMainWindowHotkeys::PassHotkeyToEditor(TExShortcut shortcut) {
  // Logged ahead of the test, so the hotkey shows in the log even when no action takes it.
  log_.WriteLog(u"Hotkey for the window in front: " + ExShortcutToText(shortcut), lcKeys, true);
  if (actions_.passHotkey) actions_.passHotkey(shortcut);
}

}  // namespace qym
