// The phrase tree as the macro engine sees it: items and the look-up by
// autotext in the main phrase file's index.
#pragma once

#include <memory>
#include <unordered_map>
#include <vector>

#include "app/autotext_port.h"
#include "macros/macro_port.h"

namespace qym {

class TCustomQymData;
class TStoreMacroStore;

class TStoreMacroItem final : public macros::IMacroItem {
 public:
  TStoreMacroItem(TCustomQymData& item, TStoreMacroStore& store) : item_(item), store_(store) {}
  TCustomQymData& Item() const { return item_; }

  TKind Kind() const override;
  WideString Description() const override;
  WideString PlainText(bool withFolderAdds) const override;
  WideString Rtf() const override;
  WideString Html() const override;
  int32_t Value() const override;
  void Advance() override;
  std::vector<IMacroItem*> Children() const override;
  bool ShowInPopup() const override;

 private:
  TCustomQymData& item_;
  TStoreMacroStore& store_;
};

class TStoreMacroStore final : public macros::IMacroStore {
 public:
  // The index of the main phrase file; none until phrase files load.
  void SetSource(const IAutotextSource* source) { source_ = source; }
  const IAutotextSource* Source() const { return source_; }

  std::vector<macros::IMacroItem*> FindAllByAutotext(const WideString& autotext) override;
  macros::IMacroItem* FindByAutotext(const WideString& autotext) override;

  // The engine's view of an item, made once per item while the store
  // lives; `Forget` drops it when the item goes.
  macros::IMacroItem* View(TCustomQymData& item);
  void Forget(const TCustomQymData* item) { views_.erase(item); }
  // The item behind a view this store made; none for another view.
  static TCustomQymData* ItemOf(macros::IMacroItem& view);

 private:
  const IAutotextSource* source_ = nullptr;
  std::unordered_map<const TCustomQymData*, std::unique_ptr<TStoreMacroItem>> views_;
  std::vector<const TStringData*> entries_;
};

}  // namespace qym
