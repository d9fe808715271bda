// A new phrase from what the user selected in another program
// (`NewPhraseFromSelection`): the program the user works in copies its
// selection (a simulated Ctrl+C), every useful format of the copy is read,
// the user's clipboard is put back, and the new phrase is made in the
// chosen folder, through the new-phrase dialog while optional dialog 0 is
// on, at once otherwise. The "NewPhraseShortcut" hotkey, the tray entry
// and every folder menu's "Insert new phrase from Clipboard" start it.
//
// The hook holds the user's keys while the copy runs, so that the
// simulated keys are not taken for typing and nothing the user types lands
// in between; the caller suspends it and this routine ends the suspension
// once the copy is read, before any window asks the user anything. Every
// earlier exit leaves it to the caller's scope, which ends it too:
// `THookSuspension` posts one `HM_Suspend` 1 and one 0, and the typing
// link sends them on as a flag, never as a count.
//
// The user's clipboard always comes back, whatever the "ClipboardBackup"
// setting: the copy is the program's doing, not the user's. Only a copy
// that changed the clipboard counts; when the target copied nothing, the
// user hears that nothing is selected and the old clipboard is not taken
// for a selection.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "app/app_log.h"
#include "app/clipboard_reader.h"
#include "app/hook_messages_port.h"
#include "base/window_handle.h"
#include "editor/editor_settings.h"
#include "editor/new_phrase_rules.h"

namespace qym {

class TCustomQymData;
class TCustomQymFile;
class TCustomQymFolder;
class TQymPhrase;

// What the copy brought.
struct TSelection {
  TClipboardContent Content;
  // A word-processor document's storage, read in expert mode only.
  std::string Document;
  bool Empty() const { return Content.Empty() && Document.empty(); }
};

// `IsWebAddress`: the text, trimmed and lower-cased, starts with "http://",
// "https://" or "www.", is at least 9 characters long and holds no blank,
// CR, LF or tab.
bool IsWebAddress(std::u16string_view text);
// The formats the dialog offers for a selection: a web link for a web
// address, then plain text, RTF, HTML, picture and document as read.
TOfferedFormats OfferedFormats(const TSelection& selection);
// The description proposed for a selection: the first `maxLength`
// characters of its plain text, trimmed, control characters made blanks;
// without plain text language text 1002 (RTF), 999 (HTML), 1003 (picture)
// or 1001.
std::u16string SelectionDescription(const TSelection& selection, int maxLength,
                                    const std::function<std::u16string(int)>& text);
// What the new phrase holds for a save format: a web-link macro of the
// trimmed, lower-cased text; the plain text; with the RTF (and picture);
// with the HTML too; the picture alone; or everything, the document too
// (`kAllFormats`, the choice when no dialog asks).
inline constexpr int kAllFormats = -1;
void SetSelectionContent(TQymPhrase& phrase, const TSelection& selection, int saveFormat);

// The program and the system as the new phrase from the selection uses them.
class ISelectionPhraseHost {
 public:
  virtual ~ISelectionPhraseHost() = default;
  // A phrase file loads or saves, the program is switched off, or a phrase
  // is being output: nothing happens.
  virtual bool ProgramBusy() = 0;
  // The target window comes to the foreground and the phrase menu state
  // is reset; the target.
  virtual WindowHandle ActivateTarget() = 0;
  // A modal window of the program is open: it comes to the foreground and
  // the answer is true.
  virtual bool BringModalWindowToFront() = 0;
  // The program file of the window's process.
  virtual std::u16string ProgramFileOf(WindowHandle window) = 0;
  // Waits, handling the program's messages meanwhile.
  virtual void Wait(int milliseconds) = 0;
  // Changes with every change of the clipboard's content.
  virtual uint32_t ClipboardSequence() = 0;
  // Every format of the clipboard saved, and put back.
  virtual void SaveClipboard() = 0;
  virtual void RestoreClipboard() = 0;
  // Ctrl+C into the target by scan codes: Left Ctrl down, C down, Left Ctrl
  // up, C up.
  virtual void PressCopyKeys(WindowHandle target) = 0;
  // The clipboard with its formatted forms, picture and document.
  virtual void ReadSelection(TSelection& selection) = 0;
  // The box that says that nothing is selected.
  virtual void TellNothingSelected() = 0;
  // The new-phrase dialog shows already: it comes to the foreground and the
  // answer is true.
  virtual bool BringNewPhraseDialogToFront() = 0;
  virtual TNewPhraseAnswer AskNewPhrase(const TNewPhraseRequest& request) = 0;
  // The new phrase becomes `LastAddedItem`, its folder's node is
  // refreshed, and it is selected in the tree and shown in its frame.
  virtual void ShowNewPhrase(TQymPhrase& phrase) = 0;
  // The editor opens at the phrase.
  virtual void OpenEditorAt(TQymPhrase& phrase) = 0;
  virtual void BringToFront(WindowHandle window) = 0;
  // The logged-on user, who owns new items.
  virtual std::u16string UserName() = 0;
  virtual std::u16string Text(int number) = 0;
};

class TSelectionPhrase {
 public:
  TSelectionPhrase(ISelectionPhraseHost& host, TEditorSettings& settings, TMainLog& log)
      : host_(host), settings_(settings), log_(log) {}

  // `NewPhraseFromSelection` into `container` (a phrase file or an item of
  // one). `suspension`, the hook's for the copy, is ended once the copy is
  // read; none: no hook runs.
  void NewPhraseFromSelection(TCustomQymData* container, THookSuspension* suspension);
  // The selection is being copied: a second request waits for nothing and
  // does nothing, and the clipboard history does not take the copy.
  bool Copying() const { return copying_; }
  // How long the copy may take the target at most.
  static constexpr int kCopyWait = 1000;

 private:
  TSelection CopySelection(WindowHandle target);
  // Steps 10 and 11: the phrase made through the dialog or at once.
  void MakePhrase(TCustomQymFolder& folder, TCustomQymFile& file, const TSelection& selection,
                  const std::u16string& program, WindowHandle target);
  TQymPhrase* InsertPhrase(TCustomQymFolder& folder, const std::u16string& description);

  ISelectionPhraseHost& host_;
  TEditorSettings& settings_;
  TMainLog& log_;
  bool copying_ = false;
};

}  // namespace qym
