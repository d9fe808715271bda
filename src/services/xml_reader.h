// The tag reader of the phrase-file document. It works on the document's
// lines as 8-bit text and reports each element to callbacks: the opening
// tag with the new element (whose callbacks a handler may replace, which
// is how a folder hands the elements of a child item to that item's
// readers) and the closing tag with the element's name and inner text.
// Attributes, comments, CDATA and tags split over two lines are not part
// of the format; a "<" without ">" on its line is text.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "base/error.h"
#include "base/streams.h"
#include "base/text_feed.h"
#include "services/xml_tag_scanner.h"

namespace qym {

struct TXMLTag;

// Called with a newly opened child; it may replace the child's callbacks.
// An exception ends the reading and reaches the caller.
using TXMLTagStartEvent = std::function<void(TXMLTag& tag)>;
// Called when an element closes, with its name and inner text. An
// exception is logged and the reading goes on (the value keeps whatever
// the handler had before).
using TXMLTagEndEvent = std::function<void(std::string_view name, std::string_view text)>;

// A callback of an open element. A new element starts with its parent's
// callbacks; it refers to them rather than holding copies, until a handler
// assigns its own (or none). Reading it, calling it or copying it always
// gives the callback in effect.
template <class Signature>
class TXMLCallback {
 public:
  using Function = std::function<Signature>;

  TXMLCallback() = default;
  TXMLCallback(const TXMLCallback& other) : own_(other.Get()) {}
  TXMLCallback& operator=(const TXMLCallback& other) {
    if (this != &other) {
      own_ = other.Get();
      inherited_ = nullptr;
    }
    return *this;
  }
  template <class F>
    requires(!std::is_same_v<std::remove_cvref_t<F>, TXMLCallback> && std::is_assignable_v<Function&, F &&>)
  TXMLCallback& operator=(F&& f) {
    own_ = std::forward<F>(f);
    inherited_ = nullptr;
    return *this;
  }

  // The callback in effect: the own one, or the one referred to.
  const Function& Get() const { return inherited_ ? *inherited_ : own_; }
  operator const Function&() const { return Get(); }
  explicit operator bool() const { return static_cast<bool>(Get()); }
  template <class... Args>
  decltype(auto) operator()(Args&&... args) const {
    return Get()(std::forward<Args>(args)...);
  }

  // Takes `f` without copying it; `f` must outlive this callback or the
  // next assignment to it.
  void Refer(const Function& f) {
    own_ = nullptr;
    inherited_ = &f;
  }

 private:
  const Function* inherited_ = nullptr;
  Function own_;
};

// One open element. Name and Text point into the reader's memory and are
// valid during the callback that receives them.
struct TXMLTag {
  std::string_view Name;
  std::string_view Text;  // the inner text, once the element has closed
  TXMLCallback<void(TXMLTag& tag)> OnTagStart;
  TXMLCallback<void(std::string_view name, std::string_view text)> OnTagEnd;
};

// A document the reader cannot read: a closing tag that does not match
// the open element, a document that ends inside an element, or elements
// nested deeper than kMaxXMLDepth. Line and column (1-based) are those of
// the offending tag's "<".
class EXMLParseError : public Error {
 public:
  EXMLParseError(const std::string& message, int line, int column)
      : Error(message), line_(line), column_(column) {}
  int Line() const { return line_; }
  int Column() const { return column_; }

 private:
  int line_, column_;
};

// Reads the document (8-bit text) and reports its elements. The lines end
// at CR LF, CR or LF; an inner text that spans lines has CR LF between
// them. When the second line holds "<phrases shortcut=", that attribute
// (written by older versions) is ignored.
void ParseXMLDocument(std::string_view document, const TXMLTagStartEvent& onTagStart,
                      const TXMLTagEndEvent& onTagEnd);

// The same over a document that may still be arriving: elements are
// reported as their bytes come. When the feed ends with an error, that
// error is raised (rather than the parse error the missing rest causes).
void ParseXMLFeed(TTextFeed& feed, const TXMLTagStartEvent& onTagStart, const TXMLTagEndEvent& onTagEnd);

// Reads the document in `feed` and hands its elements to `handler` (see
// xml_tag_scanner.h), with `root` as the frame of the document itself.
// When the feed ends with an error, that error is raised rather than the
// parse error the missing rest causes. A handler may classify names (see
// TXMLElementReader). A document whose room is at least
// `scanAheadFrom` bytes has its tags found on a second thread (see
// TXMLScanAhead), with the same elements and errors.
template <class Handler>
void ReadXMLElements(TTextFeed& feed, Handler& handler, typename Handler::Frame root,
                     size_t scanAheadFrom = xml_scan::kScanAheadBytes) {
  try {
    xml_scan::TXMLElementReader<Handler> reader(feed, handler, std::move(root));
    constexpr xml_scan::TNameClassifier classify = xml_scan::ClassifierOf<Handler>();
    if (feed.Capacity() >= scanAheadFrom) {
      xml_scan::TXMLScanAhead ahead(feed, classify);
      while (const xml_scan::TXMLEventBlock* block = ahead.Next())
        if (!reader.Dispatch(*block)) return;
    } else {
      xml_scan::TXMLScanner scanner(feed, classify);
      xml_scan::TXMLEventBlock block;
      for (bool more = true; more;) {
        more = scanner.Fill(block, xml_scan::kBlockEvents);
        if (!reader.Dispatch(block)) return;
        block.Reset();
      }
    }
    reader.End();
  } catch (const EXMLParseError&) {
    // A document cut short by a failing producer: its cause is the error.
    // An error found in what had arrived while more was coming stands on
    // its own: the rest is not waited for.
    if (feed.Complete()) feed.WaitComplete();
    throw;
  }
}

// Reads the whole stream from its start and parses it.
void ParseXMLStream(TStream& stream, const TXMLTagStartEvent& onTagStart, const TXMLTagEndEvent& onTagEnd);

// The 1-based position of the first `ch` at or after `start` (below 1
// counts as 1); 0 when there is none.
int FindCharFrom(int start, char ch, std::string_view text);

}  // namespace qym
