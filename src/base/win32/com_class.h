// Whether a COM class can be created in-process on this machine.
#pragma once

#include <windows.h>

#include <string>

namespace qym {

// True when the class has a program id and its registered in-process server
// file ("InProcServer32", else "InProcServer") exists.
bool IsCOMClassInstalled(REFCLSID classId);

// The class's program id in lower case ("word.document.12"); empty when it
// has none.
std::u16string ProgIdOfClass(REFCLSID classId);

}  // namespace qym
