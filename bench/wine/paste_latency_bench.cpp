// The latency of the phrase output under Wine, run by
// bench/app/paste_latency.sh: the time from
// the user's last key (the blank after "btw") to the last key event the
// output sends, as the keyboard hook sees it, and to the phrase standing in
// the target, by keys and by clipboard.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "paste_harness.h"
#include "support/win32/win32_support.h"

namespace qym::test {
namespace {

constexpr int kRounds = 25;
constexpr DWORD kWait = 10000;

// The user types: keys of the current layout by SendInput, not marked as
// the program's own.
bool TypeKeys(const wchar_t* text) {
  std::vector<INPUT> inputs;
  for (const wchar_t* p = text; *p; ++p) {
    const WORD vk = VkKeyScanW(*p) & 0xFF;
    for (DWORD up : {0ul, static_cast<unsigned long>(KEYEVENTF_KEYUP)}) {
      INPUT in{};
      in.type = INPUT_KEYBOARD;
      in.ki.wVk = vk;
      in.ki.wScan = static_cast<WORD>(MapVirtualKeyW(vk, MAPVK_VK_TO_VSC));
      in.ki.dwFlags = up;
      inputs.push_back(in);
    }
  }
  return SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT)) == inputs.size();
}

void Report(const char* name, std::vector<double> toEvent, std::vector<double> toText) {
  auto stats = [](std::vector<double>& v, double& median, double& low, double& high) {
    std::sort(v.begin(), v.end());
    median = v[v.size() / 2];
    low = v.front();
    high = v.back();
  };
  double m1, l1, h1, m2, l2, h2;
  stats(toEvent, m1, l1, h1);
  stats(toText, m2, l2, h2);
  std::printf("paste_latency/%-9s rounds=%zu  last output event: median %.1f ms (min %.1f, max %.1f)  "
              "text in target: median %.1f ms (min %.1f, max %.1f)\n",
              name, toEvent.size(), m1, l1, h1, m2, l2, h2);
}

void Measure(const char* name, bool byClipboard) {
  PasteTarget target(false);
  ASSERT_TRUE(target.Ready()) << target.Describe();
  HarnessOptions options;
  options.byClipboard = byClipboard;
  auto expander = StartExpander({{u"btw", u"by the way"}}, options);
  ASSERT_TRUE(expander->Ready()) << expander->Describe();
  std::vector<double> toEvent, toText;
  for (int round = 0; round < kRounds; ++round) {
    SendMessageW(GetDlgItem(target.Window(), 1), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L""));
    ASSERT_TRUE(target.Activate()) << target.Describe();
    ASSERT_TRUE(TypeKeys(L"btw"));
    ASSERT_TRUE(target.WaitForText(u"btw", kWait)) << target.Describe();
    ASSERT_TRUE(PumpUntil([&] { return expander->Idle(); }, kWait));
    const double start = NowMs();
    ASSERT_TRUE(TypeKeys(L" "));
    ASSERT_TRUE(target.WaitForText(u"by the way ", kWait)) << target.Describe();
    ASSERT_TRUE(PumpUntil([&] { return expander->Idle(); }, kWait));
    // The target's own time of its last change: no polling in between.
    const double shown = target.LastChangeMs();
    toEvent.push_back(expander->LastOutputEventMs() - start);
    toText.push_back(shown - start);
  }
  Report(name, toEvent, toText);
}

TEST(BenchPasteLatency, ByKeys) { Measure("keys", false); }
TEST(BenchPasteLatency, ByClipboard) { Measure("clipboard", true); }

}  // namespace
}  // namespace qym::test
