// The exceptions of the text, file, list and stream layer. All derive from
// qym::Error; the message is UTF-8.
#pragma once

#include "base/error.h"

namespace qym {

// An error caused by the caller's data ("Invalid UTF7", "Unable to create
// directory").
class EUniGeneralError : public Error {
 public:
  using Error::Error;
};

// A broken internal assumption ("Buffer overflow").
class EUniInternalError : public Error {
 public:
  using Error::Error;
};

// A value outside its allowed range (an invalid file open mode).
class ERangeError : public Error {
 public:
  ERangeError() : Error("Range check error") {}
};

// A failed system call; carries the system's error code.
class EOSError : public Error {
 public:
  EOSError(int code, const std::string& message) : Error(message), code_(code) {}
  int ErrorCode() const { return code_; }

 private:
  int code_;
};

// Misuse of a string list: bad index, forbidden operation on a sorted list,
// a duplicate where duplicates are refused.
class EStringListError : public Error {
 public:
  using Error::Error;
};

class EStreamError : public Error {
 public:
  using Error::Error;
};

// A read or write that moved fewer bytes than asked ("Stream read error",
// "Stream write error").
class EReadError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};

class EWriteError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};

class EFileStreamError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};

// "Cannot create file "%s". %s"
class EFCreateError : public EFileStreamError {
 public:
  using EFileStreamError::EFileStreamError;
};

// "Cannot open file "%s". %s"
class EFOpenError : public EFileStreamError {
 public:
  using EFileStreamError::EFileStreamError;
};

}  // namespace qym
