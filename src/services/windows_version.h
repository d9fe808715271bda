// The name of a Windows version as the program's reports show it
// ("Windows 10", "Windows Server 2019"), from the numbers the system
// reports (services/win32/system_info.h asks them).
#pragma once

#include <string>

namespace qym {

// The platform (1 the Windows 95 family, 2 the NT family), major and minor
// version, build number and whether it is a workstation system (not a
// server); "Unknown" for what it does not know.
std::string WindowsVersionName(unsigned platform, unsigned major, unsigned minor, unsigned build, bool workstation);

}  // namespace qym
