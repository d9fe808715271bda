// The program's own phrase files exchanged from the editor: a folder
// exported and imported again equals the original item by item; the import
// options of the archive comment and of plain XML; merging by
// description; a file never imported into itself; a file that brings
// nothing; and an export whose every step fails in turn leaves the old
// file whole.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "base/file_system.h"
#include "base/text_convert.h"
#include "base/wide_case.h"
#include "editor/editor_drops.h"
#include "editor/phrase_file_exchange.h"
#include "services/base64.h"
#include "services/scramble.h"
#include "store/stored_limits.h"
#include "store/zip_container.h"
#include "zip/zip_archive.h"
#include "editor_world.h"
#include "import_fakes.h"
#include "support/faulty_file_operations.h"
#include "support/temp_folder.h"

namespace qym::testing {
namespace {

using testing_support::FaultyFileOperations;
using testing_support::TempFolder;

// Descriptions and texts stand in a document as base64 of their UTF-8 bytes. The tests build
// documents with this and also search exported ones with it.
std::string B64(std::u16string_view text) { return EncodeBase64(WideStringToUTF8(text)); }

// An archive of one document under the fixed key with `comment`.
std::string Archive(const std::string& document, const std::string& comment, std::string_view key = kScrambleKey) {
  // The key and the encryption method are set before the entry is added, so that it is written
  // encrypted. CloseArchive must come before the stream is read, because the directory and the
  // comment stand at the end of an archive. A `key` other than the default makes an archive whose
  // comment can still be found but whose entry does not open under the fixed key.
  TMemoryStream out;
  zip::TZipArchive archive;
  archive.OpenArchiveStream(out, true);
  archive.SetComment(comment);
  archive.SetPassword(std::string(key));
  archive.EncryptionMethod = zip::TZACryptoAlgorithm::caAES_128;
  TReadOnlyMemoryStream source(document.data(), document.size());
  archive.AddFromStream(u"phrases.qyb", source);
  archive.CloseArchive();
  return std::string(out.View());
}

// `body` follows <min_ver> directly, so options that are to count have to stand at its start,
// before its first <phrase> or <folder>.
std::string Document(const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<phrases>\r\n<min_ver>7.0.6</min_ver>\r\n" + body +
         "</phrases>\r\n";
}

std::string PhraseXml(std::u16string_view description, std::u16string_view text) {
  return "<phrase><description>" + B64(description) + "</description>\r\n<text>" + B64(text) +
         "</text>\r\n</phrase>\r\n";
}

// `inner` is put in as it is and has to be whole elements, each with its line end. An empty string
// makes a folder without children.
std::string FolderXml(std::u16string_view description, const std::string& inner) {
  return "<folder><description>" + B64(description) + "</description>\r\n" + inner + "</folder>\r\n";
}

// Every item below `folder`, depth first, as one line each: its depth, kind
// and what it holds.
void Describe(const TCustomQymFolder& folder, int depth, std::vector<std::string>& out) {
  // The folder passed in gets no line of its own, so two folders with different names but equal
  // contents give equal lists. Descriptions, autotexts and texts are turned into UTF-8, so a
  // failed comparison prints them readably.
  for (const TCustomQymData* c = folder.FirstChild(); c; c = c->Next()) {
    std::string line = std::string(size_t(depth) * 2, ' ') + std::to_string(int(c->Kind())) + " " +
                       WideStringToUTF8(c->Description());
    // The hotkey is written as its plain number: 0x400 | 'K' is 0x44B and comes out as "#1099".
    // Pasting is mentioned only when it is off.
    if (const TQymData* data = c->AsData())
      line += " [" + WideStringToUTF8(data->Autotext()) + "] #" + std::to_string(data->Shortcut()) +
              (data->AutoPaste() ? "" : " no-paste");
    // The kind is checked first because the cast below it is unchecked; the same holds for
    // variables.
    if (c->IsPhrase()) {
      const auto* p = static_cast<const TQymPhrase*>(c);
      line += " = " + WideStringToUTF8(p->GetText(false)) + " rtf:" + WideStringToUTF8(p->GetRtf()) +
              " picture:" + p->ImageBytes();
    }
    if (c->Kind() == ikVariable) {
      const auto* v = static_cast<const TQymVariable*>(c);
      line += " value " + std::to_string(v->Value()) + " step " + std::to_string(v->Increment());
    }
    // A folder's line is pushed before its children are visited, so a parent stands ahead of them
    // in the list. The `continue` keeps the line from being pushed a second time at the end of the
    // loop.
    if (const TCustomQymFolder* f = c->AsFolder()) {
      line += f->ShowInPopup() ? " popup" : " hidden";
      out.push_back(line);
      Describe(*f, depth + 1, out);
      continue;
    }
    out.push_back(line);
  }
}

std::vector<std::string> Describe(const TCustomQymFolder& folder) {
  std::vector<std::string> out;
  Describe(folder, 0, out);
  return out;
}

// Each test gets its own world, temporary folder and recording host. `host.calls` keeps what the
// import asked, told and showed, in order, and many tests compare that whole list, so an added or
// reordered call shows up there.
class Exchange : public ::testing::Test {
 protected:
  Exchange() {
    // Set before any test body runs, because exports and imports go through this shared
    // environment.
    StoreEnvironment().Container = &ZipPhraseContainer();
    // This version comes back as the second line of an exported archive's comment, where the
    // export test expects it.
    StoreEnvironment().ProgramVersion = u"6.0.155";
  }

