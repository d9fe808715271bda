// The macro engine, observed through what it outputs and asks of the
// program around it. The value and action handlers here are small
// stand-ins with the behaviour of the real ones that the cases need.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>

#include "support/macro_fakes.h"
#include "macros/macro_engine.h"
#include "macros/macro_syntax.h"
#include "base/wide_case.h"
#include "base/wide_strings.h"
#include "services/key_case.h"

namespace qym::macros {
namespace {

using test::TFakeHost;
using Lines = std::vector<std::string>;

// Holds one engine wired to a fake host, with a state that engine, host and handlers share. Tests
// run a text through Output or Collect and then read the returned lines, host.log or state.
// Remembered answers, the cancel flag and the log last for the whole test, so a second run inside
// one test starts from what the first left unless the test resets it.
class MacroEngineTest : public testing::Test {
 protected:
  MacroEngineTest() {
    // The engine needs the host's roles to be built, so the host exists first and can get its
    // pointer back to the engine only here.
    host.engine = &engine;
    handlers.Register(u"uppercase", [](TMacroCall& c) {
      c.SetResult(WideUpperCase(c.Params()));
      return true;
    });
    // The log line is what lets a test tell that the macro ran, or that text merely looking like
    // it was left alone.
    handlers.Register(u"date", [this](TMacroCall& c) {
      host.Record("date");
      c.SetResult(u"may 1");
      return true;
    });
    handlers.Register(u"input", [this](TMacroCall& c) { return Input(c); });
    // The result is itself macro text, so the keys and the pause happen only because the engine
    // reads a result again.
    handlers.Register(u"clipboard", [](TMacroCall& c) {
      c.SetResult(c.Params() == u"-copy" ? u"{#CTRL -chars c}{#sleep 100}" : u"{#CTRL -chars v}{#sleep 100}");
      return true;
    });
    handlers.Register(u"insertclipboard", [this](TMacroCall& c) {
      c.SetResult(clipboard);
      return true;
    });
    handlers.Register(u"sleep", [this](TMacroCall& c) {
      host.Record("sleep:" + Narrow(c.Params()));
      return true;
    });
    handlers.Register(u"run", [](TMacroCall& c) {
      c.SetError(meFileNotFound);
      return false;
    });
    // Returns the host's current key delay, which makes the effect of a paste speed visible in
    // collected text at the exact point where it is read.
    handlers.Register(u"getlayout", [this](TMacroCall& c) {
      c.SetResult(Widen(std::to_string(host.keyDelay)));
      return true;
    });
    // A plain insert: the one phrase with the autotext, collected or output.
    handlers.Register(mrInsert, [](TMacroCall& c) {
      IMacroEngineFrame* frame = c.Engine();
      IMacroItem* item = frame->Host().Store->FindByAutotext(std::u16string(WideTrim(c.Params())));
      if (!item) {
        c.SetError(meUnknownMacro);
        return false;
      }
      // While collecting, the phrase becomes part of the surrounding macro's text. In the output
      // modes it runs as a nested output of its own and leaves this call without a result.
      if (frame->Mode() == omCollect)
        frame->Contribute(frame->ExpandNested(item->PlainText(true), false));
      else
        frame->ExecutePhraseNested(*item);
      return true;
    });
  }

  // Asks for a head once per output, like the real input macro.
  bool Input(TMacroCall& c) {
    const TOptionScan o(c.Params(), {u"-head", u"-def", u"-single"});
    // With any of the three options present the head is the value of -head; otherwise the whole
    // trimmed parameter text is the head, so "{#input name}" asks for "name".
    const std::u16string head = o.Has(0) || o.Has(1) || o.Has(2) ? o.Value(0) : std::u16string(WideTrim(c.Params()));
    // An earlier answer to the same head is reused without asking, which is how a loop asks once.
    // An empty remembered answer is skipped, so that head is asked again.
    for (auto& [h, a] : c.State().InputAnswers)
      if (KeySameText(h, head) && !a.empty()) {
        c.SetResult(a);
        return true;
      }
    host.Record("ask:" + Narrow(head));
    // An empty queue and a queued nullopt both count as a cancel, so a question the test did not
    // plan for shows up as meUserCancelled.
    const auto answer = answers.empty() ? std::nullopt : answers.front();
    if (!answers.empty()) answers.pop_front();
    if (!answer) {
      c.SetError(meUserCancelled);
      return false;
    }
    c.State().InputAnswers.push_back({head, *answer});
    c.SetResult(*answer);
    return true;
  }

