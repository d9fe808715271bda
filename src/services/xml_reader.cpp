#include "services/xml_reader.h"

#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <deque>
#include <memory>
#include <vector>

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

struct Frame {
  TXMLTag tag;
  size_t open = 0;  // position of the element's "<"
};

// The scanning loops look at 16 bytes at a time: tags stand a few bytes
// apart, so a call per search would cost more than the search.
#if defined(__SSE2__)
inline unsigned ByteMask(__m128i bytes, char c) {
  return unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(c))));
}
#endif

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

// Where the bytes that matter to the scanner stand in one 64-byte chunk
// of the document, a bit per byte: each chunk is looked at once, however
// many tags it holds.
struct TChunkMasks {
  static constexpr size_t kNone = ~size_t(0);
  size_t start = kNone;  // the chunk's first byte
  uint64_t tagStart = 0;  // "<"
  uint64_t tagEnd = 0;    // ">", CR or LF
  uint64_t lineBreak = 0;  // CR or LF

  void Load(const char* s, size_t chunk, size_t size) {
    start = chunk;
    tagStart = tagEnd = lineBreak = 0;
#if defined(__SSE2__)
    if (chunk + 64 <= size) {
      for (unsigned k = 0; k < 4; ++k) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + chunk + 16 * k));
        const uint64_t breaks = ByteMask(v, '\r') | ByteMask(v, '\n');
        tagStart |= uint64_t(ByteMask(v, '<')) << (16 * k);
        tagEnd |= (uint64_t(ByteMask(v, '>')) | breaks) << (16 * k);
        lineBreak |= breaks << (16 * k);
      }
      return;
    }
#endif
    for (size_t i = chunk; i < size && i < chunk + 64; ++i) {
      const uint64_t bit = uint64_t(1) << (i - chunk);
      const char c = s[i];
      if (c == '<') tagStart |= bit;
      if (c == '>' || c == '\r' || c == '\n') tagEnd |= bit;
      if (c == '\r' || c == '\n') lineBreak |= bit;
    }
  }
};

// One tag as the scanner found it.
struct TXMLEvent {
  bool close = false;
  size_t lt = 0;  // position of the tag's "<"
  std::string_view name;
  std::string_view text;  // a closing tag's inner text
};

// Tags in document order, with the texts whose line breaks had to be
// rewritten (the events point into them; a deque never moves them).
struct TXMLEventBlock {
  std::vector<TXMLEvent> events;
  std::deque<std::string> texts;
  size_t used = 0;  // events in use; the rest keep their memory for reuse

  void Reset() {
    used = 0;
    texts.clear();
  }
  TXMLEvent& Add() {
    if (used == events.size()) events.emplace_back();
    return events[used++];
  }
};

// Tags are found a small batch ahead of their callbacks, which keeps the
// scanning loop tight while the batch stays in the cache.
constexpr size_t kBlockEvents = 256;

// Finds the tags of a document as its bytes arrive. It never raises for
// what it reads: every error is the caller's to find in the events.
class TXMLScanner {
 public:
  explicit TXMLScanner(TTextFeed& feed) : feed_(feed) {
    doc_ = feed_.Available();
  }

  // Adds up to `max` events to `block`; false once the document has no
  // more.
  bool Fill(TXMLEventBlock& block, size_t max) {
    for (size_t added = 0; added < max;) {
      const size_t lt = FindTagStart(p_);
      if (lt == doc_.size()) {
        p_ = lt;
        if (!More()) return false;
        continue;
      }
      size_t gt = lt + 1;
      for (;;) {
        gt = FindTagEnd(gt);
        if (gt < doc_.size() || !More()) break;
      }
      if (gt == doc_.size() || doc_[gt] != '>') {
        // No ">" on this line: the "<" is text.
        p_ = gt;
        continue;
      }
      const std::string_view tagText = doc_.substr(lt + 1, gt - lt - 1);
      TXMLEvent& event = block.Add();
      event.lt = lt;
      if (!tagText.empty() && tagText[0] == '/') {
        event.close = true;
        event.name = tagText.substr(1);
        const std::string_view raw = doc_.substr(bufStart_, lt - bufStart_);
        if (!breakSeen_ || PlainText(raw)) {
          event.text = raw;
        } else {
          block.texts.push_back(NormalizeLineBreaks(raw));
          event.text = block.texts.back();
        }
      } else {
        event.close = false;
        event.name = OpeningName(lt, tagText);
      }
      bufStart_ = p_ = gt + 1;
      breakSeen_ = false;
      ++added;
    }
    return true;
  }

