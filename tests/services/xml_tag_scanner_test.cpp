// The tag scanner against a plain model of the reading rules, over
// documents that arrive whole and in pieces cut at every place. The
// scanner looks at 64-byte chunks through bit masks; the documents put
// tags, line breaks and cuts on both sides of chunk ends.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "services/xml_reader.h"
#include "services/xml_tag_scanner.h"

namespace qym {
namespace {

using Events = std::vector<std::string>;
using xml_scan::TXMLEventBlock;
using xml_scan::TXMLFeedScanner;

// Every line break as CR LF.
std::string CrLf(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' || text[i] == '\n') {
      out += "\r\n";
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

// The rules, one search at a time: a tag runs from "<" to the next ">"
// unless a line break comes first (then the "<" is text); a closing tag
// gets the text since the previous tag; on the first line a tag holding
// "?xml" is "xml", on the second "phrases shortcut=..." is "phrases".
// Events read "<name@pos" and "/name@pos=text".
Events Model(std::string_view doc) {
  constexpr size_t npos = std::string_view::npos;
  const size_t firstEnd = doc.find_first_of("\r\n");
  size_t secondEnd = npos;
  if (firstEnd != npos) {
    size_t secondStart = firstEnd + 1;
    if (doc[firstEnd] == '\r' && secondStart < doc.size() && doc[secondStart] == '\n') ++secondStart;
    secondEnd = doc.find_first_of("\r\n", secondStart);
  }
  Events events;
  size_t pos = 0, textStart = 0;
  for (;;) {
    const size_t lt = doc.find('<', pos);
    if (lt == npos) break;
    const size_t stop = doc.find_first_of(">\r\n", lt + 1);
    if (stop == npos) break;
    if (doc[stop] != '>') {
      pos = stop;
      continue;
    }
    std::string_view tag = doc.substr(lt + 1, stop - lt - 1);
    if (!tag.empty() && tag[0] == '/') {
      events.push_back("/" + std::string(tag.substr(1)) + "@" + std::to_string(lt) + "=" +
                       CrLf(doc.substr(textStart, lt - textStart)));
    } else {
      if (lt < firstEnd) {
        if (tag.find("?xml") != npos) tag = "xml";
      } else if (lt < secondEnd && tag.starts_with("phrases shortcut=")) {
        tag = "phrases";
      }
      events.push_back("<" + std::string(tag) + "@" + std::to_string(lt));
    }
    pos = textStart = stop + 1;
  }
  return events;
}

// A document that arrives in the pieces the cuts make, one piece per wait.
// Bytes that have not arrived hold `poison`, so a scanner that looks at
// them reads something else than the document; the memory ends with the
// document, so a sanitizer sees any read past it.
class TPieceFeed {
 public:
  TPieceFeed(std::string_view doc, std::vector<size_t> cuts, char poison)
      : doc_(doc), bytes_(doc.size(), poison), cuts_(std::move(cuts)) {
    bytes_.shrink_to_fit();
    Deliver(cuts_.empty() ? doc_.size() : cuts_[0]);
  }
  std::string_view Available() const { return std::string_view(bytes_.data(), size_); }
  std::string_view WaitBeyond(size_t known) {
    while (size_ <= known && size_ < doc_.size()) Deliver(next_ < cuts_.size() ? cuts_[next_++] : doc_.size());
    return Available();
  }

 private:
  void Deliver(size_t to) {
    to = std::max(std::min(to, doc_.size()), size_);
    for (; size_ < to; ++size_) bytes_[size_] = doc_[size_];
  }
  std::string_view doc_;
  std::vector<char> bytes_;
  std::vector<size_t> cuts_;
  size_t size_ = 0, next_ = 1;
};

// The scanner's events, taken `batch` at a time.
Events Scan(std::string_view doc, const std::vector<size_t>& cuts, size_t batch = 256, char poison = '>') {
  TPieceFeed feed(doc, cuts, poison);
  TXMLFeedScanner<TPieceFeed> scanner(feed);
  TXMLEventBlock block;
  Events events;
  for (bool more = true; more;) {
    more = scanner.Fill(block, batch);
    EXPECT_LE(block.used, batch);
    for (size_t i = 0; i < block.used; ++i) {
      const xml_scan::TXMLEvent& e = block.events[i];
      const char* const bytes = feed.Available().data();
      const std::string name(e.Name(bytes));
      events.push_back((e.IsClose() ? "/" : "<") + name + "@" + std::to_string(e.lt) +
                       (e.IsClose() ? "=" + std::string(e.Text(bytes, block)) : ""));
      // A leaf stands for its opening and its closing tag.
      if (e.IsLeaf())
        events.push_back("/" + name + "@" + std::to_string(e.LeafCloseAt()) + "=" + std::string(e.Text(bytes, block)));
    }
    block.Reset();
  }
  EXPECT_FALSE(scanner.Fill(block, batch)) << "more after the end";
  return events;
}

std::vector<size_t> EveryN(size_t size, size_t n) {
  std::vector<size_t> cuts;
  for (size_t at = n; at < size; at += n) cuts.push_back(at);
  return cuts;
}

// The document whole, cut once at every place, cut into pieces of 1 to 13
// bytes and at every chunk end and the bytes next to it, taken in batches
// of 1, 2 and 256 events: always the model's events.
void ExpectModelEverywhere(const std::string& doc, const std::string& label) {
  SCOPED_TRACE(label);
  const Events expected = Model(doc);
  for (size_t batch : {size_t(1), size_t(2), size_t(256)}) ASSERT_EQ(Scan(doc, {}, batch), expected) << "batch " << batch;
  for (size_t cut = 0; cut <= doc.size(); ++cut) {
    ASSERT_EQ(Scan(doc, {cut}), expected) << "cut at " << cut;
    ASSERT_EQ(Scan(doc, {cut}, 1, '<'), expected) << "cut at " << cut << ", batches of 1";
  }
  for (size_t n = 1; n <= 13; ++n) {
    for (char poison : {'>', '<', '\n'}) ASSERT_EQ(Scan(doc, EveryN(doc.size(), n), 3, poison), expected) << "pieces of " << n;
  }
  for (int shift : {-1, 0, 1}) {
    std::vector<size_t> cuts;
    for (size_t at = 64; at + shift < doc.size(); at += 64) cuts.push_back(at + shift);
    ASSERT_EQ(Scan(doc, cuts), expected) << "cuts at chunk ends " << shift;
  }
}

struct DocCase {
  const char* label;
  std::string doc;
};
void PrintTo(const DocCase& c, std::ostream* os) { *os << c.label; }

std::string Pad(size_t n) { return std::string(n, 'x'); }

const std::vector<DocCase>& EdgeDocuments() {
  static const std::vector<DocCase> cases = {
      {"Empty", ""},
      {"NoTags", "just text\r\nand more"},
      {"PhraseFile",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<phrases>\r\n<min_ver>7.0.6</min_ver>\r\n"
       "<folder><description>Rm9sZGVyIDA=</description>\r\n<phrase><shortcut>6209</shortcut>\r\n"
       "<autotext>a2E=</autotext>\r\n<text>S2luZCByZWdhcmRz</text>\r\n</phrase>\r\n</folder>\r\n</phrases>\r\n"},
      {"OldAttributeOnLineTwo", "<?xml version=\"1.0\"?>\r\n<phrases shortcut=\"1\"><a>1</a>\r\n<phrases shortcut=\"2\">"},
      {"OldAttributeAfterLoneCr", "<?xml?>\r<phrases shortcut=\"1\">\r<phrases shortcut=\"2\">"},
      {"OldAttributeAfterLoneLf", "<?xml?>\n<phrases shortcut=\"1\">\n<phrases shortcut=\"2\">"},
      {"DeclarationLaterIsAName", "<?xml a?><?xml b?>\r\n<?xml c?>"},
      {"LongFirstLine", "<?xml " + Pad(150) + "?>" + Pad(70) + "<a>" + "\r\n<phrases shortcut=\"1\">\r\n</a>"},
      {"LessThanAsText", "<a>x < y\r\n</a><b>1 <c\n2</b>"},
      {"GreaterThanInText", "<a>x > y</a><b>p > q\nr</b>"},
      {"EmptyTags", "<><>x</></>"},
      {"BreaksOfEveryKind", "<a>1\n2\r3\r\n4\n\r5\r\r\n</a>"},
      {"EndsInsideATag", "<a>text</a><b"},
      {"EndsAfterALessThanAndCr", "<a>text</a><b\r"},
      {"EndsOnALessThan", "<a>text</a><"},
      {"LongLineWithoutGreaterThan", "<a><" + Pad(200) + "\r\n" + "</a>"},
      {"LongTag", "<" + Pad(100) + ">t</" + Pad(100) + ">\r\n<" + Pad(130) + ">"},
      {"LessThansInALongLine", std::string(150, '<') + "\r\n<a>" + std::string(70, '<') + "</a>"},
      {"CrAtAChunkEnd", "<a>" + Pad(60) + "\r\n" + Pad(61) + "\r\n</a>"},
      {"TagEndAtAChunkEnd", Pad(50) + "<abcdefghijklm>" + Pad(60) + "</abcdefghijklm>"},
      {"LessThanAtAChunkEnd", Pad(63) + "<a>" + Pad(60) + "<b" + "\r\n" + Pad(63) + "<"},
  };
  return cases;
}

class XMLTagScannerEdgeTest : public testing::TestWithParam<DocCase> {};

TEST_P(XMLTagScannerEdgeTest, FindsTheModelsTagsHoweverTheDocumentArrives) {
  ExpectModelEverywhere(GetParam().doc, GetParam().label);
}

INSTANTIATE_TEST_SUITE_P(Documents, XMLTagScannerEdgeTest, testing::ValuesIn(EdgeDocuments()),
                         [](const testing::TestParamInfo<DocCase>& i) { return std::string(i.param.label); });

// The same few tags and line breaks at every offset across two chunk
// ends: tags cut by a chunk end at each of their bytes, a CR LF on both
// sides of one, a "<" as the last byte of a chunk.
TEST(XMLTagScanner, TagsAtEveryOffsetAcrossChunkEnds) {
  const std::string body = "<description>RGVz\r\nYw==</description>\r\n<a><" + Pad(5) + "\r\n</a>\n<b>x</b>";
  for (size_t offset = 0; offset < 140; ++offset) {
    const std::string doc = "<r>" + Pad(offset) + body + "</r>";
    const Events expected = Model(doc);
    ASSERT_EQ(Scan(doc, {}), expected) << "offset " << offset;
    ASSERT_EQ(Scan(doc, EveryN(doc.size(), 7), 1), expected) << "offset " << offset;
    for (size_t cut = offset; cut < offset + body.size(); ++cut)
      ASSERT_EQ(Scan(doc, {cut, cut + 1}), expected) << "offset " << offset << ", cut at " << cut;
  }
}

// Documents of random bytes from the few that matter to the scanner.
TEST(XMLTagScanner, RandomDocumentsReadAsTheModelReadsThem) {
  static const char* const kPieces[] = {"a", "bc", "<", ">", "/", "\r", "\n", "\r\n", " ", "<a>", "</a>",
                                        "?xml", "phrases shortcut=", "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"};
  std::mt19937 random(20240611);
  for (int n = 0; n < 400; ++n) {
    std::string doc;
    const size_t parts = random() % 120;
    for (size_t i = 0; i < parts; ++i) doc += kPieces[random() % std::size(kPieces)];
    const Events expected = Model(doc);
    ASSERT_EQ(Scan(doc, {}), expected) << doc;
    for (int schedule = 0; schedule < 4; ++schedule) {
      std::vector<size_t> cuts;
      for (size_t at = random() % 70; at < doc.size(); at += 1 + random() % 70) cuts.push_back(at);
      ASSERT_EQ(Scan(doc, cuts, 1 + random() % 5), expected) << doc;
    }
  }
}

// Names are compared a word at a time: equal and unequal names of every
// length up to a few words, differing at each byte.
TEST(XMLTagScanner, SameNameComparesEveryByte) {
  for (size_t n = 0; n <= 24; ++n) {
    std::string a;
    for (size_t i = 0; i < n; ++i) a += char('a' + i % 26);
    std::string b = a;
    EXPECT_TRUE(xml_scan::SameName(a, b)) << n;
    EXPECT_FALSE(xml_scan::SameName(a, a + "z")) << n;
    for (size_t i = 0; i < n; ++i) {
      std::string c = a;
      c[i] = 'Z';
      EXPECT_FALSE(xml_scan::SameName(a, c)) << n << " at " << i;
    }
  }
}

// A callback an element owns is released when the element closes, and
// when the reading stops with an error.
TEST(XMLTagScanner, ElementCallbacksAreReleased) {
  auto held = std::make_shared<int>(0);
  auto start = [&](TXMLTag& tag) {
    tag.OnTagEnd = [held](std::string_view, std::string_view) { ++*held; };
  };
  ParseXMLDocument("<a><b>1</b></a>", start, nullptr);
  EXPECT_EQ(*held, 2);
  EXPECT_EQ(held.use_count(), 1);
  EXPECT_THROW(ParseXMLDocument("<a><b><c>1</c>", start, nullptr), EXMLParseError);
  EXPECT_EQ(held.use_count(), 1);
  EXPECT_THROW(ParseXMLDocument("<a><b>1</c></a>", start, nullptr), EXMLParseError);
  EXPECT_EQ(held.use_count(), 1);
}

// "</>" at the top closes the document itself: the callbacks get it and
// nothing after it is read.
TEST(XMLTagScanner, AnEmptyClosingTagAtTheTopEndsTheReading) {
  std::vector<std::string> seen;
  ParseXMLDocument(
      "t</><a></b>", [&](TXMLTag& tag) { seen.push_back("<" + std::string(tag.Name)); },
      [&](std::string_view name, std::string_view text) { seen.push_back(std::string(name) + "=" + std::string(text)); });
  EXPECT_EQ(seen, (std::vector<std::string>{"=t"}));
}

}  // namespace
}  // namespace qym
