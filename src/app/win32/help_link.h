// The application's help in the program: a topic keyword opens the manual
// installed beside the program ("docs6\<language>\manual.htm") at that
// topic through the shell, as the system opens web pages, and, when the
// manual is not there, the online manual at the same topic. A page that
// cannot be opened is told in a message box with its address: a help
// request never ends in nothing.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace qym {

// What a help request opened: the address, and whether it is the
// installed manual.
struct THelpOpening {
  std::u16string Address;
  bool Installed = false;
  bool Opened = false;
};

// Opens the manual of the interface language at `keyword` (`programDir`
// ends in "\"); `owner` owns the message box of a failure.
THelpOpening OpenManual(HWND owner, std::u16string_view programDir, std::u16string_view languageHex,
                        std::u16string_view keyword);

}  // namespace qym
