// The hotstrings of AutoHotkey scripts: options, the line's replacement
// with its comments, escapes and keys, continuation sections and blocks,
// and the lines that hold none.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/error.h"
#include "base/text_convert.h"
#include "editor/autohotkey_script.h"

namespace qym {
namespace {

std::string U8(const std::u16string& s) { return WideStringToUTF8(s); }

// Options are read from left to right. A 0 after a letter or sign switches it off, so "*0" sets
// nothing and "?0*" leaves NoEndChar alone. Capital and small letters mean the same, C1 doesn't
// set CaseSensitive, and T sets Raw as R does.
TEST(AhkOptions, AreLettersSomeWithAValue) {
  const struct {
    const char16_t* options;
    bool noEndChar, insideWord, caseSensitive, raw, execute;
  } cases[] = {
      {u"", false, false, false, false, false},
      {u"*", true, false, false, false, false},
      {u"?", false, true, false, false, false},
      {u"*?", true, true, false, false, false},
      {u"*0", false, false, false, false, false},
      {u"?0*", true, false, false, false, false},
      {u"C", false, false, true, false, false},
      {u"c", false, false, true, false, false},
      {u"C1", false, false, false, false, false},
      {u"C0*", true, false, false, false, false},
      {u"O", false, false, false, false, false},
      {u"R", false, false, false, true, false},
      {u"T", false, false, false, true, false},
      {u"R0", false, false, false, false, false},
      {u"X", false, false, false, false, true},
      {u"B0", false, false, false, false, false},
      // Values after K, P and S are not options of their own.
      {u"K10*", true, false, false, false, false},
      {u"K-1?", false, true, false, false, false},
      {u"P2C", false, false, true, false, false},
      {u"SIR", false, false, false, true, false},
      {u"SE?", false, true, false, false, false},
      {u"*O?CR", true, true, true, true, false},
  };
  for (const auto& c : cases) {
    const TAhkOptions o = ParseAhkOptions(c.options);
    const std::string what = U8(c.options);
    EXPECT_EQ(o.NoEndChar, c.noEndChar) << what;
    EXPECT_EQ(o.InsideWord, c.insideWord) << what;
    EXPECT_EQ(o.CaseSensitive, c.caseSensitive) << what;
    EXPECT_EQ(o.Raw, c.raw) << what;
    EXPECT_EQ(o.Execute, c.execute) << what;
  }
}

// One hotstring line and what it types.
TEST(AhkScript, ALinesReplacementIsItsTextWithCommentsEscapesAndKeysResolved) {
  // A semicolon starts a comment only after a blank or tab: "example ; note" is cut, "a;b" is not,
  // and ";-)" right after the colons is text. A backtick before the semicolon keeps it. Blanks
  // around the replacement go.
  const struct {
    const char16_t* line;
    const char16_t* abbreviation;
    // Each break is expected as "\r\n", whether written `n, `r`n or {Enter}. {Enter 2} types two
    // of them, while {Left 2} types no character and stays as it is written. With R or T the
    // braces are plain text.
    const char16_t* text;
  } cases[] = {
      {u"::btw::by the way", u"btw", u"by the way"},
      {u"  \t::btw::by the way", u"btw", u"by the way"},
      {u":*:ty::thank you,thanks", u"ty", u"thank you,thanks"},
      {u"::ex::example ; note", u"ex", u"example"},
      {u"::ex::example\t; note", u"ex", u"example"},
      {u"::smile::;-)", u"smile", u";-)"},
      {u"::wink::;-) ;the comment", u"wink", u";-)"},
      {u"::semi::a;b", u"semi", u"a;b"},
      {u"::esc::a `; b", u"esc", u"a ; b"},
      {u"::tick::``x``", u"tick", u"`x`"},
      {u"::nl::first`nsecond", u"nl", u"first\r\nsecond"},
      {u"::crlf::first`r`nsecond", u"crlf", u"first\r\nsecond"},
      {u"::tab::a`tb`sc", u"tab", u"a\tb c"},
      {u"::colon::a`:b", u"colon", u"a:b"},
      {u"::sig::Best{Enter}Jo", u"sig", u"Best\r\nJo"},
      {u"::keys::{Tab}{Space}{!}{#}{+}{^}{{}{}}", u"keys", u"\t !#+^{}"},
      {u"::twice::a{Enter 2}b", u"twice", u"a\r\n\r\nb"},
      {u"::move::ab{Left 2}", u"move", u"ab{Left 2}"},
      {u":R:raw::Best{Enter}Jo!", u"raw", u"Best{Enter}Jo!"},
      {u":T:txt::{!}", u"txt", u"{!}"},
      {u":C:NYC::New York", u"NYC", u"New York"},
      {u":O:ol::omitted", u"ol", u"omitted"},
      {u"::cafe::caf\u00E9 \u6771\u4EAC", u"cafe", u"caf\u00E9 \u6771\u4EAC"},
      {u"::spaced::   padded   ", u"spaced", u"padded"},
      {u"::a b::two words", u"a b", u"two words"},
  };
  for (const auto& c : cases) {
    const std::vector<TAhkHotstring> found = ParseAutoHotkeyScript(c.line);
    // Ends the test at once if nothing was found, since found[0] is read next.
    ASSERT_EQ(found.size(), 1u) << U8(c.line);
    EXPECT_EQ(found[0].Abbreviation, c.abbreviation) << U8(c.line);
    EXPECT_EQ(found[0].Text, c.text) << U8(c.line);
    // The text stood on the hotstring's own line; FromBlock is for text taken from the lines after
    // it.
    EXPECT_FALSE(found[0].FromBlock) << U8(c.line);
  }
}

// A hotstring must begin its line, blanks aside, and needs an abbreviation between its colons.
// "^j::" and "Send, ::btw::" begin with something else, ":*:x:y" has only a single colon after the
// abbreviation, and "::::" has nothing in between.
TEST(AhkScript, LinesWithoutAHotstringAreNone) {
  for (const char16_t* line : {u"; ::btw::by the way", u"#NoEnv", u"SendMode Input", u"^j::Send, hi", u"::",
                               u":*:noend", u":*:x:y", u"MyLabel:", u"return", u"::::empty abbreviation",
                               u"Send, ::btw::"})
    EXPECT_TRUE(ParseAutoHotkeyScript(line).empty()) << U8(line);
}

TEST(AhkScript, ACommandHotstringTypesNothing) {
  EXPECT_TRUE(ParseAutoHotkeyScript(u":X:run::Run notepad").empty());
  // The block form is dropped as well, and the lines of the block don't turn up as hotstrings of
  // their own.
  EXPECT_TRUE(ParseAutoHotkeyScript(u":X:go::\r\n(\r\nRun notepad\r\n)\r\n").empty());
}

// The replacement of a hotstring that ends after "::".
TEST(AhkScript, BlocksAfterTheLineAreItsText) {
  // Without options a section keeps the blanks at the start of its lines, drops those at the end,
  // and joins the lines with "\r\n" even where the script has LF only. LTrim and RTrim0 reverse
  // the two rules on blanks.
  const struct {
    const char* what;
    // What follows Join is put between the lines after its escapes are resolved: "Join`s" gives "a
    // b", and Join with nothing after it gives "ab". With Comments, a line that is all comment
    // disappears without leaving an empty line, so only "a" remains of that row.
    const char16_t* script;
    // A block in braces keeps its lines as written, with the indentation and what looks like a
    // comment. A section without its closing line runs to the end of the script.
    const char16_t* text;
  } cases[] = {
      {"a continuation section", u"::sig::\r\n(\r\nLine 1\r\nLine 2\r\n)\r\n", u"Line 1\r\nLine 2"},
      {"lines end with LF only", u"::sig::\n(\nLine 1\nLine 2\n)\n", u"Line 1\r\nLine 2"},
      {"its closing line indented", u"::sig::\r\n(\r\nLine 1\r\n  )\r\n::b::x\r\n", u"Line 1"},
      {"its opening line indented", u"::sig::\r\n    (\r\n    Line 1\r\n    )\r\n", u"    Line 1"},
      {"LTrim", u"::sig::\r\n(LTrim\r\n    Line 1\r\n\tLine 2\r\n)\r\n", u"Line 1\r\nLine 2"},
      {"trailing blanks dropped", u"::sig::\r\n(\r\nLine 1  \t\r\n)\r\n", u"Line 1"},
      {"RTrim0 keeps them", u"::sig::\r\n( RTrim0\r\nLine 1  \r\n)\r\n", u"Line 1  "},
      {"Join with a blank", u"::sig::\r\n(Join`s\r\na\r\nb\r\n)\r\n", u"a b"},
      {"Join with nothing", u"::sig::\r\n(Join\r\na\r\nb\r\n)\r\n", u"ab"},
      {"escapes inside", u"::sig::\r\n(\r\na`tb`nc\r\n)\r\n", u"a\tb\r\nc"},
      {"backticks kept with `", u"::sig::\r\n(`\r\na`tb\r\n)\r\n", u"a`tb"},
      {"comments stay without the option", u"::sig::\r\n(\r\na ; b\r\n)\r\n", u"a ; b"},
      {"comments go with the option", u"::sig::\r\n(Comments\r\n; all of it\r\na ; b\r\n)\r\n", u"a"},
      {"keys inside", u"::sig::\r\n(\r\nHi{!}\r\n)\r\n", u"Hi!"},
      {"an empty line inside", u"::sig::\r\n(\r\na\r\n\r\nb\r\n)\r\n", u"a\r\n\r\nb"},
      {"a block in braces", u"::sig::\r\n{\r\n  Send hi ; x\r\n}\r\n", u"  Send hi ; x"},
      {"the blank line after the hotstring's comment", u"::sig:: ; the text follows\r\n(\r\nx\r\n)\r\n", u"x"},
      {"a section that never closes", u"::sig::\r\n(\r\na\r\nb", u"a\r\nb"},
      {"non-ASCII text", u"::sig::\r\n(\r\nMusterstra\u00DFe 1\r\n\u6771\u4EAC\r\n)\r\n",
       u"Musterstra\u00DFe 1\r\n\u6771\u4EAC"},
  };
  for (const auto& c : cases) {
    const std::vector<TAhkHotstring> found = ParseAutoHotkeyScript(c.script);
    // Not a check for exactly one, because a row goes on with "::b::x" after the block; the first
    // hotstring is the one compared.
    ASSERT_FALSE(found.empty()) << c.what;
    EXPECT_EQ(found[0].Abbreviation, u"sig") << c.what;
    EXPECT_EQ(found[0].Text, c.text) << c.what;
    EXPECT_TRUE(found[0].FromBlock) << c.what;
  }
}

TEST(AhkScript, TheWalkGoesOnAfterABlockAndPassesOverEverythingElse) {
  const std::u16string script =
      u"; Shared hotstrings\r\n"
      u"#NoEnv\r\n"
      u"::one::1\r\n"
      u"::two::\r\n"
      u"(\r\n"
      u"::not::a hotstring\r\n"
      u")\r\n"
      u"::three::\r\n"
      u"Send three\r\n"  // neither "(" nor "{": no text, and the line is read again
      u"/*\r\n"
      u"::gone::commented out\r\n"
      u"*/\r\n"
      u"/* one line */\r\n"
      u"::four::4\r\n"
      u"::five::\r\n";  // nothing follows
  // Counts the calls of the function given to the parser.
  int lines = 0;
  const std::vector<TAhkHotstring> found = ParseAutoHotkeyScript(script, [&lines] { ++lines; });
  ASSERT_EQ(found.size(), 3u);
  EXPECT_EQ(found[0].Abbreviation, u"one");
  EXPECT_EQ(found[0].Line, 3);
  EXPECT_EQ(found[1].Abbreviation, u"two");
  // A line inside a section is text even if it has the form of a hotstring; "::not::" therefore
  // gives no entry of its own.
  EXPECT_EQ(found[1].Text, u"::not::a hotstring");
  EXPECT_EQ(found[2].Abbreviation, u"four");
  // Counts the lines of the block and of the comments too, so it is the line's place in the
  // script.
  EXPECT_EQ(found[2].Line, 14);
  // "Send three" is looked at twice, first as a possible block after "::three::" and then as a
  // line of its own, but is reported once.
  EXPECT_EQ(lines, 15) << "once per line";
}

// Repeated keys and long joiners let a short script grow without bound, so the text typed is
// limited by a room that depends on the script's length.
TEST(AhkScript, AScriptWhoseFewBytesTypeTooMuchTextIsRefused) {
  // Each some kilobytes that would type megabytes.
  std::u16string keys = u"::a::";
  // 2000 keys of 999 characters type 1,998,000 characters from a script of 14,005.
  for (int i = 0; i < 2000; ++i) keys += u"{x 999}";
  std::u16string join = u"::b::\n(Join" + std::u16string(1200, u'x') + u"\n";
  // 1200 empty lines have 1199 gaps, each filled with the 1200 characters of the joiner: 1,438,800
  // characters, though the lines themselves hold none.
  for (int i = 0; i < 1200; ++i) join += u"\n";
  join += u")\n";
  std::u16string many;
  // One hotstring types only 9 times 999, that is 8991 characters. It is the sum of all 200,
  // 1,798,200, that goes too far, so the room must be counted over the whole script.
  for (int i = 0; i < 200; ++i) many += u"::c::{y 999}{y 999}{y 999}{y 999}{y 999}{y 999}{y 999}{y 999}{y 999}\n";
  for (const std::u16string* script : {&keys, &join, &many}) {
    // The room is larger than the script itself, so text that is merely written out isn't refused
    // here.
    EXPECT_GT(AhkScriptTextRoom(script->size()), script->size());
    EXPECT_THROW(ParseAutoHotkeyScript(*script), Error) << U8(script->substr(0, 40));
  }
  // Within its room a script types what it says, however long.
  EXPECT_EQ(ParseAutoHotkeyScript(u"::a::{x 999}").at(0).Text, std::u16string(999, u'x'));
  // 3,145,728 characters are more than any of the refused scripts would type. They pass because
  // they stand in the script and the room grows with it.
  const std::u16string plain = u"::p::" + std::u16string(3 << 20, u'p');
  EXPECT_EQ(ParseAutoHotkeyScript(plain).at(0).Text.size(), size_t(3) << 20);
  // The growth has an end: from some length on the room is the constant.
  EXPECT_EQ(AhkScriptTextRoom(size_t(1) << 30), kMaxAhkScriptText);
}

TEST(AhkEscapes, ResolveToTheCharactersTheyStandFor) {
  // `n and `r each give a whole "\r\n" when they stand alone. The backtick at the very end has
  // nothing to escape and stays.
  EXPECT_EQ(ResolveAhkEscapes(u"a`nb`rc`td`se``f`;g`,h`%i`"), u"a\r\nb\r\nc\td e`f;g,h%i`");
  // Key names count in any letter case and {space 3} gives three blanks. {x} types the x, {Home}
  // types no character and stays, and {}} is a closing brace.
  EXPECT_EQ(ResolveAhkSendKeys(u"{Enter}{enter}{TAB}{space 3}{!}{x}{Home}{}}"), u"\r\n\r\n\t   !x{Home}}");
  // Without the closing brace it is no key, and the text stays whole.
  EXPECT_EQ(ResolveAhkSendKeys(u"{Enter"), u"{Enter");
  EXPECT_EQ(ResolveAhkSendKeys(u"{a 1000}"), u"{a 1000}") << "a count of more than three digits is no count";
  // The long number must not overflow into some small count. In "{b line two}" what follows the b
  // is no number at all, so the braces and their content stay.
  EXPECT_EQ(ResolveAhkSendKeys(u"{a 99999999999}{b line two}"), u"{a 99999999999}{b line two}");
}

}  // namespace
}  // namespace qym
