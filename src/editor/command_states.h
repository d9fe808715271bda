// The state of every editor command for the selected item: which commands
// are enabled, shown and checked in the tree's context menus, the main
// menu, the tool bar and the button row. Recomputed from the selection
// each time it or the item changes; a state the rules leave alone for a
// case keeps what it had.
#pragma once

#include <string>

namespace qym {

class TCustomQymData;

struct TCommandState {
  bool Enabled = false;
  bool Visible = true;
  bool Checked = false;
};

// Which context menu the tree shows.
enum class TTreeMenu { Tree, List };

// What the states are computed from besides the item.
struct TCommandInputs {
  // The item of the focused node; none without one.
  TCustomQymData* Item = nullptr;
  // 0 the phrase tree is shown, 1 the quick-search result list.
  int TreeMode = 0;
  bool SimpleMode = true;
  bool LocalOnly = false;
  bool MultipleFiles = false;
  bool CsvExport = false;
  bool HiddenFeatures = false;
  // The installed word processor has version 8 or later.
  bool WordProcessor8 = false;
};

struct TCommandStates {
  TTreeMenu ContextMenu = TTreeMenu::Tree;
  // The entries of the automatic lists' context menu.
  TCommandState ListDeactivate, ListClearOnExit, ListExport, ListDelete;

  TCommandState NewFile, Open, Url, SaveAs, Server, Props;
  TCommandState Access;  // the access-rights entries of the context menu and the Record menu
  TCommandState Active, ShowInPopup, TextAdd;
  TCommandState Delete, Up, Down, Duplicate;
  TCommandState AddFile;
  TCommandState NewFolder, NewPhrase, NewBmpPhrase, NewVar, NewSep;
  TCommandState Import, ImportWord;
  TCommandState Export, CsvHtml, ExportMenus;
  TCommandState Sort, Extended, FindRep;
  // Shown only in expert mode, whatever the selection.
  TCommandState ExpertOnly;
  // The Tools menu's "Extended functions": expert mode with the new layout.
  TCommandState ToolsExtended;
  // Panel 0 of the status bar: the read-only notice (text 27) or empty.
  bool ReadOnlyNotice = false;
  // The automatic list the selection is or lies in (none otherwise).
  TCustomQymData* SelectedList = nullptr;
};

// What the layout chosen at start shows: the old button row with OK,
// Cancel and Help, or ("-newstyle") the tool bar, the Record menu, the
// context menu's Sort entry and the Tools menu's find and replace; the
// hidden-options command only with "-hidden".
struct TEditorLayout {
  bool ButtonRow = true;
  bool ToolBar = false;
  bool RecordMenu = false;
  bool ContextSort = false;
  bool ToolsFindRep = false;
  bool HiddenOptions = false;
};
TEditorLayout EditorLayoutFor(bool newStyle, bool hidden);

// `UpdateActions` for the item of the inputs.
void UpdateCommandStates(const TCommandInputs& in, TCommandStates& states);
// `ApplySimpleMode`: the commands only expert mode shows.
void ApplySimpleMode(bool simpleMode, TCommandStates& states, bool newStyle = false);

}  // namespace qym
