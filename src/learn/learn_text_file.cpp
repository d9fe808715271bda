#include "learn/learn_text_file.h"

#include <string>
#include <utility>

#include "base/file_system.h"
#include "base/streams.h"
#include "base/string_list.h"

namespace qym::learn {

std::string LearnFileTooLarge(uint64_t size) {
  return "The file is too large to learn from (" + std::to_string((size + (1 << 20) - 1) >> 20) + " MB; at most " +
         std::to_string(kMaxLearnFileBytes >> 20) + " MB).";
}

std::u16string ReadLearnTextFile(std::u16string_view fileName) {
  TUniFileStream file(fileName, fmOpenRead | fmShareDenyNone);
  const int64_t size = file.Size();
  if (size < 0 || uint64_t(size) > kMaxLearnFileBytes) throw ELearnFileError(LearnFileTooLarge(uint64_t(size)));
  // One byte more than the file held when it was opened tells a file that
  // is still growing; nothing past the cap is read.
  std::string bytes(size_t(size) + 1, '\0');
  int64_t got = 0;
  while (got < int64_t(bytes.size())) {
    const int64_t n = file.Read(bytes.data() + got, int64_t(bytes.size()) - got);
    if (n <= 0) break;
    got += n;
  }
  if (uint64_t(got) > kMaxLearnFileBytes) throw ELearnFileError(LearnFileTooLarge(uint64_t(got)));
  bytes.resize(size_t(got));
  return DecodeTextFileBytes(bytes);
}

TCollectDeadline::TCollectDeadline(TCollectProgress inner, std::chrono::milliseconds time, TClock clock)
    : inner_(std::move(inner)), clock_(std::move(clock)), deadline_(clock_() + time) {}

bool TCollectDeadline::operator()(size_t done, size_t total) {
  if (inner_ && !inner_(done, total)) return false;
  // The work done when the last report comes is kept.
  if (done < total && clock_() >= deadline_) timedOut_ = true;
  return !timedOut_;
}

std::string CollectTimedOut() {
  return "Collecting the sentences took longer than " +
         std::to_string(std::chrono::duration_cast<std::chrono::seconds>(kMaxCollectTime).count()) +
         " s and was stopped; nothing was learned. Learn from a shorter text.";
}

}  // namespace qym::learn
