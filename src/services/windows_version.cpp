/*
 * Names a system by exact tests on its numbers, from platform to major and minor version and, for
 * 10.0, to the build. What no test matches ends as "Unknown".
 */
#include "services/windows_version.h"

namespace qym {

std::string WindowsVersionName(unsigned platform, unsigned major, unsigned minor, unsigned build,
                               bool workstation) {
  if (platform == 1) {
    if (major == 4 && minor == 0) return "Windows 95";
    if (major == 4 && minor == 10) return "Windows 98";
    if (major == 4 && minor == 90) return "Windows ME";
    return "Unknown";
  }
  if (platform != 2) return "Unknown";
  if (major == 3 && minor == 51) return "Windows NT 3.51";
  if (major == 4 && minor == 0) return "Windows NT 4.0";
  if (major == 5 && minor == 0) return "Windows 2000";
  // Must follow the 5.0 test: it takes whatever other minor comes with major 5, such as 5.1 and
  // 5.2.
  if (major == 5) return "Windows XP or .NET server";
  if (major == 6) {
    switch (minor) {
      case 0: return workstation ? "Windows Vista" : "Windows Server 2008";
      case 1: return workstation ? "Windows 7" : "Windows Server 2008 R2";
      case 2: return workstation ? "Windows 8" : "Windows Server 2012";
      case 3: return workstation ? "Windows 8.1" : "Windows Server 2012 R2";
      default: return "Unknown";
    }
  }
  if (major == 10 && minor == 0) {
    // Windows 11 and the later servers still report 10.0: the build tells.
    if (workstation) return build >= 22000 ? "Windows 11" : "Windows 10";
    // The first bound that fits wins, so they run from highest to lowest: build 20348 fails 26100
    // and gives 2022, while 17762 fails all three and gives 2016.
    if (build >= 26100) return "Windows Server 2025";
    if (build >= 20348) return "Windows Server 2022";
    if (build >= 17763) return "Windows Server 2019";
    return "Windows Server 2016";
  }
  return "Unknown";
}

}  // namespace qym
