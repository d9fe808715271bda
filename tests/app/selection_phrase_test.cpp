// A new phrase from the selection of another program, with the program
// and the system faked: the copy and its waits, the user's clipboard put
// back, the hook resumed before anything asks the user and on every early
// exit, the new-phrase dialog's request and what its answers make, the
// phrase saved with its file.
#include "app/selection_phrase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "support/typing_fakes.h"
#include "base/text_convert.h"
#include "services/logger.h"
#include "services/message_dialogs.h"
#include "services/process_folders.h"
#include "store/main_file.h"
#include "store/phrases.h"
#include "store/store_environment.h"
#include "store/zip_container.h"
#include "support/temp_folder.h"

namespace qym {
namespace {

using apptest::RecordingHook;
using testing_support::TempFolder;

// Any value would do: the fake host only compares it, and no window stands behind it.
constexpr WindowHandle kNotepad = 0x4711;

// A main file without its collaborators, for the user alice. The flag can make it read-only but
// cannot lift a read-only state the base class reports.
class TestMainFile : public TQymMainFile {
 public:
  TestMainFile() : TQymMainFile(nullptr, nullptr, nullptr, nullptr, TUserIdentity{u"alice", u"", u""}) {}
  bool IsReadOnly() const override { return readOnly || TQymMainFile::IsReadOnly(); }
  bool readOnly = false;
};

// The program around the command: it records what it was asked to do in
// order, and the target copies `selected` when Ctrl+C reaches it.
class FakeHost final : public ISelectionPhraseHost {
 public:
  explicit FakeHost(RecordingHook& hook) : hook_(hook) {}

  bool ProgramBusy() override { return busy; }
  WindowHandle ActivateTarget() override {
    Note("activate");
    return kNotepad;
  }
  // Noted only when a modal window is open, so the step lists of ordinary runs do not show that
  // the question was asked.
  bool BringModalWindowToFront() override {
    if (modalOpen) Note("modal to front");
    return modalOpen;
  }
  std::u16string ProgramFileOf(WindowHandle window) override {
    return window == kNotepad ? u"C:\\windows\\system32\\notepad.exe" : u"";
  }
  // Adds up the time asked for without sleeping, so the tests can check the waits exactly and
  // still run at once. `onWait` runs inside the wait, which lets a test call the command again in
  // the middle of a copy.
  void Wait(int ms) override {
    waited += ms;
    if (onWait) onWait();
  }
  uint32_t ClipboardSequence() override { return sequence; }
  void SaveClipboard() override { Note("save clipboard"); }
  void RestoreClipboard() override { Note("restore clipboard"); }
  // The raised sequence number is how the command learns that the copy arrived. With nothing
  // selected it stays at 7, as with a program that ignores Ctrl+C, and the command has to wait its
  // full time.
  void PressCopyKeys(WindowHandle target) override {
    Note(target == kNotepad ? "ctrl+c" : "ctrl+c elsewhere");
    if (!selected.Empty()) ++sequence;
  }
  void ReadSelection(TSelection& selection) override {
    Note("read");
    selection = selected;
  }
  void TellNothingSelected() override { Note("nothing selected"); }
  bool BringNewPhraseDialogToFront() override {
    if (dialogShown) Note("dialog to front");
    return dialogShown;
  }
  TNewPhraseAnswer AskNewPhrase(const TNewPhraseRequest& r) override {
    Note("dialog");
    request = r;
    return answer;
  }
  void ShowNewPhrase(TQymPhrase& phrase) override {
    Note("show");
    // Kept as a pointer so that a test can check that the very phrase in the file was shown, not a
    // copy of it.
    shown = &phrase;
  }
  void OpenEditorAt(TQymPhrase&) override { Note("editor"); }
  void BringToFront(WindowHandle window) override { Note(window == kNotepad ? "target to front" : "other to front"); }
  std::u16string UserName() override { return u"alice"; }
  // Puts the number into the text, so a test can tell which language text was asked for without a
  // language library.
  std::u16string Text(int number) override { return u"Text " + Widen(std::to_string(number)); }

  // What happened, each step marked "(held)" while the hook held the keys.
  void Note(const std::string& step) {
    // The last message to the hook decides: a suspension with 1 that nothing has followed means
    // the keys are still held. Without any message they are not.
    const bool held = !hook_.posts.empty() && hook_.posts.back() == std::pair<unsigned, uintptr_t>{HM_Suspend, 1};
    steps.push_back(step + (held ? " (held)" : ""));
  }

