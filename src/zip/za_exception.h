// The zip component's own error: a code 0 to 62 that selects one of 38
// message texts. The message reads "[name: ]text - Native error: NNNNN".
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <variant>

#include "base/error.h"
#include "base/text_convert.h"

namespace qym::zip {

// One argument for a text's "%s" (a name) or "%d" (a number).
using ZAFormatArg = std::variant<std::u16string, int64_t>;

class EZAException : public qym::Error {
 public:
  // The text of `code` taken literally; `componentName` is the raising
  // archive component's name (empty for none).
  explicit EZAException(int code, std::u16string_view componentName = {});
  // The text of `code` formatted with `args` first.
  EZAException(int code, std::u16string_view componentName, std::initializer_list<ZAFormatArg> args);

  const std::u16string& Message() const { return message_; }

  int TextIndex;  // the message text the code selected (0 to 37)
  int Code;       // the code given by the raiser

 private:
  struct Composed {};
  EZAException(Composed, int code, std::u16string message);
  std::u16string message_;
};

// zlib's failures while compressing and while starting to inflate; the
// message is "error".
class ECompressionError : public qym::Error {
 public:
  ECompressionError() : qym::Error("error") {}
};

class EDecompressionError : public qym::Error {
 public:
  EDecompressionError() : qym::Error("error") {}
};

// The text table and the code table.
inline constexpr int kZATextCount = 38;
inline constexpr int kZACodeCount = 63;
const char* ZAErrorText(int textIndex);  // nullptr outside 0 to 37
int ZATextIndexOfCode(int code);         // 0 for a code not in the table

// Fills "%s" and "%d" of `text` with `args` in order.
std::u16string ZAFormat(std::string_view text, std::initializer_list<ZAFormatArg> args);

}  // namespace qym::zip
