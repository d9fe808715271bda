// The events through which the phrase tree reports to the main window. The
// main window implements what it needs; an event it does not override is
// not assigned and is skipped.
#pragma once

#include <string>

namespace qym {

class IMenuEntry;
class TCustomQymData;
class TCustomQymFolder;
class TCustomQymFile;

class IMainFileEvents {
 public:
  virtual ~IMainFileEvents() = default;

  // A phrase was chosen in a popup menu or a tool bar.
  virtual void OnPopupItemClick(IMenuEntry& entry, TCustomQymData& item) {}
  // An item is to be shown in the editor.
  virtual void OnShowItem(IMenuEntry& entry, TCustomQymData& item) {}
  // "Insert new phrase from Clipboard" was chosen in a folder's submenu.
  virtual void OnNewPhraseFromClipboard(IMenuEntry& entry, TCustomQymFolder& folder) {}
  // An item or a file changed (its editor view is reloaded).
  virtual void OnItemChanged(TCustomQymData& item) {}
  // A log line; code 0 information, -1 trace.
  virtual void OnLog(const std::u16string& text, int code) {}
  // An item loses its tree node.
  virtual void OnItemRemoved(TCustomQymData& item) {}
  // A file is about to be emptied, and emptying ended.
  virtual void OnClearStart(TCustomQymFile& file) {}
  virtual void OnClearEnd(TCustomQymFile& file) {}
};

}  // namespace qym
