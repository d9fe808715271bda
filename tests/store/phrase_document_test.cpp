// The phrase-file document: every element of every item kind written and
// read back byte for byte, and the values of older format versions decoded
// by their classes.
#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>

#include "services/base64.h"
#include "services/scramble.h"
#include "services/xml_tag_scanner.h"
#include "services/xml_writer.h"
#include "store/phrase_xml.h"
#include "phrase_file_world.h"

namespace qym::testing {
namespace {

// Gives a value in the form the newest format holds its texts: UTF-8 first, Base64 over those
// bytes. The tests pass it short texts, well under the 57 bytes that fill a line of 76 characters,
// so the line breaks of the document writer play no part in what they expect.
std::string B64(std::u16string_view text) { return EncodeBase64(WideStringToUTF8(text)); }

// The text elements are written straight into the document; they are what
// the general element writer gives: Base64 of UTF-8 in lines of 76
// characters, a lone surrogate as three bytes, an empty text as nothing.
TEST(PhraseDocumentWriter, TextElementsAreBase64OfUtf8InLinesOf76) {
  // Lengths 1, 2 and 3 give the three paddings of Base64. The last entries hold halves of
  // surrogate pairs, alone, before a letter and after a whole pair, since a converter that looks
  // ahead for the second half can go wrong at each of these places.
  std::vector<std::u16string> texts = {u"", u"a", u"ab", u"abc", u"\u00E9", u"\u20AC\u00E9x", u"\U0001F600",
                                       std::u16string(1, char16_t(0xD800)), std::u16string(1, char16_t(0xDC00)) + u"z",
                                       u"\U0001F600" + std::u16string(1, char16_t(0xDBFF))};
  // Around the line lengths: 57 bytes make one full line of 76 characters.
  for (size_t n : {55, 56, 57, 58, 59, 113, 114, 115, 171, 400})
    texts.push_back(std::u16string(n, u'x'));
  // The same line limits met with characters of three bytes: 19 of them are 57 bytes and fill one
  // line, 18 and 20 fall on either side of it, 38 fill two lines (114 bytes) and 57 fill three
  // (171 bytes).
  for (size_t n : {18, 19, 20, 38, 57}) texts.push_back(std::u16string(n, u'\u4E2D'));
  // A text longer than the room kept from value to value, of every kind of
  // character.
  std::u16string large;
  while (large.size() < 400000) large += u"Caf\u00E9 \u0436\u4E2D\U0001F600 ";
  // The repeated piece is 10 UTF-16 units and 16 bytes of UTF-8, so the loop stops at exactly
  // 400000 units, which are 640000 bytes before Base64. The piece mixes characters of one, two,
  // three and four bytes, so conversion in blocks meets characters that straddle a block's end.
  texts.push_back(large);
  // The large text comes last, after the short ones, so a buffer reused between calls has to grow
  // for it.
  for (const std::u16string& text : texts) {
    // The string starts out filled to show that the writer appends to what is there and does not
    // overwrite it.
    std::string xml = "before";
    WriteXmlText(xml, "description", text);
    EXPECT_EQ(xml, "before" + WriteXMLTag("description", text, true, true, true, false)) << WideStringToUTF8(text);
  }
}

// A tree that sets every element the document knows to a value other than
// its default.
void BuildEveryElement(PhraseFileWorld& w, const std::u16string& includedPath) {
  // The ASSERT lines in this function end only the function itself, not the test that calls it; a
  // caller then goes on with a half-built tree and fails at its own checks. The file at
  // includedPath has to exist before the call, because SetSource on it is asserted further down.
  TQymMainFile& m = *w.main;
  m.SetDescription(u"My phrases \u00E9");
  m.SetAuthor(u"Alice \u00C5");
  // The dates used here have fractions such as .125 and .75, which a double holds exactly, so text
  // written from them can be read back to the same number.
  m.SetCreateDate(44000.125);
  m.SetColor(0x00336699);
  m.SetDoCache(false);
  m.SetAutoFind(false);
  m.IncPasteCount(42);
  m.SetInfo(u"Main info");

  TQymFolder* a = w.Folder(&m, u"Folder \u00C4");
  a->SetShortcut(0x641);
  a->SetAutotext(u"fa|FB");
  a->SetAutoPaste(false);
  a->SetReplace(false);
  a->SetRemChar(true);
  a->SetCaseSensitive(true);
  // Both modes are set to custom because a boundary set is kept only where its mode uses it; with
  // other modes the two sets loaded next would not have to appear in the document.
  a->LoadAutoModes(bmCustom, bmCustom);
  a->LoadLeftChars(u" \t\r\n.,");
  a->LoadRightChars(u"!?\u00BF");
  a->SetAllowedApps(u"word.exe|notepad");
  a->SetDeclineApps(u"excel");
  a->SetAppsEnabled(false);
  a->LoadImportFlags(true, true, true, true);
  a->LoadAllowExport(false);
  a->SetReadOnlyFlag(true);
  a->SetNoDelete(true);
  a->SetShowInPopup(false);
  a->SetDoShortcuts(false);
  a->SetDoAutotext(false);
  a->LoadFolderFlags(false, true, true, true, true, true);
  a->SetInfo(u"Info <&>");
  // The trailing blank here and the leading line break in the next value would be lost by a reader
  // that trims texts.
  a->SetLeftAdd(u"Dear ");
  a->SetRightAdd(u"\r\nRegards");
  a->SetToolbarFile(u"qymfloat_Folder_77.qft");
  a->SetAuthor(u"Bob");
  a->SetCreateDate(44100.75);
  // A negative colour, 0xFF00000F as 32 bits, so that the sign has to survive writing and reading.
  a->SetColor(-16777201);

  // The order of insertion matters: the round-trip test walks the folder with FirstChild and Next
  // and casts each item by its place, phrase, phrase, variable, separator. An item added in
  // between has to be matched there.
  TQymPhrase* p = w.Phrase(a, u"Greeting");
  p->SetShortcut(0x742);
  p->SetAutotext(u"gr\u00FC\u00DF|hi");
  p->SetAutoPaste(false);
  p->SetReplace(false);
  p->SetRemChar(true);
  p->SetCaseSensitive(true);
  p->LoadAutoModes(0, bmPrefix);
  p->LoadApps(u"a.exe", u"b.exe", false);
  p->SetColor(255);
  // The text is longer than 57 bytes, so its Base64 breaks across lines and the reader has to
  // accept a line break inside a value.
  p->LoadText(u"Hello,\r\nthis is a longer text so that its Base64 spans more than one line of the document.");
  p->LoadRtf(u"{\\rtf1 Hello}");
  p->LoadHtml(u"<p><img src=\"[QYM_IMAGE/0]\"></p>");
  p->LoadImageInfo(u"123_456.png", u".png", u"C:\\pics\\a.png");
  p->LoadOlePath(u"789_1.stg");
  p->LoadHtmlImages(u"0000000000000000000000000000ABCD.png|00000000000000000000000000001234.gif");
  p->SetViewMode(2);

  // Text equal to the description is the case in which a plain phrase may go without a text
  // element; reading has to give the text back from the description.
  w.Phrase(a, u"Same as text")->LoadText(u"Same as text");

  // Passing LastChild as the neighbour puts the new item at the end of the folder.
  auto* v = static_cast<TQymVariable*>(a->InsertNew(a->LastChild(), ikVariable, u"Counter", u""));
  v->SetValue(7);
  v->SetIncrement(-2);
  v->SetAutotext(u"cnt");

  auto* s = a->InsertNew(a->LastChild(), ikSeparator, u"Line", u"");
  s->SetColor(12345);

  // Inserted without a description: the name seen later, "Included", comes from the included file
  // itself once SetSource has loaded it.
  auto* local = static_cast<TCustomQymFile*>(m.InsertNew(m.LastChild(), ikFile, u"", u""));
  ASSERT_TRUE(local->SetSource(includedPath, u"", lkLocal, u""));
  auto* server = static_cast<TCustomQymFile*>(m.InsertNew(m.LastChild(), ikFile, u"Shared", u""));
  server->SetCanConfig(true);
  server->SetLastConnected(u"srv.example:1026");
  server->SetAutoFind(false);
  server->SetLocationKind(lkServer);
  ASSERT_TRUE(server->SetSource(u"", u"srv.example:1026", lkServer, u""));

  TAccessLists lists;
  lists.ReadUsers = u"alice,bob";
  // One list is left empty on purpose: the element has to be written all the same, as an empty
  // pair of tags, which the round-trip test looks for.
  lists.WriteUsers = u"";
  lists.ReadDomains = u"SALES";
  lists.ReadGroups = u"staff";
  a->Permissions().SetLists(lists);
  a->Permissions().SetEnabled(false);
}

// Every element a writer of the program writes.
const char* const kWrittenElements[] = {
    "phrases", "min_ver", "docache", "hardid", "username", "comp", "modified", "autofind", "pp",
    "folder", "phrase", "variable", "separator", "file",
    "author", "createdate", "description", "color", "permissions", "owner", "readusers",
    "writeusers", "readfroups", "readgr", "permen",
    "shortcut", "autotext", "autopaste", "replace", "remchar", "case", "amodeleft", "amoderight",
    "leftchars", "rightchars", "allowedapps", "declineapps", "appen",
    "onlyimport", "silent", "optimize", "domerge", "ce", "ro", "nodel", "showinpopup",
    "doshortcuts", "doautotext", "inheritao", "inheritsubs", "inheritapps", "inheritsubapps",
    "inheritaccess", "inheritadd", "info", "leftadd", "rightadd", "toolpath",
    "text", "rtf", "html", "imgpath", "imgformat", "imgfile", "olepath", "htmlimages", "viewmode",
    "value", "increment", "location", "server", "network", "lastconnected", "canconfig"};

// The first world builds and saves the tree, the second loads the same path and saves it again.
// Equal bytes show that nothing the writer puts out is lost or altered by the reader; the element
// list and the single values checked besides guard against something missing from both saves.
TEST(PhraseDocument, EveryElementOfEveryItemKindRoundTripsByteForByte) {
  std::string first;
  std::u16string mainPath, includedPath;
  {
    PhraseFileWorld w;
    mainPath = w.Path(u"phrases.qyb");
    includedPath = w.Path(u"included.qyb");
    // The included file is written before the tree is built, since the tree loads it. It holds a
    // description and one phrase, which are checked at the end of the test.
    w.WriteBytes(includedPath, Document("7.0.6", "<description>" + B64(u"Included") +
                                                     "</description>\r\n<phrase><description>" +
                                                     B64(u"Inside") + "</description>\r\n</phrase>\r\n"));
    w.OpenMain(mainPath, "");
    BuildEveryElement(w, includedPath);
    // Checked before the flush: the setters must have marked the file as changed, or there would
    // be no reason for a save.
    ASSERT_TRUE(w.main->Modified());
    w.main->Flush();
    first = w.ReadBytes(mainPath);
    // Equal bytes alone would not notice an element that neither save writes, so the first save is
    // searched for each opening tag by name.
    for (const char* name : kWrittenElements)
      EXPECT_NE(first.find("<" + std::string(name) + ">"), std::string::npos) << name;
    EXPECT_NE(first.find("<writeusers></writeusers>\r\n"), std::string::npos);
    EXPECT_NE(first.find("<permen>0</permen>"), std::string::npos);
    // The date of saving is part of the document, so the byte comparison below also needs the
    // second save to give this same date.
    EXPECT_NE(first.find("<modified>44992.25</modified>"), std::string::npos);

    // The same folder in a second world, read back: a second save gives the
    // same bytes.
    PhraseFileWorld again;
    ASSERT_TRUE(again.main->SetSource(mainPath, u"", lkLocal, u""));
    EXPECT_FALSE(again.main->ReadOnly()) << WideStringToUTF8(LoadErrorText());
    EXPECT_TRUE(again.posted.empty());
    // Marks the loaded tree as changed so that the flush has something to write. Without a second
    // write the comparison would read the first world's file again and pass without showing
    // anything.
    again.main->SetModified(true);
    again.main->Flush();
    EXPECT_EQ(again.ReadBytes(mainPath), first);

    const auto* folder = again.main->FirstChild()->AsFolder();
    ASSERT_NE(folder, nullptr);
    EXPECT_EQ(folder->Description(), u"Folder \u00C4");
    EXPECT_FALSE(folder->DoAutotext());
    EXPECT_EQ(folder->RightAdd(), u"\r\nRegards");
    EXPECT_EQ(folder->LeftChars(), u" \t\r\n.,");
    EXPECT_FALSE(folder->Permissions().Enabled());
    EXPECT_EQ(folder->Permissions().WriteUsers(), u"");
    // The casts are unchecked and rely on the order in which BuildEveryElement inserted the items.
    const auto* phrase = static_cast<const TQymPhrase*>(folder->FirstChild());
    // Seven units reach just past the comma to the carriage return, so this also shows that the CR
    // of the line break was not dropped or turned into a bare line feed.
    EXPECT_EQ(phrase->Text().substr(0, 7), u"Hello,\r");
    EXPECT_FALSE(phrase->Replace());
    EXPECT_EQ(phrase->ViewMode(), 2);
    const auto* same = static_cast<const TQymPhrase*>(phrase->Next());
    EXPECT_EQ(same->Text(), u"Same as text");
    const auto* variable = static_cast<const TQymVariable*>(same->Next());
    EXPECT_EQ(variable->Value(), 7);
    EXPECT_EQ(variable->Increment(), -2);
    const auto* included = folder->Next()->AsFile();
    // Both values come from the included file's own document: the item was inserted with an empty
    // description, and the one child is the phrase "Inside".
    EXPECT_EQ(included->Description(), u"Included");
    EXPECT_EQ(included->ChildCount(), 1);
    EXPECT_EQ(again.main->PasteCount(), 42);
    EXPECT_FALSE(again.main->DoCache());
  }
}

// The values of one item the document keeps, as text, for comparing two
// trees.
std::string ItemValues(const TCustomQymData& item) {
  // An included file's own values come from its own location.
  if (item.IsFile() && item.Kind() != ikMainFile) return "file " + WideStringToUTF8(item.AsFile()->FileName());
  // The values are joined with "|", which some of them contain too, such as the autotext "fa|FB".
  // The string is therefore fit for comparing and printing, not for splitting up again. Switches
  // such as Replace or ReadOnly are left out; a lost one shows in the bytes of the second save.
  std::u16string v = u"kind " + Widen(std::to_string(int(item.Kind()))) + u"|" + item.Description() + u"|" +
                     item.Author() + u"|" + Widen(std::to_string(item.Color())) + u"|" +
                     item.Permissions().Owner() + u"|" + item.Permissions().ReadUsers() + u"|" +
                     item.Permissions().WriteUsers() + u"|" + item.Permissions().ReadDomains() + u"|" +
                     item.Permissions().ReadGroups();
  // AsData gives null for an item without triggers and application lists, and such an item
  // contributes only the common values above.
  if (const TQymData* data = item.AsData()) {
    v += u"|" + Widen(std::to_string(data->Shortcut())) + u"|" + data->Autotext() + u"|" + data->AllowedApps() +
         u"|" + data->DeclineApps();
    // The boundary characters are kept where a mode of their own uses them.
    if (data->AutoModeLeft() == bmCustom) v += u"|" + data->LeftChars();
    if (data->AutoModeRight() == bmCustom) v += u"|" + data->RightChars();
  }
  // The number of children is part of the folder's own string, so a lost or extra child is
  // reported at the folder, before the strings that follow shift against each other.
  if (const TCustomQymFolder* folder = item.AsFolder())
    v += u"|" + folder->Info() + u"|" + folder->LeftAdd() + u"|" + folder->RightAdd() + u"|" +
         Widen(std::to_string(folder->ChildCount()));
  // The kind is compared before the cast because the cast itself checks nothing.
  if (item.Kind() == ikPhrase) {
    const auto& p = static_cast<const TQymPhrase&>(item);
    v += u"|" + p.Text() + u"|" + p.GetRtf() + u"|" + p.Html() + u"|" + p.ImagePath() + u"|" + p.ImageFormat() +
         u"|" + p.ImageFile() + u"|" + p.OlePath();
    for (const std::u16string& image : p.HtmlImages()) v += u"|" + image;
  }
  if (item.Kind() == ikVariable) {
    const auto& var = static_cast<const TQymVariable&>(item);
    v += u"|" + Widen(std::to_string(var.Value())) + u"|" + Widen(std::to_string(var.Increment()));
  }
  return WideStringToUTF8(v);
}

// Lists the tree depth first, a folder before its children. Two trees of the same shape give lists
// in which equal positions stand for the same item, which the comparison by index depends on.
void CollectValues(const TCustomQymFolder& folder, std::vector<std::string>& values) {
  values.push_back(ItemValues(folder));
  for (const TCustomQymData* item = folder.FirstChild(); item; item = item->Next()) {
    if (const TCustomQymFolder* child = item->AsFolder())
      CollectValues(*child, values);
    else
      values.push_back(ItemValues(*item));
  }
}

// Folders of every kind of item whose texts are of every sort: plain
// ASCII, other scripts and signs outside the basic plane, line breaks,
// Base64-looking text, empty values, and texts longer than most.
void BuildManyItems(PhraseFileWorld& w, int folders) {
  // The first four sorts are picked in turn by a remainder of 4. The fifth, 33002 units long, is
  // reached only through its own index, for a few phrases. "QUJD" is the Base64 of "ABC", so a
  // value decoded once too often would come back as "ABC".
  const std::u16string sorts[] = {u"Kind regards,\r\nthe sender",
                                  u"Gr\u00FC\u00DFe \u20AC \u4E2D\u6587 \U0001F600",
                                  u"QUJD",
                                  u"\u0417\u0434\u0440\u0430\u0432\u0441\u0442\u0432\u0443\u0439\u0442\u0435 <&>",
                                  std::u16string(3000, u'\u00E9') + u"\r\n" + std::u16string(30000, u'x')};
  TQymMainFile& m = *w.main;
  // Runs on from folder to folder and is not reset, so each phrase gets a number of its own:
  // phrase 5 of folder 2 has n = 85. The autotexts "k0", "k1" and so on therefore do not collide
  // within these folders.
  int n = 0;
  for (int f = 0; f < folders; ++f) {
    TQymFolder* folder = w.Folder(&m, (u"Folder " + Widen(std::to_string(f))).c_str());
    folder->SetInfo(sorts[f % 4]);
    // Two folders in three get an empty text here, so set and unset values alternate.
    folder->SetLeftAdd(f % 3 ? u"" : u"Dear ");
    folder->SetAutotext(u"f" + Widen(std::to_string(f)));
    // The remainders below are taken by different primes, so the extras meet in many combinations:
    // n = 35 has RTF and HTML, n = 85 has RTF and a shortcut, and n = 0 has all of them together.
    for (int i = 0; i < 40; ++i, ++n) {
      const std::u16string& sort = sorts[n % 4];
      const std::u16string number = Widen(std::to_string(n));
      // Twelve units cut the second sort in the middle of its last character: index 11 is the
      // first half of the surrogate pair. The descriptions of those phrases thus hold a lone
      // surrogate, which has to survive saving and loading like other text.
      TQymPhrase* p = w.Phrase(folder, (sort.substr(0, 12) + u" " + number).c_str(), (u"k" + number).c_str());
      // For the sort "QUJD", shorter than the cut at twelve, text and description come out the
      // same, as "QUJD 2" for n = 2. Those phrases cover text that equals the description, while
      // the other sorts have text of their own. With 150 folders, 62 of the 6000 phrases get the
      // long text instead.
      p->LoadText(n % 97 == 0 ? sorts[4] : sort + u" " + number);
      if (n % 5 == 0) p->LoadRtf(u"{\\rtf1 " + sort + u"}");
      if (n % 7 == 0) p->LoadHtml(u"<p>" + sort + u"</p>");
      if (n % 11 == 0) p->LoadImageInfo(number + u".png", u".png", u"C:\\pics\\" + sort.substr(0, 4) + u".png");
      if (n % 13 == 0) p->LoadApps(u"word.exe", u"excel.exe", true);
      // Gives 0x641 to 0x654: n = 17 has 0x652. The shortcuts repeat over the whole tree, unlike
      // the autotexts.
      if (n % 17 == 0) p->SetShortcut(TExShortcut(0x641 + n % 20));
      // No boundary mode is set along with the characters, so ItemValues compares them only if the
      // phrase's left mode is bmCustom anyway.
      if (n % 19 == 0) p->LoadLeftChars(u" \t.,\u00BF");
    }
    // Placed after the 40 phrases, the variable and the separator bring each folder to 42
    // children. The increment is zero or negative here, so it never equals the default of 1.
    auto* v = static_cast<TQymVariable*>(folder->InsertNew(folder->LastChild(), ikVariable, u"Counter", u""));
    v->SetValue(f);
    v->SetIncrement(-f);
    folder->InsertNew(folder->LastChild(), ikSeparator, u"Line " + sorts[f % 4].substr(0, 4), u"");
  }
}

// A document large enough for its tags to be found
// on a thread of their own reads into the tree that was saved: every value
// of every item the same, and saved again, the same bytes.
TEST(PhraseDocument, ALargeDocumentOfEveryItemKindReadsBackAsItWasSaved) {
  std::u16string mainPath, includedPath;
  std::string first;
  std::vector<std::string> saved;
  // The first world stays alive to the end of the test because its trigger index is compared with
  // that of the loaded tree.
  PhraseFileWorld w;
  mainPath = w.Path(u"phrases.qyb");
  includedPath = w.Path(u"included.qyb");
  // This included file holds no items, only its description; the items that make the document
  // large are in the main file.
  w.WriteBytes(includedPath, Document("7.0.6", "<description>" + B64(u"Included") + "</description>\r\n"));
  w.OpenMain(mainPath, "");
  BuildEveryElement(w, includedPath);
  BuildManyItems(w, 150);
  w.main->Flush();
  first = w.ReadBytes(mainPath);
  // The premise of the test: in a smaller document the tags would not be looked for on the second
  // thread, and the rest would pass without having touched that path.
  ASSERT_GT(first.size(), xml_scan::kScanAheadBytes);
  // Taken from the tree in memory, not from the file, so the loaded tree is measured against what
  // was set and not against what happened to be written.
  CollectValues(*w.main, saved);

  PhraseFileWorld again;
  ASSERT_TRUE(again.main->SetSource(mainPath, u"", lkLocal, u""));
  EXPECT_TRUE(again.posted.empty()) << WideStringToUTF8(LoadErrorText());
  std::vector<std::string> read;
  CollectValues(*again.main, read);
  // Ends the test on a difference in number, since the loop below indexes both lists with the same
  // i.
  ASSERT_EQ(read.size(), saved.size());
  for (size_t i = 0; i < read.size(); ++i) {
    // Only the first difference is reported, cut to 400 bytes: one missing item shifts those
    // behind it, and single texts run to tens of thousands of characters.
    if (read[i] == saved[i]) continue;
    ADD_FAILURE() << "item " << i << " reads back as\n" << read[i].substr(0, 400) << "\nsaved as\n"
                  << saved[i].substr(0, 400);
    break;
  }
  // The index of autotexts is built while loading, so its size shows that the triggers were
  // registered as well as read.
  EXPECT_EQ(again.main->TriggerIndex().AutotextIndex().Count(), w.main->TriggerIndex().AutotextIndex().Count());
  again.main->SetModified(true);
  again.main->Flush();
  // Compared inside EXPECT_TRUE so that a failure prints the short message and not two documents
  // of several megabytes.
  EXPECT_TRUE(again.ReadBytes(mainPath) == first) << "the second save differs";
}

// ------------------------------------------------------- older versions

std::string Scrambled8Bit(std::string_view bytes) { return ScrambleToBase64(bytes, kScrambleKey); }

// The order is fixed: the text becomes UTF-8, the bytes are scrambled in place, and Base64 comes
// last, because scrambled bytes need not be valid text. Scrambled8Bit differs in taking its bytes
// as given, which lets it carry 8-bit characters and compressed data.
std::string ScrambledUtf8(std::u16string_view text) {
  std::string bytes = WideStringToUTF8(text);
  XorWithKey(bytes.data(), bytes.size(), 0, kScrambleKey);
  return EncodeBase64(bytes);
}

// Packs bytes into a zlib stream, as the "compressed" texts of older versions hold them.
// compressBound gives the largest size the result can have, so the buffer is big enough whatever
// the input.
std::string Deflated(std::string_view bytes) {
  uLongf size = compressBound(uLong(bytes.size()));
  std::string out(size, '\0');
  compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(bytes.data()),
            uLong(bytes.size()), 9);
  // compress2 has set size to the length really used; without the cut the unused zero bytes behind
  // the stream would be encoded with it.
  out.resize(size);
  return out;
}

// One phrase of an older file: the raw strings go into the document unchanged, and the want fields
// are what the loaded phrase must return. The name also becomes part of the test's name, so it may
// hold only letters, digits and underscores.
struct OldFormatCase {
  const char* name;
  const char* version;
  std::string description;  // as the file holds it
  std::string autotext;
  std::string textElements;  // "compressed" and "text" as the file holds them
  std::string imgpath;
  std::u16string wantDescription;
  std::u16string wantAutotext;
  std::u16string wantText;
  std::u16string wantImgPath;
};

// The T and P in a case's name are the two classes of its version. T governs description and
// autotext, P governs text and picture path, and the two change independently: 7.0.0 has a plain
// description beside a Base64 text.
std::vector<OldFormatCase> OldFormatCases() {
  // Holds an accented letter and the characters XML must escape. Plain versions write it with
  // entities, the Base64 ones without, so it shows whether entities are resolved exactly where
  // they are in use.
  const std::u16string cafe = u"Caf\u00E9 <1> & co";
  // The euro sign has no place in Latin-1, so this text comes through the compressed 4.5.0 case
  // only because packed text is UTF-8, while that version's uncompressed text is 8-bit.
  const std::u16string greeting = u"Gr\u00FC\u00DF \u20AC";
  // Autotext is Base64 only under T3 and the picture path only under P4; the cases for the other
  // classes hold them as plain text. The last two cases use "QUJD" throughout: in 4.0.10 it stays
  // as it is, while in 7.0.0 it stays in description and autotext but turns into "ABC" in text and
  // picture path.
  return {
      {"v4_0_10_T0_P0_plain", "4.0.10", "Caf\xC3\xA9 &lt;1&gt; &amp; co", "s&amp;g",
       "<text>x &amp; y</text>\r\n", "a&amp;b.png", cafe, u"s&g", u"x & y", u"a&b.png"},
      {"v4_0_10_T0_P0_compressed", "4.0.10", "plain", "sg",
       "<compressed>True</compressed>\r\n<text>" + EncodeBase64(Deflated(WideStringToUTF8(greeting))) +
           "</text>\r\n",
       "p.png", u"plain", u"sg", greeting, u"p.png"},
      {"v4_5_0_T1_P1_plain", "4.5.0", Scrambled8Bit("Caf\xE9"), "gr\xC3\xBC\xC3\x9F",
       "<text>" + Scrambled8Bit("Gr\xFC\xDF") + "</text>\r\n", "p.png", u"Caf\u00E9", u"gr\u00FC\u00DF",
       u"Gr\u00FC\u00DF", u"p.png"},
      {"v4_5_0_T1_P1_compressed", "4.5.0", Scrambled8Bit("d"), "a",
       "<compressed>True</compressed>\r\n<text>" + Scrambled8Bit(Deflated(WideStringToUTF8(greeting))) +
           "</text>\r\n",
       "p.png", u"d", u"a", greeting, u"p.png"},
      {"v5_2_0_T2_P2", "5.2.0", ScrambledUtf8(greeting), "s&amp;g",
       "<text>" + ScrambledUtf8(u"\u00DCn\u00EFcode") + "</text>\r\n", "p.png", greeting, u"s&g",
       u"\u00DCn\u00EFcode", u"p.png"},
      {"v5_2_0_T2_P2_compressed", "5.2.0", ScrambledUtf8(u"d"), "a",
       "<compressed>True</compressed>\r\n<text>" + Scrambled8Bit(Deflated(WideStringToUTF8(greeting))) +
           "</text>\r\n",
       "p.png", u"d", u"a", greeting, u"p.png"},
      {"v6_0_100_T0_P3", "6.0.100", "Caf\xC3\xA9 &lt;1&gt; &amp; co", "a&amp;b",
       "<text>" + B64(greeting) + "</text>\r\n", "i&amp;j.png", cafe, u"a&b", greeting, u"i&j.png"},
      {"v6_0_200_T3_P4", "6.0.200", B64(cafe), B64(u"s&g"), "<text>" + B64(greeting) + "</text>\r\n",
       B64(u"i&j.png"), cafe, u"s&g", greeting, u"i&j.png"},
      {"v7_0_0_T0_P4", "7.0.0", "Caf\xC3\xA9 &lt;1&gt; &amp; co", "a&amp;b",
       "<text>" + B64(greeting) + "</text>\r\n", B64(u"i&j.png"), cafe, u"a&b", greeting, u"i&j.png"},
      {"v7_0_3_T0_P3", "7.0.3", "Caf\xC3\xA9 &lt;1&gt; &amp; co", "a&amp;b",
       "<text>" + B64(greeting) + "</text>\r\n", "i&amp;j.png", cafe, u"a&b", greeting, u"i&j.png"},
      {"v7_0_6_T3_P4", "7.0.6", B64(cafe), B64(u"s&g"), "<text>" + B64(greeting) + "</text>\r\n",
       B64(u"i&j.png"), cafe, u"s&g", greeting, u"i&j.png"},
      // Plain values that read as Base64 too stay as they are.
      {"v4_0_10_T0_P0_Base64Alike", "4.0.10", "QUJD", "QUJD", "<text>QUJD</text>\r\n", "QUJD", u"QUJD", u"QUJD",
       u"QUJD", u"QUJD"},
      {"v7_0_0_T0_P4_Base64Alike", "7.0.0", "QUJD", "QUJD", "<text>QUJD</text>\r\n", "QUJD", u"QUJD", u"QUJD",
       u"ABC", u"ABC"},
  };
}

class OldFormat : public ::testing::TestWithParam<OldFormatCase> {};

// One phrase, and as many of it as make a document large enough for its
// tags to be found on a thread of their own: every
// copy gets the values of the file's version.
TEST_P(OldFormat, ValuesAreDecodedByTheClassOfTheFormatVersion) {
  const OldFormatCase& c = GetParam();
  // The compressed flag, where a case has one, is part of textElements and stands before the text
  // it applies to.
  const std::string phrase = "<phrase><description>" + c.description + "</description>\r\n<autotext>" +
                             c.autotext + "</autotext>\r\n" + c.textElements + "<imgpath>" + c.imgpath +
                             "</imgpath>\r\n</phrase>\r\n";
  // The division rounds down, so one more copy takes the phrases past the limit: with a limit of
  // 1000 bytes and phrases of 300, 3 + 1 copies make 1200.
  for (const size_t copies : {size_t(1), xml_scan::kScanAheadBytes / phrase.size() + 1}) {
    SCOPED_TRACE(std::to_string(copies) + " phrases");
    // The folder's description is plain text in each case, also in versions that scramble or
    // encode it, so it is not compared; the folder only holds the phrases.
    std::string body = "<folder><description>Top</description>\r\n";
    for (size_t i = 0; i < copies; ++i) body += phrase;
    body += "</folder>\r\n";
    PhraseFileWorld w;
    w.OpenMain(w.Path(u"old.qyb"), Document(c.version, body));
    ASSERT_TRUE(w.posted.empty()) << WideStringToUTF8(LoadErrorText());
    const auto* folder = w.main->FirstChild()->AsFolder();
    ASSERT_NE(folder, nullptr);
    // Comes before the walk, since a load that stopped early would leave fewer phrases, each of
    // them correct.
    ASSERT_EQ(size_t(folder->ChildCount()), copies);
    size_t n = 0;
    for (const TCustomQymData* item = folder->FirstChild(); item; item = item->Next(), ++n) {
      const auto* p = static_cast<const TQymPhrase*>(item);
      // Joins the four comparisons into one condition, so that thousands of copies cost no
      // separate expectations; the single values are compared again only for a phrase that
      // differs.
      const bool same = p->Description() == c.wantDescription && p->Autotext() == c.wantAutotext &&
                        p->Text() == c.wantText && p->ImagePath() == c.wantImgPath;
      if (same) continue;
      ADD_FAILURE() << "phrase " << n << " of " << copies;
      EXPECT_EQ(WideStringToUTF8(p->Description()), WideStringToUTF8(c.wantDescription));
      EXPECT_EQ(WideStringToUTF8(p->Autotext()), WideStringToUTF8(c.wantAutotext));
      EXPECT_EQ(WideStringToUTF8(p->Text()), WideStringToUTF8(c.wantText));
      EXPECT_EQ(WideStringToUTF8(p->ImagePath()), WideStringToUTF8(c.wantImgPath));
      // One phrase is enough to show the fault, as the copies are alike; the number printed tells
      // whether it was the first one or one deeper in the document.
      break;
    }
    // Outside the load the file is in the current format again.
    EXPECT_EQ(w.main->FormatVersion(), kCurrentFormatVersion);
  }
}

// The names given in the cases replace the running numbers, so a failure shows the version and its
// classes.
INSTANTIATE_TEST_SUITE_P(Versions, OldFormat, ::testing::ValuesIn(OldFormatCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// A version is packed as major * 1000000 + minor * 1000 + patch, so 6.0.147 is 6000147. The rows
// stand in pairs on either side of a change. The classes do not simply rise: 7.0.0 goes back to T0
// but keeps P4, 7.0.1 falls to P3, and from 7.0.6 on both are those of 6.0.147 again. The last row
// shows that later versions keep them.
TEST(PhraseDocument, DecodingClassesFollowTheVersionTables) {
  const struct {
    int32_t version;
    TTextClass text;
    TContentClass content;
  } rows[] = {
      {4000020, TTextClass::T0, TContentClass::P0}, {4000021, TTextClass::T1, TContentClass::P1},
      {5000999, TTextClass::T1, TContentClass::P1}, {5001000, TTextClass::T2, TContentClass::P2},
      {6000055, TTextClass::T2, TContentClass::P2}, {6000056, TTextClass::T0, TContentClass::P3},
      {6000146, TTextClass::T0, TContentClass::P3}, {6000147, TTextClass::T3, TContentClass::P4},
      {6999999, TTextClass::T3, TContentClass::P4}, {7000000, TTextClass::T0, TContentClass::P4},
      {7000001, TTextClass::T0, TContentClass::P3}, {7000005, TTextClass::T0, TContentClass::P3},
      {7000006, TTextClass::T3, TContentClass::P4}, {9000000, TTextClass::T3, TContentClass::P4},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(TextClassOf(r.version), r.text) << r.version;
    EXPECT_EQ(ContentClassOf(r.version), r.content) << r.version;
  }
}

// In 5.2.0 the number in permen is scrambled like a text, so it has to be decoded before it is
// parsed. Read as it stands it would be no number, and the check that the permissions are off
// would fail.
TEST(PhraseDocument, OldFileFolderNamesAndScrambledPermissionFlag) {
  PhraseFileWorld w;
  w.OpenMain(w.Path(u"old.qyb"),
             Document("5.2.0", "<folder><description>" + ScrambledUtf8(u"Autokorrektur") +
                                   "</description>\r\n<permissions>\r\n<owner>" + ScrambledUtf8(u"bob") +
                                   "</owner>\r\n<readusers>" + ScrambledUtf8(u"*") + "</readusers>\r\n<permen>" +
                                   ScrambledUtf8(u"0") + "</permen>\r\n</permissions>\r\n</folder>\r\n"));
  const auto* folder = w.main->FirstChild()->AsFolder();
  EXPECT_FALSE(folder->AllowExport());  // an old autocorrect folder is not exported
  EXPECT_EQ(folder->Permissions().Owner(), u"bob");
  EXPECT_FALSE(folder->Permissions().Enabled());
}

// ------------------------------------------------------------ bad values

// Numbers: up to 18 digits with a sign and blanks around them; anything
// else is no number.
TEST(PhraseDocument, NumberValuesTakeDigitsWithSignAndBlanksOnly) {
  struct Case {
    // A std::string and not a char pointer, because one case has a zero byte in the middle. Its
    // literal is split in two so that "\0" and "2" are not read together as one octal escape, and
    // the length 3 is given so that the text does not end at the zero.
    std::string text;
    bool ok;
    int64_t value;
  };
  // Eighteen digits always fit into 64 bits, whose limit has nineteen, so the parser can refuse by
  // length and need not watch for overflow; 1000000000000000000 is refused although it would fit.
  // The cases with bytes above 127 are an Arabic digit three and a no-break space: neither counts
  // as a digit or a blank.
  const Case cases[] = {
      {"0", true, 0},          {"6209", true, 6209},    {" 12 ", true, 12},   {"\t42\r\n", true, 42},
      {"+5", true, 5},         {"-7", true, -7},        {" -0 ", true, 0},    {"007", true, 7},
      {"999999999999999999", true, 999999999999999999}, {"-999999999999999999", true, -999999999999999999},
      {"1000000000000000000", false, 0},                {"", false, 0},      {" ", false, 0},
      {"-", false, 0},         {"+", false, 0},         {"1 2", false, 0},    {"12a", false, 0},
      {"a12", false, 0},       {"1a2", false, 0},       {"0x10", false, 0},   {"--1", false, 0},
      {"12-", false, 0},       {"1.5", false, 0},       {"\xD9\xA3", false, 0}, {"1\xC2\xA0", false, 0},
      {std::string("1\0" "2", 3), false, 0},
  };
  for (const Case& c : cases) {
    // A value that no case expects, so that a refused text can be seen to leave the caller's
    // variable untouched. The defaults kept in the next test rest on this.
    int64_t value = -12345;
    EXPECT_EQ(ParseXmlInt(c.text, value), c.ok) << c.text;
    EXPECT_EQ(value, c.ok ? c.value : -12345) << c.text;
  }
}

// Two sorts of bad value are mixed: texts that are no numbers, such as "ten", and numbers outside
// the known choices, such as a paste position of 9. They stand before the description of their
// item, so a reader that gave up on the item would lose the description too.
TEST(PhraseDocument, BadNumbersKeepTheirDefaultsAreLoggedAndTheLoadGoesOn) {
  PhraseFileWorld w;
  w.OpenMain(w.Path(u"bad.qyb"),
             Document("7.0.6", "<folder><pastepos>9</pastepos>\r\n<amodeleft>12</amodeleft>\r\n<description>" +
                                   B64(u"F") + "</description>\r\n"
                                   "<variable><value>ten</value>\r\n<increment>1x</increment>\r\n<description>" +
                                   B64(u"V") + "</description>\r\n</variable>\r\n"
                                   "<phrase><viewmode>7</viewmode>\r\n<description>" + B64(u"P") +
                                   "</description>\r\n<color>red</color>\r\n</phrase>\r\n</folder>\r\n"));
  ASSERT_TRUE(w.posted.empty());
  const auto* folder = w.main->FirstChild()->AsFolder();
  EXPECT_EQ(folder->Description(), u"F");
  EXPECT_EQ(folder->AutoModeLeft(), bmDefault);
  // The document has no amoderight; the right mode is checked because the old pastepos sets both
  // sides.
  EXPECT_EQ(folder->AutoModeRight(), bmDefault);
  const auto* variable = static_cast<const TQymVariable*>(folder->FirstChild());
  EXPECT_EQ(variable->Description(), u"V");
  EXPECT_EQ(variable->Value(), 0);
  // The default step is 1, not 0, and "1x" is refused as a whole; the 1 checked here is not the
  // digit at its front.
  EXPECT_EQ(variable->Increment(), 1);
  const auto* phrase = static_cast<const TQymPhrase*>(variable->Next());
  EXPECT_EQ(phrase->Description(), u"P");
  EXPECT_EQ(phrase->ViewMode(), 255);
  EXPECT_EQ(phrase->Color(), clMenu);
  // Five lines for six bad values: the colour "red" falls back to clMenu without an entry in the
  // log, which is why color is absent from the list of names below.
  EXPECT_EQ(w.events.CountOf("log:Phrase file: the value"), 5u);
  for (const char* name : {"pastepos", "amodeleft", "value", "increment", "viewmode"}) {
    const std::string element = std::string("<") + name + ">";
    EXPECT_TRUE(std::any_of(w.events.lines.begin(), w.events.lines.end(),
                            [&](const std::string& l) { return l.find(element) != std::string::npos; }))
        << name;
  }
}

// A value that cannot be decoded leaves its element unread, says so in the
// log, and the rest of the item and the document are read.
TEST(PhraseDocument, AnUndecodableValueIsLoggedAndTheItemReadOn) {
  PhraseFileWorld w;
  // "@" is outside the Base64 alphabet. The bad text stands between two good elements, with a
  // second phrase behind it, so both the rest of the item and the rest of the document are tested.
  w.OpenMain(w.Path(u"undecodable.qyb"),
             Document("7.0.6", "<phrase><description>" + B64(u"P") + "</description>\r\n<text>@@@@</text>\r\n"
                               "<autotext>" + B64(u"pp") + "</autotext>\r\n</phrase>\r\n"
                               "<phrase><description>" + B64(u"Q") + "</description>\r\n</phrase>\r\n"));
  ASSERT_TRUE(w.posted.empty());
  ASSERT_EQ(w.main->ChildCount(), 2);
  const auto* phrase = static_cast<const TQymPhrase*>(w.main->FirstChild());
  EXPECT_EQ(phrase->Description(), u"P");
  // TextSeen stays false, so the phrase counts as one without a text element and not as one with
  // an empty text.
  EXPECT_FALSE(phrase->TextSeen());
  EXPECT_EQ(phrase->Autotext(), u"pp");
  EXPECT_EQ(phrase->Next()->Description(), u"Q");
  // The entry can name the item "P" because its description was read before the text.
  EXPECT_EQ(w.events.CountOf("log:Phrase file: <text> of \"P\" was not read: "), 1u);
}

TEST(PhraseDocument, OldPastePositionsSetBothBoundaryModes) {
  // The document sets amodeleft to 5 before the position, so each row also shows that the later
  // pastepos overrides it. An unreadable position does so too: "x" gives the same pair as "0", not
  // the 5 from before.
  const struct {
    const char* pos;
    uint8_t left, right;
  } rows[] = {{"0", 2, 2}, {"1", 1, 0}, {"2", 2, 1}, {"3", 1, 2}, {"x", 2, 2}};
  for (const auto& r : rows) {
    PhraseFileWorld w;
    w.OpenMain(w.Path(u"p.qyb"), Document("7.0.6", std::string("<folder><amodeleft>5</amodeleft>\r\n<pastepos>") +
                                                      r.pos + "</pastepos>\r\n</folder>\r\n"));
    const auto* folder = w.main->FirstChild()->AsFolder();
    EXPECT_EQ(folder->AutoModeLeft(), r.left) << r.pos;
    EXPECT_EQ(folder->AutoModeRight(), r.right) << r.pos;
  }
}

TEST(PhraseDocument, DatesAreReadWithEitherDecimalSeparator) {
  const struct {
    const char* text;
    // An unreadable date is not an error for the load: the folder gets the world's fixed time, as
    // if the element were not there.
    double want;
  } rows[] = {{"44100.5", 44100.5}, {"44100,5", 44100.5}, {" 44100 ", 44100}, {"soon", PhraseFileWorld::kNow}};
  for (const auto& r : rows) {
    PhraseFileWorld w;
    w.OpenMain(w.Path(u"d.qyb"),
               Document("7.0.6", std::string("<folder><createdate>") + r.text + "</createdate>\r\n</folder>\r\n"));
    EXPECT_DOUBLE_EQ(w.main->FirstChild()->CreateDate(), r.want) << r.text;
  }
  double value = 0;
  // One separator of either sort is accepted, not both together; there is no reading of the comma
  // as a mark between thousands.
  EXPECT_FALSE(ParseXmlDate("1.2,3", value));
  // Writing uses the point, so a saved file does not depend on which separator was read.
  EXPECT_EQ(FormatXmlDate(44992.25), "44992.25");
}

// An item the document makes without a creation date is dated when the
// load began; an item made afterwards reads the clock when it is made.
TEST(PhraseDocument, ItemsWithoutACreationDateAreDatedByTheLoadAndNewOnesByTheClock) {
  PhraseFileWorld w;
  double now = 45000.5;
  // The clock returns now by reference, so the assignment further down moves the time. It is in
  // place before OpenMain because the items without a date take the time of the load.
  StoreEnvironment().Clock = [&now] { return now; };
  w.OpenMain(w.Path(u"n.qyb"), Document("7.0.6", "<folder>\r\n<phrase></phrase>\r\n</folder>\r\n"));
  auto* folder = w.main->FirstChild()->AsFolder();
  ASSERT_NE(folder, nullptr);
  EXPECT_DOUBLE_EQ(folder->CreateDate(), 45000.5);
  ASSERT_NE(folder->FirstChild(), nullptr);
  EXPECT_DOUBLE_EQ(folder->FirstChild()->CreateDate(), 45000.5);
  // Moving the clock after the load tells the two sources apart: an item that still took the
  // load's time would show 45000.5.
  now = 45001.75;
  TCustomQymData* made = folder->AddNew(ikPhrase, u"new", u"", true);
  ASSERT_NE(made, nullptr);
  EXPECT_DOUBLE_EQ(made->CreateDate(), 45001.75);
  TCustomQymData* inserted = w.main->InsertNew(nullptr, ikFolder, u"top", u"");
  ASSERT_NE(inserted, nullptr);
  EXPECT_DOUBLE_EQ(inserted->CreateDate(), 45001.75);
}

TEST(PhraseDocument, ANewerFileLoadsButStaysReadOnlyAndAnExpiredOneToo) {
  // The empty body stands for the newer version 7.0.7, the other for a current file with an expiry
  // date in the past. Both end in the same state: Expired is set, the load has not failed and
  // changes are refused.
  for (const char* body : {"", "<expire>44000,5</expire>\r\n"}) {
    PhraseFileWorld w;
    const std::string version = *body ? "7.0.6" : "7.0.7";
    w.OpenMain(w.Path(u"n.qyb"),
               Document(version, std::string(body) + "<phrase><description>" + B64(u"P") +
                                     "</description>\r\n</phrase>\r\n"));
    EXPECT_EQ(w.main->ChildCount(), 1);
    EXPECT_TRUE(w.main->Expired());
    EXPECT_FALSE(w.main->LoadFailed());
    EXPECT_TRUE(w.main->IsReadOnly());
    // The refusal reaches the items too: the setter returns false, so a caller has to look at the
    // result.
    EXPECT_FALSE(w.main->FirstChild()->SetDescription(u"changed"));
  }
}

TEST(PhraseDocument, APhraseWithoutTextTakesItsDescriptionAndWritesNoText) {
  PhraseFileWorld w;
  const std::u16string path = w.Path(u"t.qyb");
  w.OpenMain(path, Document("7.0.6", "<phrase><description>" + B64(u"Thanks") + "</description>\r\n</phrase>\r\n"));
  const auto* phrase = static_cast<const TQymPhrase*>(w.main->FirstChild());
  EXPECT_EQ(phrase->Text(), u"Thanks");
  std::string xml;
  // Written without a flush, which leaves the file on disk as it was. That no text element appears
  // shows that the borrowed description is not turned into a text of the phrase's own.
  w.main->WriteDocument(xml);
  EXPECT_EQ(xml.find("<text>"), std::string::npos);
}

// Formatted phrases, pictures and documents whose plain text equals the
// description: a file written before the text was kept for them holds no
// "text" element, and the text comes back all the same; written now, the
// file holds it, so that older versions read it too.
struct RichKind {
  const char* name;
  std::string element;  // what an older file holds beside the description
  // Builds the same kind of phrase through the call that takes new content, so the writing half
  // does not depend on the reading half.
  std::function<void(TQymPhrase&)> make;
};

class PlainTextOfRichPhrases : public ::testing::TestWithParam<RichKind> {};

TEST_P(PlainTextOfRichPhrases, IsReadFromOlderFilesAndWrittenFromNowOn) {
  const RichKind& kind = GetParam();
  {
    // The block ends the first world before the second one is made, so the two files do not share
    // an environment.
    PhraseFileWorld w;
    w.OpenMain(w.Path(u"old.qyb"), Document("7.0.6", "<phrase><description>" + B64(u"Thanks") + "</description>\r\n" +
                                                        kind.element + "</phrase>\r\n"));
    const auto* phrase = static_cast<const TQymPhrase*>(w.main->FirstChild());
    EXPECT_EQ(phrase->Text(), u"Thanks");
  }
  PhraseFileWorld w;
  w.OpenMain(w.Path(u"new.qyb"), "");
  TQymPhrase* phrase = w.Phrase(w.main.get(), u"Thanks");
  kind.make(*phrase);
  // The premise for the writing check: text and description are equal, which for a plain phrase
  // would mean that no text element is written.
  ASSERT_EQ(phrase->Text(), u"Thanks");
  std::string xml;
  w.main->WriteDocument(xml);
  EXPECT_NE(xml.find("<text>" + B64(u"Thanks") + "</text>"), std::string::npos) << xml;
}

// Each kind fills one form of content and leaves the others empty or null, so the text element is
// shown to be written for each of the four by itself.
INSTANTIATE_TEST_SUITE_P(
    Kinds, PlainTextOfRichPhrases,
    ::testing::Values(
        RichKind{"rtf", "<rtf>" + B64(u"{\\rtf1 Thanks}") + "</rtf>\r\n",
                 [](TQymPhrase& p) { p.SetContentFromStreams(u"Thanks", u"{\\rtf1 Thanks}", u"", nullptr, nullptr, u"", u""); }},
        RichKind{"html", "<html>" + B64(u"<b>Thanks</b>") + "</html>\r\n",
                 [](TQymPhrase& p) { p.SetContentFromStreams(u"Thanks", u"", u"<b>Thanks</b>", nullptr, nullptr, u"", u""); }},
        RichKind{"picture", "<imgpath>" + B64(u"1_2.png") + "</imgpath>\r\n<imgformat>" + B64(u".png") + "</imgformat>\r\n",
                 [](TQymPhrase& p) {
                   // The bytes are no real picture: the test depends on there being one, not on
                   // what it shows. They are passed by address and last until the lambda returns.
                   const std::string png = "PNG bytes";
                   p.SetContentFromStreams(u"Thanks", u"", u"", &png, nullptr, u".png", u"");
                 }},
        RichKind{"document", "<olepath>" + B64(u"1_2.stg") + "</olepath>\r\n",
                 [](TQymPhrase& p) {
                   const std::string storage = "storage bytes";
                   p.SetContentFromStreams(u"Thanks", u"", u"", nullptr, &storage, u"", u"");
                 }}),
    [](const auto& info) { return std::string(info.param.name); });

// A boundary set of "#", "1" and "0" is saved and read back as those three
// characters; a file of an older version that holds "#10" still means a
// line feed.
TEST(PhraseDocument, ABoundarySetWithAHashComesBackAsItWas) {
  PhraseFileWorld w;
  const std::u16string path = w.Path(u"sets.qyb");
  // Here "#10" is the older notation for the character with code 10. Mode 10 on the left side
  // makes the phrase use the set.
  w.OpenMain(path, Document("7.0.6", "<phrase><amodeleft>10</amodeleft>\r\n<leftchars>" + B64(u"#10") +
                                          "</leftchars>\r\n<description>" + B64(u"Old") + "</description>\r\n</phrase>\r\n"));
  EXPECT_EQ(static_cast<const TQymData*>(w.main->FirstChild())->LeftChars(), u"\n");
  TQymPhrase* phrase = w.Phrase(w.main.get(), u"New");
  ASSERT_TRUE(phrase->SetAutoModeLeft(10));
  ASSERT_TRUE(phrase->SetLeftChars(u"#10"));
  ASSERT_TRUE(phrase->SetAutoModeRight(10));
  // "#35" would be the notation for "#" itself, so a reader that took the saved set for the older
  // notation would give "#", tab, "#" instead of these five characters.
  ASSERT_TRUE(phrase->SetRightChars(u"#\t#35"));
  w.main->Flush();
  // Read through a second world, so the values come from the file and not from the phrases still
  // in memory.
  AsAnotherProgram([&](PhraseFileWorld& other) {
    ASSERT_TRUE(other.main->SetSource(path, u"", lkLocal, u""));
    const auto* read = static_cast<const TQymData*>(other.main->FirstChild()->Next());
    EXPECT_EQ(read->LeftChars(), u"#10");
    EXPECT_EQ(read->RightChars(), u"#\t#35");
    // The old phrase was saved again along with the new one, and its line feed must not have
    // become the three characters "#10" on the way.
    EXPECT_EQ(static_cast<const TQymData*>(other.main->FirstChild())->LeftChars(), u"\n");
  });
}

TEST(PhraseDocument, DefaultItemsWriteOnlyWhatDiffersFromTheDefaults) {
  PhraseFileWorld w;
  TQymFolder* folder = w.Folder(w.main.get(), u"F");
  // The creation date is always among what is written here, so it is set to a fixed day; the
  // expected text then does not depend on the clock.
  folder->SetCreateDate(44000);
  std::string xml;
  folder->SaveToStream(xml, false);
  EXPECT_EQ(xml, "<folder><createdate>44000</createdate>\r\n<description>" + B64(u"F") +
                     "</description>\r\n</folder>\r\n");
  folder->SetDoAutotext(false);
  // The writers append, so the string has to be emptied before the options are compared by
  // themselves.
  xml.clear();
  // Writes the options without the item's own tags, date or description. One switch was changed,
  // so one line is expected.
  folder->WriteOptionsXML(xml);
  EXPECT_EQ(xml, "<doautotext>False</doautotext>\r\n");
}

TEST(PhraseDocument, AnIncludedFileElementInsideAFolderFailsTheLoad) {
  PhraseFileWorld w;
  w.OpenMain(w.Path(u"x.qyb"), Document("7.0.6", "<folder><file><location>x</location>\r\n</file>\r\n</folder>\r\n"));
  // The error arrives as one posted message and not as an exception or a return value; the file
  // and text of the error are fetched separately. The main file becomes read-only, which keeps a
  // partly read tree from being saved over it.
  ASSERT_EQ(w.posted.size(), 1u);
  EXPECT_EQ(w.posted[0].first, WM_FileLoadError);
  EXPECT_TRUE(w.main->ReadOnly());
  EXPECT_EQ(LoadErrorFile(), w.main.get());
}

// Every element name of the document is known, each as its own element;
// names that differ from one by a letter, its letter case or its length
// are not.
TEST(PhraseDocument, ElementNamesAreKnownExactly) {
  // The spellings are those of the file format and not open to correction: "readfroups" is the
  // name the document uses, and the near name "readgroups" is expected to be unknown below.
  const std::vector<std::string> names = {
      "phrases", "file", "folder", "phrase", "variable", "separator", "clipboard", "autolearn", "lastused",
      "author", "createdate", "description", "color", "permissions", "owner", "readusers", "writeusers",
      "readfroups", "writegroups", "readgr", "writegr", "permen", "denyrwall", "shortcut", "autotext",
      "autopaste", "replace", "remchar", "case", "amodeleft", "amoderight", "leftchars", "rightchars",
      "allowedapps", "declineapps", "appen", "onlyimport", "silent", "optimize", "domerge", "ce", "ro",
      "nodel", "showinpopup", "doshortcuts", "doautotext", "inheritao", "inheritsubs", "inheritapps",
      "inheritsubapps", "inheritaccess", "inheritadd", "info", "leftadd", "rightadd", "toolpath", "pastepos",
      "version", "min_ver", "text", "rtf", "html", "imgpath", "imgformat", "imgfile", "olepath", "htmlimages",
      "viewmode", "compressed", "metafile", "value", "increment", "location", "server", "autofind", "url",
      "network", "lastconnected", "canconfig", "expire", "docache", "pp", "hardid", "username", "comp",
      "modified", "clearonexit", "maxcount", "autoserver", "localchange"};
  std::set<TXmlName> ids;
  for (const std::string& name : names) {
    const TXmlName id = XmlNameOf(name);
    // The insertion fails if two names share an id, which would send the value of one element to
    // the other.
    EXPECT_NE(id, TXmlName::Unknown) << name;
    EXPECT_TRUE(ids.insert(id).second) << name;
  }
  // Needed because a changed name can be another real one: "phrase" with an "s" added is
  // "phrases", which is known and must not be expected as unknown.
  const std::set<std::string> known(names.begin(), names.end());
  // Covers names a lookup by length or by a few letters could mistake: none at all, one far longer
  // than the rest, and a known name with a zero byte behind it, which a comparison of C strings
  // would accept.
  std::vector<std::string> others = {"", "x", "phrasex", "inheritsubapp", "inheritsubappss", "folder folder",
                                     std::string(300, 'a'), "text" + std::string(1, '\0')};
  for (const std::string& name : names) {
    others.push_back(name.substr(0, name.size() - 1));
    others.push_back(name + "s");
    others.push_back("x" + name);
    for (size_t i = 0; i < name.size(); ++i) {
      std::string changed = name;
      changed[i] = char(changed[i] ^ 0x20);  // the other letter case
      others.push_back(changed);
      // Starts again from the original letter, so the name differs in this one place only. For the
      // fifth letter of "readfroups" it gives "readgroups".
      changed[i] = char(name[i] + 1);
      others.push_back(changed);
    }
  }
  for (const std::string& other : others) {
    if (!known.count(other)) {
      EXPECT_EQ(XmlNameOf(other), TXmlName::Unknown) << other;
    }
  }
}

TEST(PhraseDocument, SectionsOfOlderVersionsAreSkipped) {
  PhraseFileWorld w;
  // The skipped section contains a whole phrase with the same tags as a real one. One child in the
  // end shows that the phrase went with its section, and that reading resumed right behind the
  // closing tag.
  w.OpenMain(w.Path(u"s.qyb"),
             Document("6.0.200", "<clipboard><phrase><description>" + B64(u"Clip") +
                                     "</description>\r\n</phrase>\r\n</clipboard>\r\n<phrase><description>" +
                                     B64(u"Kept") + "</description>\r\n</phrase>\r\n"));
  ASSERT_EQ(w.main->ChildCount(), 1);
  EXPECT_EQ(w.main->FirstChild()->Description(), u"Kept");
}

}  // namespace
}  // namespace qym::testing
