// The macro table, the look-ups by keyword and the handler contract.
#include <gtest/gtest.h>

#include <set>

#include "support/macro_fakes.h"
#include "macros/macro_handlers.h"
#include "macros/macro_table.h"

namespace qym::macros {
namespace {

// Checks the path from a token to the code that runs it: the keyword selects a row of the static
// table, the row gives the kind and the handler name, and TMacroHandlers calls what was registered
// for it with a TMacroCall on the shared TMacroState. Results and error numbers come back through
// that state, so a false return has to be read together with MacroError. The loop macro, the reset
// between outputs and the mapping of shell codes are tested directly, without the registry.
TEST(MacroTable, EveryKeywordFindsItsOwnRowWhateverItsCase) {
  // A keyword used twice would send one of its macros to the other's row.
  for (int i = 0; i < kMacroCount; ++i) {
    const std::u16string keyword = MacroTable(i).Keyword;
    // A row such as mrSimKey has no keyword of its own to look up.
    if (keyword.empty()) continue;
    std::u16string upper = keyword;
    for (char16_t& c : upper)
      if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
    const auto row = FindMacroRow(upper);
    ASSERT_TRUE(row.has_value()) << WideStringToUTF8(keyword);
    EXPECT_EQ(*row, i) << WideStringToUTF8(keyword);
  }
}

TEST(MacroTable, RowsTheProgramNamesHoldTheirMacros) {
  const auto& loop = MacroTable(mrLoop);
  EXPECT_EQ(std::u16string(loop.Keyword), u"loop");
  EXPECT_EQ(loop.Kind, mkLoop);
  EXPECT_EQ(loop.MenuStringId, 1130);
  EXPECT_EQ(loop.HintStringId, 1131);
  EXPECT_EQ(std::u16string(loop.Syntax), u"{#loop [body][-count]}");
  EXPECT_EQ(std::u16string(MacroTable(mrSimKey).Keyword), u"");
  EXPECT_EQ(MacroTable(mrSimKey).Kind, mkKey);
  EXPECT_EQ(std::u16string(MacroTable(mrExplode).Keyword), u"explode");
  // Two neighbouring rows may share one menu text, so a menu string id does not identify a row.
  EXPECT_EQ(MacroTable(50).MenuStringId, MacroTable(49).MenuStringId);
  EXPECT_STREQ(MacroTable(mrInput).Handler, "MacroInput");
  EXPECT_EQ(MacroTable(mrInsert).Handler, nullptr);
  // The macros that start something outside the program.
  for (auto [row, keyword] : {std::pair{mrRun, u"run"}, std::pair{mrOpen, u"open"},
                              std::pair{mrOpenFolder, u"openfolder"}, std::pair{mrUrl, u"url"},
                              std::pair{mrMail, u"mail"}}) {
    EXPECT_EQ(std::u16string(MacroTable(row).Keyword), keyword);
    EXPECT_EQ(MacroTable(row).Kind, mkAction);
  }
}

struct KindCase {
  const char16_t* token;
  TMacroKind kind;
};

class MacroKindTest : public testing::TestWithParam<KindCase> {};

TEST_P(MacroKindTest, ClassifiesTokens) { EXPECT_EQ(GetMacroKind(GetParam().token), GetParam().kind); }

// The empty token and " x" both have an empty keyword, which is that of the mrSimKey row, hence
// mkKey. In "date-f dd" no blank follows date, so the keyword is date-f and matches no row.
INSTANTIATE_TEST_SUITE_P(
    Tokens, MacroKindTest,
    testing::Values(KindCase{u"date", mkValue}, KindCase{u"DATE", mkValue}, KindCase{u"Date -f dd", mkValue},
                    KindCase{u"date-f dd", mkNone}, KindCase{u"foo bar", mkNone},
                    KindCase{u"phrase abc", mkInsert}, KindCase{u"VAR abc", mkInsert},
                    KindCase{u"EMAIL -to x", mkAction}, KindCase{u"ctrl", mkKey}, KindCase{u"Enter -count 3", mkKey},
                    KindCase{u"", mkKey}, KindCase{u" x", mkKey}, KindCase{u"cursor", mkCursor},
                    KindCase{u"loop a -count 2", mkLoop}, KindCase{u"pasteoptions", mkPasteOptions},
                    KindCase{u"imgfile x.png", mkImage}, KindCase{u"formcombobox", mkForm},
                    KindCase{u"explode", mkInsert}, KindCase{u"run x", mkAction}),
    [](const auto& info) { return test::CaseName(info.param.token, info.index); });

TEST(RunMacroHandler, FollowsTheRowsOfTheTable) {
  TMacroHandlers handlers;
  TMacroState state;
  std::u16string seen;
  // Registered under mail, the handler is also reached by the keyword email. It gets the text
  // after the separating blank, without the keyword.
  handlers.Register(u"mail", [&](TMacroCall& call) {
    seen = call.Params();
    return true;
  });
  EXPECT_TRUE(handlers.RunMacroHandler(u"EMAIL -to x", state));
  EXPECT_EQ(seen, u"-to x");

  // A leftover number shows that the call itself sets MacroError back to 0, even where no handler
  // runs.
  state.MacroError = 7;
  EXPECT_FALSE(handlers.RunMacroHandler(u"insert abc", state));
  EXPECT_EQ(state.MacroError, 0) << "the insert row has no handler and sets no error";

  EXPECT_FALSE(handlers.RunMacroHandler(u"cursor", state));
  EXPECT_EQ(state.MacroError, 0);

  // An unknown keyword also returns false, and the error number is what tells it from a row
  // without a handler.
  EXPECT_FALSE(handlers.RunMacroHandler(u"nosuchmacro x", state));
  EXPECT_EQ(state.MacroError, meUnknownMacro);
}

TEST(RunMacroHandler, ClearsTheErrorNumberBeforeEveryHandler) {
  TMacroHandlers handlers;
  TMacroState state;
  handlers.Register(u"textfile", [](TMacroCall&) { return false; });  // fails without a number
  // Without the clearing, this failure would be reported as a cancel by the user.
  state.MacroError = meUserCancelled;                                 // left from an earlier failure
  EXPECT_FALSE(handlers.RunMacroHandler(u"textfile c:\\missing.txt", state));
  EXPECT_EQ(state.MacroError, 0);
}

TEST(MacroHandlers, MacrosOfLaterWorkReportThatTheyAreNotAvailable) {
  TMacroHandlers handlers;
  TMacroState state;
  EXPECT_FALSE(handlers.IsAvailable(mrInput));
  EXPECT_FALSE(handlers.RunMacroHandler(u"input -head x", state));
  // A row that names a handler nobody registered gives the same number as an unknown keyword.
  EXPECT_EQ(state.MacroError, meUnknownMacro);
  EXPECT_TRUE(handlers.IsAvailable(mrLoop));
  // Registration also works by row, and it takes effect on the same registry at once.
  handlers.Register(mrInput, [](TMacroCall& call) {
    call.SetResult(u"answer");
    return true;
  });
  EXPECT_TRUE(handlers.IsAvailable(mrInput));
  EXPECT_TRUE(handlers.RunMacroHandler(u"input -head x", state));
  EXPECT_EQ(state.GetMacroResult(), u"answer");
  EXPECT_FALSE(handlers.Register(u"nosuchmacro", [](TMacroCall&) { return true; }));
}

struct LoopCase {
  const char16_t* params;
  const char16_t* result;
};

class MacroLoopTest : public testing::TestWithParam<LoopCase> {};

TEST_P(MacroLoopTest, RepeatsTheBody) {
  TMacroState state;
  // The call is built by hand, so the parameters reach MacroLoop exactly as written, with no token
  // split before it.
  TMacroCall call(state, mrLoop, u"loop", GetParam().params);
  EXPECT_TRUE(MacroLoop(call));
  EXPECT_EQ(state.MacroResult, GetParam().result);
}

// The blank before -count belongs to the option, so "ab -count 3" repeats "ab". A missing,
// negative or unreadable count gives an empty result but still succeeds; a trailing blank already
// makes "3 " unreadable. With two counts the last one rules, and "a -count 1" is the body that
// comes out twice.
INSTANTIATE_TEST_SUITE_P(Bodies, MacroLoopTest,
                         testing::Values(LoopCase{u"ab -count 3", u"ababab"}, LoopCase{u"ab ", u""},
                                         LoopCase{u"ab -count x", u""}, LoopCase{u"ab -count 3 ", u""},
                                         LoopCase{u"ab -count -2", u""},
                                         LoopCase{u"a -count 1 -count 2", u"a -count 1a -count 1"}),
                         [](const auto& info) { return test::CaseName(info.param.params, info.index); });

TEST(MacroLoop, CountIsCapped) {
  TMacroState state;
  // The count fits in 32 bits and parses, so it is the cap that limits it. The body is one
  // character long, which makes the result's length equal to the number of rounds.
  TMacroCall call(state, mrLoop, u"loop", u"x -count 2000000000");
  EXPECT_TRUE(MacroLoop(call));
  EXPECT_EQ(state.MacroResult.size(), static_cast<size_t>(kMaxLoopCount));
}

TEST(MacroState, OutputLengthLevelAndReset) {
  TMacroState state;
  // The steps share one state: the count of 0 comes right after 40, when the level is 5, and the
  // level is still 5 afterwards.
  for (auto [chars, level] : {std::pair{1, 1}, {4, 3}, {40, 5}, {0, 5}}) {
    state.OutputCharCount = chars;
    state.SetOutputLengthLevel();
    EXPECT_EQ(state.OutputLengthLevel, level) << chars;
  }
  state.InputAnswers.push_back({u"h", u"a"});
  state.CursorReturnCount = 3;
  state.MacroError = meUserCancelled;
  state.ResetMacroState();
  EXPECT_TRUE(state.InputAnswers.empty());
  EXPECT_EQ(state.CursorReturnCount, -1);
  EXPECT_EQ(state.OutputCharCount, 0);
  // The reset leaves the error number alone, so the reason for a failure can still be read after
  // it.
  EXPECT_EQ(state.MacroError, meUserCancelled);
}

TEST(ShellErrors, MapToErrorNumbers) {
  EXPECT_EQ(ShellErrorToMacroError(2), meFileNotFound);
  EXPECT_EQ(ShellErrorToMacroError(3), mePathNotFound);
  EXPECT_EQ(ShellErrorToMacroError(11), meBadFormat);
  EXPECT_EQ(ShellErrorToMacroError(5), meAccessDenied);
  EXPECT_EQ(ShellErrorToMacroError(27), meNoAssociation);
  EXPECT_EQ(ShellErrorToMacroError(31), meNoAssociation);
  // A code without a number of its own falls back to the general shell failure.
  EXPECT_EQ(ShellErrorToMacroError(8), meShellFailed);
}

}  // namespace
}  // namespace qym::macros
