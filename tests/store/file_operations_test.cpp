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

}  // namespace
}  // namespace qym
