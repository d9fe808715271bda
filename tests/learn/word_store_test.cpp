// The word store: what it holds and how it is read back, hand-made stores,
// stores this program cannot read, the crash-safe save and 7-Zip.
#include <gtest/gtest.h>

#include <deque>

#include "base/file_system.h"
#include "support/temp_folder.h"
#include "learn/word_store.h"
#include "learn_fixtures.h"
#include "services/scramble.h"
#include "support/faulty_file_operations.h"
#include "store/store_environment.h"
#include "store/zip_container.h"
#include "support/peer_tools.h"
#include "zip/zip_archive.h"

namespace qym::learn {
namespace {

using namespace learntest;
using testing_support::FaultyFileOperations;
using testing_support::TempFolder;

// Everything the dictionary holds, one line per record, in list order.
std::string Describe(const TAutoLearnEngine& e) {
  // A null pointer prints as "-", so an empty place in a back group stays visible in the text and
  // is not mistaken for a shorter group.
  auto name = [](const auto* w) { return w ? WideStringToUTF8(w->Word) : std::string("-"); };
  std::string out;
  for (int32_t i = 0; i < e.WordCount(); ++i) {
    const TALWord& w = e.WordAt(i);
    // Words keep their trailing space, which is why expected texts show "alpha  c3" with two
    // spaces. Connections follow as target#weight@age.
    out += name(&w) + " c" + std::to_string(w.Count) + " a" + std::to_string(w.Age) + " ->";
    for (const TALConnection& c : w.Connections)
      out += " " + name(c.Target) + "#" + std::to_string(c.Weight) + "@" + std::to_string(c.Age);
    out += " |";
    for (const TWordArray& g : w.BackGroups) {
      out += " [";
      for (const TALWord* x : g) out += name(x) + ",";
      out += "]";
    }
    out += " ends";
    for (bool b : w.Ends) out += b ? " 1" : " 0";
    out += "\n";
  }
  for (int32_t i = 0; i < e.CorrectionCount(); ++i) {
    const TCorrectedWord& w = e.CorrectionAt(i);
    out += "~" + name(&w) + " c" + std::to_string(w.Count) + " a" + std::to_string(w.Age) + " ->";
    for (const TCorrectionLink& l : w.Links)
      out += " " + name(l.Target) + "#" + std::to_string(l.Count) + "@" + std::to_string(l.Age);
    out += "\n";
  }
  return out;
}

// The comment of the archive is independent of the text: tests that put "5.0.9" or "7.0.0" in the
// first line of the text leave it at 6.0.94, so the version they check is the one read from the
// text.
std::string Archive(std::string_view text, std::string_view comment = "6.0.94\r\n6.0.155") {
  TMemoryStream stream;
  WriteKeyedArchive(stream, std::string(comment), {TKeyedEntry{kWordStoreEntry, text}});
  return std::string(stream.View());
}

// An archive of one entry under another key, or none.
std::string ForeignArchive(std::u16string_view entry, std::string_view text, const std::string& password) {
  TMemoryStream stream;
  zip::TZipArchive zip;
  zip.OpenArchiveStream(stream, true);
  if (!password.empty()) {
    zip.SetPassword(password);
    zip.EncryptionMethod = zip::TZACryptoAlgorithm::caAES_128;
  }
  zip.BeginUpdate();
  TReadOnlyMemoryStream source(text.data(), text.size());
  zip.AddFromStream(entry, source, false);
  zip.EndUpdate();
  // The archive has to be closed before its bytes are taken from the stream, or the copy could
  // lack its end.
  zip.CloseArchive();
  return std::string(stream.View());
}

class WordStore : public ::testing::Test {
 protected:
  void SetUp() override { path = dir.File(u"words.pal"); }
  // Tests hang a local object in here, which is gone when the test body returns. Resetting it here
  // also covers a test that an ASSERT left early.
  void TearDown() override { StoreEnvironment().FileOperations = nullptr; }

  std::unique_ptr<TAutoLearnEngine> Engine() {
    auto e = std::make_unique<TAutoLearnEngine>(path);
    // This version ends up as the second line of the archive comment, where the 7-Zip test looks
    // for it.
    e->SetProgramVersion(u"6.0.155");
    return e;
  }
  // Builds a new engine on the same path at each call, so whatever it knows has come through the
  // file and not from an engine the test still holds.
  std::unique_ptr<TAutoLearnEngine> Loaded(TStoreLoad* load = nullptr, bool age = false) {
    auto e = Engine();
    const TStoreLoad result = e->LoadFromFile(age);
    if (load) *load = result;
    return e;
  }
  void Write(const std::u16string& name, std::string_view bytes) {
    TUniFileStream out(name, fmCreate);
    out.WriteBuffer(bytes.data(), int64_t(bytes.size()));
  }
  std::string Read(const std::u16string& name) {
    TUniMemoryStream in;
    in.LoadFromFile(name);
    return std::string(in.View());
  }
  // The lines inside a store file.
  std::string StoredText(const std::u16string& name) { return ReadKeyedEntry(Read(name), kWordStoreEntry); }

