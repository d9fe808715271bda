// Linked into every test executable: a test that leaves a file or folder
// in the folder the executable was started in fails the run, naming the
// test and what it left. Tests write into a temporary folder of their own
// (support/temp_folder.h); the working folder may be the source tree, when
// a developer starts a test executable from there.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <system_error>

namespace {

namespace fs = std::filesystem;

std::set<std::string> EntriesOf(const fs::path& folder) {
  std::set<std::string> names;
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
    names.insert(it->path().filename().string());
  return names;
}

struct WorkingFolder {
  fs::path path;
  std::set<std::string> known;
  std::string left;  // one line per test that left something
};

WorkingFolder& Watched() {
  static WorkingFolder folder;
  return folder;
}

class LeftFilesListener : public testing::EmptyTestEventListener {
  void OnTestEnd(const testing::TestInfo& test) override {
    WorkingFolder& folder = Watched();
    if (folder.path.empty()) return;
    std::string names;
    for (const std::string& name : EntriesOf(folder.path)) {
      if (!folder.known.insert(name).second) continue;
      names += (names.empty() ? "" : ", ") + name;
    }
    if (names.empty()) return;
    const std::string line = std::string(test.test_suite_name()) + "." + test.name() + " left " + names;
    std::printf("%s in the working folder %s\n", line.c_str(), folder.path.string().c_str());
    folder.left += line + "\n";
  }
};

class LeftFilesCheck : public testing::Environment {
  void TearDown() override {
    const WorkingFolder& folder = Watched();
    if (!folder.left.empty())
      ADD_FAILURE() << "tests wrote into the working folder " << folder.path.string() << ":\n" << folder.left;
  }
};

const bool watching = [] {
  std::error_code error;
  WorkingFolder& folder = Watched();
  folder.path = fs::current_path(error);
  if (error) folder.path.clear();
  folder.known = EntriesOf(folder.path);
  testing::UnitTest::GetInstance()->listeners().Append(new LeftFilesListener);
  testing::AddGlobalTestEnvironment(new LeftFilesCheck);
  return true;
}();

}  // namespace
