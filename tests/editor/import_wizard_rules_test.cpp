// The import wizard without windows: what it offers for what the machine
// holds, how a source is judged when its box is clicked, and its page
// sequences with the imports and the learning they run.
#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/text_convert.h"
#include "editor/import_wizard_rules.h"

namespace qym {
namespace {

using Strings = std::vector<std::string>;
using S = TWizardSource;

// These names become part of the recorded calls, so the expected strings in the tests below depend
// on their exact spelling.
const char* Name(S source) {
  switch (source) {
    case S::Word: return "Word";
    case S::AutoHotkey: return "AutoHotkey";
    case S::GhostTyper: return "GhostTyper";
    case S::DirectAccess: return "DirectAccess";
    case S::Mail: return "Mail";
  }
  return "?";
}

// Records what the wizard asks for as lines, in order, so that a test can compare the whole course
// of a run at once. Nothing is imported.
class Runner : public IWizardRunner {
 public:
  void ImportsBegin(int message) override { calls.push_back("begin " + std::to_string(message)); }
  void ImportsEnd() override { calls.push_back("end"); }
  // The file follows the name after one blank even when it is empty, which is why an import from
  // Word reads "import Word  optimize" with two blanks.
  void Import(S source, const std::u16string& file, bool optimize, bool disable) override {
    calls.push_back(std::string("import ") + Name(source) + " " + WideStringToUTF8(file) + (optimize ? " optimize" : "") +
                    (disable ? " disable" : ""));
    // Thrown after the call is recorded, so a failed import still shows in the list.
    if (fail) throw std::runtime_error("the import failed");
  }
  void LearnFromMail() override { calls.push_back("learn"); }
  Strings calls;
  bool fail = false;
};

// A wizard on a machine with these files.
struct Wizard {
  // The state asks for files through the captured this each time, so a test may add files after
  // construction, but a Wizard must not be copied or moved. Inside the lambda, this->files is
  // needed because plain files would name the constructor's parameter, already moved from.
  explicit Wizard(std::set<std::u16string> files = {})
      : files(std::move(files)),
        state([this](const std::u16string& f) { return this->files.count(f) > 0; },
              [](int n) { return n == 785 ? std::u16string(u"Microsoft Word %s") : u"Text " + Widen(std::to_string(n)); }) {}
  // Declared before the state so that it is built first and can answer the state's questions from
  // the start.
  std::set<std::u16string> files;
  TImportWizardState state;
  Runner runner;
};

TWizardReaders AllReaders() { return {true, true, true, true, true}; }

TEST(ImportWizard, IsNotShownAtFirstStartWhenNothingIsFound) {
  Wizard w;
  TWizardFinds finds;
  finds.AutoHotkeyFile = u"C:\\missing.ahk";
  finds.WordVersion = 7;  // too old
  // The third argument allows learning from mail; the fourth shows the wizard even when nothing
  // was found.
  EXPECT_FALSE(w.state.Prepare(finds, AllReaders(), true, false));
  EXPECT_TRUE(w.state.Prepare(finds, AllReaders(), true, true)) << "the editor's command shows it anyway";
  EXPECT_FALSE(w.state.Row(S::Word).Enabled);
  EXPECT_FALSE(w.state.Row(S::AutoHotkey).Checked);
  // A file that is not there merely leaves the box unchecked at this point. The row turns Missing
  // only when the user checks it.
  EXPECT_FALSE(w.state.Row(S::AutoHotkey).Missing);
  EXPECT_FALSE(w.state.Row(S::AutoHotkey).BrowseEnabled);
  EXPECT_TRUE(w.state.NextEnabled());
}

TEST(ImportWizard, OffersWhatTheMachineHolds) {
  Wizard w({u"C:\\my.ahk", u"D:\\phrases.dat"});
  // In order: the word processor's version, the AutoHotkey script, the GhostTyper files as a list
  // with "|" after each, the Direct Access file, and whether mail was found.
  TWizardFinds finds{12, u"C:\\my.ahk", u"a.gtx|b.gtx|", u"D:\\phrases.dat", true};
  ASSERT_TRUE(w.state.Prepare(finds, AllReaders(), true, false));
  const TSourceRow& word = w.state.Row(S::Word);
  EXPECT_TRUE(word.Enabled && word.Checked);
  // Version 12 is turned into the year 2007 and put in place of %s in text 785.
  EXPECT_EQ(word.Hint, u"Microsoft Word 2007");
  const TSourceRow& ahk = w.state.Row(S::AutoHotkey);
  EXPECT_TRUE(ahk.Checked && ahk.BrowseEnabled && !ahk.Missing);
  EXPECT_EQ(ahk.Hint, u"C:\\my.ahk");
  // Neither a.gtx nor b.gtx is among the machine's files, so the GhostTyper list is taken as found
  // without asking whether its files exist.
  EXPECT_TRUE(w.state.Row(S::GhostTyper).Checked);
  // A Direct Access file of the older form is shown, not checked.
  EXPECT_TRUE(w.state.Row(S::DirectAccess).Visible);
  EXPECT_FALSE(w.state.Row(S::DirectAccess).Checked);
  EXPECT_TRUE(w.state.Row(S::Mail).Enabled && w.state.Row(S::Mail).Checked);
  // Learning only where it is allowed.
  ASSERT_TRUE(w.state.Prepare(finds, AllReaders(), false, false));
  EXPECT_FALSE(w.state.Row(S::Mail).Enabled || w.state.Row(S::Mail).Checked);
  // The ".da" form is checked; a file that is not there shows no row.
  w.files.insert(u"D:\\phrases.da");
  finds.DirectAccessFile = u"D:\\phrases.DA";
  // The set compares names exactly, so the upper-case spelling needs an entry of its own. The
  // checked box then shows that the extension is recognised in either case.
  w.files.insert(u"D:\\phrases.DA");
  ASSERT_TRUE(w.state.Prepare(finds, AllReaders(), true, false));
  EXPECT_TRUE(w.state.Row(S::DirectAccess).Checked);
  finds.DirectAccessFile = u"D:\\gone.da";
  ASSERT_TRUE(w.state.Prepare(finds, AllReaders(), true, false));
  EXPECT_FALSE(w.state.Row(S::DirectAccess).Visible);
}

TEST(ImportWizard, SourcesWithoutAReaderAreNotOffered) {
  Wizard w({u"D:\\phrases.da"});
  TWizardFinds finds{0, u"", u"a.gtx|", u"D:\\phrases.da", true};
  TWizardReaders readers;  // the word processor and AutoHotkey only
  EXPECT_FALSE(w.state.Prepare(finds, readers, true, false)) << "nothing the program can read";
  ASSERT_TRUE(w.state.Prepare(finds, readers, true, true));
  EXPECT_FALSE(w.state.Row(S::GhostTyper).Visible);
  EXPECT_FALSE(w.state.Row(S::DirectAccess).Visible);
  EXPECT_FALSE(w.state.LearnVisible());
  w.state.Restart();
  // The first click leaves the opening page, the second leaves the sources; with nothing to
  // import, the options page (2) is skipped.
  w.state.Advance(w.runner);
  w.state.Advance(w.runner);
  EXPECT_EQ(w.state.Step(), 3) << "nothing it can read is chosen";
  EXPECT_TRUE(w.runner.calls.empty());
}

TEST(ImportWizard, AMissingScriptKeepsTheWizardOnTheSourcesPage) {
  Wizard w({u"D:\\phrases.dat", u"C:\\chosen.ahk"});
  // The Direct Access file is there only so that the wizard is offered: an unchecked row with a
  // file is enough for Prepare to return true.
  TWizardFinds finds{0, u"", u"", u"D:\\phrases.dat", false};
  ASSERT_TRUE(w.state.Prepare(finds, AllReaders(), true, false));
  w.state.SetChecked(S::AutoHotkey, true);
  // The reference is kept across the calls below, which relies on the state changing its rows in
  // place.
  const TSourceRow& ahk = w.state.Row(S::AutoHotkey);
  EXPECT_TRUE(ahk.Missing);
  EXPECT_EQ(ahk.Hint, u"Text 780");
  EXPECT_TRUE(ahk.BrowseEnabled);
  EXPECT_TRUE(w.state.InfoVisible());
  EXPECT_FALSE(w.state.NextEnabled());
  // Direct Access has its file, AutoHotkey stays red.
  w.state.ToggleByLabel(S::DirectAccess);
  EXPECT_TRUE(w.state.Row(S::DirectAccess).Checked);
  EXPECT_FALSE(w.state.Row(S::DirectAccess).Missing);
  // One checked row without its file is enough to hold the Next button, whatever the other rows
  // say.
  EXPECT_FALSE(w.state.NextEnabled());
  // A chosen script mends it; unchecking would too.
  w.state.ChooseFile(S::AutoHotkey, u"C:\\chosen.ahk");
  EXPECT_FALSE(ahk.Missing);
  EXPECT_EQ(ahk.Hint, u"C:\\chosen.ahk");
  EXPECT_TRUE(w.state.NextEnabled());
  // Choosing a file that does not exist blocks the page again, just like having none.
  w.state.ChooseFile(S::AutoHotkey, u"C:\\gone.ahk");
  EXPECT_FALSE(w.state.NextEnabled());
  w.state.SetChecked(S::AutoHotkey, false);
  EXPECT_FALSE(ahk.Missing);
  EXPECT_EQ(ahk.Hint, u"");
  EXPECT_FALSE(ahk.BrowseEnabled);
  EXPECT_TRUE(w.state.NextEnabled());
  // A GhostTyper file chosen by hand is a list of one.
  w.state.SetChecked(S::GhostTyper, true);
  EXPECT_TRUE(w.state.Row(S::GhostTyper).Missing);
  // The state adds the closing "|" itself. The file is not among the machine's files, yet Next is
  // enabled, as its existence is not asked here.
  w.state.ChooseFile(S::GhostTyper, u"E:\\my.gtx");
  EXPECT_EQ(w.state.Row(S::GhostTyper).File, u"E:\\my.gtx|");
  EXPECT_TRUE(w.state.NextEnabled());
}

// The pages shown, click by click, and what ran on the way.
TEST(ImportWizard, PageSequences) {
  const struct {
    const char* what;
    std::vector<S> unchecked;  // boxes the user unchecks on the sources page
    bool optimize;
    // The step after each click: 1 is the sources page, 2 the options, 3 the closing page and 4
    // finished. Without an import chosen, 2 is left out, and learning alone does not bring it
    // back.
    std::vector<int> steps;
    // Imports are enclosed by one begin and one end, and learning follows after the end. The
    // number with begin is 873 when optimizing and 784 when not.
    Strings calls;
    // The closing page uses 781 and 783 when an import or the learning ran, and 786 and 787 when
    // nothing did; notAgain follows the same distinction.
    int endText, finishText;
    bool notAgain;
  } cases[] = {
      {"everything found",
       {},
       true,
       {1, 2, 3, 4},
       {"begin 873", "import Word  optimize disable", "import AutoHotkey C:\\my.ahk optimize disable",
        "import GhostTyper a.gtx|b.gtx| optimize disable", "end", "learn"},
       781,
       783,
       true},
      {"without optimizing",
       {S::Word, S::GhostTyper, S::Mail},
       false,
       {1, 2, 3, 4},
       {"begin 784", "import AutoHotkey C:\\my.ahk disable", "end"},
       781,
       783,
       true},
      {"nothing chosen",
       {S::Word, S::AutoHotkey, S::GhostTyper, S::Mail},
       true,
       {1, 3, 4},
       {},
       786,
       787,
       false},
      {"only learning", {S::Word, S::AutoHotkey, S::GhostTyper}, true, {1, 3, 4}, {"learn"}, 781, 783, true},
  };
  for (const auto& c : cases) {
    Wizard w({u"C:\\my.ahk"});
    TWizardFinds finds{12, u"C:\\my.ahk", u"a.gtx|b.gtx|", u"", true};
    ASSERT_TRUE(w.state.Prepare(finds, AllReaders(), true, false)) << c.what;
    w.state.Restart();
    EXPECT_EQ(w.state.Step(), 0) << c.what;
    std::vector<int> steps;
    // Six clicks are more than the longest sequence needs, so a wizard that never finishes fails
    // the test instead of hanging it.
    for (int click = 0; click < 6 && !w.state.Finished(); ++click) {
      if (w.state.Step() == 1)
        for (S source : c.unchecked) w.state.SetChecked(source, false);
      // Set before the click because the imports run inside Advance, on leaving the options page.
      w.state.Optimize = c.optimize;
      w.state.Advance(w.runner);
      steps.push_back(w.state.Step());
      if (w.state.Step() == 3) {
        EXPECT_EQ(w.state.NextCaption(), 782) << c.what;
        EXPECT_EQ(w.state.EndText(), c.endText) << c.what;
        EXPECT_EQ(w.state.FinishText(), c.finishText) << c.what;
        EXPECT_EQ(w.state.NotAgain(), c.notAgain) << c.what;
      } else if (!w.state.Finished()) {
        EXPECT_EQ(w.state.NextCaption(), 779) << c.what;
      }
    }
    EXPECT_EQ(steps, c.steps) << c.what;
    EXPECT_EQ(w.runner.calls, c.calls) << c.what;
    EXPECT_TRUE(w.state.Finished()) << c.what;
  }
}

TEST(ImportWizard, OnlyDirectAccessGoesThroughTheOptions) {
  Wizard w({u"D:\\phrases.da"});
  TWizardFinds finds{0, u"", u"", u"D:\\phrases.da", false};
  ASSERT_TRUE(w.state.Prepare(finds, AllReaders(), true, false));
  w.state.Restart();
  w.state.Advance(w.runner);
  w.state.Advance(w.runner);
  EXPECT_EQ(w.state.Step(), 2);
  w.state.Advance(w.runner);
  // The test sets neither option, so both words come from the state's defaults.
  EXPECT_EQ(w.runner.calls, (Strings{"begin 873", "import DirectAccess D:\\phrases.da optimize disable", "end"}));
  EXPECT_EQ(w.state.Step(), 3);
}

TEST(ImportWizard, AFailedImportEndsTheImportsAndStaysOnTheOptions) {
  Wizard w({u"C:\\my.ahk"});
  TWizardFinds finds{0, u"C:\\my.ahk", u"", u"", false};
  ASSERT_TRUE(w.state.Prepare(finds, AllReaders(), true, false));
  w.state.Restart();
  w.state.Advance(w.runner);
  w.state.Advance(w.runner);
  // Set just before the third click, the one that runs the imports.
  w.runner.fail = true;
  EXPECT_THROW(w.state.Advance(w.runner), std::runtime_error);
  // The end must be reported even when an import throws, so that each begin has its end.
  EXPECT_EQ(w.runner.calls, (Strings{"begin 873", "import AutoHotkey C:\\my.ahk optimize disable", "end"}));
  // The step may move on only after the imports have succeeded; here it stays at 2 and no work
  // counts as done.
  EXPECT_EQ(w.state.Step(), 2);
  EXPECT_FALSE(w.state.DidWork());
}

TEST(ImportWizard, AListOfFilesIsImportedFromItsLast) {
  // The wizard hands the list over unsplit, as the calls above show. Splitting drops empty pieces,
  // so the closing "|" is optional, and reverses the order.
  EXPECT_EQ(WizardFileList(u"a.gtx|b.gtx|"), (std::vector<std::u16string>{u"b.gtx", u"a.gtx"}));
  EXPECT_EQ(WizardFileList(u"only.gtx"), (std::vector<std::u16string>{u"only.gtx"}));
  EXPECT_TRUE(WizardFileList(u"").empty());
  EXPECT_EQ(WizardFileList(u"||x||"), (std::vector<std::u16string>{u"x"}));
}

}  // namespace
}  // namespace qym
