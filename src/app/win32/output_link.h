// The main window's side of the phrase output on Win32: the paste driver
// with the system's clipboard, keyboard and windows, `WM_PastePhrase`, the
// hook's reports that wait while an output runs, and what the output needs
// of the system (pictures as metafiles, embedded documents, the user name,
// language texts).
#pragma once

#include <windows.h>

#include <memory>

#include "app/output_port.h"
#include "app/paste_driver.h"
#include "app/win32/typing_link.h"
#include "app/win32/win32_clipboard.h"

namespace qym {

class TLearnController;
class TPhraseMenus;
class TQymMainFile;

class TOutputLink final : public IOutputHost {
 public:
  TOutputLink(HWND mainWindow, TTypingLink& typing, TMainLog& log);
  ~TOutputLink() override;

  TPasteDriver& Driver() { return *driver_; }
  // The main phrase file: its paste counter and its save after an output.
  void SetMainFile(TQymMainFile* file) { mainFile_ = file; }
  // The phrase menu at the caret a folder shows its items in.
  void SetPhraseMenus(TPhraseMenus* menus) { phraseMenus_ = menus; }
  // Auto-learn, which learns what the output types and continues the
  // sentence after it; none: nothing is learned.
  void SetLearner(TLearnController* learner) { learner_ = learner; }

  // The output's messages of the main window, handled before the typing
  // link's: `WM_PastePhrase`, the clipboard's requests for the phrase's
  // forms, and the hook's reports while an output waits or runs. False for
  // any other message (a ping answer is noted and left to the typing link).
  bool HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result);

  // IOutputHost
  WindowHandle OwnWindow() override { return reinterpret_cast<WindowHandle>(mainWindow_); }
  void BringOwnWindowToFront() override { SetForegroundWindow(mainWindow_); }
  void ShowFolderPopup(TCustomQymFolder& folder, const macros::TRect& caret, int mode, std::u16string_view appName,
                       bool withNewItem) override;
  void IncPasteCount(int n) override;
  void FlushMainFile() override;
  bool PictureAsMetafile(const TQymPhrase& phrase, TClipboardFormatData& metafile) override;
  bool PictureFileAsMetafile(const WideString& fileName, TClipboardFormatData& metafile) override;
  bool CopyDocumentToClipboard(const std::string& documentBytes) override;
  WideString GetString(int id) override;
  // A failed action of a running phrase: the user is told before the
  // output stops (a box of its own until the optional dialogs with their
  // "do not show again" flags come).
  int ShowOptionalDialogText(int id, const WideString& message) override;
  std::u16string CurrentUserName() override;
  // Auto-learn works while it is switched on and allows the target's
  // program.
  bool IsLearnAllowed(std::u16string_view appName) override;
  void RemoveLastWord() override;
  void FinishLearnSentence(AutoWordRec& buffer, bool commit) override;
  void LearnOutputText(std::u16string_view text, int weight) override;
  void ShowSuggestionsAfterOutput() override;

 private:
  HWND mainWindow_;
  TTypingLink& typing_;
  TMainLog& log_;
  TWin32Clipboard clipboard_;
  std::unique_ptr<TPasteDriver> driver_;
  TQymMainFile* mainFile_ = nullptr;
  TPhraseMenus* phraseMenus_ = nullptr;
  TLearnController* learner_ = nullptr;
};

}  // namespace qym
