// The log viewer window: category boxes, the line list and "Clear".
#pragma once

#include <memory>

#include "controls/unicode/uni_forms.h"
#include "services/logger.h"

namespace qym {

class TLogForm : public TUniForm, public ILogViewerWindow {
 public:
  explicit TLogForm(TLogViewerModel& model);
  ~TLogForm() override;
  void Show() override;

 protected:
  LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

 private:
  void Layout();
  void Refill();

  TLogViewerModel& model_;
  HWND boxes_[kLogCategoryCount] = {};
  HWND list_ = nullptr;
  HWND clear_ = nullptr;
  HFONT font_ = nullptr;
};

// Makes the logger show its lines in a TLogForm and date its lines in the
// user's formats.
void InstallWin32LogViewer(TLogger& logger);

}  // namespace qym
