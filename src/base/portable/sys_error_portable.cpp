// Error codes without the system's message tables.
#include <cerrno>

#include "base/sys_error.h"

namespace qym {

int LastOSError() { return errno; }

void SetLastOSError(int code) { errno = code; }

std::u16string WideLibraryErrorMessage(std::u16string_view libName, void*, int code) {
  return UnspecifiedErrorText(code, libName);
}

}  // namespace qym
