// File operations that fail at a chosen step, as a full disk or a crash
// would, and record the steps a save takes.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/base_errors.h"
#include "store/file_operations.h"
#include "store/store_errors.h"

namespace qym::testing_support {

class FaultyFileOperations : public TFileOperations {
 public:
  std::unique_ptr<TUniFileStream> CreateFile(const std::u16string& name) override {
    if (Fails("create")) throw EFCreateError("Cannot create file: injected");
    return TFileOperations::CreateFile(name);
  }
  void WriteFile(TUniFileStream& file, std::string_view bytes) override {
    if (Fails("write")) {
      // A full disk: half of the bytes arrive.
      TFileOperations::WriteFile(file, bytes.substr(0, bytes.size() / 2));
      throw EWriteError("Stream write error: injected");
    }
    TFileOperations::WriteFile(file, bytes);
  }
  void FlushFile(TUniFileStream& file) override {
    if (Fails("flush")) throw EWriteError("Cannot flush file: injected");
    TFileOperations::FlushFile(file);
  }
  void RenameFile(const std::u16string& oldName, const std::u16string& newName) override {
    if (Fails("rename")) throw EQymDataError("Cannot rename: injected");
    TFileOperations::RenameFile(oldName, newName);
  }
  void ReplaceFile(const std::u16string& fileName, const std::u16string& replacement,
                   const std::u16string& backupName) override {
    if (Fails("replace")) throw EQymDataError("Cannot replace: injected");
    // Another program holds the file open (a sharing violation).
    if (inUseReplaces > 0) {
      --inUseReplaces;
      throw EFileInUse("Cannot replace: the file is in use (injected)");
    }
    TFileOperations::ReplaceFile(fileName, replacement, backupName);
  }

  std::vector<std::string> steps;
  int failAt = -1;
  // How many replaces more meet the file held open by another program.
  int inUseReplaces = 0;

 private:
  bool Fails(const char* step) {
    steps.push_back(step);
    return int(steps.size()) - 1 == failAt;
  }
};

}  // namespace qym::testing_support
