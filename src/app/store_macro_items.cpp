/*
 * Presents the phrase tree to the macro engine through the engine's own item and store interfaces.
 * The store keeps one view per tree item, and a view asks its store for the views of its children,
 * so an item is met under the same pointer however it is reached. Reads that do not fit an item's
 * kind give a neutral value, and writes that do not fit do nothing. Deleting an item that is in
 * use only queues it, and the queue is worked off when RunDeferredDeletes is called.
 */
#include "app/store_macro_items.h"

#include <algorithm>

#include "store/folders.h"
#include "store/phrases.h"

namespace qym {

macros::IMacroItem::TKind TStoreMacroItem::Kind() const {
  if (item_.IsPhrase()) return ikPhrase;
  if (item_.IsVariable()) return ikVariable;
  if (item_.IsFolder()) return ikFolder;
  return ikOther;
}

std::u16string TStoreMacroItem::Description() const { return item_.Description(); }

std::u16string TStoreMacroItem::PlainText(bool withFolderAdds) const {
  // The kind test has to stay in front of the cast: static_cast checks nothing at run time.
  if (item_.IsPhrase()) return static_cast<const TQymPhrase&>(item_).GetText(withFolderAdds);
  return {};
}

std::u16string TStoreMacroItem::Rtf() const {
  return item_.IsPhrase() ? static_cast<const TQymPhrase&>(item_).GetRtf() : std::u16string();
}

std::u16string TStoreMacroItem::Html() const {
  return item_.IsPhrase() ? static_cast<const TQymPhrase&>(item_).GetHtml() : std::u16string();
}

int32_t TStoreMacroItem::Value() const {
  return item_.IsVariable() ? static_cast<const TQymVariable&>(item_).Value() : 0;
}

void TStoreMacroItem::Advance() {
  if (item_.IsVariable()) static_cast<TQymVariable&>(item_).Advance();
}

std::vector<macros::IMacroItem*> TStoreMacroItem::Children() const {
  std::vector<macros::IMacroItem*> children;
  // Goes one level deep, in sibling order; deeper levels come from calling Children on the
  // returned views. The views belong to the store, so the caller must not free them.
  if (const TCustomQymFolder* folder = item_.AsFolder())
    for (TCustomQymData* child = folder->FirstChild(); child; child = child->Next())
      children.push_back(store_.View(*child));
  return children;
}

bool TStoreMacroItem::ShowInPopup() const {
  const TCustomQymFolder* folder = item_.AsFolder();
  return folder ? folder->ShowInPopup() : true;
}

std::u16string TStoreMacroItem::Preview() const {
  // Phrases and variables share this base class, so one cast serves both; a folder has no preview
  // text.
  if (item_.IsPhrase() || item_.IsVariable()) return static_cast<const TCustomQymPhrase&>(item_).GetPreview();
  return {};
}

void TStoreMacroItem::SetVariable(std::optional<int32_t> value, std::optional<int32_t> increment) {
  if (!item_.IsVariable()) return;
  auto& variable = static_cast<TQymVariable&>(item_);
  // The test is for presence, not for zero: a given 0 is stored, while a missing argument leaves
  // that property as it was.
  if (value) variable.SetValue(*value);
  if (increment) variable.SetIncrement(*increment);
}

void TStoreMacroItem::SetPhrase(const std::u16string& description, const std::u16string& content) {
  if (!item_.IsPhrase()) return;
  auto& phrase = static_cast<TQymPhrase&>(item_);
  phrase.SetDescription(description);
  phrase.SetContent(content, {}, {}, nullptr, nullptr, {}, {});
}

std::vector<macros::IMacroItem*> TStoreMacroStore::FindAllByAutotext(const std::u16string& autotext) {
  std::vector<macros::IMacroItem*> found;
  if (!source_ || autotext.empty()) return found;
  source_->LookupAutotext(autotext, entries_, true, false);
  for (const TStringData* entry : entries_)
    if (TQymData* item = EntryItem(*entry)) {
      macros::IMacroItem* view = View(*item);
      // Several entries may lead to one item. View returns the same pointer for the same item, so
      // comparing pointers is enough: entries for A, B, A give A, B, in the order of the look-up.
      if (std::find(found.begin(), found.end(), view) == found.end()) found.push_back(view);
    }
  return found;
}

macros::IMacroItem* TStoreMacroStore::FindByAutotext(const std::u16string& autotext) {
  const std::vector<macros::IMacroItem*> found = FindAllByAutotext(autotext);
  return found.empty() ? nullptr : found.front();
}

void TStoreMacroStore::DeleteItem(macros::IMacroItem& view) {
  TCustomQymData* item = ItemOf(view);
  if (!item) return;
  if (inUse_ && inUse_(item)) {
    // Listed once however often it is asked for, since RunDeferredDeletes calls Delete for every
    // element of the list.
    if (std::find(deferred_.begin(), deferred_.end(), item) == deferred_.end()) deferred_.push_back(item);
    return;
  }
  item->Delete();
}

void TStoreMacroStore::RunDeferredDeletes() {
  std::vector<TCustomQymData*> items;
  // Emptying the member first keeps the loop on its own list: a deletion queued meanwhile lands in
  // deferred_ and waits for the next call. The in-use query is not asked again here.
  items.swap(deferred_);
  for (TCustomQymData* item : items) item->Delete();
}

macros::IMacroItem* TStoreMacroStore::NewPhrase(macros::IMacroItem* folderView, const std::u16string& description,
                                                const std::u16string& autotext, const std::u16string& content) {
  // No folder view means the root. A view of a foreign class gives no parent, and a parent that is
  // not a folder fails the next test, so both end in null with nothing inserted.
  TCustomQymData* parent = folderView ? ItemOf(*folderView) : root_;
  TCustomQymFolder* folder = parent ? parent->AsFolder() : nullptr;
  if (!folder) return nullptr;
  TCustomQymData* item = folder->InsertNew(nullptr, ikPhrase, description, ownerName_);
  if (!item || !item->IsPhrase()) return nullptr;
  auto& phrase = static_cast<TQymPhrase&>(*item);
  if (!autotext.empty()) phrase.SetAutotext(autotext);
  phrase.SetContent(content, {}, {}, nullptr, nullptr, {}, {});
  return View(*item);
}

macros::IMacroItem* TStoreMacroStore::NewFolder(const std::u16string& description, const std::u16string& autotext) {
  if (!root_) return nullptr;
  TCustomQymData* item = root_->InsertNew(nullptr, ikFolder, description, ownerName_);
  TQymData* folder = item ? item->AsData() : nullptr;
  if (!folder) return nullptr;
  folder->SetAutotext(autotext);
  return View(*item);
}

macros::IMacroItem* TStoreMacroStore::View(TCustomQymData& item) {
  // Indexing creates an empty slot for an item not seen before, and the reference lets the next
  // line fill it. The key is the item's address, so Forget must be called when an item goes;
  // otherwise a new item at that address would get the old view.
  std::unique_ptr<TStoreMacroItem>& view = views_[&item];
  if (!view) view = std::make_unique<TStoreMacroItem>(item, *this);
  return view.get();
}

TCustomQymData* TStoreMacroStore::ItemOf(macros::IMacroItem& view) {
  auto* own = dynamic_cast<TStoreMacroItem*>(&view);
  return own ? &own->Item() : nullptr;
}

}  // namespace qym
