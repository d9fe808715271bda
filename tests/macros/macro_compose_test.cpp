// What the insertion dialogs compose, read back as the program reads it:
// through the handlers themselves where they run without windows (input,
// calendar, the text functions, condition, environment, run), through the
// handlers' option parsers for the rest, and through the dialogs' own
// reading of a macro under the caret. Every value is tried among hostile
// ones: braces, option words, quotes, line breaks, text beyond ASCII.
#include <gtest/gtest.h>

#include "base/wide_strings.h"
#include "macros/form_macros.h"
#include "macros/insert_macros.h"
#include "macros/key_names.h"
#include "macros/macro_compose.h"
#include "macros/macro_syntax.h"
#include "macros/macro_table.h"
#include "support/standard_fakes.h"

namespace qym::macros {
namespace {

using test::TMacroWorld;

// No value starts or ends with a blank, so trimming leaves each one unchanged and a test that
// compares with Trimmed(value) still demands the whole text. A new value with outer blanks would
// weaken that, and one without a second character would break the substr expectations below.
const std::vector<std::u16string> kHostile = {
    u"plain",
    u"a}b",
    u"x -def y",
    u"my-default -head -single",
    u"say \"hi\" and 'bye'",
    u"line one\r\nline two",
    u"Gr\u00fc\u00dfe \u263a \U0001d11e",
    u"{#",
    u"a == b -then c -else d",
    u"to me -to you -cc them -body x -send",
    u"x -f dd -s 5D -head h -manual -d -w",
    u"t -from 3 -count 9 -oldtext o -newtext n -substr s",
    u"ends with \\",
    u"-if",
};

// WideTrim gives a view into its argument; copying it into a string keeps the result valid when
// the argument is a temporary, as in Trimmed(v + u"2").
std::u16string Trimmed(const std::u16string& s) { return std::u16string(WideTrim(s)); }

// The token the engine hands the handler for a composed macro: the body
// between "{#" and "}" with its escapes resolved (nothing nested here).
std::u16string HandlerToken(int row, const std::u16string& params) {
  // The row supplies the keyword and params the rest. A value whose closing brace was not escaped
  // would end the macro early, which shows as a close position before the last character.
  const std::u16string text = MacroTextOf(row, params);
  EXPECT_EQ(text.rfind(u"{#", 0), 0u);
  size_t open = 0, close = 0;
  EXPECT_TRUE(FindToken(text, 0, open, close)) << Narrow(text);
  EXPECT_EQ(close, text.size() - 1) << "the macro closes where it ends: " << Narrow(text);
  // Two characters go at the front and one at the end, hence size minus 3: {#input Name} has 13
  // characters, and the 10 from index 2 on are "input Name". Escapes are resolved only after the
  // closing brace has been found, since resolving them first would make an escaped brace look like
  // the end.
  return UnescapeMacroText(std::u16string_view(text).substr(2, text.size() - 3));
}

// Fourteen heads, two defaults and two settings of the single-line box give 56 round trips. The
// second default holds both a brace and -head, so it would close the macro or replace the real
// head if it were written unescaped.
TEST(MacroCompose, AnInputMacroAsksWhatTheDialogHeld) {
  for (const std::u16string& head : kHostile)
    for (const std::u16string& def : {std::u16string(), std::u16string(u"d}e -head f")})
      for (const bool single : {false, true}) {
        TMacroFields f;
        f.Set(mfHead, head).Set(mfDefault, def).Check(mfSingle, single);
        const std::u16string params = ComposeMacroParams(mdInput, f);
        SCOPED_TRACE(Narrow(params));
        // A new world for each combination keeps the list of recorded dialogs at one entry. The
        // answer is set before the run because the handler asks for it while running.
        TMacroWorld world;
        world.dialogs.Answer(u"answer");
        // ASSERT is needed here and on the next line, because the checks after them index the
        // first recorded dialog, which would be out of range if none had been opened.
        ASSERT_TRUE(world.Run(HandlerToken(mrInput, params)).ok);
        ASSERT_EQ(world.dialogs.inputs.size(), 1u);
        EXPECT_EQ(world.dialogs.inputs[0].Caption, Trimmed(head));
        EXPECT_EQ(world.dialogs.inputs[0].Default, Trimmed(def));
        EXPECT_EQ(world.dialogs.inputs[0].SingleLine, single);
      }
}

// Two dates are at work. The shift of 3 with unit 0 (days) moves the date offered by the dialog
// from the 5th to the 8th, while the result is formatted from the answer, 2 January 2024. Keeping
// them different shows that the result does not come from the offered date.
TEST(MacroCompose, ACalendarMacroAsksWithTheHeaderAndShift) {
  for (const std::u16string& head : kHostile) {
    TMacroFields f;
    f.SetNumber(mfPreset, 2).SetNumber(mfChoice, 1).SetNumber(mfShift, 3).SetNumber(mfUnit, 0).Set(mfHead, head).Check(
        mfManual);
    const std::u16string params = ComposeMacroParams(mdCalendar, f);
    SCOPED_TRACE(Narrow(params));
    TMacroWorld world;
    world.dialogs.dateAnswers.push_back(TDateTimeValue{2024, 1, 2});
    const TMacroWorld::TRun run = world.Run(HandlerToken(mrCalendar, params));
    ASSERT_TRUE(run.ok);
    ASSERT_EQ(world.dialogs.dates.size(), 1u);
    EXPECT_EQ(world.dialogs.dates[0].Caption, Trimmed(head));
    EXPECT_TRUE(world.dialogs.dates[0].ManualInput);
    EXPECT_EQ(world.dialogs.dates[0].Date.Day, 8) << "three days after the 5th";
    EXPECT_EQ(run.result, u"02. January 2024") << "the chosen preset formats the answer";
  }
}

// A text function with the dialog's fields, and what it should give.
struct TextCase {
  // The row picks the function and the dialog picks the fields to compose from. They are separate
  // because rows 29 and 37 share mdText and rows with the same number, such as the two for 30, can
  // fill the fields differently.
  int row;
  TMacroDialog dialog;
  std::function<std::u16string(const std::u16string& text)> expected;
  // Sets fields beyond the text. It is null for functions that take only a text, so it has to be
  // tested before the call: calling an empty std::function throws.
  std::function<void(TMacroFields&)> more = nullptr;
};

TEST(MacroCompose, TheTextFunctionsWorkOnTheTextAsTyped) {
  // Used as the replacement text, with an option word and a closing brace in it, so the value of
  // an option is put to the test as well as the free text.
  const std::u16string other = u"b -oldtext }";
  // The dialog counts characters from 1, the string functions from 0: from 2 with count 4 is
  // substr(1, 4), which makes "}b " of "a}b" and its added blank. A count of 500 runs past the end
  // and gives the rest. The shortest value, {#, has three characters with the blank, so substr(2)
  // stays in range.
  const std::vector<TextCase> cases = {
      {29, mdText, [](const std::u16string& t) { return Widen(std::to_string(t.size())); }},
      {37, mdText, [](const std::u16string& t) { return WideUpperCase(t); }},
      // The free text of substr keeps the blank before "-from".
      {30, mdSubstr, [](const std::u16string& t) { return (t + u" ").substr(1, 4); },
       [](TMacroFields& f) { f.SetNumber(mfFrom, 2).SetNumber(mfCount, 4); }},
      {30, mdSubstr, [](const std::u16string& t) { return (t + u" ").substr(2); },
       [](TMacroFields& f) { f.SetNumber(mfFrom, 3).SetNumber(mfCount, 500); }},
      {34, mdReplace, [&](const std::u16string& t) { return WideStringReplace(t, u"e", other, rfReplaceAll); },
       [&](TMacroFields& f) { f.Set(mfOld, u"e").Set(mfNew, other); }},
      {35, mdPos,
       [](const std::u16string& t) {
         // The expected position counts from 1, and 0 means not found: the first e of "line one"
         // is at index 3 and gives 4, while "a}b" gives 0.
         const size_t p = t.find(u"e");
         return Widen(std::to_string(p == npos ? 0 : p + 1));
       },
       [](TMacroFields& f) { f.Set(mfSearch, u"e"); }},
  };
  for (const TextCase& c : cases)
    for (const std::u16string& text : kHostile) {
      TMacroFields f;
      f.Set(mfText, text);
      if (c.more) c.more(f);
      const std::u16string params = ComposeMacroParams(c.dialog, f);
      SCOPED_TRACE(Narrow(MacroTextOf(c.row, params)));
      TMacroWorld world;
      const TMacroWorld::TRun run = world.Run(HandlerToken(c.row, params));
      EXPECT_TRUE(run.ok);
      // The blank that keeps a final backslash from the brace is trimmed
      // by the functions that trim; the others see it.
      if (text.back() != u'\\' || c.dialog != mdText) {
        // For the value ending in a backslash, the two mdText rows are checked only for a
        // successful run; the substr, replace and pos rows still compare its result.
        EXPECT_EQ(run.result, c.expected(text));
      }
    }
}

// The unequal case adds a single "!" to the second text, so the two sides differ only at the very
// end and a comparison cut short by an option word would show. The value with ==, -then and -else
// in it must not split the condition, and the else text has a brace of its own.
TEST(MacroCompose, AConditionComparesTheTwoTextsAndGivesThenOrElse) {
  for (const std::u16string& value : kHostile)
    for (const bool same : {true, false}) {
      TMacroFields f;
      f.Set(mfIf, value).Set(mfEquals, same ? value : value + u"!").Set(mfThen, value + u" yes").Set(mfElse, u"no}");
      const std::u16string params = ComposeMacroParams(mdCond, f);
      SCOPED_TRACE(Narrow(params));
      TMacroWorld world;
      EXPECT_EQ(world.Run(HandlerToken(51, params)).result, same ? Trimmed(value + u" yes") : u"no}");
    }
}

TEST(MacroCompose, RunStartsTheProgramWithItsParametersAndFolder) {
  TMacroFields f;
  f.Set(mfPath, u"C:\\Program Files\\App {x}\\app.exe").Set(mfParams, u"-a b").Set(mfDirectory, u"C:\\W\u00f6rk\\");
  const std::u16string params = ComposeMacroParams(mdRun, f);
  EXPECT_EQ(MacroTextOf(mrRun, params), u"{#run \"C:\\Program Files\\App {x\\\\\\}\\app.exe\" \"-a b\" \"C:\\W\u00f6rk\\.\"}");
  TMacroWorld world;
  ASSERT_TRUE(world.Run(HandlerToken(mrRun, params)).ok);
  ASSERT_EQ(world.shell.requests.size(), 1u);
  // The file reaches the shell with its quotes, while parameters and folder arrive without them.
  EXPECT_EQ(world.shell.requests[0].File, u"\"C:\\Program Files\\App {x}\\app.exe\"");
  EXPECT_EQ(world.shell.requests[0].Parameters, u"-a b");
  EXPECT_EQ(world.shell.requests[0].Directory, u"C:\\W\u00f6rk\\.") << "the folder, its closing quote kept";
}

// Each block composes a macro, resolves it with HandlerToken and cuts off the keyword with its
// blank before parsing; for msgbox and setvar that is 7 characters. The numbers passed to substr
// therefore depend on the keywords in the macro table.
TEST(MacroCompose, TheOptionParsersReadWhatTheOtherDialogsWrote) {
  for (const std::u16string& v : kHostile) {
    SCOPED_TRACE(Narrow(v));
    const std::u16string t = Trimmed(v);
    TMacroFields box;
    // The suffixes 2 and 3 make the button texts differ, so buttons read in the wrong order would
    // be noticed.
    box.Set(mfHead, v).Set(mfMessage, v).Set(mfButton1, v).Set(mfButton2, v + u"2").Set(mfButton3, v + u"3");
    // Default buttons count from 0, so 2 is the third one, which the parser reports as
    // DefaultCancel.
    box.SetNumber(mfDefaultButton, 2);
    const TMsgBoxOptions m = ParseMsgBoxOptions(HandlerToken(mrMsgBox, ComposeMacroParams(mdMsgBox, box)).substr(7));
    EXPECT_EQ(m.Head, t);
    EXPECT_EQ(m.Text, t);
    EXPECT_EQ(m.Yes, t);
    EXPECT_EQ(m.No, Trimmed(v + u"2"));
    EXPECT_EQ(m.Cancel, Trimmed(v + u"3"));
    EXPECT_TRUE(m.DefaultCancel);
    EXPECT_FALSE(m.DefaultNo);

    TMacroFields var;
    // The value -5 checks that a minus sign after -value is read as part of the number and does
    // not start another option.
    var.Set(mfAutotext, v).SetNumber(mfNumber, -5).SetNumber(mfIncrement, 2);
    const TSetVarOptions s = ParseSetVarOptions(HandlerToken(mrSetVar, ComposeMacroParams(mdSetVar, var)).substr(7));
    EXPECT_EQ(s.Var, t);
    EXPECT_EQ(s.Value, -5);
    EXPECT_EQ(s.Increment, 2);

    TMacroFields ph;
    ph.Set(mfDescription, v).Set(mfContent, v + u"c").Set(mfAutotext, v + u"a").Set(mfFolder, v + u"f");
    const TSetPhraseOptions p =
        ParseSetPhraseOptions(HandlerToken(mrSetPhrase, ComposeMacroParams(mdSetPhrase, ph)).substr(10));
    EXPECT_EQ(p.Description, t);
    EXPECT_EQ(p.Content, Trimmed(v + u"c"));
    EXPECT_EQ(p.Autotext, Trimmed(v + u"a"));
    EXPECT_EQ(p.Folder, Trimmed(v + u"f"));

    TMacroFields ex;
    ex.Set(mfText, v).Set(mfDelimiters, u";,").Set(mfFolder, v + u"f");
    // The delimiters are compared exactly because each character counts. Text and folder are
    // trimmed first, so outer blanks left by the parser do not matter.
    const TExplodeOptions e = ParseExplodeOptions(HandlerToken(mrExplode, ComposeMacroParams(mdExplode, ex)).substr(8));
    EXPECT_EQ(Trimmed(e.Text), t);
    EXPECT_EQ(e.Delimiters, u";,");
    EXPECT_EQ(Trimmed(e.Folder), Trimmed(v + u"f"));

    TMacroFields edit;
    edit.Set(mfText, v).Set(mfHint, v + u"h").Set(mfDefault, v + u"d").Check(mfRequired);
    // Single is never checked in the fields and has to come back false, even for the value that
    // contains the word -single.
    const TFormOptions o = ParseFormOptions(HandlerToken(44, ComposeMacroParams(mdFormEdit, edit)).substr(12));
    EXPECT_EQ(o.Text, t);
    EXPECT_EQ(o.Hint, Trimmed(v + u"h"));
    EXPECT_EQ(o.Def, Trimmed(v + u"d"));
    EXPECT_TRUE(o.Required);
    EXPECT_FALSE(o.Single);

    TMacroFields key;
    key.SetNumber(mfModifier, 0).Set(mfChars, v).SetNumber(mfCount, 3);
    // The token goes to ParseSimKey whole, unlike those above, because a key macro starts with the
    // key name itself and has no keyword to cut off. Modifier 0 is CTRL.
    const std::u16string keyText = HandlerToken(mrSimKey, ComposeMacroParams(mdSimKey, key));
    SimRec rec;
    ParseSimKey(keyText, rec);
    EXPECT_EQ(rec.Chars, t) << Narrow(keyText);
    EXPECT_EQ(rec.Count, 3);
  }
}

// Fields of every dialog, each filled with a hostile value where it takes
// text: composing, reading the macro back and composing again gives the
// same macro, and the fields read back are the fields given.
TEST(MacroCompose, EveryDialogReadsBackTheMacroItComposed) {
  struct Case {
    TMacroDialog dialog;
    std::function<void(TMacroFields&, const std::u16string&)> fill;
  };
  // The fills use field combinations that a dialog can hold at once. Some dialogs appear twice
  // because one choice changes which fields are written: calendar takes a fixed date with choice 2
  // and a shift with choice 1, and a key macro takes either a second key or characters.
  const std::vector<Case> cases = {
      {mdInput, [](TMacroFields& f, const std::u16string& v) { f.Set(mfHead, v).Set(mfDefault, v).Check(mfSingle); }},
      {mdInput, [](TMacroFields& f, const std::u16string& v) { f.Set(mfHead, v); }},
      {mdCalc, [](TMacroFields& f, const std::u16string& v) { f.Set(mfText, v); }},
      {mdText, [](TMacroFields& f, const std::u16string& v) { f.Set(mfText, v); }},
      {mdFocus, [](TMacroFields& f, const std::u16string& v) { f.Set(mfText, v); }},
      {mdDateTime, [](TMacroFields& f, const std::u16string&) { f.Set(mfFormat, BuildDateTimeFormat(3, -2, 4, 1)); }},
      {mdCalendar,
       [](TMacroFields& f, const std::u16string& v) {
         f.SetNumber(mfPreset, 4).SetNumber(mfChoice, 2).Set(mfFixed, u"01.02.2025").Set(mfHead, v).Check(mfManual);
       }},
      {mdCalendar,
       [](TMacroFields& f, const std::u16string&) {
         f.SetNumber(mfPreset, 0).SetNumber(mfChoice, 1).SetNumber(mfShift, -7).SetNumber(mfUnit, 1);
       }},
      {mdClipboard, [](TMacroFields& f, const std::u16string&) { f.SetNumber(mfChoice, 1); }},
      {mdPasteOptions, [](TMacroFields& f, const std::u16string&) { f.SetNumber(mfNumber, 40).SetNumber(mfChoice, 2); }},
      {mdInsert, [](TMacroFields& f, const std::u16string& v) { f.Set(mfAutotext, v).Check(mfHtml).Check(mfRandom); }},
      {mdMsgBox,
       [](TMacroFields& f, const std::u16string& v) {
         f.Set(mfHead, v).Set(mfMessage, v).SetNumber(mfChoice, 1).Set(mfButton2, v).SetNumber(mfDefaultButton, 1);
       }},
      {mdSetVar, [](TMacroFields& f, const std::u16string& v) { f.Set(mfAutotext, v).SetNumber(mfNumber, 0).SetNumber(mfIncrement, 0); }},
      {mdSetPhrase, [](TMacroFields& f, const std::u16string& v) { f.Set(mfContent, v).Set(mfFolder, v); }},
      {mdRun, [](TMacroFields& f, const std::u16string&) { f.Set(mfPath, u"C:\\a b}\\x.exe").Set(mfDirectory, u"C:\\"); }},
      {mdFolder, [](TMacroFields& f, const std::u16string&) { f.Set(mfPath, u"C:\\a b}").Check(mfSelect); }},
      {mdMailOutlook,
       [](TMacroFields& f, const std::u16string& v) {
         f.Set(mfTo, u"a@b.c").Set(mfSubject, v).Set(mfBody, v).Set(mfAttach, u"C:\\x|C:\\y").Check(mfHtml).Check(mfSend);
       }},
      {mdMail, [](TMacroFields& f, const std::u16string& v) { f.Set(mfCc, u"c@d.e").Set(mfBody, v); }},
      {mdSimKey, [](TMacroFields& f, const std::u16string&) { f.SetNumber(mfModifier, 10).SetNumber(mfKey, 4).SetNumber(mfCount, 2); }},
      {mdSimKey, [](TMacroFields& f, const std::u16string& v) { f.SetNumber(mfModifier, 5).Set(mfChars, v).SetNumber(mfCount, 1); }},
      {mdSubstr, [](TMacroFields& f, const std::u16string& v) { f.Set(mfText, v).SetNumber(mfFrom, 2).SetNumber(mfCount, 3); }},
      {mdReplace, [](TMacroFields& f, const std::u16string& v) { f.Set(mfText, v).Set(mfOld, v).Set(mfNew, v); }},
      {mdPos, [](TMacroFields& f, const std::u16string& v) { f.Set(mfText, v).Set(mfSearch, v); }},
      {mdCond, [](TMacroFields& f, const std::u16string& v) { f.Set(mfIf, v).Set(mfEquals, v).Set(mfThen, v).Set(mfElse, v); }},
      {mdExplode, [](TMacroFields& f, const std::u16string& v) { f.Set(mfText, v).Set(mfDelimiters, u",").Set(mfFolder, v); }},
      {mdForm, [](TMacroFields& f, const std::u16string& v) { f.Set(mfText, v).SetNumber(mfWidth, 300); }},
      {mdFormText, [](TMacroFields& f, const std::u16string& v) { f.Set(mfText, v).Set(mfLink, v).Set(mfHint, v); }},
      {mdFormCheck,
       [](TMacroFields& f, const std::u16string& v) { f.Set(mfText, v).Set(mfChecked, u"yes").Set(mfUnchecked, u"no").Check(mfDefault); }},
      {mdFormCombo,
       [](TMacroFields& f, const std::u16string& v) { f.Set(mfText, v).Set(mfValues, u"one\r\n\r\nthree").Set(mfDefault, v).Check(mfRequired); }},
  };
  for (const Case& c : cases)
    for (const std::u16string& v : kHostile) {
      TMacroFields given;
      c.fill(given, v);
      const std::u16string params = ComposeMacroParams(c.dialog, given);
      SCOPED_TRACE(Narrow(params));
      const TMacroFields read = ReadMacroFields(c.dialog, params);
      // Comparing the composed text also covers what the field list below leaves out, such as
      // numbers, check boxes, mail addresses and delimiters, as far as they are written into the
      // macro.
      EXPECT_EQ(ComposeMacroParams(c.dialog, read), params);
      // Composing twice could agree even if a value had been lost the same way both times, so the
      // texts are compared directly too. Fields the fill left empty are skipped, since reading may
      // give them a default.
      for (TMacroField field : {mfHead, mfDefault, mfText, mfAutotext, mfMessage, mfButton2, mfContent, mfFolder,
                                mfPath, mfSubject, mfBody, mfChars, mfOld, mfNew, mfSearch, mfIf, mfEquals, mfThen,
                                mfElse, mfLink, mfHint, mfFixed, mfFormat, mfValues})
        if (!given.Text(field).empty()) EXPECT_EQ(read.Text(field), Trimmed(given.Text(field))) << int(field);
    }
}

// The expected macro is spelled out in full, so a change in option order or spacing fails here
// even where the parsers would still read it.
struct Exact {
  TMacroDialog dialog;
  int row;
  std::function<void(TMacroFields&)> fill;
  std::u16string macro;
};

TEST(MacroCompose, TheDialogsWriteTheirMacrosAsUsersKnowThem) {
  // Several rows pin down when an option is left out or a value cut. A head alone is written bare,
  // but with -single it needs -head. "Due-default" contains -def, so its hyphen is escaped. A head
  // of 300 characters is cut to 256 and a form text of 70 to 64. Width 249 is dropped while 400 is
  // written. Characters without a modifier give an empty key macro. In a combo box, empty lines
  // before the first item go, but one between items stays as an empty item: a||b.
  const std::vector<Exact> cases = {
      {mdInput, 0, [](TMacroFields& f) { f.Set(mfHead, u"Name"); }, u"{#input Name}"},
      {mdInput, 0, [](TMacroFields& f) { f.Set(mfHead, u"Name").Check(mfSingle); }, u"{#input -head Name -single}"},
      {mdInput, 0, [](TMacroFields& f) { f.Set(mfHead, u"Due-default"); }, u"{#input Due\\\\\\-default}"},
      {mdAsc, 2, [](TMacroFields& f) { f.Set(mfText, u"A"); }, u"{#asc 65}"},
      {mdAsc, 2, [](TMacroFields& f) { f.Set(mfText, u"\u00e4"); }, u"{#asc 228}"},
      {mdAsc, 2, [](TMacroFields&) {}, u"{#asc }"},
      {mdDateTime, 11, [](TMacroFields& f) { f.Set(mfFormat, BuildDateTimeFormat(5, 2, 2, 2)); }, u"{#datetime -f dd.mm. -s 2D -w}"},
      {mdDateTime, 11, [](TMacroFields& f) { f.Set(mfFormat, BuildDateTimeFormat(5, 0, 2, 0)); }, u"{#datetime -f dd.mm.}"},
      {mdCalendar, 14, [](TMacroFields& f) { f.SetNumber(mfChoice, 1).SetNumber(mfShift, 0).SetNumber(mfUnit, 0); },
       u"{#calendar -f ddddd -s 0D}"},
      {mdCalendar, 14, [](TMacroFields& f) { f.SetNumber(mfPreset, 7).Set(mfHead, std::u16string(300, u'h')); },
       u"{#calendar -f dddd -head " + std::u16string(256, u'h') + u"}"},
      {mdEnv, 22, [](TMacroFields& f) { f.Set(mfText, u" temp "); }, u"{#env %temp%}"},
      {mdEnv, 22, [](TMacroFields& f) { f.Set(mfText, u"%PATH%"); }, u"{#env %PATH%}"},
      {mdPasteOptions, 26, [](TMacroFields&) {}, u"{#pasteoptions }"},
      {mdPasteOptions, 26, [](TMacroFields& f) { f.SetNumber(mfNumber, 20).SetNumber(mfChoice, 1); },
       u"{#pasteoptions -pastespeed 20 -method kbk}"},
      {mdCond, 51, [](TMacroFields&) {}, u"{#cond -if  ==  -then }"},
      {mdRun, 18, [](TMacroFields&) {}, u"{#run }"},
      {mdRun, 18, [](TMacroFields& f) { f.Set(mfPath, u"C:\\My App\\a.exe").Set(mfParams, u"x"); },
       u"{#run \"C:\\My App\\a.exe\" \"x\"}"},
      {mdFolder, 20, [](TMacroFields& f) { f.Check(mfSelect); }, u"{#openfolder /select, \"\"}"},
      {mdUrl, 21, [](TMacroFields& f) { f.Set(mfText, u" http://a.b/c "); }, u"{#url http://a.b/c}"},
      {mdUrl, 21, [](TMacroFields& f) { f.Set(mfText, u"a.b"); }, u"{#url http://a.b}"},
      {mdUrl, 21, [](TMacroFields& f) { f.Set(mfText, u"https://a.b"); }, u"{#url https://a.b}"},
      {mdSimKey, 40, [](TMacroFields& f) { f.SetNumber(mfModifier, 3); }, u"{#LWIN}"},
      {mdSimKey, 40, [](TMacroFields& f) { f.SetNumber(mfModifier, 4); }, u"{#CTRL {#ALT}}"},
      {mdSimKey, 40, [](TMacroFields& f) { f.SetNumber(mfKey, 30).SetNumber(mfCount, 3); }, u"{#ENTER -count 3}"},
      {mdSimKey, 40, [](TMacroFields& f) { f.SetNumber(mfModifier, 4).SetNumber(mfKey, 4); }, u"{#CTRL {#ALT {#F4}}}"},
      {mdSimKey, 40, [](TMacroFields& f) { f.SetNumber(mfModifier, 0).Set(mfChars, u"c"); }, u"{#CTRL  -chars c}"},
      {mdSimKey, 40, [](TMacroFields& f) { f.Set(mfChars, u"c"); }, u"{#}"},
      {mdMsgBox, 15,
       [](TMacroFields& f) { f.SetNumber(mfChoice, 1).Set(mfButton1, u"y").Set(mfButton2, u"c").Set(mfButton3, u"z"); },
       u"{#msgbox -cancel c}"},
      {mdSetVar, 16, [](TMacroFields& f) { f.Set(mfAutotext, u"v"); }, u"{#setvar -var v -value 0 -inc 0}"},
      {mdMail, 6, [](TMacroFields& f) { f.Set(mfCc, u"c@d").Set(mfBody, u"Hi\r\nthere"); }, u"{#mail  -cc c@d -body Hi\r\nthere}"},
      {mdMailMapi, 6, [](TMacroFields& f) { f.Set(mfTo, u"a@b").Set(mfAttach, u"x|y").Check(mfSend).Check(mfHtml); },
       u"{#mail -to a@b -attach x|y -send}"},
      {mdForm, 41, [](TMacroFields& f) { f.Set(mfText, std::u16string(70, u't')).SetNumber(mfWidth, 249); },
       u"{#form -text " + std::u16string(64, u't') + u"}"},
      {mdForm, 41, [](TMacroFields& f) { f.SetNumber(mfWidth, 400); }, u"{#form -width 400}"},
      {mdFormCheck, 45, [](TMacroFields& f) { f.Set(mfText, u"Ok?").Set(mfChecked, u"y").Check(mfDefault); },
       u"{#formcheckbox -text Ok? -vals y -def True}"},
      {mdFormCombo, 47, [](TMacroFields& f) { f.Set(mfValues, u"\r\n\r\na\r\n\r\nb"); }, u"{#formcombobox -items a||b}"},
      {mdClipboard, 7, [](TMacroFields&) {}, u"{#clipboard -copy}"},
      {mdText, 29, [](TMacroFields& f) { f.Set(mfText, u"a\\"); }, u"{#length a\\ }"},
  };
  for (const Exact& c : cases) {
    TMacroFields f;
    c.fill(f);
    EXPECT_EQ(MacroTextOf(c.row, ComposeMacroParams(c.dialog, f)), c.macro);
  }
}

// MacroOfValue gives a finished macro, so its parameters are cut out again and sent through
// HandlerToken, which also checks that the closing brace is the last character.
TEST(MacroCompose, AValueTheProgramWritesIntoAMacroStaysOneArgument) {
  for (const int row : {int(mrImgFile), int(mrOpenFolder), int(mrOpen), int(mrRun), int(mrUrl), int(mrInsert)})
    for (const std::u16string value : {u"C:\\a}b\\c d.png", u"C:\\{#x\\", u"name -html -random", u"x}"}) {
      const std::u16string text = MacroOfValue(row, value);
      SCOPED_TRACE(Narrow(text));
      // The parameters start after "{#", the keyword and a blank. Without those three characters,
      // the closing brace and the keyword, the length is the size minus the keyword minus 4.
      const std::u16string body = HandlerToken(row, text.substr(2 + std::u16string(MacroTable(row).Keyword).size() + 1,
                                                                text.size() - std::u16string(MacroTable(row).Keyword).size() - 4));
      // The first blank ends the keyword; later blanks belong to the value.
      const std::u16string params = body.substr(body.find(u' ') + 1);
      // The insert macro's options stay inside the autotext.
      if (row == mrInsert) {
        EXPECT_EQ(params.find(u" -html"), npos);
        // Option words in the autotext carry a second kind of escape, which HandlerToken leaves in
        // place, so UnescapeOptionText has to run before the comparison.
        EXPECT_EQ(Trimmed(UnescapeOptionText(params)), value);
      } else {
        EXPECT_EQ(Trimmed(params), value);
      }
    }
}

// Setting 2 gives the Outlook dialog only with the flag true and falls back to the plain one
// otherwise; an unknown setting such as 7 also gives the plain dialog.
TEST(MacroCompose, TheMailDialogFollowsTheMailSetting) {
  EXPECT_EQ(MacroDialogOf(mrMail, 2, true), mdMailOutlook);
  EXPECT_EQ(MacroDialogOf(mrMail, 2, false), mdMail);
  EXPECT_EQ(MacroDialogOf(mrMail, 1, true), mdMailMapi);
  EXPECT_EQ(MacroDialogOf(mrMail, 7, true), mdMail);
  // Rows without a dialog give mdNone, and so does the index -1, so a caller may pass on a row
  // that was not found.
  for (int row : {1, 8, 9, 12, 13, 25, 43, 46, 49, 50, -1, 53}) EXPECT_EQ(MacroDialogOf(row), mdNone) << row;
}

// Caret 30 lies inside {#cursor}, which has no dialog, so the enclosing input macro is found.
// Carets 45 and 52 lie in a chain of nested keys, which one dialog edits as a whole, so the
// outermost key macro is returned although the inner ones are closer.
TEST(MacroCompose, TheMacroUnderTheCaretIsTheInnermostWithADialog) {
  const std::u16string text = u"Hi {#input -head Name -def {#cursor}}, {#CTRL {#ALT {#F4}}} {#datetime -f t}";
  struct Case {
    size_t caret;
    int row;
    const char16_t* params;
  };
  for (const Case& c : std::vector<Case>{{0, -1, u""},
                                          {4, mrInput, u"-head Name -def {#cursor}"},
                                          {30, mrInput, u"-head Name -def {#cursor}"},
                                          {45, mrSimKey, u"CTRL {#ALT {#F4}}"},
                                          {52, mrSimKey, u"CTRL {#ALT {#F4}}"},
                                          {text.size() - 2, 11, u"-f t"},
                                          {text.size(), -1, u""}}) {
    const TMacroSpan span = FindMacroAt(text, c.caret);
    EXPECT_EQ(span.Row, c.row) << c.caret;
    // Row -1 means no macro at the caret, and the positions are looked at only when there is one.
    // Start is the opening brace and End the closing brace itself, not the position after it.
    if (c.row >= 0) {
      EXPECT_EQ(span.Params, c.params) << c.caret;
      EXPECT_EQ(text.substr(span.Start, 2), u"{#");
      EXPECT_EQ(text[span.End], u'}');
    }
  }
}

}  // namespace
}  // namespace qym::macros
