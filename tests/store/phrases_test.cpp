// Phrases and variables: content kinds, previews, the plain-output flag,
// HTML pictures and their store names, the archive side, variables.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>

#include "store/phrase_archive_port.h"
#include "support/store_fakes.h"
#include "support/temp_folder.h"

namespace qym {
namespace {

namespace fs = std::filesystem;
using testing::StoreWorld;

// Checks what phrases and variables make of the content given to them, inside a StoreWorld that
// each test gets fresh from the fixture. Content arrives either in one call to
// SetContentFromStreams or SetContent, or piece by piece through the Load methods, between
// SetLoading(true) and SetLoading(false) and closed by CompleteLoad. The tests then read back what
// follows from it: preview, kind, store names, expanded HTML, archive entries. Tests about HTML
// pictures set ProgramTempDir before they give any HTML, since pictures are copied into that
// folder and placeholders expand to paths in it.
std::u16string U(const fs::path& p) { return p.u16string(); }

// A test's folder with the program's temporary folder inside it.
class TempFolder : public testing_support::TempFolder {
 public:
  // The inner folder must exist before a picture is imported. Files a test writes to the outer
  // folder lie outside the program's temporary folder, so finding them under "temp/" proves that
  // they were copied.
  TempFolder() { std::filesystem::create_directories(Native() / "temp"); }
  // The program's temporary folder, with its trailing delimiter.
  std::u16string TempDir() const { return U(Native() / "temp") + u"/"; }
};

// Entries are kept under the exact name given, with no change of case or delimiters.
// "html_images\\x.png" and "html_images/x.png" would be two entries, so the tests must spell keys
// just as the store does.
class MemoryArchive : public IPhraseArchive {
 public:
  bool ReadEntry(const std::u16string& name, std::string& bytes) override {
    auto it = entries.find(name);
    // An unknown name reports false and leaves the caller's bytes as they were.
    if (it == entries.end()) return false;
    bytes = it->second;
    return true;
  }
  bool AddEntry(const std::u16string& name, const std::string& bytes) override {
    entries[name] = bytes;
    return true;
  }
  std::map<std::u16string, std::string> entries;
};

// A picture whose saved form is whatever bytes the test chose. Nothing is decoded, so a short text
// such as "GIF89a" will do.
class FakePicture : public IPicture {
 public:
  explicit FakePicture(std::string bytes) : bytes_(std::move(bytes)) {}
  void SaveToBytes(std::string& bytes) const override { bytes = bytes_; }
  std::unique_ptr<IPicture> Clone() const override { return std::make_unique<FakePicture>(bytes_); }

