// The early generation's data files (".dta"): chunked strings, the item
// list and its tags, damaged and hostile files, the old macros, and files
// imported into a main phrase file without anything else written.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "editor/foreign_import.h"
#include "editor/old_data_import.h"
#include "editor_world.h"
#include "import_fakes.h"
#include "services/hotkeys.h"
#include "support/temp_folder.h"

namespace qym {
namespace {

using testing::EditorWorld;
using testing::FakeImportHost;
using Strings = std::vector<std::string>;
using Items = std::vector<std::unique_ptr<TOldItem>>;

std::string U8(const std::u16string& s) { return WideStringToUTF8(s); }

// Builds an item with the fields most tests need. The modifiers Ctrl, Alt and Shift and the
// children are set afterwards by the test. The key is not checked, which lets a test store one
// that is too large.
std::unique_ptr<TOldItem> Item(const char* description, const char* text, bool folder = false, int key = 0) {
  auto item = std::make_unique<TOldItem>();
  item->Description = description;
  item->Text = text;
  item->IsFolder = folder;
  item->Key = key;
  return item;
}

// Writes the low byte first, as the file format does. A negative number comes out in two's
// complement: -5 gives the bytes FB FF, which the test for negative sizes depends on.
std::string Word(int value) { return {char(value & 0xFF), char((value >> 8) & 0xFF)}; }

// Each block of 256 bytes starts with a length byte and holds at most 255 characters. The 300
// characters therefore fill the first block with 255 and put 45 into the second, at offset 256.
// The space asked for is 300 + 256 = 556, so the third block starts at 512 and has 44 bytes left.
TEST(OldDataFile, AStringOf300CharactersIsStoredIn556Bytes) {
  const std::string text(300, 'x');
  const std::string chunks = ChunkedString(text, int(text.size()) + 256);
  ASSERT_EQ(chunks.size(), 556u);
  EXPECT_EQ(static_cast<unsigned char>(chunks[0]), 255);
  EXPECT_EQ(static_cast<unsigned char>(chunks[256]), 45);
  EXPECT_EQ(static_cast<unsigned char>(chunks[512]), 0) << "the last block of 44 bytes holds nothing";
  Items items;
  items.push_back(Item("Long", text.c_str()));
  // Writing and reading back shows that the reader joins the blocks without leaving a length byte
  // in the text.
  const Items read = ReadOldDataFile(OldDataFile(items));
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read[0]->Text, text);
  EXPECT_EQ(read[0]->Description, "Long");
}

// Covers an empty folder, a folder with children, and a phrase after it on the top level. The last
// one shows that the reader comes back to the right level once the children are read.
TEST(OldDataFile, FoldersPhrasesAndHotkeysImported) {
  Items items;
  items.push_back(Item("Empty folder", "", true));  // tag 1: no children
  auto folder = Item("Letters", "", true, 'L');
  folder->Ctrl = 1;
  folder->Children.push_back(Item("Sig", "Regards{ENTER}{TAB 2}"));
  folder->Children.push_back(Item("Date", "{#date(0003)}", false, 'D'));
  folder->Children.back()->Alt = 1;
  folder->Children.back()->Shift = 1;
  items.push_back(std::move(folder));
  items.push_back(Item("Last", "plain"));
  EditorWorld world;
  FakeImportHost host;
  TImportRun run;
  // A silent run shows no question and no progress, so the expected calls at the end are just
  // busy, show and idle.
  run.Silent = true;
  TCustomQymFolder* made = ImportForeignBytes(TForeignFormat::OldDataFile, OldDataFile(items), u"MyPhrases",
                                              *world.main, run, host);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(EditorWorld::Names(made), (Strings{"Empty folder", "Letters", "Last"}));
  const TCustomQymFolder* empty = made->FirstChild()->AsFolder();
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->ChildCount(), 0);
  const TCustomQymFolder* letters = empty->Next()->AsFolder();
  ASSERT_NE(letters, nullptr);
  // The imported folder must carry its own autotext options and not take those of the folder it
  // lands in.
  EXPECT_FALSE(letters->InheritsAutotextOptions());
  // The separate modifier fields of the old item become one hotkey value. The folder has Ctrl
  // alone, and the second phrase has Alt and Shift together.
  EXPECT_EQ(letters->Shortcut(), KeyToExShortcut('L', ssCtrl, false));
  EXPECT_EQ(testing::PhraseLines(letters),
            (Strings{"Sig = Regards{#ENTER}{#TAB -count 2} []", "Date = {#date -s 3D} []"}));
  EXPECT_EQ(static_cast<const TQymData*>(letters->LastChild())->Shortcut(),
            KeyToExShortcut('D', ssAlt | ssShift, false));
  EXPECT_EQ(host.calls, (Strings{"busy", "show MyPhrases", "idle"}));
}

