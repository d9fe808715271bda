/*
 * Changes the descriptions, texts or autotexts of a folder's direct children in one run, and
 * deletes duplicates among them. A table gives each edit its menu words and the input it needs;
 * `RunBulkEdit` looks the edit up there, asks the host, checks the answer and lets `ApplyBulkEdit`
 * walk the children. On that walk `ChildrenOf` and `Picks` choose by kind, and `EditChild` derives
 * the new value and writes it through the item's setters. The questions come first; both runs then
 * hold the host's busy state and one `TEditorUpdate` while items change.
 */
#include "editor/bulk_edits.h"

#include <algorithm>
#include <array>
#include <vector>

#include "base/text_convert.h"
#include "base/wide_case.h"
#include "base/wide_strings.h"
#include "editor/description_conversion.h"
#include "editor/duplicate_phrases.h"
#include "editor/editor_update.h"
#include "store/folders.h"
#include "store/main_file.h"
#include "store/phrases.h"
#include "store/store_environment.h"
#include "store/trigger_text.h"

namespace qym {
namespace {

using E = TBulkEdit;
using M = TBulkMenu;
using I = TBulkInput;
using P = TBulkPreset;

// The array size is fixed by hand and must grow with a new edit. A size larger than the list would
// compile and add zeroed entries, which look like `DescriptionPrefix` and have a null `English`.
constexpr std::array<TBulkEditEntry, 25> kEntries{{
    {E::DescriptionPrefix, M::Description, 246, u"Insert characters &before each description", I::Characters},
    {E::DescriptionSuffix, M::Description, 247, u"Insert characters a&fter each description", I::Characters},
    {E::DescriptionFirstUpper, M::Description, 224, u"Set first letter to &UPPERCASE", I::None},
    {E::DescriptionFirstLower, M::Description, 225, u"Set first letter to l&owercase", I::None},
    {E::DescriptionDeleteFirst, M::Description, 226, u"Delete the first &characters...", I::Count, 845,
     u"Number of characters to delete:", P::Five},
    {E::DescriptionFromText, M::Description, 282,
     u"Delete description and use the first characters of the &phrase contents as new description...", I::Count, 855,
     u"Number of characters of the phrase contents:", P::MaxDescLength},
    {E::DescriptionFromAutotext, M::Description, 283, u"Delete description and use &autotext as new phrase description",
     I::None},
    {E::TextPrefix, M::PhraseText, 270, u"Insert characters &before each phrase text", I::Lines},
    {E::TextSuffix, M::PhraseText, 271, u"Insert characters a&fter each phrase text", I::Lines},
    {E::TextStripTrailing, M::PhraseText, 222, u"Strip &trailing spaces", I::None},
    {E::TextStripLeading, M::PhraseText, 223, u"Strip &leading spaces", I::None},
    {E::TextFirstUpper, M::PhraseText, 224, u"Set first letter to &UPPERCASE", I::None},
    {E::TextFirstLower, M::PhraseText, 225, u"Set first letter to l&owercase", I::None},
    {E::TextDeleteFirst, M::PhraseText, 226, u"Delete the first &characters...", I::Count, 845,
     u"Number of characters to delete:", P::Five},
    {E::TextFromDescription, M::PhraseText, 227, u"Delete phrase contents and use d&escription as new phrase content",
     I::None},
    {E::TextFromAutotext, M::PhraseText, 284, u"Delete phrase contents and use &autotext as new phrase content",
     I::None},
    {E::AutotextFromDescription, M::Autotext, 274, u"Create autotext from the first characters of the &description...",
     I::Count, 841, u"Number of characters of the description:", P::Six},
    {E::AutotextFromText, M::Autotext, 275, u"Create autotext from the first characters of the &phrase text...",
     I::Count, 844, u"Number of characters of the phrase text:", P::Six},
    {E::AutotextPrefix, M::Autotext, 239, u"Insert characters &before each autotext", I::Characters},
    {E::AutotextSuffix, M::Autotext, 240, u"Insert characters a&fter each autotext", I::Characters},
    // The phrase text's entry's wording (text 276 is the word-wrap command).
    {E::AutotextStripTrailing, M::Autotext, 222, u"Strip &trailing spaces", I::None},
    {E::AutotextStripLeading, M::Autotext, 277, u"Strip &leading spaces", I::None},
    {E::AutotextFirstUpper, M::Autotext, 278, u"Set first letter to &UPPERCASE", I::None},
    {E::AutotextLower, M::Autotext, 279, u"Set full autotext to l&owercase", I::None},
    {E::AutotextDelete, M::Autotext, 220, u"D&elete autotext definitions", I::None},
}};

// The English words stand in when the store has no text for the number, so a menu entry or caption
// does not come out empty.
std::u16string LanguageText(int number, const char16_t* english) {
  std::u16string text = StoreText(number);
  return text.empty() ? std::u16string(english) : text;
}

// The kinds of child an edit picks.
enum class TChildren { Every, Triggers, PhraseLike, Phrases, PlainPhrases };

// Edits that rewrite a phrase's own text fall to the default and pick plain phrases only, because
// writing plain text over a formatted phrase would cost its formatting. `TextFromAutotext`
// replaces the contents outright and so takes formatted phrases too. A new edit without a case
// here lands in the default without a compiler warning.
TChildren ChildrenOf(TBulkEdit edit) {
  switch (edit) {
    case E::DescriptionPrefix:
    case E::DescriptionSuffix:
    case E::DescriptionFirstUpper:
    case E::DescriptionFirstLower:
    case E::DescriptionDeleteFirst:
      return TChildren::Every;
    case E::DescriptionFromAutotext:
    case E::AutotextPrefix:
    case E::AutotextSuffix:
      return TChildren::Triggers;
    case E::DescriptionFromText:
    case E::TextFromAutotext:
    case E::AutotextFromText:
      return TChildren::Phrases;
    case E::AutotextFromDescription:
    case E::AutotextStripTrailing:
    case E::AutotextStripLeading:
    case E::AutotextFirstUpper:
    case E::AutotextLower:
    case E::AutotextDelete:
      return TChildren::PhraseLike;
    default:
      return TChildren::PlainPhrases;
  }
}

// The cast to `TQymPhrase` is valid only after `IsPhrase()` has answered true, so the order of the
// two tests must stay.
bool Picks(TChildren children, const TCustomQymData& item) {
  switch (children) {
    case TChildren::Every:
      return true;
    case TChildren::Triggers:
      return item.IsTriggerItem();
    case TChildren::PhraseLike:
      return item.IsPhrase() || item.IsVariable();
    case TChildren::Phrases:
      return item.IsPhrase();
    case TChildren::PlainPhrases:
      return item.IsPhrase() && IsPlainPhrase(static_cast<const TQymPhrase&>(item));
  }
  return false;
}

// Compares the code unit with 32 only: tabs and line breaks count, a no-break space (U+00A0) does
// not.
bool IsSpaceOrControl(char16_t c) { return c <= u' '; }

std::u16string StripTrailing(std::u16string s) {
  while (!s.empty() && IsSpaceOrControl(s.back())) s.pop_back();
  return s;
}

std::u16string StripLeading(const std::u16string& s) {
  size_t i = 0;
  while (i < s.size() && IsSpaceOrControl(s[i])) ++i;
  return s.substr(i);
}

// Only the first code unit is cased. The check for an empty string matters because
// `EachAlternative` passes empty alternatives in as well.
std::u16string FirstUpper(std::u16string s) {
  if (!s.empty()) s[0] = WideCharUpper(s[0]);
  return s;
}

std::u16string FirstLower(std::u16string s) {
  if (!s.empty()) s[0] = WideCharLower(s[0]);
  return s;
}

// The count must not be negative: turned into `size_t` it would lie far beyond the end and
// `substr` would throw. A count that reaches the length empties the string: "Hello" with 3 gives
// "lo", with 5 or more nothing.
std::u16string DeleteFirst(const std::u16string& s, int count) {
  return count >= int(s.size()) ? std::u16string() : s.substr(size_t(count));
}

// `substr` stops at the end of the string, so a count above the length gives the whole string.
std::u16string FirstCharacters(const std::u16string& s, int count) { return s.substr(0, size_t(count)); }

// A piece of a phrase text as a description: trimmed, and every control
// character left inside a blank.
std::u16string DescriptionOf(const std::u16string& text, int count) {
  // The cut comes before the trim, so blanks at the start use up part of the count and the result
  // may be shorter than asked. With count 5, "ab", CR, LF, "cd" is cut after the "c" and becomes
  // "ab", two blanks, "c": each control character gives its own blank.
  std::u16string piece(WideTrim(FirstCharacters(text, count)));
  for (char16_t& c : piece)
    if (c < u' ') c = u' ';
  return piece;
}

// Every alternative changed on its own, empty ones kept.
template <class Change>
std::u16string EachAlternative(const std::u16string& autotext, Change change) {
  // The flag, not `joined.empty()`, decides about the bar. When the first alternative is empty,
  // `joined` is still empty at the second one, and the leading bar would be lost: "|ab" must
  // become "|Ab", not "Ab".
  std::u16string joined;
  bool first = true;
  for (const std::u16string& alternative : SplitAtBars(autotext)) {
    if (!first) joined += u'|';
    first = false;
    joined += change(alternative);
  }
  return joined;
}

// The characters before or after every alternative; empty alternatives go.
std::u16string AddToAlternatives(const std::u16string& autotext, const std::u16string& characters, bool before) {
  // Here `joined.empty()` is enough to place the bars, since each piece added holds at least the
  // alternative itself. With "x" put before, "a||b" becomes "xa|xb".
  std::u16string joined;
  for (const std::u16string& alternative : SplitAtBars(autotext)) {
    if (alternative.empty()) continue;
    if (!joined.empty()) joined += u'|';
    joined += before ? characters + alternative : alternative + characters;
  }
  return joined;
}

// A new alternative after the existing ones.
std::u16string WithAlternative(const std::u16string& autotext, const std::u16string& alternative) {
  // A bar already at the end is used instead of doubled: "ab" and "ab|" both become "ab|cd" when
  // "cd" is added, and an empty autotext becomes "cd".
  const bool bar = !autotext.empty() && autotext.back() != u'|';
  return autotext + (bar ? u"|" : u"") + alternative;
}

// Only the text is handed over; the other parts of the content are passed empty or null. `write`
// ignores the result and reads the phrase back instead.
bool SetPlainText(TQymPhrase& phrase, const std::u16string& text) {
  return phrase.SetContentFromStreams(text, u"", u"", nullptr, nullptr, u"", u"");
}

// The edit on one picked child; true when its value changed.
bool EditChild(TCustomQymData& item, TBulkEdit edit, const std::u16string& characters, int count) {
  // The old values are read before anything is written. Each of the three lambdas sets a value,
  // reads it back and compares it with the old one, so a write the item refused, or one that made
  // no difference, is not counted as a change.
  const std::u16string description = item.Description();
  auto describe = [&](const std::u16string& value) {
    item.SetDescription(value);
    return item.Description() != description;
  };
  // `data` may be null for a child without autotext, which then counts as having an empty one.
  // `abbreviate` uses the pointer unchecked, so an edit may call it only for kinds picked by
  // `ChildrenOf` that have data, or after testing that the autotext is not empty.
  TQymData* data = item.AsData();
  TQymPhrase* phrase = item.IsPhrase() ? static_cast<TQymPhrase*>(&item) : nullptr;
  const std::u16string autotext = data ? data->Autotext() : std::u16string();
  auto abbreviate = [&](const std::u16string& value) {
    data->SetAutotext(value);
    return data->Autotext() != autotext;
  };
  // `phrase` is null for other kinds of child, and `write` uses it unchecked: the text edits must
  // pick phrases only.
  const std::u16string text = phrase ? phrase->GetText(false) : std::u16string();
  auto write = [&](const std::u16string& value) {
    // A formatted phrase can turn plain while its text stays the same, for example when its text
    // already equals its first autotext. Comparing the texts would miss that, so the loss of the
    // formatting counts as a change too.
    const bool plainBefore = IsPlainPhrase(*phrase);
    SetPlainText(*phrase, value);
    return phrase->GetText(false) != text || (!plainBefore && IsPlainPhrase(*phrase));
  };
  // Where a case tests its source for emptiness first, a child without that source keeps its
  // value: deriving a description from an empty phrase text must not wipe the description. The
  // test also skips a useless write when there is no first letter to case.
  switch (edit) {
    case E::DescriptionPrefix:
      return describe(characters + description);
    case E::DescriptionSuffix:
      return describe(description + characters);
    case E::DescriptionFirstUpper:
      return !description.empty() && describe(FirstUpper(description));
    case E::DescriptionFirstLower:
      return !description.empty() && describe(FirstLower(description));
    case E::DescriptionDeleteFirst:
      return describe(DeleteFirst(description, count));
    case E::DescriptionFromText:
      return !text.empty() && describe(DescriptionOf(text, count));
    case E::DescriptionFromAutotext:
      return !autotext.empty() && describe(FirstAutotext(autotext));
    case E::TextPrefix:
      return write(characters + text);
    case E::TextSuffix:
      return write(text + characters);
    case E::TextStripTrailing:
      return write(StripTrailing(text));
    case E::TextStripLeading:
      return write(StripLeading(text));
    case E::TextFirstUpper:
      return !text.empty() && write(FirstUpper(text));
    case E::TextFirstLower:
      return !text.empty() && write(FirstLower(text));
    case E::TextDeleteFirst:
      return write(DeleteFirst(text, count));
    case E::TextFromDescription:
      return write(description);
    case E::TextFromAutotext:
      return !autotext.empty() && write(FirstAutotext(autotext));
    case E::AutotextFromDescription:
      return abbreviate(WithAlternative(autotext, FirstCharacters(description, count)));
    case E::AutotextFromText:
      return !text.empty() && abbreviate(WithAlternative(autotext, FirstCharacters(text, count)));
    case E::AutotextPrefix:
      return !autotext.empty() && abbreviate(AddToAlternatives(autotext, characters, true));
    case E::AutotextSuffix:
      return !autotext.empty() && abbreviate(AddToAlternatives(autotext, characters, false));
    case E::AutotextStripTrailing:
      return abbreviate(EachAlternative(autotext, StripTrailing));
    case E::AutotextStripLeading:
      return abbreviate(EachAlternative(autotext, StripLeading));
    case E::AutotextFirstUpper:
      return abbreviate(EachAlternative(autotext, FirstUpper));
    case E::AutotextLower:
      return abbreviate(EachAlternative(autotext, [](const std::u16string& a) { return WideLowerCase(a); }));
    case E::AutotextDelete:
      return abbreviate(u"");
  }
  return false;
}

// Pairs the two `Busy` calls, so the program is enabled again on each way out of the block, an
// exception included. Copying is forbidden because a copy's destructor would send a second
// `Busy(false)`. The host must outlive the scope.
class TBusyScope {
 public:
  explicit TBusyScope(IBulkEditHost& host) : host_(host) { host_.Busy(true); }
  ~TBusyScope() { host_.Busy(false); }
  TBusyScope(const TBusyScope&) = delete;
  TBusyScope& operator=(const TBusyScope&) = delete;

