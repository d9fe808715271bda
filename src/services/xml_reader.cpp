#include "services/xml_reader.h"

#include <chrono>
#include <string>

#include "services/logger.h"

namespace qym {
namespace {

std::string Format(std::string_view pattern, std::initializer_list<std::string> args) {
  std::string out;
  auto arg = args.begin();
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '%' && i + 1 < pattern.size() && arg != args.end()) {
      out += *arg++;
      ++i;
    } else {
      out += pattern[i];
    }
  }
  return out;
}

// Finds line numbers for positions that mostly come in increasing order.
class LineCounter {
 public:
  explicit LineCounter(std::string_view doc) : doc_(doc) {}

  // 1-based line and column of the byte at `pos`.
  std::pair<int, int> At(size_t pos) {
    if (pos < pos_) {
      pos_ = 0;
      line_ = 1;
      lineStart_ = 0;
    }
    for (; pos_ < pos; ++pos_) {
      const char c = doc_[pos_];
      if (c == '\r' || c == '\n') {
        if (c == '\r' && pos_ + 1 < doc_.size() && doc_[pos_ + 1] == '\n') ++pos_;
        ++line_;
        lineStart_ = pos_ + 1;
      }
    }
    return {line_, static_cast<int>(pos - lineStart_) + 1};
  }

 private:
  std::string_view doc_;
  size_t pos_ = 0, lineStart_ = 0;
  int line_ = 1;
};

// The callbacks as a handler of the element reader: a new element starts
// with its parent's callbacks, referred to rather than copied.
struct TCallbackHandler {
  using Frame = TXMLTag;

  void Open(TXMLTag& parent, TXMLTag& child, std::string_view name) {
    if (!xml_scan::PlainName(name)) throw xml_scan::TRefusedTag();
    child.Name = name;
    child.OnTagStart.Refer(parent.OnTagStart.Get());
    child.OnTagEnd.Refer(parent.OnTagEnd.Get());
    // The parent's handler gets the child; it may change the child's
    // callbacks but cannot open elements, so the reference stays valid.
    if (const TXMLTagStartEvent& start = parent.OnTagStart.Get()) start(child);
  }

  void Close(TXMLTag& tag, std::string_view name, std::string_view text) {
    tag.Text = text;
    if (const TXMLTagEndEvent& end = tag.OnTagEnd.Get()) end(name, tag.Text);
  }
};

}  // namespace

namespace xml_scan {

// Whether every line break of an inner text is CR LF already. Most texts
// have no line break, or CR LF ones: they are taken as they stand.
bool PlainText(std::string_view text) {
  const size_t n = text.size();
  const char* p = text.data();
  size_t i = 0;
  unsigned carry = 0;  // the last byte looked at was a CR
#if defined(__SSE2__)
  // Every LF stands right after a CR, and every CR right before a LF: the
  // LF positions of a block are its CR positions moved on by one.
  for (; i + 16 <= n; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    const unsigned cr = ByteMask(v, '\r');
    const unsigned lf = ByteMask(v, '\n');
    if (lf != (((cr << 1) | carry) & 0xFFFFu)) return false;
    carry = cr >> 15;
  }
#endif
  for (; i < n; ++i) {
    const bool isLf = p[i] == '\n';
    if (isLf != (carry != 0)) return false;
    carry = p[i] == '\r';
  }
  return carry == 0;
}

// The inner text with every line break as CR LF, as the line-wise reader
// builds it.
std::string NormalizeLineBreaks(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 16);
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r') {
      out += "\r\n";
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else if (c == '\n') {
      out += "\r\n";
    } else {
      out += c;
    }
  }
  return out;
}

std::string Excerpt(std::string_view text) {
  constexpr size_t kLength = 64;
  if (text.size() <= kLength) return std::string(text);
  size_t cut = kLength;
  // Not inside a UTF-8 character.
  while (cut > 0 && (uint8_t(text[cut]) & 0xC0) == 0x80) --cut;
  return std::string(text.substr(0, cut)) + "...";
}

void RaiseUnclosed(std::string_view doc, std::string_view name, size_t pos) {
  const auto [line, column] = LineCounter(doc).At(pos);
  throw EXMLParseError(Format("XML Parsing Error: no element found.\rExpected: </%s>\rLine: %d\rColumn: %d",
                              {Excerpt(name), std::to_string(line), std::to_string(column)}),
                       line, column);
}

