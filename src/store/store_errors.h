// The item model's own failures.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "base/error.h"
#include "base/text_convert.h"

namespace qym {

// A structural error of the phrase tree: an item kind created where it may
// not stand, a folder moved into itself. The message is UTF-8.
class EQymDataError : public Error {
 public:
  using Error::Error;
  explicit EQymDataError(const std::u16string& message) : Error(WideStringToUTF8(message)) {}
};

// A phrase file whose values, decoded, would hold more than one phrase
// file may (`kMaxDecodedBytesPerFile`): it is not loaded at all.
class EPhraseFileTooLarge : public EQymDataError {
 public:
  using EQymDataError::EQymDataError;
};

// A file step refused because another program holds the file open; it may
// pass once that program closes it.
class EFileInUse : public EQymDataError {
 public:
  using EQymDataError::EQymDataError;
};

// A phrase file that cannot be loaded, saved or uploaded. The message is
// language text 904, a carriage return and the cause (UTF-8).
class EQymNetError : public Error {
 public:
  using Error::Error;
  explicit EQymNetError(const std::u16string& message) : Error(WideStringToUTF8(message)) {}
};

// A file of those the main file saves in one go (`TQymMainFile::Flush`)
// that could not be written, and why: the message of its failed save.
struct TFileNotSaved {
  std::u16string FileName;
  std::string Message;  // UTF-8
};

// One or more files of a save in one go were not written; every other
// file of it was. The message is that of each failed save, one per line
// (files saved in one step fail together, with one message).
class EPhraseFilesNotSaved : public EQymNetError {
 public:
  EPhraseFilesNotSaved(const std::string& message, std::vector<TFileNotSaved> files)
      : EQymNetError(message), files_(std::move(files)) {}
  const std::vector<TFileNotSaved>& Files() const { return files_; }

 private:
  std::vector<TFileNotSaved> files_;
};

}  // namespace qym
