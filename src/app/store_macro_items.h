// The phrase tree as the macro engine sees it: items and the look-up by
// autotext in the main phrase file's index.
#pragma once

#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "app/autotext_port.h"
#include "macros/macro_port.h"

namespace qym {

class TCustomQymData;
class TCustomQymFolder;
class TStoreMacroStore;

class TStoreMacroItem final : public macros::IMacroItem {
 public:
  TStoreMacroItem(TCustomQymData& item, TStoreMacroStore& store) : item_(item), store_(store) {}
  TCustomQymData& Item() const { return item_; }

  TKind Kind() const override;
  std::u16string Description() const override;
  std::u16string PlainText(bool withFolderAdds) const override;
  std::u16string Rtf() const override;
  std::u16string Html() const override;
  int32_t Value() const override;
  void Advance() override;
  std::vector<IMacroItem*> Children() const override;
  bool ShowInPopup() const override;
  std::u16string Preview() const override;
  void SetVariable(std::optional<int32_t> value, std::optional<int32_t> increment) override;
  void SetPhrase(const std::u16string& description, const std::u16string& content) override;

 private:
  TCustomQymData& item_;
  TStoreMacroStore& store_;
};

class TStoreMacroStore final : public macros::IMacroStore {
 public:
  // The index of the main phrase file; none until phrase files load.
  void SetSource(const IAutotextSource* source) { source_ = source; }
  const IAutotextSource* Source() const { return source_; }

  std::vector<macros::IMacroItem*> FindAllByAutotext(const std::u16string& autotext) override;
  macros::IMacroItem* FindByAutotext(const std::u16string& autotext) override;
  void DeleteItem(macros::IMacroItem& item) override;
  macros::IMacroItem* NewPhrase(macros::IMacroItem* folder, const std::u16string& description,
                                const std::u16string& autotext, const std::u16string& content) override;
  macros::IMacroItem* NewFolder(const std::u16string& description, const std::u16string& autotext) override;

  // The main phrase file, where new items go, and the owner they get.
  void SetRoot(TCustomQymFolder* root) { root_ = root; }
  void SetOwnerName(std::u16string name) { ownerName_ = std::move(name); }
  // An item the running output still uses is deleted when it is done.
  void SetInUseQuery(std::function<bool(const TCustomQymData*)> inUse) { inUse_ = std::move(inUse); }
  // Deletes the items whose deletion waited.
  void RunDeferredDeletes();

  // The engine's view of an item, made once per item while the store
  // lives; `Forget` drops it when the item goes.
  macros::IMacroItem* View(TCustomQymData& item);
  void Forget(const TCustomQymData* item) { views_.erase(item); }
  // The item behind a view this store made; none for another view.
  static TCustomQymData* ItemOf(macros::IMacroItem& view);

 private:
  const IAutotextSource* source_ = nullptr;
  TCustomQymFolder* root_ = nullptr;
  std::u16string ownerName_;
  std::function<bool(const TCustomQymData*)> inUse_;
  std::vector<TCustomQymData*> deferred_;
  std::unordered_map<const TCustomQymData*, std::unique_ptr<TStoreMacroItem>> views_;
  std::vector<const TStringData*> entries_;
};

}  // namespace qym
