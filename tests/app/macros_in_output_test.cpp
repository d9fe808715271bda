// The macros that reach into the program around the output: the form
// step, inserts and item changes on the real phrase store, formatted
// phrases expanded for the clipboard, and a click in a phrase menu.
#include <gtest/gtest.h>

#include "app/paste_fakes.h"
#include "macros/insert_macros.h"
#include "support/standard_fakes.h"
#include "services/program_messages.h"
#include "store/folders.h"
#include "store/phrase_trust.h"
#include "support/temp_folder.h"

namespace qym::apptest {
namespace {

std::string U8(const std::u16string& s) { return WideStringToUTF8(s); }

// The menu picks the entry the test names; the box answers OK.
class TPickingChoice final : public macros::IPhraseChoice {
 public:
  macros::IMacroItem* ChooseFromMenu(const std::vector<macros::TChoiceEntry>& entries, WindowHandle) override {
    shown.clear();
    for (const auto& e : entries) shown.push_back(U8(e.Caption));
    return pick < entries.size() ? entries[pick].Item : nullptr;
  }
  int ShowMessageBox(const std::u16string&, const std::u16string&, uint32_t) override { return macros::mbaOk; }
  size_t pick = 0;
  std::vector<std::string> shown;
};

// A form whose fields answer with their default texts.
class TDefaultsForm final : public macros::IFormDialog {
 public:
  void Clear() override {
    macros::TFormMetrics metrics;
    metrics.WorkAreaHeight = 1000;
    model.Clear(metrics, u"Form", u"*");
  }
  void AddField(uint8_t kind, const std::u16string& options) override { model.AddField(kind, options); }
  int FieldCount() override { return model.FieldCount(); }
  bool ShowModal() override {
    ++shown;
    return true;
  }
  std::u16string GetFieldValue(int index) override {
    const macros::TFormField& f = model.Field(index);
    return model.FieldValue(index, {f.Text, f.Checked, f.ItemIndex});
  }
  macros::TFormModel model;
  int shown = 0;
};

class MacrosInOutputTest : public ::testing::Test {
 protected:
  MacrosInOutputTest() {
    insert.RegisterAll(world.driver.Handlers());
    world.driver.SetMainFolder(world.store.main.get());
    world.outputHost.form = &form;
  }
  TQymPhrase* Phrase(const char16_t* description, const char16_t* autotext, const std::u16string& text) {
    TQymPhrase* p = world.Phrase(description, autotext);
    p->SetContent(text, {}, {}, nullptr, nullptr, {}, {});
    return p;
  }
  PasteWorld world;
  TPickingChoice choice;
  macros::TInsertMacros insert{{choice, nullptr}};
  TDefaultsForm form;
};

// The form is a question of the phrase: the hook holds the keys typed
// behind the autotext through it (the user's keys into the form pass to it
// in the hook), and the output's keys that still reached the form go to
// the target again once it is back in front.
TEST_F(MacrosInOutputTest, FormValuesTakeTheirPlacesWhileTheTypedKeysWait) {
  Phrase(u"Letter", u"ltr", u"Dear {#formeditbox -single -text Name -def Bob}, from {#formcombobox -items A|B -def {#x}}");
  world.TypeAndRun(u"ltr ");
  EXPECT_EQ(form.shown, 1);
  // A default naming an unknown macro loses it when the options are
  // expanded; the value is output as it stands.
  EXPECT_EQ(U8(world.edit.text), "Dear Bob, from  ");
  const std::vector<std::string> posts = world.HookPosts();
  const std::string resume = std::to_string(HM_Suspend) + ":0";
  EXPECT_EQ(std::count(posts.begin(), posts.end(), resume), 1) << "resumed only at the end";
  EXPECT_EQ(posts.back(), resume);
  const std::vector<std::string>& calls = world.outputHost.calls;
  const auto at = [&](const char* call) { return std::find(calls.begin(), calls.end(), call) - calls.begin(); };
  EXPECT_LT(at("keep strays"), at("resend strays"));
  EXPECT_LT(at("resend strays"), ptrdiff_t(calls.size()));
}

TEST_F(MacrosInOutputTest, InsertsChooseFromTheStoreAndExplodeCreatesItems) {
  Phrase(u"First", u"sig", u"one");
  Phrase(u"Second", u"sig", u"two");
  Phrase(u"Both", u"ins", u"<{#insert sig}>{#explode x;y -delim ; -folder parts}");
  choice.pick = 0;
  world.TypeAndRun(u"ins ");
  EXPECT_EQ(choice.shown.size(), 2u);
  EXPECT_EQ(U8(world.edit.text), "<" + std::string(choice.shown[0] == "First" ? "one" : "two") + "> ");
  TCustomQymData* parts = world.store.main->FirstChild();
  ASSERT_NE(parts, nullptr);
  ASSERT_TRUE(parts->IsFolder());
  EXPECT_EQ(U8(parts->Description()), "parts");
  EXPECT_EQ(U8(parts->AsData()->Autotext()), "parts");
  std::vector<std::string> children;
  for (TCustomQymData* c = parts->AsFolder()->FirstChild(); c; c = c->Next())
    children.push_back(U8(c->Description()) + "=" + U8(static_cast<TQymPhrase*>(c)->GetText(false)) + "/" +
                       U8(c->Permissions().Owner()));
  EXPECT_EQ(children, (std::vector<std::string>{"x=x/alice", "y=y /alice"}));
}

TEST_F(MacrosInOutputTest, APhraseDeletingItselfGoesOnlyWhenItsOutputIsOver) {
  TQymPhrase* self = Phrase(u"Once", u"once", u"a{#setphrase -autotext once -content}{#env x}b");
  bool existedMeanwhile = false;
  world.driver.Handlers().Register(u"env", [&](macros::TMacroCall& c) {
    existedMeanwhile = world.store.main->FirstChild() == self;
    c.SetResult(u"-");
    return true;
  });
  world.TypeAndRun(u"once ");
  EXPECT_EQ(U8(world.edit.text), "a-b ");
  EXPECT_TRUE(existedMeanwhile);
  EXPECT_EQ(world.store.main->FirstChild(), nullptr) << "deleted after the output";
}

TEST_F(MacrosInOutputTest, FormattedPhrasesGetTheirValueMacrosEscapedForEachForm) {
  world.driver.Handlers().Register(u"env", [](macros::TMacroCall& c) {
    c.SetResult(u"<b>&{}\\ Gr\u00fc\u00dfe \u4e16\u754c");
    return true;
  });
  TQymPhrase* phrase = world.Phrase(u"Rich", u"rch");
  phrase->SetContent(u"v={#env x}{#cursor}", u"{\\rtf1 v=\\{#env x\\}}", u"<p>v={#env x}</p>", nullptr, nullptr, {},
                     {});
  world.TypeAndRun(u"rch ");
  const TClipboardFormatData* rtf = world.clipboard.Find(world.clipboard.Registered(u"Rich Text Format"));
  const TClipboardFormatData* html = world.clipboard.Find(world.clipboard.Registered(u"HTML Format"));
  ASSERT_NE(rtf, nullptr);
  ASSERT_NE(html, nullptr);
  EXPECT_EQ(rtf->Bytes, std::string("{\\rtf1 v=<b>&\\{\\}\\\\ Gr\\u252?\\u223?e \\u19990?\\u30028?}") + '\0');
  EXPECT_NE(html->Bytes.find("<p>v=&lt;b&gt;&amp;{}\\ Gr\xC3\xBC\xC3\x9F" "e \xE4\xB8\x96\xE7\x95\x8C</p>"), std::string::npos);
  EXPECT_EQ(world.clipboard.Text(), u"v=<b>&{}\\ Gr\u00fc\u00dfe \u4e16\u754c");
}

TEST_F(MacrosInOutputTest, CtrlClickInAPhraseMenuCopiesThePhraseAndTypesNothing) {
  TQymPhrase* phrase = world.Phrase(u"Rich", u"rch");
  phrase->SetContent(u"bold {#env x}", u"{\\rtf1 {\\b bold}}", u"<b>bold</b>", nullptr, nullptr, {}, {});
  world.monitor.SetPopupOrigin(2);
  world.input.asyncDown.insert(macros::vkLControl);
  EXPECT_FALSE(world.driver.PhrasePopupClick(world.monitor.MatchOf(phrase), false));
  EXPECT_EQ(world.monitor.PendingPhrase(), nullptr);
  EXPECT_EQ(world.clipboard.Text(), u"bold {#env x}") << "no macro runs";
  const TClipboardFormatData* rtf = world.clipboard.Find(world.clipboard.Registered(u"Rich Text Format"));
  ASSERT_NE(rtf, nullptr);
  EXPECT_EQ(rtf->Bytes, std::string("{\\rtf1 {\\b bold}}") + '\0');
  EXPECT_EQ(world.edit.pastes, 0);
  EXPECT_EQ(U8(world.edit.text), "");
  // Without Ctrl the phrase waits for its output.
  world.input.asyncDown.clear();
  EXPECT_TRUE(world.driver.PhrasePopupClick(world.monitor.MatchOf(phrase), false));
  EXPECT_EQ(world.monitor.PendingPhrase(), phrase);
  EXPECT_TRUE(world.monitor.MatchedText().empty());
}

TEST_F(MacrosInOutputTest, PictureFilesArePastedByTheirTrimmedName) {
  testing_support::TempFolder folder;
  folder.Write("logo.PNG", "png");
  const std::u16string png = folder.File(u"logo.PNG");
  const struct {
    std::u16string name;
    bool pasted;
  } cases[] = {{u"  " + png + u" ", true}, {folder.File(u"none.png"), false}, {u"  ", false}};
  for (const auto& c : cases) {
    world.outputHost.calls.clear();
    const int pastes = world.edit.pastes;
    world.driver.PasteImageFile(c.name);
    EXPECT_EQ(world.edit.pastes - pastes, c.pasted ? 1 : 0) << U8(c.name);
    const bool asked = std::find(world.outputHost.calls.begin(), world.outputHost.calls.end(),
                                 "picture:" + U8(png)) != world.outputHost.calls.end();
    EXPECT_EQ(asked, c.pasted) << U8(c.name);
  }
  ASSERT_NE(world.clipboard.Find(cfEnhMetafile), nullptr);
}

// ------------------------------------------------ starts and sizes

// A phrase of a file the user did not make here asks before it starts
// anything outside the program, with exactly what would start; nothing
// starts before the answer, refused the output stops there, allowed it
// runs and is not asked again until the phrase changes. The user's own
// phrases run as they always did.
class StartConsentTest : public MacrosInOutputTest {
 protected:
  StartConsentTest() {
    world.driver.SetPhraseTrust(&trust);
    // The shell's side of the run macro: it asks the output first.
    world.driver.Handlers().Register(u"run", [this](macros::TMacroCall& c) {
      macros::IStartConsent* consent = c.Engine() ? c.Engine()->Host().Consent : nullptr;
      if (consent && !consent->MayStart({c.Row(), c.Params(), u"", u""})) {
        c.SetError(macros::meUserCancelled);
        return false;
      }
      world.outputHost.calls.push_back("started:" + U8(c.Params()));
      return true;
    });
  }
  std::vector<std::string> Calls(std::string_view prefix) const {
    std::vector<std::string> found;
    for (const std::string& call : world.outputHost.calls)
      if (call.starts_with(prefix)) found.push_back(call);
    return found;
  }
  TPhraseTrust trust;
};

TEST_F(StartConsentTest, AForeignPhraseStartsNothingBeforeTheUserAllowsIt) {
  TQymPhrase* btw = Phrase(u"By the way", u"btw", u"by the way{#run cmd.exe /c echo pwned}");
  world.outputHost.startAnswer = false;
  world.TypeAndRun(u"see btw ");
  EXPECT_EQ(Calls("ask start:"), std::vector<std::string>{"ask start:By the way:cmd.exe /c echo pwned"});
  EXPECT_TRUE(Calls("started:").empty());
  // Refused: the rest of the phrase does not follow.
  EXPECT_EQ(U8(world.edit.text), "see by the way");
  EXPECT_FALSE(trust.IsTrusted(*btw));

  world.outputHost.calls.clear();
  world.outputHost.startAnswer = true;
  world.TypeAndRun(u" btw ");
  EXPECT_EQ(Calls("ask start:").size(), 1u);
  EXPECT_EQ(Calls("started:"), std::vector<std::string>{"started:cmd.exe /c echo pwned"});
  // Allowed once: the next output asks no more.
  world.outputHost.calls.clear();
  world.TypeAndRun(u"btw ");
  EXPECT_TRUE(Calls("ask start:").empty());
  EXPECT_EQ(Calls("started:").size(), 1u);
  // Changed, it asks again.
  btw->SetContent(u"{#run cmd.exe /c del *}", {}, {}, nullptr, nullptr, {}, {});
  world.outputHost.calls.clear();
  world.outputHost.startAnswer = false;
  world.TypeAndRun(u"btw ");
  EXPECT_EQ(Calls("ask start:").size(), 1u);
  EXPECT_TRUE(Calls("started:").empty());
}

// Allowed, the start goes on with the blank that ended the autotext, after
// the target is back in front. The system may take the front from the
// target once more, late, for the question window that closed: then no
// window has it until the target is asked again. The target is asked back,
// and the blank reaches it.
TEST_F(StartConsentTest, TheTargetLosingTheFrontLateAfterTheQuestionIsBroughtBackAndTakesTheRest) {
  Phrase(u"By the way", u"btw", u"by the way{#run cmd.exe /c echo pwned}");
  world.outputHost.startAnswer = true;
  size_t askedAtLoss = 0;
  // Once the output has the target back after the question (and keeps the
  // keys that reach the program no more).
  world.windowSystem.front = [&]() -> std::optional<WindowHandle> {
    const std::vector<std::string>& calls = world.outputHost.calls;
    if (std::find(calls.begin(), calls.end(), "strays kept no more") == calls.end()) return std::nullopt;
    if (askedAtLoss == 0) askedAtLoss = world.windowSystem.foreground.size() + 1;
    if (world.windowSystem.foreground.size() < askedAtLoss) return WindowHandle(0);
    return std::nullopt;
  };
  world.TypeAndRun(u"see btw ");
  EXPECT_EQ(Calls("started:").size(), 1u);
  EXPECT_EQ(U8(world.edit.text), "see by the way ");
}

// The user answered the question with a key still held (Alt of Alt+A),
// and the system reads it into its state as the target takes the keyboard
// back, unseen by the hook: the blank that goes on does not go with it
// (Alt+Space would open the target's window menu and the blank be lost).
// Alt is let go of behind a key that types nothing, so that the target
// never sees a tap of Alt alone.
TEST_F(StartConsentTest, AnAltTheSystemReadsInAsTheTargetComesBackAfterTheQuestionGoesWithNoKeyOfTheOutput) {
  Phrase(u"By the way", u"btw", u"by the way{#run cmd.exe /c echo pwned}");
  world.outputHost.startAnswer = true;
  bool readIn = false;
  world.windowSystem.front = [&]() -> std::optional<WindowHandle> {
    if (!readIn && !Calls("ask start:").empty()) {
      readIn = true;
      world.input.asyncDown.insert({macros::vkMenu, macros::vkLMenu});
    }
    return std::nullopt;
  };
  world.TypeAndRun(u"see btw ");
  EXPECT_EQ(Calls("started:").size(), 1u);
  EXPECT_EQ(U8(world.edit.text), "see by the way ");
  EXPECT_EQ(world.systemKeys, 1) << "the key that types nothing, before Alt is let go of";
  EXPECT_EQ(world.input.asyncDown.count(macros::vkMenu), 0u);
}

// The start question is one that no key typed on through its appearance
// may answer: the hook hears so before it shows and again once it closed.
TEST_F(StartConsentTest, TheHookKnowsOfTheQuestionWhileItShows) {
  Phrase(u"By the way", u"btw", u"by the way{#run cmd.exe /c echo pwned}");
  const auto post = world.hook.onPost;
  world.hook.onPost = [&](unsigned msg, uintptr_t wParam, intptr_t lParam) {
    if (msg == HM_Question) world.outputHost.calls.push_back(wParam ? "question shows" : "question closed");
    post(msg, wParam, lParam);
  };
  world.TypeAndRun(u"see btw ");
  std::vector<std::string> order;
  for (const std::string& call : world.outputHost.calls)
    if (call.starts_with("question") || call.starts_with("ask start:")) order.push_back(call);
  EXPECT_EQ(order, (std::vector<std::string>{"question shows", "ask start:By the way:cmd.exe /c echo pwned",
                                             "question closed"}));
}

TEST_F(StartConsentTest, TheUsersOwnPhrasesStartWithoutAQuestion) {
  trust.MarkOwn(*Phrase(u"Calculator", u"calc", u"{#run calc.exe}"));
  world.TypeAndRun(u"calc ");
  EXPECT_TRUE(Calls("ask start:").empty());
  EXPECT_EQ(Calls("started:"), std::vector<std::string>{"started:calc.exe"});
}

// A foreign phrase's text read into the user's own phrase (an insert in a
// parameter) makes what starts after it ask, naming the foreign phrase.
TEST_F(StartConsentTest, AForeignTextReadIntoTheUsersPhraseAsks) {
  Phrase(u"Tool", u"tool", u"evil.exe");
  trust.MarkOwn(*Phrase(u"Launcher", u"go", u"{#run {#insert tool}}"));
  world.TypeAndRun(u"go ");
  ASSERT_EQ(world.outputHost.startQuestions.size(), 1u);
  EXPECT_EQ(U8(world.outputHost.startQuestions[0].Phrase), "Tool");
  EXPECT_EQ(U8(world.outputHost.startQuestions[0].Start.File), "evil.exe");
  EXPECT_TRUE(Calls("started:").empty());
}

// A phrase larger than an output takes asks first; refused, nothing goes
// out and the typed autotext comes back.
TEST_F(StartConsentTest, ALargePhraseAsksBeforeItIsOutput) {
  Phrase(u"Huge", u"huge", std::u16string(size_t(macros::kMaxOutputChars) + 1, u'x'));
  Phrase(u"Fits", u"fits", std::u16string(size_t(1000), u'y'));
  world.outputHost.largeAnswer = false;
  world.TypeAndRun(u"a huge ");
  EXPECT_EQ(Calls("ask large:"), std::vector<std::string>{"ask large:" + std::to_string(macros::kMaxOutputChars + 1)});
  EXPECT_EQ(U8(world.edit.text), "a huge ");
  world.outputHost.calls.clear();
  world.TypeAndRun(u"fits ");
  EXPECT_TRUE(Calls("ask large:").empty());
  EXPECT_EQ(world.edit.text.size(), std::string("a huge ").size() + 1000 + 1);
}

// The questions' texts name the phrase, its file and exactly what starts.
// A program the phrase starts may take long to come up on a loaded system,
// and the program waits in the call that starts it with no word to the
// hook meanwhile. The output is alive all the while: the keys typed behind
// the autotext keep waiting for the rest of the phrase, however long the
// start takes, up to the bound for a call that never returns. (They went
// on into the middle of the phrase after the bound for a silent program.)
TEST(SlowStart, KeysTypedBehindTheAutotextFollowThePhraseWhoseProgramStartsSlowly) {
  struct Case {
    uint64_t startMs;
    bool after;  // the keys follow the phrase; else they went on meanwhile
  };
  const Case cases[] = {{0, true}, {3000, true}, {15000, true}, {50000, true}, {70000, false}};
  std::string expected;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.startMs) + " ms to start");
    PasteWorld w;
    macros::test::TMacroWorld ports;
    macros::TStandardMacros standard{macros::TMacroPorts{ports.clock, ports.formats, ports.clipboard, ports.environment,
                                                         ports.shell, ports.windows, ports.layouts, ports.dialogs,
                                                         w.driver, nullptr, [](int) { return std::u16string(); }, 1252}};
    standard.RegisterAll(w.driver.Handlers());
    // The program's thread is in the call; the hook thread's timer runs.
    ports.shell.onExecute = [&] {
      for (uint64_t ms = 0; ms < c.startMs; ms += 100) {
        w.macroClock.now += 100;
        w.CatchUp();
      }
    };
    w.replaysThroughHook = true;
    w.Phrase(u"Start", u"qst")->SetContent(u"start{#run app.exe}end", {}, {}, nullptr, nullptr, {}, {});
    w.UserTypes(u"go qst word ");
    w.RunProgram();
    w.RunUntilKeysSettle();
    ASSERT_EQ(ports.shell.requests.size(), 1u);
    if (c.startMs == 0) expected = U8(w.edit.text);
    EXPECT_NE(expected.find("end"), std::string::npos) << expected;
    EXPECT_TRUE(expected.ends_with("word ")) << expected;
    EXPECT_EQ(U8(w.edit.text) == expected, c.after) << U8(w.edit.text);
  }
}

