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
//   key_pass/ours, key_pass/barehook, key_pass/nohook
//                       the same keys, from the SendInput call until they
//                       have passed the program's hook: a keyboard hook of
//                       this process, set before the program started (the
//                       system asks the hooks set last first), sees them
//                       behind it, as the system delivers them. Without the
//                       target's drawing in it, this shows what the
//                       program's hook adds to a key: key_pass/ours less
//                       key_pass/barehook. The test checks that the watch
//                       does sit behind the program's hook: an Enter the
//                       program holds back reaches it only as the program's
//                       own key.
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
#include "services/program_messages.h"
#include "support/win32/win32_support.h"

namespace qym::test {
namespace {

// A key pressed and released by SendInput, as a user's (no extra
// information).
bool PressVk(WORD vk) {
  INPUT in[2] = {};
  for (int i = 0; i < 2; ++i) {
    in[i].type = INPUT_KEYBOARD;
    in[i].ki.wVk = vk;
    in[i].ki.wScan = static_cast<WORD>(MapVirtualKeyW(vk, MAPVK_VK_TO_VSC));
    in[i].ki.dwFlags = i ? KEYEVENTF_KEYUP : 0;
  }
  return SendInput(2, in, sizeof(INPUT)) == 2;
}

// The key that types `c` in the current layout.
bool PressKey(wchar_t c) { return PressVk(VkKeyScanW(c) & 0xFF); }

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

// When a key last went down past the hooks set after the watch, and with
// which extra information.
struct KeyWatch {
  KeyWatch()
      : watch([this](const KBDLLHOOKSTRUCT& key, double ms) {
          seenMs = ms;
          seenVk = key.vkCode;
          extraInfo = key.dwExtraInfo;
        }) {}
  bool Set() const { return watch.Set(); }
  // Forgets what it saw.
  void Reset() {
    seenMs = 0;
    seenVk = 0;
    extraInfo = 0;
  }
  double seenMs = 0;
  DWORD seenVk = 0;
  ULONG_PTR extraInfo = 0;
  KeyDownWatch watch;
};

struct KeyTimes {
  std::vector<double> toTarget;  // until the target's text changed
  std::vector<double> passed;    // until the watch saw the key
};

// Keys that type letters and end no autotext, each after the one before
// reached the target and 20 ms later.
KeyTimes KeyDelays(PasteTarget& target, KeyWatch& watch) {
  KeyTimes times;
  const std::wstring letters = L"abcdefghijklmnopqrstuvwxyz";
  for (int i = 0; i < kKeys; ++i) {
    const wchar_t letter = letters[size_t(i) % letters.size()];
    const double before = target.LastChangeMs();
    watch.Reset();
    const double start = NowMs();
    if (!PressKey(letter)) break;
    if (!PumpUntil([&] { return target.LastChangeMs() > before && watch.seenMs != 0; }, kWait)) break;
    if (watch.seenVk != (VkKeyScanW(letter) & 0xFFu)) break;
    times.toTarget.push_back(target.LastChangeMs() - start);
    times.passed.push_back(watch.seenMs - start);
    // The typist's pace: the next key 20 ms after this one.
    PumpUntil([&] { return NowMs() - start >= 20; }, 100);
  }
  return times;
}

void RecordKeys(const std::string& side, KeyTimes times) {
  Record("key_delay/" + side, std::move(times.toTarget));
  Record("key_pass/" + side, std::move(times.passed));
}

TEST(BenchKeyOrder, KeyDelay) {
  // Set before any other program's hook: the system asks it last.
  KeyWatch watch;
  ASSERT_TRUE(watch.Set());
  auto measure = [&](const std::string& side) {
    PasteTarget target(false);
    ASSERT_TRUE(target.Ready()) << target.Describe();
    KeyTimes times = KeyDelays(target, watch);
    ASSERT_EQ(times.passed.size(), size_t(kKeys)) << target.Describe();
    RecordKeys(side, std::move(times));
  };
  measure("nohook");
  {
    Process bare(BinDir() + L"qym_bare_hook.exe", L"");
    HWND window = WaitForWindow(L"QymBareHook", bare.Id(), kWait);
    ASSERT_NE(window, nullptr);
    measure("barehook");
    PostMessageW(window, WM_CLOSE, 0, 0);
    bare.WaitForExit(kWait);
  }
  if (!HasXdotool()) GTEST_SKIP() << "the program's readiness is checked with real X key events (xdotool)";
  UserProgram program(std::vector<HarnessPhrase>{{u"btw", u"by the way"}});
  ASSERT_TRUE(program.Ready()) << program.Describe();
  ASSERT_TRUE(program.WaitUntilItExpands(L"btw", u"by the way"));
  measure("ours");
  // The watch sits behind the program's hook: the Enter the program holds
  // back and sends on reaches it as the program's own key.
  PasteTarget target(false);
  ASSERT_TRUE(target.Ready()) << target.Describe();
  watch.Reset();
  ASSERT_TRUE(PressVk(VK_RETURN));
  ASSERT_TRUE(PumpUntil([&] { return watch.seenVk == VK_RETURN; }, kWait));
  EXPECT_EQ(watch.extraInfo, static_cast<ULONG_PTR>(kOwnInputExtraInfo));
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
