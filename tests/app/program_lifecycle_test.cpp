/*
 * Checks the parts of the program's start and end that can run without a window: the shutdown
 * steps, the roots of a drive mask, the start-up log texts, the network notices with the tray
 * icon, the error report and the restoring of a backup. The tests share no objects; the tests that
 * touch the disk write into a temporary folder of their own. Both network tests drive one counters
 * object through a sequence of events, so there the order of the calls is part of what is checked.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "app/main_file_events.h"
#include "app/program_lifecycle.h"
#include "support/temp_folder.h"

namespace qym {
namespace {

using testing_support::TempFolder;

// The shutdown in its order with the main phrase file's save failing: the
// steps after it (the hook thread, the word store, the temporary folder)
// still run, and the failure is logged with its step.
TEST(Shutdown, AFailingStepNeverSkipsTheLaterOnes) {
  TempFolder folder;
  TLogger logger;
  logger.SetLogFile(folder.File(u"debug.txt"));
  TMainLog log{logger};
  log.SetDebug(true);
  std::vector<std::string> ran;
  // The id goes into `ran` before the throw, so the failing step is listed too and the whole order
  // can be compared. The inner lambda copies the pointers, as the parameters are gone when the
  // steps run; the ids are literals and outlive them.
  auto step = [&](const char16_t* name, const char* id, bool fails = false) {
    return TShutdownStep{name, [&ran, id, fails] {
                           ran.push_back(id);
                           if (fails) throw std::runtime_error("disk full");
                         }};
  };
  const int failed = RunShutdownSteps({step(u"clipboard chain", "clipboard"), step(u"settings", "settings"),
                                       step(u"main phrase file", "phrases", true), step(u"hook", "hook"),
                                       step(u"word store", "words"), step(u"temporary folder", "temp")},
                                      log);
  EXPECT_EQ(failed, 1);
  EXPECT_EQ(ran, (std::vector<std::string>{"clipboard", "settings", "phrases", "hook", "words", "temp"}));
  EXPECT_EQ(log.ErrorLineCount(), 1);
  // Looked for in the file on disk while the logger still exists, so the entry must be written out
  // by then and not only when the logger ends.
  EXPECT_NE(folder.Read("debug.txt").find("main phrase file: disk full\r\nErrorCode: #15"), std::string::npos)
      << folder.Read("debug.txt");
}

TEST(Shutdown, EveryDriveOfADeviceNoticeCounts) {
  EXPECT_EQ(DriveRootsOfUnitMask(0), std::vector<std::u16string>{});
  // Bit n stands for the letter n places after A: bits 0, 4 and 25 give A, E and Z, listed from
  // the lowest bit up.
  EXPECT_EQ(DriveRootsOfUnitMask(1u | (1u << 4) | (1u << 25)),
            (std::vector<std::u16string>{u"A:\\", u"E:\\", u"Z:\\"}));
  // The program's drive E: removed together with a later drive: the
  // highest bit is F:, yet E: is named.
  const uint32_t eAndF = (1u << 4) | (1u << 5);
  // The rows fix that the letter's case does not matter, that a mask of a single bit works as well
  // as one of two, and that an empty root or a network share is not named by a drive mask.
  struct Case {
    uint32_t mask;
    const char16_t* root;
    bool named;
  } cases[] = {
      {eAndF, u"E:\\", true}, {eAndF, u"e:\\", true}, {eAndF, u"F:\\", true},
      {eAndF, u"D:\\", false}, {1u << 3, u"D:\\", true}, {0, u"D:\\", false},
      {eAndF, u"", false},    {eAndF, u"\\\\server\\share\\", false},
  };
  for (const Case& c : cases) EXPECT_EQ(UnitMaskNamesDrive(c.mask, c.root), c.named) << std::hex << c.mask;
}

TEST(StartSteps, NamedForTheLog) {
  EXPECT_EQ(StartStepText(TStartStep::kFolders, 7), u"Start-up: folders at 7 ms");
  EXPECT_EQ(StartStepText(TStartStep::kReady, 16721), u"Start-up: ready at 16721 ms");
  // A clock that went back names no time before the start.
  EXPECT_EQ(StartStepText(TStartStep::kReady, -3), u"Start-up: ready at 0 ms");
  // With the processor time taken so far.
  EXPECT_EQ(StartStepText(TStartStep::kFolders, 120, 85), u"Start-up: folders at 120 ms, CPU 85 ms");
  // A processor time of 0 is still printed, while the calls above without the argument print none:
  // leaving it out must stay different from passing 0.
  EXPECT_EQ(StartStepText(TStartStep::kReady, 300, 0), u"Start-up: ready at 300 ms, CPU 0 ms");
}

// The boxes of the server's notices and errors come once until the next
// successful registration.
TEST(NetworkNotices, OnceOnlyUntilTheNextRegistration) {
  // One object serves all the rows, so each row depends on those before it. Moving or removing a
  // row changes what later ones must expect.
  TMainFileCounters counters;
  struct Step {
    const char* what;
    int code;  // 0: a registration (accepted when `kind` is kNone)
    bool message;
    // In a row with code 0 this is no expected box: `kError` there only marks the registration as
    // refused.
    TNoticeBox::Kind kind;
    int text;
  } steps[] = {
      {"237 on the first connection", 1239, true, TNoticeBox::kInformation, 849},
      {"237 on the next", 1239, true, TNoticeBox::kNone, 0},
      {"licence expired", 1240, true, TNoticeBox::kInformation, 850},
      {"licence expired again", 1240, true, TNoticeBox::kNone, 0},
      {"a notice without box", 1241, true, TNoticeBox::kNone, 0},
      {"version too old", 1237, false, TNoticeBox::kError, 866},
      {"version too old again", 1237, false, TNoticeBox::kNone, 0},
      {"connection lost", 1248, false, TNoticeBox::kWarning, 878},
      {"connection lost again", 1248, false, TNoticeBox::kNone, 0},
      {"another error", 1230, false, TNoticeBox::kNone, 0},
      {"refused registration", 0, false, TNoticeBox::kError, 0},
      {"still once", 1239, true, TNoticeBox::kNone, 0},
      {"registered", 0, false, TNoticeBox::kNone, 0},
      {"again after registering", 1239, true, TNoticeBox::kInformation, 849},
      {"and the error too", 1248, false, TNoticeBox::kWarning, 878},
  };
  for (const Step& s : steps) {
    if (s.code == 0) {
      // Only an accepted registration lets the boxes come again. After the refused one, 1239 still
      // gives none; after the accepted one it gives text 849 once more.
      counters.Registered(s.kind == TNoticeBox::kNone);
      EXPECT_EQ(counters.RegistrationFailed(), s.kind != TNoticeBox::kNone) << s.what;
      continue;
    }
    const TNoticeBox box = s.message ? counters.ServerMessage(s.code) : counters.NetworkError(s.code);
    EXPECT_EQ(box.kind, s.kind) << s.what;
    EXPECT_EQ(box.text, s.text) << s.what;
    // The caption tells the two sources apart, 837 for server messages and 825 for errors. It is
    // compared only where a box is due.
    if (box.kind != TNoticeBox::kNone) {
      EXPECT_EQ(box.caption, s.message ? 837 : 825) << s.what;
    }
  }
}

TEST(NetworkNotices, CountersFeedTheTrayIcon) {
  TMainFileCounters counters;
  counters.NetworkModeChanged(true);
  EXPECT_EQ(TrayIconIndex(counters.TrayState()), tiAttention) << "a server file without a connection";
  counters.Connected();
  EXPECT_EQ(TrayIconIndex(counters.TrayState()), tiServer);
  // The returned box is ignored here: what counts is that the notice alone turns the icon to
  // attention until the next accepted registration.
  counters.ServerMessage(1239);
  EXPECT_EQ(TrayIconIndex(counters.TrayState()), tiAttention);
  counters.Registered(true);
  EXPECT_EQ(TrayIconIndex(counters.TrayState()), tiServer);
  // One connection but two disconnects, as the end of a connection may be reported twice.
  counters.Disconnected();
  counters.Disconnected();
  EXPECT_EQ(counters.TrayState().connections, 0) << "never below 0";
  counters.NetworkModeChanged(false);
  // The repeated call must leave the mode off, not count it below zero, or the icon would not be
  // normal.
  counters.NetworkModeChanged(false);
  EXPECT_EQ(TrayIconIndex(counters.TrayState()), tiNormal);
  // Loading: the start-up flag, then the load count.
  counters.SetFileLoading(true);
  EXPECT_EQ(TrayIconIndex(counters.TrayState()), tiAttention);
  counters.LoadStarted();
  counters.Loaded();
  counters.Loaded();
  EXPECT_EQ(counters.LoadCount(), 0);
  // An error while nothing loads clears a stuck loading flag.
  counters.NetworkError(1230);
  EXPECT_FALSE(counters.FileLoading());
  counters.SaveStarted();
  // The loading flag is false and the load count 0 by now, so neither of them can account for the
  // attention icon.
  EXPECT_EQ(TrayIconIndex(counters.TrayState()), tiAttention);
  counters.SaveEnded();
  counters.SaveEnded();
  EXPECT_EQ(counters.SaveCount(), 0);
  counters.LockChanged(true);
  counters.LockChanged(false);
  counters.LockChanged(false);
  EXPECT_EQ(counters.TrayState().lockedCount, 0);
}

TEST(ErrorReport, IsUtf8WithAByteOrderMarkAndWholeLines) {
  const std::string text =
      ErrorReportText(u"Quillorymatic v6.0.155", u"XML Parsing Error\rLine: 3\r\nTag: <b\u00FCro>",
                      u"Windows 7 (Build 7601)", u"C:\\Users\\J\u00F6rg\\\u6587.qyb");
  // The byte order mark is a literal of its own because a hex escape takes every hex digit that
  // follows: joined to the text, \xBF would swallow the E of "Error". The lone CR after "XML
  // Parsing Error" becomes CR LF, while the CR LF already there is not doubled.
  EXPECT_EQ(text,
            "\xEF\xBB\xBF"
            "Error log: \r\nQuillorymatic v6.0.155\r\nXML Parsing Error\r\nLine: 3\r\nTag: <b\xC3\xBCro>\r\n"
            "Windows Version: Windows 7 (Build 7601)\r\nPhrase file: C:\\Users\\J\xC3\xB6rg\\\xE6\x96\x87.qyb");
  // Without a main file no phrase-file line; a trailing lone CR gets its LF.
  EXPECT_EQ(ErrorReportText(u"Q", u"bad\r", u"W", u""), "\xEF\xBB\xBF" "Error log: \r\nQ\r\nbad\r\n\r\nWindows Version: W");
}

TEST(RestoreBackup, KeepsTheDamagedFileAside) {
  TempFolder folder;
  const std::u16string file = folder.File(u"phr\u00E4ses.qyb");
  folder.Write("phr\xC3\xA4ses.qyb", "damaged");
  folder.Write("phr\xC3\xA4ses.qyb.bak", "good");
  // An earlier restore left its damaged file: it is kept too.
  folder.Write("phr\xC3\xA4ses.qyb.damaged", "older damage");
  // The result is the full path the damaged file was moved to. As ".damaged" is taken, the name
  // gets a 2.
  EXPECT_EQ(RestoreFromBackup(file), file + u".damaged2");
  EXPECT_EQ(folder.Read("phr\xC3\xA4ses.qyb"), "good");
  // The backup is copied, not moved, so it is still there after the restore.
  EXPECT_EQ(folder.Read("phr\xC3\xA4ses.qyb.bak"), "good");
  EXPECT_EQ(folder.Read("phr\xC3\xA4ses.qyb.damaged2"), "damaged");
  EXPECT_EQ(folder.Read("phr\xC3\xA4ses.qyb.damaged"), "older damage");
}

TEST(RestoreBackup, WithoutABackupNothingChanges) {
  TempFolder folder;
  folder.Write("p.qyb", "damaged");
  // An empty result says that nothing was restored, for a missing backup as for an empty path
  // below.
  EXPECT_EQ(RestoreFromBackup(folder.File(u"p.qyb")), u"");
  EXPECT_EQ(folder.Read("p.qyb"), "damaged");
  EXPECT_EQ(RestoreFromBackup(u""), u"");
}

}  // namespace
}  // namespace qym
