// The AutoHotkey import into a main phrase file: the import folder and its
// two subfolders with their options, the phrases, what the program is
// told and asked, duplicates removed on request, the folder kept for the
// importing user, and scripts read from files in their encodings.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "editor/autohotkey_import.h"
#include "editor_world.h"
#include "import_fakes.h"
#include "support/temp_folder.h"

namespace qym {
namespace {

using testing::EditorWorld;
using testing::FakeImportHost;
// Gives one line for each phrase directly in a folder, as "description = text [autotext]".
// Subfolders and what they hold are left out, so every folder below is checked on its own.
constexpr auto Phrases = testing::PhraseLines;
using Strings = std::vector<std::string>;

std::string U8(const std::u16string& s) { return WideStringToUTF8(s); }


// Looks at direct children only; the first folder with the description wins and nullptr means
// there is none. A phrase that happens to bear the same description is passed over.
TCustomQymFolder* Sub(const TCustomQymFolder* folder, const char16_t* description) {
  for (TCustomQymData* c = folder->FirstChild(); c; c = c->Next())
    if (c->IsFolder() && c->Description() == description) return c->AsFolder();
  return nullptr;
}

// By their options the hotstrings fall into three groups. btw, sig and NYC stay in the import
// folder, since C alone calls for no subfolder; qym@ and xx go to the "*" subfolder, because "*"
// decides before "?"; teh goes to the "?" subfolder. The comment line and #NoEnv bring nothing.
constexpr char16_t kScript[] =
    u"; Hotstrings to share\r\n"
    u"#NoEnv\r\n"
    u"::btw::by the way\r\n"
    u":*:qym@::someone@example.com\r\n"
    u":?:teh::the\r\n"
    u"::sig::\r\n"
    u"(\r\n"
    u"Best regards,\r\n"
    u"J\u00FCrgen\r\n"
    u")\r\n"
    u":*?:xx::both\r\n"
    u":C:NYC::New York\r\n";

TEST(AutoHotkeyImport, HotstringsBecomePhrasesOfANewFolderAndTwoSubfolders) {
  EditorWorld world;
  // With a child already in place, the check of LastChild() below can tell appending from
  // inserting at the front.
  world.Folder(world.main.get(), u"Existing");
  FakeImportHost host;
  TCustomQymFolder* folder = ImportAutoHotkeyText(kScript, world.main.get(), {}, host);
  ASSERT_NE(folder, nullptr);
  EXPECT_EQ(world.main->LastChild(), folder) << "appended at the end of the target";
  EXPECT_EQ(folder->Description(), u"Text 1010");
  EXPECT_EQ(folder->Permissions().Owner(), u"alice");
  EXPECT_FALSE(folder->ShowInPopup());
  EXPECT_TRUE(folder->DoAutotext());
  EXPECT_FALSE(folder->DoShortcuts());
  EXPECT_TRUE(folder->AutoPaste());
  EXPECT_TRUE(folder->Replace());
  // A line break becomes one blank in the description while the text keeps it, as the sig phrase
  // shows. The option C of NYC leaves no trace in the phrase's line.
  EXPECT_EQ(Phrases(folder), (Strings{"by the way = by the way [btw]", "Best regards, J\xC3\xBCrgen = Best regards,\r\nJ\xC3\xBCrgen [sig]",
                                      "New York = New York [NYC]"}));
  // The subfolders come after the phrases made before them were made.
  const TCustomQymFolder* noEnd = Sub(folder, u"Text 1011");
  const TCustomQymFolder* inside = Sub(folder, u"Text 1012");
  ASSERT_NE(noEnd, nullptr);
  ASSERT_NE(inside, nullptr);
  // The order of the script holds within a subfolder, though teh and sig stand between qym@ and xx
  // there.
  EXPECT_EQ(Phrases(noEnd), (Strings{"someone@example.com = someone@example.com [qym@]", "both = both [xx]"}));
  EXPECT_EQ(Phrases(inside), (Strings{"the = the [teh]"}));
  // "*": fires at once after a delimiter; "?": after any character, on an
  // ending character. Their phrases take the folder's boundaries.
  for (const TCustomQymFolder* sub : {noEnd, inside}) {
    EXPECT_FALSE(sub->ShowInPopup());
    EXPECT_TRUE(sub->DoAutotext());
    EXPECT_FALSE(sub->DoShortcuts());
    EXPECT_TRUE(sub->AutoPaste());
    EXPECT_EQ(sub->Permissions().Owner(), u"alice");
    for (const TCustomQymData* c = sub->FirstChild(); c; c = c->Next()) {
      EXPECT_EQ(c->AsData()->AutoModeLeft(), sub->AutoModeLeft());
      EXPECT_EQ(c->AsData()->AutoModeRight(), sub->AutoModeRight());
    }
  }
  EXPECT_EQ(noEnd->AutoModeLeft(), bmDefault);
  EXPECT_EQ(noEnd->AutoModeRight(), bmNothing);
  EXPECT_EQ(inside->AutoModeLeft(), bmAny);
  EXPECT_EQ(inside->AutoModeRight(), bmDefault);
  // The arguments are what stands left and right of the typed abbreviation. A plain hotstring fits
  // between two blanks, a "*" one fits with nothing after it yet, and a "?" one fits right behind
  // a letter.
  EXPECT_TRUE(folder->FirstChild()->AsData()->MatchesBoundaries(u" ", u" "));
  EXPECT_TRUE(noEnd->FirstChild()->AsData()->MatchesBoundaries(u" ", EdgeSign()));
  EXPECT_TRUE(inside->FirstChild()->AsData()->MatchesBoundaries(u"x", u" "));
  // The phrases answer to their autotexts.
  ASSERT_NE(world.main->FindByAutotext(u"qym@"), nullptr);
  // The phrase lies two levels below the main file, in the "*" subfolder, and is still found from
  // the top by its autotext.
  EXPECT_EQ(world.main->FindByAutotext(u"qym@")->Description(), u"someone@example.com");

  // Only alice may read and write what was imported.
  EXPECT_EQ(folder->Permissions().ReadUsers(), u"alice");
  EXPECT_EQ(folder->Permissions().WriteUsers(), u"alice");
  EXPECT_EQ(folder->Permissions().ReadGroups(), u"");
  EXPECT_EQ(folder->Permissions().WriteDomains(), u"");
  // The subfolder carries the restriction itself and not only through the folder above it.
  EXPECT_EQ(noEnd->Permissions().ReadUsers(), u"alice");

  // The script is read apart, the program answering and Cancel offered,
  // before the program is busy with the new folder.
  EXPECT_EQ(host.calls, (Strings{"progress 874", "progress hidden", "busy", "progress 873", "progress hidden",
                                 "ask 875 840", "progress 873", "show Text 1010", "progress hidden", "idle"}));
  // The fake records strings by number. Three progress displays were shown above, one with 874 and
  // two with 873, and just one of them came with a way to cancel. "ask 875 840" is the question
  // whether to optimize; it is put while the program is busy and before the folder is shown.
  EXPECT_EQ(host.cancels.size(), 1u);
}

// The script's own rules and those of the import, hotstring by hotstring:
// the phrases the import folder receives.
TEST(AutoHotkeyImport, EachHotstringGivesTheRightPhrase) {
  // Each row lists the direct phrases only, so {} covers both a script that leaves no folder and
  // one whose phrase went to a subfolder. A text equal to its abbreviation, whatever the letter
  // case, makes no phrase: "::x::X" gives none. In "::x::y,x" the comma separates nothing, and the
  // whole "y,x" is the text.
  const struct {
    const char16_t* script;
    Strings phrases;
  } cases[] = {
      {u"::btw::by the way", {"by the way = by the way [btw]"}},
      {u"::ex::example ; note", {"example = example [ex]"}},
      {u"::x::x", {}},
      {u"::x::X", {}},
      {u"::x::y,x", {"y,x = y,x [x]"}},
      {u":*:ty::thank you,thanks", {}},  // into the "*" subfolder, whole
      {u"::smile::;-)", {";-) = ;-) [smile]"}},
      {u"::a::first`nsecond", {"first second = first\r\nsecond [a]"}},
      {u"::sig::\r\n(\r\nLine 1\r\nLine 2\r\n)", {"Line 1 Line 2 = Line 1\r\nLine 2 [sig]"}},
      {u"::sig::\r\n(\r\nLine 1\r\n  )\r\n::b::Bee", {"Line 1 = Line 1 [sig]", "Bee = Bee [b]"}},
      {u"::empty::\r\n(\r\n)", {}},
      {u"Send hi\r\nLabel:\r\n  ; ::c::comment", {}},
  };
  for (const auto& c : cases) {
    // A new world for each row keeps the phrases of one script out of the next one's result.
    EditorWorld world;
    FakeImportHost host;
    TImportRun run;
    run.Silent = true;
    TCustomQymFolder* folder = ImportAutoHotkeyText(c.script, world.main.get(), run, host);
    EXPECT_EQ(folder ? Phrases(folder) : Strings{}, c.phrases) << U8(c.script);
  }
  // The table can't see where the "*" row's phrase went, so it is looked up here in its subfolder,
  // with the comma still in the text.
  EditorWorld world;
  FakeImportHost host;
  TCustomQymFolder* folder = ImportAutoHotkeyText(u":*:ty::thank you,thanks", world.main.get(), {true}, host);
  ASSERT_NE(folder, nullptr);
  EXPECT_EQ(Phrases(Sub(folder, u"Text 1011")), (Strings{"thank you,thanks = thank you,thanks [ty]"}));
}

TEST(AutoHotkeyImport, ADescriptionIsTheTextsBeginningOnOneLine) {
  EditorWorld world;
  FakeImportHost host;
  TImportRun run;
  run.Silent = true;
  // The text is "one", a tab, "two three four". With the tab as a blank, its first 8 characters
  // are "one two " and the blank at the end goes, which leaves 7.
  run.MaxDescLength = 8;
  TCustomQymFolder* folder = ImportAutoHotkeyText(u"::a::one`ttwo three four", world.main.get(), run, host);
  ASSERT_NE(folder, nullptr);
  EXPECT_EQ(folder->FirstChild()->Description(), u"one two");
  // Shortening and the change of the tab touch the description alone; the phrase still types
  // everything.
  EXPECT_EQ(static_cast<TQymPhrase*>(folder->FirstChild())->GetText(false), u"one\ttwo three four");
}

TEST(AutoHotkeyImport, AScriptWithoutStarOrQuestionHotstringsLeavesNoSubfolder) {
  EditorWorld world;
  FakeImportHost host;
  TCustomQymFolder* folder = ImportAutoHotkeyText(u"::a::Ay\r\n::b::Bee\r\n", world.main.get(), {true}, host);
  ASSERT_NE(folder, nullptr);
  EXPECT_EQ(folder->FolderCount(), 0);
  // ChildCount() counts children of every kind, so 2 means the two phrases and no empty subfolder
  // beside them.
  EXPECT_EQ(folder->ChildCount(), 2);
}

TEST(AutoHotkeyImport, SilentShowsAndAsksNothing) {
  EditorWorld world;
  FakeImportHost host;
  TImportRun run;
  run.Silent = true;
  ASSERT_NE(ImportAutoHotkeyText(u"::a::Ay", world.main.get(), run, host), nullptr);
  // Compared with the run that isn't silent, the progress displays and the question are gone. The
  // busy state and showing the new folder remain.
  EXPECT_EQ(host.calls, (Strings{"busy", "show Text 1010", "idle"}));
}

// Phrases the main file holds already go; the copy that stays takes their
// abbreviations. Optimizing runs when asked for or when the user says Yes.
TEST(AutoHotkeyImport, OptimizingRemovesWhatTheMainFileHoldsAlready) {
  // The two passes reach optimizing by different ways: first through run.Optimize with the answer
  // No, then through the answer Yes with run.Optimize off.
  for (const bool asked : {false, true}) {
    EditorWorld world;
    TCustomQymFolder* mine = world.Folder(world.main.get(), u"Mine");
    TQymPhrase* way = world.Phrase(mine, u"Way", u"bw", u"by the way");
    FakeImportHost host;
    TImportRun run;
    run.Optimize = !asked;
    host.answer = asked;
    TCustomQymFolder* folder =
        ImportAutoHotkeyText(u"::btw::by the way\r\n::new::brand new\r\n", world.main.get(), run, host);
    ASSERT_NE(folder, nullptr) << asked;
    // The phrase is a duplicate by its text: the one in the main file is described as "Way", the
    // imported one as "by the way", and the imported one still goes.
    EXPECT_EQ(Phrases(folder), (Strings{"brand new = brand new [new]"})) << asked;
    EXPECT_EQ(way->Autotext(), u"bw|btw") << "the phrase that stays keeps its own first";
    // An abbreviation taken over must lead to the phrase that stays, not to the deleted one.
    EXPECT_EQ(world.main->FindByAutotext(u"btw"), way);
    // With Optimize already set there is nothing left to ask, so the question may appear in the
    // second pass only.
    const bool questionAsked = std::find(host.calls.begin(), host.calls.end(), "ask 875 840") != host.calls.end();
    EXPECT_EQ(questionAsked, asked);
  }
}

// A script imported again with optimizing brings nothing new: its
// subfolders empty and go, and so does its folder.
TEST(AutoHotkeyImport, AScriptImportedTwiceWithOptimizingAddsNothing) {
  EditorWorld world;
  TImportRun run;
  // Set for both imports. The first finds nothing to remove in the empty main file and so keeps
  // all its phrases.
  run.Optimize = true;
  FakeImportHost host;
  TCustomQymFolder* first = ImportAutoHotkeyText(kScript, world.main.get(), run, host);
  ASSERT_NE(first, nullptr);
  const Strings before = Phrases(first);
  // The second import finds every text in the first folder, also those in its subfolders, and
  // returns nullptr because nothing of its own is left.
  EXPECT_EQ(ImportAutoHotkeyText(kScript, world.main.get(), run, host), nullptr);
  EXPECT_EQ(world.main->ChildCount(), 1);
  EXPECT_EQ(Phrases(first), before);
  EXPECT_EQ(Phrases(Sub(first, u"Text 1011")).size(), 2u);
  EXPECT_EQ(host.calls.back(), "idle");
  // The message that nothing was imported comes while the program is still busy; "idle" is the
  // last call.
  EXPECT_EQ(host.calls[host.calls.size() - 2], "tell 887 837");
}

TEST(AutoHotkeyImport, AScriptThatBringsNothingLeavesNoFolder) {
  for (const bool silent : {false, true}) {
    EditorWorld world;
    FakeImportHost host;
    TImportRun run;
    run.Silent = silent;
    run.Optimize = true;
    // The comment is no hotstring and "::x::x" would replace x by itself, so no phrase is made.
    EXPECT_EQ(ImportAutoHotkeyText(u"; only comments\r\n::x::x\r\n", world.main.get(), run, host), nullptr);
    EXPECT_EQ(world.main->ChildCount(), 0);
    const bool told = std::find(host.calls.begin(), host.calls.end(), "tell 887 837") != host.calls.end();
    EXPECT_EQ(told, !silent);
    EXPECT_EQ(host.calls.back(), "idle");
  }
}

TEST(AutoHotkeyImport, NothingHappensWithoutAWritableFolder) {
  EditorWorld world;
  // A child that is no folder serves as a target. It is also the one child counted at the end.
  TQymPhrase* phrase = world.Phrase(world.main.get(), u"Not a folder");
  FakeImportHost host;
  EXPECT_EQ(ImportAutoHotkeyText(u"::a::A", phrase, {true}, host), nullptr);
  EXPECT_EQ(ImportAutoHotkeyText(u"::a::A", nullptr, {true}, host), nullptr);
  // Set only now, so the two calls above fail for their target alone and this one for the write
  // protection alone.
  world.main->readOnly = true;
  EXPECT_EQ(ImportAutoHotkeyText(u"::a::A", world.main.get(), {true}, host), nullptr);
  EXPECT_EQ(world.main->ChildCount(), 1);
  // Three calls leave a single pair, so two of them end before the program becomes busy.
  EXPECT_EQ(host.calls, (Strings{"busy", "idle"})) << "the busy state ends however the import ends";
}

TEST(AutoHotkeyImport, ScriptsAreReadInTheirEncoding) {
  const struct {
    const char* what;
    // The UTF-16 row holds zero bytes, so its length must be given: 2 bytes for the mark and 14
    // characters of 2 bytes make 30. In the UTF-8 rows the literal is split before the "e", which
    // would otherwise be read as a further digit of \x9F.
    std::string bytes;
  } cases[] = {
      {"UTF-8 without a mark", "::gr::Gr\xC3\xBC\xC3\x9F" "e \xE6\x9D\xB1\xE4\xBA\xAC\r\n"},
      {"UTF-8 with a mark", "\xEF\xBB\xBF::gr::Gr\xC3\xBC\xC3\x9F" "e \xE6\x9D\xB1\xE4\xBA\xAC\r\n"},
      {"UTF-16 with a mark",
       std::string("\xFF\xFE:\0:\0g\0r\0:\0:\0G\0r\0\xFC\0\xDF\0e\0 \0\x71\x67\xAC\x4E", 30)},
  };
  for (const auto& c : cases) {
    testing_support::TempFolder temp;
    temp.Write("my script.ahk", c.bytes);
    EditorWorld world;
    FakeImportHost host;
    TCustomQymFolder* folder = ImportAutoHotkey(temp.File(u"my script.ahk"), world.main.get(), {true}, host);
    ASSERT_NE(folder, nullptr) << c.what;
    // One text is expected from all three files, so neither the mark nor the encoding may show in
    // the phrase.
    EXPECT_EQ(static_cast<TQymPhrase*>(folder->FirstChild())->GetText(false), u"Gr\u00FC\u00DFe \u6771\u4EAC") << c.what;
  }
  testing_support::TempFolder temp;
  EditorWorld world;
  FakeImportHost host;
  // The file is read before the program is told anything, so not even the busy state is entered.
  EXPECT_EQ(ImportAutoHotkey(temp.File(u"missing.ahk"), world.main.get(), {}, host), nullptr);
  EXPECT_TRUE(host.calls.empty()) << "a missing file does nothing at all";
}

}  // namespace
}  // namespace qym
