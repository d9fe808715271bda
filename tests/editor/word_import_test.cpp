// The word processor's AutoCorrect and AutoText entries as phrases, through
// a stand-in of the word processor's automation that keeps its entries,
// templates, documents and switch, and records what it was asked.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "editor/word_import.h"
#include "editor_world.h"
#include "import_fakes.h"

namespace qym {
namespace {

using testing::EditorWorld;
using testing::FakeImportHost;
// A constant pointer to the helper that gives one line per phrase, "description = text
// [autotext]", as in "the = the [teh]".
constexpr auto Phrases = testing::PhraseLines;
using Strings = std::vector<std::string>;


// The word processor: its state outlives the connections to it.
struct FakeWord {
  // Each entry is a name followed by its text, as in "teh" and "the".
  std::vector<TWordEntry> autoCorrect;
  bool replaceText = true;
  struct Template {
    std::u16string name;
    std::vector<TWordEntry> entries;
  };
  // The template with index 0; those in `templates` are counted from 1.
  std::vector<TWordEntry> normal;
  std::vector<Template> templates;
  bool running = false;
  // Goes up with each added document and down with each closed one, so 0 after an import means the
  // two were balanced.
  int documents = 0;
  // Fails the read of this AutoText entry (0: none).
  int failAt = 0;
  // Holds connecting, switching, adding, closing and quitting in the order they happened. Plain
  // reads of counts, names and entries leave no trace here.
  Strings calls;
};

// One connection to the word processor. It keeps only a reference to the FakeWord, so a test can
// look at the state after the import has dropped the connection; the FakeWord must outlive it.
class FakeApplication : public IWordApplication {
 public:
  FakeApplication(FakeWord& word, bool started) : word_(word), started_(started) {}
  bool StartedByUs() const override { return started_; }
  int AutoCorrectCount() override { return int(word_.autoCorrect.size()); }
  // Indexes start at 1. An index of 0 or one past the end makes at() throw std::out_of_range, so a
  // wrong loop bound in the import fails the test.
  TWordEntry AutoCorrectEntry(int i) override { return word_.autoCorrect.at(size_t(i - 1)); }
  bool ReplaceText() override { return word_.replaceText; }
  void SetReplaceText(bool value) override {
    word_.calls.push_back(value ? "replace on" : "replace off");
    word_.replaceText = value;
  }
  void AddDocument() override {
    word_.calls.push_back("add document");
    ++word_.documents;
  }
  void CloseAddedDocument() override {
    word_.calls.push_back("close document");
    --word_.documents;
  }
  int TemplateCount() override { return int(word_.templates.size()); }
  std::u16string TemplateName(int i) override { return word_.templates.at(size_t(i - 1)).name; }
  int AutoTextCount(int t) override { return int(Entries(t).size()); }
  // failAt is compared with the entry's index alone, whatever the template. As entries count from
  // 1, the default 0 never matches.
  TWordEntry AutoTextEntry(int t, int j) override {
    if (j == word_.failAt) throw EWordAutomation("the entry could not be read");
    return Entries(t).at(size_t(j - 1));
  }
  // Clears `running`, so a later Connect would count as a start again.
  void Quit() override {
    word_.calls.push_back("quit");
    word_.running = false;
  }

 private:
  // Index 0 is the normal template, 1 is templates[0], 2 is templates[1]; a larger index than
  // there are templates throws.
  std::vector<TWordEntry>& Entries(int t) { return t == 0 ? word_.normal : word_.templates.at(size_t(t - 1)).entries; }
  FakeWord& word_;
  bool started_;
};

class FakeAutomation : public IWordAutomation {
 public:
  explicit FakeAutomation(FakeWord& word) : word_(word) {}
  // Throws before anything is recorded or changed when no word processor is installed. Otherwise
  // `started` has to be worked out before `running` is set, or every connection would look like
  // one to a word processor that was already there.
  std::unique_ptr<IWordApplication> Connect() override {
    if (!installed) throw EWordAutomation("no word processor");
    const bool started = !word_.running;
    word_.calls.push_back(started ? "start" : "connect");
    word_.running = true;
    return std::make_unique<FakeApplication>(word_, started);
  }
  bool installed = true;

