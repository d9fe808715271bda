// The main form: hidden behind the tray icon, it receives the hook
// library's messages and the requests of a second start, and takes the
// events of the main phrase file (logged for now).
#pragma once

#include <memory>
#include <vector>

#include "app/app_log.h"
#include "app/command_line.h"
#include "app/handover.h"
#include "app/main_file_autotexts.h"
#include "app/main_file_start.h"
#include "app/phrase_hotkeys.h"
#include "app/win32/hotkey_window.h"
#include "app/win32/learn_link.h"
#include "app/win32/output_link.h"
#include "app/win32/typing_link.h"
// After the Win32 headers, which rename some of the system's names.
#include "app/phrase_menus.h"
#include "controls/popup/win32/popup_windows.h"
#include "controls/unicode/uni_forms.h"
#include "editor/editor_settings.h"
#include "editor/win32/phrase_editor.h"
#include "services/logger.h"
#include "store/main_file.h"

namespace qym {

class TqymMWnd4 : public TUniForm, public TMainFileEventLog, private IEditorHost {
 public:
  TqymMWnd4();
  ~TqymMWnd4() override;

  const TCommandLineOptions& Options() const { return options_; }

  // Brings the main form into the current interface language (the other
  // forms and frames join as they are built) and words the list
  // conjunction.
  void ApplyLanguage(bool autoLanguage);
  bool AutoLanguage() const { return autoLanguage_; }
  // True when start-up could not finish (the program then ends).
  bool StartFailed() const { return startFailed_; }

  // Requests handed over by second starts, in arrival order.
  const std::vector<THandOverRequest>& ReceivedRequests() const { return received_; }

  // The typing monitor with its Win32 side: hook messages, target and
  // caret tracking, typed-text buffers, the matcher.
  TTypingLink& Typing() { return *typing_; }
  // The phrase output: the paste driver with its Win32 side.
  TOutputLink& Output() { return *output_; }
  // Auto-learn: the engine with its word store and the main window's side
  // of it.
  TLearnController& Learn() { return learn_->Controller(); }
  TMainLog& MainLog() { return log_; }
  // The tray menu and the phrase menu at the caret.
  TPhraseMenus& PhraseMenus() { return *phraseMenus_; }
  // `PasteItem`: outputs a phrase or variable into the target, or shows a
  // folder's menu at the caret.
  void PasteItem(TQymData* item);
  // `ExecuteText`: outputs a text as a temporary phrase.
  void ExecuteText(const WideString& text);
  // `EnableProgram`: enters (false) or leaves (true) the busy state.
  void EnableProgram(bool enable, bool showBalloon = false, bool processMessages = false,
                     const std::u16string& balloonText = {});
  // The application became idle.
  void OnIdle();
  // An exception that escaped a message handler: logged with its error
  // number (40), unless the program is closing without "-allerrors".
  void ApplicationException(const std::string& message);
  // A phrase file is loading or saving.
  bool IsFileBusy() const { return loadCount_ > 0 || saveCount_ > 0; }
  TQymMainFile* MainFile() const { return mainFile_.get(); }
  // The phrase editor this window becomes when shown.
  TPhraseEditor& Editor() { return *editor_; }
  // `EditPhrases1Click`: opens the editor.
  void EditPhrases1Click();
  // The main phrase file name by the program's rule.
  void SetPhraseFileName(const WideString& name);
  const WideString& PhraseFileName() const { return phraseFileName_; }

 protected:
  LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

 private:
  void FormCreate();
  void LoadLanguageLibrary();
  // Creates the auto-learn engine on its word store with the settings and
  // loads the store.
  void StartAutoLearn();
  void FailStart(const wchar_t* text);
  void WMCopyData(const COPYDATASTRUCT& data);
  void WMShowInstance();
  void HandleRequest(const THandOverRequest& request);
  // `OpenOrImportFile`: the file becomes the main phrase file.
  void OpenOrImportFile(const WideString& fileName);
  // Carries out the requests of the command line once the main phrase file
  // has loaded.
  void CarryOutRequests();
  void SetUpPhraseStore();
  void CreateMainFile();
  void WMFileLoadError(WPARAM wParam);
  // An item goes: the typing monitor, the output and the editor forget it.
  void OnItemRemoved(TCustomQymData& item) override;
  void OnItemChanged(TCustomQymData& item) override;
  void OnShowItem(IMenuEntry& entry, TCustomQymData& item) override;
  // IEditorHost
  void EditorBusy(bool busy) override { EnableProgram(!busy); }
  void SaveSettings() override {}
  void EditorClosed() override;
  // The tray menu at the icon's click (`WM_TrayIcon`, the icon's callback
  // message) with its own entries.
  void TrayIconMouseUp();
  void BuildTrayPopup();
  bool WMSysCommand(WPARAM command);
  // A phrase file asks for its password: the password box.
  void OnPasswordRequest(TCustomQymFile& file, bool retry, std::u16string& password) override;
  void OnPasswordMissing(TCustomQymFile& file, int value) override;
  // The load and save counters; a cleared file keeps the program busy.
  void OnLoadStart(TCustomQymFile& file) override;
  void OnLoaded(TCustomQymFile& file) override;
  void OnSaveStart(TCustomQymFile& file) override;
  void OnSaveEnd(TCustomQymFile& file) override;
  void OnClearStart(TCustomQymFile& file) override;
  void OnClearEnd(TCustomQymFile& file) override;
  // `PhrasePopupClick`: a phrase chosen in a phrase menu, the tray menu or
  // a floating tool bar is output into the program typed in.
  void OnPopupItemClick(IMenuEntry& entry, TCustomQymData& item) override;

  TCommandLineOptions options_;
  TEditorSettings editorSettings_;
  std::unique_ptr<TPhraseEditor> editor_;
  // The tray menu's own entries (separator, editor, exit), appended after
  // the main file's entries.
  std::vector<IMenuEntry*> trayEntries_;
  WideString phraseFileName_;
  std::unique_ptr<TWindowHotkeys> hotkeyWindow_;
  std::unique_ptr<TQymMainFile> mainFile_;
  std::unique_ptr<TMainFileAutotexts> autotexts_;
  std::vector<THandOverRequest> received_;
  // Requests that came while a load answered messages, to run after it.
  std::vector<THandOverRequest> deferredRequests_;
  bool answeringDuringLoad_ = false;
  bool autoLanguage_ = false;
  bool startFailed_ = false;
  bool closing_ = false;
  int loadCount_ = 0;
  int saveCount_ = 0;
  TMainLog log_{Logger()};
  std::unique_ptr<TTypingLink> typing_;
  std::unique_ptr<TLearnLink> learn_;
  std::unique_ptr<TOutputLink> output_;
  TPasswordRequests passwords_;
  std::unique_ptr<TPhraseHotkeys> hotkeys_;
  // Made before the main phrase file, which fills the tray menu; they go
  // after it.
  std::unique_ptr<popup::TWin32PopupSystem> popupSystem_;
  std::unique_ptr<TPhraseMenus> phraseMenus_;
};

// The program's arguments without the program name.
std::vector<WideString> ProgramArguments();

}  // namespace qym
