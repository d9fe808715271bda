// The tag reader's machinery: the scanner that finds the tags of a
// document as its bytes arrive, and the element reader that checks their
// nesting and hands each element to a handler. The callback interface of
// xml_reader.h is one handler; a document reader that knows its elements
// can be another and keep its own small state per open element.
//
// A handler has a type `Frame` (what it keeps per open element; it must be
// default-constructible) and two members:
//   void Open(Frame& parent, Frame& child, std::string_view name);
//     a new element; an exception ends the reading and reaches the caller
//     (TRefusedTag as the parse error of a refused tag);
//   void Close(Frame& frame, std::string_view name, std::string_view text);
//     the element closed with its inner text; an exception is logged and
//     the reading goes on;
// and may have
//   void Progress();
//     called after each block of elements (kBlockEvents at most).
// The frame of the document itself is the first parent. Frames never move
// while the document is read, so a frame may refer to its parent's.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <array>
#include <concepts>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/job_thread.h"
#include "base/text_feed.h"
#include "base/thread_sync.h"

namespace qym {

// Elements open at one time; a deeper document is refused, so a crafted
// file cannot exhaust the reader.
inline constexpr int kMaxXMLDepth = 1000;
// The longest tag (the bytes from its "<" to its ">"): the documents' tags
// are short names; a longer one is refused where it passes this length.
inline constexpr size_t kMaxXMLTag = 256;
// The longest inner text of an element: a longer one is refused, so that
// no value the reader hands on makes its reader hold more than 256 MB.
inline constexpr size_t kMaxXMLText = size_t(128) << 20;

namespace xml_scan {

// Whether every line break of an inner text is CR LF already.
bool PlainText(std::string_view text);
// The inner text with every line break as CR LF.
std::string NormalizeLineBreaks(std::string_view text);

// At most the first 64 bytes of `text` (whole UTF-8 characters), followed
// by "..." when it was cut: what an error quotes of a document.
std::string Excerpt(std::string_view text);

// The reader's errors, with line and column found in `doc`; the names they
// quote are cut to an excerpt.
[[noreturn]] void RaiseUnclosed(std::string_view doc, std::string_view name, size_t pos);
[[noreturn]] void RaiseTooDeep(std::string_view doc, size_t pos);
[[noreturn]] void RaiseMismatch(std::string_view doc, std::string_view expected, std::string_view found,
                                size_t pos);
// A tag that carries attributes, or is longer than kMaxXMLTag.
[[noreturn]] void RaiseTagRefused(std::string_view doc, std::string_view tag, size_t pos);
// An inner text longer than kMaxXMLText.
[[noreturn]] void RaiseTextTooLong(std::string_view doc, std::string_view name, size_t pos);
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
  uint64_t starts = 0;  // "<"
  uint64_t stops = 0;   // ">", CR or LF: what ends a tag's line

  // The first `n` (at most 64) bytes at `s`.
  static TChunkMasks Part(const char* s, size_t n) {
    TChunkMasks m;
    for (size_t i = 0; i < n; ++i) {
      const uint64_t bit = uint64_t(1) << i;
      const char c = s[i];
      if (c == '<') m.starts |= bit;
      if (c == '>' || c == '\r' || c == '\n') m.stops |= bit;
    }
    return m;
  }

#if defined(__SSE2__)
  [[gnu::always_inline]] static void Sixteen(const char* s, unsigned& starts, unsigned& stops) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
    starts = ByteMask(v, '<');
    const __m128i gt = _mm_cmpeq_epi8(v, _mm_set1_epi8('>'));
    const __m128i cr = _mm_cmpeq_epi8(v, _mm_set1_epi8('\r'));
    const __m128i lf = _mm_cmpeq_epi8(v, _mm_set1_epi8('\n'));
    stops = unsigned(_mm_movemask_epi8(_mm_or_si128(gt, _mm_or_si128(cr, lf))));
  }
#endif

  // The 64 bytes at `s`.
  [[gnu::always_inline]] static TChunkMasks Full(const char* s) {
#if defined(__SSE2__)
    unsigned a0, b0, a1, b1, a2, b2, a3, b3;
    Sixteen(s, a0, b0);
    Sixteen(s + 16, a1, b1);
    Sixteen(s + 32, a2, b2);
    Sixteen(s + 48, a3, b3);
    TChunkMasks m;
    m.starts = uint64_t(a0 | (a1 << 16)) | (uint64_t(a2 | (a3 << 16)) << 32);
    m.stops = uint64_t(b0 | (b1 << 16)) | (uint64_t(b2 | (b3 << 16)) << 32);
    return m;
#else
    return Part(s, 64);
#endif
  }

