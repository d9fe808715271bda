// Duplicate phrases, as the importers tidy a folder they filled: a phrase
// that exists already (anywhere in a reference folder, normally the whole
// main phrase file) goes, and the copy that stays takes over its
// abbreviations as further autotext alternatives.
//
// Two phrases are equal when both are phrases with the same plain text
// (without the folders' additions), the same RTF and HTML (all compared
// exactly), neither holds a picture or an embedded document, and their
// trigger options are the same (boundaries, paste options, applications).
// Descriptions, hotkeys and folders are not compared. Phrases inside the
// automatic lists are never deleted and never the copy that stays.
//
// Autotexts are alternatives separated by "|"; an alternative is found
// whole and without regard to case. Tidying an autotext removes empty
// alternatives, later repeats and, for a plain-text phrase, the phrase's
// own text; the alternatives keep their order (the first is the one menus
// and references use).
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace qym {

class TCustomQymData;
class TCustomQymFolder;
class TQymPhrase;

struct TDuplicateCounts {
  // Phrases deleted as duplicates.
  int DeletedPhrases = 0;
  // Autotext alternatives dropped because they were there already.
  int DroppedAlternatives = 0;
};

bool PhrasesEqual(const TQymPhrase& a, const TQymPhrase& b);
// The index of `alternative` as a whole alternative of `autotext`, without
// regard to case; npos when it is not there (or either is empty).
size_t FindAlternative(std::u16string_view autotext, std::u16string_view alternative);
// `base` with every alternative of `add` it lacks appended.
std::u16string MergeAutotexts(std::u16string_view base, std::u16string_view add, TDuplicateCounts& counts);
// Tidies the phrase's autotext (through its setter).
void CleanAutotext(TQymPhrase& phrase, TDuplicateCounts& counts);

// `pump` (when given) runs after every item looked at, so that the program
// answers while a large folder is compared.
using TPump = std::function<void()>;

// Removes the later siblings of `phrase` that equal it (their autotexts
// join its own), then tidies its autotext.
void MergeDuplicateSiblings(TQymPhrase& phrase, TDuplicateCounts& counts, const TPump& pump = {});
// `MergeDuplicateSiblings` for every direct child of `folder`.
TDuplicateCounts OptimizeFolder(TCustomQymFolder& folder, const TPump& pump = {});
// Whether a phrase equal to `phrase` (other than itself) lies below
// `reference`; the first one found takes over its autotext.
bool IsDuplicatePhrase(TCustomQymFolder& reference, TQymPhrase& phrase, TDuplicateCounts& counts,
                       const TPump& pump = {});
// Deletes the phrases of `folder` for which an equal phrase lies below
// `reference`; with `recursive` the subfolders too, and subfolders left
// empty go.
TDuplicateCounts DeleteDuplicatePhrases(TCustomQymFolder& folder, TCustomQymFolder& reference, bool recursive,
                                        const TPump& pump = {});

}  // namespace qym
