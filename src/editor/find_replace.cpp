/*
 * Steps through the hits of a shared phrase search inside one folder and writes replacements into
 * the items found. Open sets the folder, without which no search starts; the dialog's steps then
 * pass Startable, which also drops the current hit once the shared search belongs to another
 * query. Find Next starts a search or goes on in the running one, and Replace writes the current
 * hit before doing the same. Replace All runs its own search and repeats the single replacement
 * until no hit is left. What to show or ask goes through the view.
 */
#include "editor/find_replace.h"

#include <algorithm>

#include "base/text_convert.h"
#include "editor/bulk_edits.h"
#include "editor/editor_update.h"
#include "services/translator.h"
#include "store/folders.h"
#include "store/phrases.h"
#include "store/store_environment.h"
#include "store/trigger_items.h"

namespace qym {
namespace {

// A format's first "%d" and "%s" filled.
std::u16string Formatted(std::u16string format, int number, const std::u16string& text = {}) {
  // The number goes in before the text, so a "%d" inside the user's search text is not taken for
  // the placeholder.
  if (const size_t at = format.find(u"%d"); at != std::u16string::npos)
    format.replace(at, 2, UTF8ToWideString(std::to_string(number)));
  if (const size_t at = format.find(u"%s"); at != std::u16string::npos) format.replace(at, 2, text);
  return format;
}

// The search as the question shows it: a hotkey by its name, a text as
// typed (the message draws "&" as it stands, so it is not doubled).
std::u16string ShownSearch(const TFindReplaceQuery& query) {
  return query.Hotkeys ? ExShortcutToText(query.FindHotkey) : query.Find;
}

// Answers whether the item has the field at all. Field 4, the hotkey, is given as its display
// name; the other fields are read the way the search reads them.
bool FieldOf(const TCustomQymData& item, int field, std::u16string& text) {
  if (field == 4) {
    const TQymData* data = item.AsData();
    text = data ? ExShortcutToText(data->Shortcut()) : u"";
    return data != nullptr;
  }
  return TPhraseSearch::FieldText(item, field, text);
}

// How many hits a run may write at most: more than the fields of the items
// found could ever hold, so a run that goes wrong still ends.
size_t WriteLimit(const TPhraseSearch& search) {
  // An item whose three fields hold 5, 3 and 10 units adds 6 + 4 + 11 + 2 = 23 to the starting 16.
  size_t limit = 16;
  for (int i = 0; i < search.ResultCount(); ++i) {
    std::u16string text;
    for (int field = 1; field <= 3; ++field)
      if (TPhraseSearch::FieldText(*search.Result(i), field, text)) limit += text.size() + 1;
    limit += 2;
  }
  return limit;
}

}  // namespace

int FindReplaceFields(const TFindReplaceQuery& q) {
  if (q.Hotkeys) return sfHotkey;
  // With no box checked this is 0, which both Startable and FindReplaceStates take as nothing to
  // search.
  return (q.Description ? sfDescription : 0) | (q.Autotext ? sfAutotext : 0) | (q.Text ? sfText : 0);
}

TSearchOptions FindReplaceOptions(const TFindReplaceQuery& q) {
  return {FindReplaceFields(q), q.WholeWord, q.CaseSensitive, q.Exact};
}

TFindReplaceStates FindReplaceStates(const TFindReplaceQuery& q, bool rootWritable) {
  TFindReplaceStates s;
  const bool textField = !q.Hotkeys && (q.Description || q.Autotext || q.Text);
  s.Find = FindReplaceFields(q) != 0 && (q.Hotkeys ? q.FindHotkey != 0 : !q.Find.empty());
  s.FindPrevious = s.Find;
  // The comparison is exact even when the search ignores case, so "abc" can still be replaced by
  // "ABC".
  const bool differs = q.Hotkeys ? q.FindHotkey != q.ReplaceHotkey : q.Find != q.Replace;
  s.Replace = s.ReplaceAll = s.Find && rootWritable && differs;
  s.FindEdit = textField;
  s.ReplaceEdit = s.Find && rootWritable;
  s.HotkeyFindEdit = q.Hotkeys;
  s.HotkeyReplaceEdit = q.Hotkeys && s.Find && rootWritable;
  s.FindLabel = s.FindEdit || s.HotkeyFindEdit;
  s.ReplaceLabel = s.ReplaceEdit || s.HotkeyReplaceEdit;
  s.Options = textField;
  return s;
}

std::u16string ReplacedText(std::u16string_view text, int position, int length, std::u16string_view replacement) {
  // Position and length are clamped to the text: a position below 1 counts as 1, one past the end
  // appends, and a negative length only inserts. In "hello world", position 7 and length 5 give
  // `at` 6 and `cut` 5, so "there" makes "hello there".
  const size_t at = std::min(text.size(), size_t(std::max(position, 1) - 1));
  const size_t cut = std::min(text.size() - at, size_t(std::max(length, 0)));
  std::u16string result(text.substr(0, at));
  result += replacement;
  result += text.substr(at + cut);
  return result;
}

void ReplaceInItem(const TSearchMatch& hit, const std::u16string& text, TExShortcut hotkey) {
  TCustomQymData* item = hit.Item;
  if (!item) return;
  // Null for an item without trigger data; autotext and hotkey hits on it are then ignored.
  TQymData* data = item->AsData();
  switch (hit.Field) {
    case 1:
      item->SetDescription(ReplacedText(item->Description(), hit.Position, hit.Length, text));
      break;
    case 2:
      if (data) data->SetAutotext(ReplacedText(data->Autotext(), hit.Position, hit.Length, text));
      break;
    case 3:
      if (item->IsPhrase()) {
        auto& phrase = static_cast<TQymPhrase&>(*item);
        // Formatted content is never written over with plain text.
        if (IsPlainPhrase(phrase))
          phrase.SetContentFromStreams(ReplacedText(phrase.Text(), hit.Position, hit.Length, text), u"", u"", nullptr,
                                       nullptr, u"", u"");
      }
      break;
    case 4:
      if (data) data->SetShortcut(hotkey);
      break;
    default:
      break;
  }
}

// ---------------------------------------------------------------- the dialog's steps

void TFindReplace::Open(TCustomQymData* item) {
  // Without an item the root is null, and Startable refuses every step until the next Open.
  root_ = item ? (item->AsFolder() ? item->AsFolder() : item->Parent()) : nullptr;
  current_ = {};
  stepping_ = false;
  search_.ClearSearch();
}

bool TFindReplace::RootWritable() const { return root_ && root_->CanWrite(false); }

int TFindReplace::SearchFields(const TFindReplaceQuery& q) {
  // The search object is shared, so another query may have been started in it since. Its position
  // would then not belong to the current hit, and the next Find Next has to begin anew.
  if (!search_.IsSameSearch(q.Find, q.FindHotkey, FindReplaceOptions(q))) {
    current_ = {};
    stepping_ = false;
  }
  return FindReplaceFields(q);
}

bool TFindReplace::Startable(const TFindReplaceQuery& q) {
  if (!root_) return false;
  if (q.Hotkeys ? q.FindHotkey == 0 : q.Find.empty()) return false;
  return SearchFields(q) != 0;
}

TSearchMatch TFindReplace::StartSearch(const TFindReplaceQuery& q) {
  return search_.StartSearch(q.Find, q.FindHotkey, root_->FirstChild(), FindReplaceOptions(q));
}

void TFindReplace::FindNext(const TFindReplaceQuery& q, IFindReplaceView& view) {
  if (!Startable(q)) return;
  // The choice rests on `stepping_` and not on the hit, because Forget may have emptied the hit
  // while the search goes on. When no hit is left, `stepping_` turns false and the following call
  // starts again from the folder's first child.
  current_ = stepping_ ? search_.FindNextMatch(true) : StartSearch(q);
  stepping_ = current_.Item != nullptr;
  view.ShowHit(current_);
}

void TFindReplace::FindPrevious(const TFindReplaceQuery& q, IFindReplaceView& view) {
  // Going back needs a running search; unlike Find Next, this never starts one.
  if (!Startable(q) || !stepping_) return;
  current_ = search_.FindPreviousMatch(true);
  stepping_ = current_.Item != nullptr;
  view.ShowHit(current_);
}

void TFindReplace::ReplaceCurrent(const TFindReplaceQuery& q, IFindReplaceView& view) {
  // Callers make sure that there is a current hit. The copy keeps the old position and length for
  // the comparison after the write.
  const TSearchMatch hit = current_;
  TCustomQymData* item = hit.Item;
  std::u16string before, after;
  FieldOf(*item, hit.Field, before);
  view.ReplaceHit(hit, q.Replace, q.ReplaceHotkey);
  // Replace checks this mark, so a hit already written is not written a second time while it is
  // still the current one.
  current_.Replaced = true;
  if (hit.Field == 4) {
    // A hotkey search steps item by item: the item is done either way.
    search_.UpdateSearchAfterReplace(item, q.Replace);
    return;
  }
  FieldOf(*item, hit.Field, after);
  // The field is read back because a setter may refuse or alter the value. Removing "bar" from
  // "foo bar" should leave "foo " with its blank; if the item trims it to "foo", neither
  // comparison holds and the rest of the item is passed over.
  if (after == ReplacedText(before, hit.Position, hit.Length, q.Replace))
    search_.UpdateSearchAfterReplace(item, q.Replace);
  else if (after == before)
    // Refused: on behind the occurrence as it still stands.
    search_.UpdateSearchAfterReplace(item, before.substr(size_t(hit.Position - 1), size_t(hit.Length)));
  else
    // The item made something else of it: its places are no longer the
    // search's.
    search_.PassOver(item);
}

void TFindReplace::Replace(const TFindReplaceQuery& q, IFindReplaceView& view) {
  if (!Startable(q)) return;
  // Without a hit to write, or in a folder that cannot be written, this acts as Find Next alone.
  if (current_.Item && !current_.Replaced && RootWritable()) ReplaceCurrent(q, view);
  FindNext(q, view);
}

int TFindReplace::ReplaceAll(const TFindReplaceQuery& q, IFindReplaceView& view) {
  if (!Startable(q) || !RootWritable()) return 0;
  // A new search, so that the hits before the current one are replaced too.
  current_ = StartSearch(q);
  stepping_ = current_.Item != nullptr;
  // Counts the items found, while `writes` counts hits, so the returned number can be larger than
  // the one in the messages.
  const int found = search_.ResultCount();
  if (!current_.Item) {
    view.ShowHit(current_);
    return 0;
  }
  const std::u16string question =
      Formatted(CountText(found, StoreText, 834, u"Replace the text in the %d items found for \"%s\"?", 2546,
                          u"Replace the text in the %d item found for \"%s\"?"),
                found, ShownSearch(q));
  if (!view.ConfirmReplaceAll(question)) return 0;
  int writes = 0;
  {
    // Declared before the update, so it is destroyed after it: the view leaves the busy state only
    // when the update has ended, also when an exception ends the run.
    struct TBusy {
      IFindReplaceView& view;
      explicit TBusy(IFindReplaceView& v) : view(v) { view.ReplaceAllBusy(true); }
      ~TBusy() { view.ReplaceAllBusy(false); }
    } busy(view);
    TEditorUpdate update(*root_);
    // Every item directly: the shown frame was stored before and is read
    // again after the run.
    struct TDirect : IFindReplaceView {
      // ReplaceHit is not overridden here, so the base version writes through ReplaceInItem.
      void ShowHit(const TSearchMatch&) override {}
      bool ConfirmReplaceAll(const std::u16string&) override { return true; }
      void ReplaceAllBusy(bool) override {}
      void ReplacedAll(const std::u16string&) override {}
    } direct;
    // Taken before the first write, because replacements change the lengths it is computed from.
    const size_t limit = WriteLimit(search_);
    while (current_.Item && size_t(writes) < limit) {
      ReplaceCurrent(q, direct);
      ++writes;
      current_ = search_.FindNextMatch(true);
    }
  }
  current_ = {};
  stepping_ = false;
  view.ReplacedAll(Formatted(CountText(found, StoreText, 836, u"%d items were changed.", 2547, u"%d item was changed."), found));
  return writes;
}

void TFindReplace::Forget(const TCustomQymData* item) {
  // Climbs from the given item to the top, so losing a folder also covers hits anywhere below it.
  // The walk reads Parent(), so the items must still exist when Forget is called.
  auto within = [item](const TCustomQymData* x) {
    for (; x; x = x->Parent())
      if (x == item) return true;
    return false;
  };
  // `stepping_` stays as it is, so Find Next can go on behind the lost hit.
  if (within(current_.Item)) current_ = {};
  if (within(root_)) {
    root_ = nullptr;
    current_ = {};
    stepping_ = false;
  }
}

}  // namespace qym