  // A dictionary with words, contexts, ends and corrections.
  static void Fill(TAutoLearnEngine& e) {
    // Has to be on before the typing below, since the pair "wnet" and "went" is learned as it is
    // typed.
    e.SetLearnCorrections(true);
    for (int i = 0; i < 2; ++i) {
      TypeSentence(e, u"The quick brown fox jumps.");
      TypeSentence(e, u"Café au lait für alle, bitte.");
    }
    TypeWords(e, u"I wnet ");
    // Taking "wnet " back and typing "went " in its place is what makes the correction; without it
    // the last two sections of the store would have nothing to test.
    e.RemoveLastWord(true);
    TypeWords(e, u"went ");
    e.ResetSentence();
    // Typing alone leaves ages at 0, where a lost age would not show. The ageing test also counts
    // on these numbers: 3 becomes 4 and the connection's 2 becomes 3.
    e.WordAt(0).Age = 3;
    e.WordAt(1).Connections.at(0).Age = 2;
  }

  TempFolder dir;
  std::u16string path;
};

TEST_F(WordStore, WhatIsWrittenIsReadBackWhole) {
  auto e = Engine();
  Fill(*e);
  ASSERT_TRUE(e->SaveToFile());
  EXPECT_FALSE(e->Modified());
  TStoreLoad load;
  auto back = Loaded(&load);
  EXPECT_EQ(load.State, TStoreState::Loaded);
  EXPECT_EQ(Describe(*back), Describe(*e));
  EXPECT_FALSE(back->Modified());
  // It learns on where the other stopped.
  TSuggestionList after;
  TypeWords(*back, u"The ", &after);
  EXPECT_EQ(Texts(after), std::vector<std::string>{"quick brown fox jumps."});
}

TEST_F(WordStore, AnUnchangedDictionaryWritesNothingAndAClearedOneAnEmptyStore) {
  auto e = Engine();
  Fill(*e);
  ASSERT_TRUE(e->SaveToFile());
  const std::string before = Read(path);
  auto back = Loaded();
  // Loading does not count as a change, so the save returns false. Since it replaces nothing, no
  // ".bak" appears either.
  EXPECT_FALSE(back->SaveToFile());
  EXPECT_EQ(Read(path), before);
  EXPECT_FALSE(WideFileExists(path + u".bak"));
  back->Clear();
  // Clear deletes the file at once, before a save. It also counts as a change, so the next save
  // does write, and leaves the version and the section headings with nothing between them.
  EXPECT_FALSE(WideFileExists(path));
  ASSERT_TRUE(back->SaveToFile());
  EXPECT_EQ(StoredText(path),
            "6.0.94\r\n <connections> \r\n <backconnections> \r\n <ends> \r\n <correctedwords> \r\n <corrections> \r\n");
}

TEST_F(WordStore, AHandMadeStoreLoadsWithItsFaultsSkippedAndItsListsSorted) {
  // Connections, groups and ends belong to words by line order and name them by index from 0.
  // Unreadable or missing numbers take defaults: "gamma " gets count 1 and age 0, and "0;" becomes
  // a connection of weight 1 and age 0. The line without a word is dropped, as are connections to
  // 7 and -1, which name no word. In a back group such a place is kept as null, so "|,x,5" reads
  // as "[-,-,]". The end flag -1 means true.
  Write(path, Archive("6.0.94\r\n"
                      "alpha ! !3! !1\r\n"
                      "beta.! !2! !0\r\n"
                      "gamma ! !x! !y\r\n"
                      "delta ! !5\r\n"
                      "! !2! !2\r\n"
                      " <connections> \r\n"
                      "1#4@2;7#9@9;0;-1#3@3;\r\n"
                      "2#x@z;\r\n"
                      "\r\n"
                      " <backconnections> \r\n"
                      "|,-1,1|,0\r\n"
                      "|,x,5\r\n"
                      " <ends> \r\n"
                      "-1,0,True,5,\r\n"
                      "0,\r\n"
                      " <correctedwords> \r\n"
                      "wnet! !1! !0\r\n"
                      "went! !1! !0\r\n"
                      " <corrections> \r\n"
                      "1#3@2;\r\n"));
  TStoreLoad load;
  auto e = Loaded(&load);
  ASSERT_EQ(load.State, TStoreState::Loaded);
  // Indexes are resolved in the store's order before the lists are sorted. "beta." is connected to
  // index 2, which is "gamma " in the store, and still points there although "delta " holds place
  // 2 after sorting.
  EXPECT_EQ(Describe(*e),
            "alpha  c3 a1 -> beta.#4@2 alpha #1@0 | [-,beta.,] [alpha ,] ends 1 0\n"
            "beta. c2 a0 -> gamma #1@0 | [-,-,] ends 0 0\n"
            "delta  c1 a5 -> | ends\n"
            "gamma  c1 a0 -> | ends\n"
            "~went c1 a0 ->\n"
            "~wnet c1 a0 -> went#3@2\n");
  // Found by the look-up, whatever order the store had.
  for (const char16_t* word : {u"alpha ", u"beta.", u"gamma ", u"delta "}) EXPECT_NE(Find(*e, word), nullptr);
}

TEST_F(WordStore, AWordTheStoreHoldsTwiceIsKeptOnce) {
  // The first copy wins with its count of 2; the 7 is neither taken nor added. Index 2 is the
  // later copy, and connections to it are dropped, not turned to index 0, so "other " ends up with
  // none.
  Write(path, Archive("6.0.94\r\nsame ! !2! !0\r\nother ! !1! !0\r\nsame ! !7! !0\r\n <connections> \r\n2;\r\n2;\r\n0;\r\n"));
  auto e = Loaded();
  // The later copy goes with every connection to it.
  EXPECT_EQ(Describe(*e), "other  c1 a0 -> | ends\nsame  c2 a0 -> | ends\n");
}

TEST_F(WordStore, OldStoresHoldEightBitWordsButUtf8Corrections) {
  struct Row {
    const char* version;
    const char* word;
  } rows[] = {{"5.0.9", "caf\xE9 "}, {"6.0.94", "caf\xC3\xA9 "}};
  for (const Row& r : rows) {
    // The word's bytes change with the version, E9 alone or C3 A9, while the correction is C3 A9
    // both times. Decoding the whole text one way would spoil one of the two in the 5.0.9 row.
    Write(path, Archive(std::string(r.version) + "\r\n" + r.word +
                        "! !2! !0\r\n <connections> \r\n\r\n <backconnections> \r\n\r\n <ends> \r\n\r\n"
                        " <correctedwords> \r\ncaf\xC3\xA9! !1! !0\r\n <corrections> \r\n"));
    auto e = Loaded();
    ASSERT_EQ(e->WordCount(), 1) << r.version;
    EXPECT_EQ(e->WordAt(0).Word, u"caf\u00E9 ") << r.version;
    ASSERT_EQ(e->CorrectionCount(), 1) << r.version;
    EXPECT_EQ(e->CorrectionAt(0).Word, u"caf\u00E9") << r.version;
  }
}

TEST_F(WordStore, AgeingOnLoadIsOneStepAndMarksTheDictionaryChanged) {
  auto e = Engine();
  Fill(*e);
  e->SaveToFile();
  auto aged = Loaded(nullptr, true);
  // The ages in memory now differ from those in the file, so the dictionary must count as changed
  // or the next save would skip them and the step would be lost.
  EXPECT_TRUE(aged->Modified());
  EXPECT_EQ(aged->WordAt(0).Age, 4);
  EXPECT_EQ(aged->WordAt(1).Age, 1);
  EXPECT_EQ(aged->WordAt(1).Connections.at(0).Age, 3);
}

// What this program cannot read stays for the program that can: moved
// aside, reported, and never written over by the empty dictionary.
TEST_F(WordStore, AStoreThatCannotBeReadIsMovedAsideAndNeverWrittenOver) {
  // The cut archive keeps its first 60 bytes and so loses the directory at its end. The row
  // without a word list uses the right key, so it fails on the entry's name and not on the
  // password. The newer store is readable, but its first line says 7.0.0, and it gets a suffix of
  // its own.
  struct Row {
    const char* name;
    std::string bytes;
    TStoreState state;
    const char16_t* aside;
  } rows[] = {
      {"not an archive", "words and more words", TStoreState::Unreadable, u".damaged"},
      {"damaged", Archive("6.0.94\r\nword ! !2! !0\r\n").substr(0, 60), TStoreState::Unreadable, u".damaged"},
      {"another key", ForeignArchive(kWordStoreEntry, "6.0.94\r\nword ! !2! !0\r\n", "secret"), TStoreState::Unreadable,
       u".damaged"},
      {"no word list", ForeignArchive(u"other.txt", "text", std::string(kScrambleKey)), TStoreState::Unreadable,
       u".damaged"},
      {"a newer program", Archive("7.0.0\r\nword ! !2! !0\r\n"), TStoreState::Newer, u".newer"},
  };
  for (const Row& r : rows) {
    // A folder for each row, because "words.pal.damaged" from one row would be in the way of the
    // next. The fixture's path moves along, since Loaded works on it.
    TempFolder folder;
    path = folder.File(u"words.pal");
    Write(path, r.bytes);
    TStoreLoad load;
    auto e = Loaded(&load);
    EXPECT_EQ(load.State, r.state) << r.name;
    EXPECT_FALSE(load.Cause.empty()) << r.name;
    EXPECT_EQ(load.MovedTo, path + r.aside) << r.name;
    EXPECT_EQ(e->WordCount(), 0) << r.name;
    EXPECT_EQ(Read(path + r.aside), r.bytes) << r.name;
    TypeSentence(*e, u"Something new was learned today.");
    ASSERT_TRUE(e->SaveToFile()) << r.name;
    // Checked again after the save: the new store goes to the old name and must leave the file set
    // aside byte for byte as it was. The sentence typed above has five words, which is the count
    // expected next.
    EXPECT_EQ(Read(path + r.aside), r.bytes) << r.name;
    EXPECT_EQ(Loaded()->WordCount(), 5) << r.name;
  }
}

TEST_F(WordStore, AReadOnlyStoreIsReadButNeverWritten) {
  auto e = Engine();
  Fill(*e);
  e->SaveToFile();
  const std::string before = Read(path);
  std::filesystem::permissions(dir.Native() / "words.pal", std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::remove);
  auto back = Loaded();
  EXPECT_TRUE(back->ReadOnly());
  // Makes the dictionary changed, so that the false below comes from the read-only file and not
  // from having nothing to save.
  TypeSentence(*back, u"Something new was learned today.");
  EXPECT_FALSE(back->SaveToFile());
  EXPECT_EQ(Read(path), before);
  // Unreadable and read-only: it stays where it is, untouched.
  Write(dir.File(u"other.pal"), "not a store");
  std::filesystem::permissions(dir.Native() / "other.pal", std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::remove);
  TAutoLearnEngine other(dir.File(u"other.pal"));
  const TStoreLoad load = other.LoadFromFile(false);
  EXPECT_EQ(load.State, TStoreState::Unreadable);
  EXPECT_TRUE(load.MovedTo.empty());
  EXPECT_EQ(Read(dir.File(u"other.pal")), "not a store");
}

TEST_F(WordStore, AStoreThatCannotBeMovedAsideIsNotWrittenThisRun) {
  Write(path, "not a store");
  FaultyFileOperations ops;
  // Counts file operations from 0. The file was written before the faulty operations went in, so
  // the move aside is the first one they see.
  ops.failAt = 0;  // the move aside
  StoreEnvironment().FileOperations = &ops;
  TStoreLoad load;
  auto e = Loaded(&load);
  EXPECT_EQ(load.State, TStoreState::Unreadable);
  EXPECT_TRUE(load.MovedTo.empty());
  EXPECT_NE(load.Cause.find(u"not written"), std::u16string::npos);
  TypeSentence(*e, u"Something new was learned today.");
  // The unreadable file still stands under the store's name and is the only copy, so even a
  // changed dictionary must not be saved over it.
  EXPECT_FALSE(e->SaveToFile());
  EXPECT_EQ(Read(path), "not a store");
}

// A save of a changed dictionary beside a ".tmp" an interrupted run left.
class WordStoreFaults : public WordStore, public ::testing::WithParamInterface<int> {};

TEST_F(WordStore, ASaveTakesTheseSteps) {
  auto e = Engine();
  Fill(*e);
  e->SaveToFile();
  TypeSentence(*e, u"Something new was learned today.");
  Write(path + u".tmp", "left behind");
  FaultyFileOperations ops;
  // Installed after the first save and the leftover ".tmp", so the recorded steps belong to the
  // second save alone.
  StoreEnvironment().FileOperations = &ops;
  ASSERT_TRUE(e->SaveToFile());
  // The other file is kept first, then the new store takes the place.
  EXPECT_EQ(ops.steps, (std::vector<std::string>{"replace", "create", "write", "flush", "replace"}));
  EXPECT_EQ(Read(path + u".tmp.recovered"), "left behind");
}

// The values are positions in the step list the test above expects, and serve as failAt. A step
// added to the save moves them, and with them StepName and the range of the suite.
enum TSaveStep { kKeepOther, kCreate, kWrite, kFlush, kReplace };

TEST_P(WordStoreFaults, EveryStepThatFailsLeavesTheOldOrTheNewStoreWhole) {
  const int step = GetParam();
  auto e = Engine();
  Fill(*e);
  e->SaveToFile();
  // The old state is read back from disk, the new one taken from memory, as it has not been
  // written yet. Both can be compared because the round trip keeps the description unchanged.
  const std::string oldStore = Describe(*Loaded());
  TypeSentence(*e, u"Something new was learned today.");
  const std::string newStore = Describe(*e);
  Write(path + u".tmp", "left behind");
  FaultyFileOperations ops;
  ops.failAt = step;
  StoreEnvironment().FileOperations = &ops;
  EXPECT_THROW(e->SaveToFile(), Error);
  // A failed save must leave the change pending, or the second try below would find nothing to do.
  EXPECT_TRUE(e->Modified());
  EXPECT_EQ(Describe(*Loaded()), oldStore);
  if (step == kReplace) {
    // Written and flushed, the new store waits whole in the ".tmp".
    TAutoLearnEngine waiting(path + u".tmp");
    waiting.SetProgramVersion(u"6.0.155");
    waiting.LoadFromFile(false);
    EXPECT_EQ(Describe(waiting), newStore);
  }
  // If the first step fails, the leftover has not been moved yet. After it, the leftover already
  // has its new name, whichever later step fails.
  EXPECT_EQ(Read(path + (step == kKeepOther ? u".tmp" : u".tmp.recovered")), "left behind");
  ops.failAt = -1;
  ASSERT_TRUE(e->SaveToFile());
  EXPECT_EQ(Describe(*Loaded()), newStore);
  EXPECT_FALSE(WideFileExists(path + u".tmp"));
  // The failed try can leave a ".tmp" of its own. The second try must not move that over the
  // leftover kept earlier.
  EXPECT_EQ(Read(path + u".tmp.recovered"), "left behind");
  StoreEnvironment().FileOperations = nullptr;
  TAutoLearnEngine backup(path + u".bak");
  backup.SetProgramVersion(u"6.0.155");
  backup.LoadFromFile(false);
  // The backup holds the store from before the change, so the failed try did not push it out.
  EXPECT_EQ(Describe(backup), oldStore);
}

std::string StepName(const ::testing::TestParamInfo<int>& info) {
  static const char* const names[] = {"keepOther", "create", "write", "flush", "replace"};
  return names[info.param];
}

INSTANTIATE_TEST_SUITE_P(Steps, WordStoreFaults, ::testing::Range(0, 5), StepName);

TEST_F(WordStore, SevenZipListsTheStoreAndExtractsItsWordsWithTheKey) {
  using namespace testing_support;
  if (!HaveTool("7z")) GTEST_SKIP() << "7z (Debian package p7zip-full) is not installed";
  auto e = Engine();
  Fill(*e);
  ASSERT_TRUE(e->SaveToFile());
  const std::string file = Quoted(dir.Native() / "words.pal");
  std::vector<uint8_t> listing;
  // Listing needs no key: names, method and comment can be read without it, and only the contents
  // are encrypted.
  ASSERT_EQ(ExitCode(RunCommand("7z l -slt " + file, &listing)), 0);
  const std::string list(listing.begin(), listing.end());
  EXPECT_NE(list.find("Path = words.pal"), std::string::npos) << list;
  EXPECT_NE(list.find("Encrypted = +"), std::string::npos) << list;
  EXPECT_NE(list.find("Method = AES-128 Deflate"), std::string::npos) << list;
  EXPECT_NE(list.find("Comment = \n{\n6.0.94\n6.0.155\n}\n"), std::string::npos) << list;
  std::vector<uint8_t> extracted;
  ASSERT_EQ(ExitCode(RunCommand("7z x -so '-p" + std::string(kScrambleKey) + "' " + file + " words.pal", &extracted)), 0);
  // Compares with the text the engine makes from memory, so another program's reading of the file
  // confirms the encryption and the packing independently of this one's.
  EXPECT_EQ(std::string(extracted.begin(), extracted.end()), WordStoreText(*e));
  // Without the key 7-Zip gets nothing out of it.
  extracted.clear();
  EXPECT_NE(ExitCode(RunCommand("7z x -so -pwrong " + file + " words.pal", &extracted)), 0);
}

}  // namespace
}  // namespace qym::learn
