/*
 * Cuts Windows file names apart and joins them as text, without looking at the disk. The path,
 * name and extension functions rest on WideLastDelimiter, used here as one past the index of the
 * last delimiter, with 0 for none. The relative path builds on them: it compares the drives,
 * splits both folder parts and joins what differs.
 */
#include "base/file_paths.h"

#include <vector>

#include "base/wide_case.h"
#include "base/wide_strings.h"

namespace qym {

std::u16string WideExtractFilePath(std::u16string_view fileName) {
  return std::u16string(fileName.substr(0, WideLastDelimiter(u"\\:", fileName)));
}

std::u16string WideExtractFileName(std::u16string_view fileName) {
  return std::u16string(fileName.substr(WideLastDelimiter(u"\\:", fileName)));
}

std::u16string WideExtractFileExt(std::u16string_view fileName) {
  const size_t i = WideLastDelimiter(u".\\:", fileName);
  if (i > 0 && fileName[i - 1] == u'.') return std::u16string(fileName.substr(i - 1));
  return {};
}

std::u16string WideChangeFileExt(std::u16string_view fileName, std::u16string_view extension) {
  size_t i = WideLastDelimiter(u".\\:", fileName);
  // Without an extension, i - 1 becomes the full length, so the whole name is kept.
  if (i == 0 || fileName[i - 1] != u'.') i = fileName.size() + 1;
  std::u16string out(fileName.substr(0, i - 1));
  out.append(extension);
  return out;
}

std::u16string WideExtractFileDrive(std::u16string_view fileName) {
  if (fileName.size() >= 2 && fileName[1] == u':') return std::u16string(fileName.substr(0, 2));
  if (fileName.size() >= 2 && fileName[0] == u'\\' && fileName[1] == u'\\') {
    // Skip the server name, then the share name.
    size_t i = fileName.find(u'\\', 2);
    // Searching on from npos + 1, which is 0, would find the leading backslash and give an empty
    // drive.
    if (i != std::u16string_view::npos) i = fileName.find(u'\\', i + 1);
    return std::u16string(fileName.substr(0, i));
  }
  return {};
}

namespace {

// The views point into the text behind `path`, which must outlive them. A closing backslash yields
// an empty last part: "\a\b\" gives "", "a", "b", "".
std::vector<std::u16string_view> SplitFolders(std::u16string_view path) {
  std::vector<std::u16string_view> parts;
  size_t begin = 0;
  for (size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == u'\\') {
      parts.push_back(path.substr(begin, i - begin));
      begin = i + 1;
    }
  }
  return parts;
}

// The folder part of `name` less its drive (a network name without a folder
// has none).
std::u16string PathWithoutDrive(std::u16string_view name, size_t driveLength) {
  const std::u16string path = WideExtractFilePath(name);
  // For "\\server\share" the path "\\server\" is shorter than the drive, and substr would throw.
  return driveLength < path.size() ? path.substr(driveLength) : std::u16string();
}

}  // namespace

std::u16string WideExtractRelativePath(std::u16string_view baseName, std::u16string_view destName) {
  const std::u16string baseDrive = WideExtractFileDrive(baseName);
  const std::u16string destDrive = WideExtractFileDrive(destName);
  if (!WideSameText(baseDrive, destDrive)) return std::u16string(destName);
  const std::u16string basePath = PathWithoutDrive(baseName, baseDrive.size());
  const std::u16string destPath = PathWithoutDrive(destName, destDrive.size());
  const auto base = SplitFolders(basePath);
  const auto dest = SplitFolders(destPath);
  // From "C:\a\b\x" to "C:\a\c\file2", k stops at 2, one "..\" is written, and "..\c\file2"
  // results.
  size_t k = 0;
  while (k < base.size() && k < dest.size() && WideSameText(base[k], dest[k])) ++k;
  std::u16string out;
  // One level up for every base folder below the first differing one.
  for (size_t i = k + 1; i < base.size(); ++i) out += u"..\\";
  if (k < dest.size()) {
    // Empty when the target folder lies above the base folder, as "\a\" against "\a\b\"; a
    // backslash here would be a stray one.
    if (!dest[k].empty()) {
      out += dest[k];
      out += u'\\';
    }
    for (size_t i = k + 1; i < dest.size(); ++i) {
      out += dest[i];
      if (i + 1 < dest.size()) out += u'\\';
    }
  }
  out += WideExtractFileName(destName);
  return out;
}

}  // namespace qym
