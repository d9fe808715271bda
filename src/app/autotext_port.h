// What the autotext matcher needs of the main phrase file: the look-up in
// its autotext index. The main phrase file implements it.
#pragma once

#include <string_view>
#include <vector>

#include "services/key_lists.h"

namespace qym {

class TQymData;

class IAutotextSource {
 public:
  virtual ~IAutotextSource() = default;
  // `LookupAutotext`(Text, List, Clear, WithLonger): nothing for an empty
  // text; with `clear` the list is emptied first. Adds index entries (not
  // items), each once: every entry whose key equals `text` without regard to
  // case, and with `withLonger` also the entries of the run that follows
  // `text` in the sorted index whose keys continue it by at least 3
  // characters. Among equal keys: the entry the bisection met, then its
  // neighbours below, then those above. Each entry's data is its `TQymData`.
  virtual void LookupAutotext(std::u16string_view text, std::vector<const TStringData*>& list, bool clear,
                              bool withLonger) const = 0;
  // No key of the index is longer than this (an upper bound: it may stay
  // high after keys are removed). The matcher never looks up a longer
  // suffix, since nothing could answer it.
  virtual int LongestAutotextLength() const = 0;
};

// The item of an index entry.
inline TQymData* EntryItem(const TStringData& entry) { return static_cast<TQymData*>(entry.Data); }

}  // namespace qym
