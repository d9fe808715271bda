#include "services/macro_scan.h"

#include <algorithm>

#include "base/wide_case.h"
#include "base/wide_strings.h"

namespace qym {
namespace {

constexpr size_t kNone = std::u16string_view::npos;

// True when `lowered` (already in lower case) stands at `at` in `text`,
// without regard to case. ASCII compares without the table, so scanning
// long texts stays cheap.
bool MatchAt(std::u16string_view text, size_t at, std::u16string_view lowered) {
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

// True when only the tag's own characters match it: ASCII without letters
// ("{#", "}", a blank, a double quote). No other unit lowers to such a
// character, so a plain search finds exactly what the case-blind one would.
bool IsCaseless(std::u16string_view lowered) {
  for (char16_t c : lowered)
    if (c >= 0x80 || (c >= u'a' && c <= u'z')) return false;
  return true;
}

// Three backslashes right before the 0-based index `at`.
bool IsEscaped(std::u16string_view text, size_t at) {
  return at >= 3 && text[at - 1] == u'\\' && text[at - 2] == u'\\' && text[at - 3] == u'\\';
}

// A tag in lower case with the way it is searched.
class TLoweredTag {
 public:
  explicit TLoweredTag(std::u16string_view tag) : text_(WideLowerCase(tag)), caseless_(IsCaseless(text_)) {}

  bool At(std::u16string_view text, size_t at) const {
    return caseless_ ? text.compare(at, text_.size(), text_) == 0 : MatchAt(text, at, text_);
  }
  bool UnescapedAt(std::u16string_view text, size_t at) const { return At(text, at) && !IsEscaped(text, at); }
  // The first character of the tag, for a caseless tag; 0 otherwise.
  char16_t PlainFirst() const { return caseless_ && !text_.empty() ? text_[0] : u'\0'; }

  // The first unescaped occurrence starting within from..last (0-based).
  // An empty tag stands everywhere.
  size_t Find(std::u16string_view text, size_t from, size_t last) const {
    if (caseless_) {
      for (size_t p = from; p <= last; ++p) {
        p = text.find(text_, p);
        if (p == kNone || p > last) return kNone;
        if (!IsEscaped(text, p)) return p;
      }
      return kNone;
    }
    for (size_t p = from; p <= last; ++p)
      if (MatchAt(text, p, text_) && !IsEscaped(text, p)) return p;
    return kNone;
  }

 private:
  std::u16string text_;
  bool caseless_;
};

}  // namespace

std::u16string CharBefore(std::u16string_view text, int p) {
  if (p < 2 || p - 1 > static_cast<int>(text.size())) return EdgeSign();
  return std::u16string(1, text[static_cast<size_t>(p - 2)]);
}

std::u16string CharAfter(std::u16string_view text, int p) {
  if (p >= static_cast<int>(text.size()) || p < 0) return EdgeSign();
  return std::u16string(1, text[static_cast<size_t>(p)]);
}

std::u16string TextAfterSlash(std::u16string_view text) {
  const size_t slash = text.rfind(u'/');
  return std::u16string(slash == std::u16string_view::npos ? text : text.substr(slash + 1));
}

int FindInsertMacro(std::u16string_view text, std::u16string_view name) {
  const std::u16string s = WideLowerCase(std::u16string(u"{#insert ") + std::u16string(name));
  if (text.size() <= s.size()) return 0;
  const size_t last = text.size() - s.size();
  for (size_t i = text.find(u'{'); i < last; i = text.find(u'{', i + 1)) {
    if (!MatchAt(text, i, s)) continue;
    const char16_t behind = text[i + s.size()];
    if (behind == u'}' || behind == u' ') return static_cast<int>(i + 1);
  }
  return 0;
}

int FindTag(std::u16string_view text, std::u16string_view tag, int fromPos, int toPos) {
  if (fromPos <= 0 || toPos < fromPos) return 0;
  // Starts from FromPos to ToPos (lowered to the length) where the tag
  // still fits; an empty tag fits before every character.
  const size_t span = tag.empty() ? 1 : tag.size();
  if (text.size() < span) return 0;
  const size_t last = std::min(static_cast<size_t>(toPos) - 1, text.size() - span);
  const size_t from = static_cast<size_t>(fromPos) - 1;
  if (from > last) return 0;
  const size_t hit = TLoweredTag(tag).Find(text, from, last);
  return hit == kNone ? 0 : static_cast<int>(hit + 1);
}

int LastPosText(std::u16string_view text, std::u16string_view sub) {
  if (text.empty() || sub.empty() || sub.size() > text.size()) return 0;
  const std::u16string s = WideLowerCase(sub);
  for (size_t i = text.size() - sub.size() + 1; i-- > 0;)
    if (MatchAt(text, i, s)) return static_cast<int>(i + 1);
  return 0;
}

// Closing tag by closing tag, the one sought is the first before which
// fewer opening tags stand (after StartPos) than closing tags up to and
// including it: the same as pairing the n-th opening with the n-th closing
// tag pass by pass, but in one walk over the text. At one place a closing
// tag is counted before an opening one. (An empty tag stands everywhere,
// as for FindTag.)
int FindClosingTag(std::u16string_view text, int startPos, std::u16string_view openTag, std::u16string_view closeTag) {
  const TLoweredTag open(openTag), close(closeTag);
  if (startPos < 0) return 0;
  size_t opens = 0, closes = 0;
  const char16_t firsts[] = {open.PlainFirst(), close.PlainFirst()};
  // With both tags caseless only the places of their first characters need
  // a look.
  const bool jump = firsts[0] != u'\0' && firsts[1] != u'\0';
  const std::u16string_view firstChars(firsts, 2);
  for (size_t i = static_cast<size_t>(startPos); i < text.size(); ++i) {
    if (jump) {
      i = text.find_first_of(firstChars, i);
      if (i == kNone) break;
    }
    if (close.UnescapedAt(text, i) && opens < ++closes) return static_cast<int>(i + 1);
    if (open.UnescapedAt(text, i)) ++opens;
  }
  return 0;
}

std::u16string CleanControlChars(std::u16string_view text) {
  std::u16string out(WideTrim(text));
  for (char16_t& c : out)
    if (c < 0x20) c = u' ';
  return out;
}

}  // namespace qym