  // The chunk at `chunk` of `doc`, as far as it goes.
  static TChunkMasks At(std::string_view doc, size_t chunk) {
    return chunk + 64 <= doc.size() ? Full(doc.data() + chunk) : Part(doc.data() + chunk, doc.size() - chunk);
  }
};

// Classifies an opening tag's name for the handler (see TXMLElementReader):
// the scanner stores the answer with the tag, so that a handler that knows
// its names never reads them again.
using TNameClassifier = uint8_t (*)(std::string_view name);

struct TXMLEventBlock;

// One tag as the scanner found it: where it stands in the document, whose
// bytes never move, and the sizes of its name and inner text there. Small,
// since the scanning thread writes a great many and the reading thread
// reads them all. An element that holds only text ("<name>text</name>",
// most elements of a phrase document) is one event of both its tags.
struct TXMLEvent {
  static constexpr uint8_t kClose = 1;        // a closing tag
  static constexpr uint8_t kRewritten = 2;    // its text is one of the block's rewritten texts
  static constexpr uint8_t kDeclaration = 4;  // the XML declaration, named "xml"
  static constexpr uint8_t kLeaf = 8;         // an opening tag and the closing tag right after it

  size_t lt = 0;  // position of the (opening) tag's "<"
  // A closing tag's inner text, which ends at the "<": its length (at most
  // kMaxXMLText + 1, which stands for any longer one), or with kRewritten
  // its index in the block's texts. A leaf's text starts after its opening
  // tag and is never rewritten nor longer than kMaxXMLText.
  uint32_t text = 0;
  uint16_t nameSize = 0;
  uint8_t flags = 0;
  uint8_t id = 0;  // the classifier's answer for an opening tag (0 without one)

  bool IsClose() const { return flags & kClose; }
  bool IsLeaf() const { return flags & kLeaf; }
  // The tag's name in the document that starts at `doc`.
  std::string_view Name(const char* doc) const {
    if (__builtin_expect(flags & kDeclaration, 0)) return "xml";
    return {doc + lt + 1 + (flags & kClose), nameSize};
  }
  // Where a leaf's closing tag starts.
  size_t LeafCloseAt() const { return lt + nameSize + 2 + text; }
  // A closing tag's inner text (one longer than kMaxXMLText as its last
  // kMaxXMLText + 1 bytes).
  std::string_view Text(const char* doc, const TXMLEventBlock& block) const;
};
static_assert(sizeof(TXMLEvent) == 16 || sizeof(size_t) != 8);

// Tags in document order, with the texts whose line breaks had to be
// rewritten (the events refer to them; a deque never moves them).
struct TXMLEventBlock {
  std::vector<TXMLEvent> events;
  std::deque<std::string> texts;
  size_t used = 0;  // events in use; the rest keep their memory for reuse

  void Reset() {
    used = 0;
    if (!texts.empty()) texts.clear();
  }
  // Room for `count` events after those in use; the caller adds to
  // `used` what it filled.
  TXMLEvent* Room(size_t count) {
    if (events.size() < used + count) events.resize(used + count);
    return events.data() + used;
  }
};

inline std::string_view TXMLEvent::Text(const char* doc, const TXMLEventBlock& block) const {
  if (__builtin_expect(flags & kRewritten, 0)) return block.texts[text];
  if (flags & kLeaf) return {doc + lt + nameSize + 2, text};
  return {doc + lt - text, text};
}

