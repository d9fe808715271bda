// The CSV and HTML forms of a folder: fields quoted as RFC 4180 asks,
// UTF-8 with its byte order mark, and HTML with its texts escaped, its
// folder path and the subfolders that allow export; what each leaves out
// is counted and told.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "editor/phrase_export.h"
#include "editor_world.h"
#include "services/hotkeys.h"

namespace qym {
namespace {

using testing::EditorWorld;

std::string U8(const std::u16string& s) { return WideStringToUTF8(s); }

// The separator is the semicolon, so a comma needs no quotes. A semicolon, a quotation mark, CR or
// LF forces them, and inner quotation marks are doubled. The second argument forces quotes even
// for an empty value, which then becomes two quotation marks.
TEST(CsvExport, FieldsAreQuotedWhereTheyNeedIt) {
  const struct {
    const char16_t* value;
    bool quote;
    const char16_t* field;
  } cases[] = {
      {u"plain", false, u"plain"},
      {u"a;b", false, u"\"a;b\""},
      {u"say \"hi\"", false, u"\"say \"\"hi\"\"\""},
      {u"one\ntwo", false, u"\"one\ntwo\""},
      {u"cr\r", false, u"\"cr\r\""},
      {u"a,b", false, u"a,b"},
      {u"", false, u""},
      {u"", true, u"\"\""},
      {u"always", true, u"\"always\""},
      {u"\u00E9\u6771", false, u"\u00E9\u6771"},
  };
  for (const auto& c : cases) EXPECT_EQ(CsvField(c.value, c.quote), c.field) << U8(c.value);
}

// The fields are description, autotext, hotkey and text. A phrase's text is quoted even when it is
// empty, while the value of a variable stands bare. The line comes without a line break at its
// end, so the document has to add it.
TEST(CsvExport, APhraseOrVariableIsOneLine) {
  EditorWorld world;
  TQymPhrase* phrase = world.Phrase(world.main.get(), u"a;b", u"x", u"line1\r\nline2;3 \"quoted\"");
  TCustomQymData* variable = world.Item(world.main.get(), ikVariable, u"Counter");
  static_cast<TQymVariable*>(variable)->SetValue(5);
  TQymPhrase* hot = world.Phrase(world.main.get(), u"Hot", u"h|hh", u"");
  hot->SetShortcut(kExCtrl | 'Q');
  const TCustomQymData* folder = world.Folder(world.main.get(), u"Folder");
  const TCustomQymData* separator = world.Item(world.main.get(), ikSeparator, u"-");
  // The expected hotkey text is taken from the same function the export uses, so the test does not
  // depend on how a missing hotkey is worded. The CR LF inside the text becomes a single LF, which
  // keeps it apart from the CR LF that ends a record.
  EXPECT_EQ(CsvLine(*phrase), u"\"a;b\";x;" + ExShortcutToText(0) + u";\"line1\nline2;3 \"\"quoted\"\"\"");
  EXPECT_EQ(CsvLine(*variable), u"Counter;;" + ExShortcutToText(0) + u";5");
  EXPECT_EQ(CsvLine(*hot), u"Hot;h|hh;" + ExShortcutToText(kExCtrl | 'Q') + u";\"\"");
  // Folders and separators give an empty string. The document must skip these and not write a
  // blank line for them.
  EXPECT_EQ(CsvLine(*folder), u"");
  EXPECT_EQ(CsvLine(*separator), u"");
}

// The phrase inside Sub and the separator are missing from the expected file, while the phrase
// placed after them is there. Skipping an item must therefore not end the export.
TEST(CsvExport, TheFileIsUtf8WithItsMarkAHeaderAndTheFoldersOwnItems) {
  EditorWorld world;
  TCustomQymFolder* folder = world.Folder(world.main.get(), u"Export");
  world.Phrase(folder, u"Gr\u00FC\u00DFe", u"gr", u"Gr\u00FC\u00DFe \u6771\u4EAC");
  TCustomQymFolder* sub = world.Folder(folder, u"Sub");
  world.Phrase(sub, u"Inside", u"in", u"not exported");
  world.Item(folder, ikSeparator, u"-");
  world.Phrase(folder, u"Two", u"", u"2");
  const std::string file = CsvDocument(*folder, u"Description;Autotext;Hotkey;Text");
  const std::string none = U8(ExShortcutToText(0));
  // The literals are split before the letter e on purpose. A hexadecimal escape in C++ takes in
  // every hex digit that follows, so \x9F directly followed by e would be read as one oversized
  // character.
  EXPECT_EQ(file, "\xEF\xBB\xBF"
                  "Description;Autotext;Hotkey;Text\r\n"
                  "Gr\xC3\xBC\xC3\x9F" "e;gr;" + none + ";\"Gr\xC3\xBC\xC3\x9F" "e \xE6\x9D\xB1\xE4\xBA\xAC\"\r\n"
                  "Two;;" + none + ";\"2\"\r\n");
  // The header is divided at its semicolons and each part is quoted by itself. Quoting the whole
  // header would turn it into a single column.
  EXPECT_EQ(CsvDocument(*folder, u"A;B \"x\""), "\xEF\xBB\xBF" "A;\"B \"\"x\"\"\"\r\n"
                                                 "Gr\xC3\xBC\xC3\x9F" "e;gr;" + none + ";\"Gr\xC3\xBC\xC3\x9F" "e \xE6\x9D\xB1\xE4\xBA\xAC\"\r\n"
                                                 "Two;;" + none + ";\"2\"\r\n");
}

// The ampersand has to be escaped before the other characters, or the ampersands of &lt; and &gt;
// would be escaped a second time. Letters outside ASCII stay as they are, because the page
// declares itself as UTF-8.
TEST(HtmlExport, TextsAreEscapedAndLineBreaksKept) {
  EXPECT_EQ(HtmlText(u"a & b <c> \"d\" \u00E9"), u"a &amp; b &lt;c&gt; &quot;d&quot; \u00E9");
  EditorWorld world;
  TCustomQymFolder* folder = world.Folder(world.main.get(), u"Tips & <Tricks>");
  world.Phrase(folder, u"<b>bold</b>", u"b&b", u"x < y\r\nz > w & v");
  world.Item(folder, ikSeparator, u"-");
  const std::string page = HtmlDocument(*folder);
  const std::string main = U8(world.main->Description());
  // The description goes into h3, the autotext into h4 and the text into a paragraph, all three
  // escaped. A line break in the text becomes a br tag with an LF behind it. The separator in the
  // folder leaves no trace.
  EXPECT_EQ(page, "<html>\r\n<head>\r\n<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\" />\r\n"
                  "<title>Tips &amp; &lt;Tricks&gt;</title>\r\n</head>\r\n<body>\r\n"
                  "<h2>" + main + " \\ Tips &amp; &lt;Tricks&gt;</h2>\r\n"
                  "<h3>&lt;b&gt;bold&lt;/b&gt;</h3>\r\n<h4>b&amp;b</h4>\r\n<p>x &lt; y<br/>\nz &gt; w &amp; v</p>\r\n<hr>\r\n"
                  "</body>\r\n</html>\r\n");
}

// Subfolders that allow export follow in full; the others show only their
// headings; an empty folder writes nothing. After a subfolder's part the
// folder's heading comes again, so its next items stand under it.
TEST(HtmlExport, SubfoldersFollowWhenTheyAllowExport) {
  EditorWorld world;
  TCustomQymFolder* top = world.Folder(world.main.get(), u"Top");
  TCustomQymFolder* open = world.Folder(top, u"Open");
  open->SetAllowExport(true);
  world.Phrase(open, u"Inside", u"in", u"shown");
  TCustomQymFolder* closed = world.Folder(top, u"Closed");
  // Closed has an autotext and a phrase. The autotext may appear on the page with the folder's
  // name, but the phrase may not.
  closed->SetAllowExport(false);
  closed->SetAutotext(u"cl");
  world.Phrase(closed, u"Hidden", u"", u"not shown");
  TCustomQymFolder* empty = world.Folder(top, u"Empty");
  empty->SetAllowExport(true);
  TCustomQymData* variable = world.Item(top, ikVariable, u"Count");
  (void)variable;
  const std::string page = HtmlDocument(*top);
  const std::string main = U8(world.main->Description());
  // The 8 is the length of the body tag with its CR LF, so the comparison starts at the first
  // heading and leaves the head of the page to the other test.
  const size_t body = page.find("<body>\r\n") + 8;
  // The thick rule marks the change to another folder. Open is framed by one before its heading
  // and one before the repeated heading of Top. Closed is written like a phrase without a text.
  // Empty leaves a single thick rule and no heading, so Count still stands under the heading of
  // Top.
  EXPECT_EQ(page.substr(body), "<h2>" + main + " \\ Top</h2>\r\n"
                               "<hr size=\"6\">\r\n<h2>" + main + " \\ Top \\ Open</h2>\r\n"
                               "<h3>Inside</h3>\r\n<h4>in</h4>\r\n<p>shown</p>\r\n<hr>\r\n"
                               "<hr size=\"6\">\r\n<h2>" + main + " \\ Top</h2>\r\n"
                               "<h3>Closed</h3>\r\n<h4>cl</h4>\r\n<hr>\r\n"
                               "<hr size=\"6\">\r\n"
                               "<h3>Count</h3>\r\n<h4></h4>\r\n<hr>\r\n"
                               "</body>\r\n</html>\r\n");
}

// A folder of thirteen phrases and a variable, two directly in it and the
// rest in subfolders at two depths, some of which do not allow export: the
// CSV file holds the two and the user is told of the eleven others; the
// page holds those of the subfolders that allow export, each under its own
// folder's heading, and the user is told of the rest.
TEST(PhraseExport, WhatAnExportLeavesOutIsCountedAndTold) {
  // The numbers add up as follows: Addresses holds 2 items directly, Work 3, Old 2, Family 4
  // phrases and 1 variable, and Friends 1. The CSV file leaves out 3 + 2 + 5 + 1 = 11. The page
  // leaves out just Old and Family, which is 2 + 5 = 7.
  EditorWorld world;
  TCustomQymFolder* top = world.Folder(world.main.get(), u"Addresses");
  world.Phrase(top, u"Home", u"hadr", u"12 Harbour Road");
  TCustomQymFolder* work = world.Folder(top, u"Work");
  work->SetAllowExport(true);
  for (const char16_t* d : {u"Office", u"Depot", u"Store"}) world.Phrase(work, d, u"", u"text");
  // Old lies inside a folder that allows export but does not allow it itself, so the permission
  // has to be checked again at each depth.
  TCustomQymFolder* old = world.Folder(work, u"Old");
  old->SetAllowExport(false);
  for (const char16_t* d : {u"Old office", u"Old depot"}) world.Phrase(old, d, u"", u"text");
  TCustomQymFolder* family = world.Folder(top, u"Family");
  family->SetAllowExport(false);
  for (const char16_t* d : {u"Mum", u"Dad", u"Ann", u"Ben"}) world.Phrase(family, d, u"", u"text");
  world.Item(family, ikVariable, u"Visits");
  TCustomQymFolder* friends = world.Folder(top, u"Friends");
  friends->SetAllowExport(true);
  world.Phrase(friends, u"Eve", u"", u"text");
  // Placed after the subfolders on purpose. It shows whether the heading of Addresses comes back
  // once their parts are written.
  world.Phrase(top, u"Last", u"", u"after the subfolders");

  const std::string csv = CsvDocument(*top, u"D;A;H;T");
  // None of the texts contains a line break, so each LF ends one line: the header, Home and Last.
  EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 3) << csv;
  EXPECT_EQ(CsvLeftOut(*top), 11);
  EXPECT_EQ(HtmlLeftOut(*top), 7) << "Old's two and Family's five";

