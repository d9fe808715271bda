// Phrase text, as imported files bring it, run through the macro engine in
// collect and in key-by-key mode: it must end, and never crash.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "macros/macro_engine.h"
#include "macros/macro_text.h"

namespace qym::macros {
namespace {

class TQuietHost final : public IMacroHost {
 public:
  void ClipboardPaste(const WideString& text, bool) override { output_ += text.size(); }
  void KeyByKeyPaste(const WideString& text, bool) override { output_ += text.size(); }
  void PasteImageFile(const WideString&) override {}
  void PlaySimKeys(const SimRec&) override {}
  bool ExecutePhrase(IMacroItem&, bool, bool, const WideString&, const WideString&) override { return false; }
  bool IsOutputCancelled() override { return false; }
  void SetCancelOutput(bool) override {}
  void SuspendHook(bool) override {}
  void ChangeTargetChangeLock(int) override {}
  WindowHandle GetTargetWindow() override { return 0; }
  void ActivateTarget(int) override {}
  int GetKeyDelay() override { return delay_; }
  void SetKeyDelay(int ms) override { delay_ = ms; }
  void WaitMs(int) override {}
  bool IsOptionalDialogEnabled(int) override { return false; }
  int ShowOptionalDialogText(int, const WideString&) override { return 0; }
  WideString GetString(int) override { return {}; }
  bool ExecuteFormMacros(WideString&, std::vector<WideString>&) override { return true; }
  IMacroStore* Store() override { return nullptr; }

 private:
  int delay_ = 0;
  size_t output_ = 0;
};

}  // namespace
}  // namespace qym::macros

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace qym::macros;
  if (size > 4096) return 0;
  const qym::WideString text =
      qym::UTF8ToWideString(std::string_view(reinterpret_cast<const char*>(data), size));
  TQuietHost host;
  TMacroState state;
  TMacroHandlers handlers;
  // A value that gives its own parameters back, read again as macros, and
  // one that gives outside text.
  handlers.Register(u"trim", [](TMacroCall& c) {
    c.SetResult(c.Params());
    return true;
  });
  handlers.Register(u"uppercase", [](TMacroCall& c) {
    c.SetResult(UpperCaseText(c.Params()));
    return true;
  });
  handlers.Register(u"input", [](TMacroCall& c) {
    c.SetResult(c.Params() + c.Params());
    return true;
  });
  TMacroEngine engine(host, handlers, state);
  qym::WideString result;
  engine.ExecuteMacroText(0, text, omCollect, nullptr, {}, false, false, {}, {}, false, result);
  engine.ExecuteMacroText(0, text, omKeyByKey, nullptr, {}, true, false, u"\r", u"\t", false, result);
  return 0;
}
