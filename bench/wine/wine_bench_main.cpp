// The benchmarks a user feels, run on the real program under Wine and Xvfb
// (scripts/bench-wine.sh starts them; `make bench` merges what they print,
// Google Benchmark JSON, into its one file). Each figure is the time of one
// round; every round is an entry of its own ("iteration", as Google
// Benchmark writes repetitions), followed by the mean, median, minimum and
// standard deviation. Rounds before the measured ones warm the page cache,
// Wine's loader and the programs.
//
//   program_ready/ours          quillorymatic.exe started with "-open=" on a
//                               100,000-phrase file in its normal form (the
//                               encrypted archive of the benchmark document
//                               that phrasefile_load reads), from the call
//                               that starts it until it is ready: its log
//                               says its start-up is over (the file loaded
//                               and its indexes built, the tray icon shown,
//                               the keyboard hook set) and its main window
//                               answers a message. Counters:
//                               private_mb (its private memory then: the
//                               Linux process's anonymous resident memory and
//                               swap), cpu_ms (its CPU time until then, in
//                               the kernel's 10 ms ticks) in cpu_time,
//                               load_ms (the phrase file's load alone, as
//                               its log tells it), load_thread_ms (of it,
//                               the part on the loading thread, before the
//                               window thread takes the file),
//                               hotkeys (the hotkey values it registered:
//                               every phrase of the file has a hotkey) and
//                               hotkey_ms (the time the system took to
//                               register them, from its log); close_ms
//                               (from WM_CLOSE to the process's end, not
//                               part of the round's time).
//   program_ready/other         with QYM_BENCH_READY_OTHER: the same for
//                               another build of the program in the same
//                               folder, its starts alternating with ours.
//   program_ready/emptyprogram  the same for a program that only makes a
//                               window and runs its message loop: what any
//                               program's start costs under Wine. With
//                               phrasefile_load_cold/stagesum (the peers'
//                               serial load of the same file in a fresh
//                               process, its pages faulted as a start
//                               faults them) it makes the floor
//                               program_ready/stagesum, which the bench
//                               script adds from the same run. Its
//                               close_ms is the floor of ours.
//   trigger_to_output/ours      the program on the same 100,000 phrases and
//                               two more, in the foreground Wine's notepad:
//                               an autotext typed with real X key events
//                               (xdotool), then the blank; from the moment
//                               the blank reaches the system (a low-level
//                               keyboard hook of this process sees it) until
//                               notepad's edit control holds the phrase and
//                               the blank (read every millisecond). The
//                               phrase (54 characters) is typed by keys.
//                               Rounds begin once the program has output
//                               a phrase: its window answers while the
//                               file still loads.
//   trigger_to_output/sendinput the same rounds with qym_sendinput_floor.exe
//                               in place of the program: on the same blank
//                               it sends the same Backspaces and the same
//                               text by one SendInput call into the same
//                               notepad. Nothing can output a phrase sooner.
//   editor_open/ours            the program on the same 100,000 phrases:
//                               its tray menu opened and the editor's
//                               entry chosen with real X keys; from the
//                               moment Return reaches the system until the
//                               editor's window shows with its phrase tree
//                               painted; the first opening is a round too.
//                               cpu_time: the program's CPU time from the
//                               keys sent until then (10 ms ticks);
//                               private_mb: its private memory before them
//                               (as for program_ready).
//   editor_open_first/ours      of those rounds the first alone: the
//                               editor opened for the first time after the
//                               start, chosen as a user would, the tray
//                               menu opened a moment after the program is
//                               ready (which makes the editor while it
//                               waits); the limit is 500 ms.
//   options_open/ours           the program on the same 100,000 phrases,
//                               its options hotkey set to Ctrl+Alt+O,
//                               notepad in front: the hotkey typed with
//                               real X keys; from the moment its O reaches
//                               the system until the options dialog shows
//                               (over the editor, as the program opens it)
//                               with its tree of pages painted; the first
//                               opening is a round too. cpu_time as for
//                               editor_open.
//   options_open_first/ours     of those rounds the first alone: the dialog
//                               and the editor made for the first time
//                               after the start.
//   tree_page_scroll/ours       the phrase tree's window shown with a
//                               million rows of captions, images and check
//                               boxes, scrolled down by one page (the
//                               scroll bar's page message) and painted, 100
//                               pages a round: the milliseconds per page.
//   trigger_to_output_clipboard/ours, /sendinput
//                               the same for a phrase of 420 characters,
//                               which the program pastes by the clipboard
//                               (longer than its default limit for typing);
//                               the floor puts it on the clipboard and sends
//                               Ctrl+V.
//   trigger_to_output_clipboard/sendinput_waits
//                               the same floor waiting as the program's
//                               clipboard output waits with its default
//                               delay D (50 ms): a tenth of D + 100 before
//                               the text goes on the clipboard, D before
//                               Ctrl+V. The floor above waits for nothing,
//                               so this one shows what the program costs
//                               beyond its own waits.
//   menu_painted/ours           the program on a file whose folder "Menu"
//                               holds 10,000 phrases and has the autotext
//                               "qpm", in the foreground Wine's notepad: the
//                               autotext typed with real X key events, then
//                               the blank; from the moment the blank reaches
//                               the system (the same hook) until the folder's
//                               menu stands painted beside the caret (its
//                               window's frame shows on the screen, read
//                               about every millisecond). Escape closes it
//                               between the rounds. No peer: a figure to
//                               hold under 100 ms.
//   menu_painted_first/ours     of those the very first menu (a warm-up
//                               round) alone: made and painted for the
//                               first time after the start.
//   menu_request_to_paint/ours  the same folder of 10,000 phrases in the
//                               program's own menu classes, in this process:
//                               from the request (the folder's
//                               ShowPopupMenu, as the program calls it for
//                               the menu at the caret) until the menu's
//                               window has painted itself (its pending paint
//                               done and flushed). The menu is closed between
//                               the rounds; each round builds it afresh.
// Counter events: the key events each side sent for one output, counted by
// the same hook in a round before the measured ones.
#include <windows.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cmath>
#include <cstdio>
#include <cwchar>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "base/native_path.h"
#include "base/streams.h"
#include "app/menu_entries.h"
#include "app/output_settings.h"
#include "controls/popup/popup_style.h"
#include "controls/popup/win32/popup_windows.h"
#include "store/folders.h"
#include "store/main_file.h"
#include "store/phrases.h"
#include "store/phrase_bench_document.h"
#include "services/program_messages.h"
#include "store/zip_container.h"
#include "support/win32/win32_support.h"
#include "paste_harness.h"
#include "support/win32/editor_driver.h"
#include "wine/tree_page_scroll.h"