  const std::string page = HtmlDocument(*top);
  const std::string main = U8(world.main->Description());
  // Each item's heading is the last folder heading above it.
  const struct {
    const char* item;
    std::string folder;
  } placed[] = {
      {"<h3>Home</h3>", main + " \\ Addresses"},         {"<h3>Office</h3>", main + " \\ Addresses \\ Work"},
      {"<h3>Old</h3>", main + " \\ Addresses \\ Work"}, {"<h3>Family</h3>", main + " \\ Addresses"},
      {"<h3>Eve</h3>", main + " \\ Addresses \\ Friends"}, {"<h3>Last</h3>", main + " \\ Addresses"},
  };
  for (const auto& p : placed) {
    const size_t at = page.find(p.item);
    ASSERT_NE(at, std::string::npos) << p.item << "\n" << page;
    // Searching backwards from the item finds the nearest folder heading before it, which is the
    // one a reader would take it to belong to.
    const size_t heading = page.rfind("<h2>", at);
    ASSERT_NE(heading, std::string::npos) << p.item;
    // The 4 is the length of the opening h2 tag. It is added to the start and taken off the
    // length, so just the path between the tags is compared.
    EXPECT_EQ(page.substr(heading + 4, page.find("</h2>", heading) - heading - 4), p.folder) << p.item << "\n" << page;
  }
  // The names are searched for without tags, so they may not appear anywhere on the page, in a
  // heading or in a text.
  for (const char* absent : {"Old office", "Mum", "Visits"}) EXPECT_EQ(page.find(absent), std::string::npos) << absent;