// Inside a macro the parentheses give way to a blank, while those in ordinary text stay. A signed
// or nonzero day count becomes a shift without its leading zeros, so +002 gives 2D and -010 gives
// -10D, but 0000 is passed on as it is. Key names match whole and in any case: DELAY is not DEL,
// F10 is not F1, and a brace that is not closed changes nothing.
TEST(OldDataFile, OldMacros) {
  struct Case {
    const char16_t* in;
    const char16_t* out;
  } cases[] = {
      {u"{#date(0000)}", u"{#date 0000}"},
      {u"{#date(+002)}", u"{#date -s 2D}"},
      {u"{#datetime(-010)}", u"{#datetime -s -10D}"},
      {u"{#insert(sig)}", u"{#insert sig}"},
      {u"(kept) {#run(a(b))}", u"(kept) {#run a b}"},
      {u"{DELETE}{DEL}{DELAY}", u"{#DEL}{#DEL}{DELAY}"},
      {u"{F1 2}{F10}{bs}{Help}", u"{#F1 -count 2}{#F10}{#BKSP}{#F1}"},
      {u"{WIN}{WINAPP}{CLEAR}", u"{#LWIN}{#RWIN}{#DEL}"},
      {u"{TAB", u"{TAB"},
  };
  for (const Case& c : cases) EXPECT_EQ(U8(ConvertOldMacros(c.in)), U8(c.out)) << U8(c.in);
}

// The header of a file without the extended part, then `rest`.
std::string File(const std::string& rest) { return Word(1) + Word(0) + Word(0) + Word(0) + Word(0) + Word(0) + rest; }

// Lays out one item by hand: eight zero words, the text size, the text, then the description and a
// last short string. Size and text are separate arguments so that a test can make them disagree,
// which a regular writer would not do.
std::string ItemBytes(const std::string& textSize, const std::string& text) {
  std::string out;
  for (int w : {0, 0, 0, 0, 0, 0, 0, 0}) out += Word(w);
  return out + textSize + text + ChunkedString("d", 256) + ChunkedString("XXXX", 5);
}

// Three outcomes are kept apart. Files without items give an empty list, contradictory content
// throws, and data that simply stop give the items read so far.
TEST(OldDataFile, DamagedAndHostileFiles) {
  EXPECT_TRUE(ReadOldDataFile(File(Word(0))).empty()) << "an empty item list";
  EXPECT_TRUE(ReadOldDataFile("").empty());
  struct Case {
    std::string bytes;
    const char* error;
  } cases[] = {
      {File(Word(4)), "LoadThe phrases corrupted file"},
      {File(Word(1) + ItemBytes(Word(10), ChunkedString("t", 10)) + Word(6)), "LoadThe phrases corrupted file #2"},
      // A length byte larger than its block.
      {File(Word(2) + ItemBytes(Word(10), std::string(1, char(200)) + std::string(9, 'x'))), "claims more"},
      {File(Word(2) + ItemBytes(Word(-5), "")), "negative size"},
  };
  for (const Case& c : cases) {
    try {
      ReadOldDataFile(c.bytes);
      // Reached when no exception came, which would otherwise let the case pass unnoticed.
      ADD_FAILURE() << "no error for " << c.error;
    } catch (const EImportFormatError& e) {
      // Just a part of the message is compared, so the wording around it may change.
      EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
    }
  }
  // Folders nested beyond reason.
  std::string deep;
  // Each round opens a folder inside the one before and closes none. The reader must stop with an
  // error at some depth below 100 and not go on calling itself for as long as the file asks.
  for (int i = 0; i < 100; ++i) deep += Word(3) + ItemBytes(Word(1), ChunkedString("", 1));
  EXPECT_THROW(ReadOldDataFile(File(deep)), EImportFormatError);
  // Data that end early: what was read whole stays.
  Items items;
  items.push_back(Item("One", "1"));
  items.push_back(Item("Two", "2"));
  const std::string whole = OldDataFile(items);
  // Taking 20 bytes off the end cuts into the second item. That item is dropped as a whole, with
  // no exception, and the first one is returned.
  const Items read = ReadOldDataFile(whole.substr(0, whole.size() - 20));
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read[0]->Description, "One");
}

