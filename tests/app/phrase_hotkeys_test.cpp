// Program and phrase hotkeys: the one allowed phrase of a hotkey is output
// at once, several open the phrase menu, the program hotkeys run their
// functions, and a hotkey another program took is reported once.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

#include "app/main_file_autotexts.h"
#include "app/paste_fakes.h"
#include "app/phrase_hotkeys.h"

namespace qym::apptest {
namespace {

constexpr TExShortcut kCtrlAltP = 0x0C50;

class PhraseHotkeysTest : public ::testing::Test {
 protected:
  PhraseHotkeysTest() : items(*world.store.main), hotkeys(world.monitor, world.driver, world.log) {
    hotkeys.SetSource(&items);
  }
  TQymPhrase* Phrase(const char16_t* text, TExShortcut shortcut) {
    TQymPhrase* p = world.Phrase(text, u"");
    p->SetContent(text, {}, {}, nullptr, nullptr, {}, {});
    p->SetShortcut(shortcut);
    return p;
  }
  std::string Typed() { return WideStringToUTF8(world.edit.text); }

  PasteWorld world;
  TMainFileAutotexts items;
  TPhraseHotkeys hotkeys;
};

TEST_F(PhraseHotkeysTest, TheOnePhraseOfAHotkeyIsOutputAtOnce) {
  Phrase(u"Kind regards", kCtrlAltP);
  world.TypeAndRun(u"Hi, ");
  hotkeys.WMHotKey(kCtrlAltP);
  // Nothing typed is taken away: the phrase follows the text.
  EXPECT_EQ(Typed(), "Hi, Kind regards");
  EXPECT_TRUE(world.monitor.PopupFromHotkey());
  EXPECT_FALSE(world.monitor.OutputActive());
  EXPECT_EQ(world.driver.Stats().PhrasesTotal, 1u);
}

TEST_F(PhraseHotkeysTest, OnlyThePhraseAllowedInTheTargetIsOutput) {
  TQymPhrase* word = Phrase(u"For the word processor", kCtrlAltP);
  word->SetAllowedApps(u"winword.exe");
  Phrase(u"Everywhere else", kCtrlAltP);
  hotkeys.WMHotKey(kCtrlAltP);
  EXPECT_EQ(Typed(), "Everywhere else");
}

struct QuietCase {
  const char* name;
  void (*arrange)(PasteWorld&);
};

void PrintTo(const QuietCase& c, std::ostream* os) { *os << c.name; }

class QuietHotkeyTest : public PhraseHotkeysTest, public ::testing::WithParamInterface<QuietCase> {};

TEST_P(QuietHotkeyTest, NothingIsOutput) {
  Phrase(u"Kind regards", kCtrlAltP);
  GetParam().arrange(world);
  hotkeys.WMHotKey(kCtrlAltP);
  EXPECT_EQ(Typed(), "");
}

const QuietCase kQuietCases[] = {
    {"WhileAPhraseIsOutput", [](PasteWorld& w) { w.monitor.SetOutputActive(true); }},
    {"WhileTheEditorIsShown", [](PasteWorld& w) { w.host.mainVisible = true; }},
    {"InTheProgramsOwnWindow",
     [](PasteWorld& w) {
       w.windows.windows[0x900].ownThread = true;
       w.windows.foreground = 0x900;
     }},
    {"WhileAFileLoadsOrSaves", [](PasteWorld& w) { w.host.fileBusy = true; }},
    {"WhileSwitchedOff", [](PasteWorld& w) { w.monitor.SetSwitchedOff(true); }},
};

INSTANTIATE_TEST_SUITE_P(Cases, QuietHotkeyTest, ::testing::ValuesIn(kQuietCases),
                         [](const ::testing::TestParamInfo<QuietCase>& info) { return std::string(info.param.name); });

// What a phrase hotkey does by the items that carry it and the program's
// state: the choice rules of the main window's hotkey message.
struct ChoiceRow {
  const char* name;
  // Items of the hotkey: 'p' a phrase everywhere, 'w' a phrase only in the
  // word processor, 'f' a folder.
  const char* items;
  void (*arrange)(PasteWorld&);
  // What happens: the text output, the items of a phrase menu, the folder
  // menu's mode (0: none).
  const char* typed;
  size_t menuItems;
  int folderMode;
};

void PrintTo(const ChoiceRow& r, std::ostream* os) { *os << r.name; }

class HotkeyChoice : public PhraseHotkeysTest, public ::testing::WithParamInterface<ChoiceRow> {};

TEST_P(HotkeyChoice, OutputMenuOrNothing) {
  const ChoiceRow& row = GetParam();
  int n = 0;
  for (const char* c = row.items; *c; ++c, ++n) {
    if (*c == 'f') {
      TQymFolder* folder = world.store.Folder(world.store.main.get(), u"Folder");
      world.store.Phrase(folder, u"In the folder");
      folder->SetShortcut(kCtrlAltP);
      continue;
    }
    TQymPhrase* p = Phrase(n == 0 ? u"First" : u"Second", kCtrlAltP);
    if (*c == 'w') p->SetAllowedApps(u"winword.exe");
  }
  if (row.arrange) row.arrange(world);
  hotkeys.WMHotKey(kCtrlAltP);
  EXPECT_EQ(Typed(), row.typed);
  EXPECT_EQ(world.host.popupItems.size(), row.menuItems);
  const std::string folderCall = row.folderMode ? "folder:" + std::to_string(row.folderMode) + "+new" : "";
  const auto& calls = world.outputHost.calls;
  EXPECT_EQ(std::count(calls.begin(), calls.end(), folderCall) == 1, row.folderMode != 0);
}

const ChoiceRow kChoiceRows[] = {
    {"OnePhraseIsOutput", "p", nullptr, "First", 0, 0},
    {"TheOneAllowedOfTwoIsOutputWithoutAMenu", "wp", nullptr, "Second", 0, 0},
    {"TwoAllowedOpenTheMenu", "pp", nullptr, "", 2, 0},
    {"OnlyRestrictedToAnotherProgram", "w", nullptr, "", 0, 0},
    {"AFolderOpensItsMenuWithTheKeyboard", "f", nullptr, "", 0, 2},
    {"AFolderAndAPhraseOpenTheMenu", "fp", nullptr, "", 2, 0},
    {"WhileTheEditorIsShown", "pp", [](PasteWorld& w) { w.host.mainVisible = true; }, "", 0, 0},
    {"WhileSwitchedOff", "p", [](PasteWorld& w) { w.monitor.SetSwitchedOff(true); }, "", 0, 0},
    {"WhileAFileLoads", "pp", [](PasteWorld& w) { w.host.fileBusy = true; }, "", 0, 0},
};

INSTANTIATE_TEST_SUITE_P(Rules, HotkeyChoice, ::testing::ValuesIn(kChoiceRows),
                         [](const ::testing::TestParamInfo<ChoiceRow>& info) { return std::string(info.param.name); });

TEST_F(PhraseHotkeysTest, AMenuOfAHotkeyOpensAtTheCaretWithoutTypedTextToRemove) {
  world.TypeAndRun(u"abc");
  Phrase(u"First", kCtrlAltP);
  Phrase(u"Second", kCtrlAltP);
  hotkeys.WMHotKey(kCtrlAltP);
  ASSERT_EQ(world.host.popups, 1);
  EXPECT_EQ(world.host.popupApp, u"notepad.exe");
  EXPECT_EQ(world.host.popupAt.Right, world.host.caret.Right);
  EXPECT_TRUE(world.monitor.PopupFromHotkey());
  EXPECT_TRUE(world.monitor.MatchedText().empty());
  EXPECT_GE(world.host.pumps, 1) << "pending messages ran before the caret was asked for";
}

// The program functions, recorded.
class RecordingActions final : public IProgramHotkeyActions {
 public:
  void ActivateTarget(int delayMs) override { calls.push_back("activate:" + std::to_string(delayMs)); }
  void NewPhraseFromSelection(THookSuspension* suspension) override {
    calls.push_back("newphrase");
    if (suspension && endSuspension) suspension->End();
    if (failNewPhrase) throw Error("the selection could not be copied");
  }
  bool NewPhraseBusy() override { return newPhraseBusy; }
  void OpenEditorAtLastItem() override { calls.push_back("lastused"); }
  void OpenSettings() override { calls.push_back("settings"); }
  void SetDisabled(bool disabled) override {
    calls.push_back(disabled ? "off" : "on");
    world->monitor.SetSwitchedOff(disabled);
  }
  void PassHotkeyToEditor(TExShortcut shortcut) override { calls.push_back("editor:" + std::to_string(shortcut)); }
  PasteWorld* world = nullptr;
  std::vector<std::string> calls;
  bool failNewPhrase = false;
  bool endSuspension = false;
  bool newPhraseBusy = false;
};

constexpr TExShortcut kCtrlAltC = 3139, kCtrlAltL = 0x0C4C, kCtrlAltO = 0x0C4F, kCtrlAltE = 0x0C45;

class ProgramHotkeysTest : public PhraseHotkeysTest {
 protected:
  ProgramHotkeysTest() : registrations(system, world.log) {
    actions.world = &world;
    hotkeys.SetProgramActions(&actions, &world.hook, &registrations);
    hotkeys.SetProgramHotkeys({kCtrlAltC, kCtrlAltL, kCtrlAltO, kCtrlAltE});
  }
  ~ProgramHotkeysTest() override { hotkeys.SetProgramActions(nullptr, nullptr, nullptr); }
  testing::RecordingHotkeyWindow system;
  THotkeyRegistrations registrations;
  RecordingActions actions;
};

TEST_F(ProgramHotkeysTest, EachProgramHotkeyRunsItsFunction) {
  EXPECT_EQ(system.registered, (std::vector<int>{kCtrlAltC, kCtrlAltL, kCtrlAltO, kCtrlAltE}));
  for (TExShortcut h : {kCtrlAltC, kCtrlAltL, kCtrlAltO, kCtrlAltE, kCtrlAltE}) hotkeys.WMHotKey(h);
  EXPECT_EQ(actions.calls,
            (std::vector<std::string>{"activate:100", "newphrase", "lastused", "settings", "off", "on"}));
  // Switched off, the switch still works; phrase hotkeys do not.
  hotkeys.WMHotKey(kCtrlAltE);
  Phrase(u"Kind regards", kCtrlAltP);
  hotkeys.WMHotKey(kCtrlAltP);
  EXPECT_EQ(Typed(), "");
  hotkeys.WMHotKey(kCtrlAltE);
  hotkeys.WMHotKey(kCtrlAltP);
  EXPECT_EQ(Typed(), "Kind regards");
}

TEST_F(ProgramHotkeysTest, AHotkeyOfAPhraseAndOfTheProgramActsAsTheProgramFunction) {
  Phrase(u"Kind regards", kCtrlAltL);
  // The phrase file registers the value too: the system is asked once.
  EXPECT_TRUE(RegisterExHotkey(&registrations, kCtrlAltL));
  EXPECT_EQ(std::count(system.registered.begin(), system.registered.end(), kCtrlAltL), 1);
  hotkeys.WMHotKey(kCtrlAltL);
  EXPECT_EQ(actions.calls, (std::vector<std::string>{"lastused"}));
  EXPECT_EQ(Typed(), "");
  // The program lets it go: it stays registered for the phrase.
  hotkeys.SetProgramHotkeys({kCtrlAltC, 0, kCtrlAltO, kCtrlAltE});
  EXPECT_TRUE(registrations.Registered(kCtrlAltL));
  hotkeys.WMHotKey(kCtrlAltL);
  EXPECT_EQ(Typed(), "Kind regards");
}

TEST_F(ProgramHotkeysTest, InTheProgramsOwnWindowTheEditorTakesTheHotkey) {
  world.windows.windows[0x900].ownThread = true;
  world.windows.foreground = 0x900;
  Phrase(u"Kind regards", kCtrlAltP);
  hotkeys.WMHotKey(kCtrlAltP);
  hotkeys.WMHotKey(kCtrlAltE);
  EXPECT_EQ(actions.calls,
            (std::vector<std::string>{"editor:" + std::to_string(kCtrlAltP), "editor:" + std::to_string(kCtrlAltE)}));
  EXPECT_EQ(Typed(), "");
}

TEST_F(ProgramHotkeysTest, TheNewPhraseHotkeyResumesTheHookOnceEvenWhenItFails) {
  for (bool fail : {false, true}) {
    world.hook.posts.clear();
    actions.failNewPhrase = fail;
    hotkeys.WMHotKey(kCtrlAltC);
    EXPECT_EQ(world.hook.Count(HM_Suspend, 1), 1u) << fail;
    EXPECT_EQ(world.hook.Count(HM_Suspend, 0), 1u) << fail;
    ASSERT_FALSE(world.hook.posts.empty());
    EXPECT_EQ(world.hook.posts.back(), (std::pair<unsigned, uintptr_t>{HM_Suspend, 0})) << fail;
  }
}

// The command ends the suspension once the copy is read; the hotkey's
// scope then sends no second end. A repeat of the hotkey while a copy runs
// touches neither the hook nor the command.
TEST_F(ProgramHotkeysTest, TheNewPhraseHotkeySuspendsTheHookOnceAndItsRepeatsWaitForNothing) {
  actions.endSuspension = true;
  hotkeys.WMHotKey(kCtrlAltC);
  const std::vector<std::pair<unsigned, uintptr_t>> once = {{HM_Suspend, 1}, {HM_Suspend, 0}};
  EXPECT_EQ(world.hook.posts, once);
  world.hook.posts.clear();
  actions.calls.clear();
  actions.newPhraseBusy = true;
  hotkeys.WMHotKey(kCtrlAltC);
  EXPECT_TRUE(world.hook.posts.empty());
  EXPECT_TRUE(actions.calls.empty());
}

// A window whose system refuses some values, as when other programs took
// them.
class RefusingWindow final : public IHotkeyWindow {
 public:
  bool RegisterHotKey(int id, unsigned, unsigned) override {
    ++attempts[id];
    if (std::count(refused.begin(), refused.end(), id)) return false;
    if (onRegister) onRegister();
    registered.push_back(id);
    return true;
  }
  bool UnregisterHotKey(int id) override {
    registered.erase(std::find(registered.begin(), registered.end(), id));
    return true;
  }
  std::vector<int> refused, registered;
  std::map<int, int> attempts;
  std::function<void()> onRegister;
};

TEST(HotkeyRegistrations, ATakenHotkeyIsReportedOnceAndTheOthersAreRegistered) {
  RefusingWindow system;
  system.refused = {kCtrlAltO};
  TLogger logger;
  TMainLog log(logger);
  THotkeyRegistrations registrations(system, log);
  std::vector<std::u16string> reports;
  registrations.SetReport([&](TExShortcut, const std::u16string& text) { reports.push_back(text); });
  for (TExShortcut h : {kCtrlAltC, kCtrlAltO, kCtrlAltE}) RegisterExHotkey(&registrations, h);
  // Asked again (another phrase takes the value): logged, not reported.
  EXPECT_FALSE(RegisterExHotkey(&registrations, kCtrlAltO));
  EXPECT_EQ(system.registered, (std::vector<int>{kCtrlAltC, kCtrlAltE}));
  EXPECT_EQ(system.attempts[kCtrlAltO], 2);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0], ExShortcutToText(kCtrlAltO));
}