 private:
  std::string bytes_;
};

class PhraseTest : public ::testing::Test {
 protected:
  // The description is the fixed word "phrase", and tests rely on it: a text equal to the
  // description counts as having no text of its own. The content is set explicitly even when
  // empty, so each test starts from a known state.
  TQymPhrase* NewPhrase(const char16_t* text = u"") {
    TQymPhrase* p = world.Phrase(world.main.get(), u"phrase");
    p->SetContentFromStreams(text, u"", u"", nullptr, nullptr, u"", u"");
    return p;
  }
  StoreWorld world;
};

// ---------------------------------------------------------------- previews

TEST_F(PhraseTest, PreviewShortensLongTexts) {
  TQymPhrase* p = NewPhrase();
  struct Row {
    std::u16string text;
    std::u16string preview;
  };
  std::u16string withBlanks;
  for (int i = 0; i < 40; ++i) withBlanks += u"word ";
  const std::u16string solid(100, u'x');
  // A long text with blanks is cut at 128 characters, one without at 64. The 200 characters of
  // "word " thus keep 25 whole words and "wor", so the cut may fall inside a word. The last row
  // has 60 + 2 + 30 = 92 characters, more than 64, but its line break keeps it whole. The row
  // "phrase" equals the description and so has an empty preview.
  for (const Row& r : {Row{u"", u""}, Row{u"phrase", u""}, Row{u"short", u"short"},
                       Row{withBlanks, withBlanks.substr(0, 128) + u"..."},
                       Row{solid, solid.substr(0, 64) + u"..."},
                       Row{std::u16string(60, u'y') + u"\r\n" + std::u16string(30, u'y'),
                           std::u16string(60, u'y') + u"\r\n" + std::u16string(30, u'y')}}) {
    p->SetContentFromStreams(r.text, u"", u"", nullptr, nullptr, u"", u"");
    EXPECT_EQ(p->GetPreview(), r.preview) << r.text.size();
  }
  // The menu entry's hint has to follow the last row's text without any call to refresh it.
  auto* entry = static_cast<testing::RecordingEntry*>(p->MenuItem());
  EXPECT_EQ(entry->hint, p->GetPreview());
}

// ----------------------------------------------------------------- content

TEST_F(PhraseTest, SameContentAgainChangesNothing) {
  TQymPhrase* p = NewPhrase(u"text");
  p->SetContentFromStreams(u"text", u"{\\rtf x}", u"<b>x</b>", nullptr, nullptr, u"", u"");
  // The calls above have already marked the file modified. Clearing the flag lets only the next
  // call set it again.
  world.main->SetModified(false);
  // True means that the content is accepted, not that anything changed; the modified flag tells
  // the two apart.
  EXPECT_TRUE(p->SetContentFromStreams(u"text", u"{\\rtf x}", u"<b>x</b>", nullptr, nullptr, u"", u""));
  EXPECT_FALSE(world.main->Modified());
  EXPECT_TRUE(p->SetContentFromStreams(u"text", u"{\\rtf y}", u"<b>x</b>", nullptr, nullptr, u"", u""));
  EXPECT_TRUE(world.main->Modified());
}

TEST_F(PhraseTest, ContentKinds) {
  TQymPhrase* p = NewPhrase();
  const std::string picture = "PNGDATA";
  const std::string document = "STORAGE";
  struct Row {
    const char16_t* text;
    const char16_t* rtf;
    const char16_t* html;
    const std::string* image;
    const std::string* ole;
    TContentKind kind;
  };
  // HTML wins over RTF, and RTF equal to the text counts as no formatting. A picture decides the
  // kind when there is no text, while a document wins over the text, RTF and picture given with
  // it. All rows use the same phrase, so each call must also replace what the row before left
  // behind.
  for (const Row& r : {Row{u"t", u"", u"", nullptr, nullptr, ckPlain},
                       Row{u"t", u"t", u"", nullptr, nullptr, ckPlain},
                       Row{u"t", u"{\\rtf}", u"", nullptr, nullptr, ckRtf},
                       Row{u"t", u"", u"<p>", nullptr, nullptr, ckHtml},
                       Row{u"t", u"{\\rtf}", u"<p>", nullptr, nullptr, ckHtml},
                       Row{u"", u"", u"", &picture, nullptr, ckPicture},
                       Row{u"t", u"t", u"", &picture, nullptr, ckPlain},
                       Row{u"t", u"{\\rtf}", u"", &picture, &document, ckDocument}}) {
    p->SetContentFromStreams(r.text, r.rtf, r.html, r.image, r.ole, u".png", u"");
    EXPECT_EQ(p->GetContentKind(), r.kind) << int(r.kind);
  }
}

TEST_F(PhraseTest, EveryContentChangeGivesNewStoreNames) {
  TQymPhrase* p = NewPhrase();
  const std::string picture = "PNGDATA";
  const std::string document = "STORAGE";
  p->SetContentFromStreams(u"", u"", u"", &picture, &document, u".png", u"C:\\pic.png");
  EXPECT_TRUE(p->HasImage());
  EXPECT_TRUE(p->HasOleObject());
  // The name is built from digits and the given format, while a document gets ".stg". Nothing of
  // the original path "C:\\pic.png" enters it; that is kept apart in ImageFile.
  EXPECT_TRUE(std::regex_match(WideStringToUTF8(p->ImagePath()), std::regex("[0-9]{1,9}_[0-9]+\\.png")));
  EXPECT_TRUE(std::regex_match(WideStringToUTF8(p->OlePath()), std::regex("[0-9]{1,9}_[0-9]+\\.stg")));
  EXPECT_EQ(p->ImageFile(), u"C:\\pic.png");
  // A copy, since the next call replaces the phrase's path.
  const std::u16string firstImage = p->ImagePath();
  // The picture's bytes are the same as before and still get a new name. The missing document
  // clears the old one together with its name.
  p->SetContentFromStreams(u"x", u"", u"", &picture, nullptr, u".png", u"");
  EXPECT_NE(p->ImagePath(), firstImage);
  EXPECT_FALSE(p->HasOleObject());
  EXPECT_EQ(p->OlePath(), u"");
  p->SetContentFromStreams(u"x", u"", u"", &picture, nullptr, u"", u"");  // no format: no picture
  EXPECT_FALSE(p->HasImage());
  EXPECT_EQ(p->ImagePath(), u"");
}

TEST_F(PhraseTest, SetContentWritesThePictureWithItsOwnWriter) {
  TQymPhrase* p = NewPhrase();
  FakePicture picture("GIF89a");
  const std::string emptyDocument;
  EXPECT_TRUE(p->SetContent(u"", u"", u"", &picture, &emptyDocument, u".gif", u""));
  EXPECT_EQ(p->ImageBytes(), "GIF89a");
  EXPECT_FALSE(p->OlePath().empty());  // a given document is taken whatever its size
  EXPECT_FALSE(p->HasOleObject());
}

TEST_F(PhraseTest, PlainOutputFollowsTheClipboardThreshold) {
  // The limit itself still counts as plain: 300 characters pass and 301 do not. A limit of 1 is a
  // case of its own, as even a single character is then not plain.
  StoreValues().TakeClbFrom = 300;
  TQymPhrase* p = NewPhrase();
  p->SetContentFromStreams(std::u16string(300, u'a'), u"", u"", nullptr, nullptr, u"", u"");
  EXPECT_TRUE(p->PlainOutput());
  p->SetContentFromStreams(std::u16string(301, u'a'), u"", u"", nullptr, nullptr, u"", u"");
  EXPECT_FALSE(p->PlainOutput());
  StoreValues().TakeClbFrom = 1;
  p->SetContentFromStreams(u"a", u"", u"", nullptr, nullptr, u"", u"");
  EXPECT_FALSE(p->PlainOutput());
  // With a limit this high the length no longer matters, so the formatting alone decides the next
  // two results.
  StoreValues().TakeClbFrom = 99999;
  p->SetContentFromStreams(u"a", u"{\\rtf}", u"", nullptr, nullptr, u"", u"");
  EXPECT_FALSE(p->PlainOutput());
  p->SetContentFromStreams(u"a", u"a", u"", nullptr, nullptr, u"", u"");
  EXPECT_TRUE(p->PlainOutput());
}

// ------------------------------------------------------------ HTML pictures

TEST_F(PhraseTest, HtmlPicturesBecomePlaceholdersAndComeBack) {
  TempFolder dir;
  ProgramTempDir() = dir.TempDir();
  dir.Write("cat.png", "CAT");
  const std::u16string source = U(dir / "cat.png");
  // Three sources: one in lower case, one in upper case, and one with backslashes before "src",
  // which must stay untouched. The first two name the same file, and their spelling has to survive
  // the replacement.
  const std::u16string html = u"<img src=\"file:///" + source + u"\"><img SRC=\"FILE:///" +
                              source + u"\">\\\\\\src=\"file:///x.png\"";
  TQymPhrase* p = NewPhrase(u"t");
  p->SetContentFromStreams(u"t", u"", html, nullptr, nullptr, u"", u"");
  // The list has one entry for each replaced source, even though both entries hold the same store
  // name.
  ASSERT_EQ(p->HtmlImages().size(), 2u);
  EXPECT_EQ(p->HtmlImages()[0], p->HtmlImages()[1]);
  const std::u16string name = p->HtmlImages()[0];
  EXPECT_TRUE(std::regex_match(WideStringToUTF8(name), std::regex("[0-9A-F]{32}\\.png")));
  // Only the last eight of the 32 digits carry a value here; the first 24 are zeros.
  EXPECT_EQ(name.substr(0, 24), std::u16string(24, u'0'));
  EXPECT_EQ(p->Html(), u"<img src=\"file:///[QYM_IMAGE/0]\"><img SRC=\"FILE:///[QYM_IMAGE/1]\">"
                       u"\\\\\\src=\"file:///x.png\"");
  EXPECT_EQ(dir.Read("temp/" + WideStringToUTF8(name)), "CAT");
  const std::u16string expanded = dir.TempDir() + name;
  EXPECT_EQ(p->GetHtml(), u"<img src=\"file:///" + expanded + u"\"><img SRC=\"FILE:///" + expanded +
                              u"\">\\\\\\src=\"file:///x.png\"");
  // Assigning re-imports through the expanded HTML: the same store name,
  // now found by its file name, so both sources share one entry.
  TQymPhrase* copy = NewPhrase();
  copy->Assign(p);
  EXPECT_EQ(copy->HtmlImages(), std::vector<std::u16string>{name});
  EXPECT_EQ(copy->Html(), u"<img src=\"file:///[QYM_IMAGE/0]\"><img SRC=\"FILE:///[QYM_IMAGE/0]\">"
                          u"\\\\\\src=\"file:///x.png\"");
  EXPECT_EQ(copy->GetHtml(), p->GetHtml());
}

TEST_F(PhraseTest, WithoutATemporaryFolderHtmlKeepsItsSources) {
  TQymPhrase* p = NewPhrase();
  const std::u16string html = u"<img src=\"file:///C:/pics/cat.png\">";
  p->SetContentFromStreams(u"t", u"", html, nullptr, nullptr, u"", u"");
  // With no folder to copy into, the HTML must stay as given instead of receiving placeholders
  // that nothing could expand.
  EXPECT_EQ(p->Html(), html);
  EXPECT_TRUE(p->HtmlImages().empty());
}

TEST_F(PhraseTest, InvalidPlaceholdersAreRemoved) {
  ProgramTempDir() = u"/tmp/q/";
  TQymPhrase* p = NewPhrase();
  // Two names are loaded, separated by "|". Index 0 is valid and expands to the folder plus the
  // name. Index 1 exists but its name is refused, 7 is past the end, and x is no number; these
  // three vanish, leaving "bcde" after the path.
  p->LoadHtml(u"a[QYM_IMAGE/0]b[QYM_IMAGE/7]c[QYM_IMAGE/x]d[QYM_IMAGE/1]e");
  p->LoadHtmlImages(u"00000000000000000000000012345678.gif|..\\..\\evil.png");
  EXPECT_EQ(p->GetHtml(), u"a/tmp/q/00000000000000000000000012345678.gifbcde");
}

struct NameRow {
  const char* name;
  const char16_t* storeName;
  bool valid;
};

class StoreNameTest : public ::testing::TestWithParam<NameRow> {};

TEST_P(StoreNameTest, OnlyHexadecimalNamesWithShortExtensions) {
  EXPECT_EQ(TQymPhrase::IsValidStoreName(GetParam().storeName), GetParam().valid);
}

// A valid name is a limited run of hexadecimal digits in either case, with at most one dot and a
// short, non-empty extension. Delimiters, colons and blanks are refused, so a name put behind a
// folder cannot lead out of it.
const NameRow kNameRows[] = {
    {"Ours", u"0000000000000000000000000A1B2C3D.png", true},
    {"LowerHex", u"00ff.jpeg", true},
    {"NoExtension", u"ABCDEF", true},
    {"ParentFolder", u"..\\..\\Windows\\evil.dll", false},
    {"Slash", u"00/11.png", false},
    {"AbsolutePath", u"C:\\x.png", false},
    {"NotHex", u"ghost.png", false},
    {"TwoDots", u"00.png.exe", false},
    {"LongExtension", u"00.abcdefghijk", false},
    {"EmptyExtension", u"00.", false},
    {"Empty", u"", false},
    {"TooLong", u"000000000000000000000000000000000.png", false},
    {"Blank", u"00 .png", false},
};

INSTANTIATE_TEST_SUITE_P(Names, StoreNameTest, ::testing::ValuesIn(kNameRows),
                         [](const ::testing::TestParamInfo<NameRow>& info) {
                           // GoogleTest builds the test's name from this, so each row's name must
                           // be unique and hold only letters, digits and underscores.
                           return std::string(info.param.name);
                         });

// -------------------------------------------------------------- archive side

TEST_F(PhraseTest, ArchiveEntriesTravelBothWays) {
  TempFolder dir;
  ProgramTempDir() = dir.TempDir();
  MemoryArchive archive;
  world.main->archive = &archive;
  dir.Write("dog.gif", "DOG");
  const std::string picture = "PNG";
  const std::string document = "OLE";
  TQymPhrase* p = NewPhrase();
  p->SetContentFromStreams(u"t", u"", u"<img src=\"file:///" + U(dir / "dog.gif") + u"\">", &picture,
                           &document, u".png", u"");
  p->StoreImage();
  p->StoreOleObject();
  p->StoreHtmlImages();
  const std::u16string htmlName = p->HtmlImages()[0];
  EXPECT_EQ(archive.entries.at(p->ImagePath()), "PNG");
  EXPECT_EQ(archive.entries.at(p->OlePath()), "OLE");
  // HTML pictures are stored under a "html_images\\" prefix, while the phrase's own picture and
  // document use their bare store names.
  EXPECT_EQ(archive.entries.at(u"html_images\\" + htmlName), "DOG");

  // A phrase read back from the file gets its bytes from the archive.
  fs::remove(dir.Native() / "temp" / WideStringToUTF8(htmlName));
  world.main->SetLoading(true);
  auto* loaded = static_cast<TQymPhrase*>(world.main->AddNew(ikPhrase, u"loaded", u"", false));
  // Only names are loaded here. The temporary copy was removed above, so the bytes expected below
  // can come only from the archive.
  loaded->LoadImageInfo(p->ImagePath(), u".png", u"");
  loaded->LoadHtmlImages(htmlName);
  loaded->CompleteLoad();
  world.main->SetLoading(false);
  EXPECT_EQ(loaded->ImageBytes(), "PNG");
  EXPECT_EQ(dir.Read("temp/" + WideStringToUTF8(htmlName)), "DOG");
  // Its picture bytes come after the text check: the text is the
  // description, which the writer leaves out again.
  EXPECT_EQ(loaded->Text(), u"loaded");
  // The text is no longer empty, yet the kind is still a picture, because a text equal to the
  // description does not count as the phrase's own.
  EXPECT_EQ(loaded->GetContentKind(), ckPicture);
}

TEST_F(PhraseTest, NamesFromAPhraseFileNeverWriteOutsideTheTemporaryFolder) {
  TempFolder dir;
  ProgramTempDir() = dir.TempDir();
  MemoryArchive archive;
  // The archive really holds bytes under each bad name. A lookup would therefore succeed, and only
  // the check of the name can keep the files from being written.
  archive.entries[u"html_images\\../escaped.png"] = "EVIL";
  archive.entries[u"html_images\\..\\escaped.png"] = "EVIL";
  archive.entries[u"html_images\\" + U(dir / "abs.png")] = "EVIL";
  archive.entries[u"html_images\\ABCDEF.png"] = "GOOD";
  world.main->archive = &archive;
  world.main->SetLoading(true);
  auto* p = static_cast<TQymPhrase*>(world.main->AddNew(ikPhrase, u"p", u"", false));
  p->LoadHtml(u"[QYM_IMAGE/0][QYM_IMAGE/1][QYM_IMAGE/2][QYM_IMAGE/3]");
  p->LoadHtmlImages(u"../escaped.png|..\\escaped.png|" + U(dir / "abs.png") + u"|ABCDEF.png");
  p->CompleteLoad();
  world.main->SetLoading(false);
  EXPECT_FALSE(fs::exists(dir / "escaped.png"));
  EXPECT_FALSE(fs::exists(dir / "abs.png"));
  EXPECT_EQ(dir.Read("temp/ABCDEF.png"), "GOOD");
  // The first three placeholders disappear and only index 3, the valid name, expands.
  EXPECT_EQ(p->GetHtml(), dir.TempDir() + u"ABCDEF.png");
  // Nor read a file outside it into the archive.
  p->StoreHtmlImages();
  // Still the four entries put in above, so storing has added none under another name.
  EXPECT_EQ(archive.entries.size(), 4u);
}

TEST_F(PhraseTest, APhraseWithoutTextTakesItsDescription) {
  world.main->SetLoading(true);
  auto* p = static_cast<TQymPhrase*>(world.main->AddNew(ikPhrase, u"Signature", u"", false));
  p->CompleteLoad();
  auto* q = static_cast<TQymPhrase*>(world.main->AddNew(ikPhrase, u"Rich", u"", false));
  q->LoadRtf(u"{\\rtf x}");
  q->CompleteLoad();
  auto* r = static_cast<TQymPhrase*>(world.main->AddNew(ikPhrase, u"Empty", u"", false));
  // LoadText with an empty string differs from never calling it: the phrase then has a text, and
  // CompleteLoad must not fill in the description.
  r->LoadText(u"");
  r->CompleteLoad();
  world.main->SetLoading(false);
  EXPECT_EQ(p->Text(), u"Signature");
  EXPECT_EQ(p->GetPreview(), u"");
  // A formatted phrase too: its plain text is what a plain-text program
  // gets when it is pasted.
  EXPECT_EQ(q->Text(), u"Rich");
  EXPECT_EQ(r->Text(), u"") << "an empty text that was read stays empty";
}

// ---------------------------------------------------------------- variables

TEST_F(PhraseTest, VariablesAdvanceWithoutWriteCheck) {
  auto* v = static_cast<TQymVariable*>(world.main->InsertNew(nullptr, ikVariable, u"counter", u""));
  EXPECT_TRUE(v->PlainOutput());
  // The call reports success although the flag has no effect on a variable.
  EXPECT_TRUE(v->SetPlainFlag(false));
  EXPECT_TRUE(v->PlainOutput());  // always plain
  v->SetIncrement(0);
  world.main->SetModified(false);
  // A step of zero must not mark the file modified, or merely using the variable would cause a
  // save.
  v->Advance();
  EXPECT_EQ(v->Value(), 0);
  EXPECT_FALSE(world.main->Modified());
  v->SetIncrement(5);
  // Advancing works in a read-only file too: two steps of 5 from 0 give 10, and the file still
  // becomes modified.
  world.main->readOnly = true;
  world.main->SetModified(false);
  v->Advance();
  v->Advance();
  EXPECT_EQ(v->Value(), 10);
  EXPECT_TRUE(world.main->Modified());
  // Counted from the start of the test: one event for each real step, none for the step of zero.
  EXPECT_EQ(world.events.CountOf("changed:counter"), 2u);
  EXPECT_EQ(v->GetPreview(), u"10");
  EXPECT_EQ(static_cast<testing::RecordingEntry*>(v->MenuItem())->hint, u"0");  // not refreshed by Advance
  world.main->readOnly = false;
  v->SetValue(-3);
  // Unlike Advance, SetValue brings the menu hint up to date at once.
  EXPECT_EQ(static_cast<testing::RecordingEntry*>(v->MenuItem())->hint, u"-3");
  auto* copy = static_cast<TQymVariable*>(world.main->InsertNew(nullptr, ikVariable, u"copy", u""));
  copy->Assign(v);
  EXPECT_EQ(copy->Value(), -3);
  EXPECT_EQ(copy->Increment(), 5);
}

}  // namespace
}  // namespace qym
