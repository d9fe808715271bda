// The folders the program works in, set once at start from the system and
// the settings, and read everywhere a file goes: the common and the
// user's application data, the desktop, the documents, the system's
// temporary folder and the program's own temporary folder within it.
// Each is one process-wide value, held here so that the layers below the
// program's start need not be handed them.
#pragma once

#include <string>

namespace qym {

std::u16string& CommonDataDir();
std::u16string& UserDataDir();
std::u16string& DesktopDir();
std::u16string& DocumentsDir();
std::u16string& TempDir();
std::u16string& ProgramTempDir();

}  // namespace qym