namespace qym::bench {
namespace {

using test::BinDir;
using test::NowMs;
using test::Process;

// Measured rounds (the driver's "--rounds=" changes them) and warming ones.
int readyRounds = 10;
int triggerRounds = 15;
constexpr int kWarmRounds = 2;
constexpr DWORD kWait = 60000;

const std::u16string kKeysAutotext = u"qtk";
const std::u16string kKeysText = u"Thank you for your message, I will answer it tomorrow.";
const std::u16string kClipboardAutotext = u"qtc";

std::u16string ClipboardText() {
  std::u16string text;
  while (text.size() < 420)
    text +=
        u"Dear customer, thank you for your order. It leaves our warehouse today and reaches you within "
        u"three working days. ";
  text.resize(420);
  return text;
}

void Log(const std::string& text) {
  std::fprintf(stderr, "%s\n", text.c_str());
  std::fflush(stderr);
}

std::string Narrow(const std::wstring& s) {
  std::string out;
  for (wchar_t c : s) out += c < 128 ? char(c) : '?';
  return out;
}

// Pumps this thread's messages about every millisecond until `done` or
// `ms` passed; answers `done()`.
bool PollUntil(const std::function<bool()>& done, DWORD ms) {
  const double end = NowMs() + ms;
  while (!done()) {
    if (NowMs() >= end) return done();
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 1, QS_ALLINPUT);
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&m);
      DispatchMessageW(&m);
    }
  }
  return true;
}

void Settle(DWORD ms) {
  PollUntil([] { return false; }, ms);
}

// ------------------------------------------------------------ JSON output

struct Round {
  double ms = 0;
  double cpuMs = -1;  // -1: not measured, the wall time stands in
  std::map<std::string, double> counters;
};

std::string Number(double v) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.6g", v);
  return buffer;
}

std::string Escape(const std::string& s) {
  std::string out;
  for (char c : s) out += c == '"' || c == '\\' ? std::string("\\") + c : std::string(1, c);
  return out;
}

class Report {
 public:
  void Add(const std::string& name, const std::vector<Round>& rounds, const std::string& label = {}) {
    if (rounds.empty()) {
      entries_.push_back("{\"name\": \"" + name + "\", \"run_name\": \"" + name +
                         "\", \"run_type\": \"iteration\", \"error_occurred\": true, \"error_message\": \"" +
                         Escape(label) + "\", \"family_index\": " + std::to_string(family_++) +
                         ", \"per_family_instance_index\": 0, \"repetitions\": 0, \"repetition_index\": 0, "
                         "\"threads\": 1, \"iterations\": 0, \"real_time\": 0, \"cpu_time\": 0, "
                         "\"time_unit\": \"ms\"}");
      return;
    }
    const int family = family_++;
    const size_t n = rounds.size();
    auto entry = [&](const std::string& fullName, const std::string& type, const std::string& aggregate, size_t index,
                     double ms, double cpuMs, const std::map<std::string, double>& counters) {
      std::string e = "{\"name\": \"" + fullName + "\", \"family_index\": " + std::to_string(family) +
                      ", \"per_family_instance_index\": 0, \"run_name\": \"" + name + "\", \"run_type\": \"" + type +
                      "\", \"repetitions\": " + std::to_string(n) + ", ";
      if (type == "iteration")
        e += "\"repetition_index\": " + std::to_string(index) + ", ";
      else
        e += "\"aggregate_name\": \"" + aggregate + "\", \"aggregate_unit\": \"time\", ";
      e += "\"threads\": 1, \"iterations\": 1, \"real_time\": " + Number(ms) + ", \"cpu_time\": " + Number(cpuMs) +
           ", \"time_unit\": \"ms\"";
      if (!label.empty()) e += ", \"label\": \"" + Escape(label) + "\"";
      for (const auto& [k, v] : counters) e += ", \"" + k + "\": " + Number(v);
      entries_.push_back(e + "}");
    };
    for (size_t i = 0; i < n; ++i)
      entry(name, "iteration", "", i, rounds[i].ms, rounds[i].cpuMs < 0 ? rounds[i].ms : rounds[i].cpuMs,
            rounds[i].counters);
    // The aggregates of the time, the CPU time and every counter.
    auto column = [&](const std::function<double(const Round&)>& get) {
      std::vector<double> v;
      for (const Round& r : rounds) v.push_back(get(r));
      return v;
    };
    using Stat = std::function<double(std::vector<double>)>;
    const std::pair<const char*, Stat> stats[] = {
        {"mean",
         [](std::vector<double> v) {
           double s = 0;
           for (double x : v) s += x;
           return s / double(v.size());
         }},
        {"median",
         [](std::vector<double> v) {
           std::sort(v.begin(), v.end());
           return v[v.size() / 2];
         }},
        {"min", [](std::vector<double> v) { return *std::min_element(v.begin(), v.end()); }},
        {"stddev",
         [](std::vector<double> v) {
           if (v.size() < 2) return 0.0;
           double s = 0, q = 0;
           for (double x : v) s += x;
           const double mean = s / double(v.size());
           for (double x : v) q += (x - mean) * (x - mean);
           return std::sqrt(q / double(v.size() - 1));
         }},
    };
    for (const auto& [statName, stat] : stats) {
      std::map<std::string, double> counters;
      for (const auto& [k, unused] : rounds.front().counters)
        counters[k] = stat(column([&](const Round& r) { return r.counters.count(k) ? r.counters.at(k) : 0.0; }));
      entry(name + "_" + statName, "aggregate", statName, 0, stat(column([](const Round& r) { return r.ms; })),
            stat(column([](const Round& r) { return r.cpuMs < 0 ? r.ms : r.cpuMs; })), counters);
    }
  }

  std::string Json() const {
    std::string out = "{\n  \"context\": {\"executable\": \"qym_wine_bench.exe\", \"under_wine\": ";
    out += test::UnderWine() ? "true" : "false";
    out += "},\n  \"benchmarks\": [\n";
    for (size_t i = 0; i < entries_.size(); ++i) out += "    " + entries_[i] + (i + 1 < entries_.size() ? ",\n" : "\n");
    return out + "  ]\n}\n";
  }

 private:
  std::vector<std::string> entries_;
  int family_ = 0;
};

// ------------------------------------------------------------ phrase files

