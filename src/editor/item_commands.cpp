/*
 * Carries out the commands of a phrase tree on its selected items: creating, deleting, copying,
 * moving, sorting and switching folder flags. Null entries in a selection are tolerated. Commands
 * that are given the main file hold one TMainFileUpdate across their whole loop. Questions to the
 * user go through IItemCommandQuestions. Moves pass one item at a time to MoveInto, and their
 * outcome depends on a selection in tree order.
 */
#include "editor/item_commands.h"

#include "store/extended_file.h"
#include "store/folders.h"
#include "store/main_file.h"
#include "store/phrases.h"
#include "store/store_environment.h"
#include "store/trigger_text.h"

namespace qym {
namespace {

std::u16string OwnerName(const TCustomQymData* item) {
  return item->MainFile() ? item->MainFile()->UserName() : std::u16string();
}

// The items of the selection that may be written, in tree order.
std::vector<TCustomQymData*> Movable(const std::vector<TCustomQymData*>& selection) {
  std::vector<TCustomQymData*> items;
  for (TCustomQymData* item : selection)
    if (item && item->IsWritable()) items.push_back(item);
  return items;
}

int ListNameText(int kind) {
  switch (kind) {
    case 0: return 330;
    case 1: return 331;
    case 2: return 332;
    default: return 333;
  }
}

std::u16string Format1(std::u16string format, const std::u16string& value) {
  // Only the first %s is filled; a format without one gets the value after a blank, so the value
  // still shows.
  const size_t at = format.find(u"%s");
  if (at == std::u16string::npos) return format + u" " + value;
  return format.replace(at, 2, value);
}

}  // namespace

std::u16string NewItemDescription(TQymItemKind kind, bool picture) {
  switch (kind) {
    case ikFolder: return StoreText(1005);
    case ikPhrase: return StoreText(picture ? 1003 : 1001);
    case ikVariable: return StoreText(1006);
    case ikSeparator: return u"-";
    default: return std::u16string();
  }
}

TCustomQymData* PlaceNewItem(TCustomQymData* edited, TQymItemKind kind, bool picture) {
  if (!edited) return nullptr;
  TCustomQymFolder* folder = edited->AsFolder();
  TCustomQymData* after = nullptr;
  if (!folder) {
    folder = edited->Parent();
    // An item that is no folder serves as the anchor, and the new one goes into its parent behind
    // it. A folder takes the new item inside itself, with no anchor.
    after = edited;
  }
  if (!folder) return nullptr;
  TCustomQymData* item = folder->InsertNew(after, kind, NewItemDescription(kind, picture), OwnerName(edited));
  if (item && kind == ikFolder) item->AsFolder()->SetAllowExport(true);
  return item;
}

TCustomQymData* NewVariable(TCustomQymData* edited, int32_t value, int32_t increment) {
  auto* variable = static_cast<TQymVariable*>(PlaceNewItem(edited, ikVariable));
  if (!variable) return nullptr;
  variable->SetValue(value);
  variable->SetIncrement(increment);
  return variable;
}

bool ConfirmInsertReferences(const std::vector<TCustomQymData*>& selection, IItemCommandQuestions& questions,
                             IReferenceSearch* search) {
  for (TCustomQymData* item : selection) {
    if (!item || !item->IsTriggerItem() || !item->MainFile()) continue;
    const TQymData* data = item->AsData();
    if (!data || data->Autotext().empty()) continue;
    for (const std::u16string& alternative : SplitAtBars(data->Autotext())) {
      if (!item->MainFile()->FindInsertingPhrase(alternative, item)) continue;
      // One answer settles the whole selection: the first reference found asks, and a no lets the
      // deletion go on without looking at further items.
      if (!questions.KeepReferencedItems()) return true;
      if (search) search->ListInsertingPhrases(u"{#insert " + alternative);
      return false;
    }
  }
  return true;
}

TDeleteResult DeleteItems(const std::vector<TCustomQymData*>& selection, TQymMainFile& mainFile,
                          IItemCommandQuestions& questions, bool checkReferences, IReferenceSearch* search) {
  TDeleteResult result;
  TMainFileUpdate update(mainFile);
  if (checkReferences && !ConfirmInsertReferences(selection, questions, search)) {
    result.Confirmed = false;
    return result;
  }
  // Set once a question has really been put; the rest of the selection then goes without asking.
  bool asked = false;
  for (TCustomQymData* item : selection) {
    if (!item) continue;
    const bool isList = item->Kind() == ikExtendedFile;
    if (!item->IsWritable() && !isList) continue;
    if (!asked) {
      const TCustomQymFolder* folder = item->AsFolder();
      if (folder && folder->ChildCount() > 0) {
        asked = true;
        if (!questions.ConfirmFolderDelete()) {
          result.Confirmed = false;
          // Items deleted in earlier passes, whose question was not shown, stay deleted, so
          // Confirmed can be false while Deleted is above zero.
          return result;
        }
      } else {
        bool shown = false;
        const bool yes = questions.ConfirmItemDelete(shown);
        if (shown) {
          asked = true;
          if (!yes) {
            result.Confirmed = false;
            return result;
          }
        }
      }
    }
    if (isList) {
      // Read before Delete, while the item still exists. The user is only told here and cannot
      // refuse.
      const int kind = TExtendedFile::GetExtendedListKind(item);
      questions.TellListDelete(Format1(StoreText(877), StoreText(ListNameText(kind))));
    }
    if (item->Delete()) ++result.Deleted;
  }
  return result;
}

TCustomQymData* CopyItem(TCustomQymData* source, TCustomQymFolder* target, bool append) {
  if (!source || !target || !source->CanRead()) return nullptr;
  // Appending is for the children, whose order the walk then keeps. The top copy goes right behind
  // its source, so target must then be the source's parent.
  TCustomQymData* copy = append
                             ? target->AddNew(source->Kind(), std::u16string(), OwnerName(source), false)
                             : target->InsertNew(source, source->Kind(), std::u16string(), OwnerName(source));
  if (!copy) return nullptr;
  if (const TCustomQymFolder* folder = source->AsFolder()) {
    // An unreadable child is left out without failing the copy, as its null result is not looked
    // at.
    for (TCustomQymData* child = folder->FirstChild(); child; child = child->Next())
      CopyItem(child, copy->AsFolder(), true);
  }
  copy->Assign(source);
  return copy;
}

void DuplicateItems(const std::vector<TCustomQymData*>& selection, TQymMainFile& mainFile) {
  TMainFileUpdate update(mainFile);
  for (TCustomQymData* item : selection)
    if (item && item->Parent() && item->CanDelete()) CopyItem(item, item->Parent(), false);
}

namespace {

// Takes the item out of its parent and puts it into `folder` before
// `anchor` (none: at the end) or after it (none: at the front). Nothing
// moves unless both folders may be written, so no item is ever taken out
// without a place to go.
void MoveInto(TCustomQymData* item, TCustomQymFolder* folder, TCustomQymData* anchor, bool before) {
  TCustomQymFolder* parent = item->Parent();
  if (!parent || !folder || !parent->CanWrite(false) || !folder->CanWrite(false)) return;
  TItemPtr taken = parent->ExtractChild(item);
  if (!taken) return;
  const bool placed = before ? folder->InsertBefore(anchor, taken, false) : folder->InsertAfter(anchor, taken, false);
  // A refused item goes back to the front of its old parent, not to its old position.
  if (!placed) parent->InsertAfter(nullptr, taken, false);
}

}  // namespace

void MoveItems(const std::vector<TCustomQymData*>& selection, TQymMainFile& mainFile, bool up, bool toEnd) {
  std::vector<TCustomQymData*> items = Movable(selection);
  TMainFileUpdate update(mainFile);
  if (up) {
    // Walking forwards keeps a block together: in A B C D with B and C selected, B goes before A,
    // then C finds A as its Prev, giving B C A D. A first item has no Prev, so a single step up
    // puts it at the end.
    for (TCustomQymData* item : items) {
      TCustomQymFolder* parent = item->Parent();
      // A first child sent to the front would be its own anchor.
      if (!parent || (toEnd && item == parent->FirstChild())) continue;
      MoveInto(item, parent, toEnd ? parent->FirstChild() : item->Prev(), true);
    }
  } else {
    // Backwards for the same reason: C passes D first, then B does, giving A D B C. A last item
    // steps round to the front.
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
      TCustomQymFolder* parent = (*it)->Parent();
      if (!parent || (toEnd && *it == parent->LastChild())) continue;
      MoveInto(*it, parent, toEnd ? parent->LastChild() : (*it)->Next(), false);
    }
  }
}

