// Direct Access files: the macro and key-list conversions, the documents
// of both forms imported into a main phrase file, and the autotexts given
// to the phrases that insert macros name; with the small document model
// and the plain text of rich text they are read through.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/direct_access_import.h"
#include "editor/foreign_import.h"
#include "editor_world.h"
#include "import_fakes.h"
#include "services/rtf_text.h"
#include "services/xml_dom.h"

namespace qym {
namespace {

using testing::EditorWorld;
using testing::FakeImportHost;
using Strings = std::vector<std::string>;

std::string U8(const std::u16string& s) { return WideStringToUTF8(s); }

TEST(DirectAccessConversion, Macros) {
  // A single argument of #Input is the default; with two, the first becomes the head. In #Key a
  // modifier wraps what follows, so "ctrl shift a" nests SHIFT inside CTRL and the letter lands in
  // the innermost -chars. Letters are joined in lower case, "A b" giving "ab" under NONE when
  // there is no modifier, and "n:2" becomes -count 2.
  struct Case {
    const char16_t* in;
    const char16_t* out;
  } cases[] = {
      {u"#Input(\"Name\",\"Smith\")", u"{#input -head Name -def Smith}"},
      {u"#Input(\"Smith\")", u"{#input -def Smith}"},
      {u"#Input()", u"{#input}"},
      {u"#Env(USERNAME) #Input(\"a\",\"b\")", u"{#env %USERNAME%} {#input -head a -def b}"},
      {u"#Date(dd.mm.yyyy{+1d})", u"{#datetime -f dd.mm.yyyy -s +1d}"},
      {u"#date(hh:nn,x)", u"{#datetime -f hh:nn}"},
      {u"#Ascii(65)#Clip()#Cur()", u"{#asc 65}{#insertclipboard}{#cursor}"},
      {u"#ToLower(A) #TOUPPER(b)", u"{#lowercase A} {#uppercase b}"},
      {u"a#|b #| c", u"a{#cursor}b {#cursor} c"},
      {u"#1 and # and #Other(x)", u"#1 and # and #Other(x)"},
      // A name without its ")" stays as written.
      {u"#Env(PATH and #|", u"#Env(PATH and {#cursor}"},
      {u"#Key(ctrl shift a)", u"{#CTRL {#SHIFT -chars a}}"},
      {u"#Key(tab n:3)", u"{#TAB -count 3}"},
      {u"#Key(A b n:2)", u"{#NONE -chars ab -count 2}"},
  };
  for (const Case& c : cases) {
    TInsertNames names;
    EXPECT_EQ(U8(ConvertDirectAccessMacros(c.in, names)), U8(c.out)) << U8(c.in);
  }
}

TEST(DirectAccessConversion, AutotextNamesAreCollectedOnce) {
  // The collection belongs to the caller and grows over several calls: three conversions of one
  // name leave one entry, and addr then joins it without clearing sig.
  TInsertNames names;
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(ConvertDirectAccessMacros(u"#Autotext(sig)", names), u"{#insert sig}");
  ConvertDirectAccessMacros(u"#Autotext(addr)", names);
  EXPECT_EQ(names, (TInsertNames{u"sig", u"addr"}));
}

// Folder and phrase lines of a tree: "+folder" and "description = text
// [autotext]", indented by level.
void Lines(const TCustomQymFolder* folder, Strings& out, const std::string& indent = "") {
  // Depth first: a folder's own line comes before those of its children. The folder passed in gets
  // no line itself.
  for (const TCustomQymData* c = folder->FirstChild(); c; c = c->Next()) {
    if (const TCustomQymFolder* sub = c->AsFolder()) {
      out.push_back(indent + "+" + U8(sub->Description()) + " [" + U8(sub->Autotext()) + "]");
      Lines(sub, out, indent + "  ");
    } else if (c->IsPhrase()) {
      // The cast rests on the IsPhrase test just above. An item that is neither folder nor phrase
      // leaves no line, so comparing lines does not reveal it.
      const auto* p = static_cast<const TQymPhrase*>(c);
      out.push_back(indent + U8(p->Description()) + " = " + U8(p->GetText(false)) + " [" + U8(p->Autotext()) + "]");
    }
  }
}

// Group tags come in three spellings, and titles both as an attribute and as a Text element. The
// commands run through ObjectType 1 to 5, the second with rich text as its target, and NotAGroup
// is there to be passed over.
constexpr char kDaFile[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
    "<DirectAccess><Groups>\r\n"
    "<Group description=\"Mail\"><Abbreviation>ml</Abbreviation>\r\n"
    "  <Command description=\"Sig\"><ObjectType>1</ObjectType><Target>Regards #Env(USERNAME)</Target>"
    "<Abbreviation>sg</Abbreviation><Confirm>2</Confirm></Command>\r\n"
    "  <Command><Text>Rich</Text><ObjectType>1</ObjectType>"
    "<Target>{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}Caf\\'e9\\par Two}</Target></Command>\r\n"
    "  <Command><Text>Calc</Text><ObjectType>2</ObjectType><Target>calc.exe</Target></Command>\r\n"
    "  <Command><Text>Web</Text><ObjectType>3</ObjectType><Target>http://example.com/</Target></Command>\r\n"
    "  <Command><Text>Mail</Text><ObjectType>4</ObjectType><MailTo>a@b.c</MailTo><MailSubject>Hi &amp; bye</MailSubject>"
    "</Command>\r\n"
    "  <Command><Text>Other</Text><ObjectType>5</ObjectType><Abbreviation>ot</Abbreviation></Command>\r\n"
    "</Group>\r\n"
    "<group><Text>Second</Text><Group description=\"Inner\"/></group>\r\n"
    "<GROUP description=\"Third\"/>\r\n"
    "<NotAGroup/>\r\n"
    "</Groups></DirectAccess>\r\n";

TEST(DirectAccessImport, GroupsCommandsAndTheirKinds) {
  EditorWorld world;
  FakeImportHost host;
  TImportRun run;
  run.Silent = true;
  TCustomQymFolder* folder =
      ImportForeignBytes(TForeignFormat::DirectAccess, kDaFile, u"shortcuts", *world.main, run, host);
  ASSERT_NE(folder, nullptr);
  Strings lines;
  Lines(folder, lines);
  // Types 2, 3 and 4 become run, url and mail macros around their data. The command of type 5 has
  // no target, and its text falls back to its title. The rich text comes out plain, with its
  // paragraph mark as a line break.
  EXPECT_EQ(lines, (Strings{
                       "+Mail [ml]",
                       "  Sig = Regards {#env %USERNAME%} [sg]",
                       "  Rich = Caf\xC3\xA9\r\nTwo []",
                       "  Calc = {#run calc.exe} []",
                       "  Web = {#url http://example.com/} []",
                       "  Mail = {#mail -to a@b.c -subject Hi & bye} []",
                       "  Other = Other [ot]",
                       "+Second []",
                       "  +Inner []",
                       "+Third []",
                   }));
  const auto* sig = static_cast<const TQymData*>(folder->FirstChild()->AsFolder()->FirstChild());
  EXPECT_TRUE(sig->AutoPaste()) << "\"-1\": pasted without a confirmation";
  EXPECT_EQ(sig->AutoModeLeft(), 2);
  EXPECT_EQ(sig->AutoModeRight(), 2);
}

TEST(DirectAccessImport, ConfirmValues) {
  struct Case {
    const char* confirm;
    const char* elements;
  } cases[] = {
      {"False", "<autopaste>-1</autopaste>\r\n<amodeleft>1</amodeleft>\r\n<amoderight>0</amoderight>\r\n"},
      {"true", "<autopaste>0</autopaste>\r\n<amodeleft>1</amodeleft>\r\n<amoderight>0</amoderight>\r\n"},
      {"0", "<autopaste>-1</autopaste>\r\n<amodeleft>1</amodeleft>\r\n<amoderight>0</amoderight>\r\n"},
      {"1", "<autopaste>0</autopaste>\r\n<amodeleft>1</amodeleft>\r\n<amoderight>0</amoderight>\r\n"},
      {"2", "<autopaste>-1</autopaste>\r\n<amodeleft>2</amodeleft>\r\n<amoderight>2</amoderight>\r\n"},
      {"yes", ""},
  };
  for (const Case& c : cases) {
    TInsertNames names;
    // Looks at the intermediate XML directly, so no world or host is needed. A Confirm of 0 or
    // False gives autopaste -1, 1 or true gives 0, and 2 gives -1 with both modes at 2. An unknown
    // word such as "yes" adds no element, leaving the two inherit lines that every case has.
    const std::string xml = DirectAccessToPhraseXml(
        "<D><G><Group><Confirm>" + std::string(c.confirm) + "</Confirm></Group></G></D>", false, names);
    EXPECT_EQ(xml, "<folder>\r\n<inheritao>0</inheritao>\r\n<inheritsubs>0</inheritsubs>\r\n" +
                       std::string(c.elements) + "</folder>\r\n")
        << c.confirm;
  }
}

TEST(DirectAccessImport, TheOlderFormTakesTextsAsPhrases) {
  EditorWorld world;
  FakeImportHost host;
  TImportRun run;
  run.Silent = true;
  TCustomQymFolder* folder = ImportForeignBytes(TForeignFormat::DirectAccessOld,
                                                "<Root><Group description=\"Old\"><Text description=\"Two lines\">"
                                                "<target>one&#10;&#10;two #|</target></Text></Group></Root>",
                                                u"old", *world.main, run, host);
  ASSERT_NE(folder, nullptr);
  Strings lines;
  Lines(folder, lines);
  // The two line feeds in the target come out as a single line break, and macros are converted in
  // this form as well.
  EXPECT_EQ(lines, (Strings{"+Old []", "  Two lines = one\r\ntwo {#cursor} []"}));
}

TEST(DirectAccessImport, InsertedPhrasesGetAutotextsAndTheReferencesNameThem) {
  EditorWorld world;
  FakeImportHost host;
  TImportRun run;
  run.Silent = true;
  TCustomQymFolder* folder = ImportForeignBytes(
      TForeignFormat::DirectAccess,
      "<D><G><Group>"
      "<Command description=\"Greeting\"><ObjectType>1</ObjectType><Target>Hello</Target><Abbreviation>hi</Abbreviation></Command>"
      "<Command description=\"Greeting\"><ObjectType>1</ObjectType><Target>Hi there</Target></Command>"
      "<Command description=\"Letter\"><ObjectType>1</ObjectType><Target>#Autotext(Greeting), #Autotext(Greeting)</Target></Command>"
      "</Group></G></D>",
      u"da", *world.main, run, host);
  ASSERT_NE(folder, nullptr);
  const TCustomQymFolder* group = folder->FirstChild()->AsFolder();
  const auto* first = static_cast<const TQymPhrase*>(group->FirstChild());
  const auto* second = static_cast<const TQymPhrase*>(first->Next());
  const auto* letter = static_cast<const TQymPhrase*>(second->Next());
  const std::u16string autotext = second->Autotext();
  // The generated autotext is "##", the first six letters of the title and "_", nine characters
  // before the number. It is read from the second phrase, which had none of its own. The assertion
  // keeps stoi from running on something else.
  ASSERT_EQ(autotext.substr(0, 9), u"##Greeti_") << U8(autotext);
  const int number = std::stoi(U8(autotext.substr(9)));
  // The number is not fixed, so only its range is checked: 10 up to 100008.
  EXPECT_GE(number, 10);
  EXPECT_LT(number, 99999 + 10);
  // An autotext the phrase already has stays in front, with the generated one after a bar. Both
  // phrases titled Greeting carry the same generated one, so the name in Letter fits either.
  EXPECT_EQ(first->Autotext(), u"hi|" + autotext);
  EXPECT_EQ(letter->GetText(false), u"{#insert " + autotext + u"}, {#insert " + autotext + u"}");
}

TEST(DirectAccessImport, AFileTheModelCannotReadRaisesAndLeavesNothing) {
  EditorWorld world;
  FakeImportHost host;
  EXPECT_THROW(ImportForeignBytes(TForeignFormat::DirectAccess, "<D><G><Group></G></D>", u"bad", *world.main, {}, host),
               EXmlDomError);
  // The Group is closed by the wrong tag. The error reaches the caller, and no half-filled folder
  // stays in the main file.
  EXPECT_EQ(world.main->ChildCount(), 0);
}

TEST(XmlDom, ElementsAttributesTextsAndEncodings) {
  const auto root = ParseXmlDom(
      "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY x \"y\">]><!-- c --><r a='1' b=\"&lt;&#x41;&#66;\">"
      "t1<c/>t2<![CDATA[<raw>]]><d>in</d></r>");
  EXPECT_EQ(root->Name, u"r");
  std::u16string value;
  ASSERT_TRUE(root->Attribute(u"b", value));
  // Three references in one value: the named one is "<", hexadecimal 41 is "A" and decimal 66 is
  // "B".
  EXPECT_EQ(value, u"<AB");
  EXPECT_FALSE(root->Attribute(u"z", value));
  // Text joins the pieces directly inside r, in order and across the child c, with CDATA taken as
  // written. The text of d stays with d.
  EXPECT_EQ(root->Text, u"t1t2<raw>");
  ASSERT_NE(root->Child(u"d"), nullptr);
  EXPECT_EQ(root->Child(u"d")->Text, u"in");
  EXPECT_EQ(root->Child(u"D"), nullptr) << "found by exact name";
  // UTF-16 with its mark.
  const std::string utf16("\xFF\xFE<\0r\0>\0\xE9\0<\0/\0r\0>\0", 18);
  // The length of 18 is given because the zero bytes would end a plain C string early: two bytes
  // of mark and eight characters of two bytes each.
  EXPECT_EQ(ParseXmlDom(utf16)->Text, u"\u00E9");
  for (const char* bad : {"", "<a>", "<a></b>", "<a><b></a></b>", "text", "<a x=1/>", "<a/><b/>", "<a><!-- x</a>"})
    EXPECT_THROW(ParseXmlDom(bad), EXmlDomError) << bad;
  std::string deep;
  for (int i = 0; i <= kMaxDomDepth; ++i) deep += "<a>";
  EXPECT_THROW(ParseXmlDom(deep), EXmlDomError);
}

TEST(RtfText, ThePlainTextARichTextShows) {
  struct Case {
    const char16_t* rtf;
    const char16_t* text;
  } cases[] = {
      {u"{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red0\\green0\\blue0;}\\f0 Hello\\par World\\par}",
       u"Hello\r\nWorld"},
      {u"{\\rtf1 a\\tab b\\line c}", u"a\tb\r\nc"},
      {u"{\\rtf1\\ansi\\ansicpg1252 Caf\\'e9 \\{x\\} \\\\}", u"Caf\u00E9 {x} \\"},
      {u"{\\rtf1\\uc1 \\u8364?\\u-10179?\\u-8704? end}", u"\u20AC\U0001F600 end"},
      {u"{\\rtf1{\\*\\generator Me;}{\\info{\\title T}}Shown{\\pict 0102}}", u"Shown"},
      {u"{\\rtf1{\\field{\\*\\fldinst HYPERLINK x}{\\fldrslt link}}}", u"link"},
      {u"{\\rtf1 unclosed {{{", u"unclosed "},
  };
  // Font tables, document info, pictures and the field instruction give no text; of a field only
  // the result shows. A \par at the very end adds no line break, and groups left open end with the
  // text read so far.
  for (const Case& c : cases) EXPECT_EQ(U8(RtfToPlainText(c.rtf)), U8(c.text)) << U8(c.rtf);
}

}  // namespace
}  // namespace qym
