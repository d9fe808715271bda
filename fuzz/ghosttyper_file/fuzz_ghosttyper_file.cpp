// GhostTyper files over any bytes: the 8-bit reader pairs what it can and
// refuses only with its own error (or the zip component's, for a rich-text
// item's archive), and the conversions cope with whatever an element holds.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "editor/foreign_import.h"
#include "editor/ghosttyper_import.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  try {
    (void)qym::GhostTyperToPhraseXml(bytes);
  } catch (const qym::EImportFormatError&) {
  } catch (const qym::Error&) {
    // The zip component's refusal of a rich-text item's archive.
  }
  (void)qym::ConvertGhostTyperMacros(bytes);
  (void)qym::DecodeXMLEntitiesA(bytes);
  return 0;
}
