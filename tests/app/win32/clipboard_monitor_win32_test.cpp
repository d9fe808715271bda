// The clipboard monitor on the system's change notices (the format
// listener and the viewer chain) with its timers on a fake clock: a change
// made by another program reaches it, the ping goes unanswered so the
// monitor joins again 301 s after the last change and still hears the next
// change, a change carrying the ping format is no content, and a ping the
// system refuses gives its memory back.
#include <gtest/gtest.h>

#include <windows.h>

#include "app/app_log.h"
#include "app/clipboard_fakes.h"
#include "app/clipboard_monitor.h"
#include "app/win32/clipboard_chain.h"
#include "services/logger.h"
#include "support/win32/win32_support.h"

namespace qym::test {
namespace {

using apptest::FakeClipboardTimers;

LRESULT CALLBACK MonitorWindowProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* chain = reinterpret_cast<TWin32ClipboardChain*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  LRESULT result = 0;
  if (chain && chain->HandleMessage(msg, wParam, lParam, result)) return result;
  return DefWindowProcW(window, msg, wParam, lParam);
}

class ClipboardMonitorWin32 : public ::testing::TestWithParam<bool> {};

TEST_P(ClipboardMonitorWin32, NoChangeFor301SecondsJoinsAgainAndTheNextChangeIsHeard) {
  const bool viewer = GetParam();
  HWND window = CreateTestWindow(viewer ? L"QymClipboardViewerTest" : L"QymClipboardListenerTest", MonitorWindowProc,
                                 L"clipboard monitor", true);
  ASSERT_NE(window, nullptr);
  TWin32ClipboardChain chain(window, viewer);
  ASSERT_EQ(chain.UsesListener(), !viewer);
  SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&chain));
  FakeClipboardTimers timers;
  TMainLog log(Logger());
  int processed = 0;
  TClipboardMonitor monitor(chain, timers, log, [&] { ++processed; }, [](int) { return std::u16string(); });
  chain.SetMonitor(&monitor);
  monitor.JoinClipboardChain();
  ASSERT_TRUE(monitor.Joined());
  PumpUntil([] { return false; }, 100);
  timers.Advance(monitor, 1000);
  EXPECT_EQ(processed, 0) << "joining is no change";

  // Another program copies a text.
  ASSERT_TRUE(SetClipboardText(u"Gr\u00FC\u00DFe"));
  ASSERT_TRUE(PumpUntil([&] { return timers.Due(TClipboardTimer::Draw); }, 5000)) << "no change notice";
  timers.Advance(monitor, 50);
  EXPECT_EQ(processed, 1);

  // Five quiet minutes after the change: the ping, which the system
  // refuses (nobody opened the clipboard for it), so no notice follows.
  timers.Advance(monitor, 300000 - 50);
  EXPECT_TRUE(monitor.PingSent());
  PumpUntil([] { return false; }, 300);
  EXPECT_TRUE(monitor.PingSent()) << "a notice came after the ping";
  EXPECT_EQ(monitor.JoinCount(), 1);
  timers.Advance(monitor, 999);
  EXPECT_EQ(monitor.JoinCount(), 1);
  timers.Advance(monitor, 1);
  EXPECT_EQ(monitor.JoinCount(), 2) << "joined again 301 s after the last change";
  EXPECT_TRUE(monitor.Joined());
  PumpUntil([] { return false; }, 100);
  timers.Advance(monitor, 1000);
  EXPECT_EQ(processed, 1);

  // The joined-again monitor hears the next change.
  ASSERT_TRUE(SetClipboardText(u"after the re-join"));
  ASSERT_TRUE(PumpUntil([&] { return timers.Due(TClipboardTimer::Draw); }, 5000)) << "deaf after the re-join";
  timers.Advance(monitor, 50);
  EXPECT_EQ(processed, 2);

  // A change that carries the program's ping format is no content.
  ASSERT_TRUE(OpenClipboard(window));
  EmptyClipboard();
  HGLOBAL ping = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 1);
  ASSERT_NE(SetClipboardData(chain.PingFormat(), ping), nullptr);
  CloseClipboard();
  ASSERT_TRUE(PumpUntil([&] { return !monitor.Quiet() && timers.Due(TClipboardTimer::Check) &&
                                     timers.due[TClipboardTimer::Check].first == timers.now + 150000; },
                        5000));
  EXPECT_FALSE(timers.Due(TClipboardTimer::Draw));
  timers.Advance(monitor, 100);
  EXPECT_EQ(processed, 2);

  monitor.LeaveClipboardChain();
  if (viewer) EXPECT_NE(GetClipboardViewer(), window);
  ASSERT_TRUE(SetClipboardText(u"after leaving"));
  PumpUntil([] { return false; }, 200);
  EXPECT_FALSE(timers.Due(TClipboardTimer::Draw));
  chain.SetMonitor(nullptr);
  DestroyWindow(window);
}

INSTANTIATE_TEST_SUITE_P(Notices, ClipboardMonitorWin32, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "ViewerChain" : "FormatListener"; });

TEST(ClipboardPing, ABlockTheClipboardRefusesIsFreed) {
  const UINT format = RegisterClipboardFormatW(L"Quillorymatic Clipboard Ping");
  ASSERT_NE(format, 0u);
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 1);
  ASSERT_NE(block, nullptr);
  ASSERT_EQ(GlobalFlags(block) & GMEM_INVALID_HANDLE, 0u);
  // The clipboard is not open: the system refuses the block.
  EXPECT_FALSE(HandOverClipboardBlock(format, block));
  EXPECT_EQ(GlobalFlags(block), UINT(GMEM_INVALID_HANDLE)) << "the refused block was not freed";
}

}  // namespace
}  // namespace qym::test
