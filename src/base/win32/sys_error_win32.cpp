// Error texts from the system's message tables.
#include <windows.h>

#include "base/sys_error.h"
#include "base/wide_strings.h"

namespace qym {

int LastOSError() { return static_cast<int>(GetLastError()); }

void SetLastOSError(int code) { SetLastError(static_cast<DWORD>(code)); }

// With a module given, its message table is searched before the system's. When no message is found
// or it does not fit in 256 units, n is 0, the text is empty and UnspecifiedErrorText answers
// instead.
std::u16string WideLibraryErrorMessage(std::u16string_view libName, void* module, int code) {
  DWORD flags = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ARGUMENT_ARRAY;
  if (module != nullptr) flags |= FORMAT_MESSAGE_FROM_HMODULE;
  wchar_t buffer[256];
  const DWORD n = FormatMessageW(flags, module, static_cast<DWORD>(code), 0, buffer, 256, nullptr);
  std::u16string text(reinterpret_cast<const char16_t*>(buffer), n);
  // System messages usually end in a line break, which the trim removes.
  const std::u16string_view trimmed = WideTrim(text);
  if (trimmed.empty()) return UnspecifiedErrorText(code, libName);
  return std::u16string(trimmed);
}

}  // namespace qym
