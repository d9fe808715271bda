// The bulk edits of a folder's direct children: every edit of the menus on
// one folder holding each kind of child (a table: what each child holds
// afterwards), the edge cases of the edits, the questions before a run
// (what ends it unasked), the system's letter case, and "Delete
// duplicates" with its report.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "editor/bulk_edits.h"
#include "editor_world.h"
#include "store/extended_file.h"
#include "store/store_environment.h"

namespace qym {
namespace {

using testing::EditorWorld;

// What a child holds: description, text (with "+rtf" when it has RTF)
// and autotext.
std::string State(const TCustomQymData& item) {
  std::u16string text;
  if (item.IsPhrase()) {
    // The cast is allowed only after IsPhrase(). For folders, variables and separators the text
    // stays empty.
    const auto& phrase = static_cast<const TQymPhrase&>(item);
    text = phrase.GetText(false) + (phrase.GetRtf().empty() ? u"" : u"+rtf");
  }
  // AsData() can be null for an item that has no autotext, such as the separator; it then shows as
  // empty.
  const std::u16string autotext = item.AsData() ? item.AsData()->Autotext() : u"";
  // The two separators always stand, so an empty text leaves two blanks between them: "Sub ~  ~
  // sf".
  return WideStringToUTF8(item.Description() + u" ~ " + text + u" ~ " + autotext);
}

// The place in the vector is the place among the children, which the tables below use as an index.
std::vector<std::string> States(const TCustomQymFolder& folder) {
  std::vector<std::string> states;
  for (const TCustomQymData* c = folder.FirstChild(); c; c = c->Next()) states.push_back(State(*c));
  return states;
}

// F
//   Sub (folder, "sf")
//   Hello: "hello\tworld \r\n", "hi|"
//   Rich: RTF "rich", "ri|RX"
//   Count (variable, " cnt |C2")
//   sep (separator)
//   Spaced: "\r\n  spaced", no autotext
//   Locked (folder, "lk"): only bob may write it
struct Fixture {
  // Holds the main file in which the folder lives; the pointer below is good only as long as this
  // member.
  EditorWorld w;
  TCustomQymFolder* folder;
  Fixture() {
    folder = w.Folder(w.main.get(), u"F");
    w.Folder(folder, u"Sub")->SetAutotext(u"sf");
    // The bar at the end makes an empty second alternative. The text has a tab inside and a blank
    // and a break at its end, for the edits that trim or shorten.
    w.Phrase(folder, u"Hello", u"hi|", u"hello\tworld \r\n");
    TQymPhrase* rich = w.Phrase(folder, u"Rich", u"ri|RX");
    // Both forms are given: the edits that read a text see the plain "rich", and State() adds
    // "+rtf" as long as the formatted form is there.
    rich->SetContentFromStreams(u"rich", u"{\\rtf1 rich}", u"", nullptr, nullptr, u"", u"");
    // The blanks around "cnt" are what the two strip edits remove, one side each.
    w.Item(folder, ikVariable, u"Count")->AsData()->SetAutotext(u" cnt |C2");
    w.Item(folder, ikSeparator, u"sep");
    w.Phrase(folder, u"Spaced", u"", u"\r\n  spaced");
    TCustomQymFolder* locked = w.Folder(folder, u"Locked");
    locked->SetAutotext(u"lk");
    // None of the rows below lists this child as changed: what the user may not write, no edit
    // touches.
    EditorWorld::RestrictToBob(locked);
  }
  // The description an item of the kind gets when its own is emptied.
  std::string DefaultOf(TQymItemKind kind) {
    // Made beside the folder F and deleted again, so the folder's children and their indexes stay
    // as they are.
    TCustomQymData* scratch = w.Item(w.main.get(), kind, u"x");
    scratch->SetDescription(u"");
    std::string d = WideStringToUTF8(scratch->Description());
    scratch->Delete();
    return d;
  }
};

// The state before each edit, by index: 0 Sub, 1 Hello, 2 Rich, 3 Count, 4 sep, 5 Spaced, 6
// Locked. It must follow the constructor of Fixture line by line.
const std::vector<std::string> kBefore{
    "Sub ~  ~ sf",          "Hello ~ hello\tworld \r\n ~ hi|", "Rich ~ rich+rtf ~ ri|RX", "Count ~  ~  cnt |C2",
    "sep ~  ~ ",            "Spaced ~ \r\n  spaced ~ ",         "Locked ~  ~ lk",
};

TEST(BulkEdits, EveryEditChangesTheChildrenOfItsKindOnly) {
  struct Row {
    TBulkEdit edit;
    const char16_t* characters;
    int count;
    std::map<int, std::string> changed;  // child index: its state afterwards; the others stay
  };
  // The temporary Fixture ends with this statement; the returned string is a copy and remains.
  const std::string folderDefault = Fixture().DefaultOf(ikFolder);
  // A child missing from a row must come out unchanged. Blanks and breaks count as characters:
  // deleting 3 from "\r\n  spaced" takes the break and one blank and leaves " spaced".
  // AutotextFirstUpper looks at the very first character, so " cnt |C2" stays because of its
  // blank, and Sub keeps "sf".
  const Row rows[] = {
      {TBulkEdit::DescriptionPrefix, u"\u00BB ", 0,
       {{0, "\u00BB Sub ~  ~ sf"}, {1, "\u00BB Hello ~ hello\tworld \r\n ~ hi|"}, {2, "\u00BB Rich ~ rich+rtf ~ ri|RX"},
        {3, "\u00BB Count ~  ~  cnt |C2"}, {4, "\u00BB sep ~  ~ "}, {5, "\u00BB Spaced ~ \r\n  spaced ~ "}}},
      {TBulkEdit::DescriptionSuffix, u"!", 0,
       {{0, "Sub! ~  ~ sf"}, {1, "Hello! ~ hello\tworld \r\n ~ hi|"}, {2, "Rich! ~ rich+rtf ~ ri|RX"},
        {3, "Count! ~  ~  cnt |C2"}, {4, "sep! ~  ~ "}, {5, "Spaced! ~ \r\n  spaced ~ "}}},
      {TBulkEdit::DescriptionFirstUpper, u"", 0, {{4, "Sep ~  ~ "}}},
      {TBulkEdit::DescriptionFirstLower, u"", 0,
       {{0, "sub ~  ~ sf"}, {1, "hello ~ hello\tworld \r\n ~ hi|"}, {2, "rich ~ rich+rtf ~ ri|RX"},
        {3, "count ~  ~  cnt |C2"}, {5, "spaced ~ \r\n  spaced ~ "}}},
      // 'Sub' is no longer than 3: a folder's default description; a
      // separator keeps its own.
      {TBulkEdit::DescriptionDeleteFirst, u"", 3,
       {{0, folderDefault + " ~  ~ sf"}, {1, "lo ~ hello\tworld \r\n ~ hi|"}, {2, "h ~ rich+rtf ~ ri|RX"},
        {3, "nt ~  ~  cnt |C2"}, {5, "ced ~ \r\n  spaced ~ "}}},
      // Trimmed, the tab inside a blank; formatted phrases by their text.
      {TBulkEdit::DescriptionFromText, u"", 100,
       {{1, "hello world ~ hello\tworld \r\n ~ hi|"}, {2, "rich ~ rich+rtf ~ ri|RX"},
        {5, "spaced ~ \r\n  spaced ~ "}}},
      // Only blanks: the phrase's default description, made from its text.
      {TBulkEdit::DescriptionFromText, u"", 4,
       {{1, "hell ~ hello\tworld \r\n ~ hi|"}, {2, "rich ~ rich+rtf ~ ri|RX"}, {5, "spaced ~ \r\n  spaced ~ "}}},
      {TBulkEdit::DescriptionFromAutotext, u"", 0,
       {{0, "sf ~  ~ sf"}, {1, "hi ~ hello\tworld \r\n ~ hi|"}, {2, "ri ~ rich+rtf ~ ri|RX"}, {3, "cnt ~  ~  cnt |C2"}}},
      // Two lines: both, with the break between them and none after.
      {TBulkEdit::TextPrefix, u"a\r\nb", 0,
       {{1, "Hello ~ a\r\nbhello\tworld \r\n ~ hi|"}, {5, "Spaced ~ a\r\nb\r\n  spaced ~ "}}},
      {TBulkEdit::TextSuffix, u"!", 0, {{1, "Hello ~ hello\tworld \r\n! ~ hi|"}, {5, "Spaced ~ \r\n  spaced! ~ "}}},
      {TBulkEdit::TextStripTrailing, u"", 0, {{1, "Hello ~ hello\tworld ~ hi|"}}},
      {TBulkEdit::TextStripLeading, u"", 0, {{5, "Spaced ~ spaced ~ "}}},
      {TBulkEdit::TextFirstUpper, u"", 0, {{1, "Hello ~ Hello\tworld \r\n ~ hi|"}}},
      {TBulkEdit::TextFirstLower, u"", 0, {}},
      {TBulkEdit::TextDeleteFirst, u"", 3, {{1, "Hello ~ lo\tworld \r\n ~ hi|"}, {5, "Spaced ~  spaced ~ "}}},
      // A formatted phrase keeps its content.
      {TBulkEdit::TextFromDescription, u"", 0, {{1, "Hello ~ Hello ~ hi|"}, {5, "Spaced ~ Spaced ~ "}}},
      // The first alternative as plain text, a formatted phrase too.
      {TBulkEdit::TextFromAutotext, u"", 0, {{1, "Hello ~ hi ~ hi|"}, {2, "Rich ~ ri ~ ri|RX"}}},
      // A new alternative after the others; a bar already at the end stays the only one.
      {TBulkEdit::AutotextFromDescription, u"", 2,
       {{1, "Hello ~ hello\tworld \r\n ~ hi|He"}, {2, "Rich ~ rich+rtf ~ ri|RX|Ri"}, {3, "Count ~  ~  cnt |C2|Co"},
        {5, "Spaced ~ \r\n  spaced ~ Sp"}}},
      {TBulkEdit::AutotextFromText, u"", 3,
       {{1, "Hello ~ hello\tworld \r\n ~ hi|hel"}, {2, "Rich ~ rich+rtf ~ ri|RX|ric"}, {5, "Spaced ~ \r\n  spaced ~ \r\n "}}},
      // Empty alternatives go; letters beyond the 8-bit code page stay.
      {TBulkEdit::AutotextPrefix, u"\u0434#", 0,
       {{0, "Sub ~  ~ \u0434#sf"}, {1, "Hello ~ hello\tworld \r\n ~ \u0434#hi"}, {2, "Rich ~ rich+rtf ~ \u0434#ri|\u0434#RX"},
        {3, "Count ~  ~ \u0434# cnt |\u0434#C2"}}},
      {TBulkEdit::AutotextSuffix, u"#", 0,
       {{0, "Sub ~  ~ sf#"}, {1, "Hello ~ hello\tworld \r\n ~ hi#"}, {2, "Rich ~ rich+rtf ~ ri#|RX#"},
        {3, "Count ~  ~  cnt #|C2#"}}},
      {TBulkEdit::AutotextStripTrailing, u"", 0, {{3, "Count ~  ~  cnt|C2"}}},
      {TBulkEdit::AutotextStripLeading, u"", 0, {{3, "Count ~  ~ cnt |C2"}}},
      {TBulkEdit::AutotextFirstUpper, u"", 0,
       {{1, "Hello ~ hello\tworld \r\n ~ Hi|"}, {2, "Rich ~ rich+rtf ~ Ri|RX"}}},
      {TBulkEdit::AutotextLower, u"", 0, {{2, "Rich ~ rich+rtf ~ ri|rx"}, {3, "Count ~  ~  cnt |c2"}}},
      // Phrases and variables only: the folder keeps its autotext.
      {TBulkEdit::AutotextDelete, u"", 0,
       {{1, "Hello ~ hello\tworld \r\n ~ "}, {2, "Rich ~ rich+rtf ~ "}, {3, "Count ~  ~ "}}},
  };
  for (const Row& row : rows) {
    // Edits build on what they find, so each row starts from new children.
    Fixture f;
    // Ends the test if the start differs from kBefore, since every expected state below is made
    // from it.
    ASSERT_EQ(States(*f.folder), kBefore);
    // Applies the edit directly, without the questions, limits and busy state that RunBulkEdit
    // puts around it.
    ApplyBulkEdit(*f.folder, row.edit, row.characters, row.count);
    std::vector<std::string> expected = kBefore;
    // Only the listed children are replaced; for the rest the state from before is demanded, which
    // also catches changes in the wrong place.
    for (const auto& [index, state] : row.changed) expected[size_t(index)] = state;
    // The count is part of the message because DescriptionFromText has two rows, with 100 and with
    // 4.
    EXPECT_EQ(States(*f.folder), expected) << WideStringToUTF8(BulkEditEntry(row.edit).English) << " ("
                                           << row.count << ")";
  }
}

TEST(BulkEdits, EveryEditStandsInOneSubmenuWithItsQuestion) {
  int counts = 0;
  for (const TBulkEditEntry& entry : BulkEditEntries()) {
    // Compares addresses: looking an edit up must lead back to this very entry, so a second entry
    // for the same edit would fail.
    EXPECT_EQ(&BulkEditEntry(entry.Edit), &entry);
    if (entry.Input == TBulkInput::Count) {
      ++counts;
      // An edit that asks for a number needs a caption for the question and a value to offer.
      EXPECT_NE(entry.CountCaption, 0) << WideStringToUTF8(entry.English);
      EXPECT_NE(entry.Preset, TBulkPreset::None) << WideStringToUTF8(entry.English);
    }
  }
  // The table above has at least one row for each of these 25 edits; an edit added to the list
  // changes this number and needs its row there.
  EXPECT_EQ(BulkEditEntries().size(), 25u);
  // DescriptionDeleteFirst, DescriptionFromText, TextDeleteFirst, AutotextFromDescription and
  // AutotextFromText.
  EXPECT_EQ(counts, 5);
}

// The first letter by the system's case: a small letter the system maps
// has its capital; the dotless i, which maps one way only, stays.
TEST(BulkEdits, TheFirstLetterTakesTheSystemsCase) {
  const struct {
    const char16_t *before, *upper, *lower;
  } cases[] = {
      {u"\uA641emlya", u"\uA640emlya", u"\uA641emlya"},  // Cyrillic zemlya
      {u"\u0131stanbul", u"\u0131stanbul", u"\u0131stanbul"},
      {u"\u00E9t\u00E9", u"\u00C9t\u00E9", u"\u00E9t\u00E9"},
      {u"\u10D0a", u"\u1C90a", u"\u10D0a"},  // Georgian mkhedruli and its mtavruli capital
      {u"\u2C30x", u"\u2C00x", u"\u2C30x"},  // Glagolitic
      {u"\u1E9Ex", u"\u1E9Ex", u"\u1E9Ex"},  // capital sharp s lowers one way only
  };
  for (const auto& c : cases) {
    EditorWorld w;
    TCustomQymFolder* folder = w.Folder(w.main.get(), u"F");
    // The same string serves as description, autotext and text, so one row checks all three.
    TQymPhrase* p = w.Phrase(folder, c.before, c.before, c.before);
    ApplyBulkEdit(*folder, TBulkEdit::DescriptionFirstUpper, u"", 0);
    ApplyBulkEdit(*folder, TBulkEdit::TextFirstUpper, u"", 0);
    ApplyBulkEdit(*folder, TBulkEdit::AutotextFirstUpper, u"", 0);
    EXPECT_EQ(p->Description(), c.upper);
    EXPECT_EQ(p->GetText(false), c.upper);
    EXPECT_EQ(p->Autotext(), c.upper);
    ApplyBulkEdit(*folder, TBulkEdit::DescriptionFirstLower, u"", 0);
    // Lowers the whole autotext and not just its first letter. The result is the same here because
    // the other letters are small already.
    ApplyBulkEdit(*folder, TBulkEdit::AutotextLower, u"", 0);
    // The text isn't compared again, since no edit has lowered it.
    EXPECT_EQ(p->Description(), c.lower);
    EXPECT_EQ(p->Autotext(), c.lower);
  }
}

// An embedded document is no plain text: writing a text over it would
// lose the document.
TEST(BulkEdits, AnEmbeddedDocumentKeepsItsContent) {
  EditorWorld w;
  TCustomQymFolder* folder = w.Folder(w.main.get(), u"F");
  TQymPhrase* doc = w.Phrase(folder, u"Doc", u"d");
  const std::string bytes = "document bytes";
  // The plain and formatted texts are empty and only the document has content.
  doc->SetContentFromStreams(u"", u"", u"", nullptr, &bytes, u"", u"");
  // Without a document in the phrase the checks at the end would prove nothing.
  ASSERT_TRUE(doc->HasOleObject());
  // These edits write to the text of plain phrases. With "x" and 1 each has what it needs, so it
  // is the document that holds them back.
  for (TBulkEdit edit : {TBulkEdit::TextPrefix, TBulkEdit::TextSuffix, TBulkEdit::TextFromDescription,
                         TBulkEdit::TextStripLeading, TBulkEdit::TextDeleteFirst})
    ApplyBulkEdit(*folder, edit, u"x", 1);
  EXPECT_TRUE(doc->HasOleObject());
  // HasOleObject() alone would also be true for a document whose content had changed.
  EXPECT_EQ(doc->OleBytes(), bytes);
}

// A host that answers from a script and records what it was asked.
class ScriptedHost : public IBulkEditHost {
 public:
  // No value stands for Cancel, which differs from an empty string: that is an input with nothing
  // in it.
  std::optional<std::u16string> characters;
  std::optional<std::u16string> count;
  bool confirm = true;
  // The questions in the order in which they were put, with the confirmation among them.
  std::vector<std::string> asked;
  std::vector<std::u16string> reports;
  // busy goes up and down and is 0 after matching calls, while busyCalls only grows. Together they
  // tell a run that was never busy from one that ended properly.
  int busy = 0, busyCalls = 0, progressCalls = 0;
  // Starts as true and can only be cleared, so one wrong step is enough to fail a test.
  bool updatingWhileBusy = true;
  // Optional: while it is null, Progress() checks the busy state but not the update.
  TQymMainFile* main = nullptr;