  // A language without these texts: the English words.
  StoreEnvironment().GetString = [](int) { return std::u16string(); };
  // The counts are handed in and not worked out from the folder, so 1 can be tried on the same
  // folder to get the singular. For the page, the singular also changes subfolders to a subfolder.
  const struct {
    std::u16string message;
    const char16_t* starts;
  } told[] = {
      {CsvLeftOutMessage(*top, 11), u"11 phrases and variables in the subfolders of \"Addresses\" are not in the CSV file"},
      {CsvLeftOutMessage(*top, 1), u"1 phrase or variable in the subfolders of \"Addresses\" is not in the CSV file"},
      {HtmlLeftOutMessage(*top, 7), u"7 phrases and variables in subfolders of \"Addresses\" are not on the page"},
      {HtmlLeftOutMessage(*top, 1), u"1 phrase or variable in a subfolder of \"Addresses\" is not on the page"},
  };
  // Just the beginning is compared, so the rest of each message is left open.
  for (const auto& t : told) EXPECT_EQ(t.message.substr(0, std::u16string(t.starts).size()), t.starts) << U8(t.message);
  // Nothing left out, nothing to tell.
  EXPECT_EQ(CsvLeftOutMessage(*top, 0), u"");
  EXPECT_EQ(HtmlLeftOutMessage(*top, 0), u"");
}

// Each level adds 14 characters, a separator of 3 and a name of 11, so 20 levels make 280 and the
// path has to be cut. The result has 129: three dots and 126 characters, which is exactly the last
// nine levels.
TEST(HtmlExport, ALongPathKeepsItsEnd) {
  EditorWorld world;
  TCustomQymFolder* folder = world.main.get();
  for (int i = 0; i < 20; ++i) folder = world.Folder(folder, u"Folder name");
  const std::u16string path = HtmlFolderPath(*folder);
  ASSERT_EQ(path.size(), 129u);
  EXPECT_EQ(path.substr(0, 3), u"...");
  // The end is the part worth keeping, because it names the folder itself. The 14 is the length of
  // one separator and name.
  EXPECT_EQ(path.substr(path.size() - 14), u" \\ Folder name");
  EditorWorld small;
  // A short path is left whole and starts with the description of the main file, without dots.
  EXPECT_EQ(HtmlFolderPath(*small.Folder(small.main.get(), u"A")), small.main->Description() + u" \\ A");
}

}  // namespace
}  // namespace qym