  // A folder of every kind of item, with a subfolder.
  TCustomQymFolder* Sample(const char16_t* name) {
    // The order of the children matters to the tests: "Greeting" has to be first, since its
    // description is the first one in an exported document, and "Inner" has to be last, since the
    // round trip reaches "Deep" through the last child.
    TCustomQymFolder* folder = world.Folder(world.main.get(), name);
    // The text holds a line break and characters that take two, three and four bytes in UTF-8, the
    // last of them a surrogate pair in UTF-16, so a conversion that handles only the short forms
    // changes it.
    world.Phrase(folder, u"Greeting", u"gr|hi", u"Hello,\r\nworld \u00E4\u20AC\U0001F600");
    TQymPhrase* withPicture = world.Phrase(folder, u"Logo", u"lg");
    // These bytes hold a value that is not valid UTF-8 on its own, a CR LF pair and a control
    // character. Treating the picture as text anywhere on the way would alter them.
    const std::string picture = "\x89PNG\r\n\x1A\n picture bytes";
    withPicture->SetContentFromStreams(u"", u"", u"", &picture, nullptr, u"png", u"logo.png");
    world.Phrase(folder, u"Keyed", u"", u"by hotkey")->SetShortcut(0x400 | 'K');
    auto* variable = static_cast<TQymVariable*>(world.Item(folder, ikVariable, u"Counter"));
    // Describe ends this item's line with "value 41 step 3", so a lost or swapped number shows in
    // the comparison.
    variable->SetValue(41);
    variable->SetIncrement(3);
    world.Item(folder, ikSeparator, u"-");
    TCustomQymFolder* sub = world.Folder(folder, u"Inner");
    // The hidden subfolder and the phrase without pasting give Describe its " hidden" and "
    // no-paste" endings, so the round trip has to carry both settings.
    sub->SetShowInPopup(false);
    TQymPhrase* inner = world.Phrase(sub, u"Deep", u"dp", u"deep text");
    inner->SetAutoPaste(false);
    return folder;
  }

  TCustomQymFolder* LastFolder() { return world.main->LastChild()->AsFolder(); }

