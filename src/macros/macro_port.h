// What the macro engine and its handlers ask of the program around them,
// one interface per role, gathered in `TMacroHost`. The paste driver
// implements the output, its control, the target activation and the form
// step; the main window's output link the messages; the item model
// `IMacroStore` and `IMacroItem`. Tests use fakes.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "base/text_convert.h"
#include "macros/keyboard_output.h"

namespace qym::macros {

struct SimRec;

// Output mode of a text: pasted by clipboard, typed key by key, or
// collected into the engine's result.
enum TOutputMode : uint8_t {
  omClipboard = 0,
  omKeyByKey = 1,
  omCollect = 255,
};

// A phrase, variable or folder as the macros see it.
class IMacroItem {
 public:
  enum TKind { ikPhrase, ikVariable, ikFolder, ikOther };
  virtual ~IMacroItem() = default;
  virtual TKind Kind() const = 0;
  virtual std::u16string Description() const = 0;
  // Plain text of a phrase, wrapped in its folders' text additions when asked.
  virtual std::u16string PlainText(bool withFolderAdds) const = 0;
  virtual std::u16string Rtf() const = 0;   // 8-bit RTF held as UTF-16 units
  virtual std::u16string Html() const = 0;  // the HTML as text (UTF-16)
  // A variable's value, and its step by the increment.
  virtual int32_t Value() const = 0;
  virtual void Advance() = 0;
  // A folder's direct children and its "showinpopup" option.
  virtual std::vector<IMacroItem*> Children() const = 0;
  virtual bool ShowInPopup() const = 0;
  // The preview a menu entry shows as its hint.
  virtual std::u16string Preview() const = 0;

  // Changes of the item (refused silently where the item may not be
  // written): a variable's value and increment, each only when given; a
  // phrase's description and its content as plain text.
  virtual void SetVariable(std::optional<int32_t> value, std::optional<int32_t> increment) = 0;
  virtual void SetPhrase(const std::u16string& description, const std::u16string& content) = 0;
};

// Phrase and variable look-up by autotext in the main phrase file and its
// included files.
class IMacroStore {
 public:
  virtual ~IMacroStore() = default;
  // Every item whose autotext (or one of its "|" alternatives) is `autotext`.
  virtual std::vector<IMacroItem*> FindAllByAutotext(const std::u16string& autotext) = 0;
  // The first such item; null when there is none.
  virtual IMacroItem* FindByAutotext(const std::u16string& autotext) = 0;

