// One update of the main phrase file around a command that changes many
// items: the indexes, tree and tool bars are brought up to date once at
// its end, however the command ends.
#pragma once

#include "store/main_file.h"

namespace qym {

class TEditorUpdate {
 public:
  // The update of the main file `item` lies in (none without one).
  explicit TEditorUpdate(const TCustomQymData& item) : main_(item.MainFile()) {
    if (main_) main_->BeginUpdate();
  }
  ~TEditorUpdate() {
    if (main_) main_->EndUpdate();
  }
  TEditorUpdate(const TEditorUpdate&) = delete;
  TEditorUpdate& operator=(const TEditorUpdate&) = delete;

 private:
  TQymMainFile* main_;
};

}  // namespace qym