// The run's own folder in the temporary folder, removed at the end.
class RunFolder {
 public:
  RunFolder() {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    std::random_device random;
    for (int i = 0; i < 100 && path_.empty(); ++i) {
      const std::wstring candidate = std::wstring(temp) + L"qym-wine-bench-" + std::to_wstring(random());
      if (CreateDirectoryW(candidate.c_str(), nullptr)) path_ = candidate + L"\\";
    }
  }
  ~RunFolder() {
    if (path_.empty()) return;
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW((path_ + L"*").c_str(), &found);
    if (find != INVALID_HANDLE_VALUE) {
      do {
        DeleteFileW((path_ + found.cFileName).c_str());
      } while (FindNextFileW(find, &found));
      FindClose(find);
    }
    RemoveDirectoryW(path_.c_str());
  }
  const std::wstring& Path() const { return path_; }

 private:
  std::wstring path_;
};

// Writes `doc` as the program stores a phrase file: the zip archive with
// the encrypted entry.
bool WriteArchive(const std::string& doc, const std::wstring& path) {
  ResetStoreSettings();
  StoreEnvironment().Container = &ZipPhraseContainer();
  TQymMainFile main(nullptr, nullptr, nullptr, nullptr, {u"user", u"DOMAIN", u"staff"});
  TMemoryStream stored;
  ZipPhraseContainer().Create(main)->Finish(doc, stored);
  HANDLE out = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (out == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const bool ok =
      WriteFile(out, stored.Memory(), DWORD(stored.Size()), &written, nullptr) && written == DWORD(stored.Size());
  CloseHandle(out);
  return ok;
}

// ------------------------------------------------------------ processes

struct Started {
  std::unique_ptr<Process> process;
  HWND window = nullptr;
};

// What Linux knows of a program running under Wine: each Windows process is
// a Linux process, found in /proc (Z:\proc) by its executable's Windows path
// (its command line there) and this run's Wine prefix (its environment).
struct LinuxProcess {
  double privateMb = -1;  // anonymous resident memory and swap (RssAnon, VmSwap)
  double cpuMs = -1;      // user and system time (utime, stime)
};

std::string Field(const std::string& text, const std::string& name) {
  const size_t at = text.find("\n" + name + ":");
  return at == std::string::npos ? std::string() : text.substr(at + name.size() + 2, 32);
}

LinuxProcess ReadLinuxProcess(const std::wstring& exe) {
  LinuxProcess result;
  wchar_t prefix[MAX_PATH] = {};
  GetEnvironmentVariableW(L"WINEPREFIX", prefix, MAX_PATH);
  const std::string wantedPrefix = "WINEPREFIX=" + Narrow(prefix);
  std::string wantedExe = Narrow(exe);
  for (char& c : wantedExe) c = char(std::tolower(static_cast<unsigned char>(c)));
  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFileW(L"Z:\\proc\\*", &found);
  if (find == INVALID_HANDLE_VALUE) return result;
  do {
    if (found.cFileName[0] < L'0' || found.cFileName[0] > L'9') continue;
    const std::wstring folder = std::wstring(L"Z:\\proc\\") + found.cFileName + L"\\";
    std::string cmdline = test::ReadFileBytes(folder + L"cmdline");
    cmdline = cmdline.substr(0, cmdline.find('\0'));
    for (char& c : cmdline) c = char(std::tolower(static_cast<unsigned char>(c)));
    while (!cmdline.empty() && cmdline.back() == ' ') cmdline.pop_back();
    if (cmdline != wantedExe) continue;
    const std::string variables = test::ReadFileBytes(folder + L"environ");
    if (!prefix[0] || variables.find(wantedPrefix + '\0') == std::string::npos) continue;
    const std::string status = test::ReadFileBytes(folder + L"status");
    const std::string anon = Field(status, "RssAnon"), swap = Field(status, "VmSwap");
    if (!anon.empty()) result.privateMb = (std::atof(anon.c_str()) + std::atof(swap.c_str())) / 1024.0;
    // utime and stime are the 14th and 15th fields, after the name in brackets.
    const std::string stat = test::ReadFileBytes(folder + L"stat");
    const size_t close = stat.rfind(')');
    if (close != std::string::npos) {
      std::vector<std::string> fields;
      size_t at = close + 2;
      while (at < stat.size() && fields.size() < 13) {
        const size_t blank = stat.find(' ', at);
        fields.push_back(stat.substr(at, blank - at));
        at = blank == std::string::npos ? stat.size() : blank + 1;
      }
      if (fields.size() == 13) result.cpuMs = (std::atof(fields[11].c_str()) + std::atof(fields[12].c_str())) * 10.0;
    }
    break;
  } while (FindNextFileW(find, &found));
  FindClose(find);
  return result;
}

HWND FindWindowOf(const wchar_t* className, DWORD processId) {
  for (HWND w = FindWindowExW(nullptr, nullptr, className, nullptr); w;
       w = FindWindowExW(nullptr, w, className, nullptr)) {
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    if (pid == processId) return w;
  }
  return nullptr;
}

bool Answers(HWND window, DWORD ms) {
  DWORD_PTR answer = 0;
  return SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, ms, &answer) != 0;
}

// Starts `exe` and waits until a window of `className` of the new process
// answers and `ready` holds; `ms` is the time from the start until then.
Started StartUntilReady(const std::wstring& exe, const std::wstring& args, const wchar_t* className,
                        const std::function<bool()>& ready, double& ms) {
  Started s;
  const double start = NowMs();
  s.process = std::make_unique<Process>(exe, args);
  if (!s.process->Started()) return s;
  PollUntil(
      [&] {
        if (!s.window) s.window = FindWindowOf(className, s.process->Id());
        return s.window && ready() && Answers(s.window, kWait);
      },
      kWait);
  ms = NowMs() - start;
  return s;
}

// Closes the program and waits for its end; the time from WM_CLOSE until
// the process has ended (negative when it did not end in time).
double Close(Started& s) {
  const double start = NowMs();
  if (s.window) PostMessageW(s.window, WM_CLOSE, 0, 0);
  double ms = 0;
  if (s.process && !s.process->WaitForExit(kWait)) {
    Log("a program did not end in time");
    ms = -1;
  } else {
    ms = NowMs() - start;
  }
  s = {};
  return ms;
}

// ------------------------------------------------------------ program_ready

std::wstring DebugLog() { return test::DesktopDir() + L"\\debug.txt"; }

// A variable of the environment ("" when unset).
std::wstring Environment(const wchar_t* name) {
  wchar_t value[1024];
  const DWORD n = GetEnvironmentVariableW(name, value, 1024);
  return n > 0 && n < 1024 ? std::wstring(value, n) : std::wstring();
}

