// The editor commands that change the shape of the phrase tree: new
// folders, phrases, variables and separators placed beside the edited
// item; deleting the selection with its questions and the check for
// phrases that insert a deleted item; duplicating; moving up and down;
// sorting; switching a folder's triggers and its presence in the phrase
// menus. Every change goes through the item model, inside one update of
// the main phrase file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "store/items.h"

namespace qym {

class TQymMainFile;
class TCustomQymFolder;

// What the commands ask the user, answered by the editor window (and by
// fakes in the tests).
class IItemCommandQuestions {
 public:
  virtual ~IItemCommandQuestions() = default;
  // Deleting a folder that has children (text 821, caption 824, No the
  // default): true for Yes.
  virtual bool ConfirmFolderDelete() = 0;
  // Optional dialog 1 ("ShowDeleteDlg"); nullopt-like: `asked` false when
  // the dialog is switched off. True for Yes.
  virtual bool ConfirmItemDelete(bool& asked) = 0;
  // The information box before an automatic list is deleted (text 877 with
  // the list's name).
  virtual void TellListDelete(const std::u16string& listName) = 0;
  // A phrase inserts an item about to be deleted (text 929): true for Yes,
  // which keeps everything and lists the inserting phrases.
  virtual bool KeepReferencedItems() = 0;
};

// The phrases that insert a deleted item are listed by the quick search.
class IReferenceSearch {
 public:
  virtual ~IReferenceSearch() = default;
  // "{#insert " followed by the autotext alternative.
  virtual void ListInsertingPhrases(const std::u16string& searchText) = 0;
};

// The default descriptions of new items: text 1005 folder, 1001 phrase,
// 1003 picture phrase, 1006 variable; a separator's is "-".
std::u16string NewItemDescription(TQymItemKind kind, bool picture);

// Places a new item of `kind` beside the edited item: the first child of a
// folder (a phrase file and an automatic list are folders), else directly
// after it in its parent. None when nothing is edited or the folder may
// not be written. A new folder allows export.
TCustomQymData* PlaceNewItem(TCustomQymData* edited, TQymItemKind kind, bool picture = false);
// `NewVariable`: a new variable placed as above, with value and increment.
TCustomQymData* NewVariable(TCustomQymData* edited, int32_t value, int32_t increment);

// `ConfirmInsertReferences`: true when the deletion may go on. The first
// autotext alternative of a selected item that a phrase inserts
// ("{#insert <autotext>}" or followed by a blank) asks the question; Yes
// keeps the items and lists the inserting phrases.
bool ConfirmInsertReferences(const std::vector<TCustomQymData*>& selection, IItemCommandQuestions& questions,
                             IReferenceSearch* search);

struct TDeleteResult {
  int Deleted = 0;
  // Whether the command went on after its questions.
  bool Confirmed = true;
};

// Deletes the selected items (siblings in tree order) that may be
// written, and automatic lists; asks at most once. `checkReferences`
// ("-hidden") runs the insert-reference check first.
TDeleteResult DeleteItems(const std::vector<TCustomQymData*>& selection, TQymMainFile& mainFile,
                          IItemCommandQuestions& questions, bool checkReferences, IReferenceSearch* search);

// `CopyItem`: copies Source with its descendants into Target, as its last
// child (`append`) or directly after Source; none when not copied.
TCustomQymData* CopyItem(TCustomQymData* source, TCustomQymFolder* target, bool append);
// Duplicates every selected item that may be deleted, each directly after
// itself.
void DuplicateItems(const std::vector<TCustomQymData*>& selection, TQymMainFile& mainFile);

// Moves the writable selected items one place up or down among their
// siblings (the first moved up becomes the last, the last moved down the
// first); with `toEnd` (Ctrl) to the top or bottom.
void MoveItems(const std::vector<TCustomQymData*>& selection, TQymMainFile& mainFile, bool up, bool toEnd);
// `MoveSelectionTo`: the writable selected items into `folder` after
// `after` (none: at the front), keeping their order.
void MoveItemsTo(const std::vector<TCustomQymData*>& selection, TQymMainFile& mainFile, TCustomQymFolder* folder,
                 TCustomQymData* after);

// Sorts the selected writable folders, or the parent of a selected item
// that is no folder: folders first, by description or autotext.
void SortItems(const std::vector<TCustomQymData*>& selection, TQymMainFile& mainFile, bool descending,
               bool byAutotext);

// `ActiveActExecute`: every selected folder's triggers switch to the
// opposite of whether either is on, handed down to its subfolders.
void ToggleFolderTriggers(const std::vector<TCustomQymData*>& selection);
// Every folder of the selection is shown in the phrase menus when it was
// not, and hidden when it was; other items are left alone.
void ToggleShowInPopup(const std::vector<TCustomQymData*>& selection);

}  // namespace qym
