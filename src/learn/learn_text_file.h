// The text file auto-learn learns from, read and cut into sentences within
// bounds, as every file from outside the program is: a file larger than
// `kMaxLearnFileBytes` is refused before a byte of it is read (and one that
// grows past it while it is read is refused too), and collecting the
// sentences of a text stops once it has taken `kMaxCollectTime`
// (`TCollectDeadline`), however the text is made. Either way the user is
// told why in a sentence, and the learn dialog shows progress and Cancel
// meanwhile, so the keyboard never waits for it.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "learn/sentence_collection.h"

namespace qym::learn {

// Far more text than anybody writes by hand: 16 MB.
inline constexpr uint64_t kMaxLearnFileBytes = uint64_t(16) << 20;
// What collecting the sentences of a text may take.
inline constexpr std::chrono::milliseconds kMaxCollectTime{30000};

// A text file that cannot be learned from; the message says why.
class ELearnFileError : public Error {
 public:
  using Error::Error;
};

// "The file is too large to learn from (N MB; at most 16 MB)."
std::string LearnFileTooLarge(uint64_t size);
// The text of the file, decoded as the program's text files are (a byte
// order mark, UTF-8 or the system code page). Raises ELearnFileError when
// the file is over the cap, and the stream's error when it cannot be read.
std::u16string ReadLearnTextFile(std::u16string_view fileName);

// The progress of `TSentenceCollection::Collect` that stops it once `time`
// has passed since the deadline was made (`TimedOut` then), or when `inner`
// (the dialog's progress and Cancel) says so.
class TCollectDeadline {
 public:
  using TClock = std::function<std::chrono::steady_clock::time_point()>;
  explicit TCollectDeadline(TCollectProgress inner, std::chrono::milliseconds time = kMaxCollectTime,
                            TClock clock = &std::chrono::steady_clock::now);
  bool operator()(size_t done, size_t total);
  bool TimedOut() const { return timedOut_; }

 private:
  TCollectProgress inner_;
  TClock clock_;
  std::chrono::steady_clock::time_point deadline_;
  bool timedOut_ = false;
};

// "Collecting the sentences took longer than 30 s and was stopped; ..."
std::string CollectTimedOut();

}  // namespace qym::learn
