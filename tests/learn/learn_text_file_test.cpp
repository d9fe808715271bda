// The text file auto-learn learns from is read within its cap: a file over
// 16 MB is refused with its size before it is read (a sparse file of 4 GB
// is refused as fast as one a byte over the cap), one at the cap is read
// whole; and collecting sentences stops once its time is over, telling
// that apart from the user's Cancel.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "base/text_convert.h"
#include "learn/learn_text_file.h"
#include "support/temp_folder.h"

namespace qym::learn {
namespace {

using testing_support::TempFolder;

// A file of `size` bytes: text up to the cap, beyond it made by its
// length (sparse where the file system allows).
void MakeFile(const TempFolder& temp, const std::string& name, uint64_t size) {
  std::string text;
  if (size <= kMaxLearnFileBytes) {
    while (text.size() + 14 <= size) text += "Good morning. ";
    text.resize(size_t(size), ' ');
  }
  temp.Write(name, text);
  std::filesystem::resize_file(temp / name, size);
}

TEST(LearnTextFile, AFileOverTheCapIsRefusedWithItsSizeAndOneAtTheCapIsRead) {
  TempFolder temp;
  const struct {
    uint64_t size;
    const char* refusal;  // none: read
  } cases[] = {
      {0, nullptr},
      {kMaxLearnFileBytes, nullptr},
      {kMaxLearnFileBytes + 1, "The file is too large to learn from (17 MB; at most 16 MB)."},
      {uint64_t(4) << 30, "The file is too large to learn from (4096 MB; at most 16 MB)."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    const std::string name = "learn" + std::to_string(c.size) + ".txt";
    MakeFile(temp, name, c.size);
    if (!c.refusal) {
      const std::u16string text = ReadLearnTextFile(temp.File(Widen(name)));
      EXPECT_EQ(text.size(), c.size);
      if (c.size) {
        EXPECT_TRUE(text.starts_with(u"Good morning. "));
      }
      continue;
    }
    try {
      ReadLearnTextFile(temp.File(Widen(name)));
      ADD_FAILURE() << "read";
    } catch (const ELearnFileError& e) {
      EXPECT_STREQ(e.what(), c.refusal);
    }
    std::filesystem::remove(temp / name);
  }
}

TEST(LearnTextFile, AFileThatCannotBeReadIsNoRefusalOfItsSize) {
  TempFolder temp;
  EXPECT_THROW(ReadLearnTextFile(temp.File(u"missing.txt")), std::exception);
  try {
    ReadLearnTextFile(temp.File(u"missing.txt"));
  } catch (const ELearnFileError&) {
    ADD_FAILURE() << "a missing file was called too large";
  } catch (const std::exception&) {
  }
}

// The text's sentences, with the clock moving on by `step` at every
// report of the collection; whether it finished and why it did not.
struct TRun {
  bool done;
  bool timedOut;
  size_t sentences;
};
TRun CollectWithClock(std::chrono::milliseconds step, bool cancel) {
  std::u16string text;
  for (int i = 0; i < 40000; ++i) text += u"Sentence number " + Widen(std::to_string(i)) + u". ";
  auto now = std::chrono::steady_clock::time_point{};
  TCollectDeadline deadline([&](size_t, size_t) { return !cancel; }, kMaxCollectTime, [&] {
    now += step;
    return now;
  });
  TSentenceCollection sentences;
  sentences.AllowOneWord = true;
  const bool done = sentences.Collect(text, TLearnDelimiters{}, std::ref(deadline));
  return {done, deadline.TimedOut(), sentences.Sentences().size()};
}

TEST(LearnTextFile, CollectingStopsOnceItsTimeIsOver) {
  const struct {
    std::chrono::milliseconds step;
    bool cancel;
    bool done, timedOut;
  } cases[] = {
      {std::chrono::milliseconds(1), false, true, false},
      {std::chrono::seconds(10), false, false, true},
      {std::chrono::milliseconds(1), true, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.step.count());
    const TRun run = CollectWithClock(c.step, c.cancel);
    EXPECT_EQ(run.done, c.done);
    EXPECT_EQ(run.timedOut, c.timedOut);
    EXPECT_EQ(run.sentences, c.done ? 40000u : 0u);
  }
}

}  // namespace
}  // namespace qym::learn
