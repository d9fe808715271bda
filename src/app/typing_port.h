// What the typing monitor asks of the system and of the main window around
// it, one interface per role. The main window's typing link implements
// them on Win32; the tests use fakes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/typed_buffers.h"
#include "macros/target_window.h"
#include "services/message_dialogs.h"

namespace qym {

class TQymData;

// Facts about windows.
class IWindowFacts {
 public:
  virtual ~IWindowFacts() = default;
  virtual WindowHandle ForegroundWindow() = 0;
  // The focus window of the thread that owns `wnd` (0 when unknown).
  virtual WindowHandle FocusWindowOf(WindowHandle wnd) = 0;
  // The root ancestor of `wnd`, the window itself when it has none.
  virtual WindowHandle RootWindow(WindowHandle wnd) = 0;
  // The taskbar: the top-level window of class "Shell_TrayWnd" with an
  // empty title, or the stand-alone notification area Wine shows where no
  // desktop gives it a taskbar.
  virtual bool IsTaskbar(WindowHandle wnd) = 0;
  virtual bool IsWindow(WindowHandle wnd) = 0;
  // Made by the program's own user-interface thread.
  virtual bool IsOwnThreadWindow(WindowHandle wnd) = 0;
  // Belongs to the program's own process.
  virtual bool IsOwnProcessWindow(WindowHandle wnd) = 0;
  // The window under the screen point belongs to the main window's thread.
  virtual bool IsOwnWindowAt(int32_t x, int32_t y) = 0;
  // The file name (no folder) of the program file of `wnd`'s process.
  virtual std::u16string ProgramFileName(WindowHandle wnd) = 0;
  // The title, up to 256 characters.
  virtual std::u16string WindowTitle(WindowHandle wnd) = 0;
  // The first top-level window of another program whose caption is active
  // (not the taskbar, visible, enabled); 0 when there is none.
  virtual WindowHandle FindActiveForeignWindow() = 0;
};

// The main window's message queue as typing uses it: the work it posts to
// run after the current report, and the message loop it runs while it
// waits.
class ITypingMessages {
 public:
  virtual ~ITypingMessages() = default;
  // Posts `WM_PastePhrase` to the main window.
  virtual void PostPastePhrase() = 0;
  // Posts `WM_TypedByHandReminder` to the main window.
  virtual void PostTypedByHandReminder() = 0;
  // Posts `WM_PasteIntoBuffer` with the buffer's two handles.
  virtual void PostPasteIntoBuffer(WindowHandle handle, WindowHandle handle2) = 0;
  // One pass of the message loop.
  virtual void ProcessMessages() = 0;
  // One pass of the message loop that leaves the keyboard and mouse input
  // in the queue, for the loop that owns it (an open menu's, a dialog's)
  // to handle in its turn.
  virtual void ProcessMessagesButInput() { ProcessMessages(); }
  // Waits until a message other than input arrives, at most `ms`
  // milliseconds.
  virtual void WaitForMessages(uint32_t /*ms*/) {}
};

// The target window's keys and caret.
class ITargetInput {
 public:
  virtual ~ITargetInput() = default;
  // Sends a held-back Enter or Tab on to the target: `key` pressed and
  // released.
  virtual void SendKeyOn(uint8_t key, bool extended) = 0;
  // The modifier state when the hook library did not give it with the key
  // (`macros::mbShift`, `mbAlt`, `mbCtrl`, `mbCapsLock`).
  virtual uint8_t ModifierState() = 0;
  // `GetCursorCoordinates` of the target with "CaretPositionMode".
  virtual macros::TRect CaretRectOf(WindowHandle target, int caretPositionMode) = 0;
  // Forgets the caret rectangle seen through accessibility (`CaretRect`).
  virtual void ClearLastCaretRect() = 0;
  // The target window comes to the foreground again.
  virtual void ActivateTarget() = 0;
};

// The phrase menu at the caret, which typing opens, steers and closes.
class IMatchMenu {
 public:
  virtual ~IMatchMenu() = default;
  virtual bool PhraseMenuOpen() = 0;
  // The menu takes the key while it is open: true when it handled the key;
  // `consumed` when the key's character must not go on to character
  // processing.
  virtual bool PhraseMenuKey(uint8_t /*key*/, uint8_t /*modifiers*/, bool& /*consumed*/) { return false; }
  // `ShowMatchPopup` at the bottom-right corner of the caret rectangle,
  // which the menu must not cover.
  virtual void ShowMatchPopup(const macros::TRect& caret, std::u16string_view appName,
                              const std::vector<TQymData*>& items) = 0;
  // Removes the menu's entries.
  virtual void ClearPhraseMenu() = 0;
  // Closes the phrase menu at the caret and the tray menu.
  virtual void CloseMenus() = 0;
};

// The floating tool bars.
class IToolbarView {
 public:
  virtual ~IToolbarView() = default;
  // Closes their open sub-menus.
  virtual void CloseToolbarSubmenus() = 0;
  // Tells the auto-learn tool bar ("-altoolbar") that the buffer changed.
  virtual void ToolbarBufferChanged(const AutoWordRec& buffer) = 0;
};

// What else the program is doing, which keeps typing from offering
// expansions, and the stop of a running phrase output.
class IProgramActivity {
 public:
  virtual ~IProgramActivity() = default;
  // The main phrase file is loading or saving.
  virtual bool IsFileBusy() = 0;
  // The main window (the editor) is shown.
  virtual bool IsMainWindowVisible() = 0;
  // A macro of a running phrase is being executed.
  virtual bool MacroRunning() = 0;
  // `SetCancelOutput`: Escape stops a running phrase output.
  virtual void CancelOutput() = 0;
};

// The clipboard's plain text (Ctrl+V into the target pastes it into the
// typed-text buffer too).
class IClipboardText {
 public:
  virtual ~IClipboardText() = default;
  virtual std::u16string ReadClipboardText() = 0;
};

// The reminder for an expansion the user took back three times.
class ITypedByHandReminder {
 public:
  virtual ~ITypedByHandReminder() = default;
  // A beep, then the check-box dialog.
  virtual TCheckBoxAnswer AskTypedByHand(const TCheckBoxRequest& request) = 0;
  // The item selected in the phrase tree, shown in its detail frame, and
  // the editor opened.
  virtual void ShowItemInEditor(TQymData& item) = 0;
};

// The auto-learn engine as character processing drives it.
class ITypingLearner {
 public:
  virtual ~ITypingLearner() = default;
  // Whether auto-learn learns in the program of that name.
  virtual bool IsAppAllowed(std::u16string_view appName) = 0;
  // The engine is switched on.
  virtual bool IsActive() = 0;
  // Words of the engine's current sentence.
  virtual int SentenceWordCount() = 0;
  // `TAutoLearnEngine.SyncSentenceWords`: the words of the text.
  virtual void SyncSentenceWords(std::u16string_view text) = 0;
  // A finished word joins the current sentence with its weight.
  virtual void AddWord(std::u16string_view word, int weight) = 0;
  // `TAutoLearnEngine.GetCompletions`; true when there are any.
  virtual bool GetCompletions(std::u16string_view prefix) = 0;
  // `TAutoLearnEngine.GetNextWords`: learns the word and collects the next
  // words; `found` tells whether there are suggestions.
  virtual bool GetNextWords(std::u16string_view word, bool flag, bool& found) = 0;
  // Ends the buffer's sentence: learned (`commit`) or dropped.
  virtual void FinishLearnSentence(AutoWordRec& buffer, bool commit) = 0;
  // `TAutoLearnEngine.RemoveLastWord`: the engine takes its last word back
  // and keeps it as the current word.
  virtual void RemoveLastWord() = 0;
  // The no-suggestion counter rises by 1.
  virtual void NoSuggestion() = 0;
  // Sets the counter to 0 and shows the collected suggestions at the
  // caret's bottom-right corner.
  virtual void ShowSuggestionPopup(const macros::TRect& caret) = 0;
};

}  // namespace qym
