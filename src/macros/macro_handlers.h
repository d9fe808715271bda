// The one contract of macro handlers and the registry that binds them to
// the rows of the macro table.
//
// A handler gets the parameter text of its token (the macros in it already
// expanded, the escapes removed) and returns true on success. A value
// handler leaves its result in `MacroResult`; a failing one may set the
// text number of its error in `MacroError`, which is cleared before every
// handler runs. Handlers of the kinds the engine handles itself (insert,
// msgbox, setvar, setphrase, explode) also get the engine's frame, through
// which they expand nested phrases and output them one level deeper.
#pragma once

#include <array>
#include <functional>

#include "base/text_convert.h"
#include "macros/macro_port.h"
#include "macros/macro_state.h"
#include "macros/macro_table.h"

namespace qym::macros {

// Text collected by the engine, and whether any of it came from outside
// the phrase (such text is never read as macros again).
struct TCollected {
  std::u16string Text;
  bool HasOutsideText = false;
};

// What the engine offers a handler it runs for a token.
class IMacroEngineFrame {
 public:
  virtual ~IMacroEngineFrame() = default;
  virtual int Depth() const = 0;  // nesting depth of the token
  virtual TOutputMode Mode() const = 0;
  virtual bool UpperCase() const = 0;
  virtual const std::u16string& ParentKeyword() const = 0;
  // The whole text the engine call is working on.
  virtual const std::u16string& CallText() const = 0;
  virtual SimRec* KeyRecord() const = 0;
  virtual const TMacroHost& Host() = 0;
  // Expands a text one level deeper in collect mode.
  virtual TCollected ExpandNested(const std::u16string& text, bool isHtml) = 0;
  // Collect mode: appends text to the engine call's result as it is.
  virtual void Contribute(const TCollected& text) = 0;
  // Outputs an item on its own (`ExecutePhrase`) one level deeper, so that
  // a phrase inserting itself is bounded by the nesting depth.
  virtual bool ExecutePhraseNested(IMacroItem& item) = 0;
  // An action is about to start a program or bring a window to the front:
  // when nothing of the phrase follows its token but the ending (the key
  // the user typed after the autotext), that key goes to the target now,
  // so that a window the action brings up cannot take it. Nothing happens
  // otherwise, or when nothing is output.
  virtual void SendEndingFirst() = 0;
  // The output stops here because the user refused what the phrase would
  // do: the ending was typed by the user, not by the phrase, and goes to
  // the target all the same, behind what was output. Nothing happens when
  // nothing is output or the ending went already.
  virtual void SendEndingBeforeStop() = 0;
};

class TMacroCall {
 public:
  TMacroCall(TMacroState& state, int row, std::u16string keyword, std::u16string params,
             IMacroEngineFrame* frame = nullptr)
      : state_(state), row_(row), keyword_(std::move(keyword)), params_(std::move(params)), frame_(frame) {}

  int Row() const { return row_; }
  const std::u16string& Keyword() const { return keyword_; }
  const std::u16string& Params() const { return params_; }
  TMacroState& State() { return state_; }
  void SetResult(std::u16string text) { state_.MacroResult = std::move(text); }
  void SetError(int32_t id) { state_.MacroError = id; }
  // The engine's frame; null when a dialog calls the handler for a preview.
  IMacroEngineFrame* Engine() { return frame_; }

 private:
  TMacroState& state_;
  int row_;
  std::u16string keyword_;
  std::u16string params_;
  IMacroEngineFrame* frame_;
};

using TMacroHandler = std::function<bool(TMacroCall& call)>;

// `SetShellExecuteError`: the error number for a code the shell reported.
inline void SetShellExecuteError(TMacroState& state, int shellCode) {
  state.MacroError = ShellErrorToMacroError(shellCode);
}

// Largest loop count, and the longest text one macro produces (a loop's
// repetitions, a replace's result).
inline constexpr int32_t kMaxLoopCount = 100000;
inline constexpr size_t kMaxMacroResultLength = 4 * 1024 * 1024;

// `MacroLoop`: the free text repeated as often as the "-count " value says.
bool MacroLoop(TMacroCall& call);

class TMacroHandlers {
 public:
  // Every row that needs a handler starts with a stand-in that reports the
  // macro as not available (logged, error 1164); the loop handler is
  // built in.
  TMacroHandlers();

  void Register(int row, TMacroHandler handler);
  // By the row's keyword; false for a keyword the table does not have.
  bool Register(std::u16string_view keyword, TMacroHandler handler);
  // Whether a real handler (not the stand-in) serves the row.
  bool IsAvailable(int row) const { return available_[row]; }

  // Runs the handler of a row; `MacroError` is cleared first. A row
  // without a handler returns false and sets no error.
  bool Run(int row, const std::u16string& keyword, const std::u16string& params, TMacroState& state,
           IMacroEngineFrame* frame = nullptr) const;

  // `RunMacroHandler`: `token` is "keyword parameters". The first row whose
  // keyword matches decides; "email" runs the mail handler; any other
  // keyword sets error 1164.
  bool RunMacroHandler(std::u16string_view token, TMacroState& state) const;

 private:
  std::array<TMacroHandler, kMacroCount> handlers_;
  std::array<bool, kMacroCount> available_{};
};

}  // namespace qym::macros