 private:
  FakeWord& word_;
};


bool Has(const Strings& calls, const std::string& call) { return std::find(calls.begin(), calls.end(), call) != calls.end(); }

TEST(WordImport, AutoCorrectEntriesBecomePhrasesWhoseAutotextIsTheName) {
  FakeWord word;
  // Two of the five are not to be taken: the one whose text is just "*", and the one with a bar in
  // its name. The bar separates the autotexts of a phrase, as "th|teh" shows in the optimizing
  // test.
  word.autoCorrect = {{u"teh", u"the"}, {u"(c)", u"\u00A9"}, {u"star", u"*"}, {u"a|b", u"bars"}, {u"adn", u"and"}};
  FakeAutomation automation(word);
  EditorWorld world;
  TQymPhrase* inFolder = world.Phrase(world.main.get(), u"Somewhere");
  FakeImportHost host;
  host.answer = true;
  const TWordImportResult result = ImportWordAutoCorrect(inFolder, {}, true, automation, host);
  ASSERT_NE(result.Folder, nullptr);
  EXPECT_EQ(result.Folder->Parent(), world.main.get()) << "a phrase stands for its folder";
  EXPECT_EQ(world.main->LastChild(), result.Folder);
  EXPECT_EQ(result.Folder->Description(), u"Text 1008");
  EXPECT_EQ(Phrases(result.Folder), (Strings{"the = the [teh]", "\xC2\xA9 = \xC2\xA9 [(c)]", "and = and [adn]"}));
  EXPECT_FALSE(result.Folder->ShowInPopup());
  EXPECT_TRUE(result.Folder->DoAutotext());
  EXPECT_TRUE(result.Folder->DoShortcuts());
  EXPECT_FALSE(result.Folder->AutoPaste());
  EXPECT_TRUE(result.Folder->Replace());
  EXPECT_EQ(result.Folder->Permissions().ReadUsers(), u"alice");
  // Word's own replacement went off after the question, and Word, started
  // for the import, was ended.
  EXPECT_TRUE(result.ReplaceTextSwitchedOff);
  EXPECT_FALSE(word.replaceText);
  // The whole log is compared, so this also proves that reading AutoCorrect entries opens no
  // document.
  EXPECT_EQ(word.calls, (Strings{"start", "replace off", "quit"}));
  EXPECT_EQ(host.calls, (Strings{"busy", "progress 873", "show Text 1008", "progress hidden", "ask 871 840", "wait 500",
                                 "idle"}));
}

TEST(WordImport, WordsReplacementIsSwitchedOffOnlyWhenAskedAndAgreed) {
  // The first row is asked and agreed, the second asked and declined. The third is silent: no
  // question comes, yet the replacement goes off. The fourth does not want it off, and in the
  // fifth it is off already, so there is neither a question nor a switch to report.
  const struct {
    bool disable, silent, answer, on, switched;
  } cases[] = {
      {true, false, true, true, true},   {true, false, false, true, false}, {true, true, false, true, true},
      {false, false, true, true, false}, {true, false, true, false, false},
  };
  for (const auto& c : cases) {
    FakeWord word;
    word.running = true;
    word.replaceText = c.on;
    word.autoCorrect = {{u"teh", u"the"}};
    FakeAutomation automation(word);
    EditorWorld world;
    FakeImportHost host;
    host.answer = c.answer;
    TImportRun run;
    run.Silent = c.silent;
    const TWordImportResult result = ImportWordAutoCorrect(world.main.get(), run, c.disable, automation, host);
    EXPECT_EQ(result.ReplaceTextSwitchedOff, c.switched);
    // Still on only if it was on before and was not switched; in the fifth row it was off from the
    // start and stays off.
    EXPECT_EQ(word.replaceText, c.on && !c.switched);
    EXPECT_EQ(Has(host.calls, "ask 871 840"), c.disable && c.on && !c.silent);
    EXPECT_FALSE(Has(word.calls, "quit")) << "a running word processor is left running";
  }
}

TEST(WordImport, AutoTextEntriesOfTheNormalTemplateLeaveNoDocumentBehind) {
  FakeWord word;
  word.running = true;
  // "Short" with four characters is left out and "Long" with five is taken, so the shortest text
  // accepted has five; "Star" is dropped for its "*".
  word.normal = {{u"Greeting", u"Dear Sir or Madam,"}, {u"Short", u"abcd"}, {u"Star", u"*"}, {u"Long", u"\u00E9\u00E9\u00E9\u00E9\u00E9"}};
  FakeAutomation automation(word);
  EditorWorld world;
  FakeImportHost host;
  const TWordImportResult result = ImportWordAutoText(world.main.get(), {}, false, automation, host);
  ASSERT_NE(result.Folder, nullptr);
  EXPECT_EQ(result.Folder->Description(), u"Text 1009");
  // Unlike AutoCorrect, the entry's name becomes the description, and the autotext stays empty.
  EXPECT_EQ(Phrases(result.Folder),
            (Strings{"Greeting = Dear Sir or Madam, []", "Long = \xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9 []"}));
  EXPECT_EQ(word.documents, 0) << "the document opened for the reading is closed again";
  EXPECT_EQ(word.calls, (Strings{"connect", "add document", "close document"}));
  // The word processor is done with before the folder is tidied.
  EXPECT_EQ(host.calls, (Strings{"busy", "progress 873", "wait 500", "show Text 1009", "progress hidden", "idle"}));
}

// An entry the phrase file could not be loaded again with, beside what the
// import took before it, is not taken: no empty phrase stands in its
// place, and the entries after it are taken.
TEST(WordImport, AnEntryTooLargeForTheFileLeavesNoEmptyPhraseBehind) {
  // 34 × 1,048,576 = 35,651,584 characters. "First" fits alone, but with "Second" the texts would
  // come to 71,303,169.
  const std::u16string half(size_t(34) << 20, u'a');
  FakeWord word;
  word.running = true;
  word.normal = {{u"First", half}, {u"Second", half + u"b"}, {u"Third", u"small text"}};
  FakeAutomation automation(word);
  EditorWorld world;
  FakeImportHost host;
  const TWordImportResult result = ImportWordAutoText(world.main.get(), {}, false, automation, host);
  ASSERT_NE(result.Folder, nullptr);
  // Lists the length of each text instead of the text, which keeps a failure message readable. An
  // empty phrase left behind would show up as "Second 0".
  Strings taken;
  for (TCustomQymData* item = result.Folder->FirstChild(); item; item = item->Next())
    taken.push_back(WideStringToUTF8(item->Description()) + " " +
                    std::to_string(item->IsPhrase() ? static_cast<TQymPhrase*>(item)->Text().size() : 0));
  EXPECT_EQ(taken, (Strings{"First " + std::to_string(half.size()), "Third 10"}));
}

TEST(WordImport, EveryTemplateGetsASubfolderWithAllTemplates) {
  FakeWord word;
  // These have the indexes 1 to 3, while the normal template at index 0 stays empty. "Empty.dot"
  // holds only a "*" entry, so it gets no subfolder.
  word.templates = {{u"Normal.dot", {{u"Sig", u"Best regards"}}}, {u"Empty.dot", {{u"x", u"*"}}},
                    {u"Letters.dot", {{u"Open", u"Dear friends,"}}}};
  FakeAutomation automation(word);
  EditorWorld world;
  FakeImportHost host;
  const TWordImportResult result = ImportWordAutoText(world.main.get(), {true}, true, automation, host);
  ASSERT_NE(result.Folder, nullptr);
  EXPECT_EQ(EditorWorld::Names(result.Folder), (Strings{"Normal.dot", "Letters.dot"}));
  EXPECT_EQ(Phrases(result.Folder->LastChild()->AsFolder()), (Strings{"Open = Dear friends, []"}));
  // One document serves the reading of all templates; a document for each would repeat the add and
  // close calls.
  EXPECT_EQ(word.calls, (Strings{"start", "add document", "close document", "quit"}));
  EXPECT_FALSE(word.running) << "the word processor the import started is ended";
}

// The only entry is a "*" one, so nothing is taken. The result then has a null Folder, the main
// file stays without children, and the message comes only when the run is not silent; the host
// ends idle both ways.
TEST(WordImport, NothingToImportLeavesNoFolderAndSaysSo) {
  for (const bool silent : {false, true}) {
    FakeWord word;
    word.autoCorrect = {{u"x", u"*"}};
    FakeAutomation automation(word);
    EditorWorld world;
    FakeImportHost host;
    TImportRun run;
    run.Silent = silent;
    EXPECT_EQ(ImportWordAutoCorrect(world.main.get(), run, false, automation, host).Folder, nullptr);
    EXPECT_EQ(world.main->ChildCount(), 0);
    EXPECT_EQ(Has(host.calls, "tell 887 837"), !silent);
    EXPECT_EQ(host.calls.back(), "idle");
  }
}

TEST(WordImport, OptimizingRemovesEntriesTheMainFileHolds) {
  FakeWord word;
  word.autoCorrect = {{u"teh", u"the"}, {u"adn", u"and"}};
  FakeAutomation automation(word);
  EditorWorld world;
  TCustomQymFolder* mine = world.Folder(world.main.get(), u"Mine");
  // The same two settings that the first test expects of an imported folder.
  mine->SetAutoPaste(false);
  mine->SetDoShortcuts(true);
  TQymPhrase* the = world.Phrase(mine, u"The", u"th", u"the");
  FakeImportHost host;
  TImportRun run;
  run.Optimize = true;
  run.Silent = true;
  const TWordImportResult result = ImportWordAutoCorrect(world.main.get(), run, false, automation, host);
  ASSERT_NE(result.Folder, nullptr);
  EXPECT_EQ(Phrases(result.Folder), (Strings{"and = and [adn]"}));
  // The phrase "the" was there already, so the imported one is removed and its autotext "teh" is
  // added to the existing "th".
  EXPECT_EQ(the->Autotext(), u"th|teh");
}

TEST(WordImport, AFailureEndsTheWordProcessorItStartedAndKeepsNoEmptyFolder) {
  FakeWord word;
  word.normal = {{u"One", u"first entry"}, {u"Two", u"second entry"}};
  // The very first read throws, after the document was added, so the import has both a document
  // and a started word processor to clear up.
  word.failAt = 1;
  FakeAutomation automation(word);
  EditorWorld world;
  FakeImportHost host;
  EXPECT_THROW(ImportWordAutoText(world.main.get(), {}, false, automation, host), EWordAutomation);
  EXPECT_EQ(world.main->ChildCount(), 0);
  EXPECT_EQ(word.documents, 0);
  // The document is closed before the word processor quits, even though the exception is on its
  // way to the caller.
  EXPECT_EQ(word.calls, (Strings{"start", "add document", "close document", "quit"}));
  EXPECT_EQ(host.calls.back(), "idle");
  // Without a word processor nothing stays behind either.
  automation.installed = false;
  // Here Connect itself throws, so there is no application to quit; the host must still be told it
  // is idle.
  EXPECT_THROW(ImportWordAutoCorrect(world.main.get(), {}, true, automation, host), EWordAutomation);
  EXPECT_EQ(world.main->ChildCount(), 0);
  EXPECT_EQ(host.calls.back(), "idle");
}

}  // namespace
}  // namespace qym