  // Deletes the item (at once, or when the output that runs it ends).
  virtual void DeleteItem(IMacroItem& item) = 0;
  // A new phrase at the front of `folder` (none: the main phrase file),
  // owned by the logged-on user; none when refused.
  virtual IMacroItem* NewPhrase(IMacroItem* folder, const std::u16string& description, const std::u16string& autotext,
                                const std::u16string& content) = 0;
  // A new folder at the front of the main phrase file; none when refused.
  virtual IMacroItem* NewFolder(const std::u16string& description, const std::u16string& autotext) = 0;
};

// The output of an expanded text's pieces into the target window.
class IMacroOutput {
 public:
  virtual ~IMacroOutput() = default;
  // One plain piece pasted by clipboard (mode 0) or typed key by key
  // (mode 1). The routines remove the escapes of the macro syntax and count
  // the characters (`TMacroState`).
  virtual void ClipboardPaste(const std::u16string& text, bool upperCase) = 0;
  virtual void KeyByKeyPaste(const std::u16string& text, bool upperCase) = 0;
  // The picture-file macro: loads the picture and pastes it.
  virtual void PasteImageFile(const std::u16string& fileName) = 0;
  // Plays a key record chain in the keyboard layout of the target window;
  // the playback stops at the output cancel flag.
  virtual void PlaySimKeys(const SimRec& rec) = 0;
  // Outputs an item on its own by its content kind (`ExecutePhrase`);
  // false when it has nothing to output.
  virtual bool ExecutePhrase(IMacroItem& item, bool capitalizeFirst, bool upperCase, const std::u16string& ending,
                             const std::u16string& leading) = 0;
};

// The running output's cancel flag, its key delay and its waits.
class IOutputControl {
 public:
  virtual ~IOutputControl() = default;
  virtual bool IsOutputCancelled() = 0;          // `CancelOutput`
  virtual void SetCancelOutput(bool value) = 0;  // `SetCancelOutput`
  virtual int GetKeyDelay() = 0;                 // `KeyDelay`
  virtual void SetKeyDelay(int ms) = 0;
  // Waits letting the message loop run.
  virtual void WaitMs(int ms) = 0;
};

// The target window around the macros that switch windows or show one:
// its activation, the lock that keeps typing from following the switch,
// the windows of the phrase that ask the user, and the actions that may
// bring another window to the front.
class ITargetActivation {
 public:
  virtual ~ITargetActivation() = default;
  // A window of the running phrase is about to ask the user (`open`: the
  // target first takes every key the output sent it), or it has closed.
  // What the user types into the window goes to it; what the user typed
  // before it opened waits for the end of the output, like every key
  // typed while the output runs.
  virtual void QuestionWindow(bool open) = 0;
  // Inside `QuestionWindow`: the window is a question, not a window to
  // type into (a message box, a question of consent): the keys of a run
  // the user types on through its appearance never reach it.
  virtual void AskingQuestion(bool /*asking*/) {}
  // An action of the phrase ran: it may have brought another window to the
  // front (a program it started, a window it focused), which the rest of
  // the output then goes to.
  virtual void TargetMayChange() = 0;
  // Before an action that may bring another window to the front: waits
  // until the target has taken what the output sent it (read its keys,
  // asked for its paste), so that none of it goes to the window that comes.
  virtual void TargetTakesOutput() = 0;
  virtual void ChangeTargetChangeLock(int delta) = 0;  // `TargetChangeLock` += delta
  virtual WindowHandle GetTargetWindow() = 0;
  // `ActivateTargetWindow` of the target window, Alt not forced up.
  virtual void ActivateTarget(int delayMs) = 0;
};

// The optional dialogs and the texts of the language library.
class IMacroMessages {
 public:
  virtual ~IMacroMessages() = default;
  virtual bool IsOptionalDialogEnabled(int id) = 0;
  virtual int ShowOptionalDialogText(int id, const std::u16string& message) = 0;
  virtual std::u16string GetString(int id) = 0;
};

// The form step of a text with macros: replaces every form macro by a
// placeholder «{#formvalue N}», shows the form dialog and returns the
// values of the fields in `values` (index N). False when the user
// cancelled. The engine puts the values in place.
class IMacroForms {
 public:
  virtual ~IMacroForms() = default;
  virtual bool ExecuteFormMacros(std::u16string& text, std::vector<std::u16string>& values) = 0;
};

// What a macro that reaches outside the program would start: a program
// with its parameters and working folder (run), a document (open), the
// file manager on a folder (openfolder), an address (url), a mail.
struct TStartRequest {
  int Row = 0;  // the macro's row of the macro table
  std::u16string File;
  std::u16string Parameters;
  std::u16string Directory;
};

// Whether such a start may go ahead: every handler that starts something
// outside the program asks here first, with exactly what it would start.
// The program asks the user when a phrase whose text the output has run
// comes from a file the user did not make here (store/phrase_trust.h).
class IStartConsent {
 public:
  virtual ~IStartConsent() = default;
  virtual bool MayStart(const TStartRequest& request) = 0;
};

// The program around the macro engine, role by role.
struct TMacroHost {
  IMacroOutput& Output;
  IOutputControl& Control;
  ITargetActivation& Target;
  IMacroMessages& Messages;
  IMacroForms& Forms;
  // The phrase store; none while no main phrase file is loaded.
  IMacroStore* Store = nullptr;
  // Asked before anything outside the program starts; none: every start
  // goes ahead (a preview the user asked for).
  IStartConsent* Consent = nullptr;
};

}  // namespace qym::macros
