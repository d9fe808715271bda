// Character classes from the system, in the thread locale.
#include <windows.h>

#include "base/char_class.h"
#include "base/sys_error.h"

namespace qym {

unsigned WideCharType1(char16_t c) {
  WORD type = 0;
  const wchar_t ch = static_cast<wchar_t>(c);
  if (!GetStringTypeExW(GetThreadLocale(), CT_CTYPE1, &ch, 1, &type)) RaiseLastOSError();
  return type;
}

}  // namespace qym