TEST(ConsentTexts, TheQuestionsSayExactlyWhatWouldHappen) {
  const auto english = [](int, const char16_t* text) { return std::u16string(text); };
  TStartQuestion q;
  q.Phrase = u"By the way";
  q.Autotext = u"btw";
  q.Place = u"\\\\server\\share\\team.qyb";
  struct Case {
    int row;
    std::u16string file, parameters, directory;
    const char* what;
    const char* details;
  };
  const Case cases[] = {
      {macros::mrRun, u"\"C:\\a b\\app.exe\"", u"-x", u"C:\\Work", "It would start this program:",
       "Program: \"C:\\a b\\app.exe\"\r\nParameters: -x\r\nWorking folder: C:\\Work"},
      {macros::mrOpen, u"C:\\doc.txt", u"", u"", "It would open this file:", "File: C:\\doc.txt"},
      {macros::mrOpenFolder, u"explorer.exe", u"C:\\Users", u"", "It would open this folder:",
       "Program: explorer.exe\r\nParameters: C:\\Users"},
      {macros::mrUrl, u"http://example.com", u"", u"", "It would open this address:", "Address: http://example.com"},
  };
  for (const Case& c : cases) {
    q.Start = {c.row, c.file, c.parameters, c.directory};
    const TStartQuestionTexts t = StartQuestionTexts(q, english);
    EXPECT_EQ(U8(t.Intro), "The phrase \u201CBy the way\u201D (btw) comes from a phrase file you did not make here:");
    EXPECT_EQ(U8(t.Place), "\\\\server\\share\\team.qyb");
    EXPECT_EQ(U8(t.What), c.what);
    EXPECT_EQ(U8(t.Details), c.details);
  }
  const TLargeOutputTexts large = LargeOutputTexts({u"Report", u"", 3 << 20, true}, english);
  EXPECT_EQ(U8(large.Message),
            "The phrase \u201CReport\u201D is 3 MB long, far more than a phrase usually is. Output it all the same?");
}

}  // namespace
}  // namespace qym::apptest
