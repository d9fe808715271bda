#include "dead_key_composer.h"

#include <algorithm>
#include <iterator>

namespace qym::hook {
namespace {

struct Composition {
  char16_t mark, base, composed;
};

constexpr Composition kCompositions[] = {
#include "compose_table.inc"
};

struct AccentOfMark {
  char16_t accent, mark;
};

// The spacing accents layouts report for their dead keys (and the
// apostrophe and quote of international layouts), sorted by accent.
constexpr AccentOfMark kAccents[] = {
    {0x0022, 0x0308},  // " diaeresis
    {0x0027, 0x0301},  // ' acute
    {0x005E, 0x0302},  // ^ circumflex
    {0x0060, 0x0300},  // ` grave
    {0x007E, 0x0303},  // ~ tilde
    {0x00A8, 0x0308},  // ¨ diaeresis
    {0x00AF, 0x0304},  // ¯ macron
    {0x00B0, 0x030A},  // ° ring above
    {0x00B4, 0x0301},  // ´ acute
    {0x00B8, 0x0327},  // ¸ cedilla
    {0x02C6, 0x0302},  // ˆ circumflex
    {0x02C7, 0x030C},  // ˇ caron
    {0x02C9, 0x0304},  // ˉ macron
    {0x02CA, 0x0301},  // ˊ acute
    {0x02CB, 0x0300},  // ˋ grave
    {0x02D8, 0x0306},  // ˘ breve
    {0x02D9, 0x0307},  // ˙ dot above
    {0x02DA, 0x030A},  // ˚ ring above
    {0x02DB, 0x0328},  // ˛ ogonek
    {0x02DC, 0x0303},  // ˜ tilde
    {0x02DD, 0x030B},  // ˝ double acute
    {0x0384, 0x0301},  // ΄ Greek tonos
};

bool Types(char16_t accent) { return accent != 0 && accent != kUnknownAccent; }

}  // namespace

char16_t AccentMark(char16_t accent) {
  if (accent >= 0x0300 && accent <= 0x036F) return accent;  // already a combining mark
  auto it = std::lower_bound(std::begin(kAccents), std::end(kAccents), accent,
                             [](const AccentOfMark& a, char16_t c) { return a.accent < c; });
  return it != std::end(kAccents) && it->accent == accent ? it->mark : 0;
}

char16_t ComposeAccent(char16_t accent, char16_t base) {
  const char16_t mark = AccentMark(accent);
  if (!mark) return 0;
  auto it = std::lower_bound(std::begin(kCompositions), std::end(kCompositions), Composition{mark, base, 0},
                             [](const Composition& a, const Composition& b) {
                               return a.mark != b.mark ? a.mark < b.mark : a.base < b.base;
                             });
  return it != std::end(kCompositions) && it->mark == mark && it->base == base ? it->composed : 0;
}

bool CarriesAccent(char16_t letter, char16_t accent) {
  const char16_t mark = AccentMark(accent);
  if (!mark) return false;
  return std::any_of(std::begin(kCompositions), std::end(kCompositions),
                     [&](const Composition& c) { return c.mark == mark && c.composed == letter; });
}

char16_t ComposeAsX(char16_t accent, char16_t base) {
  if (base != u' ') return ComposeAccent(accent, base);
  switch (AccentMark(accent)) {
    case 0x0301: return u'\'';  // acute
    case 0x0308: return u'"';   // diaeresis
    case 0x0302: return u'^';
    case 0x0300: return u'`';
    case 0x0303: return u'~';
    default: return 0;
  }
}

PressedWith DeadKeyPressedWith(const ModifierSpan& span, bool letterWith) {
  if (span.pressed) return span.downAtEnd && letterWith ? PressedWith::kUnknown : PressedWith::kYes;
  return span.downAtStart && !span.released ? PressedWith::kYes : PressedWith::kNo;
}

int DeadKeyComposer::Feed(const KeyChars& key, char16_t out[kMaxOut]) {
  int n = 0;
  if (key.count < 0) {
    const char16_t accent = key.chars[0] ? key.chars[0] : kUnknownAccent;
    if (!accent_) {
      accent_ = accent;
      return 0;
    }
    // Two dead keys that do not combine type both accents.
    if (Types(accent_)) out[n++] = accent_;
    if (Types(accent)) out[n++] = accent;
    accent_ = 0;
    return n;
  }
  if (key.count == 0) return 0;
  const int count = std::min(key.count, 4);
  if (!accent_) {
    std::copy(key.chars, key.chars + count, out);
    return count;
  }
  const char16_t accent = accent_;
  accent_ = 0;
  const char16_t c = key.chars[0];
  if (count == 1) {
    // The layout already applied the accent: it had the dead key pending for
    // the target too (a lone accent, or a composed letter).
    if (c == accent || CarriesAccent(c, accent)) {
      out[n++] = c;
      return n;
    }
    if (c == u' ') {
      out[n++] = Types(accent) ? accent : c;
      return n;
    }
    if (char16_t composed = ComposeAccent(accent, c)) {
      out[n++] = composed;
      return n;
    }
  } else if (c == accent) {
    // The layout typed the accent and the character itself.
    std::copy(key.chars, key.chars + count, out);
    return count;
  }
  if (Types(accent)) out[n++] = accent;
  for (int i = 0; i < count; ++i) out[n++] = key.chars[i];
  return n;
}

}  // namespace qym::hook
