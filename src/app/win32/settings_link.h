// What the settings file needs of the system: the folders and the drive key
// it is read with, the language of the user's locale and the system's proxy.
#pragma once

#include <string>
#include <utility>

#include "app/settings_file.h"

namespace qym {

// The common and user data folders, the program's folder and drive key,
// the system code page and the time of this start.
TSettingsEnvironment ProgramSettingsEnvironment();
// The index of the library's language of the user's locale; 0 when the
// library has none of it.
int AutomaticLanguageIndex();
// Host and port of the system's Internet proxy ("ProxyPort" -1); empty and
// -1 when none is set.
std::pair<std::u16string, int> SystemProxy();

}  // namespace qym
