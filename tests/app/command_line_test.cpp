/*
 * Feeds argument lists straight to the parser, together with the documents folder, and checks the
 * options that come back. Two further steps work on those parsed options and change them:
 * ResolveOpenRequest may turn a file to open into an import, and TakePendingRequests hands out the
 * stored requests and clears them. Each test parses its own arguments, so no state passes from one
 * test to another.
 */
#include <gtest/gtest.h>

#include "app/command_line.h"

namespace qym {
namespace {

TEST(CommandLine, ExactSwitchesKeepTheirCase) {
  auto o = ParseCommandLine({u"-DEBUG"}, u"D:\\Docs\\");
  EXPECT_FALSE(o.debug);
  o = ParseCommandLine({u"-debug"}, u"D:\\Docs\\");
  EXPECT_TRUE(o.debug);
}

// Only the option's name ignores case; the value behind the equals sign is kept as typed. Without
// the option the word store is "words.pal" in the documents folder, which is passed with its
// closing backslash.
TEST(CommandLine, PrefixOptionsIgnoreCaseAndKeepTheValue) {
  auto o = ParseCommandLine({u"-DICTIONARY=E:\\My Words.pal"}, u"D:\\Docs\\");
  EXPECT_EQ(o.wordStoreFile, u"E:\\My Words.pal");
  o = ParseCommandLine({}, u"D:\\Docs\\");
  EXPECT_EQ(o.wordStoreFile, u"D:\\Docs\\words.pal");
}

TEST(CommandLine, TheLastOfTwoImportsWins) {
  auto o = ParseCommandLine({u"-import=a.qyb", u"-import=b.qyb"}, u"");
  EXPECT_EQ(o.importRequest, u"b.qyb");
}

// One switch turns on a group of features and the other turns off the hook, so giving both must
// not make either lose its effect.
TEST(CommandLine, HiddenAndNoHookBothApply) {
  auto o = ParseCommandLine({u"-hidden", u"-nohook"}, u"");
  EXPECT_TRUE(o.expert);
  EXPECT_TRUE(o.floatingToolbars);
  EXPECT_TRUE(o.dragDrop);
  EXPECT_TRUE(o.csvExport);
  EXPECT_FALSE(o.hookWanted);
}

TEST(CommandLine, CaretPositionModes) {
  EXPECT_EQ(ParseCommandLine({u"-midpos"}, u"").caretPositionMode, 1);
  EXPECT_EQ(ParseCommandLine({u"-midprimary"}, u"").caretPositionMode, 2);
  EXPECT_EQ(ParseCommandLine({u"-midmon"}, u"").caretPositionMode, 3);
  // The three switches write to the same setting, so the last one given decides, whatever its
  // number.
  EXPECT_EQ(ParseCommandLine({u"-midmon", u"-midpos"}, u"").caretPositionMode, 1);
}

TEST(CommandLine, RequestsAndOpenAreKept) {
  // The unknown argument at the end is passed over and leaves the requests before it intact.
  auto o = ParseCommandLine({u"-Open=C:\\P.qyb", u"-addrun=x.exe", u"-execphrase=hi", u"unknown"}, u"");
  EXPECT_TRUE(o.openGiven);
  EXPECT_EQ(o.openFile, u"C:\\P.qyb");
  EXPECT_EQ(o.addRunRequest, u"x.exe");
  EXPECT_EQ(o.execPhraseRequest, u"hi");
}

// "-open=" of a file that is only to be imported becomes the import
// request; the main phrase file stays the stored one. Any other file is
// opened.
TEST(CommandLine, AnOpenedFileThatIsOnlyImportedBecomesTheImport) {
  std::vector<std::u16string> asked;
  auto onlyImport = [&](const std::u16string& file) {
    asked.push_back(file);
    return file == u"C:\\only.qyb";
  };
  // The opened file replaces an import that was already requested: "first.qyb" is lost, and both
  // `openGiven` and `openFile` are cleared so that the file is not opened as well.
  auto o = ParseCommandLine({u"-import=first.qyb", u"-open=C:\\only.qyb"}, u"");
  ResolveOpenRequest(o, onlyImport);
  EXPECT_FALSE(o.openGiven);
  EXPECT_EQ(o.openFile, u"");
  EXPECT_EQ(o.importRequest, u"C:\\only.qyb");
  o = ParseCommandLine({u"-open=C:\\main.qyb", u"-import=i.qyb"}, u"");
  ResolveOpenRequest(o, onlyImport);
  EXPECT_TRUE(o.openGiven);
  EXPECT_EQ(o.openFile, u"C:\\main.qyb");
  EXPECT_EQ(o.importRequest, u"i.qyb");
  o = ParseCommandLine({u"-debug"}, u"");
  ResolveOpenRequest(o, onlyImport);
  // The callback was asked once for each opened file and not at all for "-debug", which has
  // nothing to open.
  EXPECT_EQ(asked, (std::vector<std::u16string>{u"C:\\only.qyb", u"C:\\main.qyb"}));
}

// The requests are carried out once, in their fixed order, whatever the
// order of the arguments.
TEST(CommandLine, PendingRequestsAreTakenOnceInTheirOrder) {
  // Five requests are given but four come back, because "-addfolder=" has no value and an empty
  // request is not passed on.
  auto o = ParseCommandLine({u"-execphrase=hi", u"-embfile=e", u"-import=i", u"-addfolder=", u"-addrun=r"}, u"");
  const std::vector<THandOverRequest> taken = TakePendingRequests(o);
  // This has to stop the test on a mismatch, since the loop below indexes two arrays of four
  // entries.
  ASSERT_EQ(taken.size(), 4u);
  const THandOverKind kinds[] = {THandOverKind::Import, THandOverKind::AddRun, THandOverKind::EmbedFile,
                                 THandOverKind::ExecPhrase};
  const char16_t* texts[] = {u"i", u"r", u"e", u"hi"};
  for (size_t i = 0; i < taken.size(); ++i) {
    EXPECT_EQ(taken[i].kind, kinds[i]) << i;
    EXPECT_EQ(taken[i].text, texts[i]) << i;
  }
  EXPECT_TRUE(TakePendingRequests(o).empty());
}

}  // namespace
}  // namespace qym