  std::optional<std::u16string> AskCharacters(bool lines) override {
    // Tells apart whether the input may have several lines, as for a text, or not, as for a
    // description.
    asked.push_back(lines ? "lines" : "characters");
    return characters;
  }
  std::optional<std::u16string> AskCount(const std::u16string& caption, const std::u16string& preset) override {
    // Records the caption and the preset as well, for instance "count Text 845 [5]".
    asked.push_back("count " + WideStringToUTF8(caption) + " [" + WideStringToUTF8(preset) + "]");
    return count;
  }
  bool ConfirmBulkEdit() override {
    asked.push_back("confirm");
    return confirm;
  }
  void Busy(bool on) override {
    busy += on ? 1 : -1;
    ++busyCalls;
  }
  void Progress(int, int) override {
    ++progressCalls;
    // Demands exactly 1, so a busy state entered twice counts as wrong too.
    if (busy != 1 || (main && !main->IsUpdating())) updatingWhileBusy = false;
  }
  void Report(const std::u16string& text) override { reports.push_back(text); }
};

TEST(BulkEdits, WhatEndsARunBeforeTheConfirmation) {
  struct Row {
    const char* what;
    TBulkEdit edit;
    // One answer for whichever question comes; no value means that the input was cancelled.
    std::optional<std::u16string> answer;
    std::vector<std::string> asked;
  };
  // Answers that can't be used end the run without a second question. For an autotext made from
  // another field 49 is already too long under the default limits, while the next test passes with
  // 48.
  const Row rows[] = {
      {"a cancelled input", TBulkEdit::DescriptionPrefix, std::nullopt, {"characters"}},
      {"an empty input", TBulkEdit::TextPrefix, u"", {"lines"}},
      {"a cancelled count", TBulkEdit::TextDeleteFirst, std::nullopt, {"count Text 845 [5]"}},
      {"a count of 0", TBulkEdit::DescriptionDeleteFirst, u"0", {"count Text 845 [5]"}},
      {"no number", TBulkEdit::DescriptionDeleteFirst, u"five", {"count Text 845 [5]"}},
      {"a negative count", TBulkEdit::DescriptionFromText, u"-3", {"count Text 855 [96]"}},
      {"an autotext longer than the longest", TBulkEdit::AutotextFromDescription, u"49", {"count Text 841 [6]"}},
      {"an autotext of 0", TBulkEdit::AutotextFromText, u"0", {"count Text 844 [6]"}},
  };
  for (const Row& row : rows) {
    Fixture f;
    ScriptedHost host;
    // Both are set because the edit decides which question it asks; the list of questions shows
    // that only one was put.
    host.characters = row.answer;
    host.count = row.answer;
    EXPECT_FALSE(RunBulkEdit(f.folder, row.edit, host, TBulkLimits{}));
    // "confirm" is in none of the lists: the user isn't asked to confirm an edit that can't run.
    EXPECT_EQ(host.asked, row.asked) << row.what;
    // Checks the number of calls, because busy would be 0 after a finished run as well.
    EXPECT_EQ(host.busyCalls, 0) << row.what;
    EXPECT_EQ(States(*f.folder), kBefore) << row.what;
  }
}

TEST(BulkEdits, ARunIsConfirmedBusyAndOneUpdate) {
  Fixture f;
  ScriptedHost host;
  // Lets Progress() check that the main file is in an update at every step.
  host.main = f.w.main.get();
  // The blank before the number is accepted, and 48 is the longest autotext allowed.
  host.count = u" 48";
  host.confirm = false;
  EXPECT_FALSE(RunBulkEdit(f.folder, TBulkEdit::AutotextFromDescription, host, TBulkLimits{}));
  EXPECT_EQ(States(*f.folder), kBefore) << "No changes nothing";
  host.confirm = true;
  // Drops the questions of the refused run, so that the list below is that of the second run
  // alone.
  host.asked.clear();
  EXPECT_TRUE(RunBulkEdit(f.folder, TBulkEdit::AutotextFromDescription, host, TBulkLimits{}));
  EXPECT_EQ(host.asked, (std::vector<std::string>{"count Text 841 [6]", "confirm"}));
  EXPECT_EQ(host.busy, 0);
  // Counted over both runs: the refused one added nothing, the confirmed one switched on and off.
  EXPECT_EQ(host.busyCalls, 2);
  // The separator and the locked folder count as steps too, though neither is changed.
  EXPECT_EQ(host.progressCalls, 7) << "one step for each child";
  EXPECT_TRUE(host.updatingWhileBusy);
  EXPECT_FALSE(f.w.main->IsUpdating());
  // "Hello" is shorter than 48 characters and becomes an alternative as a whole, giving
  // "hi|Hello". The phrase is the second child, after Sub.
  EXPECT_EQ(f.w.main->FindByAutotext(u"Hello"), f.folder->FirstChild()->Next()) << "the index knows the new autotext";
  // Not a folder: nothing is asked.
  host.asked.clear();
  // The target is the phrase Hello, which has no children to edit.
  EXPECT_FALSE(RunBulkEdit(f.folder->FirstChild()->Next(), TBulkEdit::AutotextDelete, host, TBulkLimits{}));
  EXPECT_FALSE(RunBulkEdit(nullptr, TBulkEdit::AutotextDelete, host, TBulkLimits{}));
  EXPECT_TRUE(host.asked.empty());
}

TEST(BulkEdits, AnExceptionEndsTheRunButNotTheBusyStateOrTheUpdate) {
  Fixture f;
  // Takes over everything else from ScriptedHost, so busy is still counted.
  struct Throwing : ScriptedHost {
    void Progress(int done, int) override {
      // Step 3 comes after the children 0, 1 and 2 have been edited and before child 3.
      if (done == 3) throw std::runtime_error("stop");
    }
  } host;
  // The exception must reach the caller and not be swallowed on its way.
  EXPECT_THROW(RunBulkEdit(f.folder, TBulkEdit::DescriptionFirstLower, host, TBulkLimits{}), std::runtime_error);
  // The busy state and the update have to be ended while the exception passes through; otherwise
  // the program would stay busy and the main file in its update.
  EXPECT_EQ(host.busy, 0);
  EXPECT_FALSE(f.w.main->IsUpdating());
  const std::vector<std::string> states = States(*f.folder);
  // There is no way back to the old values: a run that breaks off leaves the folder partly edited.
  EXPECT_EQ(states[2], "rich ~ rich+rtf ~ ri|RX") << "the children before it keep their new values";
  EXPECT_EQ(states[3], kBefore[3]);
}

// "Delete duplicates": equal siblings become the first, which takes the
// others' abbreviations in their order; the report counts the phrases
// deleted and the alternatives dropped.
TEST(BulkEdits, DeleteDuplicatesKeepsTheFirstAndReports) {
  struct Row {
    const char* what;
    // Fills the empty folder for the row. The world is passed too, because it makes the items.
    std::function<void(EditorWorld&, TCustomQymFolder*)> make;
    std::vector<std::string> after;
    const char16_t* report;
  };
  // Gives a phrase a formatted form beside its plain text, so two phrases can agree in the one and
  // differ in the other.
  auto rtf = [](TQymPhrase* p, const char16_t* text) {
    p->SetContentFromStreams(text, u"{\\rtf1 x}", u"", nullptr, nullptr, u"", u"");
  };
  const Row rows[] = {
      {"autotexts 'abc' and 'ABC|x'",
       [](EditorWorld& w, TCustomQymFolder* f) {
         w.Phrase(f, u"A", u"abc", u"same");
         // ABC equals abc apart from letter case and is dropped, while x is new and joins the
         // first phrase. That makes one phrase deleted and one alternative dropped.
         w.Phrase(f, u"B", u"ABC|x", u"same");
       },
       {"A ~ same ~ abc|x"},
       u"1 deleted, 1 dropped"},
      {"the phrase's own text among its alternatives, no duplicate",
       [](EditorWorld& w, TCustomQymFolder* f) { w.Phrase(f, u"H", u"hi|Hello|hey", u"hello"); },
       {"H ~ hello ~ hi|hey"},
       u"0 deleted, 0 dropped"},
      {"equal but for the boundaries",
       [](EditorWorld& w, TCustomQymFolder* f) {
         w.Phrase(f, u"A", u"a", u"same");
         // Text and kind agree, but the two would fire in different places, so merging them would
         // change what one abbreviation does.
         w.Phrase(f, u"B", u"b", u"same")->SetAutoModeRight(bmNothing);
       },
       {"A ~ same ~ a", "B ~ same ~ b"},
       u"0 deleted, 0 dropped"},
      {"the same text, one with RTF",
       [&rtf](EditorWorld& w, TCustomQymFolder* f) {
         w.Phrase(f, u"A", u"a", u"same");
         // The plain texts are equal; the formatted form alone keeps the two apart.
         rtf(w.Phrase(f, u"B", u"b"), u"same");
       },
       {"A ~ same ~ a", "B ~ same+rtf ~ b"},
       u"0 deleted, 0 dropped"},
      {"a variable named as a phrase's text",
       [](EditorWorld& w, TCustomQymFolder* f) {
         w.Phrase(f, u"same", u"a", u"same");
         // The variable's description equals the phrase's text, and the two are still different
         // things.
         w.Item(f, ikVariable, u"same")->AsData()->SetAutotext(u"v");
       },
       {"same ~ same ~ a", "same ~  ~ v"},
       u"0 deleted, 0 dropped"},
      {"three equal phrases",
       [](EditorWorld& w, TCustomQymFolder* f) {
         w.Phrase(f, u"A", u"a", u"t");
         w.Phrase(f, u"Other", u"o", u"u");
         // Equal phrases need not be neighbours: "Other" stands between them and stays. From "b|A"
         // the b is taken over and the A is dropped as a second a.
         w.Phrase(f, u"B", u"b|A", u"t");
         // Has no autotext, so it adds to the phrases deleted but not to the alternatives dropped.
         w.Phrase(f, u"C", u"", u"t");
       },
       {"A ~ t ~ a|b", "Other ~ u ~ o"},
       u"2 deleted, 1 dropped"},
  };
  for (const Row& row : rows) {
    EditorWorld w;
    // String 848 is the pattern of the report, with the phrases deleted as its first number and
    // the alternatives dropped as its second. Any other number reads as "Text" and the number.
    StoreEnvironment().GetString = [](int n) -> std::u16string {
      return n == 848 ? u"%d deleted, %d dropped" : u"Text " + UTF8ToWideString(std::to_string(n));
    };
    TCustomQymFolder* folder = w.Folder(w.main.get(), u"F");
    row.make(w, folder);
    ScriptedHost host;
    host.main = w.main.get();
    // True also for the rows in which nothing is deleted: the result says that the run took place.
    EXPECT_TRUE(RunDeleteDuplicates(folder, host)) << row.what;
    EXPECT_EQ(States(*folder), row.after) << row.what;
    EXPECT_EQ(host.asked, (std::vector<std::string>{"confirm"})) << row.what;
    // One report per run, also when both numbers are 0; reports[0] is read next.
    ASSERT_EQ(host.reports.size(), 1u) << row.what;
    EXPECT_EQ(host.reports[0], row.report) << row.what;
    EXPECT_TRUE(host.updatingWhileBusy) << row.what;
  }
}

TEST(BulkEdits, DeleteDuplicatesAnsweredNoOrInAnAutomaticListDeletesNothing) {
  EditorWorld w;
  TCustomQymFolder* folder = w.Folder(w.main.get(), u"F");
  w.Phrase(folder, u"A", u"a", u"same");
  w.Phrase(folder, u"B", u"b", u"same");
  ScriptedHost host;
  host.confirm = false;
  EXPECT_FALSE(RunDeleteDuplicates(folder, host));
  EXPECT_EQ(folder->ChildCount(), 2);
  // A refused run says nothing, unlike a confirmed one that finds no duplicates.
  EXPECT_TRUE(host.reports.empty());
  // The clipboard history holds equal entries; they are never merged.
  TItemPtr made = w.main->NewFileItem(ikExtendedFile, w.main.get(), u"Recent", u"alice");
  TCustomQymFolder* list = made->AsFolder();
  w.main->InsertAfter(w.main->LastChild(), made, false);
  // These two would be merged in an ordinary folder: same kind, same text, no autotext.
  w.Phrase(list, u"A", u"", u"same");
  w.Phrase(list, u"B", u"", u"same");
  host.confirm = true;
  // The user says Yes this time and the run counts as done, so it is the kind of the list that
  // keeps both entries.
  EXPECT_TRUE(RunDeleteDuplicates(list, host));
  EXPECT_EQ(list->ChildCount(), 2);
}

}  // namespace
}  // namespace qym