// Whether two tag names are the same: short names are compared a word
// at a time, never reading past either.
inline bool SameName(std::string_view a, std::string_view b) {
  const size_t n = a.size();
  if (n != b.size()) return false;
  const char* p = a.data();
  const char* q = b.data();
  if (n >= 8) {
    uint64_t x, y;
    for (size_t i = 0; i + 8 < n; i += 8) {
      std::memcpy(&x, p + i, 8);
      std::memcpy(&y, q + i, 8);
      if (x != y) return false;
    }
    std::memcpy(&x, p + n - 8, 8);
    std::memcpy(&y, q + n - 8, 8);
    return x == y;
  }
  if (n >= 4) {
    uint32_t x0, y0, x1, y1;
    std::memcpy(&x0, p, 4);
    std::memcpy(&y0, q, 4);
    std::memcpy(&x1, p + n - 4, 4);
    std::memcpy(&y1, q + n - 4, 4);
    return x0 == y0 && x1 == y1;
  }
  for (size_t i = 0; i < n; ++i) {
    if (p[i] != q[i]) return false;
  }
  return true;
}

// Tags are found a small batch ahead of their handlers, which keeps the
// scanning loop tight while the batch stays in the cache.
inline constexpr size_t kBlockEvents = 256;

// Finds the tags of a document as its bytes arrive from `Feed` (a
// TTextFeed: `Available()` and `WaitBeyond(known)`, whose bytes never
// move). It never raises for what it reads: every error is the caller's
// to find in the events.
//
// The scanner walks the bit masks of one chunk at a time: the bits before
// where it stands are cleared as tags are taken, and a tag's ">" is the
// next stop after its "<" in the same masks. Only a tag that runs past
// its chunk, and a chunk that has not fully arrived, take the slower way.
template <class Feed>
class TXMLFeedScanner {
 public:
  // With `classify`, each opening tag's event carries its answer.
  explicit TXMLFeedScanner(Feed& feed, TNameClassifier classify = nullptr) : feed_(feed), classify_(classify) {
    doc_ = feed_.Available();
    Load(0, 0);
  }

  // Adds up to `max` events to `block`; false once the document has no
  // more.
  bool Fill(TXMLEventBlock& block, size_t max) {
    if (ended_) return false;
    TXMLEvent* const first = block.Room(max);
    TXMLEvent* const last = first + max;
    TXMLEvent* out = first;
    // The state lives in locals while tags are taken; the slower ways work
    // on the members.
    size_t chunk, size, textStart;
    uint64_t starts, stops;
    const char* d;
    bool stopSeen;
    const auto save = [&] {
      chunk_ = chunk;
      starts_ = starts;
      stops_ = stops;
      textStart_ = textStart;
      stopSeen_ = stopSeen;
    };
    const auto restore = [&] {
      chunk = chunk_;
      starts = starts_;
      stops = stops_;
      textStart = textStart_;
      stopSeen = stopSeen_;
      d = doc_.data();
      size = doc_.size();
    };
    restore();
    while (out != last) {
      if (!starts) {
        stopSeen |= stops != 0;
        if (__builtin_expect(chunk + 128 <= size, 1)) {
          chunk += 64;
          const TChunkMasks m = TChunkMasks::Full(d + chunk);
          starts = m.starts;
          stops = m.stops;
          continue;
        }
        save();
        const bool more = NextChunk();
        restore();
        if (!more) break;
        continue;
      }
      const uint64_t upToStart = starts ^ (starts - 1);  // the bits up to the first "<"
      stopSeen |= (stops & upToStart) != 0;
      const size_t lt = chunk + unsigned(__builtin_ctzll(starts));
      uint64_t tagStops = stops & ~upToStart;
      if (__builtin_expect(!tagStops, 0) && chunk + 128 <= size) {
        // The tag goes on into the next chunk, which is all there.
        chunk += 64;
        const TChunkMasks m = TChunkMasks::Full(d + chunk);
        starts = m.starts;
        stops = tagStops = m.stops;
      }
      size_t gt;
      if (__builtin_expect(tagStops != 0, 1)) {
        gt = chunk + unsigned(__builtin_ctzll(tagStops));
        const uint64_t after = ~(tagStops ^ (tagStops - 1));
        starts &= after;
        stops &= after;
      } else {
        // The tag goes on past what has arrived, or past a whole chunk.
        save();
        gt = FindTagEnd(lt);
        restore();
        if (gt == std::string_view::npos) break;
        if (__builtin_expect(gt == kOverlong, 0)) {
          // No tag of the format is this long: handed on as far as it is
          // allowed to go (its reader refuses it there), and the scanning
          // ends.
          TXMLEvent& event = *out++;
          event.flags = 0;
          event.lt = lt;
          event.nameSize = uint16_t(kMaxXMLTag);
          event.id = 0;
          ended_ = true;
          break;
        }
      }
      if (__builtin_expect(d[gt] != '>', 0)) {
        // No ">" on this line: the "<" is text, up to the line break.
        stopSeen = true;
        continue;
      }
      const char* const name = d + lt + 1;
      const size_t length = gt - lt - 1;  // below kMaxXMLTag
      if (*name == '/' && out != first && LeafCloses(out[-1], d, lt, textStart, length - 1, stopSeen)) {
        // The closing tag of the element just opened, with plain text
        // between: both are the one event.
        TXMLEvent& leaf = out[-1];
        leaf.flags = TXMLEvent::kLeaf;
        leaf.text = uint32_t(lt - textStart);
        textStart = gt + 1;
        stopSeen = false;
        continue;
      }
      TXMLEvent& event = *out++;
      event.lt = lt;
      if (*name == '/') {  // a byte of the tag or its ">"
        event.flags = TXMLEvent::kClose;
        event.nameSize = uint16_t(length - 1);
        const size_t textSize = lt - textStart;
        // A container's text is mostly the line break after its last child.
        const bool plain = !stopSeen || (textSize == 2 && d[textStart] == '\r' && d[textStart + 1] == '\n');
        if (__builtin_expect(plain, 1))
          event.text = uint32_t(std::min(textSize, kMaxXMLText + 1));
        else
          Text(block, std::string_view(d + textStart, textSize), event);
      } else {
        std::string_view tagName(name, length);
        event.flags = 0;
        if (__builtin_expect(nameChecks_, 0)) {
          tagName = OpeningName(lt, tagName);
          if (tagName.data() != name) event.flags = TXMLEvent::kDeclaration;
        }
        event.nameSize = uint16_t(tagName.size());
        event.id = classify_ ? classify_(tagName) : 0;
      }
      textStart = gt + 1;
      stopSeen = false;
    }
    save();
    block.used += size_t(out - first);
    return !ended_;
  }