 private:
  // Waits for more of the document; false when none comes.
  bool More() {
    const size_t known = doc_.size();
    doc_ = feed_.WaitBeyond(known);
    masks_.start = TChunkMasks::kNone;  // a chunk cut short may have grown
    return doc_.size() > known;
  }

  const TChunkMasks& MasksAt(size_t chunk) {
    if (masks_.start != chunk) masks_.Load(doc_.data(), chunk, doc_.size());
    return masks_;
  }

  // The first "<" at or after `from`, or the size; notes a CR or LF
  // before it.
  size_t FindTagStart(size_t from) {
    for (size_t i = from; i < doc_.size();) {
      const size_t chunk = i & ~size_t(63);
      const TChunkMasks& m = MasksAt(chunk);
      const uint64_t ahead = ~uint64_t(0) << (i - chunk);
      const uint64_t lt = m.tagStart & ahead;
      const uint64_t breaks = m.lineBreak & ahead;
      if (lt) {
        const unsigned at = unsigned(__builtin_ctzll(lt));
        if (breaks & ((uint64_t(1) << at) - 1)) breakSeen_ = true;
        return chunk + at;
      }
      if (breaks) breakSeen_ = true;
      i = chunk + 64;
    }
    return doc_.size();
  }

  // The first ">", CR or LF at or after `from`, or the size.
  size_t FindTagEnd(size_t from) {
    for (size_t i = from; i < doc_.size();) {
      const size_t chunk = i & ~size_t(63);
      const uint64_t hits = MasksAt(chunk).tagEnd & (~uint64_t(0) << (i - chunk));
      if (hits) return chunk + unsigned(__builtin_ctzll(hits));
      i = chunk + 64;
    }
    return doc_.size();
  }

  // Where the first line ends (the document's end while it has no line
  // break yet).
  size_t FirstLineEnd() {
    if (firstLineEnd_ == std::string_view::npos) {
      // Searched once over each byte, however long the first line is.
      const size_t at = doc_.find_first_of("\r\n", firstLineSearched_);
      firstLineSearched_ = doc_.size();
      if (at == std::string_view::npos) return doc_.size();
      firstLineEnd_ = at;
    }
    return firstLineEnd_;
  }

  std::string_view OpeningName(size_t lt, std::string_view tagText) {
    const size_t firstEnd = FirstLineEnd();
    if (lt < firstEnd) return tagText.find("?xml") != std::string_view::npos ? "xml" : tagText;
    // Documents of older versions carry an attribute on the second line's
    // opening tag of "phrases"; it is dropped.
    constexpr std::string_view kOldPhrases = "phrases shortcut=";
    if (tagText.substr(0, kOldPhrases.size()) == kOldPhrases) {
      size_t secondStart = firstEnd + 1;
      if (doc_[firstEnd] == '\r' && secondStart < doc_.size() && doc_[secondStart] == '\n') ++secondStart;
      if (lt >= secondStart && doc_.substr(secondStart, lt - secondStart).find_first_of("\r\n") == std::string_view::npos)
        return tagText.substr(0, 7);
    }
    return tagText;
  }

  TTextFeed& feed_;
  std::string_view doc_;
  size_t p_ = 0;         // where the next "<" is searched
  size_t bufStart_ = 0;  // the text not yet taken by a tag starts here
  bool breakSeen_ = false;  // a CR or LF lies in that text
  TChunkMasks masks_;
  size_t firstLineEnd_ = std::string_view::npos;
  size_t firstLineSearched_ = 0;
};

// Hands the scanned tags to the callbacks: checks the nesting, keeps the
// open elements and their callbacks.
class TXMLDispatcher {
 public:
  TXMLDispatcher(TTextFeed& feed, const TXMLTagStartEvent& onTagStart, const TXMLTagEndEvent& onTagEnd)
      : feed_(feed) {
    // Room for the deepest document allowed: the frames never move.
    frames_.reserve(static_cast<size_t>(kMaxXMLDepth) + 2);
    frames_.emplace_back();
    frames_.back().tag.OnTagStart.Refer(onTagStart);
    frames_.back().tag.OnTagEnd.Refer(onTagEnd);
  }

  // False once the outermost element has closed: the rest is not read.
  bool Dispatch(TXMLEventBlock& block) {
    for (size_t i = 0; i < block.used; ++i) {
      TXMLEvent& event = block.events[i];
      if (event.close ? !Close(event) : (Open(event), false)) return false;
    }
    return true;
  }

