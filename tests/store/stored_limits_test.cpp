// What a phrase file may hold: the writer refuses exactly what the reader
// would refuse, checked for each cap at its edge, and a refused change
// keeps the edit and writes nothing.
#include <gtest/gtest.h>

#include <functional>

#include "phrase_file_world.h"
#include "services/base64.h"
#include "services/xml_tag_scanner.h"
#include "store/phrases.h"
#include "store/store_errors.h"
#include "store/stored_limits.h"

namespace qym::testing {
namespace {

std::string B64(std::u16string_view text) { return EncodeBase64(WideStringToUTF8(text)); }

constexpr char16_t kWide = u'\u4E16';  // three bytes of UTF-8

// The reader's side: whether a main file of these bytes loads with its
// items, and the error it reports when it does not.
bool Loads(const std::string& bytes, std::string& error) {
  PhraseFileWorld w;
  w.OpenMain(w.Path(u"read.qyb"), bytes);
  error = WideStringToUTF8(LoadErrorText());
  return error.empty() && w.main->ChildCount() > 0;
}

// The writer's side: the items `build` makes in a main file are added and
// saved, or refused at one of these steps. A refusal leaves the file on
// the disk as it was and the edits in the file.
struct Written {
  bool refused = false;
  std::string reason;
  std::string saved;
};

Written Write(const std::function<void(PhraseFileWorld&)>& build) {
  PhraseFileWorld w;
  const std::u16string path = w.Path(u"write.qyb");
  const std::string old = Document("7.0.6", "");
  w.OpenMain(path, old);
  Written out;
  try {
    build(w);
    w.main->Flush();
  } catch (const EQymDataError& e) {  // refused where it was added
    out.refused = true;
    out.reason = e.what();
  } catch (const EQymNetError& e) {  // refused by the save
    out.refused = true;
    out.reason = e.what();
    EXPECT_TRUE(w.main->Modified()) << "the edits stay marked unsaved";
  }
  out.saved = w.ReadBytes(path);
  if (out.refused) EXPECT_TRUE(out.saved == old) << "a refused file was written";
  return out;
}

// The document `saved` with the Base64 of `from` replaced by that of `to`.
std::string Replaced(const std::string& saved, std::u16string_view from, std::u16string_view to) {
  const std::string a = B64(from), b = B64(to);
  const size_t at = saved.find(a);
  EXPECT_NE(at, std::string::npos);
  if (at == std::string::npos) return saved;
  return saved.substr(0, at) + b + saved.substr(at + a.size());
}

// The decoded bytes the main file of `w` holds as it is.
uint64_t DecodedNow(PhraseFileWorld& w) {
  TStoredFootprint footprint;
  w.main->CountDocument(footprint);
  return footprint.Decoded.Used();
}

// One cap: the items of size `n` (`build`), the largest size a file may
// hold (`edge`, found from `w`, the file without them), and the document
// of one size more made from the one saved at the edge (`beyond`).
struct LimitCase {
  const char* limit;
  std::function<void(PhraseFileWorld&, size_t n)> build;
  std::function<size_t(PhraseFileWorld&)> edge;
  std::function<std::string(const std::string& saved, size_t edge)> beyond;
  const char* reason;  // what the refusal says
};

TEST(StoredLimits, TheWriterRefusesWhatTheReaderRefusesAtEachCap) {
  const LimitCase cases[] = {
      {"the stored size of one value",
       [](PhraseFileWorld& w, size_t n) { w.Folder(w.main.get(), u"F")->SetInfo(std::u16string(n, kWide)); },
       [](PhraseFileWorld&) {
         // Four bytes of Base64 for each character, and CR LF after each 76.
         size_t n = kMaxXMLText / 4 * 76 / 78;
         const auto fits = [](size_t k) { return StoredTextSize(std::u16string(k, kWide)) <= kMaxXMLText; };
         while (!fits(n)) --n;
         while (fits(n + 1)) ++n;
         return n;
       },
       [](const std::string& saved, size_t edge) {
         return Replaced(saved, std::u16string(edge, kWide), std::u16string(edge + 1, kWide));
       },
       "128 MB of one value"},
      {"the values of a file, decoded",
       [](PhraseFileWorld& w, size_t n) {
         w.Phrase(w.main.get(), u"Letter");
         w.Folder(w.main.get(), u"F")->SetLeftAdd(std::u16string(n, u'a'));
       },
       [](PhraseFileWorld& w) {
         w.Phrase(w.main.get(), u"Letter");
         w.Folder(w.main.get(), u"F");
         return size_t((kMaxDecodedBytesPerFile - DecodedNow(w)) / 2);
       },
       [](const std::string& saved, size_t edge) {
         return Replaced(saved, std::u16string(edge, u'a'), std::u16string(edge + 1, u'a'));
       },
       "once unpacked, a phrase file holds at most 128 MB"},
      {"the nesting of folders",
       [](PhraseFileWorld& w, size_t n) {
         TCustomQymFolder* parent = w.main.get();
         for (size_t i = 0; i < n; ++i) parent = w.Folder(parent, u"F");
         w.Phrase(parent, u"deep");
       },
       // "phrases", the folders, the phrase and its values.
       [](PhraseFileWorld&) { return size_t(kMaxStoredDepth - 3); },
       [](const std::string& saved, size_t) {
         // One folder more around the outermost.
         std::string doc = saved;
         doc.replace(doc.find("<folder>"), 8, "<folder><folder>");
         doc.replace(doc.find("</folder>"), 9, "</folder></folder>");
         return doc;
       },
       "nest 1000 elements deep, a phrase file holds at most 999"},
  };
  for (const LimitCase& c : cases) {
    SCOPED_TRACE(c.limit);
    size_t edge = 0;
    {
      PhraseFileWorld w;
      edge = c.edge(w);
    }
    // At the edge both take the file.
    const Written within = Write([&](PhraseFileWorld& w) { c.build(w, edge); });
    ASSERT_FALSE(within.refused) << within.reason;
    std::string error;
    EXPECT_TRUE(Loads(within.saved, error)) << error;
    // One more and both refuse it.
    const Written beyond = Write([&](PhraseFileWorld& w) { c.build(w, edge + 1); });
    EXPECT_TRUE(beyond.refused);
    EXPECT_NE(beyond.reason.find(c.reason), std::string::npos) << beyond.reason;
    EXPECT_FALSE(Loads(c.beyond(within.saved, edge), error));
    EXPECT_FALSE(error.empty());
  }
}

// A phrase of 68 million characters fits one value but not a file: it is
// refused where it is taken into the phrase (which keeps what it had) and,
// where it got in another way, by the save, which writes nothing; the
// reader refuses such a file.
TEST(StoredLimits, AHugePhraseIsRefusedWhereItIsTakenAndWhereItIsSaved) {
  const std::u16string huge(size_t(68) << 20, u'a');
  std::string saved;
  {
    PhraseFileWorld w;
    const std::u16string path = w.Path(u"p.qyb");
    w.OpenMain(path, Document("7.0.6", ""));
    TQymPhrase* phrase = w.Phrase(w.main.get(), u"Huge");
    ASSERT_TRUE(phrase->SetContentFromStreams(u"small", u"", u"", nullptr, nullptr, u"", u""));
    w.main->Flush();
    saved = w.ReadBytes(path);
    EXPECT_FALSE(phrase->SetContentFromStreams(huge, u"", u"", nullptr, nullptr, u"", u""));
    EXPECT_EQ(phrase->Text(), u"small");
    const std::string reason = phrase->ContentTooLarge(huge, u"", u"", nullptr, nullptr);
    EXPECT_NE(reason.find("its values would take 13"), std::string::npos) << reason;
    EXPECT_NE(reason.find("MB once unpacked, a phrase file holds at most 128 MB"), std::string::npos) << reason;
    EXPECT_EQ(w.events.CountOf("log:Content not taken: \"Huge\" its values would take"), 1u);
    // Two halves: each is taken, the second not beside the first.
    const std::u16string half(huge.size() / 2, u'a');
    EXPECT_TRUE(phrase->SetContentFromStreams(half, u"", u"", nullptr, nullptr, u"", u""));
    TQymPhrase* other = w.Phrase(w.main.get(), u"Other");
    EXPECT_FALSE(other->SetContentFromStreams(half + u"b", u"", u"", nullptr, nullptr, u"", u""));
    phrase->SetContentFromStreams(u"small", u"", u"", nullptr, nullptr, u"", u"");
    w.main->Flush();
    saved = w.ReadBytes(path);
    // A folder's text addition takes any text: the save refuses the file.
    TQymFolder* folder = w.Folder(w.main.get(), u"Letters");
    folder->SetLeftAdd(huge);
    try {
      w.main->Flush();
      FAIL() << "the save must raise";
    } catch (const EQymNetError& e) {
      EXPECT_NE(std::string(e.what()).find("could not be loaded again: its values would take 13"),
                std::string::npos)
          << e.what();
    }
    EXPECT_TRUE(w.ReadBytes(path) == saved);
    EXPECT_FALSE(w.Exists(path + u".tmp"));
    EXPECT_TRUE(w.main->Modified());
    EXPECT_EQ(folder->LeftAdd().size(), huge.size()) << "the edit stays";
  }
  std::string error;
  const std::string withHuge = Replaced(saved, u"small", huge);
  EXPECT_FALSE(Loads(withHuge, error));
  EXPECT_NE(error.find("more than 128 MB"), std::string::npos) << error;
}

// Items put where the file could not be loaded again are refused before
// anything changes: a folder dropped too deep, a phrase whose content
// passes the file's budget beside the others; the same in another place
// is taken.
TEST(StoredLimits, AnItemIsNotPutWhereItsFileCouldNotBeLoadedAgain) {
  PhraseFileWorld w;
  w.OpenMain(w.Path(u"p.qyb"), Document("7.0.6", ""));
  TCustomQymFolder* deep = w.main.get();
  for (int i = 0; i < kMaxStoredDepth - 3; ++i) deep = w.Folder(deep, u"F");
  // A folder with a phrase needs two levels more than the deepest folder.
  TCustomQymData* source = w.Folder(w.main.get(), u"Moved");
  w.Phrase(static_cast<TCustomQymFolder*>(source), u"inside");
  TItemPtr moved = w.main->ExtractChild(source);
  const int before = w.main->ChildCount();
  try {
    deep->InsertAfter(nullptr, moved, false);
    FAIL() << "the folder must be refused";
  } catch (const ETooLargeToStore& e) {
    EXPECT_NE(std::string(e.what()).find("\"Moved\" cannot be put here"), std::string::npos) << e.what();
  }
  ASSERT_TRUE(moved) << "the refused item stays with the caller";
  EXPECT_EQ(w.main->ChildCount(), before);
  EXPECT_EQ(deep->ChildCount(), 0);
  EXPECT_TRUE(deep->Parent()->InsertAfter(nullptr, moved, false));
}

}  // namespace
}  // namespace qym::testing