 private:
  // Waits for more of the document; false when none comes.
  bool More() {
    const size_t known = doc_.size();
    doc_ = feed_.WaitBeyond(known);
    return doc_.size() > known;
  }

  // Takes the masks of the chunk at `chunk` from the document as it is
  // now, from `from` on.
  void Load(size_t chunk, size_t from) {
    chunk_ = chunk;
    const TChunkMasks m = TChunkMasks::At(doc_, chunk);
    const uint64_t ahead = ~uint64_t(0) << (from - chunk);
    starts_ = m.starts & ahead;
    stops_ = m.stops & ahead;
  }

  // Every "<" of the masks is taken and the next chunk is not all there:
  // loads what there is past the masks, waiting for it when needed; false
  // once the document has ended.
  [[gnu::noinline]] bool NextChunk() {
    const size_t from = std::min(chunk_ + 64, doc_.size());
    while (from >= doc_.size()) {
      if (!More()) {
        ended_ = true;
        return false;
      }
    }
    Load(from & ~size_t(63), from);
    return true;
  }

  // The stop of a tag whose "<" (at `lt`) is the last in the masks,
  // searched past them as the document arrives; the masks are loaded past
  // it. npos when the document ends on the "<"'s line (the "<" is text and
  // no tag follows); kOverlong when no stop comes within kMaxXMLTag bytes
  // of the "<", which is then not searched further.
  [[gnu::noinline]] size_t FindTagEnd(size_t lt) {
    size_t from = std::min(chunk_ + 64, doc_.size());
    for (;;) {
      for (const size_t size = doc_.size(); from < size;) {
        if (from > lt + kMaxXMLTag) return kOverlong;
        const size_t chunk = from & ~size_t(63);
        const uint64_t hits = TChunkMasks::At(doc_, chunk).stops & (~uint64_t(0) << (from - chunk));
        if (hits) {
          const size_t stop = chunk + unsigned(__builtin_ctzll(hits));
          if (stop > lt + kMaxXMLTag) return kOverlong;
          if (stop + 1 == chunk + 64) {
            chunk_ = chunk;
            starts_ = stops_ = 0;  // nothing of the chunk is left
          } else {
            Load(chunk, stop + 1);
          }
          return stop;
        }
        from = std::min(chunk + 64, size);
      }
      if (!More()) {
        ended_ = true;
        return std::string_view::npos;
      }
    }
  }

