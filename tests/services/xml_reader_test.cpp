#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <string>
#include <vector>

#include "base/native_path.h"
#include "base/text_feed.h"
#include "services/base64.h"
#include "services/logger.h"
#include "services/xml_reader.h"
#include "services/xml_tag_scanner.h"
#include "services/xml_writer.h"

namespace qym {
namespace {

// Records what the reader reports: "<name" when an element opens and
// "name=text" when it closes.
struct Recorder {
  std::vector<std::string> events;

  TXMLTagStartEvent Start() {
    return [this](TXMLTag& tag) { events.push_back("<" + std::string(tag.Name)); };
  }
  TXMLTagEndEvent End() {
    return [this](std::string_view name, std::string_view text) {
      events.push_back(std::string(name) + "=" + std::string(text));
    };
  }
  std::vector<std::string> Read(std::string_view doc) {
    events.clear();
    ParseXMLDocument(doc, Start(), End());
    return events;
  }
};

using Events = std::vector<std::string>;

TEST(XMLReader, ReadsOneElementPerLineAndContainerTexts) {
  Recorder r;
  const std::string doc =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
      "<phrases>\r\n"
      "<min_ver>7.0.6</min_ver>\r\n"
      "<folder><description>Rm9v</description>\r\n"
      "<phrase><text>eA==</text>\r\n"
      "</phrase>\r\n"
      "</folder>\r\n"
      "</phrases>\r\n";
  EXPECT_EQ(r.Read(doc), (Events{"<xml", "<phrases", "<min_ver", "min_ver=7.0.6", "<folder", "<description",
                                "description=Rm9v", "<phrase", "<text", "text=eA==", "phrase=\r\n",
                                "folder=\r\n", "phrases=\r\n"}));
}

TEST(XMLReader, NestedElementsOnOneLine) {
  Recorder r;
  EXPECT_EQ(r.Read("<a><b>1</b></a>"), (Events{"<a", "<b", "b=1", "a="}));
  EXPECT_EQ(r.Read("<a>\r\n<b>1</b>\r\n</a>\r\n"), (Events{"<a", "<b", "b=1", "a=\r\n"}));
}

TEST(XMLReader, AContainersTextIsWhatFollowsItsLastChild) {
  Recorder r;
  EXPECT_EQ(r.Read("<a>before<b>1</b>after</a>"), (Events{"<a", "<b", "b=1", "a=after"}));
}

TEST(XMLReader, ABase64ValueOverTwoLinesKeepsItsLineBreak) {
  Recorder r;
  const std::u16string value(60, u'x');
  const std::string element = WriteXMLTag("text", value, true, true, true, false);
  const Events events = r.Read(element);
  ASSERT_EQ(events.size(), 2u);
  const std::string text = events[1].substr(5);
  EXPECT_NE(text.find("\r\n"), std::string::npos);
  EXPECT_EQ(DecodeBase64(text), WideStringToUTF8(value));
}

TEST(XMLReader, EveryLineBreakOfAnInnerTextBecomesCrLf) {
  Recorder r;
  EXPECT_EQ(r.Read("<a>1\n2\r3\r\n4\n\r5</a>"), (Events{"<a", "a=1\r\n2\r\n3\r\n4\r\n\r\n5"}));
}

// Line breaks at every place of a long text (the reader looks at blocks
// of bytes: a CR at the end of one block and its LF at the start of the
// next are one break).
TEST(XMLReader, LineBreaksAnywhereInALongTextBecomeCrLf) {
  struct Case {
    std::string brk, expected;
  };
  const Case cases[] = {{"\r\n", "\r\n"}, {"\n", "\r\n"}, {"\r", "\r\n"}, {"\r\r\n", "\r\n\r\n"},
                        {"\n\r", "\r\n\r\n"}, {"\r\n\r\n", "\r\n\r\n"}};
  Recorder r;
  for (const Case& c : cases) {
    for (size_t at = 0; at < 40; ++at) {
      const std::string before(at, 'x'), after(40 - at, 'y');
      const Events events = r.Read("<a>" + before + c.brk + after + "</a>");
      ASSERT_EQ(events.size(), 2u);
      EXPECT_EQ(events[1], "a=" + before + c.expected + after) << "at " << at;
    }
    // A break that ends the text.
    EXPECT_EQ(r.Read("<a>" + std::string(31, 'x') + c.brk + "</a>")[1], "a=" + std::string(31, 'x') + c.expected);
  }
}

TEST(XMLReader, ALessThanWithoutGreaterThanOnItsLineIsText) {
  Recorder r;
  EXPECT_EQ(r.Read("<a>x < y\r\n</a>"), (Events{"<a", "a=x < y\r\n"}));
  // A tag split over two lines is not a tag.
  EXPECT_EQ(r.Read("<a><b\r\n>c</a>"), (Events{"<a", "a=<b\r\n>c"}));
}

TEST(XMLReader, TheOldPhrasesAttributeOnTheSecondLineIsIgnored) {
  Recorder r;
  EXPECT_EQ(r.Read("<?xml version=\"1.0\"?>\r\n<phrases shortcut=\"1\">\r\n<n>1</n>\r\n</phrases>\r\n"),
            (Events{"<xml", "<phrases", "<n", "n=1", "phrases=\r\n"}));
  // Anywhere else the tag keeps its text, and so does not match.
  EXPECT_THROW(r.Read("<phrases shortcut=\"1\">\r\n</phrases>\r\n"), EXMLParseError);
}

TEST(XMLReader, TheDeclarationOnlyCountsOnTheFirstLine) {
  Recorder r;
  EXPECT_EQ(r.Read("<?xml version=\"1.0\"?><a></a>"), (Events{"<xml", "<a", "a="}));
  EXPECT_THROW(r.Read("\r\n<?xml version=\"1.0\"?>\r\n<a></a>\r\n"), EXMLParseError);
}

struct ErrorCase {
  const char* label;
  std::string doc;
  std::string message;
  int line, column;
};
void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.label; }


class XMLReaderErrorTest : public testing::TestWithParam<ErrorCase> {};

TEST_P(XMLReaderErrorTest, ReportsTheTagWithItsLineAndColumn) {
  const ErrorCase& c = GetParam();
  try {
    ParseXMLDocument(c.doc, nullptr, nullptr);
    FAIL() << "no error raised";
  } catch (const EXMLParseError& e) {
    EXPECT_EQ(e.what(), c.message);
    EXPECT_EQ(e.Line(), c.line);
    EXPECT_EQ(e.Column(), c.column);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, XMLReaderErrorTest,
    testing::Values(
        ErrorCase{"Mismatched", "<a>\r\n  <b>1</c>\r\n", "XML Parsing Error: mismatched tag.\rExpected: </b>\rFound: </c>\rLine: 2\rColumn: 7", 2, 7},
        ErrorCase{"ClosingAtTheTop", "</x>", "XML Parsing Error: mismatched tag.\rExpected: </>\rFound: </x>\rLine: 1\rColumn: 1", 1, 1},
        ErrorCase{"NoElementFound", "<phrases>\n<folder>\n<a>1</a>\n", "XML Parsing Error: no element found.\rExpected: </folder>\rLine: 2\rColumn: 1", 2, 1},
        ErrorCase{"UnclosedInsideDeclaration", "<?xml?>\r\n<a>", "XML Parsing Error: no element found.\rExpected: </a>\rLine: 2\rColumn: 1", 2, 1},
        // Refused where the tag is read, before anything inside it.
        ErrorCase{"Attributes", "<a>\r\n<b c=\"1\">x</b>\r\n</a>", "XML Parsing Error: attributes are not read.\rTag: <b c=\"1\"\rLine: 2\rColumn: 1", 2, 1},
        ErrorCase{"AttributesAfterATab", "<a>\r\n<b\tc=\"1\">x</b>\r\n</a>", "XML Parsing Error: attributes are not read.\rTag: <b\tc=\"1\"\rLine: 2\rColumn: 1", 2, 1},
        // Refused once it passes the longest tag, however long it goes on;
        // the error quotes its first 64 bytes.
        ErrorCase{"TagTooLong", "<a>\r\n<" + std::string(100000, 'n') + ">\r\n</a>",
                  "XML Parsing Error: tag longer than 256 bytes.\rTag: <" + std::string(64, 'n') + "...\rLine: 2\rColumn: 1", 2, 1},
        ErrorCase{"LongNamesQuotedShort", "<" + std::string(200, 'n') + ">x</m>",
                  "XML Parsing Error: mismatched tag.\rExpected: </" + std::string(64, 'n') + "...>\rFound: </m>\rLine: 1\rColumn: 204", 1, 204}),
    [](const testing::TestParamInfo<ErrorCase>& i) { return std::string(i.param.label); });

TEST(XMLReader, ADocumentEndingInsideTheDeclarationOnlyIsFine) {
  Recorder r;
  EXPECT_EQ(r.Read("<?xml version=\"1.0\"?>\r\n<a>1</a>\r\n"), (Events{"<xml", "<a", "a=1"}));
}

TEST(XMLReader, NestingIsCapped) {
  std::string doc;
  for (int i = 0; i < 100000; ++i) doc += "<f>";
  try {
    ParseXMLDocument(doc, nullptr, nullptr);
    FAIL() << "no error raised";
  } catch (const EXMLParseError& e) {
    EXPECT_NE(std::string(e.what()).find("nested too deeply"), std::string::npos);
    EXPECT_EQ(e.Line(), 1);
    EXPECT_EQ(e.Column(), kMaxXMLDepth * 3 + 1);
  }
  // An element that holds only text, one level too deep, is refused where
  // it opens, as one that holds more.
  std::string leaf;
  for (int i = 0; i < kMaxXMLDepth; ++i) leaf += "<f>";
  for (const char* inner : {"<f>x</f>", "<f><g>y</g>x</f>"}) {
    try {
      ParseXMLDocument(leaf + inner, nullptr, nullptr);
      ADD_FAILURE() << "no error raised for " << inner;
    } catch (const EXMLParseError& e) {
      EXPECT_NE(std::string(e.what()).find("nested too deeply"), std::string::npos) << inner;
      EXPECT_EQ(e.Column(), kMaxXMLDepth * 3 + 1) << inner;
    }
  }
  // As deep as allowed is read.
  std::string deep;
  for (int i = 0; i < kMaxXMLDepth; ++i) deep += "<f>";
  for (int i = 0; i < kMaxXMLDepth; ++i) deep += "</f>";
  int ends = 0;
  ParseXMLDocument(deep, nullptr, [&](std::string_view, std::string_view) { ++ends; });
  EXPECT_EQ(ends, kMaxXMLDepth);
}

// A folder hands the elements of its child item to that item's reader,
// which fails on a malformed value: the value keeps its default and the
// reading goes on.
TEST(XMLReader, AStartHandlerRedirectsAChildAndAFailingValueIsSkipped) {
  struct Item {
    std::string description = "default", text = "default";
  } item;
  std::vector<std::string> folderValues;
  auto itemEnd = [&](std::string_view name, std::string_view value) {
    if (name == "description") item.description = DecodeBase64(value);
    if (name == "text") item.text = DecodeBase64(value);
  };
  auto start = [&](TXMLTag& tag) {
    if (tag.Name == "phrase") {
      tag.OnTagEnd = itemEnd;
      tag.OnTagStart = [&](TXMLTag& child) { child.OnTagEnd = itemEnd; };
    }
  };
  auto end = [&](std::string_view name, std::string_view) { folderValues.emplace_back(name); };
  ParseXMLDocument("<folder><phrase><description>!!</description><text>eHk=</text></phrase><n>1</n></folder>",
                   start, end);
  EXPECT_EQ(item.description, "default");
  EXPECT_EQ(item.text, "xy");
  EXPECT_EQ(folderValues, (std::vector<std::string>{"n", "folder"}));
}

// A new element starts with its parent's callbacks: a handler that reads
// them, or keeps a copy, gets the ones in effect.
TEST(XMLReader, AChildStartsWithTheCallbacksOfItsParent) {
  std::vector<std::string> seen;
  TXMLTagEndEvent end = [&](std::string_view name, std::string_view) { seen.emplace_back(name); };
  TXMLTagStartEvent start = [&](TXMLTag& tag) {
    ASSERT_TRUE(tag.OnTagStart);
    ASSERT_TRUE(tag.OnTagEnd);
    if (tag.Name == "b") {
      auto inherited = tag.OnTagEnd;  // a copy of the parent's
      tag.OnTagEnd = [&, inherited](std::string_view name, std::string_view text) {
        seen.push_back("wrapped");
        inherited(name, text);
      };
      tag.OnTagStart = nullptr;
    }
  };
  ParseXMLDocument("<a><b><c>1</c></b><d>2</d></a>", start, end);
  EXPECT_EQ(seen, (std::vector<std::string>{"wrapped", "c", "wrapped", "b", "d", "a"}));
}

TEST(XMLReader, AValueThatCannotBeReadIsLoggedWithItsPlace) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / "qym_xml_reader_log";
  fs::remove_all(dir);
  fs::create_directories(dir);
  Logger().SetLogFile(WidePath(dir / "debug.txt"));
  ParseXMLDocument("<a>\r\n  <n>x</n>\r\n</a>", nullptr, [](std::string_view name, std::string_view) {
    if (name == "n") throw EBase64Error("bad value");
  });
  Logger().SetLogFile(u"");
  std::ifstream in(dir / "debug.txt", std::ios::binary);
  const std::string log((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(log.find("<n> at line 2, column 3 was not read: bad value"), std::string::npos) << log;
  fs::remove_all(dir);
}

TEST(XMLReader, AnExceptionOfTheStartHandlerReachesTheCaller) {
  auto start = [](TXMLTag& tag) {
    if (tag.Name == "bad") throw std::runtime_error("refused");
  };
  EXPECT_THROW(ParseXMLDocument("<a><bad></bad></a>", start, nullptr), std::runtime_error);
}

// A document of many elements, some of them with line breaks of every
// kind in their texts, a "<" that is text and the old attribute.
std::string MixedDocument(int elements) {
  std::string doc = "<?xml version=\"1.0\"?>\r\n<phrases shortcut=\"1\">\r\n";
  for (int i = 0; i < elements; ++i) {
    doc += "<folder><description>RGVzYw==</description>\r\n";
    doc += "<phrase><text>line " + std::to_string(i) + (i % 3 ? "\n" : "\r") + "x < y\r\nz</text>\r\n</phrase>\n";
    doc += "</folder>\r\n";
  }
  return doc + "</phrases>\r\n";
}

// The document arrives in pieces of 1 to 13 bytes from another thread, so
// tags, texts and line breaks are cut everywhere: the elements reported
// are those of the whole document.
TEST(XMLReader, ADocumentArrivingInPiecesReadsAsAWhole) {
  const std::string doc = MixedDocument(300);
  Recorder whole;
  const Events expected = whole.Read(doc);
  ASSERT_GT(expected.size(), 2000u);
  {
    TTextFeed feed(doc.size());
    std::thread producer([&] {
      size_t at = 0;
      for (size_t piece = 1; at < doc.size(); piece = piece % 13 + 1) {
        const size_t n = std::min(piece, doc.size() - at);
        ASSERT_TRUE(feed.Append(doc.data() + at, n));
        at += n;
      }
      feed.Finish();
    });
    Recorder r;
    ParseXMLFeed(feed, r.Start(), r.End());
    producer.join();
    EXPECT_EQ(r.events, expected);
  }
}

// The producer fails half-way (a damaged archive): that failure is what
// the caller gets, not the parse error of the cut document.
TEST(XMLReader, AFeedThatFailsRaisesItsOwnError) {
  const std::string doc = MixedDocument(50);
  {
    TTextFeed feed(doc.size());
    std::thread producer([&] {
      feed.Append(doc.data(), doc.size() / 2);
      feed.Finish(std::make_exception_ptr(std::runtime_error("damaged")));
    });
    try {
      ParseXMLFeed(feed, nullptr, nullptr);
      ADD_FAILURE() << "no error raised";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "damaged");
    }
    producer.join();
  }
}

// Too much for the room announced is refused, and a cancelled feed takes
// nothing more.
TEST(XMLReader, AFeedKeepsToItsRoom) {
  TTextFeed feed(4);
  EXPECT_TRUE(feed.Append("<a>", 3));
  EXPECT_FALSE(feed.Append("</a>", 4));
  EXPECT_EQ(feed.Available(), "<a>");
  feed.Cancel();
  EXPECT_FALSE(feed.Append("x", 1));
  EXPECT_EQ(feed.WaitBeyond(3), "<a>");  // no waiting once cancelled
}

TEST(XMLReader, TheStreamIsReadFromItsStart) {
  TMemoryStream memory;
  memory.WriteBuffer("<a>1</a>", 8);  // the position is at the end now
  Recorder r;
  ParseXMLStream(memory, r.Start(), r.End());
  EXPECT_EQ(r.events, (Events{"<a", "a=1"}));

  // Any other stream is read from its start as well.
  const auto dir = std::filesystem::temp_directory_path();
  const std::u16string name = WidePath(dir / "qym_xml_stream.xml");
  {
    TUniFileStream file(name, fmCreate);
    file.WriteBuffer("<b>2</b>", 8);
    r.events.clear();
    ParseXMLStream(file, r.Start(), r.End());
  }
  EXPECT_EQ(r.events, (Events{"<b", "b=2"}));
  std::filesystem::remove(dir / "qym_xml_stream.xml");
}

// A handler that records "<name" and "name=text", and fails on two
// names: "boom" when it opens (the reading ends), "bad" when it closes
// (the value is skipped).
struct RecordingHandler {
  struct Frame {};
  Events events;
  void Open(Frame&, Frame&, std::string_view name) {
    if (!xml_scan::PlainName(name)) throw xml_scan::TRefusedTag();
    if (name == "boom") throw std::runtime_error("the handler refused <boom>");
    events.push_back("<" + std::string(name));
  }
  void Close(Frame&, std::string_view name, std::string_view text) {
    if (name == "bad") throw std::runtime_error("bad value");
    events.push_back(std::string(name) + "=" + std::string(text));
  }
};

struct Reading {
  Events events;
  std::string error;  // what() of what the reading raised; empty when none
};

// Reads `doc` arriving from another thread in pieces of 1 to 4,000 bytes
// (with `failure`, the producer stops half-way and fails so), its tags
// scanned ahead on a thread of their own or where they are read.
Reading ReadArriving(const std::string& doc, bool scanAhead, const char* failure = nullptr) {
  TTextFeed feed(doc.size());
  const size_t end = failure ? doc.size() / 2 : doc.size();
  std::thread producer([&] {
    std::mt19937 random(7);
    for (size_t at = 0; at < end;) {
      const size_t n = std::min<size_t>(random() % 4000 + 1, end - at);
      if (!feed.Append(doc.data() + at, n)) break;
      at += n;
    }
    feed.Finish(failure ? std::make_exception_ptr(std::runtime_error(failure)) : nullptr);
  });
  RecordingHandler handler;
  Reading reading;
  try {
    ReadXMLElements(feed, handler, RecordingHandler::Frame{}, scanAhead ? 0 : SIZE_MAX);
  } catch (const std::exception& e) {
    reading.error = e.what();
  }
  producer.join();
  reading.events = std::move(handler.events);
  return reading;
}

struct AheadCase {
  const char* name;
  std::string doc;
  const char* failure = nullptr;  // the producer's, half-way
  bool fails = false;             // the reading raises
};

std::vector<AheadCase> AheadCases() {
  // Some 60,000 tags: many more blocks than the scanner keeps ahead.
  const std::string mixed = MixedDocument(7500);
  const size_t late = mixed.size() - 2000;
  auto withAt = [&](size_t at, const std::string& inserted) {
    return mixed.substr(0, at) + inserted + mixed.substr(at);
  };
  // Texts of 16 KB with bare line feeds, rewritten by the scanner: some
  // 19 MB of them, more than the scanner may hold ahead.
  std::string lineFeeds = "<phrases>\n";
  for (int i = 0; i < 1200; ++i) {
    lineFeeds += "<text>";
    for (int line = 0; line < 512; ++line) lineFeeds += "line " + std::to_string(i) + " of many\n";
    lineFeeds.resize(lineFeeds.size() + 16 * 1024 - 512 * (13 + std::to_string(i).size()), 'x');
    lineFeeds += "</text>\n";
  }
  lineFeeds += "</phrases>\n";
  std::string deep = mixed.substr(0, late);
  for (int i = 0; i < 2000; ++i) deep += "<f>";
  return {
      {"Whole", mixed},
      {"StopsAtTheOutermostClose", mixed + "</xml></><after>1</after>"},
      {"MismatchLate", withAt(late, "<a></b>"), nullptr, true},
      {"RefusedTagLate", withAt(late, "<phrase x=\"1\">"), nullptr, true},
      {"HandlerRefusesLate", withAt(late, "<boom></boom>"), nullptr, true},
      {"FailingValuesAreSkipped", withAt(late, "<bad>1</bad>") + "<bad>2</bad>"},
      {"EndsInsideAnElement", mixed.substr(0, late), nullptr, true},
      {"TooDeep", deep, nullptr, true},
      {"FeedFailsHalfWay", mixed, "damaged", true},
      {"ManyRewrittenTexts", lineFeeds},
  };
}

// A handler that classifies names: each opening tag comes with the class
// of the name the handler gets (the declaration's "xml", the old attribute
// cut off), whether the tags are scanned ahead or where they are read.
struct ClassifyingHandler {
  struct Frame {};
  static uint8_t NameId(std::string_view name) { return uint8_t(name.size() * 7 + (name.empty() ? 0 : name[0])); }
  Events events;
  int mismatches = 0;
  void Open(Frame&, Frame&, std::string_view name, uint8_t id) {
    if (id != NameId(name)) ++mismatches;
    events.push_back("<" + std::string(name));
  }
  void Close(Frame&, std::string_view name, std::string_view text) {
    events.push_back(std::string(name) + "=" + std::string(text));
  }
};

TEST(XMLReader, AHandlerThatClassifiesNamesGetsEachOpeningTagsClass) {
  const std::string doc = MixedDocument(3000);
  Events expected;
  {
    RecordingHandler plain;
    TTextFeed feed(doc);
    ReadXMLElements(feed, plain, RecordingHandler::Frame{}, SIZE_MAX);
    expected = std::move(plain.events);
  }
  ASSERT_EQ(expected[0], "<xml");
  ASSERT_EQ(expected[1], "<phrases");
  for (const size_t scanAheadFrom : {size_t(0), SIZE_MAX}) {
    ClassifyingHandler handler;
    TTextFeed feed(doc);
    ReadXMLElements(feed, handler, ClassifyingHandler::Frame{}, scanAheadFrom);
    EXPECT_EQ(handler.mismatches, 0) << "scanned ahead: " << (scanAheadFrom == 0);
    EXPECT_TRUE(handler.events == expected) << "scanned ahead: " << (scanAheadFrom == 0);
  }
}

class XMLScanAheadTest : public testing::TestWithParam<AheadCase> {};

// A large document's tags are found on a thread of their own: the handler
// gets the same elements in the same order, and the same error at the
// same place, as when they are found where they are read.
TEST_P(XMLScanAheadTest, GivesTheElementsAndErrorsOfTheReadingInPlace) {
  const AheadCase& c = GetParam();
  const Reading inPlace = ReadArriving(c.doc, false, c.failure);
  const Reading ahead = ReadArriving(c.doc, true, c.failure);
  EXPECT_EQ(ahead.error, inPlace.error);
  EXPECT_EQ(!inPlace.error.empty(), c.fails) << inPlace.error;
  EXPECT_EQ(ahead.events.size(), inPlace.events.size());
  EXPECT_TRUE(ahead.events == inPlace.events);
  EXPECT_GT(inPlace.events.size(), 1000u);
}
INSTANTIATE_TEST_SUITE_P(Documents, XMLScanAheadTest, testing::ValuesIn(AheadCases()),
                         [](const testing::TestParamInfo<AheadCase>& info) { return info.param.name; });

// Whatever the speeds of the reader and of the document's arrival, the
// scanner that sleeps for free blocks is woken once per sleep, and never
// left asleep: every tag reaches the reader, in order. The reader here takes
// its blocks at the speeds of the table: at once, with a pause after every
// few blocks (the scanner fills all and sleeps, then many are taken in a
// burst while it wakes) or slowly.
struct WakeCase {
  const char* name;
  int pauseEvery;                  // blocks between the reader's pauses (0: none)
  std::chrono::microseconds pause;
  bool arriving;                   // the bytes come in pieces from another thread
  friend void PrintTo(const WakeCase& c, std::ostream* out) { *out << c.name; }
};

class XMLScanAheadWakeTest : public testing::TestWithParam<WakeCase> {};

TEST_P(XMLScanAheadWakeTest, TheSleepingScannerIsWokenOncePerSleepAndNeverLeftAsleep) {
  using namespace xml_scan;
  const WakeCase& c = GetParam();
  const std::string doc = MixedDocument(20000);
  std::vector<size_t> expected;  // each tag's position, in order
  {
    TTextFeed whole(doc);
    TXMLFeedScanner<TTextFeed> scanner(whole);
    TXMLEventBlock block;
    for (bool more = true; more;) {
      block.Reset();
      more = scanner.Fill(block, kBlockEvents);
      for (size_t i = 0; i < block.used; ++i) expected.push_back(block.events[i].lt);
    }
  }
  ASSERT_GT(expected.size() / kBlockEvents, 400u) << "too few blocks to fill the scanner's room";
  std::optional<TTextFeed> fed;
  if (c.arriving)
    fed.emplace(doc.size());
  else
    fed.emplace(std::string_view(doc));
  TTextFeed& feed = *fed;
  std::thread producer;
  if (c.arriving) {
    producer = std::thread([&] {
      std::mt19937 random(11);
      for (size_t at = 0; at < doc.size();) {
        const size_t n = std::min<size_t>(random() % 60000 + 1, doc.size() - at);
        if (!feed.Append(doc.data() + at, n)) break;
        at += n;
      }
      feed.Finish();
    });
  }
  std::vector<size_t> seen;
  seen.reserve(expected.size());
  TXMLScanAhead::TWakes wakes;
  {
    TXMLScanAhead ahead(feed);
    int blocks = 0;
    while (const TXMLEventBlock* block = ahead.Next()) {
      for (size_t i = 0; i < block->used; ++i) seen.push_back(block->events[i].lt);
      if (c.pauseEvery && ++blocks % c.pauseEvery == 0) {
        // A busy pause: the scanner runs on meanwhile.
        const auto until = std::chrono::steady_clock::now() + c.pause;
        while (std::chrono::steady_clock::now() < until) {
        }
      }
    }
    wakes = ahead.Wakes();
  }
  if (producer.joinable()) producer.join();
  EXPECT_TRUE(seen == expected) << "tags read " << seen.size() << " of " << expected.size();
  EXPECT_LE(wakes.scannerWakes, wakes.scannerSleeps)
      << "the scanner slept " << wakes.scannerSleeps << " times and was woken " << wakes.scannerWakes << " times";
}

INSTANTIATE_TEST_SUITE_P(
    Speeds, XMLScanAheadWakeTest,
    testing::Values(WakeCase{"ReaderAtOnce", 0, {}, false},
                    WakeCase{"ReaderInBurstsAfterTheScannerFilledAll", 100, std::chrono::microseconds(3000), false},
                    WakeCase{"ReaderSlowEveryBlock", 1, std::chrono::microseconds(40), false},
                    WakeCase{"ReaderInBurstsDocumentArriving", 100, std::chrono::microseconds(3000), true},
                    WakeCase{"ReaderAtOnceDocumentArriving", 0, {}, true}),
    [](const testing::TestParamInfo<WakeCase>& info) { return info.param.name; });

// While the tags are scanned ahead, the thread that reads does the feed's
// waiting work whenever it waits, and only that thread: the producer
// here sends the second half of the document only once the work has run.
TEST(XMLScanAhead, TheWaitingWorkRunsOnTheReadingThreadOnly) {
  const std::string doc = MixedDocument(3000);
  TTextFeed feed(doc.size());
  std::mutex mutex;
  std::condition_variable worked;
  std::vector<std::thread::id> workers;
  feed.SetWaitingWork(
      [&] {
        std::lock_guard lock(mutex);
        workers.push_back(std::this_thread::get_id());
        worked.notify_all();
      },
      std::chrono::milliseconds(1));
  bool sent = false;
  std::thread producer([&] {
    feed.Append(doc.data(), doc.size() / 2);
    std::unique_lock lock(mutex);
    sent = worked.wait_for(lock, std::chrono::seconds(60), [&] { return !workers.empty(); });
    lock.unlock();
    feed.Append(doc.data() + doc.size() / 2, doc.size() - doc.size() / 2);
    feed.Finish();
  });
  RecordingHandler handler;
  ReadXMLElements(feed, handler, RecordingHandler::Frame{}, 0);
  producer.join();
  EXPECT_TRUE(sent) << "the waiting work never ran while the reading waited for the second half";
  for (const std::thread::id id : workers) EXPECT_EQ(id, std::this_thread::get_id());
  RecordingHandler whole;
  TTextFeed complete(doc);
  ReadXMLElements(complete, whole, RecordingHandler::Frame{}, SIZE_MAX);
  EXPECT_TRUE(handler.events == whole.events);
  EXPECT_GT(whole.events.size(), 20000u);
}

TEST(XMLReader, FindCharFrom) {
  EXPECT_EQ(FindCharFrom(1, '<', "a<b<"), 2);
  EXPECT_EQ(FindCharFrom(3, '<', "a<b<"), 4);
  EXPECT_EQ(FindCharFrom(-5, 'a', "a<b<"), 1);
  EXPECT_EQ(FindCharFrom(5, '<', "a<b<"), 0);
  EXPECT_EQ(FindCharFrom(1, '>', "a<b<"), 0);
}

}  // namespace
}  // namespace qym