 private:
  IBulkEditHost& host_;
};

std::u16string Number(int n) { return UTF8ToWideString(std::to_string(n)); }

// The preset is text because the host shows it in an input field. `None` gives an empty field, and
// only the description length follows the user's limits.
std::u16string PresetText(TBulkPreset preset, const TBulkLimits& limits) {
  switch (preset) {
    case P::Five:
      return u"5";
    case P::Six:
      return u"6";
    case P::MaxDescLength:
      return Number(limits.MaxDescLength);
    case P::None:
      break;
  }
  return u"";
}

// The text with its "%d" places filled in order.
std::u16string WithNumbers(std::u16string text, std::initializer_list<int> numbers) {
  // Each number replaces the first "%d" still left, so "%d of %d" with 3 and 7 becomes "3 of 7". A
  // language text with fewer places drops the remaining numbers. The meaning of a place rests on
  // its position alone, so a translation must keep the order.
  for (int n : numbers) {
    const size_t at = text.find(u"%d");
    if (at == std::u16string::npos) break;
    text.replace(at, 2, Number(n));
  }
  return text;
}

}  // namespace

// One richer part is enough to make a phrase not plain, even when it has a plain text beside it.
// `Picks` uses this to keep most text edits away from such phrases, and `EditChild` to notice that
// formatting was lost.
bool IsPlainPhrase(const TQymPhrase& phrase) {
  return phrase.GetRtf().empty() && phrase.Html().empty() && !phrase.HasImage() && !phrase.HasOleObject();
}

// The span views the constant table, so it stays valid as long as the program runs.
std::span<const TBulkEditEntry> BulkEditEntries() { return kEntries; }

// An edit that is not in the table gets the first entry, so that the returned reference is valid
// in any case.
const TBulkEditEntry& BulkEditEntry(TBulkEdit edit) {
  for (const TBulkEditEntry& entry : kEntries)
    if (entry.Edit == edit) return entry;
  return kEntries.front();
}

// Asks and checks nothing itself: the caller must pass an input that fits the edit, above all a
// count that is not negative.
int ApplyBulkEdit(TCustomQymFolder& folder, TBulkEdit edit, const std::u16string& characters, int count,
                  const TBulkProgress& progress) {
  const TChildren children = ChildrenOf(edit);
  const int total = int(folder.ChildCount());
  int done = 0, changed = 0;
  // `Next()` is read after the edit and the progress call, so neither may remove the child from
  // the folder. Progress also counts children that were not picked, so `done` reaches `total` even
  // when few of them match.
  for (TCustomQymData* child = folder.FirstChild(); child; child = child->Next()) {
    if (Picks(children, *child) && EditChild(*child, edit, characters, count)) ++changed;
    if (progress) progress(++done, total);
  }
  return changed;
}

// True means that the run took place, not that a value changed. An item that is no folder, a
// cancelled question, an unusable input and a refused confirmation all end it with false before
// any item is touched.
bool RunBulkEdit(TCustomQymData* edited, TBulkEdit edit, IBulkEditHost& host, const TBulkLimits& limits) {
  TCustomQymFolder* folder = edited ? edited->AsFolder() : nullptr;
  if (!folder) return false;
  const TBulkEditEntry& entry = BulkEditEntry(edit);
  std::u16string characters;
  int count = 0;
  if (entry.Input == I::Characters || entry.Input == I::Lines) {
    const std::optional<std::u16string> answer = host.AskCharacters(entry.Input == I::Lines);
    // Adding no characters would change nothing, so an empty answer ends the edit like a cancelled
    // one.
    if (!answer || answer->empty()) return false;
    characters = *answer;
  } else if (entry.Input == I::Count) {
    const std::optional<std::u16string> answer =
        host.AskCount(LanguageText(entry.CountCaption, entry.CountEnglish), PresetText(entry.Preset, limits));
    if (!answer) return false;
    // An answer that is no number becomes 0 and is turned away by the same test as 0 and negative
    // counts.
    count = IntegerTextValue(*answer).value_or(0);
    if (count < 1) return false;
    // A count above the autotext limit ends the edit instead of being cut down: with the default
    // limit of 48, an answer of 60 does nothing. For descriptions `MaxDescLength` is only the
    // preset, and a larger count is accepted.
    const bool autotext = edit == E::AutotextFromDescription || edit == E::AutotextFromText;
    if (autotext && count > limits.MaxAutotextLength) return false;
  }
  if (!host.ConfirmBulkEdit()) return false;
  // Locals are destroyed in reverse order, so the update ends while the program is still busy.
  // Swapping the two lines would enable the program before the update is finished.
  TBusyScope busy(host);
  TEditorUpdate update(*folder);
  ApplyBulkEdit(*folder, edit, characters, count, [&host](int done, int total) { host.Progress(done, total); });
  return true;
}

bool RunDeleteDuplicates(TCustomQymData* edited, IBulkEditHost& host) {
  TCustomQymFolder* folder = edited ? edited->AsFolder() : nullptr;
  if (!folder) return false;
  if (!host.ConfirmBulkEdit()) return false;
  // Declared outside the block because the report needs the counts after the run's scopes have
  // closed.
  TDuplicateCounts counts;
  {
    // The inner block ends the update and the busy state before `Report`, so the user gets the
    // message with the program enabled again.
    TBusyScope busy(host);
    TEditorUpdate update(*folder);
    const int total = int(folder->ChildCount());
    int steps = 0;
    // The number of steps is up to `OptimizeFolder`; the cap keeps `done` from passing `total`
    // however often it calls back.
    counts = OptimizeFolder(*folder, [&] { host.Progress(std::min(++steps, total), total); });
  }
  // The order of the numbers must match the text: deleted phrases first, dropped alternatives
  // second.
  host.Report(WithNumbers(
      LanguageText(848, u"%d duplicate phrases and %d duplicate autotext alternatives were deleted."),
      {counts.DeletedPhrases, counts.DroppedAlternatives}));
  return true;
}

}  // namespace qym