// One start of `program` on `phraseFile` until it is ready, measured into
// `rounds` (unless a warming round); false when it did not load the file
// and set its hook. With `logs`, its log goes there as <name>-<round>.txt.
bool ReadyRound(const std::wstring& program, const std::wstring& phraseFile, const std::string& name, int round,
                const std::wstring& logs, Report& report, std::vector<Round>& rounds) {
  DeleteFileW(DebugLog().c_str());
  double ms = 0;
  Started s = StartUntilReady(
      program, L"-debug \"-open=" + phraseFile + L"\"", L"TqymMWnd4.UnicodeClass",
      [] { return test::ReadFileBytes(DebugLog()).find("Start-up: ready") != std::string::npos; }, ms);
  const std::string log = test::ReadFileBytes(DebugLog());
  if (!s.window || log.find(") 101000 phrases loaded in ") == std::string::npos) {
    Log(name + ": the program did not load the file and set its hook:\n" + log);
    Close(s);
    report.Add(name, {}, "the program did not load the file and set its hook");
    return false;
  }
  if (!logs.empty()) {
    std::wstring base(name.begin() + name.find('/') + 1, name.end());
    CopyFileW(DebugLog().c_str(), (logs + L"\\" + base + L"-" + std::to_wstring(round) + L".txt").c_str(), FALSE);
  }
  const LinuxProcess linux = ReadLinuxProcess(program);
  // The phrase file's load alone, as the program logs it.
  const size_t loaded = log.find(" phrases loaded in ");
  const double loadMs = loaded == std::string::npos ? 0 : std::atof(log.c_str() + loaded + 19);
  Round r{ms, linux.cpuMs, {{"private_mb", linux.privateMb}, {"load_ms", loadMs}}};
  // Of it, the part on the loading thread of its own.
  const size_t thread = log.find(" ms on a thread of its own)", loaded);
  if (thread != std::string::npos) {
    const size_t open = log.rfind('(', thread);
    if (open != std::string::npos && open > loaded) r.counters["load_thread_ms"] = std::atof(log.c_str() + open + 1);
  }
  // The phrase hotkeys it registered and the time the system took.
  int hotkeys = 0, calls = 0;
  double hotkeyMs = 0;
  const size_t at = log.find("Hotkeys registered: ");
  if (at != std::string::npos &&
      std::sscanf(log.c_str() + at, "Hotkeys registered: %d (%d system calls in %lf ms)", &hotkeys, &calls,
                  &hotkeyMs) == 3) {
    r.counters["hotkeys"] = hotkeys;
    r.counters["hotkey_ms"] = hotkeyMs;
  }
  // Its end with the file open: the main file's teardown and what the
  // process does after it.
  const double closeMs = Close(s);
  if (closeMs >= 0) r.counters["close_ms"] = closeMs;
  if (round >= 0) rounds.push_back(r);
  return true;
}

// QYM_BENCH_READY_OTHER names another build of the program in the same
// folder (a copy of an earlier quillorymatic.exe): its starts alternate
// with ours as program_ready/other, for a comparison on the same load of
// the machine. QYM_BENCH_READY_LOGS names a folder that keeps the log of
// every start.
void ProgramReady(Report& report, const std::wstring& phraseFile) {
  const std::wstring program = BinDir() + L"quillorymatic.exe";
  const std::wstring other = Environment(L"QYM_BENCH_READY_OTHER");
  const std::wstring logs = Environment(L"QYM_BENCH_READY_LOGS");
  std::vector<Round> ours, others, empty;
  for (int round = -kWarmRounds; round < readyRounds; ++round) {
    if (!ReadyRound(program, phraseFile, "program_ready/ours", round, logs, report, ours)) return;
    if (!other.empty() &&
        !ReadyRound(BinDir() + other, phraseFile, "program_ready/other", round, logs, report, others))
      return;
    {
      double ms = 0;
      const std::wstring emptyProgram = BinDir() + L"qym_empty_program.exe";
      Started s = StartUntilReady(
          emptyProgram, L"", L"QymEmptyProgram", [] { return true; }, ms);
      if (!s.window) {
        Log("program_ready/emptyprogram: no window");
        return;
      }
      const LinuxProcess linux = ReadLinuxProcess(emptyProgram);
      Round r{ms, linux.cpuMs, {{"private_mb", linux.privateMb}}};
      // Any program's end under Wine: the floor of ours.
      const double closeMs = Close(s);
      if (closeMs >= 0) r.counters["close_ms"] = closeMs;
      if (round >= 0) empty.push_back(r);
    }
  }
  report.Add("program_ready/ours", ours);
  if (!other.empty()) report.Add("program_ready/other", others);
  report.Add("program_ready/emptyprogram", empty);
}

// quillorymatic.exe on a phrase file with its log ("-debug"), ready once
// its start-up is over (its file loaded, its keyboard hook set).
Started StartOnFile(const std::wstring& phraseFile) {
  DeleteFileW(DebugLog().c_str());
  double startMs = 0;
  return StartUntilReady(
      BinDir() + L"quillorymatic.exe", L"-debug \"-open=" + phraseFile + L"\"", L"TqymMWnd4.UnicodeClass",
      [] { return test::ReadFileBytes(DebugLog()).find("Start-up: ready") != std::string::npos; }, startMs);
}

// ------------------------------------------------------------ editor_open

// The CPU time `exe` used since it had used `before` (both in the kernel's
// 10 ms ticks), or -1 when either is unknown: the wall time stands in.
double CpuSince(const std::wstring& exe, double before) {
  const double now = ReadLinuxProcess(exe).cpuMs;
  return before < 0 || now < 0 ? -1 : now - before;
}

// The editor's tree has painted: its first rows hold dark text pixels on
// its white background.
bool TreePainted(HWND tree) {
  RECT client{};
  if (!IsWindowVisible(tree) || !GetClientRect(tree, &client) || client.right < 40 || client.bottom < 40) return false;
  POINT origin{0, 0};
  ClientToScreen(tree, &origin);
  const int width = std::min<int>(client.right, 240), height = client.bottom;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  BITMAPINFO info{};
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB};
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(memory, bitmap);
  BitBlt(memory, 0, 0, width, height, screen, origin.x, origin.y, SRCCOPY);
  GdiFlush();
  const auto* pixels = static_cast<const uint32_t*>(bits);
  int dark = 0, white = 0;
  for (int y = 0; y < std::min(height, 60); ++y)
    for (int x = 0; x < width; ++x) {
      const uint32_t p = pixels[y * width + x] & 0xFFFFFF;
      if (((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF) < 150) ++dark;
      if (p == 0xFFFFFF) ++white;
    }
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return dark > 20 && white > 1000;
}

