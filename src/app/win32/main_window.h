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
#include "app/win32/hotkey_window.h"
#include "app/win32/output_link.h"
#include "app/win32/typing_link.h"
#include "controls/unicode/uni_forms.h"
#include "services/logger.h"
#include "store/main_file.h"

namespace qym {

class TqymMWnd4 : public TUniForm, public TMainFileEventLog {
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
  TMainLog& MainLog() { return log_; }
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
  TQymMainFile* MainFile() const { return mainFile_.get(); }
  // The main phrase file name by the program's rule.
  void SetPhraseFileName(const WideString& name);
  const WideString& PhraseFileName() const { return phraseFileName_; }

 protected:
  LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

 private:
  void FormCreate();
  void LoadLanguageLibrary();
  void FailStart(const wchar_t* text);
  void WMCopyData(const COPYDATASTRUCT& data);
  void WMShowInstance();
  void HandleRequest(const THandOverRequest& request);
  void SetUpPhraseStore();
  void CreateMainFile();
  void WMFileLoadError(WPARAM wParam);
  // An item goes: the typing monitor and the output forget it.
  void OnItemRemoved(TCustomQymData& item) override;
  // A phrase file asks for its password: the password box.
  void OnPasswordRequest(TCustomQymFile& file, bool retry, std::u16string& password) override;
  void OnPasswordMissing(TCustomQymFile& file, int value) override;

  TCommandLineOptions options_;
  WideString phraseFileName_;
  std::unique_ptr<TWindowHotkeys> hotkeyWindow_;
  std::unique_ptr<TQymMainFile> mainFile_;
  std::unique_ptr<TMainFileAutotexts> autotexts_;
  std::vector<THandOverRequest> received_;
  bool autoLanguage_ = false;
  bool startFailed_ = false;
  TMainLog log_{Logger()};
  std::unique_ptr<TTypingLink> typing_;
  std::unique_ptr<TOutputLink> output_;
  TPasswordRequests passwords_;
};

// The program's arguments without the program name.
std::vector<WideString> ProgramArguments();

}  // namespace qym
