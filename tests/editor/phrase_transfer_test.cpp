// Items carried between phrase trees (and runs of the program) as records:
// written from one main file, read back and placed into another, they
// arrive whole and in order; damaged records are refused; items that would
// make a phrase file unloadable are not placed, and nothing is left behind.
#include "editor/phrase_transfer.h"

#include <gtest/gtest.h>

#include "editor_world.h"
#include "store/stored_limits.h"

namespace qym::testing {
namespace {

// Writes one item as a record and reads it straight back. The record carries the item's own values
// but not its children, so a caller that wants a folder with content pushes the children's round
// trips into Children itself.
TTransferItem RoundTrip(TCustomQymData& item) {
  const std::string record = ItemTransferRecord(item);
  TReadOnlyMemoryStream stream(record.data(), record.size());
  TTransferItem read = ReadItemTransferRecord(stream, int64_t(record.size()));
  EXPECT_EQ(stream.Position(), int64_t(record.size())) << "the record is read whole";
  return read;
}

// Builds a record by hand so that a test can damage one part of it: four fixed bytes, a kind byte,
// the length of the values in four bytes, then the values. With 33 bytes of values the length
// bytes are 21 00 00 00 in hex and the whole record has 42 bytes.
std::string Record(uint8_t kind, const std::string& values) {
  std::string record = "QYMT";
  record += char(kind);
  // The lowest byte goes first, whatever the byte order of the machine.
  for (int i = 0; i < 4; ++i) record += char((values.size() >> (8 * i)) & 0xFF);
  return record + values;
}

TEST(PhraseTransfer, ItemsArriveWholeInTheirOrderAfterTheItemGiven) {
  EditorWorld giving;
  TCustomQymFolder* letters = giving.Folder(giving.main.get(), u"Letters");
  letters->SetInfo(u"Replies");
  TQymPhrase* regards = giving.Phrase(letters, u"Kind regards", u"kr", u"Kind regards,\r\nAlice \u4E16\u754C");
  // Replaces the text given at creation and adds RTF, so the checks below expect the shorter text,
  // while the autotext stays "kr".
  regards->SetContentFromStreams(u"Kind regards", u"{\\rtf1 Kind regards}", u"", nullptr, nullptr, u"", u"");
  TCustomQymData* variable = giving.Item(giving.main.get(), ikVariable, u"Counter");
  TCustomQymData* separator = giving.Item(giving.main.get(), ikSeparator, u"-");

  TTransferItem folder = RoundTrip(*letters);
  folder.Children.push_back(RoundTrip(*regards));
  const std::vector<TTransferItem> items{folder, RoundTrip(*variable), RoundTrip(*separator)};

  EditorWorld taking;
  TCustomQymFolder* into = taking.Folder(taking.main.get(), u"Into");
  TQymPhrase* first = taking.Phrase(into, u"First");
  taking.Phrase(into, u"Last");
  const std::vector<TCustomQymData*> placed = PlaceTransferredItems(items, *into, first);
  // Counts the top-level items; the phrase inside the folder is not among them. The assertion also
  // guards the indexing of placed below.
  ASSERT_EQ(placed.size(), 3u);
  EXPECT_EQ(EditorWorld::Names(into), (std::vector<std::string>{"First", "Letters", "Counter", "-", "Last"}));
  EXPECT_EQ(EditorWorld::Names(taking.main.get()), std::vector<std::string>{"Into"}) << "nothing else stays";
  TCustomQymFolder* arrived = placed[0]->AsFolder();
  ASSERT_NE(arrived, nullptr);
  EXPECT_EQ(arrived->Info(), u"Replies");
  // Has to be an assertion, since the next lines cast the first child without a check and read
  // through it.
  ASSERT_EQ(EditorWorld::Names(arrived), std::vector<std::string>{"Kind regards"});
  const auto* phrase = static_cast<const TQymPhrase*>(arrived->FirstChild());
  EXPECT_EQ(phrase->Autotext(), u"kr");
  EXPECT_EQ(phrase->Text(), u"Kind regards");
  EXPECT_EQ(phrase->GetRtf(), u"{\\rtf1 Kind regards}");
  EXPECT_TRUE(placed[1]->IsVariable());
  EXPECT_EQ(placed[2]->Kind(), ikSeparator);
}

TEST(PhraseTransfer, DamagedRecordsAreRefused) {
  const std::string description = "<description>QQ==</description>\r\n";
  // Each record is wrong in one respect. The cut one, for example, still announces 33 bytes of
  // values, but only 11 follow its nine-byte header.
  const struct {
    const char* what;
    std::string record;
    // How many bytes the reader is told it may take; a negative number stands for the record's
    // full length.
    int64_t available;
  } cases[] = {
      {"no record", std::string("QYMX\x02\0\0\0\0", 9), 9},
      {"too short", "QYM", 3},
      {"an unknown kind", Record(9, description), -1},
      {"a length beyond the data", Record(2, description).substr(0, 20), -1},
      {"a nested item", Record(2, description + "<phrase><description>QQ==</description></phrase>"), -1},
      {"a closed parent", Record(2, "</folder><folder>" + description), -1},
      {"an unclosed element", Record(2, "<description>QQ=="), -1},
      {"a mismatched close", Record(2, "<description>QQ==</text>"), -1},
      {"markup in a value", Record(2, "<description>a>b</description>"), -1},
      {"text outside elements", Record(2, "stray" + description), -1},
  };
  for (const auto& c : cases) {
    TReadOnlyMemoryStream stream(c.record.data(), c.record.size());
    const int64_t available = c.available < 0 ? int64_t(c.record.size()) : c.available;
    EXPECT_THROW(ReadItemTransferRecord(stream, available), ETransferRecordError) << c.what;
  }
  // The counterpart to the refusals: the same helper with kind 2 and an undamaged value is read as
  // a phrase, so the cases above fail through their damage and not through the way they are built.
  const std::string good = Record(2, description);
  TReadOnlyMemoryStream stream(good.data(), good.size());
  EXPECT_EQ(ReadItemTransferRecord(stream, int64_t(good.size())).Element, "phrase");
}

// A folder with a phrase, pasted where the file would nest deeper than a
// phrase file may, is refused with the reason; the target keeps what it
// held and no staging folder or item is left behind.
TEST(PhraseTransfer, ItemsTheFileCouldNotLoadAgainAreNotPlaced) {
  EditorWorld w;
  TCustomQymFolder* deep = w.main.get();
  // Leaves deep kMaxStoredDepth - 3 levels below the main file. A phrase put there still fits, but
  // a folder with a phrase inside reaches one level further and does not.
  for (int i = 0; i < kMaxStoredDepth - 3; ++i) deep = w.Folder(deep, u"F");
  TQymPhrase* resident = w.Phrase(deep, u"Resident");
  // Clears the flag after the tree is built, so that the check at the end speaks for the refused
  // placement alone.
  w.main->SetModified(false);
  TTransferItem folder{"folder", "<description>TW92ZWQ=</description>\r\n", {}};
  folder.Children.push_back({"phrase", "<description>aW5zaWRl</description>\r\n", {}});
  // The phrase that would fit comes first on purpose: the refusal of the folder behind it must
  // keep it out too.
  const std::vector<TTransferItem> items{{"phrase", "<description>Rmlyc3Q=</description>\r\n", {}}, folder};
  try {
    PlaceTransferredItems(items, *deep, resident);
    FAIL() << "the folder must be refused";
  } catch (const ETooLargeToStore& e) {
    // Caught by hand rather than with EXPECT_THROW because the message matters as well: it must
    // name the item that cannot be placed.
    EXPECT_NE(std::string(e.what()).find("\"Moved\" cannot be put here"), std::string::npos) << e.what();
  }
  EXPECT_EQ(EditorWorld::Names(deep), std::vector<std::string>{"Resident"});
  EXPECT_FALSE(w.main->Modified()) << "the file is as it was";
  // The same items one level up are taken.
  EXPECT_EQ(PlaceTransferredItems(items, *deep->Parent(), nullptr).size(), 2u);
}

}  // namespace
}  // namespace qym::testing
