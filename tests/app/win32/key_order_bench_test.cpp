// What the keyboard hook's ordering costs the user, measured on the real
// program under Wine and Xvfb; run by bench/app/key_order.sh (suites named
// Bench* are left out of the test runs), which writes the figures as
// Google Benchmark JSON.
//
//   key_delay/ours      a key that triggers nothing, typed at 20 ms a key
//                       (a brisk typist) into the edit target while the
//                       program runs: from the SendInput call that types it
//                       to the target's change of text (its EN_CHANGE, timed
//                       by the target).
//   key_delay/nohook    the same keys with no program running: what the
//                       system itself takes.
//   key_delay/barehook  the same keys with a program whose keyboard hook
//                       only lets them pass: what any keyboard hook costs.
//                       The delay the program's ordering adds is ours less
//                       this.
//   trigger_to_output/fullspeed
//                       an autotext and a blank typed in a stream of keys
//                       1 ms apart (a fast auto-typer): from the blank's
//                       SendInput call until the target shows the phrase
//                       and the blank, while the keys typed after it keep
//                       coming and wait behind the output.
//
// Each benchmark's real_time is the median of its rounds, with the counters
// p50_ms, p99_ms and max_ms.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "paste_harness.h"
#include "win32_support.h"

namespace qym::test {
namespace {

// A key of the current layout pressed and released by SendInput, as a
// user's (no extra information).
bool PressKey(wchar_t c) {
  const WORD vk = VkKeyScanW(c) & 0xFF;
  INPUT in[2] = {};
  for (int i = 0; i < 2; ++i) {
    in[i].type = INPUT_KEYBOARD;
    in[i].ki.wVk = vk;
    in[i].ki.wScan = static_cast<WORD>(MapVirtualKeyW(vk, MAPVK_VK_TO_VSC));
    in[i].ki.dwFlags = i ? KEYEVENTF_KEYUP : 0;
  }
  return SendInput(2, in, sizeof(INPUT)) == 2;
}

struct Figure {
  std::string name;
  std::vector<double> ms;
};

double Percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

// Google Benchmark JSON: one entry per benchmark.
std::string Json(const std::vector<Figure>& figures) {
  std::string out = "{\n  \"context\": {\"executable\": \"qym_win32_tests.exe\", \"library_build_type\": \"release\"},\n"
                    "  \"benchmarks\": [\n";
  for (size_t i = 0; i < figures.size(); ++i) {
    const Figure& f = figures[i];
    char entry[1024];
    std::snprintf(entry, sizeof entry,
                  "    {\"name\": \"%s\", \"run_name\": \"%s\", \"run_type\": \"iteration\", \"family_index\": %zu, "
                  "\"per_family_instance_index\": 0, \"repetitions\": 1, \"repetition_index\": 0, \"threads\": 1, "
                  "\"iterations\": %zu, \"real_time\": %.4f, \"cpu_time\": %.4f, \"time_unit\": \"ms\", "
                  "\"p50_ms\": %.4f, \"p99_ms\": %.4f, \"max_ms\": %.4f}%s\n",
                  f.name.c_str(), f.name.c_str(), i, f.ms.size(), Percentile(f.ms, 0.5), Percentile(f.ms, 0.5),
                  Percentile(f.ms, 0.5), Percentile(f.ms, 0.99), Percentile(f.ms, 1.0),
                  i + 1 < figures.size() ? "," : "");
    out += entry;
  }
  return out + "  ]\n}\n";
}

std::vector<Figure>& Figures() {
  static std::vector<Figure> figures;
  return figures;
}

void Record(const std::string& name, std::vector<double> ms) {
  std::printf("%-28s rounds=%zu  p50 %.2f ms  p99 %.2f ms  max %.2f ms\n", name.c_str(), ms.size(),
              Percentile(ms, 0.5), Percentile(ms, 0.99), Percentile(ms, 1.0));
  Figures().push_back({name, std::move(ms)});
  // The script reads the JSON from where it asked for it.
  wchar_t path[MAX_PATH];
  if (GetEnvironmentVariableW(L"QYM_BENCH_JSON", path, MAX_PATH)) WriteFileBytes(path, Json(Figures()));
}

constexpr int kKeys = 300;
constexpr DWORD kWait = 10000;

// Keys that type letters and end no autotext, each after the one before
// reached the target and 20 ms later.
std::vector<double> KeyDelays(PasteTarget& target) {
  std::vector<double> ms;
  const std::wstring letters = L"abcdefghijklmnopqrstuvwxyz";
  for (int i = 0; i < kKeys; ++i) {
    const double before = target.LastChangeMs();
    const double start = NowMs();
    if (!PressKey(letters[size_t(i) % letters.size()])) break;
    if (!PumpUntil([&] { return target.LastChangeMs() > before; }, kWait)) break;
    ms.push_back(target.LastChangeMs() - start);
    // The typist's pace: the next key 20 ms after this one.
    PumpUntil([&] { return NowMs() - start >= 20; }, 100);
  }
  return ms;
}

TEST(BenchKeyOrder, KeyDelay) {
  {
    PasteTarget target(false);
    ASSERT_TRUE(target.Ready()) << target.Describe();
    std::vector<double> ms = KeyDelays(target);
    ASSERT_EQ(ms.size(), size_t(kKeys)) << target.Describe();
    Record("key_delay/nohook", std::move(ms));
  }
  {
    Process bare(BinDir() + L"qym_bare_hook.exe", L"");
    HWND window = WaitForWindow(L"QymBareHook", bare.Id(), kWait);
    ASSERT_NE(window, nullptr);
    PasteTarget target(false);
    ASSERT_TRUE(target.Ready()) << target.Describe();
    std::vector<double> ms = KeyDelays(target);
    ASSERT_EQ(ms.size(), size_t(kKeys)) << target.Describe();
    Record("key_delay/barehook", std::move(ms));
    PostMessageW(window, WM_CLOSE, 0, 0);
    bare.WaitForExit(kWait);
  }
  if (!HasXdotool()) GTEST_SKIP() << "the program's readiness is checked with real X key events (xdotool)";
  UserProgram program(std::vector<HarnessPhrase>{{u"btw", u"by the way"}});
  ASSERT_TRUE(program.Ready()) << program.Describe();
  ASSERT_TRUE(program.WaitUntilItExpands(L"btw", u"by the way"));
  PasteTarget target(false);
  ASSERT_TRUE(target.Ready()) << target.Describe();
  std::vector<double> ms = KeyDelays(target);
  ASSERT_EQ(ms.size(), size_t(kKeys)) << target.Describe();
  Record("key_delay/ours", std::move(ms));
}

TEST(BenchKeyOrder, TriggerToOutputAtFullSpeed) {
  if (!HasXdotool()) GTEST_SKIP() << "the program's readiness is checked with real X key events (xdotool)";
  UserProgram program(std::vector<HarnessPhrase>{{u"btw", u"by the way"}});
  ASSERT_TRUE(program.Ready()) << program.Describe();
  ASSERT_TRUE(program.WaitUntilItExpands(L"btw", u"by the way"));
  PasteTarget target(false);
  ASSERT_TRUE(target.Ready()) << target.Describe();
  HWND control = GetDlgItem(target.Window(), 1);
  const std::wstring typed = L"so btw and then the words go on and on ";
  const std::u16string shown = u"so by the way and then the words go on and on ";
  const size_t blank = typed.find(L"btw") + 3;
  std::vector<double> ms;
  for (int round = 0; round < 30; ++round) {
    SendMessageW(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L""));
    ASSERT_TRUE(target.Activate()) << target.Describe();
    // The keys leave 1 ms apart from a thread of their own; the blank's
    // moment is taken right before it is sent.
    std::atomic<double> blankSent{0};
    std::thread typist([&] {
      for (size_t i = 0; i < typed.size(); ++i) {
        const double start = NowMs();
        if (i == blank) blankSent = start;
        PressKey(typed[i]);
        while (NowMs() - start < 1) std::this_thread::yield();
      }
    });
    // Read about every millisecond.
    bool done = false;
    double end = 0;
    const double limit = NowMs() + kWait;
    while (!done && NowMs() < limit) {
      done = blankSent > 0 && target.Text().compare(0, 14, u"so by the way ") == 0;
      end = NowMs();
      if (!done) PumpUntil([&] { return NowMs() - end >= 1; }, 2);
    }
    typist.join();
    ASSERT_TRUE(done) << target.Describe();
    ASSERT_TRUE(target.WaitForText(shown, kWait)) << target.Describe();
    ms.push_back(end - blankSent);
  }
  Record("trigger_to_output/fullspeed", std::move(ms));
}

}  // namespace
}  // namespace qym::test
