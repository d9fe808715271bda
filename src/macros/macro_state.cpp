/*
 * Tracks how much one output has put out and how its current line ends. ResetMacroState runs
 * first, CountOutput and NoteOutputText take each piece, and SetOutputLengthLevel condenses the
 * total afterwards.
 */
#include "macros/macro_state.h"

namespace qym::macros {

void TMacroState::ResetMacroState() {
  InputAnswers.clear();
  CalendarAnswers.clear();
  InheritChoices.clear();
  TextSources.clear();
  CursorReturnCount = -1;
  OutputCharCount = 0;
  TakenBackCount = 0;
  OutputLine.clear();
}

void TMacroState::NoteOutputText(std::u16string_view text) {
  constexpr size_t kKept = 120;
  // Only what follows the last line break counts: "ab\r\ncd" leaves "cd", whatever the line held
  // before.
  const size_t lineEnd = text.find_last_of(u"\r\n");
  if (lineEnd != std::u16string_view::npos) {
    OutputLine.clear();
    text.remove_prefix(lineEnd + 1);
  }
  if (text.size() >= kKept) {
    OutputLine.assign(text.substr(text.size() - kKept));
    return;
  }
  OutputLine += text;
  if (OutputLine.size() > kKept) OutputLine.erase(0, OutputLine.size() - kKept);
}

void TMacroState::SetOutputLengthLevel() {
  TakenBackGrace = 0;
  // Counts 2 to 5 give levels 1 to 4 and larger ones 5; a count of 0 keeps the previous level.
  if (OutputCharCount == 1)
    OutputLengthLevel = 1;
  else if (OutputCharCount >= 2 && OutputCharCount <= 5)
    OutputLengthLevel = OutputCharCount - 1;
  else if (OutputCharCount > 5)
    OutputLengthLevel = 5;
}

void TMacroState::CountOutput(int32_t length) { CountOutput(length, length); }

void TMacroState::CountOutput(int32_t length, int32_t positions) {
  OutputCharCount += length;
  // At -1 there is no cursor mark, and adding would fake one.
  if (CursorReturnCount >= 0) CursorReturnCount += positions;
}

int32_t CaretPositionCount(std::u16string_view text) {
  int32_t positions = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    const char16_t next = i + 1 < text.size() ? text[i + 1] : char16_t(0);
    // Skips the pair's second unit, so "a\r\nb" takes 3 positions.
    if ((c == u'\r' && next == u'\n') || (c >= 0xD800 && c <= 0xDBFF && next >= 0xDC00 && next <= 0xDFFF)) ++i;
    ++positions;
  }
  return positions;
}

}  // namespace qym::macros