  // Returns what the host lists as its outputs, not the result string. The lines add up over
  // calls, so tests that output twice clear host.log in between.
  Lines Output(const std::u16string& text, TOutputMode mode = omClipboard, const std::u16string& ending = u"",
               const std::u16string& leading = u"", bool capitalizeFirst = false, bool upperCase = false) {
    std::u16string result;
    engine.ExecuteMacroText(0, text, mode, nullptr, {}, capitalizeFirst, upperCase, ending, leading, false, result);
    // Checked after each output, so the ways out by cancel, failure and exhausted depth must
    // balance the lock as well.
    EXPECT_EQ(host.lock, 0) << "TargetChangeLock is lowered again";
    return host.Outputs();
  }

  // Runs in omCollect, where the expanded text comes back through the result argument instead of
  // being pasted or typed.
  std::u16string Collect(const std::u16string& text) {
    std::u16string result;
    engine.ExecuteMacroText(0, text, omCollect, nullptr, {}, false, false, {}, {}, false, result);
    return result;
  }

  // Compares whole log lines, so "date" does not match a pasted text that contains the word.
  size_t Count(const std::string& line) const { return std::count(host.log.begin(), host.log.end(), line); }
  bool Logged(const std::string& line) const { return Count(line) > 0; }

  // The order of these members matters: they are built as declared, the host takes the state, and
  // the engine takes the host's roles, the handlers and the state.
  TMacroState state;
  TFakeHost host{state};
  TMacroHandlers handlers;
  TMacroEngine engine{host.Roles(), handlers, state};
  std::deque<std::optional<std::u16string>> answers;
  std::u16string clipboard;
};

TEST_F(MacroEngineTest, TextWithoutMacrosIsPastedInOnePiece) {
  // The bare \n and the ending \r both reach the clipboard as \r\n, and the leading tab goes in
  // front in the same paste.
  EXPECT_EQ(Output(u"a\nb", omClipboard, u"\r", u"\t"), Lines{"paste:\ta\r\nb\r\n"});
  EXPECT_EQ(host.log, Lines{"paste:\ta\r\nb\r\n"}) << "no form step, no new activation";
}

TEST_F(MacroEngineTest, EndingCrBecomesCrLfOnlyWhenPasted) {
  // Typing goes the other way: the \r\n inside the text shrinks to a single \r, and the ending
  // stays as it is.
  EXPECT_EQ(Output(u"a\r\nb", omKeyByKey, u"\r"), Lines{"type:a\rb\r"});
}

TEST_F(MacroEngineTest, CapitalAndUpperCaseFlags) {
  EXPECT_EQ(Output(u"\u00e9t\u00e9", omClipboard, u"", u"", true), Lines{"paste:\u00c9t\u00e9"});
  host.log.clear();
  // The cursor mark splits the text into two pastes, and the upper case flag has to reach the
  // piece after the mark too.
  EXPECT_EQ(Output(u"ab{#cursor}c", omClipboard, u"", u"", false, true), (Lines{"paste:AB", "paste:C"}));
}

TEST_F(MacroEngineTest, CursorMarkCountsTheCharactersAfterIt) {
  EXPECT_EQ(Output(u"a{#cursor}b"), (Lines{"paste:a", "paste:b"}));
  // Only "b" follows the mark, so the caret has one character to go back.
  EXPECT_EQ(state.CursorReturnCount, 1);
}

TEST_F(MacroEngineTest, ATextWithMacrosGetsTheFormStepAndANewActivation) {
  Output(u"x{#date}y");
  // The "x" is pasted before date runs, so a macro finds the earlier text already in the target.
  // The result is then put in front of "y", and both leave in one paste.
  EXPECT_EQ(host.log, (Lines{"lock:+1", "form", "activate:100", "lock:-1",  // the form step
                             "paste:x",                                    // text before the token
                             "lock:+1", "date", "activate:100", "lock:-1",  // no window asks
                             "paste:may 1y"}));  // the result is read again with the rest
}

TEST_F(MacroEngineTest, NestedMacrosRunFirst) { EXPECT_EQ(Collect(u"<{#uppercase {#date}}>"), u"<MAY 1>"); }

TEST_F(MacroEngineTest, AValueResultIsReadAgainForMacros) {
  // The -copy result starts with a Ctrl macro for the character c. Reading it again presses 11 and
  // 43 and releases them in reverse order, and the sleep after it runs as well.
  EXPECT_EQ(Output(u"{#clipboard -copy}"), Lines{"keys:11s+ 43+ 43- 11s-"});
  EXPECT_TRUE(Logged("sleep:100"));
}

TEST_F(MacroEngineTest, AResultIsReadTogetherWithTheTextAfterIt) {
  // The result is only the opening of a macro. Joined with the unread "abc}" it becomes
  // "{#uppercase abc}", which shows that a result is put before the remaining text and not parsed
  // by itself.
  handlers.Register(u"trimleft", [](TMacroCall& c) {
    c.SetResult(u"{#uppercase ");
    return true;
  });
  EXPECT_EQ(Collect(u"<{#trimleft}abc}>"), u"<ABC>");
}

TEST_F(MacroEngineTest, PasteOptionsSwitchTheModeForTheRest) {
  // The ending follows the mode in force when it is output: the run starts with the clipboard, but
  // the closing \r is typed, not pasted as \r\n.
  EXPECT_EQ(Output(u"x{#pasteoptions -method kbk}y\nz", omClipboard, u"\r"), (Lines{"paste:x", "type:y\rz\r"}));
  host.log.clear();
  // The method name is matched without regard to case, and the switch works from typing to pasting
  // too.
  EXPECT_EQ(Output(u"x{#pasteoptions -method CB}y\nz", omKeyByKey), (Lines{"type:x", "paste:y\r\nz"}));
  host.log.clear();
  // Also inside text a loop produced.
  EXPECT_EQ(Output(u"{#loop {#pasteoptions -method kbk}a\nb -count 2}c\nd"),
            (Lines{"type:a\rb", "type:a\rbc\rd"}));
}

TEST_F(MacroEngineTest, PasteSpeedHoldsOnlyForTheTextThatSetsIt) {
  host.keyDelay = 5;
  // The text reads 5, then 30 after the switch, giving "530". The last pasteoptions has no number
  // as its speed and adds no text, and the host's own delay is back once the run ends.
  EXPECT_EQ(Collect(u"{#getlayout}{#pasteoptions -pastespeed 30}{#getlayout}{#pasteoptions -pastespeed x}"),
            u"530");
  EXPECT_EQ(host.keyDelay, 5);
}

TEST_F(MacroEngineTest, PasteOptionsInCollectedTextDoNotLeaveTheMacroAroundThem) {
  // The parameters of uppercase are collected, so the kbk inside them neither splits the text nor
  // switches the output: "ABc" is still one paste.
  EXPECT_EQ(Output(u"{#uppercase a{#pasteoptions -method kbk}b}c"), Lines{"paste:ABc"});
}

struct LoopCase {
  const char16_t* text;
  const char16_t* collected;
};

// Joins the fixture with a parameter, so each loop case runs on a fresh engine and state.
class EngineLoopTest : public MacroEngineTest, public testing::WithParamInterface<LoopCase> {};

TEST_P(EngineLoopTest, RepeatsTheBody) { EXPECT_EQ(Collect(GetParam().text), GetParam().collected); }

// A loop without -count gives nothing, and the blank before -count is not part of the body. In the
// nested case the inner loop makes "abb", which the outer one repeats to "abbabb". The count may
// itself come from a macro.
INSTANTIATE_TEST_SUITE_P(Loops, EngineLoopTest,
                         testing::Values(LoopCase{u"{#loop ab -count 3}", u"ababab"}, LoopCase{u"{#loop ab}", u""},
                                         LoopCase{u"{#loop {#date}, -count 2}", u"may 1,may 1,"},
                                         LoopCase{u"{#loop a{#loop b -count 2} -count 2}", u"abbabb"},
                                         LoopCase{u"[{#loop x -count {#uppercase 3}}]", u"[xxx]"}),
                         [](const auto& info) { return test::CaseName(info.param.text, info.index); });

TEST_F(MacroEngineTest, ALoopAsksOnceForARememberedAnswer) {
  // One queued answer serves two rounds. If the second round asked again, the empty queue would
  // cancel the run.
  answers = {u"A"};
  EXPECT_EQ(Collect(u"{#loop {#input -head n}x -count 2}"), u"AxAx");
  EXPECT_EQ(Count("ask:n"), 1u);
}

TEST_F(MacroEngineTest, UnknownTokenIsOutputAsWrittenAfterItsParametersRan) {
  answers = {u"A"};
  // The inner input does run and uses up the answer, yet the output shows the token as it was
  // typed, without the answer in it.
  EXPECT_EQ(Output(u"{#foo {#input -head a}}"), Lines{"paste:{#foo {#input -head a}}"});
  EXPECT_TRUE(Logged("ask:a"));
  host.log.clear();
  // An opening without its closing brace is plain text.
  EXPECT_EQ(Output(u"a {# b"), Lines{"paste:a {# b"});
}

TEST_F(MacroEngineTest, EscapedMacrosAreOutputLiterally) {
  // Without the C++ escaping the text is \\\{#date} \{#date}. Three backslashes make the macro
  // literal and disappear, while a single one stays as text and the macro after it runs.
  EXPECT_EQ(Output(u"\\\\\\{#date} \\{#date}"), (Lines{"paste:{#date} \\", "paste:may 1"}));
}

TEST_F(MacroEngineTest, KeyMacrosAtTopLevelPlayAtOnce) {
  EXPECT_EQ(Output(u"{#ENTER}", omKeyByKey), Lines{"keys:0Ds+ 0Ds-"});
}

TEST_F(MacroEngineTest, NestedKeyMacrosPlayAsOneChain) {
  // The inner chain is played between the press and release of the outer key: 11 down, 10 down, 41
  // down and up, 10 up, 11 up.
  EXPECT_EQ(Output(u"{#CTRL {#SHIFT -chars a}}"), Lines{"keys:11s+ 10s+ 41+ 41- 10s- 11s-"});
  host.log.clear();
  // Of several key macros in the parameters only the last is chained.
  EXPECT_EQ(Output(u"{#CTRL {#SHIFT}{#ALT}}"), Lines{"keys:11s+ 12s+ 12s- 11s-"});
  host.log.clear();
  // A value macro in the parameters supplies plain characters. The result is a capital X, so 10 is
  // pressed for that character and released before 58 is.
  EXPECT_EQ(Output(u"{#CTRL -chars {#uppercase x}}"), Lines{"keys:11s+ 10+ 58+ 10- 58- 11s-"});
}

TEST_F(MacroEngineTest, CancellingAnInputInsideParametersStopsTheOutput) {
  answers = {std::nullopt};
  // The "a" was already pasted when the question came up and stays. Neither uppercase nor anything
  // behind it is output.
  EXPECT_EQ(Output(u"a{#uppercase {#input -head x}}b{#date}"), Lines{"paste:a"});
  EXPECT_TRUE(host.cancel);
  EXPECT_FALSE(Logged("date"));
}

// A cancelled question leaves the user where the phrase was asked for: the
// keyboard goes back to the target window, as after an answer.
TEST_F(MacroEngineTest, ACancelGivesTheKeyboardBackToTheTarget) {
  answers = {std::nullopt};
  EXPECT_EQ(Output(u"a{#input -head x}b"), Lines{"paste:a"});
  EXPECT_TRUE(host.cancel);
  EXPECT_TRUE(Logged("activate:100"));
  host.log.clear();
  // A form step that returns false stands for a cancelled form. It runs before any text is output,
  // so here even the "a" is missing, and the keyboard must still go back.
  host.formStep = [](std::u16string&, std::vector<std::u16string>&) { return false; };
  EXPECT_TRUE(Output(u"a{#formeditbox -text x}b").empty());
  EXPECT_TRUE(Logged("activate:100"));
}

TEST_F(MacroEngineTest, CancelFromOutsideStopsAtTheNextToken) {
  // The handler reports success, so only the host's flag can stop the run. The "b" right behind
  // the token must already be held back.
  handlers.Register(u"trim", [this](TMacroCall&) {
    host.cancel = true;
    return true;
  });
  EXPECT_EQ(Output(u"a{#trim}b{#date}c"), Lines{"paste:a"});
}

TEST_F(MacroEngineTest, FailedActionWithConfirmationStopsTheOutput) {
  EXPECT_EQ(Output(u"a{#run x}b"), Lines{"paste:a"});
  // The confirmation is a question of the phrase.
  const auto at = [&](const std::string& line) {
    return std::find(host.log.begin(), host.log.end(), line) - host.log.begin();
  };
  EXPECT_LT(at("follow"), at("question"));
  EXPECT_LT(at("question"), at("dialog3:text 1150"));
  EXPECT_LT(at("dialog3:text 1150"), at("answered"));
  EXPECT_LT(at("answered"), ptrdiff_t(host.log.size()));
  EXPECT_TRUE(host.cancel);
}

TEST_F(MacroEngineTest, AFailedActionTellsItsOwnWordsOnlyForItsOwnFailure) {
  handlers.Register(u"mail", [](TMacroCall& call) {
    call.SetError(meFileNotFound);
    // The words are left in the shared state, so they would still be there for the next failure
    // unless the engine drops them.
    call.State().MacroErrorText = u"not found: C:\\gone.txt";
    return false;
  });
  EXPECT_EQ(Output(u"a{#mail -attach C:\\gone.txt}b"), Lines{"paste:a"});
  EXPECT_TRUE(Logged("dialog3:not found: C:\\gone.txt"));
  // A later failure without words of its own is told by its number.
  host.log.clear();
  // The cancel flag stays set after the first output, and the second one needs to start without
  // it.
  host.cancel = false;
  EXPECT_EQ(Output(u"a{#run x}b"), Lines{"paste:a"});
  EXPECT_TRUE(Logged("dialog3:text 1150"));
}

TEST_F(MacroEngineTest, FailedActionWithoutConfirmationIsIgnored) {
  host.confirmFailedActions = false;
  EXPECT_EQ(Output(u"a{#run x}b"), (Lines{"paste:a", "paste:b"}));
  EXPECT_FALSE(host.cancel);
  // The rest goes to the window the action may have brought to the front.
  EXPECT_TRUE(Logged("follow"));
  EXPECT_FALSE(Logged("question"));
}

TEST_F(MacroEngineTest, AnOldCancelNumberNeverStopsALaterOutput) {
  handlers.Register(u"textfile", [](TMacroCall&) { return false; });  // fails without a number
  // Puts a cancel left by an earlier run into the state. The failing handler sets no number, so an
  // engine that read the old one would take this failure for a cancel.
  state.MacroError = meUserCancelled;
  EXPECT_EQ(Output(u"a{#textfile c:\\missing.txt}b"), (Lines{"paste:a", "paste:b"}));
  EXPECT_FALSE(host.cancel);
}

// Until the program has a macro's handler, the macro stays as it is
// written, where the user sees it, and the rest of the phrase is output:
// nothing vanishes and nothing is cancelled without a word.
TEST_F(MacroEngineTest, MacrosOfLaterWorkStayAsWrittenAndTheOutputGoesOn) {
  // An engine with no handlers on the same host and state, so the same log shows what it outputs.
  TMacroHandlers bare;
  TMacroEngine plain(host.Roles(), bare, state);
  struct Row {
    const char16_t* text;
    Lines outputs;
  };
  // Each macro without a handler goes out as a paste of its own, between the pastes of the text
  // around it.
  const Row rows[] = {
      {u"Today is {#date}.", {"paste:Today is ", "paste:{#date}", "paste:."}},
      {u"A{#sleep 10}B", {"paste:A", "paste:{#sleep 10}", "paste:B"}},
      {u"a{#env x}b{#insert sig}c", {"paste:a", "paste:{#env x}", "paste:b", "paste:{#insert sig}", "paste:c"}},
      // Nothing inside a missing macro runs.
      {u"{#uppercase {#ENTER}x}", {"paste:{#uppercase {#ENTER}x}"}},
      // A form element that no form dialog took.
      {u"n: {#formeditbox -text n}", {"paste:n: ", "paste:{#formeditbox -text n}"}},
      // A loop's count made by a missing macro counts nothing.
      {u"{#loop ab -count {#rnd 3}}!", {"paste:!"}},
  };
  for (const Row& r : rows) {
    host.log.clear();
    std::u16string result;
    plain.ExecuteMacroText(0, r.text, omClipboard, nullptr, {}, false, false, {}, {}, false, result);
    EXPECT_EQ(host.Outputs(), r.outputs) << WideStringToUTF8(r.text);
    EXPECT_FALSE(host.cancel) << WideStringToUTF8(r.text);
    EXPECT_FALSE(Logged("dialog3:text 1164")) << WideStringToUTF8(r.text);
  }
  // Collected text keeps it too.
  std::u16string result;
  plain.ExecuteMacroText(0, u"x{#time}y", omCollect, nullptr, {}, false, false, {}, {}, false, result);
  EXPECT_EQ(result, u"x{#time}y");
}

TEST_F(MacroEngineTest, PictureFilesArePastedInEveryMode) {
  // The image is pasted although the mode is typing. Only the one blank after the keyword is
  // dropped; the others belong to the file name given to the host.
  EXPECT_EQ(Output(u"{#imgfile  c:\\x.png }", omKeyByKey), Lines{"image: c:\\x.png "});
}

TEST_F(MacroEngineTest, HtmlBlanksInValueParameters) {
  TMacroTextArgs args;
  args.Text = u"{#uppercase &nbsp;a&nbsp;b }";
  args.IsHtml = true;
  // Each &nbsp; counts as a blank. The handler here only changes case, so the outer blanks must be
  // gone before it is called.
  EXPECT_EQ(engine.Execute(args).Text, u"A B");
}

TEST_F(MacroEngineTest, FormValuesAreNeverReadAsMacros) {
  // Imitates a filled form: the element is replaced by a numbered placeholder and its value
  // travels apart from the text, so the engine can insert it without parsing it. The value holds a
  // macro and a spare brace to prove that.
  host.formStep = [](std::u16string& text, std::vector<std::u16string>& values) {
    text = WideStringReplace(text, u"{#formeditbox -text Name}", u"{#formvalue 0}", rfReplaceAll);
    values = {u"{#date}}"};
    return true;
  };
  EXPECT_EQ(Output(u"Name: {#formeditbox -text Name}{#cursor}"), Lines{"paste:Name: {#date}}"});
  EXPECT_FALSE(Logged("date"));
}

TEST_F(MacroEngineTest, CancelledFormOutputsNothing) {
  host.formStep = [](std::u16string&, std::vector<std::u16string>&) { return false; };
  EXPECT_TRUE(Output(u"a{#formeditbox -text x}b").empty());
}

// Outside text: the answers, the clipboard, files and the like.
TEST_F(MacroEngineTest, AnAnswerIsNeverReadAsMacros) {
  answers = {u"{#date} }"};
  // The answer's own "}" must not close anything either. It is output as typed, joined with the
  // ">" behind it.
  EXPECT_EQ(Output(u"<{#input -head q}>"), (Lines{"paste:<", "paste:{#date} }>"}));
  EXPECT_FALSE(Logged("date"));
}

TEST_F(MacroEngineTest, ASelfReproducingAnswerCannotLoop) {
  // Were the first answer read again, it would ask once more and take "again". The queue holds
  // that second answer so the mistake would be visible.
  answers = {u"{#input -head q}", u"again"};
  EXPECT_EQ(Output(u"{#input -head q}"), Lines{"paste:{#input -head q}"});
  EXPECT_EQ(Count("ask:q"), 1u);
}

TEST_F(MacroEngineTest, AResultMadeFromOutsideTextIsNeverReadAsMacros) {
  clipboard = u"{#date}";
  // The handler builds a new string from the clipboard text, so knowing that the text came from
  // outside has to survive the call and cover the result too.
  EXPECT_EQ(Output(u"{#uppercase {#insertclipboard}}"), Lines{"paste:{#DATE}"});
  EXPECT_FALSE(Logged("date"));
  // Its visible text stays the same when it is collected for another macro.
  TMacroTextArgs args;
  args.Text = u"{#insertclipboard}";
  const TCollected collected = engine.Execute(args);
  EXPECT_TRUE(collected.HasOutsideText);
  // The collected form carries escapes that keep the macro inactive for the next reader, and
  // removing them gives back exactly what the clipboard held.
  EXPECT_EQ(UnescapeMacroText(collected.Text), u"{#date}");
}

TEST_F(MacroEngineTest, OutsideTextEndingInBackslashesCannotEscapeTheNextMacro) {
  // Three backslashes, just the number that would make the following macro literal if both texts
  // were simply joined.
  clipboard = u"x\\\\\\";
  EXPECT_EQ(Collect(u"{#insertclipboard}{#date}"), u"x\\\\\\may 1");
}

TEST_F(MacroEngineTest, AResultThatReproducesItselfStopsAtTheNestingDepth) {
  int calls = 0;
  handlers.Register(u"trim", [&](TMacroCall& c) {
    ++calls;
    c.SetResult(u"{#trim}");
    return true;
  });
  EXPECT_EQ(Collect(u"a{#trim}b"), u"ab");
  // The first call and one for each permitted level of reading again. After that the token gives
  // nothing, and the text around it is kept.
  EXPECT_EQ(calls, kMaxMacroDepth + 1);
}

// Nested(2) gives "{#uppercase {#uppercase x}}".
std::u16string Nested(int levels) {
  std::u16string text;
  for (int i = 0; i < levels; ++i) text += u"{#uppercase ";
  text += u"x";
  for (int i = 0; i < levels; ++i) text += u"}";
  return text;
}

TEST_F(MacroEngineTest, TwentyLevelsRunAndTwentyOneGiveNothing) {
  EXPECT_EQ(Collect(Nested(20)), u"X");
  // Past the limit the whole nest is empty; the innermost "x" does not come through with fewer
  // levels applied.
  EXPECT_EQ(Collect(Nested(21)), u"");
  EXPECT_EQ(Output(Nested(21)), Lines{});
}

TEST_F(MacroEngineTest, APhraseInsertingItselfInParametersGivesNothing) {
  // Inserting inside parameters collects the phrase, so this recursion grows through nested
  // expansion and not through nested outputs.
  host.store.Add(u"x", IMacroItem::ikPhrase, u"{#uppercase {#insert x}}");
  EXPECT_EQ(Output(u"{#uppercase {#insert x}}"), Lines{});
}

TEST_F(MacroEngineTest, APhraseInsertingItselfIsBoundedAcrossOutputs) {
  host.store.Add(u"x", IMacroItem::ikPhrase, u"a{#insert x}");
  const Lines out = Output(u"a{#insert x}");
  // The text given to Output pastes the first "a" and each permitted nested phrase pastes one
  // more. The outer text is not a phrase, so "phrase" is logged one time less.
  EXPECT_EQ(out, Lines(kMaxMacroDepth + 1, "paste:a"));
  EXPECT_EQ(Count("phrase"), static_cast<size_t>(kMaxMacroDepth));
}

TEST_F(MacroEngineTest, NestedOutputsAreBoundedHoweverTheyStart) {
  // An insert that outputs the phrase through the host directly.
  handlers.Register(mrInsert, [](TMacroCall& c) {
    IMacroItem* item = c.Engine()->Host().Store->FindByAutotext(std::u16string(WideTrim(c.Params())));
    return item && c.Engine()->Host().Output.ExecutePhrase(*item, false, false, {}, {});
  });
  host.store.Add(u"x", IMacroItem::ikPhrase, u"a{#insert x}");
  EXPECT_EQ(Output(u"a{#insert x}"), Lines(kMaxMacroDepth + 1, "paste:a"));
}

TEST_F(MacroEngineTest, InsertedPhrasesAreCollectedOrOutputOnTheirOwn) {
  host.store.Add(u"sig", IMacroItem::ikPhrase, u"[{#date}]");
  EXPECT_EQ(Collect(u"<{#uppercase {#insert sig}}>"), u"<[MAY 1]>");
  // As an output of its own the phrase is pasted in pieces: "[" before its date runs, then the
  // result with "]". Collected, the same phrase is one string that uppercase can work on.
  EXPECT_EQ(Output(u"a{#insert sig}b"), (Lines{"paste:a", "paste:[", "paste:may 1]", "paste:b"}));
}

TEST_F(MacroEngineTest, AHugeLoopNestIsCutShort) {
  // Uncut, this would be ten characters repeated 100000 times on three levels, or 10^16
  // characters.
  const std::u16string text = u"{#loop {#loop {#loop xxxxxxxxxx -count 100000} -count 100000} -count 100000}";
  const std::u16string out = Collect(text);
  EXPECT_LE(static_cast<int64_t>(out.size()), kMaxExpansionWork);
}

// However loops, value macros and paste options nest, the macros of one
// output do at most the work of the output they may make: beyond it the
// output stops, once, and the error is told.
TEST_F(MacroEngineTest, NestedLoopsAndTrimsStopWithAnErrorOnceTheirWorkIsSpent) {
  int64_t runs = 0;
  // Counts its calls, because in the second case the macros make no text and the size of the
  // result would not show how much work was done.
  handlers.Register(u"trim", [&runs](TMacroCall& c) {
    ++runs;
    c.SetResult(std::u16string(WideTrim(c.Params())));
    return true;
  });
  // The error dialog is counted below, so confirmation of failed actions is switched on
  // explicitly.
  host.confirmFailedActions = true;
  struct Case {
    const char* name;
    std::u16string text;
    TOutputMode mode;
  };
  const Case cases[] = {
      {"nested loops and trims",
       u"{#loop {#trim {#loop {#trim {#loop {#trim {#loop ab -count 100000}} -count 100000}} -count 100000}} -count "
       u"100000}",
       omCollect},
      {"loops of macros that make nothing",
       u"{#loop {#loop {#loop {#trim } -count 100000} -count 100000} -count 100000}", omCollect},
      {"a mode switch again and again before a long rest",
       u"{#loop {#pasteoptions -method kbk}{#pasteoptions -method cb}\n -count 20000}", omClipboard},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    runs = 0;
    host.log.clear();
    host.cancel = false;
    if (c.mode == omCollect)
      Collect(c.text);
    else
      Output(c.text, c.mode);
    // Each macro run uses up at least kWorkPerMacro of the budget, which limits the number of
    // calls even when they return nothing.
    EXPECT_LE(runs, kMaxExpansionWork / kWorkPerMacro);
    // Exactly one dialog: the enclosing loops must not tell the same error again while they
    // unwind.
    EXPECT_EQ(Count("dialog3:text " + std::to_string(kExpansionTooLargeText)), 1u);
    EXPECT_TRUE(Logged("cancel"));
  }
  // A long loop within the bound runs whole, and the next output starts
  // with the whole bound again.
  host.log.clear();
  host.cancel = false;
  // Two characters times 100000 rounds is 200000, so nothing was cut and nothing remained spent
  // from the cases before.
  EXPECT_EQ(Collect(u"{#loop ab -count 100000}").size(), 200000u);
  EXPECT_EQ(Count("dialog3:text " + std::to_string(kExpansionTooLargeText)), 0u);
}

}  // namespace
}  // namespace qym::macros
