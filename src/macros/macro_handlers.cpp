/*
 * Keeps one handler per row of the macro table and runs it on a `TMacroCall` built for that run;
 * the outcome is left in the shared `TMacroState`. Construction gives the rows that need a handler
 * a fallback that reports `meUnknownMacro`, and `Register` then puts real ones in their place. The
 * engine comes in through `Run` with a row it has already found, while `RunMacroHandler` starts
 * from a token's text and looks the row up itself.
 */
#include "macros/macro_handlers.h"

#include "macros/macro_syntax.h"
#include "services/key_case.h"
#include "services/logger.h"
#include "base/wide_strings.h"

namespace qym::macros {

namespace {

bool RowNeedsHandler(int row) {
  const auto& rec = MacroTable(row);
  // Insert rows count even when their `Handler` is null, so they get the fallback too.
  return rec.Handler != nullptr || rec.Kind == mkInsert;
}

TMacroHandler NotAvailable(int row) {
  return [row](TMacroCall& call) {
    Logger().Log(u"Macro not available: " + std::u16string(MacroTable(row).Keyword), false, lcGeneral);
    call.SetError(meUnknownMacro);
    return false;
  };
}

}  // namespace

bool MacroLoop(TMacroCall& call) {
  const std::u16string& params = call.Params();
  static constexpr std::u16string_view kCount = u"-count ";
  const size_t hit = FindLastExact(params, kCount, 2);
  if (hit == npos) {
    call.SetResult({});
    return true;
  }
  const auto count = ParseWholeNumber(std::u16string_view(params).substr(hit + kCount.size()));
  // `hit - 1` also drops the character before the option: "ab -count 3" gives the body "ab" and
  // the result "ababab".
  const std::u16string_view body = std::u16string_view(params).substr(0, hit - 1);
  int64_t times = count ? std::min<int64_t>(*count, kMaxLoopCount) : 0;
  // Dividing first bounds the result's length without an overflowing product; a body longer than
  // the limit gives 0 repetitions, hence an empty result.
  if (!body.empty()) times = std::min<int64_t>(times, static_cast<int64_t>(kMaxMacroResultLength / body.size()));
  std::u16string result;
  if (times > 0) {
    result.reserve(body.size() * static_cast<size_t>(times));
    for (int64_t i = 0; i < times; ++i) result.append(body);
  }
  call.SetResult(std::move(result));
  return true;
}

TMacroHandlers::TMacroHandlers() {
  for (int row = 0; row < kMacroCount; ++row)
    if (RowNeedsHandler(row)) handlers_[row] = NotAvailable(row);
  Register(mrLoop, MacroLoop);
}

void TMacroHandlers::Register(int row, TMacroHandler handler) {
  // Must come before the next line, which moves `handler` away. An empty handler brings the
  // fallback back.
  available_[row] = static_cast<bool>(handler);
  handlers_[row] = handler ? std::move(handler) : NotAvailable(row);
}

bool TMacroHandlers::Register(std::u16string_view keyword, TMacroHandler handler) {
  for (int row = 0; row < kMacroCount; ++row)
    if (KeySameText(keyword, MacroTable(row).Keyword) && !keyword.empty()) {
      Register(row, std::move(handler));
      return true;
    }
  return false;
}

bool TMacroHandlers::Run(int row, const std::u16string& keyword, const std::u16string& params, TMacroState& state,
                         IMacroEngineFrame* frame) const {
  // Cleared first, so that an error left by an earlier macro isn't taken for this one's.
  state.MacroError = meNone;
  state.MacroErrorText.clear();
  if (!handlers_[row]) return false;
  TMacroCall call(state, row, keyword, params, frame);
  return handlers_[row](call);
}

bool TMacroHandlers::RunMacroHandler(std::u16string_view token, TMacroState& state) const {
  const size_t blank = token.find(u' ');
  const std::u16string keyword(blank == npos ? token : token.substr(0, blank));
  const std::u16string params(blank == npos ? std::u16string_view() : token.substr(blank + 1));
  for (int row = 0; row < kMacroCount; ++row) {
    if (KeySameText(keyword, MacroTable(row).Keyword)) {
      // Rows the engine handles itself have no handler here.
      if (MacroTable(row).Kind == mkInsert) {
        // `false` with `meNone` tells an insert macro apart from an unknown keyword.
        state.MacroError = meNone;
        return false;
      }
      return Run(row, keyword, params, state);
    }
  }
  if (KeySameText(keyword, u"email")) return Run(mrMail, keyword, params, state);
  state.MacroError = meUnknownMacro;
  return false;
}

}  // namespace qym::macros
