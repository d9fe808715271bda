// The state of the macro language that lives from one output to the next:
// the last handler's result and error, the answers remembered during one
// output, and the counters of the output.
#pragma once

#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "base/text_convert.h"

namespace qym::macros {

class IMacroItem;

struct TMacroState {
  std::u16string MacroResult;  // result of the last handler that produced one
  int32_t MacroError = 0;  // text number of the last failure; 0 none
  // The last failure told in words of its own (a file it names); empty:
  // the text of `MacroError` tells it.
  std::u16string MacroErrorText;

  // Heads and answers of the input and calendar macros of this output.
  std::vector<std::pair<std::u16string, std::u16string>> InputAnswers;
  std::vector<std::pair<std::u16string, std::u16string>> CalendarAnswers;
  // Autotexts and the items insert macros with "-inherit" chose for them.
  std::vector<std::pair<std::u16string, IMacroItem*>> InheritChoices;
  // The phrases whose text this output has read into the text of others
  // (insert macros in parameters): what starts after them may come from
  // them.
  std::vector<IMacroItem*> TextSources;

  // Where the user left the input window; both at the lowest value: none.
  static constexpr int32_t kNoPosition = std::numeric_limits<int32_t>::min();
  int32_t InputFormLeft = kNoPosition;
  int32_t InputFormTop = kNoPosition;

  // Characters output after the cursor mark; -1 while there is none.
  int32_t CursorReturnCount = -1;
  // Characters output by the current output.
  int32_t OutputCharCount = 0;
  // Characters typed key by key since the insert macro last waited for them.
  int32_t TypedCharCount = 0;
  // The end of the line the output has put out so far (its last 120
  // characters at most): what a question of the phrase follows.
  std::u16string OutputLine;
  // What the typing monitor uses to tell that the user took an output back.
  int32_t OutputLengthLevel = 1;
  int32_t TakenBackCount = 0;
  int32_t TakenBackGrace = 0;

  // The last handler's result text and its error number (0: none).
  const std::u16string& GetMacroResult() const { return MacroResult; }
  int32_t GetMacroError() const { return MacroError; }

  // `ResetMacroState`: at the start of an output; keeps `MacroError` and
  // the input window position.
  void ResetMacroState();
  // `SetOutputLengthLevel`: after an output.
  void SetOutputLengthLevel();
  // Adds the length of a text the output routines put out.
  void CountOutput(int32_t length);
  // The same, the cursor mark's count growing by the caret positions the
  // text takes (`CaretPositionCount`).
  void CountOutput(int32_t length, int32_t positions);
  // A text the output routines put out continues `OutputLine`.
  void NoteOutputText(std::u16string_view text);
};

// The caret positions a text takes in the target: a CR LF pair and a
// surrogate pair are one position each, so pressing Left that often moves
// the caret back over the whole text.
int32_t CaretPositionCount(std::u16string_view text);

}  // namespace qym::macros
