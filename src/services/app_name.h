// The application name: titles windows and replaces "%appname%" in texts.
#pragma once

#include <string_view>

#include "base/text_convert.h"

namespace qym {

// Process-wide; "Quillorymatic" until start-up reads "prglabel.txt".
std::u16string& AppName();

// The name from the contents of "prglabel.txt": its first line, trimmed of
// its line break; UTF-8 when the text carries a byte order mark, else 8-bit
// text in `codePage`. Empty text gives the product name.
std::u16string AppNameFromLabel(std::string_view fileBytes, unsigned codePage);

}  // namespace qym
