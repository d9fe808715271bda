// Direct Access files over any bytes: the document model reads them or
// refuses them with its own error, both forms convert whatever it read, and
// the macro conversion and the plain text of rich text take any text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/text_convert.h"
#include "editor/direct_access_import.h"
#include "services/rtf_text.h"
#include "services/xml_dom.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  for (bool isDat : {false, true}) {
    qym::TInsertNames names;
    try {
      (void)qym::DirectAccessToPhraseXml(bytes, isDat, names);
    } catch (const qym::EXmlDomError&) {
    }
  }
  const std::u16string text = qym::UTF8ToWideString(bytes);
  qym::TInsertNames names;
  (void)qym::ConvertDirectAccessMacros(text, names);
  (void)qym::RtfToPlainText(text);
  return 0;
}
