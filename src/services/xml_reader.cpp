#include "services/xml_reader.h"

#include <cstring>
#include <deque>

#include "services/logger.h"

namespace qym {
namespace {

constexpr std::string_view kOldPhrasesTag = "<phrases shortcut=";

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

// The inner text with every line break as CR LF, as the line-wise reader
// builds it. Most texts have no line break, or CR LF ones; they are
// returned as they stand.
std::string_view NormalizedText(std::string_view text, std::string& scratch) {
  const char* p = text.data();
  const char* end = p + text.size();
  bool plain = true;
  for (const char* q = p; q < end && plain; ++q) {
    q = static_cast<const char*>(std::memchr(q, '\n', static_cast<size_t>(end - q)));
    if (!q) break;
    if (q == p || q[-1] != '\r') plain = false;
  }
  if (plain) {
    for (const char* q = p; q < end; ++q) {
      q = static_cast<const char*>(std::memchr(q, '\r', static_cast<size_t>(end - q)));
      if (!q) break;
      if (q + 1 == end || q[1] != '\n') {
        plain = false;
        break;
      }
    }
  }
  if (plain) return text;
  scratch.clear();
  scratch.reserve(text.size() + 16);
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r') {
      scratch += "\r\n";
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else if (c == '\n') {
      scratch += "\r\n";
    } else {
      scratch += c;
    }
  }
  return scratch;
}

void ReportEndError(std::string_view name, LineCounter& lines, size_t pos, const char* what) {
  try {
    const auto [line, column] = lines.At(pos);
    Logger().Log(u"XML: the value of <" + Widen(name) + u"> at line " + Widen(std::to_string(line)) +
                     u", column " + Widen(std::to_string(column)) + u" was not read: " + UTF8ToWideString(what),
                 false, lcExceptions);
  } catch (...) {
  }
}

void Parse(std::string_view doc, const TXMLTagStartEvent& onTagStart, const TXMLTagEndEvent& onTagEnd) {
  LineCounter lines(doc);
  std::string scratch;
  // A child refers to the callbacks of its parent frame: the frames must
  // stay where they are while others are added and removed.
  std::deque<Frame> frames;
  frames.emplace_back();
  frames.back().open = 0;
  frames.back().tag.OnTagStart.Refer(onTagStart);
  frames.back().tag.OnTagEnd.Refer(onTagEnd);

  size_t firstLineEnd = doc.find_first_of("\r\n");
  if (firstLineEnd == std::string_view::npos) firstLineEnd = doc.size();

  const char* const base = doc.data();
  const size_t n = doc.size();
  size_t p = 0;         // where the next "<" is searched
  size_t bufStart = 0;  // the text not yet taken by a tag starts here
  for (;;) {
    const void* hit = p < n ? std::memchr(base + p, '<', n - p) : nullptr;
    if (!hit) break;
    const size_t lt = static_cast<size_t>(static_cast<const char*>(hit) - base);
    size_t gt = lt + 1;
    while (gt < n && base[gt] != '>' && base[gt] != '\r' && base[gt] != '\n') ++gt;
    if (gt == n || base[gt] != '>') {
      // No ">" on this line: the "<" is text.
      p = gt;
      continue;
    }
    const std::string_view tagText = doc.substr(lt + 1, gt - lt - 1);
    if (!tagText.empty() && tagText[0] == '/') {
      const std::string_view name = tagText.substr(1);
      Frame& top = frames.back();
      if (name != top.tag.Name) {
        const auto [line, column] = lines.At(lt);
        throw EXMLParseError(
            Format("XML Parsing Error: mismatched tag.\rExpected: </%s>\rFound: </%s>\rLine: %d\rColumn: %d",
                   {std::string(top.tag.Name), std::string(name), std::to_string(line), std::to_string(column)}),
            line, column);
      }
      top.tag.Text = NormalizedText(doc.substr(bufStart, lt - bufStart), scratch);
      if (const TXMLTagEndEvent& end = top.tag.OnTagEnd.Get()) {
        try {
          end(name, top.tag.Text);
        } catch (const std::exception& e) {
          ReportEndError(name, lines, top.open, e.what());
        } catch (...) {
          ReportEndError(name, lines, top.open, "unknown error");
        }
      }
      frames.pop_back();
      bufStart = p = gt + 1;
      if (frames.empty()) return;  // the outermost element itself was closed
      continue;
    }
    std::string_view name = tagText;
    if (lt < firstLineEnd && tagText.find("?xml") != std::string_view::npos) name = "xml";
    if (frames.size() > static_cast<size_t>(kMaxXMLDepth)) {
      const auto [line, column] = lines.At(lt);
      throw EXMLParseError(Format("XML Parsing Error: elements nested too deeply.\rLimit: %d\rLine: %d\rColumn: %d",
                                  {std::to_string(kMaxXMLDepth), std::to_string(line), std::to_string(column)}),
                           line, column);
    }
    const TXMLTag& parent = frames.back().tag;
    Frame& child = frames.emplace_back();
    child.open = lt;
    child.tag.Name = name;
    child.tag.OnTagStart.Refer(parent.OnTagStart.Get());
    child.tag.OnTagEnd.Refer(parent.OnTagEnd.Get());
    // The parent's handler gets the child; it may change the child's
    // callbacks but cannot open elements, so the reference stays valid.
    const TXMLTagStartEvent& start = parent.OnTagStart.Get();
    if (start) start(child.tag);
    bufStart = p = gt + 1;
  }
  // The document has ended: the innermost open element other than the
  // never-closing declaration is missing its closing tag.
  for (size_t i = frames.size(); i-- > 1;) {
    if (frames[i].tag.Name == "xml") continue;
    const auto [line, column] = lines.At(frames[i].open);
    throw EXMLParseError(Format("XML Parsing Error: no element found.\rExpected: </%s>\rLine: %d\rColumn: %d",
                                {std::string(frames[i].tag.Name), std::to_string(line), std::to_string(column)}),
                         line, column);
  }
}

}  // namespace

int FindCharFrom(int start, char ch, std::string_view text) {
  if (start < 1) start = 1;
  if (static_cast<size_t>(start) > text.size()) return 0;
  const size_t i = text.find(ch, static_cast<size_t>(start - 1));
  return i == std::string_view::npos ? 0 : static_cast<int>(i + 1);
}

void ParseXMLDocument(std::string_view document, const TXMLTagStartEvent& onTagStart,
                      const TXMLTagEndEvent& onTagEnd) {
  // Documents of older versions carry an attribute on the second line's
  // opening tag of "phrases"; it is dropped so the line holds a plain tag.
  size_t lineStart = document.find_first_of("\r\n");
  if (lineStart != std::string_view::npos) {
    lineStart += (document[lineStart] == '\r' && lineStart + 1 < document.size() && document[lineStart + 1] == '\n') ? 2 : 1;
    size_t lineEnd = document.find_first_of("\r\n", lineStart);
    if (lineEnd == std::string_view::npos) lineEnd = document.size();
    const std::string_view line = document.substr(lineStart, lineEnd - lineStart);
    const size_t at = line.find(kOldPhrasesTag);
    if (at != std::string_view::npos) {
      const size_t blank = at + 8;  // just after "<phrases"
      const size_t close = line.find('>', blank);
      if (close != std::string_view::npos) {
        std::string fixed;
        fixed.reserve(document.size());
        fixed.append(document.substr(0, lineStart + blank));
        fixed.append(document.substr(lineStart + close));
        Parse(fixed, onTagStart, onTagEnd);
        return;
      }
    }
  }
  Parse(document, onTagStart, onTagEnd);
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