// The foreground window is a window of the process other than `main`.
bool OtherWindowInFront(DWORD processId, HWND main) {
  HWND w = GetForegroundWindow();
  DWORD pid = 0;
  GetWindowThreadProcessId(w, &pid);
  return w && w != main && pid == processId && IsWindowVisible(w);
}

// The program on the 100,000-phrase file: its tray menu opened, the editor
// entry chosen with the keys; from the moment Return reaches the system
// until the editor's window shows with its tree painted. The editor is
// left with the window's close box between rounds (it hides, as OK does).
void EditorOpen(Report& report, const std::wstring& phraseFile) {
  const char* name = "editor_open/ours";
  if (!test::HasUnixTool(L"xdotool")) {
    report.Add(name, {}, "xdotool is not installed");
    return;
  }
  Started s = StartOnFile(phraseFile);
  if (!s.window) {
    report.Add(name, {}, "the program did not start");
    return;
  }
  const DWORD pid = s.process->Id();
  const std::wstring program = BinDir() + L"quillorymatic.exe";
  std::vector<Round> rounds;
  std::string failure;
  // Every round counts, the first opening of the editor included.
  for (int round = 0; round < 8 && failure.empty(); ++round) {
    double returnMs = 0;
    test::KeyDownWatch watch([&](const KBDLLHOOKSTRUCT& key, double ms) {
      if (key.vkCode == VK_RETURN && returnMs == 0) returnMs = ms;
    });
    test::StartUnixTool(L"xdotool", L"mousemove 300 200");
    Settle(100);
    PostMessageW(s.window, WM_TrayIcon, 1, WM_RBUTTONUP);
    if (!PollUntil([&] { return OtherWindowInFront(pid, s.window); }, kWait)) {
      failure = "the tray menu did not open";
      break;
    }
    // The editor entry stands above "New phrase from selected text" and
    // "Exit" at the bottom (Down takes the first entry, Up from there the
    // last).
    const LinuxProcess before = ReadLinuxProcess(program);
    test::StartUnixTool(L"xdotool", L"key Down Up Up Up Return");
    HWND tree = nullptr;
    if (!PollUntil(
            [&] {
              if (!tree) tree = qym::test::TreeWindowOf(s.window);
              return returnMs != 0 && IsWindowVisible(s.window) && tree && TreePainted(tree);
            },
            kWait)) {
      failure = "the editor did not show its tree (Return seen: " + std::to_string(returnMs != 0) +
                ", window shown: " + std::to_string(IsWindowVisible(s.window) != 0) +
                ", tree: " + std::to_string(tree != nullptr) + ")";
      break;
    }
    const double ms = NowMs() - returnMs;
    rounds.push_back({ms, CpuSince(program, before.cpuMs), {{"private_mb", before.privateMb}}});
    PostMessageW(s.window, WM_SYSCOMMAND, SC_CLOSE, 0);
    if (!PollUntil([&] { return !IsWindowVisible(s.window); }, kWait)) failure = "the editor did not close";
    Settle(200);
  }
  Close(s);
  report.Add(name, failure.empty() ? rounds : std::vector<Round>{}, failure);
  // The first opening after the start on its own: what a user waits for the
  // first time, with nothing made for the editor before.
  report.Add("editor_open_first/ours", failure.empty() ? std::vector<Round>{rounds.front()} : std::vector<Round>{},
             failure);
}

// ------------------------------------------------------------ trigger_to_output

// Wine's notepad, in the foreground with its edit control focused.
class Notepad {
 public:
  Notepad() : process_(L"C:\\windows\\system32\\notepad.exe", L"") {
    if (!process_.Started()) return;
    window_ = test::WaitForWindow(L"Notepad", process_.Id(), kWait);
    if (window_)
      PollUntil([&] { return (edit_ = FindWindowExW(window_, nullptr, L"Edit", nullptr)) != nullptr; }, kWait);
  }
  ~Notepad() {
    if (edit_) SendMessageW(edit_, EM_SETMODIFY, FALSE, 0);
    if (window_) PostMessageW(window_, WM_CLOSE, 0, 0);
    process_.WaitForExit(kWait);
  }
  bool Ready() const { return edit_ != nullptr; }

  bool Activate() { return test::ActivateWithFocus(window_, edit_, kWait); }

  void Clear() { SendMessageW(edit_, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"")); }

  std::u16string Text() const {
    DWORD_PTR length = 0;
    if (!SendMessageTimeoutW(edit_, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 2000, &length)) return u"";
    std::u16string text(size_t(length) + 1, u'\0');
    DWORD_PTR got = 0;
    SendMessageTimeoutW(edit_, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()), SMTO_ABORTIFHUNG, 2000,
                        &got);
    text.resize(size_t(got));
    return text;
  }

  // The middle of the edit control, in screen (and X) coordinates.
  POINT Middle() const {
    RECT r{};
    GetWindowRect(edit_, &r);
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  }

 private:
  Process process_;
  HWND window_ = nullptr;
  HWND edit_ = nullptr;
};

// Watches the keys: the time the next blank went down, and the key events
// sent by programs (injected).
struct KeyWatch {
  KeyWatch()
      : watch([this](const KBDLLHOOKSTRUCT& key, double ms) {
          if (key.flags & LLKHF_INJECTED)
            ++injected;
          else if (key.vkCode == VK_SPACE && blankMs == 0)
            blankMs = ms;
        }) {}
  bool Set() const { return watch.Set(); }
  double blankMs = 0;
  int injected = 0;
  test::KeyDownWatch watch;
};

bool XdoTool(const std::wstring& args) { return test::StartUnixTool(L"xdotool", args); }

