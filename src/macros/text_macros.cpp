// The text functions, cond and clipboard macros: handlers that need
// nothing of the system.
#include <algorithm>

#include "macros/macro_syntax.h"
#include "base/wide_case.h"
#include "base/wide_strings.h"
#include "macros/standard_macros.h"

namespace qym::macros {

namespace {

std::u16string Decimal(int64_t value) { return Widen(std::to_string(value)); }

// Tabs, line breaks and the other control characters go along with the blank; a no-break space
// (U+00A0) stays.
bool IsTrimmed(char16_t c) { return c <= 32; }

}  // namespace

bool MacroLength(TMacroCall& call) {
  // The length counts UTF-16 units, so a character stored as a surrogate pair counts as 2.
  call.SetResult(Decimal(int64_t(call.Params().size())));
  return true;
}

bool MacroSubstr(TMacroCall& call) {
  const TOptionScan options(call.Params(), {u"-from", u"-count"});
  const std::u16string& text = options.FreeText();
  const auto from = ParseWholeNumber(options.Value(0));
  const auto count = ParseWholeNumber(options.Value(1));
  // Positions count from 1; a start before the text starts at its beginning.
  const int64_t start = std::max<int64_t>(from.value_or(1), 1) - 1;
  // From 3 with count 2 on `abcdef` gives start 2 and the result `cd`; from 7 gives start 6, which
  // is the size, and so an empty result. The count is checked here because a negative one would
  // become a huge length in the cast to `size_t` below.
  if (start >= int64_t(text.size()) || (count && *count <= 0)) {
    call.SetResult({});
    return true;
  }
  const size_t length = count ? size_t(*count) : std::u16string::npos;
  call.SetResult(text.substr(size_t(start), length));
  return true;
}

bool MacroTrim(TMacroCall& call) {
  call.SetResult(std::u16string(WideTrim(call.Params())));
  return true;
}

bool MacroTrimLeft(TMacroCall& call) {
  const std::u16string& s = call.Params();
  const auto first = std::find_if_not(s.begin(), s.end(), IsTrimmed);
  call.SetResult(std::u16string(first, s.end()));
  return true;
}

bool MacroTrimRight(TMacroCall& call) {
  const std::u16string& s = call.Params();
  const auto last = std::find_if_not(s.rbegin(), s.rend(), IsTrimmed);
  // `base()` of the reverse iterator points just past the last character kept. When everything is
  // trimmed it equals `begin()`, and the result is empty.
  call.SetResult(std::u16string(s.begin(), last.base()));
  return true;
}

bool MacroReplace(TMacroCall& call) {
  const TOptionScan options(call.Params(), {u" -oldtext", u" -newtext"}, false);
  const std::u16string_view text = options.FreeText(), oldText = options.Value(0), newText = options.Value(1);
  // A result longer than any macro may make is no result.
  if (!oldText.empty() && newText.size() > oldText.size()) {
    const TTextFinder finder(oldText);
    // The final length is added up match by match before any text is built, so an oversized result
    // is never allocated. Replacing `a` by `bcd` in `aaa` grows by 2 each time: 3, 5, 7, 9. A
    // replacement that is not longer cannot grow the text and skips the count.
    const size_t growth = newText.size() - oldText.size();
    size_t length = text.size();
    for (size_t at = finder.Find(text); at != npos; at = finder.Find(text, at + oldText.size()))
      if ((length += growth) > kMaxMacroResultLength) {
        call.SetResult({});
        return false;
      }
  }
  call.SetResult(WideStringReplace(text, oldText, newText, rfReplaceAll));
  return true;
}

bool MacroPos(TMacroCall& call) {
  static constexpr std::u16string_view kWord = u"-substr ";
  const std::u16string& params = call.Params();
  const size_t hit = FindLastExact(params, kWord, 2);
  size_t position = 0;
  if (hit != npos) {
    const std::u16string needle = UnescapeOptionText(std::u16string_view(params).substr(hit + kWord.size()));
    // `hit - 1` leaves out the separator before the word. For `abc -substr c` the hit is 4, the
    // text `abc`, the needle `c`, and the position 3.
    const std::u16string text = UnescapeOptionText(std::u16string_view(params).substr(0, hit - 1));
    // An empty needle counts as not found and gives 0, which no real match can give, since
    // positions start at 1.
    const size_t found = needle.empty() ? npos : TTextFinder(needle).Find(text);
    if (found != npos) position = found + 1;
  }
  call.SetResult(Decimal(int64_t(position)));
  return true;
}

bool MacroLowerCase(TMacroCall& call) {
  call.SetResult(WideLowerCase(call.Params()));
  return true;
}

bool MacroUpperCase(TMacroCall& call) {
  call.SetResult(WideUpperCase(call.Params()));
  return true;
}

bool MacroLowerCaseFirst(TMacroCall& call) {
  std::u16string s = call.Params();
  if (!s.empty()) s[0] = WideCharLower(s[0]);
  call.SetResult(std::move(s));
  return true;
}

bool MacroUpperCaseFirst(TMacroCall& call) {
  std::u16string s = call.Params();
  if (!s.empty()) s[0] = WideCharUpper(s[0]);
  call.SetResult(std::move(s));
  return true;
}

bool MacroCond(TMacroCall& call) {
  const TOptionScan options(call.Params(), {u"-if", u"-then", u"-else", u"=="});
  call.SetResult(options.Value(0) == options.Value(3) ? options.Value(1) : options.Value(2));
  return true;
}

bool MacroClipboard(TMacroCall& call) {
  // The result is macro text that presses the keys, not the clipboard's content. Parameters other
  // than exactly `-copy`, empty ones included, give the paste keys.
  call.SetResult(call.Params() == u"-copy" ? u"{#CTRL -chars c}{#sleep 100}" : u"{#CTRL -chars v}{#sleep 100}");
  return true;
}

std::vector<std::u16string> SplitRunText(std::u16string_view text) {
  // The first double quote at or after `from` that no backslash precedes.
  auto quote = [](std::u16string_view s, size_t from) {
    for (size_t i = from; i < s.size(); ++i)
      if (s[i] == u'"' && (i == 0 || s[i - 1] != u'\\')) return i;
    return npos;
  };
  std::vector<std::u16string> parts;
  std::u16string rest = std::u16string(WideTrim(text));
  // Only quotes separate parts; blanks inside unquoted text stay. `app "a b" c` gives `app`, `a b`
  // and `c`. Whatever follows the third part is dropped.
  while (parts.size() < 3 && !rest.empty()) {
    const size_t q = quote(rest, 0);
    if (q == npos) {
      parts.push_back(rest);
      rest.clear();
    } else if (q > 0) {
      parts.push_back(std::u16string(WideTrim(std::u16string_view(rest).substr(0, q))));
      rest = std::u16string(WideTrim(std::u16string_view(rest).substr(q)));
    } else {
      const size_t end = quote(rest, 1);
      // Without a closing quote the part runs to the end of the text. A pair of quotes with
      // nothing between still adds an empty part, which keeps the later ones in place.
      parts.push_back(rest.substr(1, end == npos ? npos : end - 1));
      rest = end == npos ? std::u16string() : std::u16string(WideTrim(std::u16string_view(rest).substr(end + 1)));
    }
  }
  // Unescaping waits until the split is done; earlier, an escaped quote would be taken for a
  // delimiter.
  for (std::u16string& part : parts) part = WideStringReplace(part, u"\\\"", u"\"", rfReplaceAll);
  return parts;
}

bool MatchFocusPattern(std::u16string_view title, std::u16string_view pattern) {
  const std::u16string t = WideLowerCase(std::u16string(WideTrim(title)));
  const std::u16string p = WideLowerCase(pattern);
  if (t.empty()) return false;
  const size_t firstStar = p.find(u'*');
  // The loop below finds a piece anywhere, so the text before the first star is tied to the
  // title's start here.
  if (firstStar != npos && firstStar != 0 && t.compare(0, firstStar, p, 0, firstStar) != 0) return false;
  std::u16string_view rest = t;
  size_t from = 0;
  for (size_t star; (star = p.find(u'*', from)) != npos; from = star + 1) {
    const std::u16string_view piece = std::u16string_view(p).substr(from, star - from);
    const size_t hit = rest.find(piece);
    if (hit == npos) return false;
    // Taking the leftmost hit leaves the most text for the pieces that follow, so no possible
    // match is missed.
    rest = rest.substr(hit + piece.size());
  }
  const std::u16string_view tail = std::u16string_view(p).substr(from);
  // The tail must fit into what the pieces left over: `ab*bc` does not match `abc`, where only `c`
  // remains. A pattern without a star is all tail and is compared with the title's end only.
  return tail.empty() || (rest.size() >= tail.size() && rest.substr(rest.size() - tail.size()) == tail);
}

bool SameAnswerHead(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  // Only A to Z are folded; other letters must be equal as they stand.
  auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; };
  for (size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

}  // namespace qym::macros
