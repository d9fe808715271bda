// The command states for each kind of selected item, each access right and
// each mode: one table, every row a selection and the states it must give.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <sstream>
#include <string>

#include "editor/command_states.h"
#include "editor_world.h"
#include "store/extended_file.h"

namespace qym {
namespace {

using testing::EditorWorld;

// The tree every row selects from:
//   main file
//     Letters (folder): Dear, Yours
//     Empty (folder)
//     One (folder): Only
//     Count (variable), - (separator)
//     Restricted (folder only bob may write): Secret
//     Included (phrase file): Inside
//     Recent (automatic list): Entry
struct Tree {
  // The order of the calls is the order of the siblings: Dear before Yours is what lets one row
  // expect no Up and the other no Down. The pointers kept here are raw, so the world must outlive
  // the tree.
  explicit Tree(EditorWorld& w) {
    TCustomQymFolder* main = w.main.get();
    letters = w.Folder(main, u"Letters");
    dear = w.Phrase(letters, u"Dear");
    yours = w.Phrase(letters, u"Yours");
    empty = w.Folder(main, u"Empty");
    one = w.Folder(main, u"One");
    w.Phrase(one, u"Only");
    variable = w.Item(main, ikVariable, u"Count");
    separator = w.Item(main, ikSeparator, u"-");
    restricted = w.Folder(main, u"Restricted");
    secret = w.Phrase(restricted->AsFolder(), u"Secret");
    // The right is set on the folder alone, and Secret gets none of its own. The row that selects
    // Secret therefore shows that a phrase is held back by the folder it stands in.
    EditorWorld::RestrictToBob(restricted);
    // NewFileItem hands back the item and a separate InsertAfter places it behind the last child.
    // The raw pointer is used after this local TItemPtr is gone, so it relies on the main file
    // holding the item. The list below goes the same way.
    TItemPtr file = w.main->NewFileItem(ikFile, main, u"Included", u"alice");
    included = file.get();
    main->InsertAfter(main->LastChild(), file, false);
    inside = w.Phrase(included->AsFolder(), u"Inside");
    TItemPtr list = w.main->NewFileItem(ikExtendedFile, main, u"Recent", u"alice");
    recent = list.get();
    main->InsertAfter(main->LastChild(), list, false);
    entry = recent->AsFolder()->AddNew(ikPhrase, u"Entry", u"alice", false);
  }
  TCustomQymFolder *letters, *empty, *one;
  TCustomQymData *dear, *yours, *variable, *separator, *restricted, *secret, *included, *inside, *recent, *entry;
};

// The state a token names: "Delete" enabled, "Delete.v" visible,
// "Delete.c" checked; a leading "!" wants false.
using Field = bool TCommandState::*;
// Maps the name in a token to a member of TCommandStates, so the expectations can be plain
// strings. A command needs an entry here before a row can name it; a missing name fails in
// ExpectStates.
const std::map<std::string, TCommandState TCommandStates::*>& Commands() {
  static const std::map<std::string, TCommandState TCommandStates::*> commands = {
      {"NewFile", &TCommandStates::NewFile},       {"Open", &TCommandStates::Open},
      {"SaveAs", &TCommandStates::SaveAs},         {"Server", &TCommandStates::Server},
      {"Props", &TCommandStates::Props},           {"Access", &TCommandStates::Access},
      {"Active", &TCommandStates::Active},         {"ShowInPopup", &TCommandStates::ShowInPopup},
      {"TextAdd", &TCommandStates::TextAdd},       {"Delete", &TCommandStates::Delete},
      {"Up", &TCommandStates::Up},                 {"Down", &TCommandStates::Down},
      {"Duplicate", &TCommandStates::Duplicate},   {"AddFile", &TCommandStates::AddFile},
      {"NewFolder", &TCommandStates::NewFolder},   {"NewPhrase", &TCommandStates::NewPhrase},
      {"NewVar", &TCommandStates::NewVar},         {"NewBmpPhrase", &TCommandStates::NewBmpPhrase},
      {"ToolsExtended", &TCommandStates::ToolsExtended},         {"NewSep", &TCommandStates::NewSep},
      {"Import", &TCommandStates::Import},         {"ImportWord", &TCommandStates::ImportWord},
      {"Export", &TCommandStates::Export},         {"CsvHtml", &TCommandStates::CsvHtml},
      {"ExportMenus", &TCommandStates::ExportMenus}, {"Sort", &TCommandStates::Sort},
      {"Extended", &TCommandStates::Extended},     {"FindRep", &TCommandStates::FindRep},
      {"ListDeactivate", &TCommandStates::ListDeactivate}, {"ListDelete", &TCommandStates::ListDelete},
      {"ListExport", &TCommandStates::ListExport}, {"ListClearOnExit", &TCommandStates::ListClearOnExit},
  };
  return commands;
}

// Checks only the states that expected names; the others may have any value. Traced for
// "!ShowInPopup.c": the "!" makes want false and is cut off, the ".c" picks Checked and is cut
// off, and the member found under "ShowInPopup" must be unchecked.
void ExpectStates(const TCommandStates& states, const std::string& expected, const std::string& row) {
  std::istringstream tokens(expected);
  std::string token;
  while (tokens >> token) {
    const bool want = token[0] != '!';
    std::string name = want ? token : token.substr(1);
    // ReadOnly and ListMenu are not TCommandState members, so both are settled before the suffix
    // and the table are looked at. "!ListMenu" asks only for some menu other than List.
    if (name == "ReadOnly") {
      EXPECT_EQ(states.ReadOnlyNotice, want) << row << ": " << token;
      continue;
    }
    if (name == "ListMenu") {
      EXPECT_EQ(states.ContextMenu == TTreeMenu::List, want) << row << ": " << token;
      continue;
    }
    Field field = &TCommandState::Enabled;
    // The length is tested first because size() is unsigned: size() - 2 would wrap round for a
    // one-letter name. Without a dot in the last place but one, the field stays Enabled.
    if (name.size() > 2 && name[name.size() - 2] == '.') {
      field = name.back() == 'v' ? &TCommandState::Visible : &TCommandState::Checked;
      name.resize(name.size() - 2);
    }
    auto command = Commands().find(name);
    // Stops before end() is dereferenced. ASSERT_NE returns from this function only, so the
    // remaining tokens of the row go unchecked while the table loop moves on to the next row.
    ASSERT_NE(command, Commands().end()) << token;
    EXPECT_EQ(states.*(command->second).*field, want) << row << ": " << token;
  }
}

struct Row {
  const char* name;
  // Selection and set-up are functions because the table is built before any world or tree exists;
  // the loop runs them on the pair it has just made. The set-up may change the inputs or the world
  // itself, as the read-only row does.
  std::function<TCustomQymData*(Tree&, EditorWorld&)> select;
  std::function<void(TCommandInputs&, EditorWorld&)> setUp;
  const char* expected;
};

TEST(CommandStates, EachKindRightAndMode) {
  // Leaves the inputs at their defaults, which include simple mode: the last row uses this and
  // expects Access hidden.
  auto none = [](TCommandInputs&, EditorWorld&) {};
  auto expert = [](TCommandInputs& in, EditorWorld&) { in.SimpleMode = false; };
  // Some rows read best in pairs. Letters, with two children, can be sorted; One, with a single
  // child, cannot. The list and its entry share the List menu, but ListDeactivate and ListExport
  // show only for the list and ListDelete only for the entry. TreeMode 1 takes adding and sorting
  // away from the same Dear and Letters that allow them elsewhere, and leaves Delete.
  const Row rows[] = {
      {"main file", [](Tree&, EditorWorld& w) { return w.main.get(); }, expert,
       "!Delete !Up !Down !Duplicate !AddFile.v NewFolder NewPhrase NewVar NewSep Import Active Active.c "
       "!ShowInPopup Access Access.v Export NewFile Open SaveAs !ReadOnly !ListMenu "
       "!Sort"},  // a phrase file never counts as wholly writable
      {"main file with several files allowed", [](Tree&, EditorWorld& w) { return w.main.get(); },
       [](TCommandInputs& in, EditorWorld&) { in.MultipleFiles = true; }, "AddFile.v"},
      {"read-only main file", [](Tree&, EditorWorld& w) { return w.main.get(); },
       [](TCommandInputs&, EditorWorld& w) { w.main->readOnly = true; },
       "!NewFolder !NewPhrase !NewBmpPhrase !NewSep !Import !Sort !Extended !FindRep !AddFile.v ReadOnly"},
      {"folder with two phrases", [](Tree& t, EditorWorld&) { return t.letters; }, expert,
       "Delete !Up Down Duplicate NewFolder NewSep Sort Export Extended FindRep Active ShowInPopup ShowInPopup.c "
       "Access !Access.c TextAdd"},
      {"folder with one child", [](Tree& t, EditorWorld&) { return t.one; }, none, "!Sort NewSep Export"},
      {"empty folder", [](Tree& t, EditorWorld&) { return t.empty; }, none,
       "NewPhrase !NewSep !Export !ExportMenus !Extended !FindRep !Sort"},
      {"first phrase of two", [](Tree& t, EditorWorld&) { return t.dear; }, none,
       "Delete !Up Down Duplicate Sort NewPhrase NewBmpPhrase NewSep !Active !ShowInPopup !Access !TextAdd FindRep !Export"},
      {"last phrase of two", [](Tree& t, EditorWorld&) { return t.yours; }, none, "Up !Down"},
      {"variable", [](Tree& t, EditorWorld&) { return t.variable; }, none, "Delete Duplicate NewSep !Active"},
      {"separator", [](Tree& t, EditorWorld&) { return t.separator; }, none, "Delete Duplicate NewFolder"},
      {"folder the user may not write", [](Tree& t, EditorWorld&) { return t.restricted; }, expert,
       "!Delete !NewFolder !NewPhrase !Active !Access Access.c !Sort !TextAdd ReadOnly"},
      {"phrase in a folder the user may not write", [](Tree& t, EditorWorld&) { return t.secret; }, none,
       "!Delete !NewPhrase !Up ReadOnly"},
      {"included file", [](Tree& t, EditorWorld&) { return t.included; }, none,
       "Delete !Duplicate NewFolder NewSep !AddFile.v !ListMenu"},
      {"phrase of an included file", [](Tree& t, EditorWorld&) { return t.inside; }, none,
       "Delete Duplicate NewPhrase Open"},
      {"phrase in the result list", [](Tree& t, EditorWorld&) { return t.dear; },
       [](TCommandInputs& in, EditorWorld&) { in.TreeMode = 1; },
       "Delete !Up !Down !Duplicate !NewPhrase !NewFolder !Import !Sort !Extended !FindRep !Export !ExportMenus"},
      {"folder in the result list", [](Tree& t, EditorWorld&) { return t.letters; },
       [](TCommandInputs& in, EditorWorld&) { in.TreeMode = 1; in.SimpleMode = false; },
       "Delete Active ShowInPopup TextAdd !NewFolder !Sort"},
      {"automatic list", [](Tree& t, EditorWorld&) { return t.recent; }, none,
       "ListMenu ListDeactivate.v ListExport.v !ListDelete.v Delete !NewFolder !NewPhrase !Up !Duplicate Export "
       "ShowInPopup ShowInPopup.c !Active !Sort ExportMenus !CsvHtml.v"},
      {"entry of an automatic list", [](Tree& t, EditorWorld&) { return t.entry; }, none,
       "ListMenu !ListDeactivate.v !ListExport.v ListDelete.v Delete Export !ExportMenus !NewPhrase"},
      {"automatic list with the CSV export", [](Tree& t, EditorWorld&) { return t.recent; },
       [](TCommandInputs& in, EditorWorld&) { in.CsvExport = true; }, "CsvHtml CsvHtml.v"},
      {"folder without the CSV export", [](Tree& t, EditorWorld&) { return t.letters; }, none, "!CsvHtml.v"},
      {"no item", [](Tree&, EditorWorld&) { return nullptr; }, none,
       "!Delete !NewFolder !NewPhrase !Export !Sort !Active !ShowInPopup !Props.v !Open"},
      {"simple mode", [](Tree& t, EditorWorld&) { return t.letters; }, none, "!Access.v"},
  };
  for (const Row& row : rows) {
    // A new world for each row, since a set-up can change it: readOnly set on the main file would
    // otherwise carry over into the rows after it.
    EditorWorld world;
    Tree tree(world);
    TCommandInputs in;
    // Runs once the tree is complete, so a set-up acts on the finished main file, and before Item
    // is filled in, so the selection always comes from select.
    row.setUp(in, world);
    in.Item = row.select(tree, world);
    TCommandStates states;
    UpdateCommandStates(in, states);
    ExpectStates(states, row.expected, row.name);
  }
}

TEST(CommandStates, SimpleModeHidesTheExpertCommandsWhateverTheSelection) {
  for (bool simple : {true, false}) {
    TCommandStates states;
    // Called on its own, with no item and no UpdateCommandStates, so the visibility can come from
    // the flag alone. Both values start from fresh states, which checks showing as well as hiding.
    ApplySimpleMode(simple, states);
    for (const TCommandState* c : {&states.NewVar, &states.NewSep, &states.Active, &states.ShowInPopup,
                                   &states.Access, &states.Extended, &states.ExpertOnly})
      EXPECT_EQ(c->Visible, !simple);
  }
}

TEST(CommandStates, TheToolsMenusExtendedFunctionsNeedExpertModeAndTheNewLayout) {
  // All four pairings of the two flags, so that neither flag alone is seen to be enough.
  const struct {
    bool simple, newStyle, visible;
  } rows[] = {{true, false, false}, {false, false, false}, {true, true, false}, {false, true, true}};
  for (const auto& row : rows) {
    TCommandStates states;
    ApplySimpleMode(row.simple, states, row.newStyle);
    EXPECT_EQ(states.ToolsExtended.Visible, row.visible) << row.simple << row.newStyle;
  }
}

TEST(CommandStates, EachLayoutShowsItsOwnPlaces) {
  const TEditorLayout old = EditorLayoutFor(false, false);
  EXPECT_TRUE(old.ButtonRow);
  EXPECT_FALSE(old.ToolBar || old.RecordMenu || old.ContextSort || old.ToolsFindRep || old.HiddenOptions);
  const TEditorLayout fresh = EditorLayoutFor(true, false);
  EXPECT_FALSE(fresh.ButtonRow);
  EXPECT_TRUE(fresh.ToolBar && fresh.RecordMenu && fresh.ContextSort && fresh.ToolsFindRep);
  // The second argument alone turns HiddenOptions on: the same old layout had it off above.
  EXPECT_TRUE(EditorLayoutFor(false, true).HiddenOptions);
}

TEST(CommandStates, ACaseThatLeavesAStateAloneKeepsIt) {
  EditorWorld world;
  Tree tree(world);
  // One set of states serves both updates; a fresh one for the second would hide whether the
  // earlier value was kept.
  TCommandStates states;
  TCommandInputs in;
  in.Item = tree.letters;
  in.CsvExport = true;
  UpdateCommandStates(in, states);
  // Both must be on first. Otherwise the checks after the second update could not tell a state
  // that was switched off from one that was off all along.
  ASSERT_TRUE(states.CsvHtml.Visible && states.Extended.Enabled);
  // The result list leaves the CSV export as it was; the extended
  // functions go off.
  in.TreeMode = 1;
  // Item and CsvExport are as in the first update, so any difference comes from TreeMode.
  UpdateCommandStates(in, states);
  EXPECT_TRUE(states.CsvHtml.Visible);
  EXPECT_FALSE(states.Extended.Enabled);
}

}  // namespace
}  // namespace qym
