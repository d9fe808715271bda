// What an import of another program's file may take: files over the cap
// refused by their size before a byte is read (a sparse file stands for a
// large one), the work done apart from the thread that answers the
// program's messages, within a time, and cancelled by the user; GhostTyper
// loops nested without end refused at once, and loops without ends read
// in one pass.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "editor/autohotkey_import.h"
#include "editor/foreign_import.h"
#include "editor/ghosttyper_import.h"
#include "editor/phrase_file_exchange.h"
#include "editor_world.h"
#include "import_fakes.h"
#include "store/main_file.h"
#include "support/resident_memory.h"
#include "support/temp_folder.h"

namespace qym {
namespace {

using testing::EditorWorld;
using testing::FakeImportHost;
using testing_support::TempFolder;

double MsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// A GhostTyper file of one item whose content is `content`.
std::string OneItem(const std::string& content) {
  return "<GhostTyper><Folder><Caption>F</Caption><ItemText><Caption>Loops</Caption><Abbreviation>lp</Abbreviation>"
         "<Content>" + content + "</Content></ItemText></Folder></GhostTyper>";
}

std::string Repeated(std::string_view piece, int times) {
  std::string text;
  text.reserve(piece.size() * size_t(times));
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

TEST(ImportBounds, NestedLoopsAreRefusedQuicklyAndLoopsWithoutEndsReadInOnePass) {
  const struct {
    const char* name;
    std::string content;
    bool refused;
  } cases[] = {
      {"200,000 nested", Repeated("{$loop 99999}", 200000) + "x" + Repeated("{$endloop}", 200000), true},
      {"one too deep", Repeated("{$loop 2}", kMaxGhostTyperLoopDepth + 1) + "x" +
                           Repeated("{$endloop}", kMaxGhostTyperLoopDepth + 1), true},
      {"as deep as allowed", Repeated("{$loop 2}", kMaxGhostTyperLoopDepth) + "x" +
                                 Repeated("{$endloop}", kMaxGhostTyperLoopDepth), false},
      {"200,000 loops without ends", Repeated("{$loop 99999}", 200000), false},
      {"200,000 ends without loops", Repeated("{$endloop}", 200000) + "{$loop 2}x", false},
      {"200,000 loops one after another", Repeated("{$loop 2}x{$endloop}", 200000), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EditorWorld world;
    FakeImportHost host;
    TImportRun run;
    run.Silent = true;
    const auto start = std::chrono::steady_clock::now();
    if (c.refused) {
      EXPECT_THROW(ImportForeignBytes(TForeignFormat::GhostTyper, OneItem(c.content), u"deep", *world.main, run, host),
                   EImportFormatError);
      EXPECT_EQ(world.main->ChildCount(), 0);
    } else {
      EXPECT_NE(ImportForeignBytes(TForeignFormat::GhostTyper, OneItem(c.content), u"deep", *world.main, run, host),
                nullptr);
    }
    EXPECT_LT(MsSince(start), 5000);
  }
}

// The work runs on a thread of its own: the host answers while it runs.
TEST(ImportBounds, TheWorkRunsApartWhileTheHostAnswers) {
  class AnsweringHost : public FakeImportHost {
   public:
    void Wait(int) override { answered = true; }
    std::atomic<bool> answered{false};
  } host;
  TImportBudget budget;
  const std::thread::id caller = std::this_thread::get_id();
  std::thread::id worker;
  bool sawAnswer = false;
  RunImportWork(host, budget, [&] {
    worker = std::this_thread::get_id();
    const auto start = std::chrono::steady_clock::now();
    while (!host.answered && MsSince(start) < 20000) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    sawAnswer = host.answered;
  });
  EXPECT_NE(worker, caller);
  EXPECT_TRUE(sawAnswer) << "the host was not asked to answer while the work ran";
  EXPECT_EQ(host.cancels.size(), 1u) << "Cancel offered while the work ran";
  // What the work raised reaches the caller.
  EXPECT_THROW(RunImportWork(host, budget, [] { throw EImportFormatError("bad"); }), EImportFormatError);
}

TEST(ImportBounds, AnImportOverItsTimeOrCancelledTakesNothing) {
  const std::string document = OneItem(Repeated("{$loop 2}x{$endloop}", 20000));
  const struct {
    const char* name;
    std::chrono::milliseconds time;
    bool cancel;
    const char* error;
  } cases[] = {
      {"over its time", std::chrono::milliseconds(0), false, "The import took longer than 0 seconds"},
      {"cancelled", std::chrono::milliseconds(60000), true, "The import was cancelled"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EditorWorld world;
    FakeImportHost host;
    host.cancelAtOnce = c.cancel;
    TImportRun run;
    run.Time = c.time;
    try {
      ImportForeignBytes(TForeignFormat::GhostTyper, document, u"stopped", *world.main, run, host);
      ADD_FAILURE() << "imported";
    } catch (const EImportStopped& e) {
      EXPECT_EQ(std::string(e.what()).rfind(c.error, 0), 0u) << e.what();
    }
    EXPECT_EQ(world.main->ChildCount(), 0);
    EXPECT_EQ(std::count(host.calls.begin(), host.calls.end(), "busy"), 0) << "the program was never busy";
  }
  // The same for a script.
  EditorWorld world;
  FakeImportHost host;
  host.cancelAtOnce = true;
  EXPECT_THROW(ImportAutoHotkeyText(u"::btw::by the way\r\n", world.main.get(), {}, host), EImportStopped);
  EXPECT_EQ(world.main->ChildCount(), 0);
}

#ifdef __linux__
// A file over the cap, handed over or chosen, is refused by its size: the
// refusal comes at once and reads nothing of it.
TEST(ImportBounds, AFileOverTheCapIsRefusedBeforeItIsRead) {
  TempFolder dir;
  const struct {
    const char* name;
    uint64_t size;
  } files[] = {{"big.gtx", uint64_t(106) << 20}, {"big.da", (uint64_t(64) << 20) + 1}, {"big.ahk", uint64_t(106) << 20}};
  for (const auto& f : files) {
    SCOPED_TRACE(f.name);
    // Sparse: the file claims its size and takes no disk.
    std::filesystem::resize_file([&] {
      dir.Write(f.name, "<");
      return dir / f.name;
    }(), f.size);
    const std::u16string path = dir.File(Widen(f.name));
    EditorWorld world;
    FakeImportHost host;
    std::string error;
    const auto start = std::chrono::steady_clock::now();
    const long peak = testing_support::PeakAbove([&] {
      try {
        if (std::string_view(f.name).ends_with(".ahk")) {
          ImportAutoHotkey(path, world.main.get(), {}, host);
        } else {
          // As a second start hands it over ("-import="): its options
          // first, then the import.
          TImportOptions options = ReadImportOptions(path);
          options.Silent = true;
          ImportPhraseFile(path, world.main.get(), options, host);
          for (const std::string& call : host.calls)
            if (call.rfind("error ", 0) == 0) error = call.substr(6);
        }
      } catch (const std::exception& e) {
        error = e.what();
      }
    });
    EXPECT_NE(error.find("too large to be imported (" + std::to_string((f.size + (1 << 20) - 1) >> 20) + " MB; at most 64 MB)"),
              std::string::npos)
        << error;
    EXPECT_EQ(world.main->ChildCount(), 0);
    EXPECT_LT(MsSince(start), 2000);
    if (peak >= 0) EXPECT_LT(peak, 16) << "MB taken to refuse the file";
  }
}
#endif

}  // namespace
}  // namespace qym
