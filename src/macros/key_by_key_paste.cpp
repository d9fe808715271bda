/*
 * Types one piece of a macro's output into the target and books what was really typed. The piece
 * is made into one string and sent by the chosen method, which reports how many characters went
 * out. The string is cut to that number before the counters, the noted text and the callback see
 * it.
 */
#include "macros/key_by_key_paste.h"

#include <algorithm>

#include "macros/macro_syntax.h"
#include "base/wide_case.h"
#include "services/logger.h"

namespace qym::macros {

std::u16string KeyByKeyString(const std::u16string& text, const std::u16string& ending, const std::u16string& leading, bool upperCase) {
  std::u16string body = UnescapeMacroText(upperCase ? WideUpperCase(text) : text);
  std::u16string typed = leading + body + (ending == u"\r\n" ? std::u16string(u"\r") : ending);
  // CR alone stands for a line break: "a", CR LF, "b" becomes "a", CR, "b".
  typed.erase(std::remove(typed.begin(), typed.end(), u'\n'), typed.end());
  return typed;
}

void TKeyByKeyPaster::KeyByKeyPaste(const std::u16string& text, const std::u16string& ending, const std::u16string& leading,
                                    bool upperCase, const TKeyByKeySettings& settings, WindowHandle targetWindow,
                                    WindowHandle ownWindow) {
  Logger().Log("Pasting with Key By Key paste", false, lcKeys);
  std::u16string typed = KeyByKeyString(text, ending, leading, upperCase);
  TKeyboardOutput& keyboard = target_.Keyboard();
  IWindowSystem& windows = target_.Windows();
  size_t done = 0;
  switch (settings.Method) {
    case kbUnicode:
      done = keyboard.TypeTextDelayed(typed, settings.KeyDelay, settings.RandomDelay);
      break;
    case kbPostChars: {
      WaitMs(keyboard.Input(), keyboard.Clock(), 20);
      // Looked up after the wait, so the focus of that moment counts.
      const WindowHandle focus = windows.GetFocusedControl(windows.FindActiveForeignWindow(ownWindow));
      done = keyboard.PostTextToWindow(typed, focus, windows);
      break;
    }
    default: {
      const auto layout = windows.WindowKeyboardLayout(targetWindow);
      done = keyboard.TypeTextWithLayout(typed, *layout, (target_.LastModifierState() & mbCapsLock) != 0);
      break;
    }
  }
  // What a stopped output did not type is not counted.
  typed.resize(done);
  const auto length = static_cast<int32_t>(typed.size());
  // `TInsertMacros::Insert` turns this count into its wait before a choice, then resets it.
  state_.TypedCharCount += length;
  state_.CountOutput(length, CaretPositionCount(typed));
  state_.NoteOutputText(typed);
  if (OnTyped) OnTyped(typed);
}

}  // namespace qym::macros
