/*
 * Finds phrases with equal content and keeps one of them, which takes over the autotexts of the
 * others. One way merges equal siblings within a single folder; the other deletes from a folder
 * what is also found anywhere below a reference folder. Both merge autotexts first, delete
 * afterwards, and then or in between tidy the survivor's list. The counts of deleted phrases and
 * dropped alternatives are passed along and added up, and the pump is called between steps if
 * there is one.
 */
#include "editor/duplicate_phrases.h"

#include <vector>

#include "base/wide_case.h"
#include "store/folders.h"
#include "store/phrases.h"
#include "store/trigger_text.h"

namespace qym {
namespace {

// The item lies in an automatic list (or is one).
bool InAutomaticList(const TCustomQymData& item) {
  for (const TCustomQymData* p = &item; p; p = p->Parent())
    if (p->Kind() == ikExtendedFile) return true;
  return false;
}

TQymPhrase* AsPhrase(TCustomQymData* item) {
  return item && item->IsPhrase() ? static_cast<TQymPhrase*>(item) : nullptr;
}

void Pump(const TPump& pump) {
  if (pump) pump();
}

}  // namespace

// Phrases with an image or an embedded object never count as equal, not even to an identical copy.
// The autotexts themselves are not compared, since merging them is the purpose.
bool PhrasesEqual(const TQymPhrase& a, const TQymPhrase& b) {
  if (a.HasImage() || b.HasImage() || a.HasOleObject() || b.HasOleObject()) return false;
  return a.GetText(false) == b.GetText(false) && a.GetRtf() == b.GetRtf() && a.Html() == b.Html() &&
         a.AutoModeLeft() == b.AutoModeLeft() && a.AutoModeRight() == b.AutoModeRight() && a.SameAutotextOptions(&b);
}

// Gives the offset at which the matching alternative starts: "de" in "abc|de" is at 4. Whole
// alternatives are compared, so "ab" is not found there.
size_t FindAlternative(std::u16string_view autotext, std::u16string_view alternative) {
  if (autotext.empty() || alternative.empty()) return std::u16string_view::npos;
  size_t start = 0;
  while (start <= autotext.size()) {
    size_t end = autotext.find(u'|', start);
    if (end == std::u16string_view::npos) end = autotext.size();
    if (WideSameText(autotext.substr(start, end - start), alternative)) return start;
    start = end + 1;
  }
  return std::u16string_view::npos;
}

// "a|b" with "b|c" gives "a|b|c" and counts one dropped alternative.
std::u16string MergeAutotexts(std::u16string_view base, std::u16string_view add, TDuplicateCounts& counts) {
  std::u16string result(base);
  for (const std::u16string& alternative : SplitAtBars(add)) {
    if (FindAlternative(result, alternative) != std::u16string_view::npos) {
      ++counts.DroppedAlternatives;
      continue;
    }
    // With an empty base this leaves a leading bar, "|c"; `CleanAutotext`, which the callers run
    // afterwards, removes it.
    result += u'|';
    result += alternative;
  }
  return result;
}

void CleanAutotext(TQymPhrase& phrase, TDuplicateCounts& counts) {
  const bool plain = phrase.GetRtf().empty() && phrase.Html().empty() && !phrase.HasImage();
  const std::u16string text = phrase.GetText(false);
  std::vector<std::u16string> kept;
  for (std::u16string& alternative : SplitAtBars(phrase.Autotext())) {
    if (alternative.empty()) continue;
    // An autotext equal to the plain text it would insert is dropped, without being counted.
    if (plain && WideSameText(alternative, text)) continue;
    bool repeated = false;
    // Repeats are found by exact comparison here, and the first one keeps its place.
    for (const std::u16string& earlier : kept) repeated = repeated || earlier == alternative;
    if (repeated) {
      ++counts.DroppedAlternatives;
      continue;
    }
    kept.push_back(std::move(alternative));
  }
  std::u16string cleaned;
  for (const std::u16string& alternative : kept) {
    if (!cleaned.empty()) cleaned += u'|';
    cleaned += alternative;
  }
  phrase.SetAutotext(cleaned);
}

// Looks only at the siblings after `phrase`, so the first of several equal phrases is the one that
// stays.
void MergeDuplicateSiblings(TQymPhrase& phrase, TDuplicateCounts& counts, const TPump& pump) {
  if (InAutomaticList(phrase)) return;
  for (TCustomQymData* sibling = phrase.Next(); sibling;) {
    // Read before the sibling may be deleted.
    TCustomQymData* next = sibling->Next();
    TQymPhrase* other = AsPhrase(sibling);
    if (other && PhrasesEqual(phrase, *other)) {
      if (!other->Autotext().empty() && other->Autotext() != phrase.Autotext())
        phrase.SetAutotext(MergeAutotexts(phrase.Autotext(), other->Autotext(), counts));
      Pump(pump);
      ++counts.DeletedPhrases;
      other->Delete();
    }
    sibling = next;
  }
  CleanAutotext(phrase, counts);
}

TDuplicateCounts OptimizeFolder(TCustomQymFolder& folder, const TPump& pump) {
  TDuplicateCounts counts;
  // The step to the next child can wait until after the merge, because that deletes only later
  // siblings and never `child` itself.
  for (TCustomQymData* child = folder.FirstChild(); child; child = child->Next()) {
    if (TQymPhrase* phrase = AsPhrase(child)) MergeDuplicateSiblings(*phrase, counts, pump);
    Pump(pump);
  }
  return counts;
}

// Not a mere test: on a match the phrase found takes over the autotexts of `phrase`. The search
// goes depth first, ends at the first match and leaves out automatic lists at every level.
bool IsDuplicatePhrase(TCustomQymFolder& reference, TQymPhrase& phrase, TDuplicateCounts& counts, const TPump& pump) {
  if (reference.Kind() == ikExtendedFile) return false;
  for (TCustomQymData* child = reference.FirstChild(); child; child = child->Next()) {
    Pump(pump);
    // The reference may contain the phrase itself, which would otherwise match and be deleted as
    // its own duplicate.
    if (child == &phrase) continue;
    if (TQymPhrase* other = AsPhrase(child); other && PhrasesEqual(*other, phrase)) {
      other->SetAutotext(MergeAutotexts(other->Autotext(), phrase.Autotext(), counts));
      CleanAutotext(*other, counts);
      return true;
    }
    if (TCustomQymFolder* folder = child->AsFolder(); folder && IsDuplicatePhrase(*folder, phrase, counts, pump))
      return true;
  }
  return false;
}

TDuplicateCounts DeleteDuplicatePhrases(TCustomQymFolder& folder, TCustomQymFolder& reference, bool recursive,
                                        const TPump& pump) {
  TDuplicateCounts counts;
  if (InAutomaticList(folder)) return counts;
  for (TCustomQymData* child = folder.FirstChild(); child;) {
    TCustomQymData* next = child->Next();
    if (TQymPhrase* phrase = AsPhrase(child)) {
      // The autotexts have moved to the other phrase before this one is deleted; only a deletion
      // that succeeds is counted.
      if (IsDuplicatePhrase(reference, *phrase, counts, pump) && phrase->Delete()) ++counts.DeletedPhrases;
    } else if (TCustomQymFolder* sub = child->AsFolder(); sub && recursive) {
      const TDuplicateCounts inner = DeleteDuplicatePhrases(*sub, reference, true, pump);
      // Each level counts for itself, so the inner numbers have to be added here.
      counts.DeletedPhrases += inner.DeletedPhrases;
      counts.DroppedAlternatives += inner.DroppedAlternatives;
      // A subfolder left without children goes too, including one that was empty from the start.
      if (sub->ChildCount() == 0 && sub->Kind() != ikExtendedFile) sub->Delete();
    }
    child = next;
  }
  return counts;
}

}  // namespace qym
