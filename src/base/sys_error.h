// System error codes and their texts.
#pragma once

#include <string>
#include <string_view>

namespace qym {

// The calling thread's last error code (GetLastError; errno in the portable
// build).
int LastOSError();
// Sets the error LastOSError() reads (what a failing system call leaves).
void SetLastOSError(int code);

// The system's text for `code` from `module` (a module handle, or null for
// the system's own texts), trimmed of blanks and control characters; when the
// system has none, "Unspecified error (%d) from %s." with `code` and
// `libName`. Never fails. The portable build has no message tables and
// always gives the "Unspecified error" text.
std::u16string WideLibraryErrorMessage(std::u16string_view libName, void* module, int code);

// WideLibraryErrorMessage(u"system", nullptr, code).
std::u16string WideSysErrorMessage(int code);

// Raises EOSError for `code` (by default the last error code).
[[noreturn]] void RaiseLastOSError();
[[noreturn]] void RaiseLastOSError(int code);

// Returns `value` when it is not zero; zero raises EOSError for the calling
// thread's last error code.
template <typename T>
T CheckWin32Result(T value) {
  if (!value) RaiseLastOSError();
  return value;
}

// The "Unspecified error (%d) from %s." text.
std::u16string UnspecifiedErrorText(int code, std::u16string_view libName);

}  // namespace qym
