// The access-rights line of the file and folder frames, without windows:
// which language text tells who may change the item, and what goes into
// its "%s". The rows are tried in order; the first that fits wins.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qym {

class TQymPermissions;

struct TLineText {
  int Number = 0;
  std::u16string Argument;  // what replaces "%s"
  // Text 1020 names the lists that grant writing: texts 1021 (domains),
  // 1022 (groups), 1023 (users), joined by ", ".
  std::vector<int> Lists;
};

TLineText AccessLineText(const TQymPermissions& permissions, std::u16string_view userName);

// The line's text through the language texts.
std::u16string ComposeLineText(const TLineText& line, const std::function<std::u16string(int)>& text);

}  // namespace qym
