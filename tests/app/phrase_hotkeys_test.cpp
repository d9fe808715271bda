// Phrase hotkeys: the one allowed phrase of a hotkey is output at once, and
// only hotkeys the program can act on are taken from other programs.
#include <gtest/gtest.h>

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
  EXPECT_TRUE(world.monitor.PopupFromHotkey);
  EXPECT_FALSE(world.monitor.OutputActive);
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
    {"WhileAPhraseIsOutput", [](PasteWorld& w) { w.monitor.OutputActive = true; }},
    {"WhileTheEditorIsShown", [](PasteWorld& w) { w.host.mainVisible = true; }},
    {"InTheProgramsOwnWindow",
     [](PasteWorld& w) {
       w.windows.windows[0x900].ownThread = true;
       w.windows.foreground = 0x900;
     }},
    {"WhileAFileLoadsOrSaves", [](PasteWorld& w) { w.host.fileBusy = true; }},
    {"WhileSwitchedOff", [](PasteWorld& w) { w.monitor.SwitchedOff = true; }},
};

INSTANTIATE_TEST_SUITE_P(Cases, QuietHotkeyTest, ::testing::ValuesIn(kQuietCases),
                         [](const ::testing::TestParamInfo<QuietCase>& info) { return std::string(info.param.name); });

TEST(PhraseHotkeys, TheProgramActsOnOnePhraseOrVariableAtATime) {
  testing::StoreWorld store;
  TQymPhrase* a = store.Phrase(store.main.get(), u"a");
  TQymPhrase* b = store.Phrase(store.main.get(), u"b");
  TQymPhrase* inWord = store.Phrase(store.main.get(), u"w");
  inWord->SetAllowedApps(u"winword.exe");
  TQymPhrase* inMail = store.Phrase(store.main.get(), u"m");
  inMail->SetAllowedApps(u"outlook.exe");
  TQymData* v = static_cast<TQymData*>(store.main->InsertNew(store.main->LastChild(), ikVariable, u"v", u""));
  TQymFolder* f = store.Folder(store.main.get(), u"f");
  struct Row {
    const char* name;
    std::vector<TQymData*> items;
    bool acts;
  };
  const Row rows[] = {
      {"OnePhrase", {a}, true},
      {"OneVariable", {v}, true},
      {"AFolderShowsAMenu", {f}, false},
      {"TwoPhrasesEverywhere", {a, b}, false},
      {"OneEverywhereOneInAProgram", {a, inWord}, true},
      {"EachInItsProgram", {inWord, inMail}, true},
      {"None", {}, false},
  };
  for (const Row& r : rows) EXPECT_EQ(CanActOnHotkey(r.items), r.acts) << r.name;
}

}  // namespace
}  // namespace qym::apptest
