// Whether a COM class can be created in-process on this machine.
#pragma once

#include <windows.h>

namespace qym {

// True when the class has a program id and its registered in-process server
// file ("InProcServer32", else "InProcServer") exists.
bool IsCOMClassInstalled(REFCLSID classId);

}  // namespace qym