  // Whether the closing tag at `lt` (its name `nameSize` bytes) closes the
  // element `open` opened right before it, with text between that needs no
  // rewriting (its line breaks are CR LF) and is not too long: an opening
  // tag's event as the scanner made it, whose ">" stands right before the
  // text, and the same name.
  [[gnu::always_inline]] static bool LeafCloses(const TXMLEvent& open, const char* d, size_t lt, size_t textStart,
                                                size_t nameSize, bool stopSeen) {
    return open.flags == 0 && open.nameSize == nameSize && open.lt + nameSize + 2 == textStart &&
           lt - textStart <= kMaxXMLText &&
           SameName(std::string_view(d + open.lt + 1, nameSize), std::string_view(d + lt + 2, nameSize)) &&
           (!stopSeen || PlainText(std::string_view(d + textStart, lt - textStart)));
  }

  // A closing tag's text that holds a ">", CR or LF: taken as it stands
  // when its line breaks are CR LF, else rewritten (unless it is too long
  // to be read at all).
  [[gnu::noinline]] static void Text(TXMLEventBlock& block, std::string_view raw, TXMLEvent& event) {
    if (raw.size() > kMaxXMLText || PlainText(raw)) {
      event.text = uint32_t(std::min(raw.size(), kMaxXMLText + 1));
      return;
    }
    event.flags |= TXMLEvent::kRewritten;
    event.text = uint32_t(block.texts.size());
    block.texts.emplace_back(NormalizeLineBreaks(raw));
  }

  // Where the line from `start` ends (the document's end while it has no
  // line break yet); `end` keeps it once found, `searched` how far it was
  // looked for, so each byte is searched once.
  size_t LineEnd(size_t start, size_t& end, size_t& searched) {
    if (end == std::string_view::npos) {
      const size_t at = doc_.find_first_of("\r\n", std::max(start, searched));
      searched = doc_.size();
      if (at == std::string_view::npos) return doc_.size();
      end = at;
    }
    return end;
  }

  // The name of an opening tag on the first two lines.
  [[gnu::noinline]] std::string_view OpeningName(size_t lt, std::string_view tagText) {
    const size_t firstEnd = LineEnd(0, firstLineEnd_, firstSearched_);
    if (lt < firstEnd) return tagText.find("?xml") != std::string_view::npos ? "xml" : tagText;
    // The tag is complete, so the byte after the first line break is there.
    size_t secondStart = firstEnd + 1;
    if (doc_[firstEnd] == '\r' && doc_[secondStart] == '\n') ++secondStart;
    if (lt > LineEnd(secondStart, secondLineEnd_, secondSearched_)) {
      // Past the second line: names are taken as they stand from now on.
      nameChecks_ = false;
      return tagText;
    }
    // Documents of older versions carry an attribute on the second line's
    // opening tag of "phrases"; it is dropped.
    constexpr std::string_view kOldPhrases = "phrases shortcut=";
    if (tagText.substr(0, kOldPhrases.size()) == kOldPhrases) return tagText.substr(0, 7);
    return tagText;
  }

  static constexpr size_t kOverlong = std::string_view::npos - 1;

  Feed& feed_;
  const TNameClassifier classify_;
  std::string_view doc_;
  size_t chunk_ = 0;   // the chunk the masks are of
  uint64_t starts_ = 0, stops_ = 0;  // its bits from where the scanner stands on
  size_t textStart_ = 0;   // the text not yet taken by a tag starts here
  bool stopSeen_ = false;  // a ">", CR or LF lies in that text
  bool ended_ = false;
  bool nameChecks_ = true;  // a tag may still be on the first two lines
  size_t firstLineEnd_ = std::string_view::npos, firstSearched_ = 0;
  size_t secondLineEnd_ = std::string_view::npos, secondSearched_ = 0;
};

using TXMLScanner = TXMLFeedScanner<TTextFeed>;

