// The tag reader of phrase files over any bytes: it must report its own
// parse errors and nothing else, and the value decoders the item readers
// use must cope with whatever an element holds.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "services/base64.h"
#include "services/scramble.h"
#include "services/xml_reader.h"
#include "services/xml_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view doc(reinterpret_cast<const char*>(data), size);
  size_t values = 0;
  auto onEnd = [&](std::string_view name, std::string_view text) {
    ++values;
    std::string bytes;
    if (qym::TryDecodeBase64(text, bytes)) {
      (void)qym::UnscrambleText(bytes, qym::kScrambleKey);
      (void)qym::UTF8ToWideString(bytes);
    }
    (void)qym::DecodeXMLEntities(text);
    (void)qym::UnscrambleBase64(text, qym::kScrambleKey);
    // A reader that fails on a value: the reader must log it and go on.
    if (name == "fail") throw qym::EBase64Error("value refused");
  };
  // Like a folder handing a child item to the item's own reader.
  auto onStart = [&](qym::TXMLTag& tag) {
    if (tag.Name == "phrase") {
      tag.OnTagEnd = onEnd;
      tag.OnTagStart = [&](qym::TXMLTag& child) { child.OnTagEnd = onEnd; };
    }
  };
  try {
    qym::ParseXMLDocument(doc, onStart, onEnd);
  } catch (const qym::EXMLParseError& e) {
    if (e.Line() < 1 || e.Column() < 1) __builtin_trap();
  }
  (void)qym::FindCharFrom(static_cast<int>(size % 7) - 2, '<', doc);
  return 0;
}
