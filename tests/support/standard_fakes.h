// Stand-ins for the system the value and action macros reach: a clock
// standing at a chosen moment, a clipboard, environment variables, a shell
// that records what it is asked, windows, keyboard layouts, a directory,
// and the input and calendar windows answering from a queue.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "macros/macro_syntax.h"
#include "base/wide_case.h"
#include "macros/standard_macros.h"
#include "services/lan_manager.h"

namespace qym::macros::test {

class TFixedClock final : public ILocalClock {
 public:
  TDateTimeValue Now() override { return now; }
  TDateTimeValue now{2024, 3, 5, 14, 7, 9, 45};  // a Tuesday
};

class TFakeClipboard final : public IMacroClipboard {
 public:
  std::optional<std::u16string> ReadText() override { return text; }
  bool WriteText(const std::u16string& t) override {
    text = t;
    ++writes;
    return true;
  }
  std::optional<std::u16string> text;
  int writes = 0;
};

// Variables by upper-case name; "%name%" references are replaced, unknown
// ones stay; `fails` makes every expansion fail.
class TFakeEnvironment final : public IEnvironment {
 public:
  std::optional<std::u16string> ExpandStrings(const std::u16string& text) override {
    if (fails) return std::nullopt;
    std::u16string out;
    size_t i = 0;
    while (i < text.size()) {
      const size_t open = text.find(u'%', i);
      const size_t close = open == npos ? npos : text.find(u'%', open + 1);
      if (close == npos) break;
      const auto it = variables.find(WideUpperCase(std::u16string_view(text).substr(open + 1, close - open - 1)));
      out += text.substr(i, open - i);
      if (it != variables.end()) {
        out += it->second;
        i = close + 1;
      } else {
        out += text.substr(open, close - open);
        i = close;
      }
    }
    return out + text.substr(i);
  }
  std::map<std::u16string, std::u16string> variables;
  bool fails = false;
};

class TFakeShell final : public IShell {
 public:
  int Execute(const TShellRequest& request) override {
    requests.push_back(request);
    if (onExecute) onExecute();
    return code;
  }
  std::vector<TShellRequest> requests;
  int code = 0;
  // Told of every start, when set: it then takes its place among the
  // engine's outputs.
  std::function<void()> onExecute;
};

class TFakeWindowList final : public IWindowList {
 public:
  std::vector<TTopWindow> TopLevelWindows() override { return windows; }
  bool Activate(WindowHandle window) override {
    activated.push_back(window);
    if (onActivate) onActivate();
    return true;
  }
  std::vector<TTopWindow> windows;
  std::vector<WindowHandle> activated;
  // Told of every activation, when set.
  std::function<void()> onActivate;
};

class TFakeLayouts final : public IKeyboardLayouts {
 public:
  uint64_t ForeignWindowLayout() override { return foreign; }
  void SwitchLayout(const std::u16string& name) override { log.push_back(u"switch:" + name); }
  void TypeWithLayout(const std::u16string& text, const std::u16string& layout) override {
    log.push_back(u"type:" + text + u"@" + layout);
  }
  uint64_t foreign = 0;
  std::vector<std::u16string> log;
};

// Answers from queues; every question is kept.
class TFakeDialogs final : public IRunTimeDialogs {
 public:
  TInputAnswer AskInput(const TInputQuestion& question) override {
    inputs.push_back(question);
    if (inputAnswers.empty()) return {};
    TInputAnswer answer = inputAnswers.front();
    inputAnswers.pop_front();
    return answer;
  }
  std::optional<TDateTimeValue> AskDate(const TDateQuestion& question) override {
    dates.push_back(question);
    if (dateAnswers.empty()) return std::nullopt;
    const auto answer = dateAnswers.front();
    dateAnswers.pop_front();
    return answer;
  }
  void Answer(const std::u16string& text) { inputAnswers.push_back({true, text, std::nullopt}); }
  void Cancel() { inputAnswers.push_back({}); }

  std::vector<TInputQuestion> inputs;
  std::deque<TInputAnswer> inputAnswers;
  std::vector<TDateQuestion> dates;
  std::deque<std::optional<TDateTimeValue>> dateAnswers;
};

class TFakeWaiter final : public IMacroWaiter {
 public:
  void WaitMs(int ms) override { waits.push_back(ms); }
  std::vector<int> waits;
};

class TFakeDirectory final : public IDirectoryService {
 public:
  TDirectoryLookup CurrentUserDN() override { return {true, u"CN=Test", {}}; }
  TDirectoryLookup LdapAttribute(const std::u16string& name, const std::u16string&) override {
    asked.push_back(name);
    if (throws) throw std::runtime_error("no directory");
    const auto it = attributes.find(name);
    if (it == attributes.end()) return {true, {}, "no such attribute"};
    return {true, it->second, {}};
  }
  std::map<std::u16string, std::u16string> attributes;
  std::vector<std::u16string> asked;
  bool throws = false;
};

// Everything wired into one set of standard macros.
struct TMacroWorld {
  TMacroWorld() { macros.RegisterAll(handlers); }

  // "keyword params": true and the result, or false and the error.
  struct TRun {
    bool ok;
    std::u16string result;
    int32_t error;
  };
  TRun Run(const std::u16string& token) {
    state.MacroResult = u"<none>";
    const bool ok = handlers.RunMacroHandler(token, state);
    return {ok, state.MacroResult, state.MacroError};
  }

  TFixedClock clock;
  TFormatSettings formats;
  TFakeClipboard clipboard;
  TFakeEnvironment environment;
  TFakeShell shell;
  TFakeWindowList windows;
  TFakeLayouts layouts;
  TFakeDialogs dialogs;
  TFakeWaiter waiter;
  TFakeDirectory directory;
  TMacroState state;
  TMacroHandlers handlers;
  TStandardMacros macros{TMacroPorts{clock, formats, clipboard, environment, shell, windows, layouts, dialogs,
                                     waiter, &directory,
                                     [](int id) { return u"text " + Widen(std::to_string(id)); }, 1252}};
};

}  // namespace qym::macros::test
