/*
 * Case-insensitive searches here lower the wanted text once and hand it to MatchAt, which compares
 * it in place, so the scanned text itself is not copied. FindTag and FindClosingTag both go
 * through FindLoweredTag and so share its rule for escaped tags. Loops over 0-based indexes add 1
 * on return, which leaves 0 free to mean not found. Nothing is kept between calls.
 */
#include "services/macro_text.h"

#include "base/wide_case.h"

namespace qym {
namespace {

// True when `lowered` (already in lower case) stands at `at` in `text`,
// without regard to case. ASCII compares without asking the system, so
// scanning long texts stays cheap.
bool MatchAt(WideStringView text, size_t at, WideStringView lowered) {
  if (at + lowered.size() > text.size()) return false;
  for (size_t k = 0; k < lowered.size(); ++k) {
    const char16_t c = text[at + k], want = lowered[k];
    if (c == want) continue;
    if (c < 0x80) {
      if (c >= u'A' && c <= u'Z' && static_cast<char16_t>(c + 32) == want) continue;
      return false;
    }
    if (WideCharLower(c) != want) return false;
  }
  return true;
}

// FindTag with the tag already lowered.
int FindLoweredTag(WideStringView text, WideStringView tag, int fromPos, int toPos) {
  if (fromPos <= 0 || toPos < fromPos) return 0;
  const int length = static_cast<int>(text.size());
  if (toPos > length) toPos = length;
  for (int p = fromPos; p <= toPos; ++p) {
    if (!MatchAt(text, static_cast<size_t>(p - 1), tag)) continue;
    // The three characters before p have the indexes p - 4 to p - 2. Below position 4 there is no
    // room for them, and the index would wrap around.
    if (p < 4 || text.substr(static_cast<size_t>(p - 4), 3) != u"\\\\\\") return p;
  }
  return 0;
}

}  // namespace

WideString CharBefore(WideStringView text, int p) {
  if (p < 2 || p - 1 > static_cast<int>(text.size())) return EdgeSign();
  return WideString(1, text[static_cast<size_t>(p - 2)]);
}

WideString CharAfter(WideStringView text, int p) {
  if (p >= static_cast<int>(text.size()) || p < 0) return EdgeSign();
  return WideString(1, text[static_cast<size_t>(p)]);
}

WideString TextAfterSlash(WideStringView text) {
  const size_t slash = text.rfind(u'/');
  return WideString(slash == WideStringView::npos ? text : text.substr(slash + 1));
}

int FindInsertMacro(WideStringView text, WideStringView name) {
  const WideString s = WideLowerCase(WideString(u"{#insert ") + WideString(name));
  if (text.size() <= s.size()) return 0;
  const size_t last = text.size() - s.size();
  // i stays below last so that a character behind the match exists. Checking it keeps a search for
  // "sig" from stopping at "{#insert signature}".
  for (size_t i = 0; i < last; ++i) {
    if (!MatchAt(text, i, s)) continue;
    const char16_t behind = text[i + s.size()];
    if (behind == u'}' || behind == u' ') return static_cast<int>(i + 1);
  }
  return 0;
}

int FindTag(WideStringView text, WideStringView tag, int fromPos, int toPos) {
  if (fromPos <= 0 || toPos < fromPos) return 0;
  return FindLoweredTag(text, WideLowerCase(tag), fromPos, toPos);
}

int LastPosText(WideStringView text, WideStringView sub) {
  if (text.empty() || sub.empty() || sub.size() > text.size()) return 0;
  const WideString s = WideLowerCase(sub);
  for (size_t i = text.size() - sub.size() + 1; i-- > 0;)
    if (MatchAt(text, i, s)) return static_cast<int>(i + 1);
  return 0;
}

int FindClosingTag(WideStringView text, int startPos, WideStringView openTag, WideStringView closeTag) {
  const WideString open = WideLowerCase(openTag), close = WideLowerCase(closeTag);
  const int length = static_cast<int>(text.size());
  // Each round pairs the next opening tag with the next closing one. In "{#a{#b}c}" with "{#" and
  // "}" from 1, round one finds 4 and 7: depth falls to 0 and rises to 1 again, as the opening tag
  // comes first. Round two finds no opening tag and returns 9.
  int depth = 1, o = startPos, c = startPos;
  bool opensLeft = true;
  for (;;) {
    // Once no opening tag is left, none is searched again from the start.
    if (opensLeft) {
      o = FindLoweredTag(text, open, o + 1, length);
      opensLeft = o > 0;
    }
    c = FindLoweredTag(text, close, c + 1, length);
    if (c > 0) --depth;
    if (o > 0 && o < c) ++depth;
    if (c == 0 || depth <= 0) return c;
  }
}

WideString CleanControlChars(WideStringView text) {
  size_t first = 0, last = text.size();
  while (first < last && text[first] <= u' ') ++first;
  while (last > first && text[last - 1] <= u' ') --last;
  // Only control characters inside the text are left now: a tab, "A", CR, LF, "B" becomes "A", two
  // blanks, "B".
  WideString out(text.substr(first, last - first));
  for (char16_t& c : out)
    if (c < 0x20) c = u' ';
  return out;
}

}  // namespace qym
