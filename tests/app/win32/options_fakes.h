// The program as the options dialog sees it, without the program: the
// settings it shows, the facts, and a record of what the dialog applied
// and did at once. The gallery and the dialog's tests share it.
#pragma once

#include <windows.h>

#include <set>
#include <string>
#include <vector>

#include "app/settings_form_port.h"
#include "base/text_convert.h"
#include "services/translator.h"
#include "support/win32/window_layer_support.h"

namespace qym::test {

class TRecordingOptionsHost final : public IOptionsHost {
 public:
  TRecordingOptionsHost() { languages = Translator().LanguageNames(); }

  TProgramSettings CurrentSettings() override { return settings; }
  TOptionsFacts Facts() override { return facts; }
  void ApplyOptions(const TProgramSettings& edited, const std::vector<size_t>& changed) override {
    for (size_t row : changed) {
      settings.SetText(row, edited.Text(row));
      applied.push_back(Narrow(settings.Keys()[row].name));
    }
    calls.push_back("ok");
  }
  std::vector<std::u16string> LanguageNames() override { return languages; }
  void SetLanguage(int entry) override {
    calls.push_back("language:" + std::to_string(entry));
    settings.SetInt(kSectionDialogs, u"Language", entry);
  }
  void SetUpdateLevel(int level) override {
    calls.push_back("update:" + std::to_string(level));
    settings.SetInt(kSectionGeneral, u"CheckUpdates", level);
  }
  bool CheckUpdatesNow() override {
    calls.push_back("check");
    return checkStarts;
  }
  THotkeyChangeResult SetProgramHotkey(TProgramHotkey which, TExShortcut value) override {
    calls.push_back("hotkey:" + std::to_string(int(which)) + "=" + std::to_string(value));
    if (heldElsewhere.count(value)) return {THotkeyChange::HeldByOtherProgram, which};
    return {};
  }
  void ClearDictionary() override {
    calls.push_back("clear");
    facts.hasLearnedWords = false;
  }
  void RunLearning(int source) override { calls.push_back("learn:" + std::to_string(source)); }
  void EditWordList() override { calls.push_back("word list"); }
  void SwitchAutoMonitorOn() override { calls.push_back("monitor"); }
  bool UdpPortFree(int port) override {
    calls.push_back("port:" + std::to_string(port));
    return !takenPorts.count(port);
  }

  TProgramSettings settings;
  TOptionsFacts facts;
  std::vector<std::u16string> languages;
  std::set<TExShortcut> heldElsewhere;
  std::set<int> takenPorts;
  // Whether "Check now" finds a check started.
  bool checkStarts = true;
  std::vector<std::string> calls;
  std::vector<std::string> applied;
};

}  // namespace qym::test