  RecordingHook& hook_;
  bool busy = false, modalOpen = false, dialogShown = false;
  TSelection selected;
  TNewPhraseAnswer answer;
  TNewPhraseRequest request;
  uint32_t sequence = 7;
  int waited = 0;
  std::function<void()> onWait;
  TQymPhrase* shown = nullptr;
  std::vector<std::string> steps;
};

TSelection Text(std::u16string text) {
  TSelection s;
  s.Content.Text = std::move(text);
  return s;
}

// A main phrase file in a folder of its own with the command around it.
class World {
 public:
  // The store environment, the documents folder and the dialog flags are global and outlast this
  // object, so they are set here for each test and put back in the destructor.
  World() : log(logger), host(hook), command(host, settings, log) {
    ResetStoreSettings();
    StoreEnvironment().Container = &ZipPhraseContainer();
    DocumentsDir() = dir.Path();
    main = std::make_unique<TestMainFile>();
    main->SetSource(dir.File(u"phrases.qyb"), u"", lkLocal, u"");
    // Flag 0 turns the new-phrase dialog on; with false the phrase is made without asking.
    DialogFlags()[0] = true;
    host.answer.Result = kResultOk;
  }
  ~World() {
    // The file goes first, while the folder and the store settings it was made with still stand.
    // Left to the member's own destruction, it would end only after they were reset.
    main.reset();
    DocumentsDir().clear();
    ResetStoreSettings();
    DialogFlags()[0] = true;
  }
  // Runs the command as its callers do: the hook suspended around it.
  void RunCommand(TCustomQymData* container) {
    // The suspension posts 1 when it begins and 0 when it ends. The command gets its address to
    // end it before asking the user; if it returns early, the end of this scope does it. Either
    // way 0 is posted once.
    THookSuspension suspension(hook);
    command.NewPhraseFromSelection(container, &suspension);
  }
  // The phrases of the file as it was saved, read by another main file.
  std::vector<std::u16string> SavedTexts() {
    // A second object has to load the file from disk, so the result shows what was really saved
    // and not what `main` holds in memory. Each text reads description=text|autotext, as in "Kind
    // regards=...|kr".
    TestMainFile saved;
    saved.SetSource(dir.File(u"phrases.qyb"), u"", lkLocal, u"");
    std::vector<std::u16string> texts;
    for (const TCustomQymData* c = saved.FirstChild(); c; c = c->Next())
      if (c->IsPhrase())
        texts.push_back(c->Description() + u"=" + static_cast<const TQymPhrase*>(c)->Text() + u"|" +
                        static_cast<const TQymPhrase*>(c)->Autotext());
    return texts;
  }
  // Walks the top level only: phrases inside folders are not listed.
  std::vector<TQymPhrase*> Phrases() {
    std::vector<TQymPhrase*> phrases;
    for (TCustomQymData* c = main->FirstChild(); c; c = c->Next())
      if (c->IsPhrase()) phrases.push_back(static_cast<TQymPhrase*>(c));
    return phrases;
  }

