// Triggers and output options: boundary modes, application lists, the
// text routines of character sets, and registration in the indexes.
#include <gtest/gtest.h>

#include <functional>

#include <string>

#include "store/trigger_text.h"
#include "support/store_fakes.h"

namespace qym {
namespace {

using testing::StoreWorld;

// The sign for no neighbouring character, the start or the end of the text. It is a NUL (stored as
// "#0", see below), so sets holding it are joined as std::u16string: inside a plain literal it
// would end the string. The tables below copy it while they are initialised, so it has to stay
// defined above them.
const std::u16string kEdge = EdgeSign();

// -------------------------------------------------------- boundary modes

struct BoundaryRow {
  // Becomes the last part of the test's name, so it must be unique in the table and hold nothing
  // but letters, digits and underscores.
  const char* name;
  // The raw mode number as a file would give it, not checked against the known modes.
  uint8_t left;
  uint8_t right;
  // The text next to the autotext on this side: one character, or kEdge where there is none.
  std::u16string before;
  std::u16string after;
  bool matches;
};

class BoundaryTest : public ::testing::TestWithParam<BoundaryRow> {
 protected:
  StoreWorld world;
};

// Loads modes and custom sets straight into a phrase, then asks for the verdict on both neighbours
// at once. The same custom sets are loaded for each row, so the rows with other modes also show
// that a set is ignored unless its mode asks for it.
TEST_P(BoundaryTest, BothSidesMustPass) {
  const BoundaryRow& r = GetParam();
  // The set that mode 2 uses on the left: a blank or "(" passes and "q" does not. It is set before
  // the phrase is made, because an item picks up its sets from the settings then.
  StoreValues().CharsBefore = TSharedText(u" (");
  TQymPhrase* p = world.Phrase(world.main.get(), u"p");
  p->LoadAutoModes(r.left, r.right);
  // The edge sign is part of this custom set, which is why mode 10 passes at the start of the text
  // in "CustomLeftWithEdge".
  p->LoadLeftChars(std::u16string(u"x") + kEdge);
  p->LoadRightChars(u"!");
  EXPECT_EQ(p->MatchesBoundaries(r.before, r.after), r.matches);
}

// Mode 1 accepts any real character, so each row puts it on the side not under test and the
// verdict comes from the other side. The edge is treated differently by mode: left mode 2 passes
// at the start although " (" does not contain the sign, while left mode 3 and right mode 2 fail
// without a character. Right modes 0 and 11 want the edge itself, and the unknown right mode 12
// lets "z" through.
const BoundaryRow kBoundaryRows[] = {
    {"DefaultLeftAtStart", 2, 1, kEdge, u"a", true},
    {"DefaultLeftInSet", 2, 1, u"(", u"a", true},
    {"DefaultLeftNotInSet", 2, 1, u"q", u"a", false},
    {"LettersLeftAtStart", 3, 1, kEdge, u"a", false},
    {"LettersLeft", 3, 1, u"Q", u"a", true},
    {"CustomLeftWithEdge", 10, 1, kEdge, u"a", true},
    {"CustomLeft", 10, 1, u"x", u"a", true},
    {"CustomLeftOther", 10, 1, u"y", u"a", false},
    {"NothingLeft", 0, 1, u"a", u"a", false},
    {"NothingLeftAtStart", 0, 1, kEdge, u"a", true},
    {"AnyRightNeedsACharacter", 1, 1, u"a", kEdge, false},
    {"NothingRight", 1, 0, u"a", kEdge, true},
    {"NothingRightWithChar", 1, 0, u"a", u"b", false},
    {"PrefixRightNeedsNone", 1, 11, u"a", kEdge, true},
    {"PrefixRightWithChar", 1, 11, u"a", u"b", false},
    {"DefaultRightInSet", 1, 2, u"a", u"?", true},
    {"DefaultRightAtEnd", 1, 2, u"a", kEdge, false},
    {"DigitsRight", 1, 4, u"a", u"7", true},
    {"LineBreakRight", 1, 5, u"a", u"\n", true},
    {"TabRight", 1, 6, u"a", u"\t", true},
    {"BlankRight", 1, 7, u"a", u" ", true},
    {"PeriodRight", 1, 8, u"a", u",", false},
    {"CommaRight", 1, 9, u"a", u",", true},
    {"CustomRight", 1, 10, u"a", u"!", true},
    {"UnknownRightMode", 1, 12, u"a", u"z", true},
};

INSTANTIATE_TEST_SUITE_P(Modes, BoundaryTest, ::testing::ValuesIn(kBoundaryRows),
                         [](const ::testing::TestParamInfo<BoundaryRow>& info) {
                           // Without this the cases would be numbered, and a failure would not
                           // tell which row it came from.
                           return std::string(info.param.name);
                         });

// With "CharsBefore" left empty, as the program starts, an autotext may
// follow the start of the text, a blank, a line break, punctuation or an
// opening bracket or quote, but not a letter or a digit; a set the user
// chose is taken as it stands.
TEST(TriggerOptions, TheDefaultLeftRuleWithoutAChosenSet) {
  // An empty `chosen` stands for a user who has picked no set, which brings in the built-in rule.
  struct Row {
    std::u16string chosen;
    std::u16string before;
    bool matches;
  };
  // The three "#" rows show a chosen set replacing the built-in rule: the blank that passed before
  // is now refused. The start of the text still passes, although "#" does not contain the edge
  // sign.
  const Row rows[] = {
      {u"", kEdge, true},      {u"", u" ", true},       {u"", u"\r", true},     {u"", u"\n", true},
      {u"", u"\t", true},     {u"", u".", true},       {u"", u",", true},       {u"", u"!", true},
      {u"", u"(", true},       {u"", u"[", true},       {u"", u"{", true},       {u"", u"\"", true},
      {u"", u"'", true},       {u"", u"\u00AB", true}, {u"", u"\u201E", true}, {u"", u"\u201C", true},
      {u"", u"a", false},      {u"", u"Z", false},      {u"", u"5", false},      {u"", u"$", false},
      {u"", u"\u00E9", false}, {u"#", u"#", true},      {u"#", u" ", false},     {u"#", kEdge, true},
  };
  for (const Row& r : rows) {
    StoreWorld world;
    // Has to come before the phrase is made, so that the phrase starts from this setting.
    StoreValues().CharsBefore = TSharedText(r.chosen);
    TQymPhrase* p = world.Phrase(world.main.get(), u"p");
    // The blank after the autotext is the same in each row and passes the new phrase's right side,
    // so the result depends on `before` alone. The character is printed as a hex number because it
    // may be a NUL or a control character.
    EXPECT_EQ(p->MatchesBoundaries(r.before, u" "), r.matches)
        << "set \"" << WideStringToUTF8(r.chosen) << "\" before U+" << std::hex << unsigned(r.before[0]);
  }
}

// Checks what GetLeftChars and GetRightChars report for a mode, as opposed to LeftChars and
// RightChars, which give the stored custom sets.
TEST(TriggerOptions, EffectiveSetsFollowTheModes) {
  StoreWorld world;
  TQymPhrase* p = world.Phrase(world.main.get(), u"p");
  struct Row {
    uint8_t mode;
    std::u16string left;
    std::u16string right;
  };
  // Loaded once, ahead of the loop: changing the mode must not wipe the stored sets, since mode 10
  // has to find "L" and "R" again after modes 2 to 9 have reported sets of their own.
  p->LoadLeftChars(u"L");
  p->LoadRightChars(u"R");
  for (const Row& r : {Row{0, u"", u""}, Row{1, u"L", u"R"}, Row{2, DefaultCharsBefore(), DefaultCharsAfter()},
                       Row{3, kLetterChars, kLetterChars}, Row{4, u"0123456789", u"0123456789"},
                       Row{5, u"\r\n", u"\r\n"}, Row{6, u"\t", u"\t"}, Row{7, u" ", u" "},
                       Row{8, u".", u"."}, Row{9, u",", u","}, Row{10, u"L", u"R"},
                       Row{11, u"L", u""}}) {
    // Loading takes the same number for both sides, even 11, which SetAutoModeLeft refuses. On the
    // left, mode 11 then reports the stored set, and on the right an empty one.
    p->LoadAutoModes(r.mode, r.mode);
    // Cast to int because a uint8_t would be streamed as a character.
    EXPECT_EQ(p->GetLeftChars(), r.left) << int(r.mode);
    EXPECT_EQ(p->GetRightChars(), r.right) << int(r.mode);
  }
}

// The setters are stricter than the loaders used above, and a refused call must leave the old
// value in place.
TEST(TriggerOptions, ModeAndCustomSetSettersFollowTheirRules) {
  StoreWorld world;
  TQymPhrase* p = world.Phrase(world.main.get(), u"p");
  EXPECT_FALSE(p->SetAutoModeLeft(11));
  EXPECT_EQ(p->AutoModeLeft(), bmDefault);
  // The right side takes even an unknown number and keeps it unchanged; the boundary rows show
  // what matching does with one such mode, 12.
  EXPECT_TRUE(p->SetAutoModeRight(200));
  EXPECT_EQ(p->AutoModeRight(), 200);
  EXPECT_FALSE(p->SetLeftChars(u"abc"));  // only in mode 10
  EXPECT_EQ(p->LeftChars(), u"");          // a new item has the default sets
  EXPECT_EQ(p->RightChars(), DefaultCharsAfter());
  // The mode has to change first: the same SetLeftChars call was refused a moment ago under the
  // default mode.
  p->SetAutoModeLeft(bmCustom);
  EXPECT_TRUE(p->SetLeftChars(u"abc"));
  EXPECT_EQ(p->GetLeftChars(), u"abc");
}

// Items start with the boundary sets of the settings at their making; a set
// or list stored into one item is that item's alone, whichever item was made
// first and whichever of its texts changes.
TEST(TriggerOptions, EachItemKeepsItsOwnSetsAndLists) {
  StoreWorld world;
  // Both phrases of each round begin with these same two texts, so a store that wrote through to a
  // text they share would show up in the other phrase.
  StoreValues().CharsBefore = TSharedText(u"<");
  StoreValues().CharsAfter = TSharedText(u">");
  struct Row {
    const char* name;
    // Changes one text, or both lists, of the phrase it is given.
    std::function<void(TQymPhrase&)> store;
    std::u16string left, right, allowed, declined;
  };
  // Each row names all four texts expected afterwards, so a store that spills into a neighbouring
  // text of the same item is caught too. "Excel.exe" comes back as "excel.exe": the lists are kept
  // in lower case.
  const Row rows[] = {
      {"left", [](TQymPhrase& p) { p.LoadLeftChars(u"L"); }, u"L", u">", u"", u""},
      {"right", [](TQymPhrase& p) { p.LoadRightChars(u"R"); }, u"<", u"R", u"", u""},
      {"allowed", [](TQymPhrase& p) { p.SetAllowedApps(u"Excel.exe"); }, u"<", u">", u"excel.exe", u""},
      {"declined", [](TQymPhrase& p) { p.LoadApps(u"", u"notepad.exe", true); }, u"<", u">", u"", u"notepad.exe"},
      {"two at once", [](TQymPhrase& p) { p.LoadApps(u"a.exe", u"b.exe", true); }, u"<", u">", u"a.exe", u"b.exe"},
  };
  for (const Row& r : rows) {
    // Run both ways round, because a fault in sharing could harm just the item made earlier or
    // just the one made later.
    for (const bool changeFirst : {true, false}) {
      TQymPhrase* first = world.Phrase(world.main.get(), u"first");
      TQymPhrase* second = world.Phrase(world.main.get(), u"second");
      TQymPhrase& changed = changeFirst ? *first : *second;
      TQymPhrase& kept = changeFirst ? *second : *first;
      r.store(changed);
      SCOPED_TRACE(std::string(r.name) + (changeFirst ? ", first changed" : ", second changed"));
      EXPECT_EQ(changed.LeftChars(), r.left);
      EXPECT_EQ(changed.RightChars(), r.right);
      EXPECT_EQ(changed.AllowedApps(), r.allowed);
      EXPECT_EQ(changed.DeclineApps(), r.declined);
      EXPECT_EQ(kept.LeftChars(), u"<");
      EXPECT_EQ(kept.RightChars(), u">");
      EXPECT_EQ(kept.AllowedApps(), u"");
      EXPECT_EQ(kept.DeclineApps(), u"");
    }
  }
  // New settings reach the items made after them only.
  TQymPhrase* before = world.Phrase(world.main.get(), u"before");
  // `before` already exists here and must keep "<" and ">", while `after` is made from the new
  // pair.
  StoreValues().CharsBefore = TSharedText(u"[");
  StoreValues().CharsAfter = TSharedText(u"]");
  TQymPhrase* after = world.Phrase(world.main.get(), u"after");
  EXPECT_EQ(before->LeftChars(), u"<");
  EXPECT_EQ(before->RightChars(), u">");
  EXPECT_EQ(after->LeftChars(), u"[");
  EXPECT_EQ(after->RightChars(), u"]");
}

// -------------------------------------------------------- application lists

struct AppRow {
  const char* name;
  // Program names separated by bars; an empty list sets no condition.
  const char16_t* allowed;
  const char16_t* declined;
  // The switch of the whole filter: when it is off, neither list has a say.
  bool enabled;
  const char16_t* app;
  // The expected answer of IsAllowedIn for `app`.
  bool allowedIn;
};

class AppListTest : public ::testing::TestWithParam<AppRow> {
 protected:
  StoreWorld world;
};

// Goes through LoadApps, which sets both lists and the switch in one call, and then asks about a
// single program.
TEST_P(AppListTest, EntriesAreFoundInTheProgramName) {
  const AppRow& r = GetParam();
  TQymPhrase* p = world.Phrase(world.main.get(), u"p");
  p->LoadApps(r.allowed, r.declined, r.enabled);
  EXPECT_EQ(p->IsAllowedIn(r.app), r.allowedIn);
}

// An entry matches when it occurs anywhere in the program's name, ignoring case, and not the other
// way round: "word.exe" is found in "winword.exe", but "winword.exe" is not found in "word.exe".
// Empty entries have to be skipped, since an empty text occurs in any name: "||" as the declined
// list would otherwise shut out each program. An empty program name passes even with an allowed
// list.
const AppRow kAppRows[] = {
    {"NoLists", u"", u"", true, u"notepad.exe", true},
    {"AllowedNamed", u"winword.exe|excel.exe", u"", true, u"EXCEL.EXE", true},
    {"AllowedNotNamed", u"winword.exe|excel.exe", u"", true, u"notepad.exe", false},
    {"AllowedEntryInLongerName", u"word.exe", u"", true, u"winword.exe", true},
    {"AllowedNameNotInShorterEntry", u"winword.exe", u"", true, u"word.exe", false},
    {"DeclinedNamed", u"", u"notepad.exe", true, u"Notepad.exe", false},
    {"DeclinedOther", u"", u"notepad.exe", true, u"winword.exe", true},
    {"EmptyEntriesNameNothing", u"|", u"||", true, u"winword.exe", true},
    {"FilterOff", u"excel.exe", u"notepad.exe", false, u"notepad.exe", true},
    {"EmptyProgramName", u"excel.exe", u"", true, u"", true},
    {"StoredInCapitals", u"WINWORD.EXE", u"", true, u"winword.exe", true},
    {"CyrillicName", u"редактор.exe", u"", true, u"РЕДАКТОР.EXE", true},
};

INSTANTIATE_TEST_SUITE_P(Lists, AppListTest, ::testing::ValuesIn(kAppRows),
                         [](const ::testing::TestParamInfo<AppRow>& info) {
                           return std::string(info.param.name);
                         });

// The program typed in could not be told: a filter that names anything
// keeps the item back; menus shown without a target still show it.
TEST(TriggerOptions, AnUnknownTargetProgramPassesNoApplicationFilter) {
  StoreWorld world;
  struct Row {
    const char16_t* allowed;
    const char16_t* declined;
    bool enabled;
    bool passes;
  };
  // The third row has lists made of bars alone, which name no program and so count as no filter.
  // The fourth names one but is switched off.
  for (const Row& r : {Row{u"excel.exe", u"", true, false}, Row{u"", u"notepad.exe", true, false},
                       Row{u"|", u"||", true, true}, Row{u"excel.exe", u"", false, true}}) {
    TQymPhrase* p = world.Phrase(world.main.get(), u"p");
    p->LoadApps(r.allowed, r.declined, r.enabled);
    EXPECT_EQ(p->IsAllowedInTarget(u""), r.passes) << Narrow(std::u16string(r.allowed) + u"/" + r.declined);
    EXPECT_TRUE(p->IsAllowedIn(u""));
    // With a known program the two questions must agree; they differ just for the empty name.
    EXPECT_EQ(p->IsAllowedInTarget(u"EXCEL.EXE"), p->IsAllowedIn(u"EXCEL.EXE"));
  }
}

// A folder's switches decide what its children take over, so the search climbs from the phrase for
// as long as the folder above passes its restriction on.
TEST(TriggerOptions, AppRestrictionOwnerIsTheNearestFolderNotInheritingIt) {
  StoreWorld world;
  TQymFolder* outer = world.Folder(world.main.get(), u"outer");
  TQymFolder* inner = world.Folder(outer, u"inner");
  TQymPhrase* p = world.Phrase(inner, u"p");
  outer->SetAllowedApps(u"excel.exe");
  outer->SetInheritApps(true);
  outer->SetInheritSubApps(true);
  EXPECT_TRUE(inner->InheritsApps());
  EXPECT_EQ(p->GetAppRestrictionOwner(), u"outer");
  // `inner` no longer takes over the lists of `outer`, so the climb from the phrase now ends one
  // level earlier.
  outer->SetInheritSubApps(false);
  EXPECT_EQ(p->GetAppRestrictionOwner(), u"inner");
  EXPECT_TRUE(outer->HasAppRestriction());
  // Having a list is not enough to count as restricted: the filter must be switched on as well.
  outer->SetAppsEnabled(false);
  EXPECT_FALSE(outer->HasAppRestriction());
}

// An item in a folder that passes its options on is judged by the folder's options, and by its own
// once the folder stops doing so. The steps below move `a` from the first state to the second.
TEST(TriggerOptions, OptionComparisons) {
  StoreWorld world;
  TQymFolder* f = world.Folder(world.main.get(), u"f");
  TQymPhrase* a = world.Phrase(f, u"a");
  TQymPhrase* b = world.Phrase(world.main.get(), u"b");
  EXPECT_TRUE(a->HasDefaultAutotextOptions());
  EXPECT_TRUE(a->MatchesFolderOptions(f));
  EXPECT_TRUE(b->SameAutotextOptions(a));  // a inherits f's: compare with f
  // Changes the option on `a` itself and leaves the folder's as it was, so the two now differ.
  a->SetCaseSensitive(true);
  EXPECT_FALSE(a->HasDefaultAutotextOptions());
  EXPECT_FALSE(a->MatchesFolderOptions(f));
  EXPECT_TRUE(a->MatchesFolderOptions(a));  // not a folder
  // With nothing passed on, `a` has nothing to match and MatchesFolderOptions is true again. The
  // comparison with `b` now looks at the case-sensitive option of `a` itself and turns false.
  f->SetInheritAutotextOptions(false);
  EXPECT_TRUE(a->MatchesFolderOptions(f));
  EXPECT_FALSE(b->SameAutotextOptions(a));
}

// --------------------------------------------------------- text routines

TEST(TriggerText, CharSetToBoundaryModeClassifiesTypedSets) {
  // Other tests here change the settings, so they are put back before the rows ask for
  // DefaultCharsAfter().
  ResetStoreSettings();
  struct Row {
    std::u16string typed;
    bool left;
    uint8_t mode;
    // The set after key names have been turned into characters.
    std::u16string normalised;
  };
  // A key name is replaced inside a longer text too: "a Enter b" becomes "a \r b" with its blanks
  // kept, and is then a custom set, mode 10. The side matters for the default sets: the default
  // set for the right gives mode 2 on the right, but on the left it is just another custom set.
  for (const Row& r :
       {Row{u"Enter", false, 5, u"\r"}, Row{u"1234567890", true, 4, u"1234567890"},
        Row{u"abc", true, 10, u"abc"}, Row{u"", true, 0, u""}, Row{u"TAB", true, 6, u"\t"},
        Row{u"space", true, 7, u" "}, Row{u"Leezeichen", false, 7, u" "},
        Row{u"\n", true, 5, u"\n"}, Row{u".", true, 8, u"."}, Row{u",", false, 9, u","},
        Row{kLetterChars, true, 3, kLetterChars}, Row{DefaultCharsAfter(), false, 2, DefaultCharsAfter()},
        Row{DefaultCharsAfter(), true, 10, DefaultCharsAfter()},
        Row{u"a Enter b", true, 10, u"a \r b"}}) {
    // A copy, because the call rewrites its argument in place.
    std::u16string chars = r.typed;
    EXPECT_EQ(CharSetToBoundaryMode(chars, r.left), r.mode) << WideStringToUTF8(r.typed);
    EXPECT_EQ(chars, r.normalised);
  }
}

TEST(TriggerText, EscapedSetsRoundTrip) {
  // Holds each character that has a token, and a "#" at the end, where no digits follow. That "#"
  // is therefore stored bare, giving "a", "#9", "#13", "#0", "#10", "#".
  const std::u16string set = std::u16string(u"a\t\r") + kEdge + u"\n#";
  const std::u16string escaped = EscapeCharSet(set);
  EXPECT_EQ(escaped, u"a#9#13#0#10#");
  EXPECT_EQ(UnescapeCharSet(escaped), set);
  EXPECT_EQ(EscapeCharSet(u"\t\r"), u"#9#13");
  EXPECT_EQ(UnescapeCharSet(u"#9#13"), u"\t\r");
}

// Every set of up to five characters drawn from those the stored form
// uses ("#", the tokens' digits, NUL, tab, LF, CR) and one other comes
// back as it was: "#10" as the three characters, not a line feed.
TEST(TriggerText, EverySetComesBackAsItWas) {
  // Eleven characters: seven in "#01359a", then tab, LF, CR and the edge sign.
  const std::u16string alphabet = std::u16string(u"#01359a\t\n\r") + kEdge;
  EXPECT_EQ(UnescapeCharSet(EscapeCharSet(u"#10")), u"#10");
  size_t checked = 0;
  std::u16string set;
  // A std::function, so that the lambda can call itself. It checks the current set, then tries
  // each longer one by adding a character to the shared `set` and taking it off again.
  const std::function<void()> each = [&] {
    const std::u16string stored = EscapeCharSet(set);
    ASSERT_EQ(UnescapeCharSet(stored), set) << "stored as " << WideStringToUTF8(stored);
    ++checked;
    if (set.size() == 5) return;
    for (char16_t c : alphabet) {
      set += c;
      each();
      set.pop_back();
      // A failed ASSERT leaves just the innermost call, so the callers must look for it and stop;
      // otherwise one fault would be reported again and again.
      if (::testing::Test::HasFatalFailure()) return;
    }
  };
  each();
  // One term for each length from 0 to 5, 177156 sets in all, which proves that the walk did not
  // end early.
  EXPECT_EQ(checked, 1u + 11 + 11 * 11 + 11 * 11 * 11 + 11 * 11 * 11 * 11 + 11 * 11 * 11 * 11 * 11);
}

// Sets stored before "#" was escaped read as they always did, and sets
// that need no escape are stored as they always were.
TEST(TriggerText, OlderStoredSetsReadAsBefore) {
  // In "##10" the first "#" starts no token and stands for itself, and the rest is a line feed.
  // The "#35" rows read as "#" but are not written back that way, because a "#" that could not be
  // mistaken for a token is stored bare.
  const struct {
    std::u16string stored, set;
    bool writtenAlike;  // the set needs no escape: stored as it always was
  } rows[] = {
      {u"#10", u"\n", true},         {u"#13#9", u"\r\t", true},   {u"#0", kEdge, true},
      {u"a#b", u"a#b", true},         {u"#", u"#", true},            {u"##10", u"#\n", true},
      {u"#1", u"#1", true},           {u"#3", u"#3", true},          {u".,#!", u".,#!", true},
      {u"#35", u"#35", false},        {u"#35#10", u"#35\n", false}, {u"x#35y", u"x#35y", false},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(UnescapeCharSet(r.stored), r.set) << WideStringToUTF8(r.stored);
    if (r.writtenAlike) EXPECT_EQ(EscapeCharSet(r.set), r.stored) << "written as before";
  }
  // Only a "#" that would be read as a token is escaped.
  EXPECT_EQ(EscapeCharSet(u"#10"), u"#3510");
  // Each "#" becomes "#35" and the digits after it stay: "#9" turns into "#359", which reads back
  // as "#" and then "9".
  EXPECT_EQ(EscapeCharSet(u"a#9#0"), u"a#359#350");
  // The escape token itself needs escaping: stored as it is, "#35" would come back as a lone "#".
  EXPECT_EQ(EscapeCharSet(u"#35"), u"#3535");
}

TEST(TriggerText, DisplayTextNamesEnterAndTab) {
  // The expected text contains the names of keys, so these are put back to their defaults first.
  ResetKeyNames();
  // Each key name brings a blank on both sides, hence the two blanks between Enter and Tab. The
  // edge sign and LF have no name and appear as their tokens.
  EXPECT_EQ(CharSetToDisplayText(std::u16string(u"\r\t") + kEdge + u"\n."),
            u" Enter  Tab #0#10.");
}

TEST(TriggerText, AlternativesSplitAtBars) {
  EXPECT_EQ(FirstAutotext(u"ab|cd"), u"ab");
  EXPECT_EQ(FirstAutotext(u"abcd"), u"abcd");
  // Empty pieces are kept, even the one after the last bar, so four come back. Leaving them out is
  // up to the caller, as the index does when it registers alternatives.
  EXPECT_EQ(SplitAtBars(u"ab||cd|"), (std::vector<std::u16string>{u"ab", u"", u"cd", u""}));
}

// ----------------------------------------------------------- registration

TEST(TriggerRegistration, SameAutotextAgainNeitherRegistersNorModifies) {
  StoreWorld world;
  TQymPhrase* p = world.Phrase(world.main.get(), u"p", u"sig");
  const int entries = world.main->TriggerIndex().AutotextIndex().Count();
  // Making the phrase may have marked the file, so the mark is cleared to let the last check speak
  // for the repeated SetAutotext alone.
  world.main->SetModified(false);
  EXPECT_TRUE(p->SetAutotext(u"sig"));
  EXPECT_EQ(world.main->TriggerIndex().AutotextIndex().Count(), entries);
  EXPECT_FALSE(world.main->Modified());
}

TEST(TriggerRegistration, ChangedAutotextAndHotkeyAreRegisteredAnew) {
  StoreWorld world;
  // Two alternatives make two index entries, and both must go when the text is replaced.
  TQymPhrase* p = world.Phrase(world.main.get(), u"p", u"old|older");
  p->SetShortcut(0x0C43);
  EXPECT_TRUE(p->SetAutotext(u"new"));
  EXPECT_TRUE(p->AutotextRegistered());
  EXPECT_TRUE(world.ItemsFor(u"old").empty());
  EXPECT_TRUE(world.ItemsFor(u"older").empty());
  EXPECT_EQ(world.ItemsFor(u"new"), std::vector<void*>{p});
  EXPECT_TRUE(p->SetShortcut(0x0241));
  EXPECT_TRUE(p->ShortcutRegistered());
  EXPECT_TRUE(world.ItemsFor(TExShortcut(0x0C43)).empty());
  EXPECT_EQ(world.ItemsFor(TExShortcut(0x0241)), std::vector<void*>{p});
  // The old hotkey must be given back as well as the new one taken, or it would stay registered
  // with no item behind it.
  EXPECT_EQ(world.hotkeys.registered, std::vector<int>{0x0241});
}

// A document may hand a registered item its autotext or hotkey again (an
// element repeated after the item's end): the entry follows the value, so
// no entry is left pointing at the item once it is freed.
TEST(TriggerRegistration, ValuesReadAgainMoveTheEntries) {
  StoreWorld world;
  // The alternatives differ just in case and share one entry, so taking the old text out must cope
  // with the repeat.
  TQymPhrase* p = world.Phrase(world.main.get(), u"p", u"gr|GR");
  p->SetShortcut(0x0C43);
  // The Load calls are the ones for values read from a document; on an item that is already
  // registered they must move its entries as the setters do.
  p->LoadAutotext(u"a&b");
  p->LoadShortcut(0x0241);
  EXPECT_TRUE(world.ItemsFor(u"gr").empty());
  EXPECT_EQ(world.ItemsFor(u"a&b"), std::vector<void*>{p});
  EXPECT_TRUE(world.ItemsFor(TExShortcut(0x0C43)).empty());
  EXPECT_EQ(world.ItemsFor(TExShortcut(0x0241)), std::vector<void*>{p});
  // Freeing the phrase is the real test: an entry left under an old key would now hold a dangling
  // pointer.
  ASSERT_TRUE(world.main->DeleteChild(p));
  EXPECT_EQ(world.main->TriggerIndex().AutotextIndex().Count(), 0);
  EXPECT_EQ(world.main->TriggerIndex().ShortcutIndex().Count(), 0);
  EXPECT_TRUE(world.hotkeys.registered.empty());
}

TEST(TriggerRegistration, FolderSwitchesDecideWhatIsActive) {
  StoreWorld world;
  TQymFolder* f = world.Folder(world.main.get(), u"f");
  // Both switches are off before the phrase is made, so it must never enter the indexes. Turning
  // them on later has to register the items already inside.
  f->SetDoAutotext(false);
  f->SetDoShortcuts(false);
  TQymPhrase* p = world.Phrase(f, u"p", u"abc");
  p->SetShortcut(0x0441);
  EXPECT_FALSE(p->AutotextRegistered());
  EXPECT_TRUE(world.ItemsFor(u"abc").empty());
  EXPECT_TRUE(world.hotkeys.registered.empty());
  f->SetDoAutotext(true);
  EXPECT_EQ(world.ItemsFor(u"abc"), std::vector<void*>{p});
  f->SetDoShortcuts(true);
  EXPECT_EQ(world.hotkeys.registered, std::vector<int>{0x0441});
  // Moving the phrase into a folder with autotexts off takes it out.
  TQymFolder* off = world.Folder(world.main.get(), u"off");
  off->SetDoAutotext(false);
  // The phrase is out of the tree here and owned by `moved`, until InsertAfter takes it into the
  // other folder.
  TItemPtr moved = f->ExtractChild(p);
  ASSERT_TRUE(off->InsertAfter(nullptr, moved, false));
  EXPECT_TRUE(world.ItemsFor(u"abc").empty());
  // `off` has just its autotexts switched off, so the hotkey entry must survive the move.
  EXPECT_EQ(world.ItemsFor(TExShortcut(0x0441)), std::vector<void*>{p});
}

TEST(TriggerRegistration, FreedItemsLeaveNoIndexEntryEvenWhenProtected) {
  StoreWorld world;
  TQymFolder* f = world.Folder(world.main.get(), u"f");
  world.Phrase(f, u"p", u"abc")->SetShortcut(0x0441);
  world.Phrase(f, u"q", u"abc")->SetShortcut(0x0441);
  // The folder now belongs to another user and may be written by "bob" alone. Removing the entries
  // of its phrases must not depend on the right to write, or the indexes would keep pointers to
  // freed items.
  f->Permissions().SetOwner(u"root");
  f->Permissions().SetWriteUsers(u"bob");
  f->Permissions().SetWriteDomains(u"");
  f->Permissions().SetWriteGroups(u"");
  ASSERT_TRUE(world.main->DeleteChild(f));
  EXPECT_EQ(world.main->TriggerIndex().AutotextIndex().Count(), 0);
  EXPECT_EQ(world.main->TriggerIndex().ShortcutIndex().Count(), 0);
  EXPECT_TRUE(world.hotkeys.registered.empty());
}

TEST(TriggerRegistration, AHotkeyOfTwoItemsStaysUntilBothGo) {
  StoreWorld world;
  TQymPhrase* p = world.Phrase(world.main.get(), u"p");
  TQymPhrase* q = world.Phrase(world.main.get(), u"q");
  p->SetShortcut(0x0C43);
  q->SetShortcut(0x0C43);
  // Zero means no hotkey: the entry of `p` goes, but `q` still uses the key, so it stays
  // registered.
  p->SetShortcut(0);
  EXPECT_EQ(world.hotkeys.registered.size(), 1u);
  q->Delete();
  EXPECT_TRUE(world.hotkeys.registered.empty());
}

TEST(TriggerRegistration, ItemsThatMayNotBeReadAreNotRegistered) {
  StoreWorld world;
  TQymFolder* f = world.Folder(world.main.get(), u"f");
  TQymPhrase* p = world.Phrase(f, u"p", u"abc");
  f->Permissions().SetOwner(u"root");
  TAccessLists lists;
  lists.ReadUsers = u"alice";
  lists.ReadDomains = u"";
  lists.ReadGroups = u"";
  // The user of the file is still on the reading list, so the phrase stays registered after this
  // change.
  ASSERT_EQ(f->ChangePermissions(world.main->UserIdentity(), lists), pcAllowed);
  EXPECT_TRUE(p->AutotextRegistered());
  EXPECT_EQ(p->Permissions().Owner(), u"root");  // the folder's owner
  // Alice may not lock herself out ...
  lists.ReadUsers = u"bob";
  // The refusal must leave the old list in place, which the next line checks.
  EXPECT_EQ(f->ChangePermissions(world.main->UserIdentity(), lists), pcReadGroup);
  EXPECT_EQ(f->Permissions().ReadUsers(), u"alice");
  // ... but the owner may shut her out: the folder and its phrase leave
  // the views and the index.
  ASSERT_EQ(f->ChangePermissions({u"root", u"", u""}, lists), pcAllowed);
  EXPECT_FALSE(p->AutotextRegistered());
  EXPECT_TRUE(world.ItemsFor(u"abc").empty());
  EXPECT_EQ(p->TreeNode(), nullptr);
  EXPECT_EQ(f->TreeNode(), nullptr);
  EXPECT_TRUE(world.tray.Texts().empty());
}

TEST(TriggerRuntimeFlags, LogButNeverModify) {
  StoreWorld world;
  TQymPhrase* p = world.Phrase(world.main.get(), u"p", u"abc");
  // These flags belong to the running program, not to the document, so setting them must work even
  // in a read-only file.
  world.main->readOnly = true;
  world.main->SetModified(false);
  p->SetSkipNextTime(true);
  p->SetBadAutotextCount(3);
  EXPECT_TRUE(p->SkipNextTime());
  // Wishing for the autotext clears the pending skip and sets the count of 3 back to 0, and that
  // reset is logged like any other change of the count.
  p->SetAutotextWished(true);
  EXPECT_FALSE(p->SkipNextTime());
  EXPECT_EQ(p->BadAutotextCount(), 0);
  EXPECT_FALSE(world.main->Modified());
  EXPECT_TRUE(world.events.Has("log:Autotext will be skipped next time: abc"));
  EXPECT_TRUE(world.events.Has("log:BadAutotextCount: 3"));
  EXPECT_TRUE(world.events.Has("log:BadAutotextCount: 0"));
  EXPECT_TRUE(world.events.Has("log:Autotext was wished: abc"));
}

}  // namespace
}  // namespace qym
