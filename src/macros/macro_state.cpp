#include "macros/macro_state.h"

namespace qym::macros {

void TMacroState::ResetMacroState() {
  InputAnswers.clear();
  CalendarAnswers.clear();
  InheritChoices.clear();
  CursorReturnCount = -1;
  OutputCharCount = 0;
  TakenBackCount = 0;
}

void TMacroState::SetOutputLengthLevel() {
  TakenBackGrace = 0;
  if (OutputCharCount == 1)
    OutputLengthLevel = 1;
  else if (OutputCharCount >= 2 && OutputCharCount <= 5)
    OutputLengthLevel = OutputCharCount - 1;
  else if (OutputCharCount > 5)
    OutputLengthLevel = 5;
}

void TMacroState::CountOutput(int32_t length) {
  OutputCharCount += length;
  if (CursorReturnCount >= 0) CursorReturnCount += length;
}

}  // namespace qym::macros