  // The order of the members matters. The command is built from the host, the settings and the
  // log, and the host from the hook, so these are declared before it. The folder comes first and
  // is therefore removed last.
  TempFolder dir;
  TLogger logger;
  TMainLog log;
  RecordingHook hook;
  FakeHost host;
  TEditorSettings settings;
  TSelectionPhrase command;
  std::unique_ptr<TestMainFile> main;
};

// With World as a base the tests use its members directly. Tests that need a fresh world for each
// row build World objects themselves.
class SelectionPhraseTest : public ::testing::Test, public World {};

TEST_F(SelectionPhraseTest, TheSelectedTextBecomesAPhraseThroughTheDialogAndIsSaved) {
  host.selected = Text(u"  Kind regards,\r\nAlice Smith  ");
  host.answer.Description = u"Kind regards";
  host.answer.Autotext = u"kr";
  RunCommand(main.get());
  // The mark "(held)" ends after the clipboard is put back: the dialog, which needs the user's
  // keys, must come after the hook is resumed.
  const std::vector<std::string> expected = {
      "activate (held)", "save clipboard (held)", "ctrl+c (held)", "read (held)", "restore clipboard (held)",
      "dialog",          "show",                  "target to front"};
  EXPECT_EQ(host.steps, expected);
  EXPECT_GE(host.waited, 200) << "the target settles before the copy";
  // The fake copy arrives at once, so the total must stay below the 200 ms of settling plus the
  // full copy wait.
  EXPECT_LT(host.waited, 200 + TSelectionPhrase::kCopyWait) << "no wait beyond the copy's arrival";
  // The dialog proposed the text as the description and offered the
  // program the text came from.
  EXPECT_EQ(host.request.Description, u"Kind regards,  Alice Smith");
  EXPECT_EQ(host.request.Application, u"C:\\windows\\system32\\notepad.exe");
  EXPECT_TRUE(host.request.Formats.PlainText);
  EXPECT_FALSE(host.request.Formats.WebLink);
  EXPECT_EQ(host.request.LastFormat, settings.LastFormat);
  const std::vector<TQymPhrase*> phrases = Phrases();
  ASSERT_EQ(phrases.size(), 1u);
  EXPECT_EQ(host.shown, phrases[0]);
  EXPECT_EQ(phrases[0]->Text(), u"  Kind regards,\r\nAlice Smith  ");
  EXPECT_EQ(phrases[0]->Permissions().Owner(), u"alice");
  EXPECT_EQ(SavedTexts(), std::vector<std::u16string>{u"Kind regards=  Kind regards,\r\nAlice Smith  |kr"});
  // One suspension, ended once.
  EXPECT_EQ(hook.Count(HM_Suspend, 1), 1u);
  // The command ended the suspension before the dialog; its destructor must not post a second end.
  EXPECT_EQ(hook.Count(HM_Suspend, 0), 1u);
}

// Early exits: nothing is copied; the hook's keys go on when the caller's
// suspension ends, which is the only end there is.
TEST_F(SelectionPhraseTest, EveryEarlyExitCopiesNothingAndLeavesTheHookResumedOnce) {
  struct Case {
    const char* name;
    bool busy, readOnly, modal, container;
    std::vector<std::string> steps;
  } cases[] = {
      {"program busy", true, false, false, true, {}},
      {"no phrase file", false, false, false, false, {"activate (held)"}},
      {"a modal window open", false, false, true, true, {"activate (held)", "modal to front (held)"}},
      {"read-only phrase file", false, true, false, true, {"activate (held)"}},
  };
  for (const Case& c : cases) {
    // All rows share one world, so the steps and the hook's messages are cleared to judge each row
    // alone.
    host.steps.clear();
    hook.posts.clear();
    host.busy = c.busy;
    host.modalOpen = c.modal;
    main->readOnly = c.readOnly;
    host.selected = Text(u"selected");
    // A null container stands for having no phrase file open. The command still activates the
    // target before it gives up, unlike when the program is busy.
    RunCommand(c.container ? main.get() : nullptr);
    EXPECT_EQ(host.steps, c.steps) << c.name;
    const std::vector<std::pair<unsigned, uintptr_t>> posts = {{HM_Suspend, 1}, {HM_Suspend, 0}};
    EXPECT_EQ(hook.posts, posts) << c.name;
    EXPECT_TRUE(Phrases().empty()) << c.name;
    EXPECT_FALSE(command.Copying()) << c.name;
  }
}

TEST_F(SelectionPhraseTest, ATargetThatCopiesNothingGetsTheBoxAndTheOldClipboardIsNotTaken) {
  host.selected = {};
  RunCommand(main.get());
  // Neither "read" nor a restore follows the keys: the unchanged sequence number says that the
  // clipboard still holds old content, which must not become a phrase. The box comes without
  // "(held)", so the user can answer it with the keyboard.
  const std::vector<std::string> expected = {"activate (held)", "save clipboard (held)", "ctrl+c (held)",
                                             "nothing selected"};
  EXPECT_EQ(host.steps, expected);
  EXPECT_GE(host.waited, 200 + TSelectionPhrase::kCopyWait) << "the copy had its time";
  EXPECT_TRUE(Phrases().empty());
}

TEST_F(SelectionPhraseTest, AWebAddressIsOfferedAsAWebLinkAndTheChosenFormatIsRemembered) {
  host.selected = Text(u" WWW.Example.com/Page ");
  host.answer.SaveFormat = sfWebLink;
  host.answer.HasSaveChoice = true;
  host.answer.RemChar = true;
  RunCommand(main.get());
  EXPECT_TRUE(host.request.Formats.WebLink);
  EXPECT_TRUE(host.request.Formats.PlainText);
  ASSERT_EQ(Phrases().size(), 1u);
  // The address is trimmed and put in lower case as a whole, path included, before it goes into
  // the link.
  EXPECT_EQ(Phrases()[0]->Text(), u"{#url www.example.com/page}");
  EXPECT_TRUE(Phrases()[0]->RemChar());
  // The chosen format is kept in the settings, which the next request offers as its `LastFormat`.
  EXPECT_EQ(settings.LastFormat, sfWebLink);
}

// Each row gets a new World, as an accepted answer leaves a phrase and may turn the dialog off.
// Cancel comes with "not again" ticked and still leaves the dialog on: the tick counts only
// together with an accepted answer.
TEST(SelectionPhrase, TheAnswerDecidesWhetherAPhraseIsMadeAndWhereTheUserGoesOn) {
  struct Case {
    const char* name;
    int result;
    bool dontShowAgain;
    size_t phrases;
    std::string last;
    bool dialogFlag;
  } cases[] = {
      {"OK", kResultOk, false, 1, "target to front", true},
      {"OK with Ctrl", kResultYes, false, 1, "editor", true},
      {"Cancel", kResultCancel, true, 0, "target to front", true},
      {"OK, not again", kResultOk, true, 1, "target to front", false},
  };
  for (const Case& c : cases) {
    World w;
    w.host.selected = Text(u"some text");
    w.host.answer.Result = c.result;
    w.host.answer.DoNotShowAgain = c.dontShowAgain;
    w.RunCommand(w.main.get());
    EXPECT_EQ(w.Phrases().size(), c.phrases) << c.name;
    EXPECT_EQ(w.host.steps.back(), c.last) << c.name;
    // Read while `w` still lives, since its destructor sets the flag back to true.
    EXPECT_EQ(DialogFlags()[0], c.dialogFlag) << c.name;
  }
}

TEST_F(SelectionPhraseTest, WithoutTheDialogThePhraseTakesEverythingAtOnce) {
  DialogFlags()[0] = false;
  host.selected = Text(u"plain");
  // Without the dialog nobody chooses a format, so the text, the RTF and the HTML must all reach
  // the phrase.
  host.selected.Content.Rtf = u"{\\rtf1 plain}";
  host.selected.Content.Html = u"<b>plain</b>";
  RunCommand(main.get());
  ASSERT_EQ(Phrases().size(), 1u);
  TQymPhrase& phrase = *Phrases()[0];
  EXPECT_EQ(phrase.Description(), u"plain");
  EXPECT_EQ(phrase.Text(), u"plain");
  EXPECT_EQ(phrase.GetRtf(), u"{\\rtf1 plain}");
  EXPECT_EQ(phrase.Html(), u"<b>plain</b>");
  EXPECT_EQ(std::count(host.steps.begin(), host.steps.end(), "dialog"), 0);
  EXPECT_EQ(host.steps.back(), "target to front");
}

TEST_F(SelectionPhraseTest, ASecondRequestDuringTheCopyDoesNothing) {
  host.selected = Text(u"once");
  int inner = 0;
  host.onWait = [&] {
    // Only the first wait calls in again; without the counter, a command that failed to refuse the
    // second request would recurse without end. It passes no suspension, as the outer call's is
    // still running.
    if (inner++ == 0) command.NewPhraseFromSelection(main.get(), nullptr);
  };
  RunCommand(main.get());
  EXPECT_EQ(std::count(host.steps.begin(), host.steps.end(), "ctrl+c (held)"), 1);
  EXPECT_EQ(Phrases().size(), 1u);
}

TEST_F(SelectionPhraseTest, WhileTheDialogShowsAnotherRequestOnlyBringsItToTheFront) {
  host.selected = Text(u"again");
  host.dialogShown = true;
  RunCommand(main.get());
  // No "(held)" here either: the suspension has ended before the open dialog comes to the front,
  // so it can take keys.
  EXPECT_EQ(host.steps.back(), "dialog to front");
  EXPECT_TRUE(Phrases().empty());
}

TEST_F(SelectionPhraseTest, AFolderOfTheFileTakesThePhraseWithItsOptionsOffered) {
  TCustomQymFolder* folder = main->InsertNew(nullptr, ikFolder, u"Mail", u"alice")->AsFolder();
  // With inheriting off, the folder's own case option applies, and that is what the dialog must
  // offer.
  folder->SetInheritAutotextOptions(false);
  folder->SetCaseSensitive(true);
  host.selected = Text(u"in the folder");
  RunCommand(folder);
  EXPECT_TRUE(host.request.CaseSensitive);
  // An assertion that stops the test, since the next line follows the pointer.
  ASSERT_NE(folder->FirstChild(), nullptr);
  EXPECT_EQ(folder->FirstChild()->Description(), u"in the folder");
}

TEST(SelectionRules, WebAddresses) {
  struct Case {
    const char16_t* text;
    bool web;
  } cases[] = {
      {u"http://a.b", true},         {u"HTTPS://EXAMPLE.COM", true}, {u"  www.example.org \r\n", true},
      {u"www.ab", false},            {u"http://", false},           {u"www.example.com/a b", false},
      {u"see www.example.com", false}, {u"ftp://example.com", false}, {u"www.example.com\tx", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsWebAddress(c.text), c.web) << WideStringToUTF8(c.text);
}

TEST(SelectionRules, TheDescriptionComesFromTheTextOrNamesTheKindOfContent) {
  const auto text = [](int n) { return u"Text " + Widen(std::to_string(n)); };
  // The selection gains one kind of content after another, and each new one takes over the
  // description. That fixes the order: the text itself, then RTF, HTML, a picture, and text 1001
  // when there is nothing.
  TSelection s;
  EXPECT_EQ(SelectionDescription(s, 96, text), u"Text 1001");
  s.Content.Picture = "BM";
  EXPECT_EQ(SelectionDescription(s, 96, text), u"Text 1003");
  s.Content.Html = u"<p>";
  EXPECT_EQ(SelectionDescription(s, 96, text), u"Text 999");
  s.Content.Rtf = u"{\\rtf1}";
  EXPECT_EQ(SelectionDescription(s, 96, text), u"Text 1002");
  s.Content.Text = u"\tline one\r\nline two";
  EXPECT_EQ(SelectionDescription(s, 96, text), u"line one  line two");
  // A limit of 5 would allow "line " with its blank, but the result has no blank at either end.
  EXPECT_EQ(SelectionDescription(s, 5, text), u"line");
}

TEST(SelectionRules, EachSaveFormatKeepsWhatItsTableSays) {
  TSelection s = Text(u"Text");
  s.Content.Rtf = u"{\\rtf1 Text}";
  s.Content.Html = u"<i>Text</i>";
  s.Content.Picture = "BMpicture";
  s.Content.PictureExt = u".bmp";
  s.Document = "document";
  // Formats other than plain text and picture keep more than their own kind: RTF brings the plain
  // text and the picture along, HTML the RTF as well. Only the Word document and `kAllFormats`
  // keep the document.
  struct Case {
    int format;
    bool text, rtf, html, picture, document;
  } cases[] = {
      {sfPlainText, true, false, false, false, false},     {sfRtf, true, true, false, true, false},
      {sfHtml, true, true, true, true, false},             {sfPicture, false, false, false, true, false},
      {sfWordDocument, true, true, true, true, true},      {kAllFormats, true, true, true, true, true},
  };
  ResetStoreSettings();
  TestMainFile main;
  for (const Case& c : cases) {
    // A new phrase for each row, so nothing set by an earlier format can remain. The file made it
    // and keeps it, so it is not deleted here.
    auto* phrase = static_cast<TQymPhrase*>(main.InsertNew(nullptr, ikPhrase, u"p", u"alice"));
    SetSelectionContent(*phrase, s, c.format);
    EXPECT_EQ(!phrase->Text().empty(), c.text) << c.format;
    EXPECT_EQ(!phrase->GetRtf().empty(), c.rtf) << c.format;
    EXPECT_EQ(!phrase->Html().empty(), c.html) << c.format;
    EXPECT_EQ(phrase->HasImage(), c.picture) << c.format;
    EXPECT_EQ(phrase->HasOleObject(), c.document) << c.format;
    // The extension was given as ".bmp"; the phrase names its format without the dot.
    if (c.picture) EXPECT_EQ(phrase->ImageFormat(), u"bmp") << c.format;
  }
  ResetStoreSettings();
}

}  // namespace
}  // namespace qym
