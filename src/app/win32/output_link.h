// The main window's side of the phrase output on Win32: the paste driver
// with the system's clipboard, keyboard and windows, `WM_PastePhrase`, and
// what the output needs of the system (pictures as metafiles, embedded documents, the user name,
// language texts).
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <vector>

#include "app/macro_clipboard.h"
#include "app/output_port.h"
#include "app/paste_driver.h"
#include "app/win32/phrase_choice.h"
#include "app/win32/stray_keys.h"
#include "app/win32/typing_link.h"
#include "app/win32/win32_clipboard.h"
#include "macros/insert_macros.h"
#include "macros/standard_macros.h"
#include "macros/win32/form_dialog.h"
#include "macros/win32/macro_system_win32.h"
#include "mapi/mail_macro.h"
#include "mapi/win32/mail_client_win32.h"
#include "mapi/win32/simple_mapi_win32.h"
#include "services/win32/lan_manager_win32.h"

namespace qym {

class TAutomaticFolders;
class TLearnController;
class TPhraseMenus;
class TQymMainFile;

class TOutputLink final : public IOutputWindows,
                          public IOutputRecords,
                          public IOutputLearning,
                          public IClipboardContent,
                          public ICurrentUser,
                          public macros::IMacroMessages {
 public:
  TOutputLink(HWND mainWindow, TTypingLink& typing, TMainLog& log);
  ~TOutputLink() override;

  TPasteDriver& Driver() { return *driver_; }
  // The input and calendar windows of the macros.
  macros::TWin32RunTimeDialogs& RunTimeDialogs() { return *dialogs_; }
  // The main phrase file: its paste counter and its save after an output.
  void SetMainFile(TQymMainFile* file) { mainFile_ = file; }
  // The phrase menu at the caret a folder shows its items in, and whose
  // look the insert macro's menu takes; the popup system that menu runs on.
  void SetPhraseMenus(TPhraseMenus* menus, popup::IPopupSystem* system);
  // "MailMode" and "UTFMail" as they stand when a mail macro runs.
  void SetMailSettings(std::function<mapi::TMailSettings()> settings) { mailSettings_ = std::move(settings); }
  // Auto-learn, which learns what the output types and continues the
  // sentence after it; none: nothing is learned.
  void SetLearner(TLearnController* learner) { learner_ = learner; }
  // The last-used list an output phrase is copied to, and the savings
  // shown after an output.
  void SetAutomaticFolders(TAutomaticFolders* folders) { folders_ = folders; }
  void SetSavingsView(std::function<void()> updateSavings) { updateSavings_ = std::move(updateSavings); }

  // The output's messages of the main window, handled before the typing
  // link's: `WM_PastePhrase` and the clipboard's requests for the phrase's
  // forms. False for any other message.
  bool HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result);
  // `WM_PastePhrase`: the match that waits is output.
  void PastePending();
  // `ExecuteText`: after a match that waits, the text is output into the
  // window in front.
  void ExecuteText(const std::u16string& text);

  // IOutputWindows
  WindowHandle OwnWindow() override { return reinterpret_cast<WindowHandle>(mainWindow_); }
  void BringOwnWindowToFront() override { SetForegroundWindow(mainWindow_); }
  void ShowFolderPopup(TCustomQymFolder& folder, const macros::TRect& caret, int mode, std::u16string_view appName,
                       bool withNewItem) override;
  void CloseRunTimeDialogs() override;
  macros::IFormDialog* FormDialog() override;
  // Windows of one process are of one program.
  bool SameProgram(WindowHandle wnd, WindowHandle target) override;
  bool IsDesktop(WindowHandle wnd) override;
  void KeepStrayKeys(bool keep) override { strayKeys_.Keep(keep); }
  void ResendStrayKeys() override;
  bool ConfirmLargeOutput(const TLargeOutputQuestion& question) override;
  bool ConfirmStart(const TStartQuestion& question) override;

  // IOutputRecords
  void IncPasteCount(int n) override;
  void FlushMainFile() override;