// The key 300 does not fit into the range of key codes. The conversion works item by item directly
// in the target, so the folder old and the phrase Fine are already there when the exception comes,
// and nothing takes them back. The item after the bad one is not reached.
TEST(OldDataFile, AHotkeyKeyAbove255EndsTheConversionAndKeepsWhatWasMade) {
  Items items;
  items.push_back(Item("Fine", "ok"));
  items.push_back(Item("Bad", "x", false, 300));
  items.push_back(Item("After", "y"));
  EditorWorld world;
  FakeImportHost host;
  EXPECT_THROW(ImportForeignBytes(TForeignFormat::OldDataFile, OldDataFile(items), u"old", *world.main, {}, host),
               EImportFormatError);
  ASSERT_EQ(EditorWorld::Names(world.main.get()), Strings{"old"});
  EXPECT_EQ(EditorWorld::Names(world.main->FirstChild()->AsFolder()), Strings{"Fine"});
}

// The folder holds a settings file and another data file beside the one imported, so an import
// that changed its surroundings would be noticed.
TEST(OldDataFile, AnImportWritesNothingButThePhrases) {
  testing_support::TempFolder folder;
  Items items;
  items.push_back(Item("One", "1"));
  folder.Write("Qym.ini", "[Phrases]\r\nGlobal=1\r\nDataFile=MyPhrases.dta\r\n");
  folder.Write("qphrase.dta", "older");
  folder.Write("old.dta", OldDataFile(items));
  // Lists names with sizes, so a new, missing or resized file changes the result. Sorting is
  // needed because the directory iterator promises no order, and two listings could differ without
  // any change on disk.
  const auto listing = [&] {
    Strings names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Native()))
      names.push_back(entry.path().filename().string() + " " + std::to_string(entry.file_size()));
    std::sort(names.begin(), names.end());
    return names;
  };
  const Strings before = listing();
  EditorWorld world;
  FakeImportHost host;
  // The import asks one question on the way, seen as ask in the calls below. A yes lets it go on
  // to the conversion.
  host.answer = true;
  TCustomQymFolder* made = ImportForeignFile(folder.File(u"old.dta"), *world.main, {}, host);
  ASSERT_NE(made, nullptr);
  // The new folder is named after the file, without its extension.
  EXPECT_EQ(made->Description(), u"old");
  EXPECT_EQ(testing::PhraseLines(made), Strings{"One = 1 []"});
  EXPECT_EQ(listing(), before);
  // The order matters to the user: the reading progress is hidden before the question appears, and
  // the new folder is shown before the busy state ends.
  EXPECT_EQ(host.calls, (Strings{"progress 874", "progress hidden", "busy", "ask 875 840", "progress 873",
                                 "progress hidden", "show old", "idle"}));
  // Files of other kinds, missing and empty files import nothing.
  folder.Write("empty.dta", "");
  // Each name fails for a different reason: an extension with no known format, a file that is not
  // there, and a file of zero bytes. All three give null and no exception.
  for (const char16_t* name : {u"old.txt", u"missing.dta", u"empty.dta"})
    EXPECT_EQ(ImportForeignFile(folder.File(name), *world.main, {}, host), nullptr) << U8(name);
  // The format is chosen by the extension alone, in any case. The extensions da and dat differ by
  // one letter and lead to different formats, so a comparison by prefix would mix them up.
  EXPECT_EQ(ForeignFormatOf(u"C:\\x\\A.GTX"), TForeignFormat::GhostTyper);
  EXPECT_EQ(ForeignFormatOf(u"a.Dat"), TForeignFormat::DirectAccessOld);
  EXPECT_EQ(ForeignFormatOf(u"a.da"), TForeignFormat::DirectAccess);
  EXPECT_EQ(ForeignFormatOf(u"a.qyb"), TForeignFormat::None);
}

}  // namespace
}  // namespace qym