// The autotext typed after a click into the empty edit control (the click
// starts the expander's record of the typed text afresh), then the blank.
// Answers the time the blank reached the system, as the hook left in
// `watch` saw it, or -1.
double TypeTrigger(Notepad& notepad, const std::u16string& autotext, std::unique_ptr<KeyWatch>& watch,
                   std::string& failure) {
  if (!notepad.Activate()) {
    failure = "notepad did not come to the foreground";
    return -1;
  }
  notepad.Clear();
  const POINT middle = notepad.Middle();
  const std::wstring typed(autotext.begin(), autotext.end());
  XdoTool(L"mousemove " + std::to_wstring(middle.x) + L" " + std::to_wstring(middle.y) + L" click 1 type --delay 10 " +
          typed);
  if (!PollUntil([&] { return notepad.Text() == autotext; }, kWait)) {
    failure = "the autotext did not reach notepad";
    return -1;
  }
  // An idle moment, as between a person's keystrokes.
  Settle(50);
  watch = std::make_unique<KeyWatch>();
  if (!watch->Set()) {
    failure = "no keyboard hook";
    return -1;
  }
  XdoTool(L"key space");
  if (!PollUntil([&] { return watch->blankMs != 0; }, kWait)) {
    failure = "the blank was not seen";
    return -1;
  }
  return watch->blankMs;
}

// One output: the autotext and the blank. Answers the time from the blank
// to the text in notepad, or -1. With `countEvents` the hook stays to count
// the output's key events.
double OneOutput(Notepad& notepad, const std::u16string& autotext, const std::u16string& expected, bool countEvents,
                 int& events, std::string& failure, DWORD waitMs = kWait) {
  std::unique_ptr<KeyWatch> watch;
  const double start = TypeTrigger(notepad, autotext, watch, failure);
  if (start < 0) return -1;
  // Only the blank is timed by the hook: the output's keys do not pass it.
  if (!countEvents) watch.reset();
  if (!PollUntil([&] { return notepad.Text() == expected; }, waitMs)) {
    const std::u16string shown = notepad.Text(), clipboard = test::ClipboardText();
    failure = "notepad shows \"" + Narrow(std::wstring(shown.begin(), shown.end())).substr(0, 60) +
              "\", the clipboard holds \"" + Narrow(std::wstring(clipboard.begin(), clipboard.end())).substr(0, 60) +
              "\"";
    return -1;
  }
  const double ms = NowMs() - start;
  if (countEvents) {
    Settle(200);
    events = watch->injected;
  }
  return ms;
}

struct Expander {
  std::wstring exe, args;
  const wchar_t* className;
  // Only the clipboard route is measured.
  bool clipboardOnly = false;
};

void TriggerToOutput(Report& report, const std::wstring& phraseFile) {
  if (!test::HasUnixTool(L"xdotool")) {
    report.Add("trigger_to_output/ours", {}, "xdotool is not installed");
    return;
  }
  const std::u16string clip = ClipboardText();
  const int delay = TOutputSettings{}.ClbDelay;
  const std::wstring keysAutotext(kKeysAutotext.begin(), kKeysAutotext.end());
  const std::wstring keysText(kKeysText.begin(), kKeysText.end());
  const std::wstring clipAutotext(kClipboardAutotext.begin(), kClipboardAutotext.end());
  const std::wstring clipText(clip.begin(), clip.end());
  const std::pair<const char*, Expander> sides[] = {
      {"ours", {BinDir() + L"quillorymatic.exe", L"\"-open=" + phraseFile + L"\"", L"TqymMWnd4.UnicodeClass"}},
      {"sendinput",
       {BinDir() + L"qym_sendinput_floor.exe",
        L"\"" + keysAutotext + L"\" \"" + keysText + L"\" \"" + clipAutotext + L"\" \"" + clipText + L"\"",
        L"QymSendInputFloor"}},
      {"sendinput_waits",
       {BinDir() + L"qym_sendinput_floor.exe",
        L"\"" + keysAutotext + L"\" \"" + keysText + L"\" \"" + clipAutotext + L"\" \"" + clipText + L"\" " +
            std::to_wstring((delay + 100) / 10) + L" " + std::to_wstring(delay),
        L"QymSendInputFloor", true}},
  };
  for (const auto& [side, expander] : sides) {
    Notepad notepad;
    if (!notepad.Ready()) {
      report.Add(std::string("trigger_to_output/") + side, {}, "notepad did not start");
      continue;
    }
    double startMs = 0;
    Started s = StartUntilReady(
        expander.exe, expander.args, expander.className, [] { return true; }, startMs);
    if (!s.window) {
      report.Add(std::string("trigger_to_output/") + side, {}, "the expander did not start");
      continue;
    }
    const std::pair<const char*, std::pair<std::u16string, std::u16string>> modes[] = {
        {"trigger_to_output/", {kKeysAutotext, kKeysText + u" "}},
        {"trigger_to_output_clipboard/", {kClipboardAutotext, clip + u" "}},
    };
    // The window answers while the phrase file still loads, and keys typed
    // meanwhile are not expanded: the expander is ready once it has output
    // a phrase.
    {
      std::string failure;
      int unused = 0;
      const double until = NowMs() + kWait;
      do {
        failure.clear();
        OneOutput(notepad, kKeysAutotext, kKeysText + u" ", false, unused, failure, 5000);
      } while (!failure.empty() && NowMs() < until);
      if (!failure.empty()) {
        Log(std::string("trigger_to_output/") + side + ": never output a phrase: " + failure);
        for (const auto& [prefix, mode] : modes)
          if (!expander.clipboardOnly || mode.first == kClipboardAutotext)
            report.Add(prefix + std::string(side), {}, failure);
        Close(s);
        continue;
      }
    }
    for (const auto& [prefix, mode] : modes) {
      if (expander.clipboardOnly && mode.first != kClipboardAutotext) continue;
      const std::string name = prefix + std::string(side);
      std::vector<Round> rounds;
      std::string failure;
      int events = 0;
      for (int round = -kWarmRounds; round < triggerRounds && failure.empty(); ++round) {
        int counted = 0;
        const double ms = OneOutput(notepad, mode.first, mode.second, round == -1, counted, failure);
        if (round == -1) events = counted;
        if (ms >= 0 && round >= 0) rounds.push_back({ms, -1, {}});
      }
      if (!failure.empty()) {
        Log(name + ": " + failure);
        report.Add(name, {}, failure);
        continue;
      }
      for (Round& r : rounds) r.counters["events"] = events;
      report.Add(name, rounds);
    }
    Close(s);
  }
}

// ------------------------------------------------------------ options_open

