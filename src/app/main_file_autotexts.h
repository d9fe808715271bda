// The main phrase file as the source of the autotext matcher and of the
// phrase hotkeys.
#pragma once

#include "app/autotext_source.h"
#include "app/phrase_hotkeys.h"
#include "store/main_file.h"

namespace qym {

class TMainFileAutotexts final : public IAutotextSource, public IHotkeySource {
 public:
  explicit TMainFileAutotexts(const TQymMainFile& file) : file_(file) {}

  void LookupAutotext(std::u16string_view text, std::vector<const TStringData*>& list, bool clear,
                      bool withLonger) const override {
    file_.LookupAutotext(text, list, clear, withLonger);
  }
  int LongestAutotextLength() const override {
    return static_cast<int>(file_.TriggerIndex().AutotextIndex().LongestKey());
  }
  void FindByShortcut(TExShortcut shortcut, std::vector<TQymData*>& items) const override {
    items.clear();
    file_.FindByShortcut(shortcut, items);
  }

 private:
  const TQymMainFile& file_;
};

}  // namespace qym
