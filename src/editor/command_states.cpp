/*
 * Works out which editor commands are enabled, checked and visible for the selected item.
 * `UpdateCommandStates` first finds out whether the selection belongs to an automatic list, then
 * takes one of three paths: the list, nothing selected, or an item of the tree. For the tree,
 * `OwnerValues` turns the item's place among the files into the rights for deleting and for file
 * commands, and the rest follows from the item itself. A path writes only the states it names;
 * others keep the values the caller passed in. `ApplySimpleMode` touches visibility alone.
 */
#include "editor/command_states.h"

#include "store/extended_file.h"
#include "store/folders.h"
#include "store/main_file.h"
#include "store/phrase_file.h"

namespace qym {
namespace {

// What the file owning the item allows.
struct TOwnerValues {
  // The defaults refuse everything, so a branch of `OwnerValues` has to grant each right
  // explicitly.
  bool MayDelete = false;
  bool MayChangeFiles = false;
  bool MayUseServer = false;
  bool LocalSource = false;
};

// Accepts null and answers false, so callers can pass a file pointer without testing it.
bool IsLocal(const TCustomQymFile* file) { return file && file->LocationKind() == lkLocal; }

// An included file's entry may change when the main file may be written.
bool EntryWritable(const TCustomQymData* file) {
  // An item without a main file has no entry that could be protected, so the answer is true.
  const TQymMainFile* main = file->MainFile();
  return !main || main->CanWrite(false);
}

// `w` is the item's `CanWrite(false)` and `wa` its `IsWritable()`, both worked out by the caller.
// The item's kind is tested before its owner, so a file is judged as a file and not as content of
// another one.
TOwnerValues OwnerValues(const TCustomQymData& item, bool w, bool wa) {
  TOwnerValues v;
  const TQymMainFile* main = item.MainFile();
  const TCustomQymFile* owner = item.OwnerFile();
  if (item.Kind() == ikMainFile) {
    const TCustomQymFile& file = *item.AsFile();
    v.MayDelete = false;
    // File commands are refused only when all three hold: the main file cannot be written, lies on
    // a network and is not configurable. A local main file that is write-protected can still be
    // exchanged for another.
    v.MayChangeFiles = !(!w && file.IsNetworkFile() && !file.IsConfigurable());
    v.MayUseServer = true;
    v.LocalSource = IsLocal(&file);
  } else if (item.Kind() == ikFile) {
    // Removing or replacing an included file changes its entry in the main file, so the main
    // file's right decides and not the right to write the included file itself.
    v.MayDelete = EntryWritable(&item);
    v.MayChangeFiles = v.MayDelete;
    v.MayUseServer = v.MayDelete;
    v.LocalSource = IsLocal(item.AsFile());
  } else if (owner && owner == main) {
    v.MayDelete = wa;
    v.MayChangeFiles = w || IsLocal(main);
    v.MayUseServer = true;
    v.LocalSource = IsLocal(main);
  } else if (owner) {
    // Content of an included file mixes two rights: deleting the item depends on the item, while
    // exchanging the file depends on the main file that holds its entry.
    v.MayDelete = wa;
    v.MayChangeFiles = EntryWritable(owner);
    v.MayUseServer = v.MayChangeFiles;
    v.LocalSource = IsLocal(owner);
  } else {
    v.MayDelete = wa;
  }
  return v;
}

// Both overloads leave `Visible` alone, and this one also leaves `Checked`, so a command that
// shows a check mark needs the other.
void Set(TCommandState& s, bool enabled) { s.Enabled = enabled; }
void Set(TCommandState& s, bool enabled, bool checked) {
  s.Enabled = enabled;
  s.Checked = checked;
}

// The states for an automatic list or one of its entries.
void ListCase(const TCommandInputs& in, TCommandStates& s) {
  // Needs an item and `s.SelectedList` already set, both of which `UpdateCommandStates` sees to.
  // When an entry is selected, the list's own values (`ClearOnExit`, `ShowInPopup`, read-only) are
  // still the ones shown.
  TCustomQymData* item = in.Item;
  const bool isList = item->Kind() == ikExtendedFile;
  const auto* list = static_cast<const TExtendedFile*>(s.SelectedList);
  s.ContextMenu = TTreeMenu::List;
  s.ListDeactivate.Visible = isList;
  s.ListClearOnExit.Visible = isList;
  s.ListClearOnExit.Checked = list->ClearOnExit();
  s.ListExport.Visible = isList;
  s.ListDelete.Visible = !isList;
  for (TCommandState* c : {&s.NewFile, &s.Open, &s.Url, &s.SaveAs, &s.Server}) Set(*c, false);
  s.Props.Visible = false;
  Set(s.Access, false, false);
  Set(s.Active, false, false);
  Set(s.ShowInPopup, true, list->ShowInPopup());
  Set(s.TextAdd, true);
  Set(s.Delete, true);
  Set(s.Up, false);
  Set(s.Down, false);
  Set(s.Duplicate, false);
  s.AddFile.Visible = false;
  for (TCommandState* c : {&s.NewFolder, &s.NewPhrase, &s.NewBmpPhrase, &s.NewVar, &s.NewSep, &s.Import,
                           &s.ImportWord, &s.Sort, &s.FindRep})
    Set(*c, false);
  Set(s.Export, true);
  // False for a single entry and for an empty list, so the CSV/HTML and menu exports are offered
  // only on a list that has something in it.
  const bool filledList = isList && list->ChildCount() > 0;
  s.CsvHtml.Enabled = s.CsvHtml.Visible = filledList && in.CsvExport;
  Set(s.ExportMenus, filledList);
  s.ReadOnlyNotice = list->IsReadOnly();
}

// Also clears the check marks of access, activity and popup, so that none is left over from the
// item selected before.
void NoItemCase(TCommandStates& s) {
  for (TCommandState* c : {&s.NewFile, &s.Open, &s.Url, &s.SaveAs, &s.Server}) Set(*c, false);
  s.Props.Visible = false;
  Set(s.Access, false, false);
  Set(s.Active, false, false);
  Set(s.ShowInPopup, false, false);
  for (TCommandState* c : {&s.TextAdd, &s.Delete, &s.Up, &s.Down, &s.Duplicate, &s.NewFolder, &s.NewPhrase,
                           &s.NewBmpPhrase, &s.NewVar, &s.NewSep, &s.Import, &s.ImportWord, &s.Export,
                           &s.ExportMenus, &s.Sort, &s.Extended, &s.FindRep})
    Set(*c, false);
  s.AddFile.Visible = false;
}

}  // namespace

void UpdateCommandStates(const TCommandInputs& in, TCommandStates& s) {
  TCustomQymData* item = in.Item;
  // Reset on each call, because the pointer from an earlier selection would otherwise send a tree
  // item down the list's path.
  s.SelectedList = nullptr;
  if (item && item->Kind() == ikExtendedFile)
    s.SelectedList = item;
  else if (item && item->Parent() && item->Parent()->Kind() == ikExtendedFile)
    s.SelectedList = item->Parent();
  // Stands before the three paths split, so it holds for all of them.
  s.Server.Visible = !in.LocalOnly;
  if (s.SelectedList) {
    ListCase(in, s);
    return;
  }
  s.ContextMenu = TTreeMenu::Tree;
  if (!item) {
    NoItemCase(s);
    return;
  }
  const bool expert = !in.SimpleMode;
  const bool w = item->CanWrite(false);
  const bool wa = item->IsWritable();
  // Whether the item may be deleted walks a folder's whole content: asked
  // only where a rule needs it.
  auto d = [item] { return item->CanDelete(); };
  // `folder` and `file` are null when the item is not of that sort. `f` therefore has to stand
  // before each use of `folder` in a condition.
  const TCustomQymFolder* folder = item->AsFolder();
  const bool f = folder != nullptr;
  const int n = f ? folder->ChildCount() : 0;
  const TCustomQymFile* file = item->AsFile();
  // True only when the selected item is itself a read-only file; for items inside such a file, `w`
  // and `wa` have to carry the protection.
  const bool ro = file && file->IsReadOnly();
  const bool restricted = !item->Permissions().IsDefault();
  const TOwnerValues owner = OwnerValues(*item, w, wa);
  // In other modes the commands that depend on the place in the tree (moving, duplicating, adding,
  // sorting, exporting) are disabled.
  const bool tree = in.TreeMode == 0;
  const TQymMainFile* main = item->MainFile();

  Set(s.NewFile, owner.MayChangeFiles);
  Set(s.Open, owner.MayChangeFiles);
  Set(s.Url, owner.MayChangeFiles);
  Set(s.SaveAs, owner.MayChangeFiles && owner.LocalSource);
  Set(s.Server, !in.LocalOnly && owner.MayUseServer);
  s.Props.Visible = file && file->IsDataAvailable();
  s.Access.Visible = expert;
  Set(s.Access, f && w, f && restricted);
  Set(s.Active, f && w, f && folder->GetTriggersEnabled());
  Set(s.ShowInPopup, f && w && item->Kind() != ikMainFile, f && folder->ShowInPopup());
  Set(s.TextAdd, f && w);
  Set(s.Delete, owner.MayDelete);
  Set(s.Up, tree && owner.MayDelete && item->Prev() != nullptr);
  Set(s.Down, tree && owner.MayDelete && item->Next() != nullptr);
  // `d()` stands last so that the walk through a folder's content is skipped when the cheaper
  // tests already say no.
  Set(s.Duplicate, tree && !file && d());
  s.AddFile.Visible = tree && in.MultipleFiles && item->Kind() == ikMainFile && w && !ro;
  const bool mayAdd = tree && !ro && w && item->Kind() != ikExtendedFile;
  for (TCommandState* c : {&s.NewFolder, &s.NewPhrase, &s.NewBmpPhrase, &s.NewVar, &s.Import}) Set(*c, mayAdd);
  // A separator is refused in an empty ordinary folder (`n` is 0) but allowed in an empty file,
  // whose kind is not `ikFolder`.
  Set(s.NewSep, mayAdd && (item->Kind() != ikFolder || n > 0));
  Set(s.ImportWord, mayAdd && in.WordProcessor8);
  bool exportable = false;
  if (tree && f && n > 0) {
    // With a main file on a network, export has to wait until its content was loaded from the
    // server. A read-only file must pass a further test: it may be deleted, or the main file is
    // not on a network and the item can be read.
    const bool mainServer = main && main->IsNetworkFile();
    exportable = !mainServer || (main && main->LoadedFromServer());
    if (exportable && ro) exportable = d() || (!mainServer && item->CanRead());
  }
  Set(s.Export, exportable);
  // Enabled and visible go together, so the command disappears instead of being greyed. Outside
  // the tree mode both keep their former values.
  if (tree) s.CsvHtml.Enabled = s.CsvHtml.Visible = exportable && folder && folder->AllowExport() && in.CsvExport;
  Set(s.ExportMenus, tree && (exportable || (s.CsvHtml.Enabled && s.CsvHtml.Visible)));
  bool sortable = false;
  if (tree && !ro && wa) {
    // Sorting needs at least two items: a folder counts its own children, any other item those of
    // its parent. A phrase alone in its folder therefore cannot be sorted.
    if (f)
      sortable = n > 1;
    else
      sortable = item->Parent() && item->Parent()->ChildCount() > 1;
  }
  Set(s.Sort, sortable);
  // The bulk edits work on the children of a folder, so an empty folder has nothing to offer them.
  Set(s.Extended, tree && !ro && f && w && n > 0);
  Set(s.FindRep, tree && !ro && (!f || n > 0));
  s.ReadOnlyNotice = file ? (!w || ro) : !w;
}

// The button row and the tool bar exclude each other; the record menu, the sorting in the context
// menu and find/replace under the tools come with the tool bar.
TEditorLayout EditorLayoutFor(bool newStyle, bool hidden) {
  TEditorLayout layout;
  layout.ButtonRow = !newStyle;
  layout.ToolBar = newStyle;
  layout.RecordMenu = newStyle;
  layout.ContextSort = newStyle;
  layout.ToolsFindRep = newStyle;
  layout.HiddenOptions = hidden;
  return layout;
}

// Hides commands without disabling them; `Enabled` stays as the selection left it.
// `UpdateCommandStates` also sets the visibility of `Access` from its own `SimpleMode`, so both
// calls must be given the same mode or the later one wins.
void ApplySimpleMode(bool simpleMode, TCommandStates& states, bool newStyle) {
  const bool expert = !simpleMode;
  states.ToolsExtended.Visible = expert && newStyle;
  states.ExpertOnly.Visible = expert;
  states.NewVar.Visible = expert;
  states.NewSep.Visible = expert;
  states.ShowInPopup.Visible = expert;
  states.Active.Visible = expert;
  states.Access.Visible = expert;
  states.Extended.Visible = expert;
}

}  // namespace qym