// The program on the 100,000-phrase file with its options hotkey set to
// Ctrl+Alt+O (its settings file in this Wine prefix), notepad in front:
// the hotkey typed with real X keys; from the moment its O reaches the
// system until the options dialog shows with its tree of pages painted.
// The dialog opens over the editor, as the program shows it; both close
// between the rounds (Escape for the dialog, the editor's close box).
void OptionsOpen(Report& report, const std::wstring& phraseFile) {
  const char* name = "options_open/ours";
  if (!test::HasUnixTool(L"xdotool")) {
    report.Add(name, {}, "xdotool is not installed");
    return;
  }
  // Ctrl (0x400) + Alt (0x800) + "O" (0x4F).
  test::UserSettingsFile settings("[General]\r\nOpenSetShortcut=3151\r\n");
  Notepad notepad;
  if (!settings.Written() || !notepad.Ready()) {
    report.Add(name, {}, "no settings file or no notepad");
    return;
  }
  Started s = StartOnFile(phraseFile);
  if (!s.window) {
    report.Add(name, {}, "the program did not start");
    return;
  }
  const DWORD pid = s.process->Id();
  const std::wstring program = BinDir() + L"quillorymatic.exe";
  std::vector<Round> rounds;
  std::string failure;
  // Every round counts, the first opening of the dialog included.
  for (int round = 0; round < 8 && failure.empty(); ++round) {
    if (!notepad.Activate()) {
      failure = "notepad did not come to the foreground";
      break;
    }
    double keyMs = 0;
    test::KeyDownWatch watch([&](const KBDLLHOOKSTRUCT& key, double ms) {
      if (key.vkCode == 'O' && keyMs == 0) keyMs = ms;
    });
    const double cpuBefore = ReadLinuxProcess(program).cpuMs;
    XdoTool(L"key ctrl+alt+o");
    HWND dialog = nullptr, pages = nullptr;
    if (!PollUntil(
            [&] {
              if (!dialog) {
                const std::vector<HWND> shown = test::VisibleWindowsOf(L"TSettingsForm.UnicodeClass", pid);
                if (!shown.empty()) dialog = shown[0];
              }
              if (dialog && !pages) pages = qym::test::TreeWindowOf(dialog);
              return keyMs != 0 && pages && TreePainted(pages);
            },
            kWait)) {
      failure = "the options dialog did not show its pages (O seen: " + std::to_string(keyMs != 0) +
                ", dialog: " + std::to_string(dialog != nullptr) + ", tree: " + std::to_string(pages != nullptr) + ")";
      break;
    }
    const double ms = NowMs() - keyMs;
    rounds.push_back({ms, CpuSince(program, cpuBefore), {}});
    PostMessageW(dialog, WM_CLOSE, 0, 0);
    if (!PollUntil([&] { return !IsWindowVisible(dialog); }, kWait)) {
      failure = "the options dialog did not close";
      break;
    }
    PostMessageW(s.window, WM_SYSCOMMAND, SC_CLOSE, 0);
    if (!PollUntil([&] { return !IsWindowVisible(s.window); }, kWait)) failure = "the editor did not close";
    Settle(200);
  }
  Close(s);
  report.Add(name, failure.empty() ? rounds : std::vector<Round>{}, failure);
  // The first opening after the start on its own: the dialog and the editor
  // under it made for the first time.
  report.Add("options_open_first/ours", failure.empty() ? std::vector<Round>{rounds.front()} : std::vector<Round>{},
             failure);
}

// ------------------------------------------------------------ menu_painted

constexpr int kMenuPhrases = 10000;
const std::u16string kMenuAutotext = u"qpm";

// The folder "Menu" of 10,000 phrases, opened by its autotext.
TQymFolder* AddMenuFolder(TQymMainFile& main) {
  auto* folder = static_cast<TQymFolder*>(main.AddNew(ikFolder, u"Menu", u"", false)->AsFolder());
  folder->LoadAutotext(kMenuAutotext);
  PhraseTexts texts(kSynthetic);
  for (int n = 0; n < kMenuPhrases; ++n) {
    const PhraseContent content = texts.Phrase(n);
    static_cast<TQymPhrase*>(folder->AddNew(ikPhrase, content.description, u"", false))->LoadText(content.text);
  }
  return folder;
}

// A file of that folder alone.
std::string MenuDocument() {
  ResetStoreSettings();
  TQymMainFile main(nullptr, nullptr, nullptr, nullptr, {u"user", u"DOMAIN", u"staff"});
  AddMenuFolder(main);
  std::string doc;
  main.WriteDocument(doc);
  main.SetModified(false);
  return doc;
}

// The visible menu windows of a process.
std::vector<HWND> MenuWindowsOf(DWORD processId) { return test::VisibleWindowsOf(L"TExForm.UnicodeClass", processId); }

// The menu window stands painted: its frame, drawn with its rows, shows on
// both sides of the screen.
bool MenuPainted(DWORD processId) {
  const std::vector<HWND> windows = MenuWindowsOf(processId);
  if (windows.size() != 1) return false;
  RECT r{};
  GetWindowRect(windows[0], &r);
  if (r.right - r.left < 4 || r.bottom - r.top < 4) return false;
  const COLORREF frame = GetSysColor(COLOR_BTNSHADOW);
  HDC screen = GetDC(nullptr);
  const int y = (r.top + r.bottom) / 2;
  const bool painted = GetPixel(screen, r.left, y) == frame && GetPixel(screen, r.right - 1, y) == frame;
  ReleaseDC(nullptr, screen);
  return painted;
}

// One menu: the autotext typed after a click into the empty edit control,
// then the blank. Answers the time from the blank to the painted menu, or
// -1; Escape closes the menu afterwards.
double OneMenu(Notepad& notepad, DWORD processId, std::string& failure) {
  std::unique_ptr<KeyWatch> watch;
  const double start = TypeTrigger(notepad, kMenuAutotext, watch, failure);
  if (start < 0) return -1;
  watch.reset();
  if (!PollUntil([&] { return MenuPainted(processId); }, kWait)) {
    const std::vector<HWND> windows = MenuWindowsOf(processId);
    failure = "no menu was painted (" + std::to_string(windows.size()) + " menu windows";
    if (!windows.empty()) {
      RECT r{};
      GetWindowRect(windows[0], &r);
      HDC screen = GetDC(nullptr);
      const int y = (r.top + r.bottom) / 2;
      char text[160];
      std::snprintf(text, sizeof text, "; at %ld,%ld-%ld,%ld the sides show %06lx and %06lx, the frame is %06lx", r.left,
                    r.top, r.right, r.bottom, GetPixel(screen, r.left, y), GetPixel(screen, r.right - 1, y),
                    GetSysColor(COLOR_BTNSHADOW));
      ReleaseDC(nullptr, screen);
      failure += text;
    }
    failure += ")";
    return -1;
  }
  const double ms = NowMs() - start;
  XdoTool(L"key Escape");
  if (!PollUntil([&] { return MenuWindowsOf(processId).empty(); }, kWait)) {
    failure = "Escape did not close the menu";
    return -1;
  }
  return ms;
}