void MoveItemsTo(const std::vector<TCustomQymData*>& selection, TQymMainFile& mainFile, TCustomQymFolder* folder,
                 TCustomQymData* after) {
  if (!folder) return;
  std::vector<TCustomQymData*> items = Movable(selection);
  TMainFileUpdate update(mainFile);
  // Each item lands directly behind the same anchor, so the last must go first: X and Y behind P
  // give P Y, then P X Y. Without an anchor they go to the front.
  for (auto it = items.rbegin(); it != items.rend(); ++it) {
    TCustomQymData* item = *it;
    // A folder cannot go into itself or its own subtree, and the anchor must stay in place for the
    // others.
    if (item == folder || item == after || folder->IsInside(item->AsFolder())) continue;
    MoveInto(item, folder, after, false);
  }
}

void SortItems(const std::vector<TCustomQymData*>& selection, TQymMainFile& mainFile, bool descending,
               bool byAutotext) {
  if (selection.empty() || !selection.front()) return;
  TMainFileUpdate update(mainFile);
  // The first item decides for all. With a folder first, items that are not writable folders are
  // passed over; otherwise its whole parent is sorted, unselected items included.
  if (selection.front()->AsFolder()) {
    for (TCustomQymData* item : selection)
      if (TCustomQymFolder* folder = item ? item->AsFolder() : nullptr; folder && folder->IsWritable())
        folder->Sort(descending, false, byAutotext);
  } else if (TCustomQymFolder* parent = selection.front()->Parent()) {
    parent->Sort(descending, false, byAutotext);
  }
}

void ToggleFolderTriggers(const std::vector<TCustomQymData*>& selection) {
  for (TCustomQymData* item : selection) {
    TCustomQymFolder* folder = item ? item->AsFolder() : nullptr;
    if (!folder) continue;
    // Each folder flips its own flag, so a mixed selection stays mixed. The flag has to be set
    // before PropagateTriggerFlags runs.
    folder->SetTriggersEnabled(!folder->GetTriggersEnabled());
    folder->PropagateTriggerFlags();
    folder->RepaintNode();
  }
}

void ToggleShowInPopup(const std::vector<TCustomQymData*>& selection) {
  for (TCustomQymData* item : selection) {
    TCustomQymFolder* folder = item ? item->AsFolder() : nullptr;
    if (!folder) continue;
    folder->SetShowInPopup(!folder->ShowInPopup());
    folder->RepaintNode();
  }
}

}  // namespace qym
