// The file operations a phrase-file save makes, one call per step: create
// the temporary file, write it, flush it to the disk, move a file aside,
// replace the phrase file by the temporary one. The program uses the
// system's; a test installs its own (`TStoreEnvironment::FileOperations`) to
// fail each step in turn and check that the old or the new content always
// stays whole on the disk.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/streams.h"

namespace qym {

class IFileOperations {
 public:
  virtual ~IFileOperations() = default;
  // Creates (or empties) a file for writing; raises with the cause.
  virtual std::unique_ptr<TUniFileStream> CreateFile(const std::u16string& name) = 0;
  // Writes all of `bytes`; raises when fewer were written.
  virtual void WriteFile(TUniFileStream& file, std::string_view bytes) = 0;
  // Forces what was written onto the disk; raises.
  virtual void FlushFile(TUniFileStream& file) = 0;
  // Gives a file a new name that must be free; raises with the cause.
  virtual void RenameFile(const std::u16string& oldName, const std::u16string& newName) = 0;
  // Puts `replacement` in the place of `fileName` in one step, the old
  // content kept as `backupName` unless that is empty; raises with the
  // cause, `fileName` then keeping its old content (WideReplaceFile).
  virtual void ReplaceFile(const std::u16string& fileName, const std::u16string& replacement,
                           const std::u16string& backupName) = 0;
};

// The system's file operations.
class TFileOperations : public IFileOperations {
 public:
  std::unique_ptr<TUniFileStream> CreateFile(const std::u16string& name) override;
  void WriteFile(TUniFileStream& file, std::string_view bytes) override;
  void FlushFile(TUniFileStream& file) override;
  void RenameFile(const std::u16string& oldName, const std::u16string& newName) override;
  void ReplaceFile(const std::u16string& fileName, const std::u16string& replacement,
                   const std::u16string& backupName) override;
};

// The installed operations, else the system's.
IFileOperations& StoreFileOperations();

// Writes `bytes` to `name` through `ops` and flushes them to the disk; the
// file is closed on every path.
void WriteFileFlushed(IFileOperations& ops, const std::u16string& name, std::string_view bytes);

// The first of `base`, `base` + ".2", `base` + ".3", ... that names nothing;
// empty when all of the first 999 are taken.
std::u16string FirstFreeName(const std::u16string& base);

// Moves a file aside to the first free name of `name` + `suffix` through
// `ops` and answers that name; raises with the cause when it cannot.
std::u16string MoveAside(IFileOperations& ops, const std::u16string& name, const std::u16string& suffix);

// Puts `bytes` in the place of the file `name` so that, whatever fails,
// the file holds its old or its new content whole: they go to
// `name` + ".tmp", are flushed to the disk, and that file then takes the
// file's place in one step of the file system, the old content kept as
// `backupName` (none when empty). A ".tmp" beside the file that is not
// `ownTemporary` (what an earlier failed save of this file left) may be the
// only copy of someone's work: it is handed to `settle` first, which takes
// it out of the way or raises. When a step fails the written ".tmp" stays,
// as it may hold the only whole copy of the new content, and becomes
// `ownTemporary`; the failure is raised again. Success empties
// `ownTemporary`.
void SaveReplacing(IFileOperations& ops, const std::u16string& name, std::string_view bytes,
                   const std::u16string& backupName, std::u16string& ownTemporary,
                   const std::function<void(const std::u16string& tmp)>& settle);

// Puts `bytes` in the place of the file `name` (made when missing) so that
// the file holds its old or its new content whole whatever fails: they go
// to a free name beside it (`name` + ".tmp", ".tmp.2"...), flushed, which
// then takes the file's place in one step. A failure removes that file
// again and is raised; the caller still holds the bytes.
// Both saves try the replace again, for about half a second, while another
// program holds the file open (EFileInUse).
void ReplaceContent(IFileOperations& ops, const std::u16string& name, std::string_view bytes);

// Keeps the ".tmp" an interrupted save left as the one recovered copy,
// `tmp` + ".recovered", in the place of an earlier one.
void KeepAsRecovered(IFileOperations& ops, const std::u16string& tmp);

}  // namespace qym