void RaiseTagRefused(std::string_view doc, std::string_view tag, size_t pos) {
  const auto [line, column] = LineCounter(doc).At(pos);
  const bool attributes = tag.find_first_of(" \t") != std::string_view::npos;
  const std::string what = attributes ? std::string("attributes are not read")
                                      : "tag longer than " + std::to_string(kMaxXMLTag) + " bytes";
  throw EXMLParseError(Format("XML Parsing Error: %s.\rTag: <%s\rLine: %d\rColumn: %d",
                              {what, Excerpt(tag), std::to_string(line), std::to_string(column)}),
                       line, column);
}

void RaiseTextTooLong(std::string_view doc, std::string_view name, size_t pos) {
  const auto [line, column] = LineCounter(doc).At(pos);
  throw EXMLParseError(
      Format("XML Parsing Error: value longer than %d bytes.\rElement: <%s>\rLine: %d\rColumn: %d",
             {std::to_string(kMaxXMLText), Excerpt(name), std::to_string(line), std::to_string(column)}),
      line, column);
}

void RaiseTooDeep(std::string_view doc, size_t pos) {
  const auto [line, column] = LineCounter(doc).At(pos);
  throw EXMLParseError(Format("XML Parsing Error: elements nested too deeply.\rLimit: %d\rLine: %d\rColumn: %d",
                              {std::to_string(kMaxXMLDepth), std::to_string(line), std::to_string(column)}),
                       line, column);
}

void RaiseMismatch(std::string_view doc, std::string_view expected, std::string_view found, size_t pos) {
  const auto [line, column] = LineCounter(doc).At(pos);
  throw EXMLParseError(
      Format("XML Parsing Error: mismatched tag.\rExpected: </%s>\rFound: </%s>\rLine: %d\rColumn: %d",
             {Excerpt(expected), Excerpt(found), std::to_string(line), std::to_string(column)}),
      line, column);
}

void ReportCloseError(std::string_view doc, std::string_view name, size_t pos, const char* what) noexcept {
  try {
    const auto [line, column] = LineCounter(doc).At(pos);
    Logger().Log(u"XML: the value of <" + Widen(Excerpt(name)) + u"> at line " + Widen(std::to_string(line)) +
                     u", column " + Widen(std::to_string(column)) + u" was not read: " + UTF8ToWideString(what),
                 false, lcExceptions);
  } catch (...) {
  }
}

const size_t kScanAheadBytes = size_t(1) << 20;

TXMLScanAhead::TXMLScanAhead(TTextFeed& feed, TNameClassifier classify) : feed_(feed), classify_(classify) {
  thread_ = TJobThread([this] { Scan(); });
}

TXMLScanAhead::~TXMLScanAhead() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    freed_.notify_one();
  }
  thread_.join();
}

std::string_view TXMLScanAhead::TQuietFeed::WaitBeyond(size_t known) {
  TTextFeed& feed = owner.feed_;
  std::string_view now = feed.Available();
  if (now.size() > known || feed.Complete()) return now;
  {
    // Until the bytes come, the reader takes whatever blocks are filled.
    std::lock_guard lock(owner.mutex_);
    owner.scannerStarved_ = true;
    if (owner.readerWaits_) owner.scanned_.notify_one();
  }
  // The waits are cut short now and then to see whether the reading has
  // stopped; a stopped reading makes the document end here.
  constexpr std::chrono::milliseconds kLookEvery{50};
  for (;;) {
    now = feed.WaitBeyondFor(known, kLookEvery);
    if (now.size() > known || feed.Complete() || feed.Cancelled()) break;
    std::lock_guard lock(owner.mutex_);
    if (owner.stopping_) break;
  }
  std::lock_guard lock(owner.mutex_);
  owner.scannerStarved_ = false;
  return now;
}

