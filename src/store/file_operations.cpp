#include "store/file_operations.h"

#include "base/base_errors.h"
#include "base/file_system.h"
#include "base/sys_error.h"
#include "base/text_convert.h"
#include "store/store_environment.h"
#include "store/store_errors.h"

namespace qym {
namespace {

std::string Quoted(const std::u16string& name) { return "\"" + WideStringToUTF8(name) + "\""; }

std::string SystemCause() { return WideStringToUTF8(WideSysErrorMessage(LastOSError())); }

}  // namespace

std::unique_ptr<TUniFileStream> TFileOperations::CreateFile(const std::u16string& name) {
  return std::make_unique<TUniFileStream>(name, fmCreate);
}

void TFileOperations::WriteFile(TUniFileStream& file, std::string_view bytes) {
  const int64_t written = file.Write(bytes.data(), int64_t(bytes.size()));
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
  if (!WideReplaceFile(fileName, replacement, backupName))
    throw EQymDataError("Cannot replace " + Quoted(fileName) + " by " + Quoted(replacement) + ". " +
                        SystemCause());
}

IFileOperations& StoreFileOperations() {
  static TFileOperations system;
  IFileOperations* installed = StoreSettings().FileOperations;
  return installed ? *installed : system;
}

void WriteFileFlushed(IFileOperations& ops, const std::u16string& name, std::string_view bytes) {
  std::unique_ptr<TUniFileStream> file = ops.CreateFile(name);
  ops.WriteFile(*file, bytes);
  ops.FlushFile(*file);
}

std::u16string FirstFreeName(const std::u16string& base) {
  auto taken = [](const std::u16string& name) { return WideFileGetAttr(name) != -1; };
  if (!taken(base)) return base;
  for (int n = 2; n <= 999; ++n) {
    std::u16string name = base + u"." + Widen(std::to_string(n));
    if (!taken(name)) return name;
  }
  return {};
}

}  // namespace qym
