// GhostTyper's ".gtx" files: the 8-bit XML reader's rules, the macro and
// variable conversions, and whole documents imported into a main phrase
// file (folders, phrases, their triggers, the folder of a logical
// variable's values).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/foreign_import.h"
#include "editor/ghosttyper_import.h"
#include "editor_world.h"
#include "import_fakes.h"
#include "services/hotkeys.h"
#include "zip/zip_archive.h"

namespace qym {
namespace {

using testing::EditorWorld;
using testing::FakeImportHost;
using Strings = std::vector<std::string>;

Strings Events(std::string_view document) {
  Strings events;
  ParseXMLBytesA(
      document, [&](std::string_view name) { events.push_back("start " + std::string(name)); },
      [&](std::string_view name, std::string_view text) {
        events.push_back("end " + std::string(name) + " [" + std::string(text) + "]");
      });
  return events;
}

TEST(GhostTyperReader, ElementsTheirTextsAndClosingTags) {
  struct Case {
    const char* document;
    Strings events;
  } cases[] = {
      // Text before a child is lost; the text after the last child counts.
      {"<a>x<b>y</b>z</a>", {"start a", "start b", "end b [y]", "end a [z]"}},
      // A closing tag closes the innermost element whatever name it gives.
      {"<a><b>q</zzz></a>", {"start a", "start b", "end b [q]", "end a []"}},
      // Attributes are part of the name; a declaration opens an element.
      {"<?xml version=\"1.0\"?><r k=\"1\">t</r>", {"start ?xml version=\"1.0\"?", "start r k=\"1\"", "end r k=\"1\" [t]",
                                                    "end ?xml version=\"1.0\"? []"}},
      // What stays open closes at the end, the innermost first with its text.
      {"<a><b>open text", {"start a", "start b", "end b [open text]", "end a []"}},
      // A closing tag with nothing open closes nothing.
      {"</x><a>1</a>", {"start a", "end a [1]"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Events(c.document), c.events) << c.document;
}

TEST(GhostTyperReader, EntitiesDecodeAndAnyOtherAmpersandStays) {
  EXPECT_EQ(DecodeXMLEntitiesA("&lt;b&gt; &amp; &#13;&#10;"), "<b> & \r\n");
  EXPECT_EQ(DecodeXMLEntitiesA("&apos;&quot;&#0;"), std::string("'\"\0", 3));
  // Not one of the eight: kept as written, and the text after it too.
  EXPECT_EQ(DecodeXMLEntitiesA("AT&T & co &nbsp; &AMP; end"), "AT&T & co &nbsp; &AMP; end");
  EXPECT_EQ(DecodeXMLEntitiesA("trailing &"), "trailing &");
}

TEST(GhostTyperReader, RefusesAnEmptyTagAndDeepNesting) {
  EXPECT_THROW(Events("<a><>x</a>"), EImportFormatError);
  std::string deep;
  for (int i = 0; i <= kMaxTagDepthA; ++i) deep += "<a>";
  EXPECT_THROW(Events(deep), EImportFormatError);
}

TEST(GhostTyperConversion, Macros) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"{$key f10}", "{#F10}"},
      {"{$key ctrl+c}", "{#CTRL}"},
      {"a{$key x}b", "ab"},
      {"{$key ctrl+alt,2}", "{#CTRL{#ALT} -count 2}"},
      {"{$KEY Tab}", "{#TAB}"},
      {"{$execute notepad.exe, c:\\a.txt}", "{#run \"notepad.exe\" \"c:\\a.txt\"}"},
      {"{$execute calc}", "{#run \"calc\"}"},
      {"{$cliptext}", "{$cliptext}"},
      {"{$cliptext 1}", "{#insertclipboard}"},
      {"{$loop 3}Hi{$endloop}", "{#loop Hi -count 3}"},
      // Loops pair as brackets: each keeps its own count.
      {"{$loop 2}<{$loop 3}x{$endloop}>{$endloop}", "{#loop <{#loop x -count 3}> -count 2}"},
      {"{$loop 2}no end", "{$loop 2}no end"},
      {"{$Date dd.mm.yy} {$wait 100}{$NoReturn}", "{#datetime -f dd.mm.yy} {#sleep 100}"},
      {"{$InsertFile c:\\x.txt}{$insertgraphic c:\\p.bmp}", "{#textfile c:\\x.txt}{#imgfile c:\\p.bmp}"},
  };
  for (const Case& c : cases) EXPECT_EQ(ConvertGhostTyperMacros(c.in), c.out) << c.in;
}

TEST(GhostTyperConversion, NamesAndVariables) {
  EXPECT_EQ(CleanGhostTyperName("  My Name\t\x01x ", false), "My_Name  x");
  EXPECT_EQ(CleanGhostTyperName(" My Name ", true), "My Name");
  const std::vector<TGhostTyperVariable> variables{
      {"Name", "Name", "Smith", "##Name", false, true},
      {"Notes", "Notes", "n", "##Notes", true, true},
      {"Sex", "Mr", "Mr", "##Sex", false, false},
      {"Sex", "Ms", "Ms", "##Sex", false, false},
  };
  EXPECT_EQ(ReplaceGhostTyperVariables("Dear %sex% %NAME%, %notes% %other%", variables),
            "Dear {#insert ##Sex} {#input -head Name -def Smith -single}, {#input -head Notes -def n} %other%");
  // What a replacement brings is not replaced again.
  EXPECT_EQ(ReplaceGhostTyperVariables("%A%%b%", {{"A", "A", "%B%", "##A", false, true}, {"B", "B", "x", "##B", true, true}}),
            "{#input -head A -def %B% -single}{#input -head B -def x}");
}

// A GhostTyper file as the program writes it.
constexpr char kDocument[] =
    "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n"
    "<GhostTyper>\r\n"
    "<Folder><Caption>Letters</Caption>\r\n"
    "  <ItemText><Caption>Greeting</Caption><Abbreviation>grt</Abbreviation><Hotkey>Ctrl+Shift+G</Hotkey>\r\n"
    "    <SendSeparatorKey>false</SendSeparatorKey>\r\n"
    "    <Variables>\r\n"
    "      <VariableLogical><Caption>Sex</Caption><FalseValue>Mrs</FalseValue><TrueValue>Mr</TrueValue></VariableLogical>\r\n"
    "      <VariableText><Caption>Name</Caption><DefaultValue>Smith</DefaultValue></VariableText>\r\n"
    "    </Variables>\r\n"
    "    <Content>Dear %Sex% %Name%,&#13;&#10;{$key tab}</Content>\r\n"
    "  </ItemText>\r\n"
    "  <ItemHyperlink><Caption>Site</Caption><Hotkey>no key</Hotkey><SendSeparatorKey>True</SendSeparatorKey>"
    "<URL>http://example.com/</URL></ItemHyperlink>\r\n"
    "  <ItemText><Caption>Zip</Caption><Content>PK not an archive here</Content></ItemText>\r\n"
    "</Folder>\r\n"
    "</GhostTyper>\r\n";

TEST(GhostTyperImport, FoldersItemsTriggersAndTheValuesOfALogicalVariable) {
  EditorWorld world;
  FakeImportHost host;
  TImportRun run;
  run.Silent = true;
  TCustomQymFolder* folder = ImportForeignBytes(TForeignFormat::GhostTyper, kDocument, u"mine", *world.main, run, host);
  ASSERT_NE(folder, nullptr);
  EXPECT_EQ(folder->Description(), u"mine");
  EXPECT_FALSE(folder->InheritsAutotextOptions());
  ASSERT_EQ(EditorWorld::Names(folder), Strings{"Letters"});
  TCustomQymFolder* letters = folder->FirstChild()->AsFolder();
  ASSERT_NE(letters, nullptr);
  // The variables folder follows its item; the next items have none.
  EXPECT_EQ(EditorWorld::Names(letters), (Strings{"Greeting", "Greeting Variables", "Site", "Zip"}));
  const auto* greeting = static_cast<const TQymPhrase*>(letters->FirstChild());
  EXPECT_EQ(greeting->GetText(false), u"Dear {#insert ##Sex} {#input -head Name -def Smith -single},\r\n{#TAB}");
  EXPECT_EQ(greeting->Autotext(), u"grt");
  EXPECT_EQ(greeting->Shortcut(), TextToExShortcut("Ctrl+Shift+G"));
  EXPECT_TRUE(greeting->RemChar()) << "\"false\" keeps the typed separator: remchar -1";
  const TCustomQymFolder* values = greeting->Next()->AsFolder();
  ASSERT_NE(values, nullptr);
  EXPECT_FALSE(values->ShowInPopup());
  EXPECT_EQ(testing::PhraseLines(values), (Strings{"Mrs = Mrs [##Sex]", "Mr = Mr [##Sex]", "Name = Smith [##Name]"}));
  const auto* site = static_cast<const TQymPhrase*>(values->Next());
  EXPECT_EQ(site->GetText(false), u"{#url http://example.com/}");
  EXPECT_EQ(site->Shortcut(), 0) << "a text that names no key";
  EXPECT_FALSE(site->RemChar());
  // Only rich-text items unpack archives.
  EXPECT_EQ(static_cast<const TQymPhrase*>(site->Next())->GetText(false), u"PK not an archive here");
  EXPECT_EQ(host.calls, (Strings{"busy", "show mine", "idle"}));
}

TEST(GhostTyperImport, VariablesOfOneItemStayWithIt) {
  // The second item has no "Variables" element: it uses none of the first's.
  const std::string xml = GhostTyperToPhraseXml(
      "<Folder><ItemText><Caption>A</Caption><Variables><VariableLogical><Caption>V</Caption>"
      "<TrueValue>yes</TrueValue></VariableLogical></Variables><Content>%V%</Content></ItemText>"
      "<ItemText><Caption>B</Caption><Content>%V%</Content></ItemText></Folder>");
  EXPECT_EQ(xml.find("B Variables"), std::string::npos);
  // Both conversions ran for the first: its text and its variables folder.
  EXPECT_NE(xml.find("<showinpopup>False</showinpopup>"), std::string::npos);
  size_t folders = 0;
  for (size_t p = 0; (p = xml.find("<folder>", p)) != std::string::npos; ++p) ++folders;
  EXPECT_EQ(folders, 2u) << xml;
}

TEST(GhostTyperImport, ARichTextItemUnpacksItsArchive) {
  TMemoryStream stream;
  {
    zip::TZipArchive archive;
    archive.OpenArchiveStream(stream, true);
    TMemoryStream rtf;
    const std::string text = "{\\rtf1 Hello}";
    rtf.WriteBuffer(text.data(), int64_t(text.size()));
    rtf.SetPosition(0);
    archive.AddFromStream(u"ItemRTFText.rtf", rtf);
    archive.EndUpdate();
    archive.CloseArchive();
  }
  const std::string bytes(stream.View());
  EXPECT_EQ(UnpackGhostTyperRtf(bytes), "{\\rtf1 Hello}");
  EXPECT_EQ(UnpackGhostTyperRtf("{\\rtf1 plain}"), "{\\rtf1 plain}");
  EXPECT_ANY_THROW(UnpackGhostTyperRtf("PK\x03\x04 damaged"));
}

TEST(GhostTyperImport, AFileWithoutItemsLeavesNothingAndSaysSo) {
  EditorWorld world;
  FakeImportHost host;
  EXPECT_EQ(ImportForeignBytes(TForeignFormat::GhostTyper, "<GhostTyper></GhostTyper>", u"empty", *world.main, {}, host),
            nullptr);
  EXPECT_EQ(world.main->ChildCount(), 0);
  EXPECT_EQ(host.calls, (Strings{"progress 874", "progress hidden", "busy", "tell 887 837", "idle"}));
  // A damaged file raises its error and leaves no folder.
  EXPECT_THROW(ImportForeignBytes(TForeignFormat::GhostTyper, "<ItemText><></ItemText>", u"bad", *world.main, {}, host),
               EImportFormatError);
  EXPECT_EQ(world.main->ChildCount(), 0);
}

}  // namespace
}  // namespace qym
