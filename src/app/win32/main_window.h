// The main form: hidden behind the tray icon, it receives the hook
// library's messages and the requests of a second start, and takes the
// events of the main phrase file (logged for now).
#pragma once

#include <memory>
#include <vector>

#include "app/command_line.h"
#include "app/handover.h"
#include "app/main_file_start.h"
#include "app/win32/hotkey_window.h"
#include "controls/unicode/uni_forms.h"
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

  // Requests handed over by second starts, in arrival order.
  const std::vector<THandOverRequest>& ReceivedRequests() const { return received_; }

  TQymMainFile* MainFile() const { return mainFile_.get(); }
  // The main phrase file name by the program's rule.
  void SetPhraseFileName(const WideString& name);
  const WideString& PhraseFileName() const { return phraseFileName_; }

 protected:
  LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

 private:
  void FormCreate();
  void LoadLanguageLibrary();
  void WMCopyData(const COPYDATASTRUCT& data);
  void WMShowInstance();
  void HandleRequest(const THandOverRequest& request);
  void SetUpPhraseStore();
  void CreateMainFile();
  void WMFileLoadError(WPARAM wParam);

  TCommandLineOptions options_;
  WideString phraseFileName_;
  std::unique_ptr<TWindowHotkeys> hotkeyWindow_;
  std::unique_ptr<TQymMainFile> mainFile_;
  std::vector<THandOverRequest> received_;
  bool autoLanguage_ = false;
};

// The program's arguments without the program name.
std::vector<WideString> ProgramArguments();

}  // namespace qym
