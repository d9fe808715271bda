/*
 * Replaces files by writing a temporary file beside them, flushing it and swapping it in, with
 * each of these steps going through IFileOperations. Steps report failure by raising, and
 * EFileInUse alone makes ReplaceWhenFree try the swap again. SaveReplacing and ReplaceContent
 * share this path but differ after a failure: the first keeps the temporary file and remembers its
 * name for the next save, the second deletes it.
 */
#include "store/file_operations.h"

#include <chrono>
#include <thread>

#include "base/base_errors.h"
#include "base/file_system.h"
#include "base/sys_error.h"
#include "base/text_convert.h"
#include "base/wide_case.h"
#include "store/store_environment.h"
#include "store/store_errors.h"

namespace qym {
namespace {

std::string Quoted(const std::u16string& name) { return "\"" + WideStringToUTF8(name) + "\""; }

// Describes the last system error, so it belongs directly after the call that failed.
std::string SystemCause() { return WideStringToUTF8(WideSysErrorMessage(LastOSError())); }

// Replaces through `ops`, trying again while another program holds the file
// open (a reader, an indexer, a sync client keeps it briefly), for a bounded
// time; then the last failure is raised.
void ReplaceWhenFree(IFileOperations& ops, const std::u16string& name, const std::u16string& tmp,
                     const std::u16string& backupName) {
  // At most 19 pauses of 25 ms lie between 20 tries, 475 ms in all besides the tries themselves;
  // the calling thread waits that long.
  constexpr int kTries = 20;
  constexpr auto kPause = std::chrono::milliseconds(25);
  for (int attempt = 1;; ++attempt) {
    try {
      ops.ReplaceFile(name, tmp, backupName);
      return;
    } catch (const EFileInUse&) {
      // Passes on the failure of the last try. Any other kind of exception is not caught and
      // leaves at the first try.
      if (attempt == kTries) throw;
    }
    std::this_thread::sleep_for(kPause);
  }
}

}  // namespace

std::unique_ptr<TUniFileStream> TFileOperations::CreateFile(const std::u16string& name) {
  return std::make_unique<TUniFileStream>(name, fmCreate);
}

void TFileOperations::WriteFile(TUniFileStream& file, std::string_view bytes) {
  const int64_t written = file.Write(bytes.data(), int64_t(bytes.size()));
  // A short count must stop the save: with 4096 of 10000 bytes written, the cut-off file would
  // otherwise take the place of a whole one.
  if (written != int64_t(bytes.size()))
    throw EWriteError("Cannot write " + Quoted(file.FileName()) + " (" + std::to_string(written) + " of " +
                      std::to_string(bytes.size()) + " bytes written). " + SystemCause());
}

void TFileOperations::FlushFile(TUniFileStream& file) { file.FlushToDisk(); }

void TFileOperations::RenameFile(const std::u16string& oldName, const std::u16string& newName) {
  if (!WideRenameFile(oldName, newName))
    throw EQymDataError("Cannot rename " + Quoted(oldName) + " to " + Quoted(newName) + ". " + SystemCause());
}

void TFileOperations::ReplaceFile(const std::u16string& fileName, const std::u16string& replacement,
                                  const std::u16string& backupName) {
  if (WideReplaceFile(fileName, replacement, backupName)) return;
  // Read before the message is built, since the calls made for the text could change the last
  // error.
  const bool inUse = IsFileInUseError(LastOSError());
  const std::string message = "Cannot replace " + Quoted(fileName) + " by " + Quoted(replacement) + ". " + SystemCause();
  if (inUse) throw EFileInUse(message);
  throw EQymDataError(message);
}

IFileOperations& StoreFileOperations() {
  static TFileOperations system;
  // Looked up at each call, so operations installed later take effect with the next save.
  IFileOperations* installed = StoreEnvironment().FileOperations;
  return installed ? *installed : system;
}

void WriteFileFlushed(IFileOperations& ops, const std::u16string& name, std::string_view bytes) {
  // The stream closes when this function is left, before the callers move the file into place; an
  // open handle could block that.
  std::unique_ptr<TUniFileStream> file = ops.CreateFile(name);
  ops.WriteFile(*file, bytes);
  ops.FlushFile(*file);
}

std::u16string FirstFreeName(const std::u16string& base) {
  // Asks for attributes rather than for a file, so a folder of that name counts as taken too.
  auto taken = [](const std::u16string& name) { return WideFileGetAttr(name) != -1; };
  if (!taken(base)) return base;
  for (int n = 2; n <= 999; ++n) {
    std::u16string name = base + u"." + Widen(std::to_string(n));
    if (!taken(name)) return name;
  }
  return {};
}

std::u16string MoveAside(IFileOperations& ops, const std::u16string& name, const std::u16string& suffix) {
  const std::u16string aside = FirstFreeName(name + suffix);
  if (aside.empty()) throw EQymDataError("No free name beside " + Quoted(name) + " to move it aside.");
  ops.RenameFile(name, aside);
  return aside;
}

void SaveReplacing(IFileOperations& ops, const std::u16string& name, std::string_view bytes,
                   const std::u16string& backupName, std::u16string& ownTemporary,
                   const std::function<void(const std::u16string& tmp)>& settle) {
  const std::u16string tmp = name + u".tmp";
  // Runs outside the try block: if `settle` raises, the found file is not recorded as ownTemporary
  // and will be handed over again next time. One left by this file's own failed save is simply
  // written over.
  if (WideFileExists(tmp) && !WideSameText(tmp, ownTemporary)) settle(tmp);
  try {
    WriteFileFlushed(ops, tmp, bytes);
    ReplaceWhenFree(ops, name, tmp, backupName);
  } catch (...) {
    if (WideFileExists(tmp)) ownTemporary = tmp;
    throw;
  }
  // The temporary file has become the file itself, so a ".tmp" found later is not from this save
  // and must go to `settle`.
  ownTemporary.clear();
}

void ReplaceContent(IFileOperations& ops, const std::u16string& name, std::string_view bytes) {
  // A free name leaves an existing ".tmp" untouched, which may be the only copy of an interrupted
  // save.
  const std::u16string tmp = FirstFreeName(name + u".tmp");
  if (tmp.empty()) throw EQymDataError("No free name beside " + Quoted(name) + " to write it.");
  try {
    WriteFileFlushed(ops, tmp, bytes);
    ReplaceWhenFree(ops, name, tmp, std::u16string());
  } catch (...) {
    WideDeleteFile(tmp);
    throw;
  }
}

void KeepAsRecovered(IFileOperations& ops, const std::u16string& tmp) {
  // "a.qyb.tmp" becomes "a.qyb.tmp.recovered", which frees the ".tmp" name for the next save. This
  // is a single try, without the waiting of ReplaceWhenFree.
  ops.ReplaceFile(tmp + u".recovered", tmp, std::u16string());
}

}  // namespace qym
