// The item model's own failures.
#pragma once

#include <string>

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

}  // namespace qym