// A program hotkey the user sets: a value another program holds, or
// another program hotkey of this program has, is refused and the old value
// stays registered; the refusal is the setter's to tell, not the report's.
TEST(ProgramHotkeyChange, ARefusedValueKeepsTheOldOneRegistered) {
  PasteWorld world;
  TPhraseHotkeys hotkeys(world.monitor, world.driver, world.log);
  RefusingWindow system;
  system.refused = {kCtrlAltO};
  THotkeyRegistrations registrations(system, world.log);
  int reports = 0;
  registrations.SetReport([&](TExShortcut, const std::u16string&) { ++reports; });
  RecordingActions actions;
  actions.world = &world;
  hotkeys.SetProgramActions(&actions, &world.hook, &registrations);
  hotkeys.SetProgramHotkeys({kCtrlAltC, 0, kCtrlAltL, 0});
  {
    THotkeyRegistrations::TQuiet quiet(registrations);
    // Held by another program.
    const THotkeyChangeResult taken = hotkeys.ChangeProgramHotkey(TProgramHotkey::OpenSettings, kCtrlAltO);
    EXPECT_EQ(taken.change, THotkeyChange::HeldByOtherProgram);
    // Held by the new-phrase hotkey.
    const THotkeyChangeResult own = hotkeys.ChangeProgramHotkey(TProgramHotkey::OpenSettings, kCtrlAltC);
    EXPECT_EQ(own.change, THotkeyChange::HeldByProgram);
    EXPECT_EQ(own.other, TProgramHotkey::NewPhrase);
  }
  EXPECT_EQ(reports, 0);
  EXPECT_EQ(hotkeys.ProgramHotkey(TProgramHotkey::OpenSettings), kCtrlAltL);
  EXPECT_EQ(system.registered, (std::vector<int>{kCtrlAltC, kCtrlAltL}));
  hotkeys.WMHotKey(kCtrlAltL);
  EXPECT_EQ(actions.calls, (std::vector<std::string>{"settings"}));
  // A free value takes the old one's place; the old one is free again.
  EXPECT_EQ(hotkeys.ChangeProgramHotkey(TProgramHotkey::OpenSettings, kCtrlAltE).change, THotkeyChange::Applied);
  EXPECT_EQ(system.registered, (std::vector<int>{kCtrlAltC, kCtrlAltE}));
  EXPECT_EQ(hotkeys.ChangeProgramHotkey(TProgramHotkey::OpenSettings, 0).change, THotkeyChange::Applied);
  EXPECT_EQ(system.registered, (std::vector<int>{kCtrlAltC}));
  hotkeys.SetProgramActions(nullptr, nullptr, nullptr);
}

