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

std::vector<WideString> Segments(WideStringView dir) {
  std::vector<WideString> out;
  size_t start = 0;
  while (start < dir.size()) {
    size_t end = dir.find(u'\\', start);
    if (end == WideStringView::npos) end = dir.size();
    if (end > start) out.emplace_back(dir.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

}  // namespace

WideString IncludeTrailingBackslash(WideStringView path) {
  WideString out(path);
  if (out.empty() || out.back() != u'\\') out += u'\\';
  return out;
}

WideString CurrentDirectory() {
  std::error_code ec;
  const fs::path p = fs::current_path(ec);
  return IncludeTrailingBackslash(ec ? WideString() : WideString(p.u16string()));
}

WideString ExpandFileName(WideStringView path, WideStringView currentDir) {
  WideString p(path);
  for (char16_t& c : p)
    if (c == u'/') c = u'\\';
  WideString cur = currentDir.empty() ? CurrentDirectory() : IncludeTrailingBackslash(currentDir);
  for (char16_t& c : cur)
    if (c == u'/') c = u'\\';

  WideString root;
  WideString rest;
  if (p.size() >= 2 && p[0] == u'\\' && p[1] == u'\\') {
    root = WideExtractFileDrive(p);
    rest = p.substr(root.size());
  } else if (p.size() >= 2 && p[1] == u':') {
    root = p.substr(0, 2);
    if (p.size() >= 3 && p[2] == u'\\') {
      rest = p.substr(2);
    } else if (WideSameText(root, WideExtractFileDrive(cur))) {
      rest = cur.substr(2) + p.substr(2);  // drive-relative, on the current drive
    } else {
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
  std::vector<WideString> kept;
  for (WideString& s : Segments(rest)) {
    if (s == u".") continue;
    if (s == u"..") {
      if (!kept.empty()) kept.pop_back();
      continue;
    }
    kept.push_back(std::move(s));
  }
  WideString out = root;
  for (const WideString& s : kept) out += u"\\" + s;
  if (kept.empty() || trailing) out += u'\\';
  return out;
}

bool IsFloppyDrive(WideStringView path) {
  const WideString drive = WideUpperCase(WideExtractFileDrive(path));
  return drive == u"A:" || drive == u"B:";
}

WideString BaseDirectoryOf(WideStringView baseDir, WideStringView fallback) {
  return IncludeTrailingBackslash(baseDir.empty() ? fallback : baseDir);
}

// The root is the base with a trailing "\" (the current folder when the base
// is empty). A path with ":" or starting with "\\" stands as it is; another
// non-empty path is expanded, relative to the root unless it starts with
// "\". An empty path gives the base when it has ":", else the base itself
// when the root is no folder and the base is not empty, else the expanded
// root.
WideString ResolvePath(WideStringView base, WideStringView path, WideStringView currentDir) {
  const WideString cur = currentDir.empty() ? CurrentDirectory() : IncludeTrailingBackslash(currentDir);
  const WideString root = base.empty() ? cur : IncludeTrailingBackslash(base);
  if (!path.empty()) {
    if (path.find(u':') != WideStringView::npos || (path.size() >= 2 && path[0] == u'\\' && path[1] == u'\\'))
      return WideString(path);
    if (path[0] == u'\\') return ExpandFileName(path, cur);
    return ExpandFileName(path, root);
  }
  if (base.find(u':') != WideStringView::npos) return WideString(base);
  if (!WideDirectoryExists(root) && !base.empty()) return WideString(base);
  return ExpandFileName(root, cur);
}

WideString StoredNameOf(WideStringView name, WideStringView baseDir, TZAStorePathMode mode,
                        WideStringView currentDir) {
  const WideString cur = currentDir.empty() ? CurrentDirectory() : IncludeTrailingBackslash(currentDir);
  const WideString base = ResolvePath(baseDir, {}, cur);
  WideString full = ResolvePath(base, name, cur);
  if (!full.empty() && IsSep(full.back())) full.pop_back();
  if (!full.empty() && full.back() == u'.') full.pop_back();

  WideString s;
  switch (mode) {
    case TZAStorePathMode::spNoPath:
      s = WideExtractFileName(full);
      break;
    case TZAStorePathMode::spRelativePath:
      s = WideExtractRelativePath(IncludeTrailingBackslash(base), full);
      if (s.find(u"..\\") != WideString::npos || s.find(u"../") != WideString::npos) s = full;
      break;
    case TZAStorePathMode::spFullPath:
      s = full;
      break;
    case TZAStorePathMode::spFullPathWithDrive:
      s = ExpandFileName(full, cur);
      break;
  }
  if (mode != TZAStorePathMode::spFullPathWithDrive) {
    const size_t colon = s.find(u':');
    if (colon != WideString::npos) {
      s.erase(0, colon + 1);
    } else if (s.size() >= 2 && IsSep(s[0]) && IsSep(s[1])) {
      size_t i = 2;
      while (i < s.size() && !IsSep(s[i])) ++i;  // the server name
      s.erase(0, std::min(i + 1, s.size()));
    }
    if (!s.empty() && IsSep(s[0])) s.erase(0, 1);
  }
  for (char16_t& c : s)
    if (c == u'\\') c = u'/';
  return s;
}

bool RemoveDirectoryTree(WideStringView path) {
  if (!WideDirectoryExists(path)) return false;
  const WideString folder = IncludeTrailingBackslash(path);
  TZASearchRecW rec;
  std::vector<WideString> subfolders;
  for (bool found = FindFirst(folder + u"*", faDirectory | faHidden | faSysFile, rec); found; found = FindNext(rec)) {
    if (!(rec.Attr & faDirectory)) continue;
    const WideString sub = folder + rec.Name;
    std::error_code ec;
    // A link to a folder elsewhere is not part of the tree.
    if (fs::is_symlink(NativePath(sub), ec)) continue;
    subfolders.push_back(sub);
  }
  FindClose(rec);
  for (const WideString& sub : subfolders) RemoveDirectoryTree(sub);
  std::error_code ec;
  const fs::path dir = NativePath(path);
  fs::remove(dir, ec);  // fails, and the folder stays, while files remain
  return !fs::exists(dir, ec);
}

}  // namespace qym::zip
