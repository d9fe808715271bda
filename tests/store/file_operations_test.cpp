// A file's content replaced in one step: whatever step fails, the file
// keeps its old content whole, nothing is left beside it, and the failure
// is raised.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "store/file_operations.h"
#include "support/faulty_file_operations.h"
#include "support/temp_folder.h"

namespace qym {
namespace {

// The names of the folder's files, sorted.
std::vector<std::string> Names(const testing_support::TempFolder& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder.Native()))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

using testing_support::FaultyFileOperations;
using testing_support::TempFolder;

TEST(ReplaceContent, TheFileHoldsTheNewContentWholeAndNothingElseIsLeft) {
  TempFolder folder;
  folder.Write("picture.png", "old picture");
  FaultyFileOperations ops;
  ReplaceContent(ops, folder.File(u"picture.png"), "new picture");
  EXPECT_EQ(ops.steps, (std::vector<std::string>{"create", "write", "flush", "replace"}));
  EXPECT_EQ(folder.Read("picture.png"), "new picture");
  // A missing file is made.
  ReplaceContent(ops, folder.File(u"fresh.png"), "fresh");
  EXPECT_EQ(folder.Read("fresh.png"), "fresh");
  EXPECT_EQ(Names(folder), (std::vector<std::string>{"fresh.png", "picture.png"}));
}

TEST(ReplaceContent, AFailingStepLeavesTheOldContentWholeAndIsRaised) {
  for (int step = 0; step < 4; ++step) {
    SCOPED_TRACE(step);
    TempFolder folder;
    folder.Write("picture.png", "old picture");
    // A ".tmp" of someone else's stays as it is.
    folder.Write("picture.png.tmp", "someone's");
    FaultyFileOperations ops;
    ops.failAt = step;
    EXPECT_ANY_THROW(ReplaceContent(ops, folder.File(u"picture.png"), std::string(100000, 'n')));
    EXPECT_EQ(folder.Read("picture.png"), "old picture");
    EXPECT_EQ(folder.Read("picture.png.tmp"), "someone's");
    EXPECT_EQ(Names(folder), (std::vector<std::string>{"picture.png", "picture.png.tmp"}));
  }
}

// Another program (an indexer, a sync client) holds the file open while it
// is replaced: a short hold is waited out, a long one fails the save as
// any failing step does.
TEST(ReplaceContent, AFileHeldOpenElsewhereIsReplacedOnceItIsFreeOrTheFailureRaised) {
  struct Case {
    int inUse;
    bool replaced;
  };
  for (const Case c : {Case{1, true}, Case{5, true}, Case{1000, false}}) {
    SCOPED_TRACE(c.inUse);
    for (const bool saveReplacing : {false, true}) {
      SCOPED_TRACE(saveReplacing);
      TempFolder folder;
      folder.Write("place.qft", "old");
      FaultyFileOperations ops;
      ops.inUseReplaces = c.inUse;
      const auto save = [&] {
        if (!saveReplacing) return ReplaceContent(ops, folder.File(u"place.qft"), "new");
        std::u16string ownTemporary;
        SaveReplacing(ops, folder.File(u"place.qft"), "new", u"", ownTemporary, [](const std::u16string&) {});
      };
      if (c.replaced) {
        save();
        EXPECT_EQ(folder.Read("place.qft"), "new");
        EXPECT_EQ(Names(folder), (std::vector<std::string>{"place.qft"}));
      } else {
        EXPECT_THROW(save(), EFileInUse);
        EXPECT_EQ(folder.Read("place.qft"), "old");
        // A bounded wait: the replace was tried a few times, not 1000.
        EXPECT_LT(ops.steps.size(), 100u);
      }
      const auto replaces = std::count(ops.steps.begin(), ops.steps.end(), "replace");
      if (c.replaced) EXPECT_EQ(replaces, c.inUse + 1);
    }
  }
}

}  // namespace
}  // namespace qym
