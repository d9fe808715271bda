// The phrase output on the typing monitor's match: the typed autotext
// deleted, the phrase typed or pasted, the clipboard kept, the caret moved
// back to the cursor mark, the hook suspended around it all, and the keys
// the user typed meanwhile kept in order.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "app/paste_fakes.h"
#include "services/program_messages.h"
#include "store/folders.h"

namespace qym::apptest {
namespace {

std::string U8(const std::u16string& s) { return WideStringToUTF8(s); }

class PasteDriverTest : public ::testing::Test {
 protected:
  PasteWorld world;
};

TEST_F(PasteDriverTest, TypedAutotextBecomesThePhraseKeyByKey) {
  TQymPhrase* phrase = world.Phrase(u"By the way", u"btw");
  phrase->SetContent(u"by the way", {}, {}, nullptr, nullptr, {}, {});
  ASSERT_TRUE(phrase->PlainOutput());
  world.TypeAndRun(u"I said btw ");
  EXPECT_EQ(U8(world.edit.text), "I said by the way ");
  EXPECT_EQ(world.edit.pastes, 0);
  EXPECT_EQ(U8(world.Text()), "I said by the way ");
  EXPECT_FALSE(world.monitor.OutputActive);
  EXPECT_EQ(world.monitor.PendingPhrase, nullptr);
  EXPECT_TRUE(world.monitor.MatchedText.empty());
  EXPECT_EQ(world.monitor.LastExpandedItem, phrase);
  EXPECT_EQ(world.monitor.OutputCharCount, 11);
  EXPECT_EQ(world.monitor.OutputLengthLevel, 5);
  EXPECT_EQ(world.driver.Stats().PhrasesTotal, 1u);
  EXPECT_EQ(world.driver.Stats().CharsTotal, 11u);
  EXPECT_EQ(world.outputHost.pasteCount, 1);
}

TEST_F(PasteDriverTest, TheOutputFollowsTheUsersCapitals) {
  TQymPhrase* phrase = world.Phrase(u"By the way", u"btw");
  phrase->SetContent(u"by the way", {}, {}, nullptr, nullptr, {}, {});
  world.TypeAndRun(u"Btw ");
  EXPECT_EQ(U8(world.edit.text), "By the way ");
  world.TypeAndRun(u"BTW ");
  EXPECT_EQ(U8(world.edit.text), "By the way BY THE WAY ");
}

struct EscapeCase {
  const char* name;
  bool clipboard;
};

void PrintTo(const EscapeCase& c, std::ostream* os) { *os << c.name; }

class EscapedMacroTest : public PasteDriverTest, public ::testing::WithParamInterface<EscapeCase> {};

TEST_P(EscapedMacroTest, ThreeBackslashesMakeTheMacroSignsText) {
  if (GetParam().clipboard) StoreSettings().TakeClbFrom = 1;
  TQymPhrase* phrase = world.Phrase(u"Sample", u"smp");
  phrase->SetContent(u"a \\\\\\{#date\\\\\\} b", {}, {}, nullptr, nullptr, {}, {});
  world.TypeAndRun(u"smp ");
  EXPECT_EQ(U8(world.edit.text), "a {#date} b ");
}

INSTANTIATE_TEST_SUITE_P(Modes, EscapedMacroTest,
                         ::testing::Values(EscapeCase{"Typed", false}, EscapeCase{"Pasted", true}),
                         [](const ::testing::TestParamInfo<EscapeCase>& info) { return std::string(info.param.name); });

TEST_F(PasteDriverTest, TheHookIsSuspendedAroundTheOutput) {
  TQymPhrase* phrase = world.Phrase(u"By the way", u"btw");
  phrase->SetContent(u"by the way", {}, {}, nullptr, nullptr, {}, {});
  size_t postsAtFirstKey = 0;
  bool activeAtFirstKey = false;
  world.onKey = [&](const macros::TKeyEvent&) {
    if (postsAtFirstKey) return;
    postsAtFirstKey = world.hook.posts.size();
    activeAtFirstKey = world.monitor.OutputActive;
  };
  world.TypeAndRun(u"btw ");
  ASSERT_GT(postsAtFirstKey, 0u);
  EXPECT_TRUE(activeAtFirstKey);
  EXPECT_EQ(world.hook.Count(HM_Suspend, 1), 1u);
  EXPECT_GE(world.hook.Count(HM_Suspend, 0), 1u);
  // Suspended before the first key, resumed last.
  EXPECT_EQ(world.HookPosts().front(), std::to_string(HM_Suspend) + ":1");
  EXPECT_EQ(world.HookPosts().back(), std::to_string(HM_Suspend) + ":0");
}

TEST_F(PasteDriverTest, AFailingOutputNeverLeavesTheOutputActive) {
  TQymPhrase* phrase = world.Phrase(u"By the way", u"btw");
  phrase->SetContent(u"by the way", {}, {}, nullptr, nullptr, {}, {});
  world.onKey = [](const macros::TKeyEvent& e) {
    if (e.Unicode) throw std::runtime_error("no input");
  };
  world.TypeAndRun(u"btw ");
  EXPECT_FALSE(world.monitor.OutputActive);
  EXPECT_EQ(world.HookPosts().back(), std::to_string(HM_Suspend) + ":0");
  // Typing goes on as before.
  world.onKey = nullptr;
  world.TypeAndRun(u"x");
  EXPECT_EQ(U8(world.Text()).back(), 'x');
}

TEST_F(PasteDriverTest, ByClipboardThePhraseIsPastedWithCtrlV) {
  StoreSettings().TakeClbFrom = 1;
  TQymPhrase* phrase = world.Phrase(u"By the way", u"btw");
  phrase->SetContent(u"by the way", {}, {}, nullptr, nullptr, {}, {});
  ASSERT_FALSE(phrase->PlainOutput());
  world.clipboard.Copy(u"the user's");
  world.TypeAndRun(u"btw ");
  EXPECT_EQ(U8(world.edit.text), "by the way ");
  EXPECT_EQ(world.edit.pastes, 1);
  // Without "ClipboardBackup" the phrase stays on the clipboard.
  EXPECT_EQ(U8(world.clipboard.Text()), "by the way ");
  // The delays: (50 + 100) div 10 before setting the clipboard, 50 before Ctrl+V.
  EXPECT_GE(world.macroClock.slept, 65u);
}

TEST_F(PasteDriverTest, ASlowTargetPastesEachPhraseItself) {
  StoreSettings().TakeClbFrom = 1;
  world.Phrase(u"By the way", u"btw")->SetContent(u"by the way", {}, {}, nullptr, nullptr, {}, {});
  world.Phrase(u"As soon as possible", u"asap")
      ->SetContent(u"as soon as possible", {}, {}, nullptr, nullptr, {}, {});
  // The target takes every key 200 ms late: its Ctrl+V must find the
  // phrase it belongs to on the clipboard.
  world.lagMs = 200;
  world.TypeAndRun(u"btw asap ");
  world.CatchUp(true);
  EXPECT_EQ(U8(world.edit.text), "by the way as soon as possible ");
  EXPECT_EQ(world.edit.pastes, 2);
}

TEST_F(PasteDriverTest, TheUsersClipboardIsBackAfterTheOutput) {
  StoreSettings().TakeClbFrom = 1;
  world.driver.Settings().ClipboardBackup = true;
  TQymPhrase* phrase = world.Phrase(u"By the way", u"btw");
  phrase->SetContent(u"by the way", {}, {}, nullptr, nullptr, {}, {});
  world.clipboard.Copy(u"the user's");
  const uint32_t custom = world.clipboard.Registered(u"Custom");
  world.clipboard.Write({custom, TClipboardKind::Memory, "abc"});
  world.TypeAndRun(u"btw ");
  EXPECT_EQ(U8(world.edit.text), "by the way ");
  EXPECT_EQ(U8(world.clipboard.Text()), "the user's");
  ASSERT_NE(world.clipboard.Find(custom), nullptr);
  EXPECT_EQ(world.clipboard.Find(custom)->Bytes, "abc");
  EXPECT_GE(world.macroClock.slept, 500u);
}

TEST_F(PasteDriverTest, ANewerCopyOfTheUserStaysOnTheClipboard) {
  StoreSettings().TakeClbFrom = 1;
  world.driver.Settings().ClipboardBackup = true;
  TQymPhrase* phrase = world.Phrase(u"By the way", u"btw");
  phrase->SetContent(u"by the way", {}, {}, nullptr, nullptr, {}, {});
  world.clipboard.Copy(u"old");
  // Right after the paste the user copies something else.
  world.onKey = [&](const macros::TKeyEvent& e) {
    if (e.KeyUp && e.Vk == 'V') world.clipboard.Copy(u"newer");
  };
  world.TypeAndRun(u"btw ");
  EXPECT_EQ(U8(world.edit.text), "by the way ");
  EXPECT_EQ(U8(world.clipboard.Text()), "newer");
}

TEST_F(PasteDriverTest, TypedOutputLeavesTheClipboardAlone) {
  world.driver.Settings().ClipboardBackup = true;
  TQymPhrase* phrase = world.Phrase(u"By the way", u"btw");
  phrase->SetContent(u"by the way", {}, {}, nullptr, nullptr, {}, {});
  world.clipboard.Copy(u"the user's");
  const uint32_t sequence = world.clipboard.sequence;
  world.TypeAndRun(u"btw ");
  EXPECT_EQ(U8(world.edit.text), "by the way ");
  EXPECT_EQ(world.clipboard.sequence, sequence);
  EXPECT_LT(world.macroClock.slept, 500u);
}

struct CursorCase {
  const char* name;
  const char16_t* text;
  bool clipboard;
  size_t caret;  // where the caret ends, in UTF-16 units
  int lefts;     // Left presses
};

void PrintTo(const CursorCase& c, std::ostream* os) { *os << c.name; }

class CursorMarkTest : public PasteDriverTest, public ::testing::WithParamInterface<CursorCase> {};

TEST_P(CursorMarkTest, TheCaretGoesBackToTheMark) {
  const CursorCase& c = GetParam();
  if (c.clipboard) StoreSettings().TakeClbFrom = 1;
  TQymPhrase* phrase = world.Phrase(u"Letter", u"dear");
  phrase->SetContent(c.text, {}, {}, nullptr, nullptr, {}, {});
  int lefts = 0;
  world.onKey = [&](const macros::TKeyEvent& e) {
    if (!e.KeyUp && e.Vk == macros::vkLeft) ++lefts;
  };
  world.TypeAndRun(u"dear ");
  EXPECT_EQ(world.edit.caret, c.caret) << U8(world.edit.text);
  EXPECT_EQ(lefts, c.lefts);
}

INSTANTIATE_TEST_SUITE_P(
    Positions, CursorMarkTest,
    ::testing::Values(CursorCase{"PlainTyped", u"Dear {#cursor}, bye", false, 5, 6},
                    CursorCase{"PlainPasted", u"Dear {#cursor}, bye", true, 5, 6},
                    // A line break and a character beyond the first plane are
                    // one position each.
                    CursorCase{"LineBreakTyped", u"a{#cursor}b\r\nc\U0001F600", false, 1, 5},
                    CursorCase{"LineBreakPasted", u"a{#cursor}b\r\nc\U0001F600", true, 1, 5},
                    // The blank that ended the autotext follows the mark.
                    CursorCase{"MarkAtTheEnd", u"abc{#cursor}", false, 3, 1}),
    [](const ::testing::TestParamInfo<CursorCase>& info) { return std::string(info.param.name); });

TEST(CaretPositionCount, PairsAreOnePosition) {
  const std::pair<const char16_t*, int> cases[] = {
      {u"", 0}, {u"abc", 3}, {u"a\r\nb", 3}, {u"\r\r\n\n", 3}, {u"\U0001F600x", 2}, {u"\xD83D", 1}, {u"\xDE00\xD83D", 2}};
  for (auto [text, count] : cases) EXPECT_EQ(macros::CaretPositionCount(text), count) << U8(text);
}

TEST_F(PasteDriverTest, KeysTypedBehindTheTriggerFollowThePhrase) {
  TQymPhrase* phrase = world.Phrase(u"By the way", u"btw");
  phrase->SetContent(u"by the way", {}, {}, nullptr, nullptr, {}, {});
  world.monitor.Settings().BlockEnter = true;
  // The match posts its output; before it runs the user types on, and the
  // keys reach the target behind the trigger (an Enter the hook held back).
  auto report = [&](char16_t c) {
    if (!world.driver.DeferTyping(true, c, world.LParamOf(c))) world.monitor.WMHookChar(c, world.LParamOf(c));
  };
  for (char16_t c : std::u16string(u"btw ")) {
    world.edit.Type(std::u16string(1, c));
    report(c);
  }
  ASSERT_EQ(world.host.pastePosts, 1);
  for (char16_t c : std::u16string(u"ok\rx")) {
    if (c != u'\r') world.edit.Type(std::u16string(1, c));
    report(c);
  }
  EXPECT_EQ(U8(world.edit.text), "btw okx");
  world.driver.WMPastePending();
  EXPECT_EQ(U8(world.edit.text), "by the way ok\r\nx");
  // The monitor saw them after the output, in order, the Enter not sent on
  // a second time.
  EXPECT_EQ(U8(world.Text()), "by the way ok\rx");
  EXPECT_TRUE(world.host.sentKeys.empty());
}

TEST_F(PasteDriverTest, KeysAfterTheTriggerCanExpandAgain) {
  TQymPhrase* phrase = world.Phrase(u"By the way", u"btw");
  phrase->SetContent(u"by the way", {}, {}, nullptr, nullptr, {}, {});
  for (char16_t c : std::u16string(u"btw btw ")) {
    world.edit.Type(std::u16string(1, c));
    if (!world.driver.DeferTyping(true, c, world.LParamOf(c))) world.monitor.WMHookChar(c, world.LParamOf(c));
  }
  while (world.monitor.PendingPhrase) world.driver.WMPastePending();
  EXPECT_EQ(U8(world.edit.text), "by the way by the way ");
  EXPECT_EQ(world.host.pastePosts, 2);
}

TEST_F(PasteDriverTest, ASkippedAutotextStaysAndExpandsTheNextTime) {
  TQymPhrase* phrase = world.Phrase(u"By the way", u"btw");
  phrase->SetContent(u"by the way", {}, {}, nullptr, nullptr, {}, {});
  phrase->SetSkipNextTime(true);
  world.TypeAndRun(u"btw ");
  EXPECT_EQ(U8(world.edit.text), "btw ");
  EXPECT_FALSE(phrase->SkipNextTime());
  EXPECT_FALSE(world.monitor.OutputActive);
  EXPECT_TRUE(world.hook.posts.empty());
  world.TypeAndRun(u"btw ");
  EXPECT_EQ(U8(world.edit.text), "btw by the way ");
}

TEST_F(PasteDriverTest, ATemporaryPhraseIsAlwaysOutput) {
  TQymPhrase* phrase = world.Phrase(u"By the way", u"btw");
  phrase->SetContent(u"by the way", {}, {}, nullptr, nullptr, {}, {});
  world.edit.Type(u"x");
  world.driver.ExecuteText(u"from the command line");
  EXPECT_EQ(U8(world.edit.text), "xfrom the command line");
  // A match waiting for its output is still there.
  for (char16_t c : std::u16string(u" btw ")) {
    world.edit.Type(std::u16string(1, c));
    world.monitor.WMHookChar(c, world.LParamOf(c));
  }
  ASSERT_EQ(world.monitor.PendingPhrase, phrase);
  // The typed match goes first.
  world.driver.ExecuteText(u"!");
  EXPECT_EQ(world.monitor.PendingPhrase, nullptr);
  EXPECT_EQ(U8(world.edit.text), "xfrom the command line by the way !");
}

TEST_F(PasteDriverTest, AVariableOutputsItsValueAndSteps) {
  auto* variable = static_cast<TQymVariable*>(
      world.store.main->InsertNew(world.store.main->LastChild(), ikVariable, u"Counter", u""));
  variable->SetAutotext(u"cnt");
  variable->SetValue(41);
  world.TypeAndRun(u"cnt ");
  EXPECT_EQ(U8(world.edit.text), "41 ");
  EXPECT_EQ(variable->Value(), 42);
}

TEST_F(PasteDriverTest, APhraseWithoutContentDeletesTheAutotextOnly) {
  world.Phrase(u"Empty", u"emp");
  world.TypeAndRun(u"emp ");
  // The autotext goes, the blank the user typed stays.
  EXPECT_EQ(U8(world.edit.text), " ");
  EXPECT_FALSE(world.monitor.OutputActive);
  EXPECT_EQ(std::count(world.outputHost.calls.begin(), world.outputHost.calls.end(), "suggestions"), 0);
}

TEST_F(PasteDriverTest, AFolderOpensItsMenuAtTheCaret) {
  TQymFolder* folder = world.store.Folder(world.store.main.get(), u"Greetings");
  folder->SetAutotext(u"gr");
  world.TypeAndRun(u"gr ");
  EXPECT_EQ(world.monitor.PopupState, psFolder);
  EXPECT_EQ(world.monitor.PopupFolder, folder);
  ASSERT_FALSE(world.outputHost.calls.empty());
  EXPECT_EQ(world.outputHost.calls.back(), "folder:1");
  EXPECT_EQ(U8(world.edit.text), "gr ");
}

TEST_F(PasteDriverTest, FormattedPhrasesPutEveryFormOnTheClipboard) {
  TQymPhrase* phrase = world.Phrase(u"Rich", u"rch");
  phrase->SetContent(u"bold", u"{\\rtf1 {\\b bold}}", u"<b>bold</b>", nullptr, nullptr, {}, {});
  world.TypeAndRun(u"rch ");
  const TClipboardFormatData* rtf = world.clipboard.Find(world.clipboard.Registered(u"Rich Text Format"));
  const TClipboardFormatData* html = world.clipboard.Find(world.clipboard.Registered(u"HTML Format"));
  ASSERT_NE(rtf, nullptr);
  ASSERT_NE(html, nullptr);
  EXPECT_EQ(rtf->Bytes, std::string("{\\rtf1 {\\b bold}}") + '\0');
  EXPECT_EQ(html->Bytes.substr(269, 11), "<b>bold</b>");
  EXPECT_EQ(U8(world.clipboard.Text()), "bold");
  EXPECT_EQ(world.edit.pastes, 1);
  // The trigger is typed behind the pasted content; the rich delay applies.
  EXPECT_EQ(U8(world.edit.text), "bold ");
  EXPECT_GE(world.macroClock.slept, 450u);
}

// Characters beyond ASCII reach the clipboard's HTML as UTF-8, as its
// header announces, with the offsets counted in bytes.
TEST_F(PasteDriverTest, AnHtmlPhraseGoesToTheClipboardAsUtf8) {
  TQymPhrase* phrase = world.Phrase(u"Cafe", u"cf");
  phrase->SetContent(u"caf\u00E9 \u20AC", {}, u"<p>caf\u00E9 \u20AC</p>", nullptr, nullptr, {}, {});
  world.TypeAndRun(u"cf ");
  const TClipboardFormatData* html = world.clipboard.Find(world.clipboard.Registered(u"HTML Format"));
  ASSERT_NE(html, nullptr);
  const std::string fragment = "<p>caf\xC3\xA9 \xE2\x82\xAC</p>";  // 16 bytes
  EXPECT_EQ(html->Bytes.substr(269, fragment.size()), fragment);
  EXPECT_NE(html->Bytes.find("EndFragment:00000285\r\n"), std::string::npos);
  EXPECT_EQ(html->Bytes.substr(285, 18), "<!--EndFragment-->");
}

TEST_F(PasteDriverTest, APicturePhraseIsPastedAsAMetafile) {
  TQymPhrase* phrase = world.Phrase(u"Logo", u"logo");
  const std::string bytes = "BM..";
  phrase->SetContentFromStreams({}, {}, {}, &bytes, nullptr, u".bmp", u"logo.bmp");
  world.TypeAndRun(u"logo ");
  const TClipboardFormatData* metafile = world.clipboard.Find(cfEnhMetafile);
  ASSERT_NE(metafile, nullptr);
  EXPECT_EQ(metafile->Bytes, "EMF");
  EXPECT_EQ(world.edit.pastes, 1);
}

TEST_F(PasteDriverTest, APictureInWordPadIsFollowedByOneRightArrow) {
  world.windows.OpenProgram(world.kTarget, u"WordPad.exe");
  TQymPhrase* phrase = world.Phrase(u"Logo", u"logo");
  const std::string bytes = "BM..";
  phrase->SetContentFromStreams({}, {}, {}, &bytes, nullptr, u".bmp", u"logo.bmp");
  int rights = 0;
  world.onKey = [&](const macros::TKeyEvent& e) {
    if (!e.KeyUp && e.Vk == 0x27) ++rights;
  };
  world.TypeAndRun(u"logo ");
  EXPECT_EQ(rights, 1);
}

TEST_F(PasteDriverTest, ADocumentItsProgramCannotCopyPastesNothing) {
  TQymPhrase* phrase = world.Phrase(u"Report", u"rep");
  const std::string document = "a storage";
  phrase->SetContentFromStreams(u"the report", {}, {}, nullptr, &document, {}, {});
  world.clipboard.Copy(u"the user's");
  world.TypeAndRun(u"rep ");
  EXPECT_EQ(world.edit.pastes, 0);
  EXPECT_EQ(U8(world.edit.text), " ");
  EXPECT_EQ(U8(world.clipboard.Text()), "the user's");
  // Counted all the same.
  EXPECT_EQ(world.driver.Stats().CharsTotal, 10u);
}

TEST(SelectBackupFormats, SkipsFormatsTheSystemMakesAndHandlesOfUnknownMeaning) {
  const uint32_t custom = 0xC123;
  EXPECT_EQ(SelectBackupFormats({cfUnicodeText, cfLocale, cfText, cfOemText, custom}),
            (std::vector<uint32_t>{cfUnicodeText, cfLocale, custom}));
  EXPECT_EQ(SelectBackupFormats({cfText, cfUnicodeText}), (std::vector<uint32_t>{cfText}));
  EXPECT_EQ(SelectBackupFormats({cfDib, cfBitmap, cfDibV5, cfPalette}), (std::vector<uint32_t>{cfDib, cfPalette}));
  EXPECT_EQ(SelectBackupFormats({cfEnhMetafile, cfMetafilePict}), (std::vector<uint32_t>{cfEnhMetafile}));
  EXPECT_EQ(SelectBackupFormats({cfOwnerDisplay, 0x200, 0x2FF, 0x300, 0x3FF, 0x400}),
            (std::vector<uint32_t>{0x400}));
  EXPECT_EQ(ClipboardFormatKind(cfBitmap), TClipboardKind::Bitmap);
  EXPECT_EQ(ClipboardFormatKind(cfPalette), TClipboardKind::Palette);
  EXPECT_EQ(ClipboardFormatKind(cfEnhMetafile), TClipboardKind::EnhMetafile);
  EXPECT_EQ(ClipboardFormatKind(cfMetafilePict), TClipboardKind::MetafilePict);
  EXPECT_EQ(ClipboardFormatKind(cfDib), TClipboardKind::Memory);
}

TEST(ClipboardBackup, ASkippedSaveRestoresNothing) {
  FakeClipboard clipboard;
  clipboard.Copy(u"first");
  TClipboardBackup backup;
  ASSERT_TRUE(clipboard.Open());
  backup.Save(clipboard);
  clipboard.Close();
  backup.NoteOwnContent(clipboard.sequence);
  EXPECT_TRUE(backup.RestoreDue(clipboard.sequence));
  EXPECT_FALSE(backup.RestoreDue(clipboard.sequence + 1));
  backup.Invalidate();
  backup.NoteOwnContent(clipboard.sequence);
  EXPECT_FALSE(backup.RestoreDue(clipboard.sequence));
}

}  // namespace
}  // namespace qym::apptest
