/*
 * Converts strings between the program's form and the one the system's file dialogs use. Three
 * functions prepare what goes in, and ParseDialogFiles takes the filled buffer apart. They share
 * no state and need no order of calls.
 */
#include "controls/unicode/file_dialog_rules.h"

#include <algorithm>

#include "base/file_paths.h"
#include "base/wide_strings.h"

namespace qym {

std::u16string BuildDialogFilter(std::u16string_view filter) {
  if (filter.empty()) return {};
  std::u16string built(filter);
  std::replace(built.begin(), built.end(), u'|', u'\0');
  // "A|*.a" becomes A, zero, *.a, zero, zero: the double zero ends the system's list.
  built.append(2, u'\0');
  return built;
}

std::u16string NormalizeInitialDir(std::u16string_view dir) {
  // The size test keeps a lone "\" whole.
  if (dir.size() > 1 && dir.back() == u'\\' && dir[dir.size() - 2] != u':') dir.remove_suffix(1);
  return std::u16string(dir);
}

std::u16string DialogDefaultExt(std::u16string_view defaultExt, std::u16string_view fileName, bool explorerStyle) {
  if (!defaultExt.empty() || explorerStyle) return std::u16string(defaultExt);
  std::u16string ext = WideExtractFileExt(fileName);
  if (!ext.empty()) ext.erase(0, 1);
  return ext;
}

namespace {

// A name that is a path of its own: "\..." or "C:\...".
bool IsAbsolutePart(std::u16string_view part) {
  // The drive form needs four units: "C:\a" counts, a bare "C:\" does not.
  return (!part.empty() && part[0] == u'\\') || (part.size() >= 4 && part[1] == u':' && part[2] == u'\\');
}

}  // namespace

std::vector<std::u16string> ParseDialogFiles(std::u16string_view buffer, bool multiSelect, bool oldStyle) {
  if (!multiSelect) return {std::u16string(buffer.substr(0, buffer.find(u'\0')))};
  const char16_t separator = oldStyle ? u' ' : u'\0';
  const std::vector<std::u16string> parts = WideExtractStringArray(buffer, separator);
  if (parts.empty()) return {std::u16string()};
  if (parts.size() == 1) return parts;
  std::u16string folder = parts[0];
  // A root such as "C:\" already ends in a backslash and gets no second one.
  if (folder.empty() || folder.back() != u'\\') folder += u'\\';
  std::vector<std::u16string> files;
  for (size_t i = 1; i < parts.size(); ++i) files.push_back(IsAbsolutePart(parts[i]) ? parts[i] : folder + parts[i]);
  return files;
}

}  // namespace qym
