// `TWaitForm`, the small "Please wait..." window of long work (phrase
// files loading or saving while the editor shows, imports, exports): its
// message followed by a running row of dots, with an optional progress bar
// and Cancel button. One window lives as long as the program; its users
// set the message, the bar and the button, show it and hide it again.
//
// Showing it never takes the focus from the window the user works in: it
// has no owner, does not activate (a click on Cancel takes no focus
// either), and stays on top only while a window of the program is active.
// Its users hide it while they ask a question and show it again after, so
// that it stands in front of the window the question was asked over.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "controls/unicode/uni_forms.h"
#include "controls/unicode/uni_progress_bar.h"
#include "controls/unicode/uni_std_ctrls.h"
#include "controls/unicode/wait_dots.h"

namespace qym {

class TWaitForm : public TUniForm {
 public:
  TWaitForm();
  ~TWaitForm() override;

  // `Message`: what is being done, without the dots.
  void SetMessage(const std::u16string& message);
  const std::u16string& Message() const { return message_; }
  // The progress bar (hidden until asked for) and the Cancel button
  // (hidden unless it has a click).
  void ShowProgress(int min, int max, int position);
  void HideProgress();
  void SetProgress(int position);
  void ShowCancel(std::function<void()> onCancel);
  void HideCancel();
  // The caption again in the interface language (text 874).
  void Translate();

  // `Show` (`FormShow`): laid out for the message with 20 dots, centred on
  // the screen (or over `over` when given), shown without activation, and
  // the dots start running. `Hide` (`FormHide`) stops them.
  void ShowWaiting(HWND over = nullptr);
  void HideWaiting();
  // The dots shown now.
  int ShownDots() const { return shownDots_; }

  TUniLabel* WaitLbl = nullptr;
  TUniButton* CancelBtn = nullptr;
  TUniProgressBar* ProgressBar = nullptr;

 protected:
  void CreateParams(TCreateParams& params) override;
  LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

 private:
  void Layout();
  void ShowDots(int count);
  void StayOnTop(bool onTop);

  std::u16string message_;
  TWaitDots dots_;
  int shownDots_ = 0;
  std::function<void()> onCancel_;
};

}  // namespace qym
