// The characters that may make the typing monitor act on a typed key, for
// the hook library: a press that types none of them (and some other kinds,
// hook/quiet_keys.h) goes on to the target without waiting for the
// program's answer.
//
// For a typed character the monitor looks for an autotext that ends with
// it (autotext_matcher.h): a key of the index equal to a suffix of the
// typed text, letter case ignored; with "MinRefineLength" and more
// characters, a longer key of an item completed from a prefix; or a key
// followed by one more character that the item's boundary after the
// autotext accepts. So a character acts when it is
// - the last character of an autotext, in any letter case,
// - a character of a prefix-completed item's autotext from position
//   "MinRefineLength" on (any letter case), or
// - a character an item's boundary after the autotext accepts: every
//   character for "any" (and for a mode not known here).
// Everything else the monitor does with a printable character (the
// buffer, auto-learn, the menu at the caret, which takes its keys in the
// hook while it shows) sends no key and changes where no later key goes.
// Without an index nothing matches; the set is then every character, so
// that keys wait as they always did until one comes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "app/autotext_matcher.h"
#include "app/autotext_port.h"
#include "services/program_messages.h"

namespace qym {

class TActingChars {
 public:
  static constexpr size_t kBytes = kHookActingCharsBytes;

  bool Has(char16_t c) const { return (bytes_[c >> 3] >> (c & 7)) & 1; }
  void Add(char16_t c) { bytes_[c >> 3] = uint8_t(bytes_[c >> 3] | (1u << (c & 7))); }
  void AddAll() { bytes_.fill(0xFF); }
  // The hook library's form: bit c % 8 of byte c / 8.
  const std::array<uint8_t, kBytes>& Bytes() const { return bytes_; }
  bool operator==(const TActingChars& other) const { return bytes_ == other.bytes_; }

 private:
  std::array<uint8_t, kBytes> bytes_{};
};

// The set for the autotexts of `source` (none: no index) under `settings`.
TActingChars ComputeActingChars(const IAutotextSource* source, const TMatcherSettings& settings);

}  // namespace qym
