// What a second start (or any program) sends the running one with
// WM_COPYDATA: the request kind in the first byte, the text after it as
// the message's bytes, decoded as UTF-8 where it is, else in the code
// page. The text ends at its first zero, and text the program sends
// arrives as it was.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "app/handover.h"
#include "base/text_convert.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace qym;
  if (size < 1) return 0;
  const unsigned kind = data[0] % 8;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  for (unsigned codePage : {1252u, 28591u}) {
    const std::u16string text = DecodeHandOverText(bytes, codePage);
    if (text.find(u'\0') != std::u16string::npos) __builtin_trap();
    if (DecodeHandOverText(EncodeHandOverText(text), codePage) != text) __builtin_trap();
  }
  if (kind >= 1 && kind <= 6) HandOverOption(static_cast<THandOverKind>(kind));
  return 0;
}
