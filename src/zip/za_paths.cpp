/*
 * Turns path text into full paths and into the names stored in an archive, and removes folder
 * trees. ExpandFileName does the text work: it splits a path into root and rest, then rebuilds the
 * rest segment by segment. ResolvePath decides which folder a path is relative to before calling
 * it. StoredNameOf runs ResolvePath twice, for the base and then for the name, and cuts the result
 * to the chosen mode.
 */
#include "zip/za_paths.h"

#include <filesystem>
#include <system_error>
#include <vector>

#include "base/file_paths.h"
#include "base/file_system.h"
#include "base/native_path.h"
#include "base/wide_case.h"
#include "zip/za_files.h"

namespace qym::zip {
namespace {

namespace fs = std::filesystem;

bool IsSep(char16_t c) { return c == u'\\' || c == u'/'; }

// Empty segments are dropped, so leading or doubled backslashes leave no trace: "\a\\b\" gives a
// and b.
std::vector<std::u16string> Segments(std::u16string_view dir) {
  std::vector<std::u16string> out;
  size_t start = 0;
  while (start < dir.size()) {
    size_t end = dir.find(u'\\', start);
    if (end == std::u16string_view::npos) end = dir.size();
    if (end > start) out.emplace_back(dir.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

}  // namespace

// Empty text becomes "\", and a path ending in "/" still gains a "\".
std::u16string IncludeTrailingBackslash(std::u16string_view path) {
  std::u16string out(path);
  if (out.empty() || out.back() != u'\\') out += u'\\';
  return out;
}

std::u16string CurrentDirectory() {
  std::error_code ec;
  const fs::path p = fs::current_path(ec);
  return IncludeTrailingBackslash(ec ? std::u16string() : std::u16string(p.u16string()));
}

std::u16string ExpandFileName(std::u16string_view path, std::u16string_view currentDir) {
  std::u16string p(path);
  for (char16_t& c : p)
    if (c == u'/') c = u'\\';
  std::u16string cur = currentDir.empty() ? CurrentDirectory() : IncludeTrailingBackslash(currentDir);
  for (char16_t& c : cur)
    if (c == u'/') c = u'\\';

  std::u16string root;
  std::u16string rest;
  if (p.size() >= 2 && p[0] == u'\\' && p[1] == u'\\') {
    root = WideExtractFileDrive(p);
    rest = p.substr(root.size());
  } else if (p.size() >= 2 && p[1] == u':') {
    root = p.substr(0, 2);
    if (p.size() >= 3 && p[2] == u'\\') {
      rest = p.substr(2);
    } else if (WideSameText(root, WideExtractFileDrive(cur))) {
      // With "C:\work\" as the current folder, "C:a.txt" gives the rest "\work\a.txt".
      rest = cur.substr(2) + p.substr(2);  // drive-relative, on the current drive
    } else {
      // Only one current folder is known here, so "D:a.txt" seen from drive C: is taken from the
      // root of its own drive, as "D:\a.txt".
      rest = u"\\" + p.substr(2);
    }
  } else if (!p.empty() && p[0] == u'\\') {
    root = WideExtractFileDrive(cur);
    rest = p;
  } else {
    root = WideExtractFileDrive(cur);
    rest = cur.substr(root.size()) + p;
  }

  const bool trailing = !rest.empty() && rest.back() == u'\\';
  std::vector<std::u16string> kept;
  for (std::u16string& s : Segments(rest)) {
    if (s == u".") continue;
    if (s == u"..") {
      // At the root there is nothing left to drop, so "C:\..\x" stays on its drive as "C:\x".
      if (!kept.empty()) kept.pop_back();
      continue;
    }
    kept.push_back(std::move(s));
  }
  std::u16string out = root;
  for (const std::u16string& s : kept) out += u"\\" + s;
  // A path that resolves to the bare root still ends in a backslash, "C:\a\.." giving "C:\";
  // otherwise one is added just when the input ended in one.
  if (kept.empty() || trailing) out += u'\\';
  return out;
}

bool IsFloppyDrive(std::u16string_view path) {
  const std::u16string drive = WideUpperCase(WideExtractFileDrive(path));
  return drive == u"A:" || drive == u"B:";
}

std::u16string BaseDirectoryOf(std::u16string_view baseDir, std::u16string_view fallback) {
  return IncludeTrailingBackslash(baseDir.empty() ? fallback : baseDir);
}

// The root is the base with a trailing "\" (the current folder when the base
// is empty). A path with ":" or starting with "\\" stands as it is; another
// non-empty path is expanded, relative to the root unless it starts with
// "\". An empty path gives the base when it has ":", else the base itself
// when the root is no folder and the base is not empty, else the expanded
// root.
std::u16string ResolvePath(std::u16string_view base, std::u16string_view path, std::u16string_view currentDir) {
  const std::u16string cur = currentDir.empty() ? CurrentDirectory() : IncludeTrailingBackslash(currentDir);
  const std::u16string root = base.empty() ? cur : IncludeTrailingBackslash(base);
  if (!path.empty()) {
    if (path.find(u':') != std::u16string_view::npos || (path.size() >= 2 && path[0] == u'\\' && path[1] == u'\\'))
      return std::u16string(path);
    // The drive comes from the current folder, not from the base: with base "D:\x" and current
    // folder "C:\w", "\y" gives "C:\y".
    if (path[0] == u'\\') return ExpandFileName(path, cur);
    return ExpandFileName(path, root);
  }
  if (base.find(u':') != std::u16string_view::npos) return std::u16string(base);
  if (!WideDirectoryExists(root) && !base.empty()) return std::u16string(base);
  return ExpandFileName(root, cur);
}

std::u16string StoredNameOf(std::u16string_view name, std::u16string_view baseDir, TZAStorePathMode mode,
                        std::u16string_view currentDir) {
  const std::u16string cur = currentDir.empty() ? CurrentDirectory() : IncludeTrailingBackslash(currentDir);
  const std::u16string base = ResolvePath(baseDir, {}, cur);
  std::u16string full = ResolvePath(base, name, cur);
  // One trailing separator goes, so that a folder given as "docs\" still has a last part for
  // spNoPath to take.
  if (!full.empty() && IsSep(full.back())) full.pop_back();
  if (!full.empty() && full.back() == u'.') full.pop_back();

  std::u16string s;
  switch (mode) {
    case TZAStorePathMode::spNoPath:
      s = WideExtractFileName(full);
      break;
    case TZAStorePathMode::spRelativePath:
      s = WideExtractRelativePath(IncludeTrailingBackslash(base), full);
      // A name outside the base falls back to its full path: base "C:\data" and "C:\other\b.txt"
      // give "..\other\b.txt" first, and "other/b.txt" in the end.
      if (s.find(u"..\\") != std::u16string::npos || s.find(u"../") != std::u16string::npos) s = full;
      break;
    case TZAStorePathMode::spFullPath:
      s = full;
      break;
    case TZAStorePathMode::spFullPathWithDrive:
      // ResolvePath returns a name with ":" untouched, so its "." and ".." segments are still to
      // be resolved here.
      s = ExpandFileName(full, cur);
      break;
  }
  if (mode != TZAStorePathMode::spFullPathWithDrive) {
    const size_t colon = s.find(u':');
    if (colon != std::u16string::npos) {
      s.erase(0, colon + 1);
    } else if (s.size() >= 2 && IsSep(s[0]) && IsSep(s[1])) {
      size_t i = 2;
      while (i < s.size() && !IsSep(s[i])) ++i;  // the server name
      // The server name goes but the share stays: "\\srv\share\f" becomes "share\f". A bare
      // "\\srv" leaves an empty name.
      s.erase(0, std::min(i + 1, s.size()));
    }
    if (!s.empty() && IsSep(s[0])) s.erase(0, 1);
  }
  for (char16_t& c : s)
    if (c == u'\\') c = u'/';
  return s;
}

bool RemoveDirectoryTree(std::u16string_view path) {
  if (!WideDirectoryExists(path)) return false;
  const std::u16string folder = IncludeTrailingBackslash(path);
  TZASearchRecW rec;
  std::vector<std::u16string> subfolders;
  // Hidden and system folders are asked for as well, since one passed over would keep its parent
  // from being removed.
  for (bool found = FindFirst(folder + u"*", faDirectory | faHidden | faSysFile, rec); found; found = FindNext(rec)) {
    if (!(rec.Attr & faDirectory)) continue;
    const std::u16string sub = folder + rec.Name;
    std::error_code ec;
    // A link to a folder elsewhere is not part of the tree.
    if (fs::is_symlink(NativePath(sub), ec)) continue;
    subfolders.push_back(sub);
  }
  FindClose(rec);
  // The results are not looked at: a subfolder that stays makes the removal of its parent fail,
  // and the check at the end reports that.
  for (const std::u16string& sub : subfolders) RemoveDirectoryTree(sub);
  std::error_code ec;
  const fs::path dir = NativePath(path);
  fs::remove(dir, ec);  // fails, and the folder stays, while files remain
  return !fs::exists(dir, ec);
}

}  // namespace qym::zip
