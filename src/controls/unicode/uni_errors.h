// The exceptions of the window layer; all derive from the program's error
// base. Messages are UTF-8.
#pragma once

#include "base/base_errors.h"

namespace qym {

// A request the system's window could not take ("Line too long", "Unable
// to insert a line").
class EOutOfResources : public Error {
 public:
  using Error::Error;
};

// An operation the window's state does not allow.
class EInvalidOperation : public Error {
 public:
  using Error::Error;
};

}  // namespace qym
