/*
 * Builds texts for system error codes and raises them as EOSError, whose message joins the decimal
 * code and the WideSysErrorMessage text in UTF-8.
 */
#include "base/sys_error.h"

#include "base/base_errors.h"
#include "base/text_convert.h"

namespace qym {

std::u16string UnspecifiedErrorText(int code, std::u16string_view libName) {
  return u"Unspecified error (" + Widen(std::to_string(code)) + u") from " + std::u16string(libName) + u".";
}

std::u16string WideSysErrorMessage(int code) { return WideLibraryErrorMessage(u"system", nullptr, code); }

// The code is read before any message string is built.
void RaiseLastOSError() { RaiseLastOSError(LastOSError()); }

void RaiseLastOSError(int code) {
  throw EOSError(code, "System Error.  Code: " + std::to_string(code) + ".\r\n" +
                           WideStringToUTF8(WideSysErrorMessage(code)));
}

}  // namespace qym
