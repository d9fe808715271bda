// The wait window under Wine: showing it leaves the window the user works
// in active with its focus, its dots run, its bar and Cancel button stand
// in their places, and Cancel reaches its user.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "controls/unicode/uni_std_ctrls.h"
#include "controls/unicode/wait_form.h"
#include "support/win32/notepad_target.h"
#include "support/win32/window_layer_support.h"

namespace qym::test {
namespace {

constexpr DWORD kWait = 10000;

// The window the user types in while the work runs.
class TWorkForm : public TUniForm {
 public:
  TWorkForm() : TUniForm(L"TWaitTestWork", L"Work", WS_OVERLAPPEDWINDOW, 0, 300, 120) {
    edit = &Add<TUniEdit>();
    edit->SetBounds(10, 10, 200, 23);
    edit->SetTabStop(true);
  }
  TUniEdit* edit;
};

class WaitFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    work.Show();
    ASSERT_TRUE(ActivateWithFocus(work.Handle(), work.edit->Handle(), kWait));
  }
  void TearDown() override {
    wait.HideWaiting();
    work.Hide();
  }
  RECT ClientRectOf(TUniWinControl& control) {
    RECT r{};
    GetWindowRect(control.Handle(), &r);
    MapWindowPoints(nullptr, wait.Handle(), reinterpret_cast<POINT*>(&r), 2);
    return r;
  }

  TWorkForm work;
  TWaitForm wait;
};

TEST_F(WaitFormTest, ShowingItLeavesTheUsersWindowActiveAndItsDotsRun) {
  wait.SetMessage(u"Importing");
  wait.ShowWaiting();
  ASSERT_TRUE(PumpForms([&] { return wait.Visible(); }, kWait));
  EXPECT_EQ(wait.WaitLbl->Caption(), L"Importing" + std::wstring(20, L'.'));
  EXPECT_TRUE(GetWindowLongPtrW(wait.Handle(), GWL_EXSTYLE) & WS_EX_TOPMOST) << "over the program's window";
  // The dots run while the user's window keeps the keyboard.
  ASSERT_TRUE(PumpForms([&] { return wait.ShownDots() != 20; }, kWait));
  EXPECT_TRUE(HasKeyboardFocus(work.Handle(), work.edit->Handle()))
      << "foreground " << Utf8(ClassOf(GetForegroundWindow()));
  EXPECT_EQ(GetWindow(wait.Handle(), GW_OWNER), nullptr);
  EXPECT_EQ(wait.WaitLbl->Caption(), L"Importing" + std::wstring(size_t(wait.ShownDots()), L'.'));
  // Hidden, the dots stand still.
  wait.HideWaiting();
  const int dots = wait.ShownDots();
  PumpForms([] { return false; }, 1200);
  EXPECT_EQ(wait.ShownDots(), dots);
  EXPECT_FALSE(wait.Visible());
}

TEST_F(WaitFormTest, TheBarAndCancelStandBelowTheMessageAndCancelReachesItsUser) {
  int cancelled = 0;
  wait.SetMessage(u"Reading the sent mail");
  wait.ShowProgress(0, 10, 4);
  wait.ShowCancel([&] { ++cancelled; });
  wait.ShowWaiting(work.Handle());
  ASSERT_TRUE(PumpForms([&] { return wait.Visible(); }, kWait));
  const RECT label = ClientRectOf(*wait.WaitLbl), bar = ClientRectOf(*wait.ProgressBar),
             button = ClientRectOf(*wait.CancelBtn);
  RECT client{};
  GetClientRect(wait.Handle(), &client);
  EXPECT_LE(label.bottom, bar.top);
  EXPECT_LE(bar.bottom, button.top);
  EXPECT_EQ(bar.left, label.left);
  EXPECT_EQ(bar.right, label.right) << "as wide as the message";
  EXPECT_NEAR((button.left + button.right) / 2, client.right / 2, 2) << "Cancel centred";
  EXPECT_LE(button.bottom, client.bottom);
  EXPECT_EQ(wait.ProgressBar->Position(), 4);
  EXPECT_TRUE(HasKeyboardFocus(work.Handle(), work.edit->Handle())) << "shown over the work, it took nothing";
  SendMessageW(wait.CancelBtn->Handle(), BM_CLICK, 0, 0);
  EXPECT_EQ(cancelled, 1);
  // Without the bar, Cancel stands beside the message.
  wait.HideWaiting();
  wait.HideProgress();
  wait.ShowWaiting();
  const RECT beside = ClientRectOf(*wait.CancelBtn), message = ClientRectOf(*wait.WaitLbl);
  EXPECT_GE(beside.left, message.right);
  EXPECT_LT(beside.top, message.bottom);
  EXPECT_GT(beside.bottom, message.top);
}

// A real click on Cancel reaches its user, and the window the user works in
// keeps the keyboard.
TEST_F(WaitFormTest, ARealClickOnCancelReachesItsUser) {
  int cancelled = 0;
  wait.SetMessage(u"Reading the sent mail");
  wait.ShowProgress(0, 10, 4);
  wait.ShowCancel([&] { ++cancelled; });
  wait.ShowWaiting(work.Handle());
  ASSERT_TRUE(PumpForms([&] { return wait.Visible() && IsWindowVisible(wait.CancelBtn->Handle()); }, kWait));
  ASSERT_TRUE(ClickAt(CentreOf(wait.CancelBtn->Handle())));
  EXPECT_TRUE(PumpForms([&] { return cancelled == 1; }, kWait))
      << "the click did not reach Cancel; foreground " << Utf8(ClassOf(GetForegroundWindow())) << ", focus "
      << Utf8(ClassOf(GetFocus())) << ", capture " << Utf8(ClassOf(GetCapture()));
  EXPECT_TRUE(HasKeyboardFocus(work.Handle(), work.edit->Handle()))
      << "foreground " << Utf8(ClassOf(GetForegroundWindow())) << ", focus " << Utf8(ClassOf(GetFocus()));
}

}  // namespace
}  // namespace qym::test
