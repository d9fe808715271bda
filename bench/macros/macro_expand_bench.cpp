// Collect-mode expansion of a long phrase text with many macros and one loop
// of 1,000, by the macro engine with the handlers the program registers (a
// default TMacroHandlers, as the phrase output has it): no handler of the
// benchmark's own stands in for one the program lacks.
//   macro_expand/ours          100 K characters of prose holding exactly
//                              2,000 macros (counted in the text, nested ones
//                              included: counter macros);
//   macro_expand_scaling/ours  the same density (a macro per 50 characters)
//                              at growing sizes: the time grows with the text.
// The macros are those phrases use: values (case, trim, length, date), keys,
// the caret mark, paste options, a loop, and a few the program does not know.
//   macro_expand_bound/<case>  texts of a line that make far more work than
//                              one output may: nested loops and trims, and a
//                              search for a text that almost occurs again and
//                              again; they stop at the bound of an output's
//                              work, in a time that does not depend on how
//                              far they would go.
// Counter unknown: macros whose keyword the program does not know (their
// text is output as written); no_handler: macros it knows but has no handler
// for yet (they give nothing and log their error) - both do less work than a
// real handler would.
#include <benchmark/benchmark.h>

#include "macros/macro_engine.h"
#include "macros/macro_handlers.h"
#include "macros/macro_table.h"
#include "macros/standard_macros.h"
#include "support/null_macro_host.h"

#include <iterator>
#include <vector>

namespace qym::macros {
namespace {

// The macros in their order of use, each with how many macros it holds.
struct Sample {
  const char16_t* text;
  int macros;
};
constexpr Sample kSamples[] = {
    {u"{#uppercase word}", 1}, {u"{#enter}", 1},   {u"{#length {#uppercase abc}}", 2},
    {u"{#cursor}", 1},         {u"{#tab}", 1},     {u"{#trim  {#lowercase MiXeD}  }", 2},
    {u"{#date}", 1},           {u"{#foo bar}", 1}, {u"{#pasteoptions -pastespeed 0}", 1},
    {u"{#shift {#end}}", 2},
};

// `chars` characters of prose holding exactly `macros` macros, spread evenly,
// the first of them a loop of 1,000 holding one.
std::u16string MakeText(size_t chars, int macros) {
  std::vector<std::u16string> tokens{u"{#loop item {#uppercase x}; -count 1000}"};
  int count = 2;
  for (size_t i = 0; count < macros; ++i) {
    const Sample& s = kSamples[i % std::size(kSamples)];
    if (count + s.macros > macros) continue;
    tokens.push_back(s.text);
    count += s.macros;
  }
  size_t tokenChars = 0;
  for (const std::u16string& t : tokens) tokenChars += t.size();
  const std::u16string prose = u"The quick brown fox jumps over the lazy dog. ";
  const size_t proseChars = chars > tokenChars ? chars - tokenChars : 0;
  std::u16string text;
  text.reserve(chars + 64);
  for (size_t i = 0; i < tokens.size(); ++i) {
    text += tokens[i];
    const size_t stop = proseChars * (i + 1) / tokens.size();
    for (size_t k = proseChars * i / tokens.size(); k < stop; ++k) text += prose[k % prose.size()];
  }
  return text;
}

struct Census {
  int macros = 0, unknown = 0, noHandler = 0;
};

// Every macro in the text, nested ones included, and what the program makes
// of its keyword.
Census CountMacros(const std::u16string& text, const TMacroHandlers& handlers) {
  Census c;
  for (size_t at = text.find(u"{#"); at != std::u16string::npos; at = text.find(u"{#", at + 2)) {
    ++c.macros;
    const size_t end = text.find_first_of(u" }", at + 2);
    const auto row = FindMacroRow(std::u16string_view(text).substr(at + 2, end - at - 2));
    if (!row) {
      ++c.unknown;
      continue;
    }
    const MacroDataRec& rec = MacroTable(*row);
    if ((rec.Handler != nullptr || rec.Kind == mkInsert) && !handlers.IsAvailable(*row)) ++c.noHandler;
  }
  return c;
}

void Expand(benchmark::State& st, size_t chars, int macros) {
  // Outputs nothing and never waits: only the engine is timed.
  testing_support::TNullMacroHost host;
  TMacroState state;
  const TMacroHandlers handlers;
  TMacroEngine engine(host.Roles(), handlers, state);
  const std::u16string text = MakeText(chars, macros);
  const Census census = CountMacros(text, handlers);
  if (census.macros != macros) st.SkipWithError("the text holds another number of macros");
  std::u16string result;
  for (auto _ : st) {
    engine.ExecuteMacroText(0, text, omCollect, nullptr, {}, false, false, {}, {}, false, result);
    benchmark::DoNotOptimize(result.data());
  }
  st.SetBytesProcessed(static_cast<int64_t>(st.iterations() * text.size() * sizeof(char16_t)));
  st.counters["result_chars"] = static_cast<double>(result.size());
  st.counters["macros"] = census.macros;
  st.counters["unknown"] = census.unknown;
  st.counters["no_handler"] = census.noHandler;
}

// 200 KB of UTF-16 text, 2,000 macros.
void MacroExpandOurs(benchmark::State& st) { Expand(st, 100 * 1024, 2000); }
BENCHMARK(MacroExpandOurs)->Name("macro_expand/ours")->Unit(benchmark::kMillisecond);

void MacroExpandScaling(benchmark::State& st) {
  const auto chars = static_cast<size_t>(st.range(0));
  Expand(st, chars, static_cast<int>(chars / 50));
  st.SetComplexityN(st.range(0));
}
BENCHMARK(MacroExpandScaling)
    ->Name("macro_expand_scaling/ours")
    ->RangeMultiplier(2)
    ->Range(25 * 1024, 400 * 1024)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

void ExpandBound(benchmark::State& st, const std::u16string& text) {
  testing_support::TNullMacroHost host;
  TMacroState state;
  // The program's own text functions.
  TMacroHandlers handlers;
  handlers.Register(u"trim", MacroTrim);
  handlers.Register(u"pos", MacroPos);
  handlers.Register(u"replace", MacroReplace);
  TMacroEngine engine(host.Roles(), handlers, state);
  std::u16string result;
  for (auto _ : st) {
    engine.ExecuteMacroText(0, text, omCollect, nullptr, {}, false, false, {}, {}, false, result);
    benchmark::DoNotOptimize(result.data());
  }
  st.counters["text_chars"] = static_cast<double>(text.size());
  st.counters["result_chars"] = static_cast<double>(result.size());
}

void MacroExpandNestedLoops(benchmark::State& st) {
  ExpandBound(st, u"{#loop {#trim {#loop {#trim {#loop {#trim {#loop ab -count 100000}} -count 100000}} -count "
                  u"100000}} -count 100000}");
}
BENCHMARK(MacroExpandNestedLoops)->Name("macro_expand_bound/nested_loops_and_trims")->Unit(benchmark::kMillisecond);

void MacroExpandAlmostFound(benchmark::State& st) {
  ExpandBound(st, u"{#pos {#loop a -count 100000}b -substr {#loop a -count 50000}b}");
}
BENCHMARK(MacroExpandAlmostFound)->Name("macro_expand_bound/almost_found")->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qym::macros
