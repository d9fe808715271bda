// The busy state and the feedback sounds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/busy_state.h"
#include "services/program_messages.h"
#include "support/typing_fakes.h"

namespace qym {
namespace {

// The answers and the records share state here: ShowWaitWindow sets `waitWindow` and
// FreeWaitWindow clears it, so the busy state sees the effect of its own earlier call when it next
// asks HasWaitWindow. `editorVisible` and `fileBusy` change only when a test sets them.
class RecordingBusyView final : public IBusyView {
 public:
  bool EditorVisible() override { return editorVisible; }
  bool FileBusy() override { return fileBusy; }
  bool HasWaitWindow() override { return waitWindow; }
  void ShowWaitWindow(const std::u16string& text) override {
    waitWindow = true;
    waitText = text;
  }
  void FreeWaitWindow() override { waitWindow = false; }
  void RefreshWaitWindow(const std::u16string& text) override { waitText = text; }
  // Keeps every call in order, repeats included, so a test can tell two disabling calls from one.
  void ShowBusyLook(bool busy) override { looks.push_back(busy); }
  void CloseMenus() override { ++menuCloses; }
  void UpdateTrayIcon() override { ++trayUpdates; }
  void ProcessMessages() override { ++pumps; }
  void ShowBalloon(const std::u16string& text) override { balloons.push_back(text); }
  std::u16string WaitText() override { return u"Loading..."; }

