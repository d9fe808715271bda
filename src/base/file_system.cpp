// The parts of the file routines that need no system.
#include "base/file_system.h"

#include <atomic>

#include "base/base_errors.h"
#include "base/file_paths.h"
#include "base/wide_strings.h"

namespace qym {
namespace {

std::atomic<TFileFlushCall> flushCall{nullptr};

}  // namespace

bool FileFlush(FileHandle handle) {
  const TFileFlushCall call = flushCall.load(std::memory_order_acquire);
  return call ? call(handle) : SystemFileFlush(handle);
}

TFileFlushCall SetFileFlushCall(TFileFlushCall call) { return flushCall.exchange(call, std::memory_order_acq_rel); }

OpenMode DecodeOpenMode(unsigned mode) {
  const OpenMode m{mode & 0x3, (mode >> 4) & 0xF};
  if (m.access > 2 || m.sharing > 4) throw ERangeError();
  return m;
}

bool WideForceDirectories(std::u16string_view dir) {
  if (dir.empty()) throw EUniGeneralError("Unable to create directory");
  const std::u16string name = WideExcludeTrailingBackslash(dir);
  if (name.size() < 3 || WideDirectoryExists(name)) return true;
  const std::u16string parent = WideExtractFilePath(name);
  if (parent == name) return true;  // a drive such as "C:"
  // A relative name of one folder has no parent to force.
  if (!parent.empty() && !WideForceDirectories(parent)) return false;
  return WideCreateDir(name) || WideDirectoryExists(name);
}

}  // namespace qym
