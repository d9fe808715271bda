// Find and replace inside one folder, without windows: which fields are
// searched, which buttons and fields can be used, and the steps of "Find
// Next", "Find Previous", "Replace" and "Replace All" over the editor's
// shared search (editor/phrase_search.h). The dialog
// (editor/win32/find_replace_dialog.h) shows what this decides.
//
// A hit is replaced in its item through the item model's setters, so an
// item that may not be written keeps its value. What the item then holds
// decides how the search goes on: the replacement as written, behind the
// inserted text; the field unchanged (the item refused), behind the old
// occurrence; anything else (a description trimmed or given its default),
// at the next item. So "Replace All" ends whatever the items do with the
// replacement, an empty one included; it replaces every hit of a new
// search, in one update of the main phrase file.
#pragma once

#include <string>

#include "editor/phrase_search.h"
#include "services/hotkeys.h"

namespace qym {

class TCustomQymData;
class TCustomQymFolder;

// What the dialog's fields and boxes hold.
struct TFindReplaceQuery {
  std::u16string Find, Replace;
  TExShortcut FindHotkey = 0, ReplaceHotkey = 0;
  bool Description = false, Autotext = false, Text = false, Hotkeys = false;
  bool WholeWord = false, CaseSensitive = false, Exact = false;
};

// The field flags of the boxes: hotkeys alone, else the text fields.
int FindReplaceFields(const TFindReplaceQuery& query);
TSearchOptions FindReplaceOptions(const TFindReplaceQuery& query);

// `UpdateButtons` and the option boxes: what can be used.
struct TFindReplaceStates {
  bool Find = false, FindPrevious = false, Replace = false, ReplaceAll = false;
  bool FindEdit = false, ReplaceEdit = false, HotkeyFindEdit = false, HotkeyReplaceEdit = false;
  bool FindLabel = false, ReplaceLabel = false;
  bool Options = false;  // match case, whole word, exact
};
TFindReplaceStates FindReplaceStates(const TFindReplaceQuery& query, bool rootWritable);

// `text` with `length` units at the 1-based `position` replaced.
std::u16string ReplacedText(std::u16string_view text, int position, int length, std::u16string_view replacement);

// Writes the replacement of a hit directly into its item: the description,
// the autotext, the plain text of a phrase shown as plain text (view none
// or plain; a formatted phrase's text is found but not replaced), or the
// hotkey.
void ReplaceInItem(const TSearchMatch& hit, const std::u16string& text, TExShortcut hotkey);

// What the dialog needs of the editor.
class IFindReplaceView {
 public:
  virtual ~IFindReplaceView() = default;
  // `ShowSearchHit`: the hit's item selected and the hit marked; an empty
  // hit shows the phrase tree.
  virtual void ShowHit(const TSearchMatch& hit) = 0;
  // `ReplaceSearchHit`: the edited item's hit through its frame, others
  // directly.
  virtual void ReplaceHit(const TSearchMatch& hit, const std::u16string& text, TExShortcut hotkey) {
    ReplaceInItem(hit, text, hotkey);
  }
  // The question before "Replace All" (text 834, the items found and the
  // search as shown); true to go on.
  virtual bool ConfirmReplaceAll(const std::u16string& question) = 0;
  // Around "Replace All": the busy state, the shown frame stored before
  // and read again after.
  virtual void ReplaceAllBusy(bool busy) = 0;
  // The message after it (text 836 with the items found).
  virtual void ReplacedAll(const std::u16string& message) = 0;
};

class TFindReplace {
 public:
  explicit TFindReplace(TPhraseSearch& search) : search_(search) {}

  // `ShowFindReplace`: the folder searched is `item` when it is a folder,
  // else its parent. `FormShow`: no current hit, the search cleared.
  void Open(TCustomQymData* item);
  TCustomQymFolder* Root() const { return root_; }
  // Replacing is possible at all: the folder may be written.
  bool RootWritable() const;
  const TSearchMatch& CurrentHit() const { return current_; }

  // `GetSearchFields`: the field flags; the current hit is forgotten when
  // the shared search is no longer this query's.
  int SearchFields(const TFindReplaceQuery& query);
  void FindNext(const TFindReplaceQuery& query, IFindReplaceView& view);
  void FindPrevious(const TFindReplaceQuery& query, IFindReplaceView& view);
  // Replaces the current hit (the first click only finds one) and shows
  // the next.
  void Replace(const TFindReplaceQuery& query, IFindReplaceView& view);
  // Every hit of a new search, after the question; the number of writes.
  int ReplaceAll(const TFindReplaceQuery& query, IFindReplaceView& view);

  // An item went away (deleted, trimmed from a list, reverted, reloaded):
  // the current hit and the folder searched keep no pointer to it.
  void Forget(const TCustomQymData* item);

 private:
  bool Startable(const TFindReplaceQuery& query);
  TSearchMatch StartSearch(const TFindReplaceQuery& query);
  // Writes the current hit and moves the search on as the item answered.
  void ReplaceCurrent(const TFindReplaceQuery& query, IFindReplaceView& view);

  TPhraseSearch& search_;
  TCustomQymFolder* root_ = nullptr;
  TSearchMatch current_;
  // A search of this window is under way: Find Next steps on in it (also
  // when the item of its hit went away).
  bool stepping_ = false;
};

}  // namespace qym