void TXMLScanAhead::Scan() {
  try {
    TQuietFeed quiet{*this};
    TXMLFeedScanner<TQuietFeed> scanner(quiet, classify_);
    for (bool more = true; more;) {
      TXMLEventBlock* block = nullptr;
      {
        std::unique_lock lock(mutex_);
        if (filled_ - taken_ == kBlocks || heldTextBytes_ > kTextBytes) {
          scannerWaits_ = true;
          scannerWoken_ = false;
          ++wakes_.scannerSleeps;
          // A reader that waits for more blocks takes those there are.
          if (readerWaits_) scanned_.notify_one();
          freed_.wait(lock, [&] { return stopping_ || RoomToScan(); });
          scannerWaits_ = false;
        }
        if (stopping_) break;
        block = &blocks_[filled_ % kBlocks];
      }
      block->Reset();
      more = scanner.Fill(*block, kBlockEvents);
      size_t texts = 0;
      for (const std::string& text : block->texts) texts += text.size();
      std::lock_guard lock(mutex_);
      textBytes_[filled_ % kBlocks] = texts;
      heldTextBytes_ += texts;
      ++filled_;
      if (readerWaits_ && (!more || filled_ - taken_ >= kBlocks / 2)) scanned_.notify_one();
    }
  } catch (...) {
    std::lock_guard lock(mutex_);
    error_ = std::current_exception();
  }
  std::lock_guard lock(mutex_);
  ended_ = true;
  scanned_.notify_one();
}

const TXMLEventBlock* TXMLScanAhead::Next() {
  std::unique_lock lock(mutex_);
  if (handed_) {
    handed_ = false;
    heldTextBytes_ -= textBytes_[taken_ % kBlocks];
    ++taken_;
    // One wake per sleep: the scanner runs only some time after it, and
    // every block taken meanwhile would wake it again (under Wine each
    // wake that finds a sleeper costs a round trip to the server).
    if (scannerWaits_ && !scannerWoken_ && RoomToScan()) {
      scannerWoken_ = true;
      ++wakes_.scannerWakes;
      freed_.notify_one();
    }
  }
  if (filled_ == taken_ && !ended_) {
    // The waiting work runs with the lock let go; whatever it does, the
    // flag is cleared under the lock.
    struct TWaiting {
      std::unique_lock<TLock>& lock;
      bool& flag;
      ~TWaiting() {
        if (!lock.owns_lock()) lock.lock();
        flag = false;
      }
    } waiting{lock, readerWaits_};
    readerWaits_ = true;
    feed_.WaitDoingWork(lock, scanned_, [&] {
      return ended_ ||
             (filled_ != taken_ && (filled_ - taken_ >= kBlocks / 2 || scannerStarved_ || scannerWaits_));
    });
  }
  if (filled_ != taken_) {
    handed_ = true;
    return &blocks_[taken_ % kBlocks];
  }
  if (error_) std::rethrow_exception(error_);
  return nullptr;
}

}  // namespace xml_scan

namespace {

void Parse(TTextFeed& feed, const TXMLTagStartEvent& onTagStart, const TXMLTagEndEvent& onTagEnd) {
  TCallbackHandler handler;
  TXMLTag root;
  root.OnTagStart.Refer(onTagStart);
  root.OnTagEnd.Refer(onTagEnd);
  ReadXMLElements(feed, handler, root);
}

}  // namespace

int FindCharFrom(int start, char ch, std::string_view text) {
  if (start < 1) start = 1;
  if (static_cast<size_t>(start) > text.size()) return 0;
  const size_t i = text.find(ch, static_cast<size_t>(start - 1));
  return i == std::string_view::npos ? 0 : static_cast<int>(i + 1);
}

void ParseXMLFeed(TTextFeed& feed, const TXMLTagStartEvent& onTagStart, const TXMLTagEndEvent& onTagEnd) {
  Parse(feed, onTagStart, onTagEnd);
}

void ParseXMLDocument(std::string_view document, const TXMLTagStartEvent& onTagStart,
                      const TXMLTagEndEvent& onTagEnd) {
  TTextFeed feed(document);
  ParseXMLFeed(feed, onTagStart, onTagEnd);
}

void ParseXMLStream(TStream& stream, const TXMLTagStartEvent& onTagStart, const TXMLTagEndEvent& onTagEnd) {
  // A memory stream is read where it lies.
  if (auto* memory = dynamic_cast<TMemoryStream*>(&stream)) {
    ParseXMLDocument(memory->View(), onTagStart, onTagEnd);
    return;
  }
  stream.SetPosition(0);
  std::string document;
  char buffer[65536];
  for (int64_t n; (n = stream.Read(buffer, sizeof buffer)) > 0;) document.append(buffer, static_cast<size_t>(n));
  ParseXMLDocument(document, onTagStart, onTagEnd);
}

}  // namespace qym