// A value set aside while the output presses its keys counts as held: the
// holders that come and go meanwhile decide whether it is registered again.
TEST(HotkeyRegistrations, AValueSetAsideIsRegisteredAgainWhileItHasHolders) {
  RefusingWindow system;
  TLogger logger;
  TMainLog log(logger);
  THotkeyRegistrations registrations(system, log);
  EXPECT_FALSE(registrations.SetAside(kCtrlAltE)) << "not held";
  RegisterExHotkey(&registrations, kCtrlAltC);
  ASSERT_TRUE(registrations.SetAside(kCtrlAltC));
  EXPECT_TRUE(system.registered.empty());
  EXPECT_TRUE(registrations.Registered(kCtrlAltC));
  // A second holder comes, the first goes: no system call meanwhile.
  EXPECT_TRUE(RegisterExHotkey(&registrations, kCtrlAltC));
  EXPECT_TRUE(UnregisterExHotkey(&registrations, kCtrlAltC));
  EXPECT_EQ(system.attempts[kCtrlAltC], 1);
  registrations.TakeBack();
  EXPECT_EQ(system.registered, (std::vector<int>{kCtrlAltC}));
  // Its last holder goes while it is aside: it stays free.
  ASSERT_TRUE(registrations.SetAside(kCtrlAltC));
  EXPECT_TRUE(UnregisterExHotkey(&registrations, kCtrlAltC));
  registrations.TakeBack();
  EXPECT_TRUE(system.registered.empty());
  EXPECT_FALSE(registrations.Registered(kCtrlAltC));
  // Taken by another program meanwhile: reported, and no longer held.
  std::vector<std::u16string> reports;
  registrations.SetReport([&](TExShortcut, const std::u16string& text) { reports.push_back(text); });
  RegisterExHotkey(&registrations, kCtrlAltE);
  ASSERT_TRUE(registrations.SetAside(kCtrlAltE));
  system.refused = {kCtrlAltE};
  registrations.TakeBack();
  EXPECT_FALSE(registrations.Registered(kCtrlAltE));
  EXPECT_EQ(reports, (std::vector<std::u16string>{ExShortcutToText(kCtrlAltE)}));
}

