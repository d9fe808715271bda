// The new-phrase dialog apart from its windows: the "Save as" list, the
// program's display name, which controls show, the request a folder gives,
// what an accepted answer writes into the new phrase, and where the rows
// stand.
#include "editor/new_phrase_rules.h"

#include <gtest/gtest.h>

#include <map>

#include "editor_world.h"
#include "store/trigger_text.h"

namespace qym {
namespace {

using testing::EditorWorld;

// The six flags stand in the same order as the resulting codes: web link, plain text, RTF, HTML,
// picture, Word document. For the row without a picture, the codes are plain text and RTF; the
// remembered picture is not among them, so the last index, 1, is chosen and RTF shows.
TEST(SaveFormatList, OffersTheFormatsInTheirOrderAndChoosesTheLastWhenTheRememberedOneIsMissing) {
  struct Case {
    const char* name;
    TOfferedFormats offered;
    std::vector<int> codes;
    int remembered;
    int selected;  // the code the list shows after SelectSaveFormat(remembered)
  } cases[] = {
      {"plain text only", {false, true, false, false, false, false}, {sfPlainText}, sfRtf, sfPlainText},
      {"web address", {true, true, false, false, false, false}, {sfWebLink, sfPlainText}, sfRtf, sfPlainText},
      {"formatted text",
       {false, true, true, true, false, false},
       {sfPlainText, sfRtf, sfHtml},
       sfRtf,
       sfRtf},
      {"no picture offered", {false, true, true, false, false, false}, {sfPlainText, sfRtf}, sfPicture, sfRtf},
      {"everything",
       {true, true, true, true, true, true},
       {sfWebLink, sfPlainText, sfRtf, sfHtml, sfPicture, sfWordDocument},
       sfPicture,
       sfPicture},
      {"a picture alone", {false, false, false, false, true, false}, {sfPicture}, sfPlainText, sfPicture},
  };
  for (const Case& c : cases) {
    TSaveFormatList list;
    list.SetSaveFormats(c.offered);
    EXPECT_EQ(list.Codes(), c.codes) << c.name;
    // A list with a single format leaves nothing to choose, so a choice exists from two entries
    // on.
    EXPECT_EQ(list.HasSaveChoice(), c.codes.size() > 1) << c.name;
    // Going from code to index and back checks both functions at once. For a remembered format
    // that is offered the round trip gives the same code; otherwise it gives the last entry.
    EXPECT_EQ(list.FormatAt(list.IndexOf(c.remembered)), c.selected) << c.name;
  }
}

// IndexOf gives -1 for an empty list, where there is no last entry to fall back on. FormatAt
// answers plain text for any index outside the list, even when, as here with RTF and HTML, plain
// text was not offered at all. That way -1 and 7 need no check by the caller.
TEST(SaveFormatList, WithoutAChosenEntryTheFormatIsPlainText) {
  TSaveFormatList list;
  EXPECT_EQ(list.IndexOf(sfRtf), -1);
  EXPECT_EQ(list.FormatAt(-1), sfPlainText);
  list.SetSaveFormats({false, false, true, true, false, false});
  EXPECT_EQ(list.FormatAt(-1), sfPlainText);
  EXPECT_EQ(list.FormatAt(7), sfPlainText);
  EXPECT_EQ(list.FormatAt(1), sfHtml);
}

// The description wins unless it is missing or blank. The fallback takes the file name, drops the
// last extension, makes the first letter a capital and the rest small: my.Tool.exe becomes
// My.tool. Accented letters follow the same rule in both directions, and an empty path gives an
// empty name.
TEST(AppDisplayName, TheVersionDescriptionElseTheFileNameWithACapitalFirstLetter) {
  const std::map<std::u16string, std::u16string> descriptions = {
      {u"C:\\Program Files\\Office\\WINWORD.EXE", u"Microsoft Word"},
      {u"C:\\Tools\\blank.exe", u"   "},
  };
  // Stands in for reading the version information of a program file. The path is matched exactly,
  // and an unknown path gives an empty string, which leads to the file name.
  const TFileDescriptionOf lookup = [&](const std::u16string& file) {
    const auto found = descriptions.find(file);
    return found == descriptions.end() ? std::u16string() : found->second;
  };
  struct Case {
    const char16_t* exe;
    const char16_t* name;
  } cases[] = {
      {u"C:\\Program Files\\Office\\WINWORD.EXE", u"Microsoft Word"},
      {u"C:\\Windows\\system32\\NOTEPAD.EXE", u"Notepad"},
      {u"C:\\Tools\\blank.exe", u"Blank"},
      {u"C:\\Tools\\my.Tool.exe", u"My.tool"},
      {u"C:\\Tools\\\u00C9DITEUR.EXE", u"\u00C9diteur"},
      {u"c:\\tools\\\u00E9diteur", u"\u00C9diteur"},
      {u"", u""},
  };
  for (const Case& c : cases) EXPECT_EQ(GetAppDisplayName(c.exe, lookup), c.name) << WideStringToUTF8(c.exe);
  // A null lookup function is allowed and works like one that finds no description.
  EXPECT_EQ(GetAppDisplayName(u"D:\\calc.exe", nullptr), u"Calc");
}

// Most rows change one thing against a plain expert-mode setting, so the value that turns false
// can be traced to the flag that caused it. Handed-down options are the strongest: they leave the
// first two rows and hide everything else, even in expert mode.
TEST(NewPhraseVisibility, SimpleModeAndHandedDownOptionsHideWhatTheyMust) {
  // Both structs are filled by position, so a new member in the middle of either would silently
  // shift the values behind it. In the flags, expert mode and inherited options come first, then
  // whether autotexts and hotkeys are allowed. The last one is the folder's postfix mode.
  struct Case {
    const char* name;
    TNewPhraseFlags flags;
    TNewPhraseVisibility shown;
  } cases[] = {
      {"simple mode with a program offered",
       {false, false, true, true, true, false, bmDefault},
       {true, true, false, false, false, true, true, true}},
      {"expert mode",
       {true, false, true, true, true, true, bmDefault},
       {true, true, true, true, true, true, true, true}},
      {"options handed down",
       {true, true, true, true, false, false, bmDefault},
       {true, true, false, false, false, false, false, false}},
      {"hotkeys off in the folder",
       {true, false, true, false, false, false, bmDefault},
       {false, true, true, false, false, true, true, true}},
      {"autotexts off in the folder",
       {true, false, false, true, false, false, bmDefault},
       {true, false, false, false, false, true, true, false}},
      {"postfix None", {true, false, true, true, false, false, bmNothing}, {true, true, true, false, false, true, true, false}},
      {"postfix Refine", {true, false, true, true, false, false, bmPrefix}, {true, true, true, false, false, true, true, false}},
  };
  // The last visible part depends on more than one flag. It needs autotexts allowed, options that
  // are not handed down, and a postfix mode other than bmNothing or bmPrefix; any one of these is
  // enough to hide it.
  for (const Case& c : cases) EXPECT_EQ(NewPhraseVisibility(c.flags), c.shown) << c.name;
}

// Adding an alternative depends on there being an autotext already. The extended options entry is
// governed by two separate flags: its check mark follows expert mode, and inherited options
// disable it.
TEST(NewPhraseVisibility, TheAutotextMenuFollowsTheAutotextAndTheFolder) {
  TNewPhraseFlags flags;
  flags.ExpertMode = true;
  TAutotextMenuState state = AutotextMenuState(u"", flags);
  EXPECT_FALSE(state.AddEnabled);
  EXPECT_TRUE(state.ShowExtendedEnabled);
  EXPECT_TRUE(state.ShowExtendedChecked);
  // The same flags object is used again with two members changed, so this second state differs
  // from the first in the autotext and in both flags.
  flags.InheritsOptions = true;
  flags.ExpertMode = false;
  state = AutotextMenuState(u"mfg", flags);
  EXPECT_TRUE(state.AddEnabled);
  EXPECT_FALSE(state.ShowExtendedEnabled);
  EXPECT_FALSE(state.ShowExtendedChecked);
}

// The bar between alternatives is added just where one is missing. For mfg it goes to position 3
// and the new text starts at 4; for mfg with a bar at its end, the start is 4 as well. Empty
// alternatives in the middle are left as they are, so a||b gives a start of 5.
TEST(NewPhraseAutotext, AddingAnAlternativeSelectsTheAddedText) {
  struct Case {
    const char16_t* before;
    const char16_t* after;
    int selStart;
  } cases[] = {{u"", u"new", 0}, {u"mfg", u"mfg|new", 4}, {u"mfg|", u"mfg|new", 4}, {u"a||b", u"a||b|new", 5}};
  for (const Case& c : cases) {
    const TAddedAutotext added = AddAutotextAlternative(c.before, u"new");
    EXPECT_EQ(added.Text, c.after);
    EXPECT_EQ(added.SelStart, c.selStart) << WideStringToUTF8(c.before);
    // The selection covers exactly the added word, so typing replaces it and leaves the
    // alternatives before it alone.
    EXPECT_EQ(added.SelLength, 3);
  }
}

// The first argument picks one of two headings, text 148 or 149, and the mode picks the text
// behind it. A mode of -1, meaning that nothing is chosen in the list, gives the heading alone.
TEST(NewPhraseHints, ABoundaryListNamesItsModeOrItsCustomSet) {
  // Returns each text as its number in brackets, so the expected strings show which texts were
  // fetched. Number 187 is the exception, because it must contain the %s that the custom
  // characters are put into.
  const TTextOf text = [](int n, const std::u16string&) -> std::u16string {
    if (n == 187) return u"Custom: %s";
    return u"[" + UTF8ToWideString(std::to_string(n)) + u"]";
  };
  EXPECT_EQ(BoundaryListHint(true, bmDefault, u"", text), u"[148][942]");
  EXPECT_EQ(BoundaryListHint(false, bmNothing, u"", text), u"[149][940]");
  // The expected value calls the same display function as the code, so this fixes where the
  // characters appear in the hint and not how a tab is spelled out.
  EXPECT_EQ(BoundaryListHint(false, bmCustom, u"-\t", text), u"[149]Custom: " + CharSetToDisplayText(u"-\t"));
  EXPECT_EQ(BoundaryListHint(true, -1, u"", text), u"[148]");
}

class NewPhraseAnswerTest : public ::testing::Test {
 protected:
  EditorWorld world;
};

// The folder's settings are deliberately moved away from one uniform value, so a request that took
// a field from the wrong setting would show. Inheritance is then switched on, first for the
// options and afterwards for the program filter.
TEST_F(NewPhraseAnswerTest, AFolderGivesItsOptionsAsTheDefaultsAndKeepsAProgramFilterItInherits) {
  TCustomQymFolder* folder = world.Folder(world.main.get(), u"Letters");
  folder->SetCaseSensitive(true);
  folder->SetAutoPaste(false);
  folder->SetRemChar(true);
  folder->SetAutoModeLeft(bmCustom);
  folder->SetLeftChars(u"-");
  folder->SetAutoModeRight(bmBlank);
  folder->SetDoShortcuts(false);
  folder->SetInheritAutotextOptions(false);
  TNewPhraseRequest request = NewPhraseRequestFor(*folder, u"C:\\Windows\\notepad.exe");
  EXPECT_TRUE(request.CaseSensitive);
  // The folder was given auto paste off, yet the box is checked, so the two values must not be
  // taken for the same thing. The other options checked here come over unchanged.
  EXPECT_TRUE(request.AutoPasteChecked);
  EXPECT_TRUE(request.RemChar);
  EXPECT_EQ(request.LeftMode, bmCustom);
  EXPECT_EQ(request.LeftChars, u"-");
  EXPECT_EQ(request.RightMode, bmBlank);
  EXPECT_FALSE(request.ShortcutsAllowed);
  EXPECT_TRUE(request.AutotextAllowed);
  EXPECT_FALSE(request.InheritsOptions);
  EXPECT_EQ(request.Application, u"C:\\Windows\\notepad.exe");
  folder->SetInheritAutotextOptions(true);
  EXPECT_TRUE(NewPhraseRequestFor(*folder, u"").InheritsOptions);
  // A folder under its parent's program filter offers no program.
  world.main->SetAllowedApps(u"winword.exe");
  // The filter is set on the parent together with both of its inherit switches. The assertion
  // after it makes sure that the folder really is under the filter, since otherwise the empty
  // program name would prove nothing.
  world.main->SetInheritApps(true);
  world.main->SetInheritSubApps(true);
  ASSERT_TRUE(folder->InheritsApps());
  EXPECT_EQ(NewPhraseRequestFor(*folder, u"C:\\Windows\\notepad.exe").Application, u"");
}

// One answer object is applied to two phrases and then used for the result codes. The phrases
// differ in ExecuteOnlyIn alone, so the program filter can be put down to that field.
TEST_F(NewPhraseAnswerTest, AnAcceptedAnswerGivesThePhraseItsTriggersOptionsAndProgram) {
  TQymPhrase* phrase = world.Phrase(world.main.get(), u"Greeting");
  TNewPhraseAnswer answer;
  answer.Result = kResultOk;
  answer.Shortcut = 0x0C00 + 'G';
  answer.Autotext = u"sgdh|mfg";
  answer.CaseSensitive = true;
  answer.AutoPaste = false;
  answer.RemChar = true;
  answer.LeftMode = bmCustom;
  answer.LeftChars = u"#";
  // A mode of -1 stands for no choice in the list. It must not be written into the phrase as if it
  // were a mode.
  answer.RightMode = -1;
  answer.ExecuteOnlyIn = true;
  ApplyNewPhraseAnswer(*phrase, answer, u"C:\\Windows\\System32\\NOTEPAD.EXE");
  EXPECT_EQ(phrase->Shortcut(), TExShortcut(0x0C00 + 'G'));
  EXPECT_EQ(phrase->Autotext(), u"sgdh|mfg");
  EXPECT_TRUE(phrase->CaseSensitive());
  EXPECT_FALSE(phrase->AutoPaste());
  EXPECT_TRUE(phrase->RemChar());
  EXPECT_EQ(phrase->AutoModeLeft(), bmCustom);
  EXPECT_EQ(phrase->LeftChars(), u"#");
  EXPECT_EQ(phrase->AutoModeRight(), bmDefault) << "no postfix chosen: the phrase keeps its own";
  // The full path is cut down to the file name and put in small letters, so
  // C:\Windows\System32\NOTEPAD.EXE is stored as notepad.exe. The filter therefore does not depend
  // on the folder the program runs from.
  EXPECT_EQ(phrase->AllowedApps(), u"notepad.exe");
  EXPECT_TRUE(phrase->IsAllowedIn(u"notepad.exe"));
  EXPECT_FALSE(phrase->IsAllowedIn(u"winword.exe"));
  // Without "Execute only in" the phrase works everywhere.
  TQymPhrase* other = world.Phrase(world.main.get(), u"Other");
  answer.ExecuteOnlyIn = false;
  // The program path is passed here too, so the empty filter is due to the unset flag and not to a
  // missing program.
  ApplyNewPhraseAnswer(*other, answer, u"C:\\Windows\\System32\\NOTEPAD.EXE");
  EXPECT_EQ(other->AllowedApps(), u"");
  EXPECT_TRUE(other->IsAllowedIn(u"winword.exe"));
  EXPECT_TRUE(answer.Accepted());
  // Yes counts as accepted just as OK does, because it is the same confirmation with the editor
  // opened afterwards. Code that compares with kResultOk alone would lose such an answer.
  answer.Result = kResultYes;
  EXPECT_TRUE(answer.Accepted());
  answer.Result = kResultCancel;
  EXPECT_FALSE(answer.Accepted());
}

// The two arguments are the Shift and Ctrl states. Either key alone is enough to turn OK into the
// result that opens the editor.
TEST(NewPhraseAnswer, OkWithShiftOrCtrlHeldOpensTheEditorAfterwards) {
  EXPECT_EQ(OkButtonResult(false, false), kResultOk);
  EXPECT_EQ(OkButtonResult(true, false), kResultYes);
  EXPECT_EQ(OkButtonResult(false, true), kResultYes);
}

// Every combination of rows: nothing shown overlaps, everything lies in
// the client area in the order of the dialog, and the client area ends 6
// below the buttons.
TEST(NewPhraseLayout, TheShownRowsStackWithoutOverlapInEveryCombination) {
  // The default measures are used, and each of the five low bits of the loop counter switches one
  // row, which gives 32 rounds.
  const TNewPhraseMeasures m;
  for (int bits = 0; bits < 32; ++bits) {
    TNewPhraseVisibility v;
    v.ShortRow = bits & 1;
    v.AutotextRow = bits & 2;
    // The options panel belongs to the autotext row, so it is not asked for without that row.
    // Eight of the 32 rounds thereby repeat another one, which leaves 24 different layouts.
    v.Options = (bits & 4) && v.AutotextRow;
    v.AppCheck = bits & 8;
    v.SaveRow = bits & 16;
    const TNewPhraseLayout l = LayoutNewPhraseDialog(m, v);
    // The column lists what stands one below the other, from top to bottom. It must be filled in
    // the order of the dialog, because the overlap check compares neighbours. Controls that stand
    // beside others are left out here and checked separately.
    std::vector<std::pair<const char*, TPlace>> column = {{"description label", l.DescLabel},
                                                          {"description", l.DescEdit}};
    if (v.ShortRow) column.insert(column.end(), {{"hotkey label", l.ShortLabel}, {"hotkey", l.ShortEdit}});
    if (v.AutotextRow) column.insert(column.end(), {{"autotext label", l.AbbrevLabel}, {"autotext", l.AbbrevEdit}});
    if (v.Options) column.push_back({"options", l.OptPanel});
    if (v.AppCheck) column.push_back({"execute only in", l.AppCheck});
    if (v.SaveRow) column.push_back({"save as", l.SaveList});
    column.push_back({"buttons", l.OkButton});
    // Comparing neighbours is enough, since each one ends at or above the start of the next.
    // Touching edges are allowed. Writing i + 1 on the left side also avoids subtracting from an
    // unsigned size.
    for (size_t i = 0; i + 1 < column.size(); ++i)
      EXPECT_LE(column[i].second.Bottom(), column[i + 1].second.top)
          << bits << ": " << column[i].first << " / " << column[i + 1].first;
    // The cancel button and the checkbox share the bottom line with OK, so they would fail the
    // stacking check. They are added just to the check against the edges of the client area.
    std::vector<TPlace> all = {l.OkButton, l.CancelButton, l.NoInsertCheck};
    for (const auto& entry : column) all.push_back(entry.second);
    if (v.Options) all.insert(all.end(), {l.LeftList, l.RightList, l.LeadLabel, l.TrailLabel});
    if (v.SaveRow) all.push_back(l.SaveLabel);
    for (const TPlace& p : all) {
      EXPECT_GE(p.left, 0) << bits;
      EXPECT_LE(p.Right(), m.ClientWidth) << bits;
      EXPECT_LE(p.Bottom(), l.ClientHeight) << bits;
    }
    // The prefix list, the autotext field and the postfix list stand side by side in that order,
    // so here the left and right edges are compared. The hidden lists are skipped because their
    // places mean nothing without the options.
    if (v.Options) {
      EXPECT_LE(l.LeftList.Right(), l.AbbrevEdit.left) << bits;
      EXPECT_LE(l.AbbrevEdit.Right(), l.RightList.left) << bits;
      EXPECT_EQ(l.LeftList.top, l.AbbrevEdit.top) << bits;
    }
    if (v.SaveRow) {
      EXPECT_LE(l.SaveLabel.Right(), l.SaveList.left) << bits;
    }
    EXPECT_LE(l.NoInsertCheck.Right(), l.OkButton.left) << bits;
    EXPECT_LE(l.OkButton.Right(), l.CancelButton.left) << bits;
    // The client height must follow the last shown row. A fixed height would leave a gap when rows
    // are hidden, and this check would fail for those combinations.
    EXPECT_EQ(l.ClientHeight, l.OkButton.Bottom() + 6) << bits;
  }
}

}  // namespace
}  // namespace qym
