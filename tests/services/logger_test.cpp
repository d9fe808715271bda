/*
 * Runs the logger against a file in a temporary folder and compares the raw bytes on disk, then
 * tests the viewer's model and window on their own. In the fixture a test names the log file
 * first, logs lines, and reads the file back while the logger still exists. The viewer tests need
 * no file: one group fills a model and looks at which stored lines it lists, the other counts live
 * windows through a factory given to the logger.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "support/temp_folder.h"
#include "services/logger.h"

namespace qym {
namespace {

namespace fs = std::filesystem;

class LoggerTest : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = folder_.Native();
    file_ = dir_ / "debug.txt";
    // A fixed clock text lets the time prefix be compared byte for byte.
    logger_.DateTimeText = [] { return std::u16string(u"12.12.2026 10:11:12"); };
  }

  // Binary mode keeps the byte order mark and each \r\n visible. A missing file also reads as an
  // empty string, so an empty result alone does not prove that the file exists.
  std::string Contents() const {
    std::ifstream in(file_, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
  }
  std::u16string FileName() const { return folder_.File(u"debug.txt"); }

  // Declared before logger_ and so destroyed after it: the logger is gone by the time the folder's
  // destructor runs.
  testing_support::TempFolder folder_;
  fs::path dir_, file_;
  TLogger logger_;
};

TEST_F(LoggerTest, NewFileStartsWithAByteOrderMark) {
  logger_.SetLogFile(FileName());
  logger_.Log("first", false, lcGeneral);
  logger_.Log("second", false, lcGeneral);
  // The literal is split because a hex escape takes every hex digit that follows; the f of "first"
  // would become part of \xBF.
  EXPECT_EQ(Contents(), "\xEF\xBB\xBF" "first\r\nsecond\r\n");
}

TEST_F(LoggerTest, AnExistingFileIsEmptiedAndWrittenWithoutMark) {
  // The temporary stream closes at the end of this statement, so the old content is on disk before
  // the logger opens the file.
  std::ofstream(file_, std::ios::binary) << "old content";
  logger_.SetLogFile(FileName());
  EXPECT_EQ(Contents(), "");
  logger_.Log("line", false, lcData);
  EXPECT_EQ(Contents(), "[1] line\r\n");
}

TEST_F(LoggerTest, PrefixesForCategoryAndTime) {
  logger_.SetLogFile(FileName());
  logger_.Log("general with time", true, lcGeneral);
  logger_.Log("exception", false, lcExceptions);
  logger_.Log("keys with time", true, lcKeys);
  // The category number comes before the time, and general lines carry no number.
  EXPECT_EQ(Contents(),
            "\xEF\xBB\xBF"
            "(12.12.2026 10:11:12) general with time\r\n"
            "[8] exception\r\n"
            "[3] (12.12.2026 10:11:12) keys with time\r\n");
  EXPECT_EQ(logger_.ExceptionCount(), 1);
}

// The file stays open between lines: each line is in the file at once,
// after whatever another program wrote meanwhile, and a clear empties it
// for the lines that follow.
TEST_F(LoggerTest, EachLineIsInTheFileAtOnceAfterWhatOthersWrote) {
  logger_.SetLogFile(FileName());
  logger_.Log("first", false, lcGeneral);
  EXPECT_EQ(Contents(), "\xEF\xBB\xBF" "first\r\n");
  // Appended behind the logger's back: writing at a remembered offset would put "second" over
  // "other".
  std::ofstream(file_, std::ios::binary | std::ios::app) << "other\r\n";
  logger_.Log("second", false, lcGeneral);
  EXPECT_EQ(Contents(), "\xEF\xBB\xBF" "first\r\nother\r\nsecond\r\n");
  logger_.ClearLogFile();
  EXPECT_EQ(Contents(), "");
  logger_.Log("third", false, lcGeneral);
  // The cleared file still exists, so no new mark is written.
  EXPECT_EQ(Contents(), "third\r\n");
}

TEST_F(LoggerTest, WritesTextOutsideAnyCodePageAsUtf8) {
  logger_.SetLogFile(FileName());
  // One character each of two, three and four UTF-8 bytes; the last is a surrogate pair in UTF-16
  // and must be joined before it is encoded.
  logger_.Log(u"\u00C4 \u4E2D \U0001F600", false, lcGeneral);
  EXPECT_EQ(Contents(), "\xEF\xBB\xBF\xC3\x84 \xE4\xB8\xAD \xF0\x9F\x98\x80\r\n");
}

TEST_F(LoggerTest, WithoutAFileNothingIsWrittenOrShown) {
  logger_.Log("nowhere", false, lcGeneral);
  EXPECT_TRUE(logger_.Viewer().Stored().empty());
  // The parent folder does not exist. The name is refused, LogFile() stays empty and the folder is
  // not created.
  logger_.SetLogFile(folder_.File(u"missing\\debug.txt"));
  EXPECT_TRUE(logger_.LogFile().empty());
  logger_.Log("nowhere", false, lcGeneral);
  EXPECT_FALSE(fs::exists(dir_ / "missing"));
  EXPECT_TRUE(logger_.Viewer().Stored().empty());
}

TEST_F(LoggerTest, DisabledLoggerWritesNothing) {
  logger_.SetLogFile(FileName());
  logger_.SetEnabled(false);
  logger_.Log("quiet", false, lcGeneral);
  EXPECT_FALSE(fs::exists(file_));
}

TEST_F(LoggerTest, AnUnwritableFileLosesTheLineQuietly) {
  logger_.SetLogFile(FileName());
  // Possible because SetLogFile does not create the file; the name is still free until the first
  // line is logged.
  fs::create_directories(file_);  // a folder where the file should be
  EXPECT_NO_THROW(logger_.Log("lost", false, lcGeneral));
  EXPECT_TRUE(logger_.Viewer().Stored().empty());
}

// Listed() gives indices into Stored(), so the texts come out in the order they were added.
std::vector<std::u16string> Listed(const TLogViewerModel& m) {
  std::vector<std::u16string> out;
  for (size_t i : m.Listed()) out.push_back(m.Stored()[i].text);
  return out;
}

TEST(LogViewer, CtrlClickShowsOneCategoryAndAPlainClickAddsOneBack) {
  TLogViewerModel m;
  m.AddLine(u"g1", 0);
  m.AddLine(u"k1", 3);
  m.AddLine(u"d1", 1);
  m.AddLine(u"g2", 0);
  m.AddLine(u"k2", 3);
  m.CategoryClicked(lcKeys, true, /*ctrlHeld=*/true);
  EXPECT_EQ(Listed(m), (std::vector<std::u16string>{u"k1", u"k2"}));
  for (int c = 0; c < kLogCategoryCount; ++c) EXPECT_EQ(m.Visible(c), c == lcKeys);
  m.CategoryClicked(lcGeneral, true, false);
  // Hidden lines stay stored: g1 and g2 return to their old places, while d1 remains hidden.
  EXPECT_EQ(Listed(m), (std::vector<std::u16string>{u"g1", u"k1", u"g2", u"k2"}));
}

