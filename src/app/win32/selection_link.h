// The new phrase from the selection on Win32: the target window, Ctrl+C by
// scan codes, the clipboard saved, read and put back, the program's modal
// windows, and the new-phrase dialog made at program start. The main
// window hands it the editor's part (showing the new phrase, opening the
// editor at it) and runs it for the hotkey, the tray entry and the folder
// menus.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>

#include "app/app_log.h"
#include "app/clipboard_backup.h"
#include "app/selection_phrase.h"
#include "app/win32/win32_clipboard.h"

namespace qym {

class TTypingLink;
class TNewPhraseDesc;
class TQymPhrase;

class TSelectionLink final : private ISelectionPhraseHost {
 public:
  // What the main window does for the command.
  struct TProgram {
    // A phrase file loads or saves.
    std::function<bool()> fileBusy;
    // "SaveMeta" and the expert switch ("-hidden"), which also reads a
    // copied word-processor document.
    std::function<bool()> saveMeta;
    bool expert = false;
    // The new phrase becomes `LastAddedItem` and shows in the editor's tree
    // and frame; the editor opens at it.
    std::function<void(TQymPhrase&)> showNewPhrase;
    std::function<void(TQymPhrase&)> openEditorAt;
    // The new-phrase dialog: made by `newPhraseDialog(true)` when it does
    // not exist yet; `newPhraseDialog(false)` gives it only once made.
    std::function<TNewPhraseDesc*(bool make)> newPhraseDialog;
  };

  TSelectionLink(HWND mainWindow, TTypingLink& typing, TEditorSettings& settings, TMainLog& log, TProgram program);
  ~TSelectionLink() override;

  // The hotkey's command: the caller holds the hook's keys.
  void NewPhraseFromSelection(TCustomQymData* container, THookSuspension* suspension);
  // A menu's entry: the command runs once the menu has closed and given
  // the foreground back, the keys held by its own suspension.
  void Request(TCustomQymData* container);
  // The request's message; false for any other.
  bool HandleMessage(UINT msg);
  bool Copying() const { return command_.Copying(); }
  // An item goes: a request for it goes too.
  void ForgetItem(const void* item);

 private:
  // ISelectionPhraseHost
  bool ProgramBusy() override;
  WindowHandle ActivateTarget() override;
  bool BringModalWindowToFront() override;
  std::u16string ProgramFileOf(WindowHandle window) override;
  void Wait(int milliseconds) override;
  uint32_t ClipboardSequence() override;
  void SaveClipboard() override;
  void RestoreClipboard() override;
  void PressCopyKeys(WindowHandle target) override;
  void ReadSelection(TSelection& selection) override;
  void TellNothingSelected() override;
  bool BringNewPhraseDialogToFront() override;
  TNewPhraseAnswer AskNewPhrase(const TNewPhraseRequest& request) override;
  void ShowNewPhrase(TQymPhrase& phrase) override;
  void OpenEditorAt(TQymPhrase& phrase) override;
  void BringToFront(WindowHandle window) override;
  std::u16string UserName() override;
  std::u16string Text(int number) override;

  HWND mainWindow_;
  TTypingLink& typing_;
  TMainLog& log_;
  TProgram program_;
  TWin32Clipboard clipboard_;
  TClipboardBackup backup_;
  TSelectionPhrase command_;
  TCustomQymData* requested_ = nullptr;
};

}  // namespace qym