  bool editorVisible = false, fileBusy = false, waitWindow = false;
  std::u16string waitText;
  std::vector<bool> looks;
  int menuCloses = 0, trayUpdates = 0, pumps = 0;
  std::vector<std::u16string> balloons;
};

// Members are constructed in the order they are declared: `log` needs `logger`, and `busy` needs
// the hook, the view and the log, so `busy` has to stay last.
class BusyTest : public ::testing::Test {
 protected:
  TLogger logger;
  TMainLog log{logger};
  apptest::RecordingHook hook;
  RecordingBusyView view;
  TBusyState busy{hook, view, log};
};

TEST_F(BusyTest, NestedOperationsCountAndTellTheHookEveryTime) {
  busy.EnableProgram(false);
  busy.EnableProgram(false);
  // The counter went 1, 2 and now back to 1, so one operation is still open.
  busy.EnableProgram(true);
  EXPECT_EQ(busy.Counter(), 1);
  EXPECT_TRUE(busy.Busy());
  // The look follows the last call, though the program is still busy.
  EXPECT_EQ(view.looks, (std::vector<bool>{true, true, false}));
  busy.EnableProgram(true);
  EXPECT_FALSE(busy.Busy());
  // The hook lets keys pass unheard until the outer operation is over too:
  // keys it reported meanwhile would wait for a program that cannot answer.
  EXPECT_EQ(hook.posts, (std::vector<std::pair<unsigned, uintptr_t>>{
                            {HM_Disable, 1}, {HM_Disable, 1}, {HM_Disable, 1}, {HM_Disable, 0}}));
  // Two of the four calls disabled the program, which gives two closings, while the tray icon was
  // updated by all four.
  EXPECT_EQ(view.menuCloses, 2) << "only disabling closes the menus";
  EXPECT_EQ(view.trayUpdates, 4);
}

TEST_F(BusyTest, TheWaitWindowShowsOnlyWhileTheVisibleEditorLoadsOrSaves) {
  busy.EnableProgram(false);
  EXPECT_FALSE(view.waitWindow) << "editor hidden";
  busy.EnableProgram(true);
  view.editorVisible = true;
  view.fileBusy = true;
  busy.EnableProgram(false, true, true, u"Busy");
  EXPECT_TRUE(view.waitWindow);
  // The window takes its text from the view's WaitText; the text passed to EnableProgram turns up
  // in the balloon instead.
  EXPECT_EQ(view.waitText, u"Loading...");
  // The count covers all three calls so far, so neither the call with the hidden editor nor the
  // one that enabled the program again pumped messages.
  EXPECT_EQ(view.pumps, 1);
  EXPECT_EQ(view.balloons, std::vector<std::u16string>{u"Busy"});
  busy.EnableProgram(true);
  EXPECT_FALSE(view.waitWindow);
}

// One case of the table: `play` is a pointer to the member function under test, the four flags set
// up the settings and the player, and `expected` lists what the player must have recorded, either
// a file name or "beep:" with its number. An empty list means silence.
struct SoundRow {
  const char* name;
  void (TFeedbackSounds::*play)();
  bool expert;
  bool beepAutotext;
  bool popupFileSet;
  bool fileExists;
  std::vector<std::string> expected;
};

class SoundTest : public ::testing::TestWithParam<SoundRow> {};

TEST_P(SoundTest, PlaysTheFileOrItsBeep) {
  const SoundRow& row = GetParam();
  apptest::RecordingPlayer player;
  TFeedbackSounds sounds(player);
  TSoundSettings& s = sounds.Settings();
  s.Expert = row.expert;
  s.BeepAutotext = row.beepAutotext;
  s.BeepSkipFile = u"skip.wav";
  s.BeepNextSkipFile = u"next.wav";
  s.BeepCorrectFile = u"correct.wav";
  s.BeepFoundFile = u"found.wav";
  // The popup file is the one name that a row can leave empty. The other names are set for every
  // row, so those rows test a missing file through `fileExists` alone.
  s.BeepPopupFile = row.popupFileSet ? u"popup.wav" : u"";
  s.BeepALPopupFile = u"al.wav";
  if (row.fileExists)
    player.existing = {u"skip.wav", u"next.wav", u"correct.wav", u"found.wav", u"popup.wav", u"al.wav"};
  (sounds.*row.play)();
  EXPECT_EQ(player.played, row.expected);
}

// Rows for the same sound differ in what suppresses or replaces it. PlayFoundSound, for example,
// plays found.wav with only the expert switch on, stays silent once `beepAutotext` or a popup file
// is set as well, and falls back to "beep:0" when its file does not exist.
const SoundRow kSoundRows[] = {
    {"AutotextNeedsBeepAutotext", &TFeedbackSounds::PlayAutotextSound, true, false, false, true, {}},
    {"AutotextWithoutFileBeeps", &TFeedbackSounds::PlayAutotextSound, false, true, false, true, {"beep:48"}},
    {"SkipNeedsTheExpertSwitch", &TFeedbackSounds::PlaySkipSound, false, false, false, true, {}},
    {"SkipFromItsFile", &TFeedbackSounds::PlaySkipSound, true, false, false, true, {"skip.wav"}},
    {"MissingSkipFileBeeps", &TFeedbackSounds::PlaySkipSound, true, false, false, false, {"beep:16"}},
    {"MissingNextSkipFileBeeps", &TFeedbackSounds::PlayNextSkipSound, true, false, false, false, {"beep:32"}},
    {"MissingCorrectFileBeeps", &TFeedbackSounds::PlayCorrectSound, true, false, false, false, {"beep:64"}},
    {"FoundFromItsFile", &TFeedbackSounds::PlayFoundSound, true, false, false, true, {"found.wav"}},
    {"FoundSilentWithBeepAutotext", &TFeedbackSounds::PlayFoundSound, true, true, false, true, {}},
    {"FoundSilentWithAPopupSound", &TFeedbackSounds::PlayFoundSound, true, false, true, true, {}},
    {"MissingFoundFileBeepsSimply", &TFeedbackSounds::PlayFoundSound, true, false, false, false, {"beep:0"}},
    {"PopupNeedsItsFileName", &TFeedbackSounds::PlayPopupSound, true, false, false, true, {}},
    {"PopupFromItsFile", &TFeedbackSounds::PlayPopupSound, true, false, true, true, {"popup.wav"}},
    {"AutoLearnPopup", &TFeedbackSounds::PlayAutoLearnPopupSound, true, false, false, true, {"al.wav"}},
};

// The row's name becomes part of the test's name, so a new row needs a unique name made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Cases, SoundTest, ::testing::ValuesIn(kSoundRows),
                         [](const ::testing::TestParamInfo<SoundRow>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qym
