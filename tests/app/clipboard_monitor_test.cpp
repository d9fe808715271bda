// The clipboard monitor on a fake clock, the clipboard reader with its
// CF_HTML fragment, and the automatic folders' duplicate and limit rules.
#include "app/clipboard_monitor.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "app/automatic_folders.h"
#include "app/clipboard_fakes.h"
#include "app/clipboard_reader.h"
#include "app/main_file_start.h"
#include "app/paste_fakes.h"
#include "base/text_convert.h"
#include "services/process_folders.h"
#include "services/logger.h"
#include "store/extended_file.h"
#include "store/phrases.h"
#include "store/zip_container.h"
#include "support/temp_folder.h"

namespace qym {
namespace {

using testing_support::TempFolder;

// ------------------------------------------------------------ monitor

// The chain as the system keeps it.
class FakeChain final : public IClipboardChain {
 public:
  bool Join() override {
    ++joins;
    return true;
  }
  void Leave() override { ++leaves; }
  bool HoldsPing() override { return holdsPing; }
  // The ping is counted before the exception is thrown, so a failed attempt shows up in `pings`
  // too.
  bool SendPing() override {
    ++pings;
    if (pingFails) throw std::runtime_error("the clipboard is gone");
    return false;  // the system refuses an item for an unopened clipboard
  }

