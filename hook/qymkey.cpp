// qymkey.dll: reports what the user types in other programs to the main
// window through posted messages. The program imports SetHook,
// SetOutputTarget, SetQuestion and AltGrRead and otherwise talks to the hook thread
// through thread messages.
#include <windows.h>

#include <memory>
#include <new>

#include "hook_thread.h"

namespace {

using qym::hook::HookThread;

// The one hook thread of the process.
SRWLOCK threadLock = SRWLOCK_INIT;
HANDLE runningThread = nullptr;
DWORD runningThreadId = 0;
HWND runningWindow = nullptr;

struct StartRequest {
  HWND window;
  HMODULE module;  // a reference to this library, given to the thread
  HANDLE ready;
  bool installed = false;
};

DWORD WINAPI HookThreadMain(LPVOID param) {
  auto* request = static_cast<StartRequest*>(param);
  const HMODULE module = request->module;
  // The queue exists before SetHook hands out the thread's id.
  MSG msg;
  PeekMessageW(&msg, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
  std::unique_ptr<HookThread> hook(new (std::nothrow) HookThread(request->window));
  const bool installed = hook && hook->Install();
  request->installed = installed;
  SetEvent(request->ready);  // the request belongs to SetHook again
  if (installed) hook->Run();
  hook.reset();
  // The library stays loaded until its last code has run.
  FreeLibraryAndExitThread(module, 0);
  return 0;
}

}  // namespace

// Installs the keyboard and mouse hooks on a new thread that reports to
// `window`; returns that thread's id, 0 on failure. While the thread runs
// (until it gets WM_QUIT) a call for the same window returns its id again
// and a call for another window fails.
extern "C" DWORD WINAPI SetHook(HWND window) {
  if (!window || !IsWindow(window)) return 0;
  AcquireSRWLockExclusive(&threadLock);
  DWORD result = 0;
  if (runningThread && WaitForSingleObject(runningThread, 0) == WAIT_TIMEOUT) {
    result = window == runningWindow ? runningThreadId : 0;
    ReleaseSRWLockExclusive(&threadLock);
    return result;
  }
  if (runningThread) {
    CloseHandle(runningThread);
    runningThread = nullptr;
    runningThreadId = 0;
    runningWindow = nullptr;
  }
  HMODULE module = nullptr;
  StartRequest request{window, nullptr, CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  if (request.ready &&
      GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(&SetHook), &module)) {
    request.module = module;
    DWORD id = 0;
    HANDLE thread = CreateThread(nullptr, 0, &HookThreadMain, &request, 0, &id);
    if (thread) {
      HANDLE waits[2] = {request.ready, thread};
      WaitForMultipleObjects(2, waits, FALSE, INFINITE);
      if (WaitForSingleObject(request.ready, 0) == WAIT_OBJECT_0 && request.installed) {
        runningThread = thread;
        runningThreadId = id;
        runningWindow = window;
        result = id;
      } else {
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
      }
    } else {
      FreeLibrary(module);
    }
  }
  if (request.ready) CloseHandle(request.ready);
  ReleaseSRWLockExclusive(&threadLock);
  return result;
}

// The window the program's running output types into, and the output's
// number (0: none): the hook keeps the output's keys from windows of other
// programs the user goes to meanwhile.
extern "C" void WINAPI SetOutputTarget(HWND target, DWORD output) {
  HookThread::SetOutputTarget(target, static_cast<std::uint16_t>(output));
}

// The program begins to ask a question of an output (TRUE) or ends it:
// keys typed on through its appearance wait for the target.
extern "C" void WINAPI SetQuestion(BOOL asking) { HookThread::SetQuestion(asking != FALSE); }

// Whether the window in front may read keys with X's AltGr: the keyboard
// has X's AltGr key. The program's output then types its characters as
// such, not by their keys.
extern "C" BOOL WINAPI AltGrRead() { return HookThread::AltGrRead() ? TRUE : FALSE; }

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
