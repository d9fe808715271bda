// The main window's side of auto-learn on Win32: it owns the auto-learn
// controller with its engine and does for it what needs the system or the
// other parts of the main window (the phrase menu at the caret, the phrase
// output, the dialogs, the automatic lists).
#pragma once

#include <windows.h>

#include "app/learn_controller.h"
#include "app/win32/typing_link.h"

namespace qym {

class TAutomaticFolders;
class TOutputLink;
class TPhraseMenus;
class TQymMainFile;

class TLearnLink final : public ILearnHost {
 public:
  TLearnLink(HWND mainWindow, TTypingLink& typing, TMainLog& log);
  // The controller writes the word store when it changed.
  ~TLearnLink() override;

  TLearnController& Controller() { return controller_; }
  // The phrase output that types a chosen suggestion; none at shutdown.
  void SetOutput(TOutputLink* output) { output_ = output; }
  void SetMainFile(TQymMainFile* file) { mainFile_ = file; }
  // The phrase menu at the caret that shows the suggestions; none at
  // shutdown.
  void SetPhraseMenus(TPhraseMenus* menus) { phraseMenus_ = menus; }
  // The automatic folders that take corrections and learned sentences.
  void SetAutomaticFolders(TAutomaticFolders* folders) { folders_ = folders; }

  // ILearnHost
  bool CanShowMenus() override;
  bool MenuOpen() override { return typing_.PhraseMenuOpen(); }
  std::vector<std::u16string> MenuTexts() override;
  void ShowSuggestionMenu(const std::vector<TSuggestionEntry>& entries, const macros::TRect& caret,
                          const TSuggestionLook& look) override;
  void ClearMenuEntries() override { typing_.ClearPhraseMenu(); }
  macros::TRect CaretRect() override;
  void ProcessMessages() override { typing_.ProcessMessages(); }
  std::u16string GetString(int id) override;
  void SendBackspaces(int32_t count) override;
  void TypeText(const std::u16string& text) override;
  void IncPasteCount() override;
  void ClearCancelOutput() override;
  int AskDeleteSuggestion(bool& switchOff) override;
  void TellAutoLearnOff() override;
  void BringOwnWindowToFront() override { SetForegroundWindow(mainWindow_); }
  void BringTargetToFront() override;
  void AddCorrection(const std::u16string& text, const std::u16string& autotext) override;
  void OfferLearnedText(const std::u16string& text) override;
  void ReportStoreProblem(const std::u16string& text) override;

 private:
  HWND mainWindow_;
  TAutomaticFolders* folders_ = nullptr;
  TTypingLink& typing_;
  TMainLog& log_;
  TOutputLink* output_ = nullptr;
  TQymMainFile* mainFile_ = nullptr;
  TPhraseMenus* phraseMenus_ = nullptr;
  TLearnController controller_;
};

}  // namespace qym
