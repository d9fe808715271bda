/*
 * Table-driven checks of three pure decisions about a tray icon: which image it shows, what its
 * hint and balloon say, and what a click on it does. Each test fills plain state structs, often as
 * a copy of an earlier one with a field changed, and compares the function's result with the
 * expected value in a table row. No window or real tray icon takes part. Texts come from a fake
 * lookup passed in as a callback, so the expected strings show which text number was asked for.
 */
#include <gtest/gtest.h>

#include "app/tray_rules.h"
#include "base/text_convert.h"

namespace qym {
namespace {

std::u16string Text(int n) {
  // 956 is the one text used as a format: the saved amount goes into %.2f, so 12.5 must come out
  // as 12.50.
  if (n == 956) return u"You saved %.2f so far.";
  // Any other number comes back in brackets, 953 as <953>, so a wrong choice of text shows up in
  // the failure message.
  return u"<" + Widen(std::to_string(n)) + u">";
}

struct IconCase {
  const char* name;
  // Fields a case leaves alone keep their defaults; an empty state is the normal icon, index 0.
  TTrayState state;
  int index;
};

TEST(TrayIcon, IndexByState) {
  TTrayState busy;
  busy.busy = true;
  TTrayState loading;
  loading.loadCount = 1;
  TTrayState saving;
  saving.saveCount = 2;
  TTrayState off;
  off.switchedOff = true;
  TTrayState server;
  // As many connections as server files counts as connected, index 1. The copies below change one
  // thing at a time from here.
  server.serverFiles = 1;
  server.connections = 1;
  TTrayState serverDown = server;
  // Zero connections for one server file is a shortfall, which moves the index from 1 to 3.
  serverDown.connections = 0;
  // Attention wins even while switched off.
  TTrayState serverDownOff = serverDown;
  serverDownOff.switchedOff = true;
  TTrayState serverOff = server;
  serverOff.switchedOff = true;
  TTrayState notice = server;
  notice.notice1240 = true;
  TTrayState refused = server;
  refused.networkState = true;
  // Without server files the network flags do not call for attention.
  TTrayState localRefused;
  localRefused.networkState = true;
  localRefused.error1248 = true;
  const IconCase cases[] = {
      {"normal", {}, 0},           {"busy", busy, 3},
      {"loading", loading, 3},     {"saving", saving, 3},
      {"switched off", off, 2},    {"server file connected", server, 1},
      {"server down", serverDown, 3}, {"server down, off", serverDownOff, 3},
      {"server, off", serverOff, 2}, {"server notice", notice, 3},
      {"registration refused", refused, 3}, {"local file, network flags", localRefused, 0},
  };
  for (const IconCase& c : cases) {
    EXPECT_EQ(TrayIconIndex(c.state), c.index) << c.name;
    // The second set of images lies four places after the first, in the same order, so 3 becomes
    // 7.
    EXPECT_EQ(TrayIconIndex(c.state, true), c.index + 4) << c.name << " (Windows 9x)";
  }
}

struct HintCase {
  const char* name;
  TTrayState state;
  std::u16string hint;
};

// Several states set a winning condition together with lower-ranked ones, so reordering the checks
// changes a hint. With 1239, 1240 and 1237 all set only <853> may appear; with 1240 and 1248 it is
// <854>.
TEST(TrayIcon, HintNamesTheFirstConditionThatHolds) {
  TTrayState loadingAndOff;
  loadingAndOff.loadCount = 1;
  loadingAndOff.switchedOff = true;
  TTrayState saving;
  saving.saveCount = 1;
  saving.lockedCount = 2;
  TTrayState notices;
  notices.notice1239 = notices.notice1240 = notices.error1237 = true;
  TTrayState n1240;
  n1240.notice1240 = n1240.error1248 = true;
  TTrayState e1237;
  e1237.error1237 = e1237.error1248 = true;
  TTrayState e1248;
  // The same two flags leave the icon at 0 when there are no server files, yet the hint still
  // reports them.
  e1248.error1248 = e1248.networkState = true;
  TTrayState network;
  network.networkState = true;
  network.serverFiles = 2;
  TTrayState unconnected;
  unconnected.serverFiles = 2;
  // One connection for two server files is enough for <959>, and it outranks the locked file.
  unconnected.connections = 1;
  unconnected.lockedCount = 1;
  TTrayState locked;
  locked.lockedCount = 1;
  locked.switchedOff = true;
  TTrayState off;
  off.switchedOff = true;
  off.statsOn = true;
  // These savings would earn a hint of their own, but being switched off comes first.
  off.secondsSaved = 7200;
  off.moneySaved = 12.5;
  TTrayState saved;
  saved.statsOn = true;
  // Exactly one hour is the lowest value that shows the savings; 3599 seconds leaves the bare
  // title.
  saved.secondsSaved = 3600;
  saved.moneySaved = 12.5;
  TTrayState notAnHour = saved;
  notAnHour.secondsSaved = 3599;
  TTrayState nothingSaved = saved;
  nothingSaved.moneySaved = 0;
  TTrayState statsOff = saved;
  statsOff.statsOn = false;
  const HintCase cases[] = {
      {"nothing", {}, u"Q v6"},
      {"loading", loadingAndOff, u"Q v6\r<953>"},
      {"saving", saving, u"Q v6\r<954>"},
      {"notice 1239", notices, u"Q v6\r<853>"},
      {"notice 1240", n1240, u"Q v6\r<854>"},
      {"error 1237", e1237, u"Q v6\r<866>"},
      {"error 1248", e1248, u"Q v6\r<878>"},
      {"network state", network, u"Q v6\r<955>"},
      {"fewer connections", unconnected, u"Q v6\r<959>"},
      {"locked", locked, u"Q v6\r<869>"},
      {"switched off", off, u"Q v6\r<870>"},
      {"an hour saved", saved, u"Q v6\rYou saved 12.50 so far."},
      {"less than an hour", notAnHour, u"Q v6"},
      {"no money", nothingSaved, u"Q v6"},
      {"statistics off", statsOff, u"Q v6"},
  };
  for (const HintCase& c : cases) EXPECT_EQ(TrayHint(c.state, u"Q v6", Text), c.hint) << c.name;
}

// The carriage return stands only between two parts that are both present, so an empty part leaves
// no stray line break.
TEST(TrayIcon, BalloonJoinsTheNetworkStateAndTheText) {
  EXPECT_EQ(TrayBalloonText(false, u"", Text), u"");
  EXPECT_EQ(TrayBalloonText(false, u"Caps Lock", Text), u"Caps Lock");
  EXPECT_EQ(TrayBalloonText(true, u"", Text), u"<955>");
  EXPECT_EQ(TrayBalloonText(true, u"Caps Lock", Text), u"<955>\rCaps Lock");
}

struct ClickCase {
  const char* name;
  TTrayClickContext click;
  TTrayClick action;
};

TEST(TrayIcon, ClickWithModifiers) {
  // Builds a click with only button and modifiers set; the cases below add a single condition to
  // it.
  auto click = [](bool left, TShiftState shift) {
    TTrayClickContext c;
    c.leftButton = left;
    c.shift = shift;
    return c;
  };
  // Ctrl+left would otherwise switch on or off, so Ignore here proves that a running output is
  // checked before the modifiers.
  TTrayClickContext outputting = click(true, ssCtrl);
  outputting.outputActive = true;
  // A plain right click would open the popup menu; the open dialog turns it into bringing a form
  // to the front.
  TTrayClickContext dialog = click(false, 0);
  dialog.otherFormActive = true;
  TTrayClickContext loading = click(true, 0);
  loading.fileBusy = true;
  TTrayClickContext busy = click(false, 0);
  busy.busy = true;
  TTrayClickContext editor = click(false, 0);
  editor.mainVisible = true;
  // A dialog in front does not stop the modifier rules.
  TTrayClickContext dialogCtrl = click(true, ssCtrl);
  dialogCtrl.otherFormActive = true;
  const ClickCase cases[] = {
      {"while output runs", outputting, TTrayClick::Ignore},
      {"ctrl+alt left", click(true, ssCtrl | ssAlt), TTrayClick::AutoLearnSettings},
      {"ctrl+alt right", click(false, ssCtrl | ssAlt), TTrayClick::AutoLearnSettings},
      {"ctrl left", click(true, ssCtrl), TTrayClick::SwitchOnOff},
      {"ctrl right falls through", click(false, ssCtrl), TTrayClick::PopupMenu},
      {"ctrl+shift right", click(false, ssCtrl | ssShift), TTrayClick::OpenEditorAtLastItem},
      {"shift left", click(true, ssShift), TTrayClick::OpenEditorAtLastItem},
      {"alt right", click(false, ssAlt), TTrayClick::GeneralSettings},
      {"plain right", click(false, 0), TTrayClick::PopupMenu},
      {"plain left", click(true, 0), TTrayClick::PopupMenu},
      {"a dialog is open", dialog, TTrayClick::BringFormToFront},
      {"files load", loading, TTrayClick::BringFormToFront},
      {"busy", busy, TTrayClick::BringFormToFront},
      {"the editor shows", editor, TTrayClick::BringFormToFront},
      {"ctrl left with a dialog", dialogCtrl, TTrayClick::SwitchOnOff},
  };
  // The case name is printed on a mismatch, and EXPECT_EQ lets the remaining rows run.
  for (const ClickCase& c : cases) EXPECT_EQ(TrayClickAction(c.click), c.action) << c.name;
}

}  // namespace
}  // namespace qym