  EditorWorld world;
  TempFolder dir;
  FakeImportHost host;
};

// ---------------------------------------------------------------- round trips

TEST_F(Exchange, AnExportedFolderImportsAgainItemByItem) {
  TCustomQymFolder* original = Sample(u"Letters");
  // The file is named differently from the folder, which shows below that the imported folder
  // takes its name from the file: "Letters out" and not "Letters".
  const std::u16string file = dir.File(u"Letters out.qyb");
  ExportFolderToFile(*original, file);
  // The import goes into the same main folder that still holds the original, so every autotext is
  // there twice afterwards. The search for "dp" further down has to find the imported phrase, not
  // the older one.
  TCustomQymFolder* imported = ImportFile(file, world.main.get(), ReadImportOptions(file), host);
  ASSERT_NE(imported, nullptr) << ::testing::PrintToString(host.calls);
  EXPECT_NE(imported, original);
  EXPECT_EQ(imported->Description(), u"Letters out");
  EXPECT_EQ(Describe(*imported), Describe(*original));
  // Guards the comparison above, which two empty lists would also pass.
  EXPECT_FALSE(Describe(*original).empty());
  // Not merged and not flagged: the user is asked about duplicates, and the
  // new folder is shown.
  EXPECT_EQ(host.calls, (std::vector<std::string>{"busy", "ask 875 840", "show Letters out", "idle"}));
  // The imported autotexts and hotkeys fire.
  EXPECT_EQ(world.main->FindByAutotext(u"dp"), imported->LastChild()->AsFolder()->FirstChild());
  // An import counts as a change to the file it goes into.
  EXPECT_TRUE(world.main->Modified());
}

TEST_F(Exchange, AnExportCarriesTheCommentAndAnArchiveUnderTheFixedKey) {
  TCustomQymFolder* folder = Sample(u"Flags");
  folder->SetOptimize(true);
  folder->SetDoMerge(true);
  const std::u16string file = dir.File(u"flags.qyb");
  ExportFolderToFile(*folder, file);
  const std::string stored = dir.Read("flags.qyb");
  // The last four lines are only import, silent, optimize and merge, with -1 for on and 0 for off.
  // The two options set above are the last two, so they alone read -1.
  EXPECT_EQ(KeyedArchiveComment(stored, kPhraseDocumentEntry), "7.0.6\r\n6.0.155\r\n0\r\n0\r\n-1\r\n-1");
  const std::string document = ReadKeyedEntry(stored, kPhraseDocumentEntry);
  // A search backwards from position 0 can match only at the start, so this asks whether the
  // document begins with the text.
  EXPECT_EQ(document.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<phrases>\r\n<min_ver>7.0.6</min_ver>\r\n", 0),
            0u);
  // The folder's options but not its description: the first description
  // is the first child's.
  EXPECT_NE(document.find("<optimize>True</optimize>"), std::string::npos);
  const TImportOptions options = ReadImportOptions(file);
  EXPECT_FALSE(options.OnlyImport);
  EXPECT_FALSE(options.Silent);
  EXPECT_TRUE(options.Optimize);
  EXPECT_TRUE(options.UseDescription);
  // The document does not name its own folder, so the first description met is that of the
  // folder's first child.
  EXPECT_EQ(options.Description, u"Greeting");
}

TEST_F(Exchange, AnExportLeavesOutWhatTheUserMayNotWriteAndCarriesNoRights) {
  TCustomQymFolder* folder = world.Folder(world.main.get(), u"Shared");
  world.Phrase(folder, u"Open", u"", u"open text");
  TCustomQymFolder* locked = world.Folder(folder, u"Bob's");
  world.Phrase(locked, u"Secret", u"", u"bob only");
  TCustomQymFolder* readable = world.Folder(folder, u"Readers");
  world.Phrase(readable, u"Listed", u"", u"x");
  // The read list is set and enabled on a folder that is still exported, so there are rights that
  // could have been written. Without them, the search for <permissions> below would prove nothing.
  readable->Permissions().SetReadUsers(u"alice,carol");
  readable->SetPermissionsEnabled(true);
  EditorWorld::RestrictToBob(locked);
  const std::u16string file = dir.File(u"shared.qyb");
  ExportFolderToFile(*folder, file);
  const std::string document = ReadKeyedEntry(dir.Read("shared.qyb"), kPhraseDocumentEntry);
  // The search is for the encoded form. The plain word would not be found even if the phrase had
  // been written.
  EXPECT_EQ(document.find(B64(u"Secret")), std::string::npos);
  EXPECT_EQ(document.find("<permissions>"), std::string::npos);
  TCustomQymFolder* imported = ImportFile(file, world.main.get(), {}, host);
  ASSERT_NE(imported, nullptr);
  // "Bob's" is missing as a whole folder, not merely emptied of its phrase.
  EXPECT_EQ(EditorWorld::Names(imported), (std::vector<std::string>{"Open", "Readers"}));
}

// ---------------------------------------------------------------- options

struct OptionsCase {
  // Also becomes the end of the test's name, so it may hold only letters, digits and underscores.
  const char* name;
  std::string comment;
  // The expected answers, in the order of the last four lines of the comment.
  bool onlyImport, silent, optimize, useDescription;
};

// Lets a failed test print the case's name in place of the raw bytes of the struct.
void PrintTo(const OptionsCase& c, std::ostream* os) { *os << c.name; }

class CommentOptions : public Exchange, public ::testing::WithParamInterface<OptionsCase> {};

TEST_P(CommentOptions, AreReadFromTheEndOfTheComment) {
  const OptionsCase& c = GetParam();
  dir.Write("c.qyb", Archive(Document(PhraseXml(u"First", u"t")), c.comment));
  const TImportOptions options = ReadImportOptions(dir.File(u"c.qyb"));
  EXPECT_EQ(options.OnlyImport, c.onlyImport);
  EXPECT_EQ(options.Silent, c.silent);
  EXPECT_EQ(options.Optimize, c.optimize);
  EXPECT_EQ(options.UseDescription, c.useDescription);
  // The description is looked up only for a file flagged to merge; otherwise it stays empty,
  // although the document has one.
  EXPECT_EQ(options.Description, c.useDescription ? u"First" : u"");
}

// The flags are counted from the end: of the seven lines, the last four "0", "1", "True", "false"
// give off, on, on, off, whatever stands before them. -1, 1 and True all mean on. A comment of
// just four lines gives no flags, even though each of them is -1.
INSTANTIATE_TEST_SUITE_P(
    Comments, CommentOptions,
    ::testing::Values(OptionsCase{"six_lines", "7.0.6\r\n6.0.155\r\n-1\r\n0\r\n-1\r\n0", true, false, true, false},
                      OptionsCase{"merge", "7.0.6\r\n6.0.155\r\n0\r\n0\r\n-1\r\n-1", false, false, true, true},
                      OptionsCase{"four_lines", "-1\r\n-1\r\n-1\r\n-1", false, false, false, false},
                      OptionsCase{"seven_lines", "x\r\n7.0.6\r\n6.0.155\r\n0\r\n1\r\nTrue\r\nfalse", false, true, true,
                                  false},
                      OptionsCase{"bare_line_feeds_and_empty_lines", "7.0.6\n\n6.0.155\n-1\n-1\n0\n0", true, true,
                                  false, false},
                      OptionsCase{"no_comment", "", false, false, false, false}),
    [](const ::testing::TestParamInfo<OptionsCase>& info) { return std::string(info.param.name); });

TEST_F(Exchange, OptionsOfAFileThatCannotBeReadAreAllOff) {
  // Every flag is on, so a flag taken from a file that cannot be read in full would show.
  const std::string merge = "7.0.6\r\n6.0.155\r\n-1\r\n-1\r\n-1\r\n-1";
  // A zip comment is not encrypted, so it can be read here without the key. The options must be
  // off all the same, because the document does not open.
  dir.Write("wrong key.qyb", Archive(Document(PhraseXml(u"First", u"t")), merge, "another key"));
  // The first 60 bytes hold no directory and no comment, since both come after the entry. The name
  // "missing.qyb" in the loop is never written, so it stands for a file that is not there.
  dir.Write("cut.qyb", Archive(Document(PhraseXml(u"First", u"t")), merge).substr(0, 60));
  dir.Write("empty.qyb", "");
  for (const char16_t* name : {u"wrong key.qyb", u"cut.qyb", u"empty.qyb", u"missing.qyb"}) {
    const TImportOptions options = ReadImportOptions(dir.File(name));
    EXPECT_FALSE(options.OnlyImport || options.Silent || options.Optimize || options.UseDescription)
        << WideStringToUTF8(name);
    EXPECT_EQ(options.Description, u"");
  }
}

TEST_F(Exchange, PlainXmlGivesItsFlagsBeforeTheFirstItem) {
  // <optimize> is put behind the phrase on purpose: reading stops at the first item. <domerge>
  // stands in front of it and still has no effect.
  dir.Write("plain.qyb", Document("<onlyimport>True</onlyimport>\r\n<silent>-1</silent>\r\n<domerge>1</domerge>\r\n" +
                                  PhraseXml(u"P", u"t") + "<optimize>1</optimize>\r\n"));
  TImportOptions options = ReadImportOptions(dir.File(u"plain.qyb"));
  EXPECT_TRUE(options.OnlyImport);
  EXPECT_TRUE(options.Silent);
  EXPECT_FALSE(options.Optimize) << "after the first item";
  EXPECT_FALSE(options.UseDescription) << "plain XML never merges";
  // A value that is not understood counts as off and does not end the reading, so the flag on the
  // next line still counts.
  dir.Write("odd.qyb", Document("<silent>maybe</silent>\r\n<optimize>1</optimize>\r\n"));
  options = ReadImportOptions(dir.File(u"odd.qyb"));
  EXPECT_FALSE(options.Silent);
  EXPECT_TRUE(options.Optimize);
}

// The start's question "only to be imported?" reads as little as it can;
// every kind of file must still get the answer the full read gives.
TEST_F(Exchange, TheQuickOnlyImportAnswerIsTheFullReadsAnswer) {
  // The two comments are opposites: in `only` just the first flag is on, in `open` all but the
  // first. An answer taken from the wrong line would come out wrong for both.
  const std::string only = "7.0.6\r\n6.0.155\r\n-1\r\n0\r\n0\r\n0";
  const std::string open = "7.0.6\r\n6.0.155\r\n0\r\n-1\r\n-1\r\n-1";
  // A document large enough that a damaged byte lands inside its entry.
  std::string body;
  // The factor makes the texts differ from phrase to phrase, so they pack less well and the entry
  // stays long. The largest number is 399 * 7919 = 3159681, well within an int.
  for (int i = 0; i < 400; ++i) body += PhraseXml(u"P" + Widen(std::to_string(i)), u"text " + Widen(std::to_string(i * 7919)));
  const std::string document = Document(body);
  // Flips bits in the byte a third of the way in. XOR with a value other than zero always changes
  // the byte, and the length stays the same, so the directory at the end is still found where it
  // was.
  auto damaged = [](std::string bytes) {
    bytes[bytes.size() / 3] ^= 0x5A;
    return bytes;
  };
  const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<phrases>\r\n";
  // The padding is 102400 spaces, which puts the flag far beyond a short first read of the file.
  const std::string longHead = head + std::string(100 * 1024, ' ') + "\r\n";
  // Each row holds the bytes of a file and the one answer both functions must give. In the row
  // without its directory, cutting 80 bytes removes the whole end record, which is 22 bytes plus
  // the 27 of the comment, and part of the directory before it.
  const struct {
    const char* name;
    std::string bytes;
    bool onlyImport;
  } cases[] = {
      {"only-import archive", Archive(document, only), true},
      {"archive to open", Archive(document, open), false},
      {"only-import archive under another password", Archive(document, only, "another key"), false},
      {"only-import archive with a damaged entry", damaged(Archive(document, only)), false},
      {"archive to open with a damaged entry", damaged(Archive(document, open)), false},
      {"only-import archive cut short", Archive(document, only).substr(0, 200), false},
      {"only-import archive without its directory", Archive(document, only).substr(0, Archive(document, only).size() - 80),
       false},
      {"comment of four lines", Archive(document, "-1\r\n-1\r\n-1\r\n-1"), false},
      {"not an archive, though it starts so", "PK" + std::string(5000, 'x') + only, false},
      {"two bytes", "PK", false},
      {"plain, only import", Document("<onlyimport>-1</onlyimport>\r\n" + body), true},
      {"plain, the flag after the first item", Document(PhraseXml(u"P", u"t") + "<onlyimport>-1</onlyimport>\r\n"), false},
      {"plain, the flag after 100 KB of head", longHead + "<onlyimport>True</onlyimport>\r\n" + body, true},
      {"plain, the flag at the end of a line of 100 KB",
       head + std::string(100 * 1024, ' ') + "<onlyimport>1</onlyimport>\r\n" + body, true},
      {"plain, an item after 100 KB of head first", longHead + PhraseXml(u"P", u"t") + "<onlyimport>1</onlyimport>\r\n",
       false},
      {"plain, the flag once three flags were met",
       "<onlyimport>0</onlyimport>\n<silent>1</silent>\n<optimize>1</optimize>\n<onlyimport>1</onlyimport>\n", false},
      {"plain, the flag on a last line without its end", "<onlyimport>1</onlyimport>", true},
      {"empty", "", false},
  };
  for (const auto& c : cases) {
    dir.Write("f.qyb", c.bytes);
    // The full read is held to the table first, so a failure tells whether the quick answer or the
    // expectation itself is off.
    EXPECT_EQ(ReadImportOptions(dir.File(u"f.qyb")).OnlyImport, c.onlyImport) << c.name << ": the full read";
    EXPECT_EQ(IsOnlyImportFile(dir.File(u"f.qyb")), c.onlyImport) << c.name;
  }
  // A file that is not there gives "no" and does not throw.
  EXPECT_FALSE(IsOnlyImportFile(dir.File(u"missing.qyb")));
}

// ---------------------------------------------------------------- merging

TEST_F(Exchange, AFileFlaggedToMergeGoesIntoTheFolderOfItsDescription) {
  // The target has a phrase of its own, so the test can tell merging into the folder from
  // replacing it.
  TCustomQymFolder* target = world.Folder(world.main.get(), u"Team");
  world.Phrase(target, u"Mine", u"mn", u"my own");
  // Two folders named A: the later one's options, its children first in
  // reverse order, then the earlier one's.
  const std::string body = FolderXml(u"A", PhraseXml(u"a1", u"1") + PhraseXml(u"a2", u"2")) +
                           "<folder><description>" + B64(u"A") + "</description>\r\n<showinpopup>False</showinpopup>\r\n" +
                           PhraseXml(u"b1", u"3") + PhraseXml(u"b2", u"4") + "</folder>\r\n" +
                           PhraseXml(u"Mine", u"my own");
  // The folder's own <description> stands before the first item. Otherwise the first description
  // would be "A", and the import would look for a folder of that name.
  dir.Write("team.qyb", Archive("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<phrases>\r\n<min_ver>7.0.6</min_ver>\r\n"
                                "<description>" + B64(u"Team") + "</description>\r\n" + body + "</phrases>\r\n",
                                "7.0.6\r\n6.0.155\r\n0\r\n-1\r\n0\r\n-1"));
  const TImportOptions options = ReadImportOptions(dir.File(u"team.qyb"));
  ASSERT_EQ(options.Description, u"Team");
  // The folder returned is the one that was there, and the names below show that no second one was
  // made beside it.
  EXPECT_EQ(ImportFile(dir.File(u"team.qyb"), world.main.get(), options, host), target);
  EXPECT_EQ(EditorWorld::Names(world.main.get()), std::vector<std::string>{"Team"});
  // One of the two equal phrases "Mine" went as a duplicate.
  EXPECT_EQ(EditorWorld::Names(target), (std::vector<std::string>{"A", "Mine"}));
  TCustomQymFolder* a = target->FirstChild()->AsFolder();
  ASSERT_NE(a, nullptr);
  // As if b1 and then b2 were each put in front of what "A" already held: b1 a1 a2, then b2 b1 a1
  // a2.
  EXPECT_EQ(EditorWorld::Names(a), (std::vector<std::string>{"b2", "b1", "a1", "a2"}));
  EXPECT_FALSE(a->ShowInPopup());
  // Silent: nothing asked.
  EXPECT_EQ(host.calls, (std::vector<std::string>{"busy", "show Team", "idle"}));
}

TEST_F(Exchange, WithoutAMatchingFolderAMergeMakesANewFolderAndLeavesSameNamedFoldersApart) {
  world.Folder(world.main.get(), u"Other");
  const std::string body = FolderXml(u"A", PhraseXml(u"a1", u"1")) + FolderXml(u"A", PhraseXml(u"b1", u"2"));
  // The comment asks for merging but not for silence, so the host is asked about duplicates; the
  // next line makes it answer no.
  dir.Write("nomatch.qyb", Archive(Document("<description>" + B64(u"Nowhere") + "</description>\r\n" + body),
                                   "7.0.6\r\n6.0.155\r\n0\r\n0\r\n0\r\n-1"));
  host.answer = false;
  TCustomQymFolder* made = ImportFile(dir.File(u"nomatch.qyb"), world.main.get(), ReadImportOptions(dir.File(u"nomatch.qyb")), host);
  ASSERT_NE(made, nullptr);
  // Named after the file, not after the description it gives itself.
  EXPECT_EQ(EditorWorld::Names(world.main.get()), (std::vector<std::string>{"Other", "nomatch"}));
  // The folders named "A" are joined only when the import goes into an existing folder. Here both
  // stay.
  EXPECT_EQ(EditorWorld::Names(made), (std::vector<std::string>{"A", "A"}));
}

TEST_F(Exchange, MergingSameNamedFoldersReachesBelowTheLaterSiblings) {
  TCustomQymFolder* top = world.Folder(world.main.get(), u"Top");
  TCustomQymFolder* first = world.Folder(top, u"A");
  world.Phrase(first, u"one");
  TCustomQymFolder* other = world.Folder(top, u"B");
  TCustomQymFolder* nested = world.Folder(other, u"A");
  world.Phrase(nested, u"two");
  world.Phrase(nested, u"three");
  // The second "A" is not a sibling of the first but lies inside "B". Its phrases still move up
  // into the first one, in front of "one" and in reverse order.
  MergeSameNamedFolders(*top);
  EXPECT_EQ(EditorWorld::Names(top), (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(EditorWorld::Names(first), (std::vector<std::string>{"three", "two", "one"}));
  // "B" loses its subfolder but stays itself, although it is now empty.
  EXPECT_EQ(EditorWorld::Names(other), std::vector<std::string>{});
}

// ------------------------------------------------- files dropped on the tree

// A dropped phrase file goes into the folder it was dropped on: a ".qyb"
// file as its own options say (flagged to be opened rather than imported,
// it is imported all the same), a GhostTyper or older data file with no
// options, anything else not at all.
TEST_F(Exchange, ADroppedPhraseFileIsImportedIntoTheFolderItWasDroppedOn) {
  struct Case {
    const char16_t* name;
    // An empty string means that the file is not written at all, which is how "missing.qyb" comes
    // to be missing.
    std::string bytes;
    std::vector<std::string> folderMade;  // the drop folder's children afterwards
    std::vector<std::string> calls;
  };
  // The silent flag decides whether "ask" appears in the expected calls: the first case, with it
  // on, goes from "busy" straight to "show".
  const std::string onlyImportSilent = "7.0.6\r\n6.0.155\r\n-1\r\n-1\r\n0\r\n0";
  const std::string openedNotSilent = "7.0.6\r\n6.0.155\r\n0\r\n0\r\n0\r\n0";
  const Case cases[] = {
      {u"Team.qyb", Archive(Document(PhraseXml(u"Shared", u"s")), onlyImportSilent), {"Team"},
       {"busy", "show Team", "idle"}},
      {u"Own.QYB", Archive(Document(PhraseXml(u"Opened", u"o")), openedNotSilent), {"Own"},
       {"busy", "ask 875 840", "show Own", "idle"}},
      {u"ghost.gtx", "<GhostTyper>\r\n<ItemText><Caption>Hi</Caption><Content>Hello</Content></ItemText>\r\n</GhostTyper>\r\n",
       {"ghost"}, {"progress 874", "progress hidden", "busy", "ask 875 840", "show ghost", "idle"}},
      {u"notes.txt", "not phrases", {}, {}},
      {u"missing.qyb", "", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(WideStringToUTF8(c.name));
    // A world and a host of their own for each case, so that folders and calls of an earlier case
    // do not count in the next.
    EditorWorld fresh;
    FakeImportHost calls;
    TCustomQymFolder* drop = fresh.Folder(fresh.main.get(), u"Drop");
    fresh.Phrase(drop, u"Already");
    if (!c.bytes.empty()) dir.Write(WideStringToUTF8(c.name), c.bytes);
    TCustomQymFolder* made = ImportDroppedPhrases(dir.File(c.name), *drop, calls);
    // The new folder comes after what the drop folder already held. For files that are not taken,
    // the list stays at "Already".
    std::vector<std::string> expected{"Already"};
    expected.insert(expected.end(), c.folderMade.begin(), c.folderMade.end());
    EXPECT_EQ(EditorWorld::Names(drop), expected);
    EXPECT_EQ(made != nullptr, !c.folderMade.empty());
    if (made) EXPECT_EQ(made->Parent(), drop);
    // Files that are not taken leave the list of calls empty, so not even "busy" is shown for
    // them.
    EXPECT_EQ(calls.calls, c.calls);
  }
}

// ---------------------------------------------------------------- refusals

TEST_F(Exchange, AFileIsNeverImportedIntoItself) {
  const std::u16string file = dir.File(u"Main.qyb");
  world.Phrase(world.main.get(), u"Kept", u"kp", u"kept");
  ASSERT_TRUE(world.main->SetFileName(file));
  const std::u16string upper = WideUpperCase(dir.Path()) + u"MAIN.QYB";
  // Three spellings of one path: as set, with a "." step inside, and in capitals. Comparing the
  // names as plain strings would recognize only the first.
  for (const std::u16string& name : {file, dir.Path() + u".\\Main.qyb", upper}) {
    if (!WideFileExists(name)) continue;  // a file system that tells case apart
    EXPECT_EQ(ImportFile(name, world.main.get(), {}, host), nullptr) << WideStringToUTF8(name);
    // The ban covers folders inside the file as well as its top. The folder is deleted again in
    // each round, so only "Kept" is left for the check at the end.
    TCustomQymFolder* folder = world.Folder(world.main.get(), u"Inside");
    EXPECT_EQ(ImportFile(name, folder, {}, host), nullptr) << WideStringToUTF8(name);
    folder->Delete();
  }
  EXPECT_EQ(EditorWorld::Names(world.main.get()), std::vector<std::string>{"Kept"});
  // The refusal comes before "busy" and without a message.
  EXPECT_EQ(host.calls, std::vector<std::string>{});
}

TEST_F(Exchange, AFileWithoutPhrasesLeavesNothingAndSaysSoUnlessSilent) {
  // The document does hold an item, a folder, but no phrase, and this already counts as bringing
  // nothing.
  dir.Write("empty folders.qyb", Archive(Document(FolderXml(u"Nothing", "")), "7.0.6\r\n6.0.155\r\n0\r\n0\r\n0\r\n0"));
  EXPECT_EQ(ImportFile(dir.File(u"empty folders.qyb"), world.main.get(), {}, host), nullptr);
  EXPECT_EQ(host.calls, (std::vector<std::string>{"busy", "ask 875 840", "tell 887 837", "idle"}));
  // Cleared so that the second import's calls are compared on their own.
  host.calls.clear();
  TImportOptions silent;
  silent.Silent = true;
  EXPECT_EQ(ImportFile(dir.File(u"empty folders.qyb"), world.main.get(), silent, host), nullptr);
  EXPECT_EQ(host.calls, (std::vector<std::string>{"busy", "idle"}));
  EXPECT_EQ(world.main->FirstChild(), nullptr);
}

TEST_F(Exchange, ADamagedFileIsShownAndLeavesNothing) {
  dir.Write("damaged.qyb", Archive(Document(PhraseXml(u"P", u"t")), "", "another key"));
  EXPECT_EQ(ImportFile(dir.File(u"damaged.qyb"), world.main.get(), {}, host), nullptr);
  // The error is shown first, and the message for an import that brought nothing follows it. The
  // question about duplicates is never reached.
  EXPECT_EQ(host.calls, (std::vector<std::string>{"busy", "error Phrase file is damaged!", "tell 887 837", "idle"}));
  EXPECT_EQ(world.main->FirstChild(), nullptr);
}

// An import is held to what its phrase file may hold as it comes in:
// beside what the file holds already, a file whose values would take it
// beyond what loads, or whose folders would nest too deep where it goes,
// is refused with the reason, and nothing of it stays.
TEST_F(Exchange, AnImportThatTheFileCouldNotBeLoadedAgainWithIsRefusedAsItComesIn) {
  const std::u16string held(size_t(50) << 20, u'a');  // 100 MB of the 128 a file holds
  // Both documents begin with a small phrase that fits, so something has come in before the limit
  // is passed. That makes the later check that nothing stays a real one.
  std::string nested = PhraseXml(u"Deep", u"t");
  // Twelve folders inside each other, to be put where a target ten short of kMaxStoredDepth leaves
  // too little room for them.
  for (int i = 0; i < 12; ++i) nested = FolderXml(u"N", nested);
  const struct {
    const char* name;
    // A function and not a ready folder, because the main folder is emptied before each row and
    // the target has to be built after that.
    std::function<TCustomQymFolder*()> target;
    std::string document;
    const char* reason;
  } rows[] = {
      {"values beyond the budget",
       [&] {
         // The held value takes 100 MB and the phrase "Big" 20 * 2 = 40 MB, two bytes to a
         // character. Either fits into 128 MB alone, but together they make 140.
         world.Folder(world.main.get(), u"Held")->SetLeftAdd(held);
         return world.main.get();
       },
       Document(PhraseXml(u"Small", u"first") + PhraseXml(u"Big", std::u16string(size_t(20) << 20, u'b'))),
       "its values would take more than 128 MB once unpacked"},
      {"folders nested too deep",
       [&] {
         TCustomQymFolder* deep = world.main.get();
         for (int i = 0; i < kMaxStoredDepth - 10; ++i) deep = world.Folder(deep, u"F");
         return deep;
       },
       Document(PhraseXml(u"Small", u"first") + nested), "its folders would nest"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    while (TCustomQymData* child = world.main->FirstChild()) world.main->ExtractChild(child);
    host.calls.clear();
    TCustomQymFolder* target = row.target();
    dir.Write("big.qyb", Archive(row.document, ""));
    EXPECT_EQ(ImportFile(dir.File(u"big.qyb"), target, {}, host), nullptr);
    ASSERT_EQ(host.calls.size(), 4u);
    EXPECT_NE(host.calls[1].find("error The phrases were not imported: "), std::string::npos) << host.calls[1];
    EXPECT_NE(host.calls[1].find(row.reason), std::string::npos) << host.calls[1];
    // In the first row the target is the main folder, whose one child is "Held", made by the row
    // itself. In the second it is the deepest folder, which was empty.
    EXPECT_EQ(target->ChildCount(), target == world.main.get() ? 1 : 0) << "nothing of the import stays";
    // The whole document is counted again, not just the target. An empty reason means that it
    // would still load.
    TStoredFootprint footprint;
    world.main->CountDocument(footprint);
    EXPECT_EQ(FootprintTooLarge(footprint), "");
  }
}

TEST_F(Exchange, AnImportIntoTheMainFileNeedsAWritableFile) {
  dir.Write("p.qyb", Archive(Document(PhraseXml(u"P", u"t")), ""));
  world.main->readOnly = true;
  world.main->SetAnyWritable(world.main.get(), false);
  EXPECT_FALSE(ImportPhraseFile(dir.File(u"p.qyb"), world.main.get(), {}, host));
  // The refusal is told at once and the import never starts, so there is no "busy".
  EXPECT_EQ(host.calls, std::vector<std::string>{"tell 852 825"});
  world.main->readOnly = false;
  world.main->SetAnyWritable(world.main.get(), true);
  host.calls.clear();
  TImportOptions options;
  // With this on, the import is not silent and still does not ask: progress is shown where the
  // question would otherwise come.
  options.Optimize = true;
  EXPECT_TRUE(ImportPhraseFile(dir.File(u"p.qyb"), world.main.get(), options, host));
  EXPECT_EQ(EditorWorld::Names(world.main.get()), std::vector<std::string>{"p"});
  EXPECT_EQ(host.calls, (std::vector<std::string>{"busy", "progress 873", "progress hidden", "show p", "idle"}));
}

// ---------------------------------------------------------------- faults

class ExportFaults : public Exchange, public ::testing::WithParamInterface<int> {
 protected:
  // The faulty operations are put in only for these tests. They have to be taken out in the
  // destructor, since `ops` ends with the fixture and the shared environment would keep pointing
  // to it.
  ExportFaults() { StoreEnvironment().FileOperations = &ops; }
  ~ExportFaults() override { StoreEnvironment().FileOperations = nullptr; }
  FaultyFileOperations ops;
};

TEST_F(ExportFaults, AnExportTakesTheseSteps) {
  ExportFolderToFile(*Sample(u"Steps"), dir.File(u"steps.qyb"));
  // The positions in this list, from 0, are the numbers the test below fails at. A changed step
  // has to be carried over to StepName and to the list of values at the end.
  EXPECT_EQ(ops.steps, (std::vector<std::string>{"create", "write", "flush", "replace"}));
}

TEST_P(ExportFaults, AFailedStepLeavesTheOldFileWhole) {
  const std::u16string file = dir.File(u"out.qyb");
  // The folder is exported twice, first empty and then with a phrase, so the old file is itself
  // one that replaced another.
  ExportFolderToFile(*world.Folder(world.main.get(), u"Old"), file);
  world.Phrase(world.main->FirstChild()->AsFolder(), u"was there", u"", u"old");
  ExportFolderToFile(*world.main->FirstChild()->AsFolder(), file);
  const std::string old = dir.Read("out.qyb");
  // Forgets the steps of the two exports above, so that the last step named in a failure message
  // belongs to the export that failed.
  ops.steps.clear();
  // 0 fails at "create", 3 at "replace".
  ops.failAt = GetParam();
  EXPECT_ANY_THROW(ExportFolderToFile(*Sample(u"New"), file));
  EXPECT_EQ(dir.Read("out.qyb"), old) << "failed at " << ops.steps.back();
  // Nothing is left beside it.
  EXPECT_FALSE(WideFileExists(file + u".tmp"));
  TCustomQymFolder* imported = ImportFile(file, world.main.get(), {}, host);
  ASSERT_NE(imported, nullptr);
  // Equal bytes are not taken as enough: the old file must also still import with its phrase.
  EXPECT_EQ(EditorWorld::Names(imported), std::vector<std::string>{"was there"});
}

std::string StepName(const ::testing::TestParamInfo<int>& info) {
  // Indexed directly by the parameter without a check, so it needs one entry for each value given
  // below, in the order of the steps.
  static const char* const kSteps[] = {"create", "write", "flush", "replace"};
  return kSteps[info.param];
}

INSTANTIATE_TEST_SUITE_P(EveryStep, ExportFaults, ::testing::Values(0, 1, 2, 3), StepName);

}  // namespace
}  // namespace qym::testing
