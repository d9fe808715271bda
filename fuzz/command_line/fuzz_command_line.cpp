// The program's arguments from any bytes (split at line breaks and zero
// bytes, which no argument holds; UTF-8): the
// switches and the requests of the first start, and the request a second
// start hands over. Every request is carried out at most once; the one
// handed over is the first argument that carries one.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "app/command_line.h"
#include "app/handover.h"
#include "base/text_convert.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace qym;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::vector<std::u16string> args;
  size_t at = 0;
  while (at <= bytes.size()) {
    size_t end = bytes.find_first_of(std::string_view("\n\0", 2), at);
    if (end == std::string_view::npos) end = bytes.size();
    args.push_back(UTF8ToWideString(bytes.substr(at, end - at)));
    at = end + 1;
  }
  TCommandLineOptions options = ParseCommandLine(args, u"C:\\Users\\u\\Documents\\Quillorymatic\\");
  const std::vector<THandOverRequest> first = TakePendingRequests(options);
  if (!TakePendingRequests(options).empty()) __builtin_trap();
  for (const THandOverRequest& request : first)
    if (request.text.empty()) __builtin_trap();
  if (const auto handed = FindHandOverRequest(args)) {
    if (handed->text.empty()) __builtin_trap();
    // What the second start sends arrives as it was typed.
    if (DecodeHandOverText(EncodeHandOverText(handed->text), 1252) != handed->text) __builtin_trap();
  }
  return 0;
}
