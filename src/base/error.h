// The root of the program's exceptions. Every failure the program raises
// derives from it, so handlers can catch the program's own errors apart
// from the runtime's.
#pragma once

#include <stdexcept>
#include <string>

namespace qym {

class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace qym
