// The tag reader's machinery: the scanner that finds the tags of a
// document as its bytes arrive, and the element reader that checks their
// nesting and hands each element to a handler. The callback interface of
// xml_reader.h is one handler; a document reader that knows its elements
// can be another and keep its own small state per open element.
//
// A handler has a type `Frame` (what it keeps per open element; it must be
// default-constructible) and two members:
//   void Open(Frame& parent, Frame& child, std::string_view name);
//     a new element; an exception ends the reading and reaches the caller;
//   void Close(Frame& frame, std::string_view name, std::string_view text);
//     the element closed with its inner text; an exception is logged and
//     the reading goes on.
// The frame of the document itself is the first parent. Frames never move
// while the document is read, so a frame may refer to its parent's.
#pragma once

#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <deque>
#include <exception>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/text_feed.h"

namespace qym {

// Elements open at one time; a deeper document is refused, so a crafted
// file cannot exhaust the reader.
inline constexpr int kMaxXMLDepth = 1000;

namespace xml_scan {

// Whether every line break of an inner text is CR LF already.
bool PlainText(std::string_view text);
// The inner text with every line break as CR LF.
std::string NormalizeLineBreaks(std::string_view text);

// The reader's errors, with line and column found in `doc`.
[[noreturn]] void RaiseUnclosed(std::string_view doc, std::string_view name, size_t pos);
[[noreturn]] void RaiseTooDeep(std::string_view doc, size_t pos);
[[noreturn]] void RaiseMismatch(std::string_view doc, std::string_view expected, std::string_view found,
                                size_t pos);
// Logs a value whose handler failed; never raises.
void ReportCloseError(std::string_view doc, std::string_view name, size_t pos, const char* what) noexcept;

#if defined(__SSE2__)
inline unsigned ByteMask(__m128i bytes, char c) {
  return unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(c))));
}
#endif

// Where the bytes that matter to the scanner stand in one 64-byte chunk
// of the document, a bit per byte: each chunk is looked at once, however
// many tags it holds.
struct TChunkMasks {
  static constexpr size_t kNone = ~size_t(0);
  size_t start = kNone;     // the chunk's first byte
  uint64_t tagStart = 0;    // "<"
  uint64_t tagEnd = 0;      // ">", CR or LF
  uint64_t lineBreak = 0;   // CR or LF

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

// Tags are found a small batch ahead of their handlers, which keeps the
// scanning loop tight while the batch stays in the cache.
inline constexpr size_t kBlockEvents = 256;

// Finds the tags of a document as its bytes arrive. It never raises for
// what it reads: every error is the caller's to find in the events.
class TXMLScanner {
 public:
  explicit TXMLScanner(TTextFeed& feed) : feed_(feed) { doc_ = feed_.Available(); }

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
    if (tagText.size() >= kOldPhrases.size() && tagText.substr(0, kOldPhrases.size()) == kOldPhrases) {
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

// Hands the scanned tags to a handler: checks the nesting and keeps the
// open elements with the handler's frames.
template <class Handler>
class TXMLElementReader {
 public:
  using HandlerFrame = typename Handler::Frame;

  TXMLElementReader(TTextFeed& feed, Handler& handler, HandlerFrame root) : feed_(feed), handler_(handler) {
    // Room for the deepest document allowed: the frames never move.
    frames_.reserve(static_cast<size_t>(kMaxXMLDepth) + 2);
    frames_.emplace_back().data = std::move(root);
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
      if (frames_[i].name == "xml") continue;
      RaiseUnclosed(feed_.Available(), frames_[i].name, frames_[i].open);
    }
  }

 private:
  struct Frame {
    HandlerFrame data;
    std::string_view name;
    size_t open = 0;  // position of the element's "<"
  };

  void Open(const TXMLEvent& event) {
    if (frames_.size() > static_cast<size_t>(kMaxXMLDepth)) RaiseTooDeep(feed_.Available(), event.lt);
    Frame& parent = frames_.back();
    Frame& child = frames_.emplace_back();
    child.open = event.lt;
    child.name = event.name;
    // The handler cannot open elements, so `parent` stays valid.
    handler_.Open(parent.data, child.data, event.name);
  }

  bool Close(const TXMLEvent& event) {
    Frame& top = frames_.back();
    if (event.name != top.name) RaiseMismatch(feed_.Available(), top.name, event.name, event.lt);
    try {
      handler_.Close(top.data, event.name, event.text);
    } catch (const std::exception& e) {
      ReportCloseError(feed_.Available(), event.name, top.open, e.what());
    } catch (...) {
      ReportCloseError(feed_.Available(), event.name, top.open, "unknown error");
    }
    frames_.pop_back();
    return !frames_.empty();  // false after a stray closing tag at the top
  }

  TTextFeed& feed_;
  Handler& handler_;
  std::vector<Frame> frames_;
};

}  // namespace xml_scan

}  // namespace qym
