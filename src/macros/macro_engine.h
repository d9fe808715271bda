// `ExecuteMacroText`: runs the macros of a plain phrase text while it is
// output. Nested macros run first, value macros are replaced by their
// results, actions run, key macros are played, loops repeated; paste
// options and the cursor mark are applied. Text between macros is output
// as soon as the next macro is reached, so everything reaches the target in
// the order of the phrase. The ending (the key the user typed after the
// autotext) comes last; when the phrase ends with an action that starts a
// program or brings a window to the front, it goes out just before that
// action takes effect, into the window it was typed in. In collect mode the
// expanded text is returned.
#pragma once

#include <cstdint>

#include "base/text_convert.h"
#include "macros/key_names.h"
#include "macros/macro_handlers.h"
#include "macros/macro_port.h"
#include "macros/macro_state.h"

namespace qym::macros {

// Deepest nesting that still runs; one level for every parameter text,
// nested phrase and value result read again.
inline constexpr int kMaxMacroDepth = 20;
// Most characters one output puts out; a phrase longer than that asks
// before it starts.
inline constexpr int64_t kMaxOutputChars = 1024 * 1024;
// The work of one output's macros is bounded in proportion to the output
// they may make: every character a macro makes (a loop's repetitions, a
// value's result, a nested phrase's text, a parameter text copied to be
// expanded, a rest of the text whose line breaks change) counts one, and
// every macro run counts `kWorkPerMacro`. Beyond `kMaxExpansionWork` the
// output stops with an error (text `kExpansionTooLargeText`): however the
// macros nest, an output costs at most this much.
inline constexpr int64_t kWorkPerMacro = 64;
inline constexpr int64_t kMaxExpansionWork = 4 * kMaxOutputChars;
inline constexpr int kExpansionTooLargeText = 2460;

struct TMacroTextArgs {
  int Depth = 0;
  std::u16string Text;
  TOutputMode Mode = omCollect;
  SimRec* KeyRecord = nullptr;  // the record of an enclosing key macro
  std::u16string ParentKeyword;
  bool CapitalizeFirst = false;
  bool UpperCase = false;
  std::u16string Ending;   // appended (the character that ended the abbreviation)
  std::u16string Leading;  // put in front
  bool IsHtml = false;
};

class TMacroEngine {
 public:
  TMacroEngine(const TMacroHost& host, const TMacroHandlers& handlers, TMacroState& state)
      : host_(host), handlers_(handlers), state_(state) {}

  void ExecuteMacroText(int depth, const std::u16string& text, TOutputMode mode, SimRec* keyRecord,
                        const std::u16string& parentKeyword, bool capitalizeFirst, bool upperCase,
                        const std::u16string& ending, const std::u16string& leading, bool isHtml, std::u16string& result);
  // The same; also tells whether the collected text holds outside text.
  TCollected Execute(const TMacroTextArgs& args);

  const TMacroHost& Host() const { return host_; }
  // The phrase store the macros find items in; none while no main phrase
  // file is loaded.
  void SetStore(IMacroStore* store) { host_.Store = store; }
  const TMacroHandlers& Handlers() const { return handlers_; }
  TMacroState& State() { return state_; }

 private:
  friend class TEngineCall;

  TMacroHost host_;
  const TMacroHandlers& handlers_;
  TMacroState& state_;
  // Counts `amount` of work; false (and the output stops) once the
  // output's macros have done all they may.
  bool Charge(int64_t amount);

  // Added to the depth of a nested phrase's output, which starts at 0.
  int depthOffset_ = 0;
  int activeCalls_ = 0;
  // The work of the running output's macros, and whether it went too far.
  int64_t work_ = 0;
  bool overBudget_ = false;
};

// `NormalizeLineBreaks`: clipboard mode makes every line break CR LF,
// key-by-key mode a single CR; collect mode changes nothing.
void NormalizeLineBreaks(TOutputMode mode, std::u16string& text);
// `ParsePasteOptions`: "-pastespeed" (a whole number of 0 or more becomes
// the key delay) and "-method" ("kbk" typing, "cb" clipboard).
void ParsePasteOptions(const std::u16string& params, TOutputMode& mode, int& keyDelay);
// `ExtractLoopCount`: moves a trailing «-count ...» from the body into
// `countOption`.
void ExtractLoopCount(std::u16string& body, std::u16string& countOption);

}  // namespace qym::macros