TEST(LogViewer, NegativeCategoriesCountAsGeneralAndUnknownOnesAreNeverListed) {
  TLogViewerModel m;
  m.AddLine(u"neg", -4);
  m.AddLine(u"big", 11);
  EXPECT_EQ(m.Stored()[0].category, 0);
  EXPECT_EQ(Listed(m), (std::vector<std::u16string>{u"neg"}));
  m.Clear();
  EXPECT_TRUE(m.Stored().empty());
  EXPECT_TRUE(m.Listed().empty());
}

// The viewer window goes when the program ends its windows, not with the
// process-wide logger after the window layer is gone; showing the log
// later makes it again.
TEST(LogViewer, TheWindowIsDestroyedWhenAskedAndMadeAgainWhenShown) {
  struct Window : ILogViewerWindow {
    explicit Window(int& alive) : alive(alive) { ++alive; }
    ~Window() override { --alive; }
    void Show() override { ++shown; }
    int& alive;
    int shown = 0;
  };
  // Declared before the logger so that the counter outlives any window the logger still owns when
  // it is destroyed.
  int alive = 0;
  TLogger logger;
  logger.MakeViewerWindow = [&](TLogViewerModel&) { return std::make_unique<Window>(alive); };
  logger.CreateViewerWindow();
  EXPECT_EQ(alive, 1);
  logger.DestroyViewerWindow();
  EXPECT_EQ(alive, 0);
  EXPECT_FALSE(logger.HasViewerWindow());
  logger.ShowViewer();
  EXPECT_EQ(alive, 1);
  EXPECT_TRUE(logger.HasViewerWindow());
}

}  // namespace
}  // namespace qym
