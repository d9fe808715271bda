// What the benchmarks of typing share: quiet stand-ins for the system and
// the main window around the typing monitor, the virtual key of a typed
// character, and the timing of one benchmark iteration per key with the
// 99th percentile as a counter (optionally with every cache flushed before
// each key, as after an idle gap in which other programs ran).
#pragma once

#include <benchmark/benchmark.h>
#include <unistd.h>

#if defined(__x86_64__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "app/app_log.h"
#include "app/feedback_sounds.h"
#include "app/typing_monitor.h"
#include "services/logger.h"

namespace qym::bench {

inline constexpr WindowHandle kTarget = 0x100;

class QuietWindows final : public IWindowFacts {
 public:
  WindowHandle ForegroundWindow() override { return kTarget; }
  WindowHandle FocusWindowOf(WindowHandle) override { return kTarget + 1; }
  WindowHandle RootWindow(WindowHandle) override { return kTarget; }
  bool IsTaskbar(WindowHandle) override { return false; }
  bool IsWindow(WindowHandle) override { return true; }
  bool IsOwnThreadWindow(WindowHandle) override { return false; }
  bool IsOwnProcessWindow(WindowHandle) override { return false; }
  bool IsOwnWindowAt(int32_t, int32_t) override { return false; }
  std::u16string ProgramFileName(WindowHandle) override { return u"notepad.exe"; }
  std::u16string WindowTitle(WindowHandle) override { return u"Untitled"; }
  WindowHandle FindActiveForeignWindow() override { return kTarget; }
};

class QuietHost final : public ITypingMessages,
                        public ITargetInput,
                        public IMatchMenu,
                        public IToolbarView,
                        public IProgramActivity,
                        public IClipboardText,
                        public ITypedByHandReminder {
 public:
  void PostPastePhrase() override { ++pastes; }
  void PostTypedByHandReminder() override {}
  void SendKeyOn(uint8_t, bool) override {}
  void ProcessMessages() override {}
  macros::TRect CaretRectOf(WindowHandle, int) override { return {}; }
  void ClearLastCaretRect() override {}
  uint8_t ModifierState() override { return 0; }
  void CancelOutput() override {}
  void PostPasteIntoBuffer(WindowHandle, WindowHandle) override {}
  bool PhraseMenuOpen() override { return false; }
  void CloseMenus() override {}
  void ClearPhraseMenu() override {}
  void ShowMatchPopup(const macros::TRect&, std::u16string_view, const std::vector<TQymData*>&) override { ++menus; }
  void CloseToolbarSubmenus() override {}
  void ToolbarBufferChanged(const AutoWordRec&) override {}
  bool IsFileBusy() override { return false; }
  bool IsMainWindowVisible() override { return false; }
  bool MacroRunning() override { return false; }
  std::u16string ReadClipboardText() override { return {}; }
  TCheckBoxAnswer AskTypedByHand(const TCheckBoxRequest&) override { return {}; }
  void ShowItemInEditor(TQymData&) override {}
  void ActivateTarget() override {}
  int pastes = 0, menus = 0;
};

class QuietHook final : public IHookThread {
 public:
  void PostHookMessage(unsigned, uintptr_t, intptr_t) override {}
};

class QuietClock final : public macros::IClock {
 public:
  uint64_t TickCount() override { return 0; }
  void Sleep(uint32_t) override {}
};

class QuietPlayer final : public ISoundPlayer {
 public:
  bool FileExists(const std::u16string&) override { return false; }
  void PlayFile(const std::u16string&) override {}
  void Beep(TBeepType) override {}
};

// The typing monitor among the quiet stand-ins.
struct QuietTyping {
  QuietWindows windows;
  QuietHost host;
  QuietHook hook;
  QuietClock clock;
  QuietPlayer player;
  TFeedbackSounds sounds{player};
  TLogger logger;
  TMainLog log{logger};
  TTypingMonitor monitor{TTypingPorts{windows, host, host, host, host, host, host, host, hook, clock, sounds, log}};
};

// A word of lower-case letters of a random length in [minLength, maxLength].
inline std::u16string RandomWord(std::mt19937& random, int minLength, int maxLength) {
  std::uniform_int_distribution<int> length(minLength, maxLength);
  std::uniform_int_distribution<int> letter(0, 25);
  std::u16string word;
  for (int i = length(random); i > 0; --i) word += char16_t(u'a' + letter(random));
  return word;
}

inline intptr_t KeyOf(char16_t c) {
  if (c >= u'a' && c <= u'z') return c - u'a' + 0x41;
  if (c >= u'A' && c <= u'Z') return c - u'A' + 0x41;
  if (c == u' ') return 0x20;
  return 0xBE;
}

inline int64_t Percentile(std::vector<int64_t>& times, double p) {
  if (times.empty()) return 0;
  const size_t k = std::min(times.size() - 1, size_t(double(times.size()) * p));
  std::nth_element(times.begin(), times.begin() + long(k), times.end());
  return times[k];
}

// Flushes every line of the process's heap and of its executable's code
// and data from every cache level.
inline void FlushCaches() {
#if defined(__x86_64__)
  static const std::string self = [] {
    char path[4096] = {};
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    return n > 0 ? std::string(path, size_t(n)) : std::string();
  }();
  FILE* maps = std::fopen("/proc/self/maps", "r");
  char line[4608];
  while (maps && std::fgets(line, sizeof line, maps)) {
    unsigned long from = 0, to = 0;
    char perms[8] = {};
    if (std::sscanf(line, "%lx-%lx %7s", &from, &to, perms) != 3 || perms[0] != 'r') continue;
    if (!std::strstr(line, "[heap]") && (self.empty() || !std::strstr(line, self.c_str()))) continue;
    for (uintptr_t p = from; p < to; p += 64) _mm_clflush(reinterpret_cast<const void*>(p));
  }
  if (maps) std::fclose(maps);
  _mm_mfence();
#endif
}

// Runs one benchmark iteration per key of `keys` through `step`, timing each
// key on its own; with `cold`, the caches are flushed before each key.
inline void KeyRuns(benchmark::State& state, std::u16string_view keys, bool cold, const std::function<void(char16_t)>& step) {
  std::vector<int64_t> times;
  times.reserve(keys.size());
  size_t i = 0;
  for (auto _ : state) {
    const char16_t c = keys[i++ % keys.size()];
    if (cold) FlushCaches();
    const auto start = std::chrono::steady_clock::now();
    step(c);
    const auto end = std::chrono::steady_clock::now();
    const int64_t ns = std::chrono::duration_cast<std::chrono::nanoseconds>(end - start).count();
    state.SetIterationTime(double(ns) / 1e9);
    times.push_back(ns);
  }
  state.counters["p99_ns"] = double(Percentile(times, 0.99));
  state.counters["keys"] = double(times.size());
  state.SetItemsProcessed(int64_t(times.size()));
}

}  // namespace qym::bench
