// The failures of the picture readers: a picture the reader cannot load, a
// damaged compressed stream, a colour layout that cannot be converted and a
// stream that ends before the data it promised.
#pragma once

#include <string>

#include "base/error.h"

namespace qym::imaging {

// A picture that cannot be loaded: not of the reader's format, damaged, or of
// a layout the reader does not handle.
class EInvalidGraphic : public Error {
 public:
  using Error::Error;
};

// A decoder met data it cannot unpack.
class EGraphicCompression : public Error {
 public:
  using Error::Error;
};

// The colour manager was asked for a conversion it cannot do.
class EColorConversionError : public Error {
 public:
  using Error::Error;
};

// A stream ended before the bytes a header or chunk announced.
class EStreamReadError : public Error {
 public:
  using Error::Error;
};

[[noreturn]] void RaiseGraphicError(const std::string& message);
// `message` holds %s placeholders, filled in order from `arguments`.
[[noreturn]] void RaiseGraphicErrorFmt(const std::string& message,
                                       std::initializer_list<std::string> arguments);
[[noreturn]] void RaiseCompressionError(const std::string& message);

// Fills the %s placeholders of `message` in order.
std::string FormatMessage(const std::string& message, std::initializer_list<std::string> arguments);

}  // namespace qym::imaging
