// The main form: hidden behind the tray icon, it receives the hook
// library's messages and the requests of a second start.
#pragma once

#include <vector>

#include "app/command_line.h"
#include "app/handover.h"
#include "controls/unicode/uni_forms.h"

namespace qym {

class TqymMWnd4 : public TUniForm {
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

 protected:
  LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

 private:
  void FormCreate();
  void LoadLanguageLibrary();
  void WMCopyData(const COPYDATASTRUCT& data);
  void WMShowInstance();
  void HandleRequest(const THandOverRequest& request);

  TCommandLineOptions options_;
  std::vector<THandOverRequest> received_;
  bool autoLanguage_ = false;
};

// The program's arguments without the program name.
std::vector<WideString> ProgramArguments();

}  // namespace qym
