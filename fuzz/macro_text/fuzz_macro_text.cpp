// Phrase text, as imported files bring it, run through the macro engine in
// collect and in key-by-key mode: it must end, and never crash.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "macros/macro_engine.h"
#include "base/wide_case.h"
#include "support/null_macro_host.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace qym::macros;
  if (size > 4096) return 0;
  const std::u16string text =
      qym::UTF8ToWideString(std::string_view(reinterpret_cast<const char*>(data), size));
  qym::testing_support::TNullMacroHost host;
  TMacroState state;
  TMacroHandlers handlers;
  // A value that gives its own parameters back, read again as macros, and
  // one that gives outside text.
  handlers.Register(u"trim", [](TMacroCall& c) {
    c.SetResult(c.Params());
    return true;
  });
  handlers.Register(u"uppercase", [](TMacroCall& c) {
    c.SetResult(qym::WideUpperCase(c.Params()));
    return true;
  });
  handlers.Register(u"input", [](TMacroCall& c) {
    c.SetResult(c.Params() + c.Params());
    return true;
  });
  TMacroEngine engine(host.Roles(), handlers, state);
  std::u16string result;
  engine.ExecuteMacroText(0, text, omCollect, nullptr, {}, false, false, {}, {}, false, result);
  engine.ExecuteMacroText(0, text, omKeyByKey, nullptr, {}, true, false, u"\r", u"\t", false, result);
  return 0;
}