  // The document has ended: the innermost open element other than the
  // never-closing declaration is missing its closing tag.
  void End() {
    for (size_t i = frames_.size(); i-- > 1;) {
      if (frames_[i].tag.Name == "xml") continue;
      const auto [line, column] = Position(frames_[i].open);
      throw EXMLParseError(Format("XML Parsing Error: no element found.\rExpected: </%s>\rLine: %d\rColumn: %d",
                                  {std::string(frames_[i].tag.Name), std::to_string(line), std::to_string(column)}),
                           line, column);
    }
  }

 private:
  std::pair<int, int> Position(size_t pos) {
    LineCounter lines(feed_.Available());
    return lines.At(pos);
  }

  void Open(TXMLEvent& event) {
    if (frames_.size() > static_cast<size_t>(kMaxXMLDepth)) {
      const auto [line, column] = Position(event.lt);
      throw EXMLParseError(Format("XML Parsing Error: elements nested too deeply.\rLimit: %d\rLine: %d\rColumn: %d",
                                  {std::to_string(kMaxXMLDepth), std::to_string(line), std::to_string(column)}),
                           line, column);
    }
    const TXMLTag& parent = frames_.back().tag;
    Frame& child = frames_.emplace_back();
    child.open = event.lt;
    child.tag.Name = event.name;
    child.tag.OnTagStart.Refer(parent.OnTagStart.Get());
    child.tag.OnTagEnd.Refer(parent.OnTagEnd.Get());
    // The parent's handler gets the child; it may change the child's
    // callbacks but cannot open elements, so the reference stays valid.
    const TXMLTagStartEvent& start = parent.OnTagStart.Get();
    if (start) start(child.tag);
  }

  bool Close(TXMLEvent& event) {
    Frame& top = frames_.back();
    if (event.name != top.tag.Name) {
      const auto [line, column] = Position(event.lt);
      throw EXMLParseError(
          Format("XML Parsing Error: mismatched tag.\rExpected: </%s>\rFound: </%s>\rLine: %d\rColumn: %d",
                 {std::string(top.tag.Name), std::string(event.name), std::to_string(line), std::to_string(column)}),
          line, column);
    }
    top.tag.Text = event.text;
    if (const TXMLTagEndEvent& end = top.tag.OnTagEnd.Get()) {
      try {
        end(event.name, top.tag.Text);
      } catch (const std::exception& e) {
        ReportEndError(event.name, top.open, e.what());
      } catch (...) {
        ReportEndError(event.name, top.open, "unknown error");
      }
    }
    frames_.pop_back();
    return !frames_.empty();  // the outermost element itself was closed
  }

  void ReportEndError(std::string_view name, size_t pos, const char* what) {
    try {
      const auto [line, column] = Position(pos);
      Logger().Log(u"XML: the value of <" + Widen(name) + u"> at line " + Widen(std::to_string(line)) +
                       u", column " + Widen(std::to_string(column)) + u" was not read: " + UTF8ToWideString(what),
                   false, lcExceptions);
    } catch (...) {
    }
  }

  TTextFeed& feed_;
  // A child refers to the callbacks of its parent frame: the frames must
  // stay where they are while others are added and removed (the room is
  // made once for the deepest nesting allowed).
  std::vector<Frame> frames_;
};

void Parse(TTextFeed& feed, const TXMLTagStartEvent& onTagStart, const TXMLTagEndEvent& onTagEnd) {
  TXMLDispatcher dispatcher(feed, onTagStart, onTagEnd);
  TXMLScanner scanner(feed);
  TXMLEventBlock block;
  for (bool more = true; more;) {
    more = scanner.Fill(block, kBlockEvents);
    if (!dispatcher.Dispatch(block)) return;
    block.Reset();
  }
  dispatcher.End();
}

}  // namespace

int FindCharFrom(int start, char ch, std::string_view text) {
  if (start < 1) start = 1;
  if (static_cast<size_t>(start) > text.size()) return 0;
  const size_t i = text.find(ch, static_cast<size_t>(start - 1));
  return i == std::string_view::npos ? 0 : static_cast<int>(i + 1);
}

void ParseXMLFeed(TTextFeed& feed, const TXMLTagStartEvent& onTagStart, const TXMLTagEndEvent& onTagEnd) {
  try {
    Parse(feed, onTagStart, onTagEnd);
  } catch (const EXMLParseError&) {
    // A document cut short by a failing producer: its cause is the error.
    feed.WaitComplete();
    throw;
  }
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