// The tags of a large document found on a thread of their own, some
// blocks ahead of the thread that hands them to a handler: that thread
// then only takes them, and waits only when the scanning falls behind the
// document's arrival. While it waits it runs the feed's waiting work (a
// window thread keeps answering); the scanning thread never does. Blocks
// come in document order; the scanner raises nothing for what it reads, so
// every error of the document is found where it would be without it, and
// an error of the scanning thread itself (memory) is raised after the
// blocks it filled before it.
class TXMLScanAhead {
 public:
  explicit TXMLScanAhead(TTextFeed& feed, TNameClassifier classify = nullptr);
  // Stops the scanning thread: it ends at most after the block it fills.
  ~TXMLScanAhead();
  TXMLScanAhead(const TXMLScanAhead&) = delete;
  TXMLScanAhead& operator=(const TXMLScanAhead&) = delete;

  // The next block of tags, valid until the next call; null once the
  // document has no more.
  const TXMLEventBlock* Next();

  // How often the scanner slept for free blocks, and how often the reader
  // woke it: once per sleep at most.
  struct TWakes {
    size_t scannerSleeps = 0;
    size_t scannerWakes = 0;
  };
  TWakes Wakes() {
    std::lock_guard lock(mutex_);
    return wakes_;
  }

 private:
  // The feed as the scanning thread sees it: its waits do no waiting
  // work, and end when the reading stops.
  struct TQuietFeed {
    TXMLScanAhead& owner;
    std::string_view Available() const { return owner.feed_.Available(); }
    std::string_view WaitBeyond(size_t known);
  };

  void Scan();
  // Whether a scanner that waits may go on: half the blocks are free and
  // the rewritten texts are within their bytes.
  bool RoomToScan() const { return filled_ - taken_ <= kBlocks / 2 && heldTextBytes_ <= kTextBytes; }

  // Blocks filled but not yet handed on. The scanner sleeps when all are
  // (or their rewritten texts are too many bytes) and the reader wakes it
  // when half are free; the reader sleeps until half are filled, or the
  // scanner waits for bytes or room, or it has ended: so each side sleeps
  // and wakes once per many blocks.
  static constexpr size_t kBlocks = 128;
  // The texts rewritten for their line breaks that the filled blocks may
  // hold together: past it the scanner waits as when all blocks are filled,
  // so a document of such texts is never held twice over.
  static constexpr size_t kTextBytes = size_t(4) << 20;

  TTextFeed& feed_;
  const TNameClassifier classify_;
  std::array<TXMLEventBlock, kBlocks> blocks_;
  TLock mutex_;
  TCondition scanned_, freed_;
  size_t filled_ = 0;  // blocks filled since the start
  size_t taken_ = 0;   // blocks the reader is done with
  std::array<size_t, kBlocks> textBytes_{};  // each block's rewritten texts
  size_t heldTextBytes_ = 0;    // those of the blocks not yet done with
  bool handed_ = false;         // the reader holds block taken_
  bool ended_ = false;          // filled_ is final
  bool stopping_ = false;       // the reader wants no more
  bool scannerWaits_ = false;   // for free blocks
  bool scannerWoken_ = false;   // and the reader has woken it
  bool scannerStarved_ = false; // waiting for the document's bytes
  bool readerWaits_ = false;
  TWakes wakes_;
  std::exception_ptr error_;
  TJobThread thread_;
};

// A document of at least this many bytes is scanned ahead on a thread of
// its own; a smaller one where it is read.
extern const size_t kScanAheadBytes;

// A tag's name as the format has them: no attributes (nothing after a
// blank or a tab) and shorter than kMaxXMLTag. Handlers ask it of names
// they do not know (a known name is plain) and throw TRefusedTag for one
// that is not; the element reader then raises the parse error.
inline bool PlainName(std::string_view name) {
  if (name.size() >= kMaxXMLTag) return false;
  for (char c : name)
    if (c == ' ' || c == '\t') return false;
  return true;
}
struct TRefusedTag {};

// A handler that classifies names has
//   static uint8_t NameId(std::string_view name);
// the scanner then asks it for every opening tag, and the handler's Open
// gets the answer as a fourth argument.
template <class Handler>
concept NameClassifying = requires(std::string_view name) {
  { Handler::NameId(name) } -> std::same_as<uint8_t>;
};

template <class Handler>
constexpr TNameClassifier ClassifierOf() {
  if constexpr (NameClassifying<Handler>)
    return &Handler::NameId;
  else
    return nullptr;
}

// Hands the scanned tags to a handler: checks the nesting and keeps the
// open elements with the handler's frames.
template <class Handler>
class TXMLElementReader {
 public:
  using HandlerFrame = typename Handler::Frame;

