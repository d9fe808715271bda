// Collect-mode expansion of a long text with many macros and one loop.
#include <benchmark/benchmark.h>

#include "macros/macro_engine.h"
#include "macros/macro_text.h"

namespace qym::macros {
namespace {

// A host that outputs nothing and never waits: only the engine is timed.
class TQuietHost final : public IMacroHost {
 public:
  void ClipboardPaste(const WideString&, bool) override {}
  void KeyByKeyPaste(const WideString&, bool) override {}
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
};

// `chars` characters of prose with one macro every `chars / macros`
// characters (plain, nested and unknown ones) and one loop of 1,000.
WideString MakeText(size_t chars, size_t macros) {
  static const char16_t* kMacros[] = {u"{#uppercase word}", u"{#length {#uppercase abc}}", u"{#foo bar}",
                                      u"{#cursor}", u"{#trim  {#lowercase MiXeD}  }"};
  const WideString prose = u"The quick brown fox jumps over the lazy dog. ";
  const size_t gap = chars / macros;
  WideString text;
  text.reserve(chars + 64);
  text += u"{#loop item {#uppercase x}; -count 1000}";
  for (size_t i = 0; text.size() < chars; ++i) {
    const size_t stop = text.size() + gap;
    while (text.size() < stop) text += prose[text.size() % prose.size()];
    text += kMacros[i % 5];
  }
  return text;
}

void Expand(benchmark::State& st, size_t chars, size_t macros) {
  TQuietHost host;
  TMacroState state;
  TMacroHandlers handlers;
  handlers.Register(u"uppercase", [](TMacroCall& c) {
    c.SetResult(UpperCaseText(c.Params()));
    return true;
  });
  handlers.Register(u"lowercase", [](TMacroCall& c) {
    c.SetResult(LowerCaseText(c.Params()));
    return true;
  });
  handlers.Register(u"trim", [](TMacroCall& c) {
    c.SetResult(TrimText(c.Params()));
    return true;
  });
  handlers.Register(u"length", [](TMacroCall& c) {
    c.SetResult(Widen(std::to_string(c.Params().size())));
    return true;
  });
  TMacroEngine engine(host, handlers, state);
  const WideString text = MakeText(chars, macros);
  WideString result;
  for (auto _ : st) {
    engine.ExecuteMacroText(0, text, omCollect, nullptr, {}, false, false, {}, {}, false, result);
    benchmark::DoNotOptimize(result.data());
  }
  st.SetBytesProcessed(static_cast<int64_t>(st.iterations() * text.size() * sizeof(char16_t)));
  st.counters["result_chars"] = static_cast<double>(result.size());
}

// 200 KB of UTF-16 text, 2,000 macros.
void MacroExpandOurs(benchmark::State& st) { Expand(st, 100 * 1024, 2000); }
BENCHMARK(MacroExpandOurs)->Name("macro_expand/ours")->Unit(benchmark::kMillisecond);

// The same density at growing sizes: the time grows with the text.
void MacroExpandScaling(benchmark::State& st) {
  const auto chars = static_cast<size_t>(st.range(0));
  Expand(st, chars, chars / 50);
  st.SetComplexityN(st.range(0));
}
BENCHMARK(MacroExpandScaling)
    ->Name("macro_expand_scaling/ours")
    ->RangeMultiplier(2)
    ->Range(25 * 1024, 400 * 1024)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qym::macros