  int joins = 0, leaves = 0, pings = 0;
  bool holdsPing = false;
  bool pingFails = false;
};

// `monitor` is declared last because its constructor is given the chain, the timers and the log,
// which must exist by then, and it is destroyed before them. Its callback captures `this`, so a
// world has to stay where it was built.
struct MonitorWorld {
  MonitorWorld() : monitor(chain, timers, log, [this] { ++processed; }, [](int) { return std::u16string(u"no memory"); }) {}
  FakeChain chain;
  apptest::FakeClipboardTimers timers;
  TMainLog log{Logger()};
  int processed = 0;
  TClipboardMonitor monitor;
};

TEST(ClipboardMonitor, FiveMinutesWithoutAChangeRejoinTheChainAfter301Seconds) {
  MonitorWorld w;
  w.monitor.JoinClipboardChain();
  ASSERT_EQ(w.chain.joins, 1);
  // Advance also fires a timer that falls due exactly at the end of the step, so these round
  // figures test the boundary itself. Half of the five minutes is enough for Quiet, but not for a
  // ping.
  w.timers.Advance(w.monitor, 150000);
  EXPECT_TRUE(w.monitor.Quiet());
  EXPECT_EQ(w.chain.pings, 0);
  w.timers.Advance(w.monitor, 150000);
  EXPECT_EQ(w.chain.pings, 1) << "the ping after 300 s";
  EXPECT_TRUE(w.monitor.PingSent());
  // The clock now stands at 300,999 ms, one short of the second that the ping has to be answered
  // in.
  w.timers.Advance(w.monitor, 999);
  EXPECT_EQ(w.chain.joins, 1);
  w.timers.Advance(w.monitor, 1);
  EXPECT_EQ(w.chain.leaves, 1);
  EXPECT_EQ(w.chain.joins, 2) << "joined again at 301 s";
  EXPECT_TRUE(w.monitor.Joined());
  EXPECT_EQ(w.processed, 0);
}

// Times in this test count from the join at 0: the change comes at 200,000 ms, its content is
// processed at 200,050 ms, the ping is due at 500,000 ms and a new join would be due at 501,000
// ms.
TEST(ClipboardMonitor, AChangeRestartsTheCountAndAnAnsweredPingKeepsTheChain) {
  MonitorWorld w;
  w.monitor.JoinClipboardChain();
  w.timers.Advance(w.monitor, 200000);
  w.monitor.ClipboardChanged();
  w.timers.Advance(w.monitor, 50);
  EXPECT_EQ(w.processed, 1) << "the content 50 ms after the change";
  // This moves the clock from 200,050 to 500,999 ms, the last millisecond before the chain would
  // be joined again. Had the change not restarted the count, the second join would have come at
  // 301,000 ms.
  w.timers.Advance(w.monitor, 300950 - 1);
  EXPECT_EQ(w.chain.joins, 1) << "301 s after the change, not after the join";
  EXPECT_EQ(w.chain.pings, 1);
  // The ping is answered (the system took it): the chain is alive.
  w.chain.holdsPing = true;
  // With HoldsPing true, this change is taken as the answer to the ping. It cancels the pending
  // rejoin, and the 2,000 ms that follow run well past 501,000 ms without one.
  w.monitor.ClipboardChanged();
  w.timers.Advance(w.monitor, 2000);
  EXPECT_EQ(w.chain.joins, 1);
  EXPECT_EQ(w.processed, 1) << "the program's own ping never reaches the history";
  w.timers.Advance(w.monitor, 1);
  w.chain.holdsPing = false;
  // A change of the chain counts as a sign of life too.
  w.monitor.ChainChanged();
  EXPECT_FALSE(w.monitor.Quiet());
  EXPECT_FALSE(w.monitor.PingSent());
}

TEST(ClipboardMonitor, AFailedPingJoinsAgainAtOnceAndLeavingStopsEverything) {
  MonitorWorld w;
  w.monitor.JoinClipboardChain();
  w.chain.pingFails = true;
  // SendPing throws at 300,000 ms, and the second join happens within the same step, without the
  // extra second that an unanswered ping is given.
  w.timers.Advance(w.monitor, 300000);
  EXPECT_EQ(w.chain.pings, 1);
  EXPECT_EQ(w.chain.joins, 2);
  w.monitor.LeaveClipboardChain();
  // `due` holds only running timers, so an empty map means that leaving stopped both the count and
  // any processing still waiting.
  EXPECT_TRUE(w.timers.due.empty());
  // A change reported after leaving must not start a timer again: ten minutes later nothing has
  // been processed and the chain has not been joined.
  w.monitor.ClipboardChanged();
  w.timers.Advance(w.monitor, 600000);
  EXPECT_EQ(w.processed, 0);
  EXPECT_EQ(w.chain.joins, 2);
}

// ------------------------------------------------------------- reader

// CF_HTML as a browser puts it: the description with byte offsets, then
// the document in UTF-8.
std::string BrowserHtml(const std::string& fragment) {
  const std::string before = "<html><body>\r\n<!--StartFragment-->";
  const std::string after = "<!--EndFragment-->\r\n</body>\r\n</html>";
  // The zeros stand in for the numbers, each eight digits wide, so this header is exactly as long
  // as the finished one. Its 97 bytes are therefore StartHTML, known before any number is written.
  // Changing the header's text below means changing it here too.
  const std::string headerShape =
      "Version:0.9\r\nStartHTML:00000000\r\nEndHTML:00000000\r\nStartFragment:00000000\r\nEndFragment:00000000\r\n";
  // Pads to eight digits, as in 97 to "00000097". The number must not have more than eight,
  // because the subtraction is unsigned and would wrap to a huge count.
  auto eight = [](size_t n) {
    std::string s = std::to_string(n);
    return std::string(8 - s.size(), '0') + s;
  };
  const size_t startHtml = headerShape.size();
  // `before` ends with the start mark, so the offset points just behind it: 97 + 34 = 131. A
  // fragment of 14 bytes then ends at 145, where the end mark begins.
  const size_t startFragment = startHtml + before.size();
  const size_t endFragment = startFragment + fragment.size();
  const size_t endHtml = endFragment + after.size();
  return "Version:0.9\r\nStartHTML:" + eight(startHtml) + "\r\nEndHTML:" + eight(endHtml) + "\r\nStartFragment:" +
         eight(startFragment) + "\r\nEndFragment:" + eight(endFragment) + "\r\n" + before + fragment + after;
}

TEST(ClipboardHtml, TheFragmentOfACopiedWebPageIsUtf8) {
  const std::u16string fragment = u"<p>Gr\u00FC\u00DFe aus <b>K\u00F6ln</b> \u65E5\u672C</p>";
  // The added zero byte ends the data as a C string would, and it must not appear in the fragment
  // that is read.
  const std::string data = BrowserHtml(WideStringToUTF8(fragment)) + std::string(1, '\0');
  EXPECT_EQ(ReadHtmlFragment(data), fragment);
  // Without the marks the header's offsets tell the fragment.
  std::string unmarked = BrowserHtml(WideStringToUTF8(fragment));
  for (const char* mark : {"<!--StartFragment-->", "<!--EndFragment-->"}) {
    const size_t at = unmarked.find(mark);
    // Each mark is overwritten with as many spaces as it has characters. Removing it instead would
    // shift the text behind it and make the header's offsets wrong.
    unmarked.replace(at, std::string(mark).size(), std::string(std::string(mark).size(), ' '));
  }
  EXPECT_EQ(ReadHtmlFragment(unmarked), fragment);
  // The word processor's HTML keeps its document head (the styles).
  const std::string word =
      "Version:1.0\r\n<html xmlns:o=\"urn\"><head><meta name=ProgId content=Word.Document></head><body>"
      "<!--StartFragment--><p class=MsoNormal>Gr\xC3\xBC\xC3\x9F" "e</p><!--EndFragment--></body></html>";
  // This sample has no offsets, so the marks alone decide. Everything from the html tag up to the
  // end mark is kept except the start mark itself, and the closing tags behind the end mark are
  // dropped.
  EXPECT_EQ(ReadHtmlFragment(word),
            u"<html xmlns:o=\"urn\"><head><meta name=ProgId content=Word.Document></head><body>"
            u"<p class=MsoNormal>Gr\u00FC\u00DFe</p>");
}

TEST(ClipboardReader, TextRtfAndHtmlAreReadAndPlainOnlyTakesTheTextAlone) {
  apptest::FakeClipboard clipboard;
  const uint32_t rtf = clipboard.Registered(u"Rich Text Format");
  const uint32_t html = clipboard.Registered(u"HTML Format");
  clipboard.Copy(u"Gr\u00FC\u00DFe");
  clipboard.Write({rtf, TClipboardKind::Memory, std::string("{\\rtf1 Gr\\'fc\\'dfe}") + '\0'});
  // The literal is split before the "e" because a hex escape takes in every hex digit that follows
  // it: "\x9Fe" would be read as one oversized character.
  clipboard.Write({html, TClipboardKind::Memory, BrowserHtml("<b>Gr\xC3\xBC\xC3\x9F" "e</b>")});
  TClipboardReadOptions options;
  options.RtfFormat = rtf;
  options.HtmlFormat = html;
  // The same object serves all the reads below, so the second one also shows that the RTF and HTML
  // left from the first are cleared.
  TClipboardContent content;
  std::string error;
  ASSERT_TRUE(ReadClipboard(clipboard, options, content, error));
  EXPECT_EQ(content.Text, u"Gr\u00FC\u00DFe");
  EXPECT_EQ(content.Rtf, u"{\\rtf1 Gr\\'fc\\'dfe}");
  EXPECT_EQ(content.Html, u"<b>Gr\u00FC\u00DFe</b>");
  EXPECT_FALSE(clipboard.open) << "closed again";
  // The two formats are still on the clipboard and still named in the options; this switch alone
  // keeps them from being read.
  options.WantRich = false;
  ASSERT_TRUE(ReadClipboard(clipboard, options, content, error));
  EXPECT_EQ(content.Text, u"Gr\u00FC\u00DFe");
  EXPECT_TRUE(content.Rtf.empty());
  EXPECT_TRUE(content.Html.empty());
  // Held open by another window: nothing is read.
  clipboard.heldByOther = true;
  EXPECT_FALSE(ReadClipboard(clipboard, options, content, error));
}

// What a password manager copies carries a mark that it must never be
// recorded: nothing of it is read. "CanIncludeInClipboardHistory" keeps
// it out only with the value 0.
TEST(ClipboardReader, ContentMarkedNotToBeRecordedIsNotRead) {
  apptest::FakeClipboard clipboard;
  TClipboardReadOptions options;
  const uint32_t exclude = clipboard.Registered(u"ExcludeClipboardContentFromMonitorProcessing");
  const uint32_t ignore = clipboard.Registered(u"Clipboard Viewer Ignore");
  options.PrivateFormats = {exclude, ignore};
  options.HistoryFormat = clipboard.Registered(u"CanIncludeInClipboardHistory");
  // The length of `one` is given because the constructor would otherwise stop at the first zero
  // byte and keep a single byte. The four bytes are the number 1 with its lowest byte first.
  const std::string zero(4, '\0'), one("\x01\0\0\0", 4);
  // A `mark` of 0 stands for no mark at all, and nothing is written for it. The first two marks
  // have an empty value because their presence is enough, while the history format is judged by
  // its number.
  struct Case {
    const char* name;
    uint32_t mark;
    std::string value;
    bool taken;
  } cases[] = {{"exclude from monitors", exclude, "", false},
               {"viewer ignore", ignore, "", false},
               {"not in the history", options.HistoryFormat, zero, false},
               {"allowed in the history", options.HistoryFormat, one, true},
               {"no mark", 0, "", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clipboard.Copy(u"s3cr3t");
    if (c.mark) clipboard.Write({c.mark, TClipboardKind::Memory, c.value});
    TClipboardContent content;
    std::string error;
    // Marked content is not a failed read: the call still returns true, and `Private` tells the
    // caller why the text is empty.
    ASSERT_TRUE(ReadClipboard(clipboard, options, content, error));
    EXPECT_EQ(content.Private, !c.taken);
    EXPECT_EQ(content.Text, c.taken ? u"s3cr3t" : u"");
    EXPECT_FALSE(clipboard.open) << "closed again";
  }
}

TEST(ClipboardReader, APictureIsReadOnlyWhenAskedForAndBecomesABmpFile) {
  apptest::FakeClipboard clipboard;
  std::string dib(40, '\0');
  // The first field of a bitmap header is its own size, 40 bytes. The 16 bytes added next serve as
  // the pixels, which makes 56 bytes in all.
  dib[0] = 40;
  dib += std::string(16, '\x7F');
  clipboard.Empty();
  clipboard.Write({cfBitmap, TClipboardKind::Bitmap, dib});
  TClipboardReadOptions options;
  TClipboardContent content;
  std::string error;
  ASSERT_TRUE(ReadClipboard(clipboard, options, content, error));
  // The read succeeds although nothing was taken, so a caller has to ask Empty() and cannot rely
  // on the return value.
  EXPECT_TRUE(content.Empty()) << "the clipboard history takes no pictures";
  options.WantPicture = true;
  ASSERT_TRUE(ReadClipboard(clipboard, options, content, error));
  EXPECT_EQ(content.PictureExt, u".bmp");
  // A BMP file puts a file header of 14 bytes in front of the bitmap, so 56 bytes become 70.
  ASSERT_EQ(content.Picture.size(), 14 + dib.size());
  EXPECT_EQ(content.Picture.substr(0, 2), "BM");
  // The file header stores the start of the pixels at byte 10: 14 + 40 = 54. The value fits in one
  // byte, so comparing the lowest one is enough.
  EXPECT_EQ(uint8_t(content.Picture[10]), 54) << "the pixels follow the two headers";
}

// ---------------------------------------------------- automatic folders

class AutomaticFoldersTest : public ::testing::Test {
 protected:
  // `folders` is constructed before there is a main file and is given one at the end of the body.
  // Its message callback answers with "text " and the number, so a test can recognise which
  // message was asked for.
  AutomaticFoldersTest()
      : folders(editor, [](int n) { return u"text " + Widen(std::to_string(n)); }, u"alice", [this] { ++sounds; }) {
    // The store settings, the container and the documents folder are shared by the whole process.
    // They are set before the main file is created and put back in the destructor, so that one
    // test does not affect the next.
    ResetStoreSettings();
    StoreEnvironment().Container = &ZipPhraseContainer();
    DocumentsDir() = dir.Path();
    main = std::make_unique<TQymMainFile>(nullptr, nullptr, nullptr, nullptr, TUserIdentity{u"alice", u"", u""});
    main->SetSource(dir.File(u"phrases.qyb"), u"", lkLocal, u"");
    ApplyListSettings(*main, TListSettings{true, true, true, true});
    folders.SetMainFile(main.get());
  }
  ~AutomaticFoldersTest() override {
    // The main file goes first, while the documents folder and store settings it was created under
    // are still in place.
    main.reset();
    DocumentsDir().clear();
    ResetStoreSettings();
  }
  // Lists the children from first to last. An entry that is not a phrase appears as its
  // description in angle brackets, so an unexpected folder makes a comparison fail instead of
  // being cast to a phrase.
  static std::vector<std::u16string> Texts(const TCustomQymFolder& list) {
    std::vector<std::u16string> texts;
    for (const TCustomQymData* c = list.FirstChild(); c; c = c->Next())
      texts.push_back(c->IsPhrase() ? static_cast<const TQymPhrase*>(c)->Text() : u"<" + c->Description() + u">");
    return texts;
  }
  static TClipboardContent Copied(std::u16string text, std::u16string html = {}, std::u16string rtf = {}) {
    TClipboardContent c;
    c.Text = std::move(text);
    c.Html = std::move(html);
    c.Rtf = std::move(rtf);
    return c;
  }

  TempFolder dir;
  int sounds = 0;
  // The settings the editor and the options change while the program runs.
  TEditorSettings editor;
  TAutomaticFolders folders;
  std::unique_ptr<TQymMainFile> main;
};

TEST_F(AutomaticFoldersTest, TheClipboardHistoryTakesEachContentOnceNewestFirst) {
  TExtendedFile& list = *main->ClipboardList();
  const struct {
    TClipboardContent content;
    bool added;
  } steps[] = {
      {Copied(u"alpha"), true},
      {Copied(u"alpha"), false},                       // the same text again
      {Copied(u"Alpha"), true},                        // letter case counts
      {Copied(u"beta", u"<b>beta</b>"), true},
      {Copied(u"other text", u"<b>beta</b>"), false},  // the same HTML
      {Copied(u"", u"", u"{\\rtf1 x}"), true},
      {Copied(u"gamma", u"", u"{\\rtf1 x}"), false},    // the same RTF
      {Copied(u""), false},                            // nothing (a picture alone reads as nothing)
  };
  // The steps build on each other in one list, so their order matters: a refused row is refused
  // because of an entry that an earlier row added. One matching format is enough, as "other text"
  // shows with HTML that is already there.
  for (const auto& step : steps) EXPECT_EQ(folders.AddClipboardContent(step.content), step.added) << Narrow(step.content.Text);
  EXPECT_EQ(Texts(list), (std::vector<std::u16string>{u"", u"beta", u"Alpha", u"alpha"}));
  EXPECT_EQ(list.FirstChild()->Description(), u"text 1002") << "formatted text without plain text";
  EXPECT_EQ(list.FirstChild()->Permissions().Owner(), u"alice");
}

// A copy too large for the history's file to be loaded again (its text
// would take more than a phrase file holds of one value, or beside the
// copies already kept more than a phrase file holds) is not taken, and no
// entry is made for it.
TEST_F(AutomaticFoldersTest, ACopyTooLargeForThePhraseFileIsNotTaken) {
  TExtendedFile& list = *main->ClipboardList();
  ASSERT_TRUE(folders.AddClipboardContent(Copied(u"before")));
  // The size in the file decides, not the number of characters. This character takes three bytes
  // in UTF-8, so 35 Mi of them need 105 MB, while the 40 Mi plain letters below are accepted.
  EXPECT_FALSE(folders.AddClipboardContent(Copied(std::u16string(size_t(35) << 20, u'\u4E16'))));
  EXPECT_EQ(Texts(list), (std::vector<std::u16string>{u"before"}));
  // 80 MB of the 128 a file holds, then 60 MB more.
  const std::u16string first(size_t(40) << 20, u'a');
  ASSERT_TRUE(folders.AddClipboardContent(Copied(first)));
  // This copy is smaller than the one just accepted, so it is refused only because of what the
  // list already holds.
  EXPECT_FALSE(folders.AddClipboardContent(Copied(std::u16string(size_t(30) << 20, u'b'))));
  const std::vector<std::u16string> texts = Texts(list);
  EXPECT_EQ(texts.size(), 2u) << "no entry without its content";
  // The size is tested again because the expectation above does not end the test, and indexing a
  // shorter list would be undefined. Comparing inside EXPECT_TRUE also keeps a failure from
  // printing millions of characters.
  EXPECT_TRUE(texts.size() == 2 && texts[0] == first && texts[1] == u"before");
}

TEST_F(AutomaticFoldersTest, TheListKeepsItsLimitByDroppingTheOldest) {
  TExtendedFile& list = *main->ClipboardList();
  ASSERT_EQ(list.MaxCount(), 20);
  // Each copy goes to the top, so after 25 of them the five oldest, "copy 1" to "copy 5", have
  // been dropped from the end.
  for (int i = 1; i <= 25; ++i) ASSERT_TRUE(folders.AddClipboardContent(Copied(u"copy " + Widen(std::to_string(i)))));
  const std::vector<std::u16string> texts = Texts(list);
  ASSERT_EQ(texts.size(), 20u);
  EXPECT_EQ(texts.front(), u"copy 25");
  EXPECT_EQ(texts.back(), u"copy 6");
  // A dropped text may come again.
  EXPECT_TRUE(folders.AddClipboardContent(Copied(u"copy 1")));
  // The returning "copy 1" counts as new and takes the top place, which pushes out "copy 6".
  EXPECT_EQ(Texts(list).back(), u"copy 7");
}

TEST_F(AutomaticFoldersTest, FiltersAndDescriptionsFollowTheSettings) {
  TExtendedFile& list = *main->ClipboardList();
  editor.PlainOnly = true;
  editor.TrimSpaces = true;
  // The limit counts characters after the line break has become two spaces: "line one" has 8, the
  // spaces make 10, and "li" fills the 12. The stored text keeps its line break and its full
  // length.
  editor.MaxDescLength = 12;
  ASSERT_TRUE(folders.AddClipboardContent(Copied(u"  line one\r\nline two  ", u"<p>x</p>", u"{\\rtf1 x}")));
  const auto& phrase = static_cast<const TQymPhrase&>(*list.FirstChild());
  EXPECT_EQ(phrase.Text(), u"line one\r\nline two");
  EXPECT_TRUE(phrase.Html().empty());
  EXPECT_EQ(phrase.GetRtf(), u"");
  EXPECT_EQ(phrase.Description(), u"line one  li");
  // A switched-off history takes nothing.
  main->SetListEnabled(elClipboard, false);
  EXPECT_FALSE(folders.AddClipboardContent(Copied(u"later")));
}

// "Save without text formatting" and "Trim spaces" switched in the editor
// while the program runs take effect at the next copy, either way.
TEST_F(AutomaticFoldersTest, SwitchesChangedWhileTheProgramRunsTakeEffectAtTheNextCopy) {
  TExtendedFile& list = *main->ClipboardList();
  // `editor` is changed after `folders` was constructed with it, so these rows fail if the
  // settings are copied once at the start. The two switches are also independent: "four" is
  // trimmed and still keeps its HTML.
  const struct {
    bool plainOnly, trimSpaces;
    std::u16string copied, text;
    bool keepsHtml;
  } steps[] = {
      {false, false, u"  one  ", u"  one  ", true},
      {true, false, u"  two  ", u"  two  ", false},
      {true, true, u"  three  ", u"three", false},
      {false, true, u"  four  ", u"four", true},
      {false, false, u"  five  ", u"  five  ", true},
  };
  for (const auto& step : steps) {
    editor.PlainOnly = step.plainOnly;
    editor.TrimSpaces = step.trimSpaces;
    ASSERT_TRUE(folders.AddClipboardContent(Copied(step.copied, u"<b>" + step.copied + u"</b>"))) << Narrow(step.copied);
    const auto& entry = static_cast<const TQymPhrase&>(*list.FirstChild());
    EXPECT_EQ(entry.Text(), step.text);
    EXPECT_EQ(entry.Html().empty(), !step.keepsHtml) << Narrow(step.copied);
  }
}

// "SaveMeta" switched off: the pictures kept beside formatted text go,
// in folders too; a picture phrase, the text, RTF, HTML and an embedded
// document stay.
TEST_F(AutomaticFoldersTest, DroppingThePicturesBesideRtfKeepsEverythingElse) {
  const std::string picture = "BM picture bytes", document = "document bytes";
  // Appends a phrase behind the parent's last child and returns it, so the same helper fills both
  // the main file and the inner folder.
  auto add = [&](TCustomQymFolder* parent, const char16_t* name) {
    return static_cast<TQymPhrase*>(parent->InsertNew(parent->LastChild(), ikPhrase, name, u"alice"));
  };
  TQymPhrase* rich = add(main.get(), u"Rich");
  ASSERT_TRUE(rich->SetContentFromStreams(u"bold", u"{\\rtf1 \\b bold}", u"<b>bold</b>", &picture, nullptr, u".wmf", u""));
  auto* folder = static_cast<TQymFolder*>(main->InsertNew(main->LastChild(), ikFolder, u"Inner", u"alice"));
  TQymPhrase* inner = add(folder, u"Inner rich");
  // This phrase carries an embedded document as well as the picture, which shows that only the
  // picture is dropped. A null pointer in the other calls means that there is no such part.
  ASSERT_TRUE(inner->SetContentFromStreams(u"it", u"{\\rtf1 \\i it}", u"", &picture, &document, u".wmf", u""));
  TQymPhrase* plainPicture = add(main.get(), u"Logo");
  ASSERT_TRUE(plainPicture->SetContentFromStreams(u"", u"", u"", &picture, nullptr, u".bmp", u"logo.bmp"));
  ASSERT_TRUE(rich->HasImage() && inner->HasImage() && plainPicture->HasImage());
  // The result counts the phrases that lost a picture: `rich` at the top level and `inner` inside
  // the folder, but not `plainPicture`.
  EXPECT_EQ(DropPicturesBesideRtf(*main), 2);
  EXPECT_FALSE(rich->HasImage());
  EXPECT_EQ(rich->Text(), u"bold");
  EXPECT_EQ(rich->GetRtf(), u"{\\rtf1 \\b bold}");
  EXPECT_EQ(rich->Html(), u"<b>bold</b>");
  EXPECT_FALSE(inner->HasImage());
  EXPECT_EQ(inner->GetRtf(), u"{\\rtf1 \\i it}");
  EXPECT_EQ(inner->OleBytes(), document);
  EXPECT_TRUE(plainPicture->HasImage()) << "a picture phrase has no RTF: its picture is its content";
  EXPECT_EQ(DropPicturesBesideRtf(*main), 0) << "nothing left to drop";
}

TEST_F(AutomaticFoldersTest, AnOutputPhraseIsCopiedToTheTopOfTheLastUsedListWithoutItsTriggers) {
  auto* phrase = static_cast<TQymPhrase*>(main->InsertNew(nullptr, ikPhrase, u"Greeting", u"bob"));
  ASSERT_NE(phrase, nullptr);
  phrase->SetContentFromStreams(u"Hello, Gr\u00FC\u00DFe", {}, {}, nullptr, nullptr, {}, {});
  phrase->SetAutotext(u"qhi");
  phrase->SetShortcut(0x4551);
  auto* other = static_cast<TQymPhrase*>(main->InsertNew(phrase, ikPhrase, u"Other", u"bob"));
  other->SetContentFromStreams(u"Other text", {}, {}, nullptr, nullptr, {}, {});
  EXPECT_TRUE(folders.AddLastUsedPhrase(phrase));
  EXPECT_TRUE(folders.AddLastUsedPhrase(other));
  // The refused phrase is not moved up either: the list checked below still has "Other text"
  // first.
  EXPECT_FALSE(folders.AddLastUsedPhrase(phrase)) << "already in the list";
  // The last item is the phrase handed over last, even though that call was refused and `other`
  // was the last one to get an entry.
  EXPECT_EQ(folders.LastAddedItem(), phrase);
  TExtendedFile& list = *main->LastUsedList();
  EXPECT_EQ(Texts(list), (std::vector<std::u16string>{u"Other text", u"Hello, Gr\u00FC\u00DFe"}));
  // New copies go to the top, so the copy of the first phrase is now the last child.
  const auto& copy = static_cast<const TQymPhrase&>(*list.LastChild());
  EXPECT_EQ(copy.Description(), u"Greeting");
  EXPECT_EQ(copy.Autotext(), u"");
  EXPECT_EQ(copy.Shortcut(), 0);
  EXPECT_EQ(phrase->Autotext(), u"qhi") << "the original keeps its triggers";
}

TEST_F(AutomaticFoldersTest, CorrectionsAndLearnedTextGoIntoTheirListsOnce) {
  // The first argument is the right text and is stored without its outer spaces. From the second,
  // only the last word "teh" is kept, as the autotext that triggers the correction.
  EXPECT_TRUE(folders.AddCorrection(u" the ", u"I saw teh  "));
  EXPECT_FALSE(folders.AddCorrection(u" the ", u"teh")) << "the same text is not taken twice";
  // A correction with nothing to put in place of the typed text is refused.
  EXPECT_FALSE(folders.AddCorrection(u"", u"x"));
  TExtendedFile& corrections = *main->AutocorrectList();
  ASSERT_EQ(corrections.ChildCount(), 1);
  const auto& correction = static_cast<const TQymPhrase&>(*corrections.FirstChild());
  EXPECT_EQ(correction.Text(), u"the");
  EXPECT_EQ(correction.Autotext(), u"teh");
  // Three corrections were offered and one was taken, so a refused one makes no sound. The check
  // stands before the learned phrases and says nothing about them.
  EXPECT_EQ(sounds, 1);
  EXPECT_EQ(corrections.MaxCount(), 9999);
  EXPECT_TRUE(folders.AddLearnedPhrase(u"The quick brown fox"));
  EXPECT_FALSE(folders.AddLearnedPhrase(u"The quick brown fox"));
  EXPECT_EQ(Texts(*main->AutoLearnList()), (std::vector<std::u16string>{u"The quick brown fox"}));
}

TEST_F(AutomaticFoldersTest, ANewListGetsTheOptionsOfAnAutomaticFolder) {
  for (int kind = 0; kind < kExtendedListCount; ++kind) {
    TExtendedFile& list = *main->List(kind);
    // SetUpNewList is static and works on the list alone, so a list can be set up without a
    // TAutomaticFolders object. The kind makes one difference among the options checked here: the
    // autocorrect list is kept out of the popup.
    TAutomaticFolders::SetUpNewList(kind, list);
    EXPECT_TRUE(list.InheritAutotextOptions());
    EXPECT_TRUE(list.InheritSubs());
    EXPECT_TRUE(list.InheritApps());
    EXPECT_TRUE(list.InheritSubApps());
    EXPECT_EQ(list.ShowInPopup(), kind != elAutocorrect);
    EXPECT_TRUE(list.Replace());
    EXPECT_FALSE(list.AutoPaste());
    EXPECT_FALSE(list.RemChar());
    EXPECT_EQ(list.AutoModeLeft(), 2);
    EXPECT_EQ(list.AutoModeRight(), 2);
  }
}

}  // namespace
}  // namespace qym