  TXMLElementReader(TTextFeed& feed, Handler& handler, HandlerFrame root)
      : feed_(feed),
        doc_(feed.Available().data()),
        handler_(handler),
        frames_(std::allocator<Frame>().allocate(kFrames)) {
    // Room for the deepest document allowed: the frames never move.
    top_ = std::construct_at(frames_);
    top_->data = std::move(root);
  }
  TXMLElementReader(const TXMLElementReader&) = delete;
  TXMLElementReader& operator=(const TXMLElementReader&) = delete;
  ~TXMLElementReader() {
    if (top_) {
      for (Frame* f = top_; f >= frames_; --f) std::destroy_at(f);
    }
    std::allocator<Frame>().deallocate(frames_, kFrames);
  }

  // False once the outermost element has closed: the rest is not read.
  bool Dispatch(const TXMLEventBlock& block) {
    const TXMLEvent* event = block.events.data();
    try {
      for (const TXMLEvent* const end = event + block.used; event != end; ++event) {
        if (!event->IsClose()) {
          Open(*event);
          // A leaf closes where it opened; its names are the same.
          if (event->IsLeaf()) CloseTop(event->Name(doc_), event->Text(doc_, block));
        } else if (!Close(*event, block)) {
          return false;
        }
      }
    } catch (const TRefusedTag&) {
      RaiseTagRefused(feed_.Available(), event->Name(doc_), event->lt);
    }
    // Handlers that want to know how far the reading has come hear it
    // after each block.
    if constexpr (requires(Handler& h) { h.Progress(); }) handler_.Progress();
    return true;
  }

  // The document has ended: the innermost open element other than the
  // never-closing declaration is missing its closing tag.
  void End() {
    for (const Frame* f = top_; f > frames_; --f) {
      if (f->name == "xml") continue;
      RaiseUnclosed(feed_.Available(), f->name, f->open);
    }
  }

 private:
  struct Frame {
    HandlerFrame data;
    std::string_view name;
    size_t open = 0;  // position of the element's "<"
  };
  // The document's own frame and one per element open.
  static constexpr size_t kFrames = static_cast<size_t>(kMaxXMLDepth) + 1;

  [[gnu::always_inline]] void Open(const TXMLEvent& event) {
    if (top_ == frames_ + kMaxXMLDepth) RaiseTooDeep(feed_.Available(), event.lt);
    Frame& parent = *top_;
    Frame& child = *std::construct_at(top_ + 1);
    ++top_;
    child.open = event.lt;
    child.name = event.Name(doc_);
    // The handler cannot open elements, so `parent` stays valid.
    if constexpr (NameClassifying<Handler>)
      handler_.Open(parent.data, child.data, child.name, event.id);
    else
      handler_.Open(parent.data, child.data, child.name);
  }

  [[gnu::always_inline]] bool Close(const TXMLEvent& event, const TXMLEventBlock& block) {
    const std::string_view name = event.Name(doc_);
    if (!SameName(name, top_->name)) RaiseMismatch(feed_.Available(), top_->name, name, event.lt);
    return CloseTop(name, event.Text(doc_, block));
  }

  // The innermost open element closes with `name` (its own) and `text`.
  [[gnu::always_inline]] bool CloseTop(std::string_view name, std::string_view text) {
    Frame& top = *top_;
    if (__builtin_expect(text.size() > kMaxXMLText, 0)) RaiseTextTooLong(feed_.Available(), name, top.open);
    try {
      handler_.Close(top.data, name, text);
    } catch (const std::exception& e) {
      ReportCloseError(feed_.Available(), name, top.open, e.what());
    } catch (...) {
      ReportCloseError(feed_.Available(), name, top.open, "unknown error");
    }
    std::destroy_at(top_);
    if (top_ == frames_) {
      // A stray closing tag at the top closed the document's own frame.
      top_ = nullptr;
      return false;
    }
    --top_;
    return true;
  }

  TTextFeed& feed_;
  const char* const doc_;  // the document's bytes, which never move
  Handler& handler_;
  Frame* const frames_;
  Frame* top_ = nullptr;  // the innermost open element's; null once the document's own has closed
};

}  // namespace xml_scan

}  // namespace qym
