/*
 * Loads a system library at first need and looks up its functions. Address goes through Module,
 * which makes one load attempt for the object's lifetime.
 */
#include "base/win32/system_library.h"

#include "base/sys_error.h"
#include "base/text_convert.h"

namespace qym {
namespace {

// Makes a file name fit for a narrow message: code units from 0x80 up become '?'.
std::string Narrow(const wchar_t* text) {
  std::string out;
  for (; *text; ++text) out += *text < 0x80 ? char(*text) : '?';
  return out;
}

}  // namespace

HMODULE TSystemLibrary::Module() {
  // A failed load also uses up the flag, so later calls report the stored error without trying
  // again.
  std::call_once(once_, [this] {
    module_ = LoadLibraryExW(file_, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    // A system without the search flags refuses them: the plain load then
    // follows the system's search order.
    if (!module_ && GetLastError() == ERROR_INVALID_PARAMETER) module_ = LoadLibraryW(file_);
    if (!module_) loadError_ = GetLastError();
  });
  return module_;
}

FARPROC TSystemLibrary::Address(const char* name) {
  HMODULE module = Module();
  if (!module)
    throw ESystemLibraryMissing("the system library " + Narrow(file_) + " could not be loaded: " +
                                WideStringToUTF8(WideSysErrorMessage(int(loadError_))));
  FARPROC address = GetProcAddress(module, name);
  if (!address) throw ESystemLibraryMissing("the system library " + Narrow(file_) + " has no function " + name);
  return address;
}

}  // namespace qym
