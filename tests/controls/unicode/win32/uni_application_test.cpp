// The application's message loop under Wine: an exception that escapes a
// form's message handler or the idle handler is reported and the loop goes
// on with the next message.
#include <gtest/gtest.h>

#include <windows.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "controls/unicode/uni_forms.h"

namespace qym {
namespace {

constexpr UINT kThrow = WM_APP + 1;
constexpr UINT kRecord = WM_APP + 2;

class ThrowingForm : public TUniForm {
 public:
  ThrowingForm() : TUniForm(L"QymThrowingForm") {}
  std::vector<UINT> handled;

 protected:
  LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == kThrow) {
      handled.push_back(msg);
      if (wParam == 1) throw 7;  // not even an exception of the library
      throw std::runtime_error("disk on fire");
    }
    if (msg == kRecord) {
      handled.push_back(msg);
      PostQuitMessage(0);
      return 0;
    }
    return TUniForm::WndProc(msg, wParam, lParam);
  }
};

TEST(UniApplication, AnEscapedExceptionIsReportedAndTheLoopGoesOn) {
  TUniApplication& app = Application();
  std::vector<std::string> reported;
  app.OnException = [&](const std::exception* e) { reported.push_back(e ? e->what() : "<other>"); };
  ThrowingForm form;
  ASSERT_NE(form.Handle(), nullptr);
  // Once the two failing messages are handled the queue runs empty: the
  // idle handler fails too, after asking for the last message.
  bool idleThrew = false;
  app.OnIdle = [&] {
    if (idleThrew) return;
    idleThrew = true;
    PostMessageW(form.Handle(), kRecord, 0, 0);
    throw std::runtime_error("idle failed");
  };
  PostMessageW(form.Handle(), kThrow, 0, 0);
  PostMessageW(form.Handle(), kThrow, 1, 0);
  EXPECT_EQ(app.Run(), 0);
  EXPECT_EQ(form.handled, (std::vector<UINT>{kThrow, kThrow, kRecord}));
  EXPECT_EQ(reported, (std::vector<std::string>{"disk on fire", "<other>", "idle failed"}));
  // Sent, not posted: the sender gets an answer too.
  EXPECT_EQ(SendMessageW(form.Handle(), kThrow, 0, 0), 0);
  EXPECT_EQ(reported.size(), 4u);
  app.OnIdle = nullptr;
  app.OnException = nullptr;
}

}  // namespace
}  // namespace qym