void MenuPaintedBench(Report& report, const std::wstring& phraseFile) {
  const std::string name = "menu_painted/ours";
  if (!test::HasUnixTool(L"xdotool")) {
    report.Add(name, {}, "xdotool is not installed");
    return;
  }
  Notepad notepad;
  if (!notepad.Ready()) {
    report.Add(name, {}, "notepad did not start");
    return;
  }
  // Ready once its file is loaded and its keyboard hook set.
  Started s = StartOnFile(phraseFile);
  if (!s.window || test::ReadFileBytes(DebugLog()).find(" 10001 phrases loaded in ") == std::string::npos) {
    Log(name + ": the program did not load the file and set its hook:\n" + test::ReadFileBytes(DebugLog()));
    Close(s);
    report.Add(name, {}, "the program did not load the file and set its hook");
    return;
  }
  const DWORD processId = s.process->Id();
  std::vector<Round> rounds;
  std::string failure;
  std::vector<Round> first;
  for (int round = -kWarmRounds; round < triggerRounds && failure.empty(); ++round) {
    const double ms = OneMenu(notepad, processId, failure);
    if (ms >= 0 && round == -kWarmRounds) first.push_back({ms, -1, {{"phrases", double(kMenuPhrases)}}});
    if (ms >= 0 && round >= 0) rounds.push_back({ms, -1, {{"phrases", double(kMenuPhrases)}}});
  }
  Close(s);
  if (!failure.empty()) {
    Log(name + ": " + failure);
    report.Add(name, {}, failure);
    return;
  }
  report.Add(name, rounds);
  // The first menu after the start on its own: made and painted for the
  // first time.
  report.Add("menu_painted_first/ours", first);
}

void MenuRequestToPaint(Report& report) {
  const std::string name = "menu_request_to_paint/ours";
  popup::TWin32PopupSystem system;
  TPopupEntryFactory factory(system, false);
  ResetStoreSettings();
  TQymMainFile main(nullptr, nullptr, &factory, nullptr, {u"user", u"DOMAIN", u"staff"});
  TQymFolder* folder = AddMenuFolder(main);
  std::unique_ptr<popup::TExPopupMenu> menu = NewItemPopupMenu(system);
  popup::ApplyPopupStyle(*menu, popup::PopupStyle());
  menu->UseNoOverlapRect = true;
  menu->SetNoOverlapRect({200, 300, 202, 316});
  TMenuView view(*menu);
  std::vector<Round> rounds;
  for (int round = -kWarmRounds; round < triggerRounds; ++round) {
    const double start = NowMs();
    folder->ShowPopupMenu(202, 316, &view, 1, u"", false);
    HWND window = reinterpret_cast<HWND>(menu->Items().GetWindowHandle());
    if (!window || !IsWindowVisible(window)) {
      report.Add(name, {}, "the menu did not show");
      return;
    }
    UpdateWindow(window);
    GdiFlush();
    const double ms = NowMs() - start;
    if (round >= 0) rounds.push_back({ms, -1, {{"phrases", double(kMenuPhrases)}}});
    menu->ClosePopup(popup::hrClosed);
    Settle(20);
  }
  report.Add(name, rounds);
}

}  // namespace
}  // namespace qym::bench

int wmain(int argc, wchar_t** argv) {
  using namespace qym::bench;
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
  std::wstring out, filter;
  for (int i = 1; i < argc; ++i) {
    const std::wstring a = argv[i];
    if (a.rfind(L"--benchmark_out=", 0) == 0) out = a.substr(16);
    if (a.rfind(L"--benchmark_filter=", 0) == 0) filter = a.substr(19);
    if (a.rfind(L"--rounds=", 0) == 0) readyRounds = triggerRounds = std::max(1, _wtoi(a.c_str() + 9));
  }
  auto wanted = [&](const wchar_t* name) {
    return filter.empty() || filter == L"." || std::wstring(name).find(filter) != std::wstring::npos ||
           filter.find(name) != std::wstring::npos;
  };
  RunFolder folder;
  if (folder.Path().empty()) return 1;
  Report report;
  if (wanted(L"program_ready")) {
    const std::wstring file = folder.Path() + L"ready.qyb";
    if (!WriteArchive(PhraseDocument(kSynthetic), file)) return 1;
    Log("program_ready...");
    ProgramReady(report, file);
  }
  if (wanted(L"editor_open")) {
    const std::wstring file = folder.Path() + L"editor.qyb";
    if (!WriteArchive(PhraseDocument(kSynthetic), file)) return 1;
    Log("editor_open...");
    EditorOpen(report, file);
  }
  if (wanted(L"options_open")) {
    const std::wstring file = folder.Path() + L"options.qyb";
    if (!WriteArchive(PhraseDocument(kSynthetic), file)) return 1;
    Log("options_open...");
    OptionsOpen(report, file);
  }
  if (wanted(L"trigger_to_output")) {
    const std::wstring file = folder.Path() + L"trigger.qyb";
    const std::vector<ExtraPhrase> extra{{kKeysAutotext, kKeysText}, {kClipboardAutotext, ClipboardText()}};
    if (!WriteArchive(BuildPhraseDocument(kSynthetic, extra), file)) return 1;
    Log("trigger_to_output...");
    TriggerToOutput(report, file);
  }
  if (wanted(L"menu_request_to_paint")) {
    Log("menu_request_to_paint...");
    MenuRequestToPaint(report);
  }
  if (wanted(L"menu_painted")) {
    const std::wstring file = folder.Path() + L"menu.qyb";
    if (!WriteArchive(MenuDocument(), file)) return 1;
    Log("menu_painted...");
    MenuPaintedBench(report, file);
  }
  if (wanted(L"tree_page_scroll")) {
    Log("tree_page_scroll...");
    std::string failure;
    const std::vector<double> perPage = TreePageScroll(10, 100, failure);
    std::vector<Round> rounds;
    for (double ms : perPage) rounds.push_back({ms, -1, {{"pages", 100}}});
    report.Add("tree_page_scroll/ours", rounds, failure);
  }
  const std::string json = report.Json();
  if (out.empty()) {
    std::fwrite(json.data(), 1, json.size(), stdout);
  } else {
    HANDLE file = CreateFileW(out.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    if (file == INVALID_HANDLE_VALUE || !WriteFile(file, json.data(), DWORD(json.size()), &written, nullptr)) return 1;
    CloseHandle(file);
  }
  return 0;
}
