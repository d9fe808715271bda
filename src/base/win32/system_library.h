// A library of the system that the program loads when it first calls one
// of its functions, not when the process starts.
//
// Every library a program imports is mapped and started before its first
// line runs, together with the libraries it imports in turn (on Wine a
// common-dialog library brings the printer spooler and its interface, a
// sound library the audio compression manager...), at every start. The
// functions the program needs only at a user's request (a file dialog, a
// sound, a network connection, a picture drawn with transparency, a
// certificate check) are therefore reached through a table of their
// addresses that the library of their own file fills at its first use:
//
//   const TCommonDialogCalls& calls = CommonDialogCalls();   // loads once
//   calls.GetOpenFileNameW(&request);
//
// The library is taken from the system folder only, loaded once for the
// process and never freed, so a table's addresses stay valid for the
// threads that read them. A library or a function that is missing is an
// ESystemLibraryMissing that names it and says why; each caller turns it
// into what its user meets (a message, a silent sound, a refused
// connection).
#pragma once

#include <windows.h>

#include <mutex>
#include <string>

#include "base/error.h"

namespace qym {

class ESystemLibraryMissing : public Error {
 public:
  using Error::Error;
};

class TSystemLibrary {
 public:
  // `file` is the library's file name ("comdlg32.dll"); nothing is loaded yet.
  explicit TSystemLibrary(const wchar_t* file) : file_(file) {}
  TSystemLibrary(const TSystemLibrary&) = delete;
  TSystemLibrary& operator=(const TSystemLibrary&) = delete;

  // The function's address as a pointer of type F (decltype(&Function));
  // the library is loaded at the first call. Throws ESystemLibraryMissing
  // when the library cannot be loaded or has no such function.
  template <class F>
  F Function(const char* name) {
    return reinterpret_cast<F>(reinterpret_cast<void*>(Address(name)));
  }

  // The loaded library, or null when it cannot be loaded (loads it at the
  // first call).
  HMODULE Module();

 private:
  FARPROC Address(const char* name);

  const wchar_t* file_;
  std::once_flag once_;
  HMODULE module_ = nullptr;
  DWORD loadError_ = 0;
};

}  // namespace qym
