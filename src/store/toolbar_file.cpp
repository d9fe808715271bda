#include "store/toolbar_file.h"

#include <charconv>
#include <vector>

#include "base/text_convert.h"
#include "services/file_facts.h"

namespace qym {
namespace {

std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

bool ReadInt(std::string_view s, int64_t& value) {
  s = Trimmed(s);
  if (s.empty()) return false;
  const char* end = s.data() + s.size();
  const auto [ptr, ec] = std::from_chars(s.data() + (s.front() == '+' ? 1 : 0), end, value);
  return ec == std::errc() && ptr == end;
}

int32_t ReadInt32(std::string_view s) {
  int64_t value = 0;
  return ReadInt(s, value) && value >= INT32_MIN && value <= INT32_MAX ? int32_t(value) : 0;
}

bool ReadBool(std::string_view s) {
  int64_t value = 0;
  if (ReadInt(s, value)) return value != 0;
  std::string lower(Trimmed(s));
  for (char& c : lower) c = char(c >= 'A' && c <= 'Z' ? c + 32 : c);
  return lower == "true";
}

}  // namespace

std::u16string ToolbarFileName(std::u16string_view description, int32_t number) {
  std::u16string name = MakeValidFileName(u"qymfloat_" + std::u16string(description) + u"_" +
                                          Widen(std::to_string(number)) + u".qft");
  // A name the program would not take back from a phrase file is no name
  // of its own: dots after a dot become "_".
  for (size_t at = name.find(u".."); at != std::u16string::npos; at = name.find(u"..", at)) name[at + 1] = u'_';
  return name;
}

bool IsBareToolbarFileName(std::u16string_view name) {
  // Dots inside a name ("qymfloat_More..._5.qft") stay in the folder; a
  // name of dots and blanks alone ("..") is a folder, and the system drops
  // a trailing dot or blank (".. ." is ".." again).
  if (name.empty() || name.find_first_of(u"\\/:") != std::u16string_view::npos) return false;
  return name.back() != u'.' && name.back() != u' ';
}

std::string ToolbarFileContent(const TToolbarPlace& place) {
  return std::to_string(place.X) + "\r\n" + std::to_string(place.Y) + "\r\n" + (place.Shown ? "-1" : "0") + "\r\n";
}

TToolbarPlace ParseToolbarFile(std::string_view content) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (start < content.size()) {
    size_t end = content.find('\n', start);
    if (end == std::string_view::npos) end = content.size();
    std::string_view line = content.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    start = end + 1;
  }
  TToolbarPlace place;
  if (lines.size() <= 2) return place;
  place.X = ReadInt32(lines[0]);
  place.Y = ReadInt32(lines[1]);
  place.Shown = ReadBool(lines[2]);
  return place;
}

}  // namespace qym