  // IClipboardContent
  bool PictureAsMetafile(const TQymPhrase& phrase, TClipboardFormatData& metafile) override;
  bool PictureFileAsMetafile(const std::u16string& fileName, TClipboardFormatData& metafile) override;
  bool CopyDocumentToClipboard(const std::string& documentBytes) override;

  // ICurrentUser
  std::u16string CurrentUserName() override;

  // macros::IMacroMessages
  std::u16string GetString(int id) override;
  // A failed action of a running phrase: the user is told before the
  // output stops, unless the optional dialog was switched off.
  bool IsOptionalDialogEnabled(int id) override;
  int ShowOptionalDialogText(int id, const std::u16string& message) override;

  // IOutputLearning: auto-learn works while it is switched on and allows
  // the target's program.
  bool IsLearnAllowed(std::u16string_view appName) override;
  void RemoveLastWord() override;
  void FinishLearnSentence(AutoWordRec& buffer, bool commit) override;
  void LearnOutputText(std::u16string_view text, int weight) override;
  void ShowSuggestionsAfterOutput() override;
  void AddLastUsedPhrase(TQymData& item) override;
  void UpdateSavings() override;

 private:
  // The value and action macros with the system they reach.
  void SetUpMacros();

  // A program a phrase started takes the front, and when it ends its
  // windows go; where the system then gives the keyboard to no window (a
  // console program's window closing), the output's target gets it back:
  // the keys the user goes on typing reach it. A window the user went to
  // meanwhile keeps the keyboard.
  struct TStartedProgram {
    HANDLE process = nullptr;
    HWND target = nullptr;
    uint64_t started = 0;
    uint64_t ended = 0;  // 0: still running
    unsigned givenBack = 0;
    uint64_t givenBackAt = 0;
  };
  static constexpr UINT_PTR kStartedTimerId = 0x7157;
  static constexpr UINT kStartedCheckMs = 50;
  // How long a running program is watched, and how long after its end its
  // windows may take to go.
  static constexpr uint64_t kStartedWatchMs = 600000;
  static constexpr uint64_t kEndedWatchMs = 5000;
  // How often, and how far apart, the target gets the keyboard back while
  // the ended program's windows go.
  static constexpr unsigned kGiveBackTimes = 3;
  static constexpr uint64_t kGiveBackPauseMs = 500;
  void WatchStartedProgram(HANDLE process);
  void CheckStartedPrograms();
  std::vector<TStartedProgram> started_;
  bool checkingStarted_ = false;

  HWND mainWindow_;
  TTypingLink& typing_;
  TMainLog& log_;
  TWin32Clipboard clipboard_;
  macros::TFormatSettings formats_;
  macros::TWin32LocalClock clock_;
  macros::TWin32Environment environment_;
  macros::TWin32Shell shell_;
  macros::TWin32WindowList windows_;
  TWin32DirectoryService directory_;
  std::unique_ptr<macros::TWin32KeyboardLayouts> layouts_;
  std::unique_ptr<macros::TWin32RunTimeDialogs> dialogs_;
  std::unique_ptr<TOutputQuestions> questions_;
  TStrayKeys strayKeys_;
  std::unique_ptr<TMacroClipboard> macroClipboard_;
  std::unique_ptr<macros::TStandardMacros> macros_;
  mapi::TWin32MailClient mailClient_;
  std::function<mapi::TMailSettings()> mailSettings_;
  std::unique_ptr<mapi::TMailMacro> mail_;
  std::unique_ptr<macros::TFormular> formular_;
  std::unique_ptr<TWin32PhraseChoice> choice_;
  std::unique_ptr<macros::TInsertMacros> insertMacros_;
  std::unique_ptr<TPasteDriver> driver_;
  TQymMainFile* mainFile_ = nullptr;
  TPhraseMenus* phraseMenus_ = nullptr;
  TLearnController* learner_ = nullptr;
  TAutomaticFolders* folders_ = nullptr;
  std::function<void()> updateSavings_;
  // The window last asked whether it is the desktop, and the answer: the
  // output asks about the window in front before every key, and a
  // window's class never changes.
  HWND desktopAsked_ = nullptr;
  bool desktopAnswer_ = false;
};

}  // namespace qym