// A phrase hotkey on Ctrl+V: the output's own Ctrl+V still pastes into the
// target (the system would hand a registered hotkey's keys to the program
// instead), and the hotkey is the program's again once the target, even a
// slow one, has taken the paste.
TEST(OwnPasteKey, TheOutputsCtrlVReachesTheTargetPastTheProgramsHotkeyOnIt) {
  PasteWorld world;
  RefusingWindow system;
  THotkeyRegistrations registrations(system, world.log);
  const TExShortcut ctrlV = KeyToExShortcut('V', ssCtrl, false);
  RegisterExHotkey(&registrations, ctrlV);
  world.driver.SetOwnHotkeys(&registrations);
  StoreValues().TakeClbFrom = 1;
  world.Phrase(u"By the way", u"btw")->SetContent(u"by the way", {}, {}, nullptr, nullptr, {}, {});
  world.lagMs = 200;
  std::vector<std::string> seen;
  world.onKey = [&](const macros::TKeyEvent& e) {
    if (e.Vk == 'V' && !e.KeyUp)
      seen.push_back(std::count(system.registered.begin(), system.registered.end(), ctrlV) ? "hotkey" : "target");
  };
  int pastesWhenBack = -1;
  system.onRegister = [&] { pastesWhenBack = world.edit.pastes; };
  world.TypeAndRun(u"btw ");
  world.CatchUp(true);
  EXPECT_EQ(seen, (std::vector<std::string>{"target"}));
  EXPECT_EQ(world.edit.text, u"by the way ");
  EXPECT_EQ(pastesWhenBack, 1) << "the hotkey came back before the target pasted";
  EXPECT_EQ(system.registered, (std::vector<int>{ctrlV}));
}

}  // namespace
}  // namespace qym::apptest