namespace qym {
namespace {

// Each exact switch sets what it stands for, and only when written as it
// stands.
TEST(CommandLine, SwitchTable) {
  // Each row pairs a switch with a pointer to the option it sets, so one loop can test them all. A
  // new switch of this kind needs only a new row.
  struct Case {
    const char16_t* arg;
    bool TCommandLineOptions::*flag;
  } cases[] = {
      {u"-nohints", &TCommandLineOptions::noHints},       {u"-alltemplates", &TCommandLineOptions::allTemplates},
      {u"-allerrors", &TCommandLineOptions::allErrors},   {u"-float", &TCommandLineOptions::floatingToolbars},
      {u"-textadd", &TCommandLineOptions::textAddition},  {u"-edithtml", &TCommandLineOptions::editHtml},
      {u"-csvexport", &TCommandLineOptions::csvExport},   {u"-altoolbar", &TCommandLineOptions::autoLearnToolbar},
      {u"-automon", &TCommandLineOptions::autoMonitor},   {u"-url", &TCommandLineOptions::openUrl},
      {u"-dragdrop", &TCommandLineOptions::dragDrop},
      {u"-form", &TCommandLineOptions::formMacros},       {u"-root", &TCommandLineOptions::root},
      {u"-newstyle", &TCommandLineOptions::newStyle},     {u"-editdictionary", &TCommandLineOptions::editDictionary},
  };
  for (const Case& c : cases) {
    // Copies the switch character by character into a narrow string for the messages, which works
    // because the switches are plain ASCII.
    const std::string name(c.arg, c.arg + std::char_traits<char16_t>::length(c.arg));
    EXPECT_TRUE(ParseCommandLine({c.arg}, u"").*c.flag) << name;
    std::u16string upper = c.arg;
    // Raises just the letter behind the dash, 'n' (110) to 'N' (78) for example. It must be a
    // small ASCII letter, and one changed letter is enough for the switch to be ignored.
    upper[1] = char16_t(upper[1] - 32);
    EXPECT_FALSE(ParseCommandLine({upper}, u"").*c.flag) << name << ": switches keep their case";
    // Without arguments the option is off, so the first check proves that the switch turned it on.
    EXPECT_FALSE(ParseCommandLine({}, u"").*c.flag);
  }
  // "-hidden" switches on the expert set, not the switches of its own.
  const TCommandLineOptions hidden = ParseCommandLine({u"-hidden"}, u"");
  for (bool TCommandLineOptions::*on :
       {&TCommandLineOptions::expert, &TCommandLineOptions::floatingToolbars, &TCommandLineOptions::textAddition,
        &TCommandLineOptions::editHtml, &TCommandLineOptions::dragDrop, &TCommandLineOptions::csvExport,
        &TCommandLineOptions::editDictionary})
    EXPECT_TRUE(hidden.*on);
  EXPECT_FALSE(hidden.noHints);
  EXPECT_TRUE(hidden.hookWanted);
}

}  // namespace
}  // namespace qym
