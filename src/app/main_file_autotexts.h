// The autotext index as the source of the autotext matcher, and the main
// phrase file as the source of the matcher and of the phrase hotkeys.
#pragma once

#include "app/autotext_port.h"
#include "app/phrase_hotkeys.h"
#include "store/main_file.h"
#include "store/trigger_index.h"

namespace qym {

// The matcher's look-up over a trigger index.
class TIndexAutotexts : public IAutotextSource {
 public:
  explicit TIndexAutotexts(const TTriggerIndex& index) : index_(index) {}

  void LookupAutotext(std::u16string_view text, std::vector<const TStringData*>& list, bool clear,
                      bool withLonger) const override {
    index_.LookupAutotext(text, list, clear, withLonger);
  }
  int LongestAutotextLength() const override { return static_cast<int>(index_.AutotextIndex().LongestKey()); }

 private:
  const TTriggerIndex& index_;
};

class TMainFileAutotexts final : public TIndexAutotexts, public IHotkeySource {
 public:
  explicit TMainFileAutotexts(const TQymMainFile& file) : TIndexAutotexts(file.TriggerIndex()), file_(file) {}

  void FindByShortcut(TExShortcut shortcut, std::vector<TQymData*>& items) const override {
    items.clear();
    file_.FindByShortcut(shortcut, items);
  }

 private:
  const TQymMainFile& file_;
};

}  // namespace qym
