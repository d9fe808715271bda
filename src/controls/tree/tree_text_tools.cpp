#include "controls/tree/tree_text_tools.h"

namespace qym::tree {

namespace {

constexpr std::u16string_view kEllipsis = u"...";

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

}  // namespace

std::u16string ShortenText(const TTextWidthFunc& Measure, std::u16string_view S, int Width, bool RightToLeft,
                           int EllipsisWidth) {
  if (S.empty() || Width <= 0) return {};
  if (EllipsisWidth == 0) EllipsisWidth = Measure(kEllipsis);
  if (EllipsisWidth >= Width) return {};
  const size_t n = S.size();
  const int room = Width - EllipsisWidth;
  if (!RightToLeft) {
    // The largest count c in [0, n - 1] whose first c characters fit.
    size_t lo = 0, hi = n - 1;
    while (lo < hi) {
      size_t mid = (lo + hi + 1) / 2;
      if (Measure(S.substr(0, mid)) <= room)
        lo = mid;
      else
        hi = mid - 1;
    }
    if (lo > 0 && IsHighSurrogate(S[lo - 1]) && lo < n && IsLowSurrogate(S[lo])) --lo;
    return std::u16string(S.substr(0, lo)) + std::u16string(kEllipsis);
  }
  // The smallest start i in [0, n - 1] whose characters up to the end fit.
  size_t lo = 0, hi = n - 1;
  while (lo < hi) {
    size_t mid = (lo + hi) / 2;
    if (Measure(S.substr(mid)) <= room)
      hi = mid;
    else
      lo = mid + 1;
  }
  if (IsLowSurrogate(S[lo]) && lo > 0 && IsHighSurrogate(S[lo - 1])) {
    // A start inside a pair: the whole pair when it is the last character
    // (nothing fits), else the character after it.
    if (lo + 1 < n) ++lo;
    else --lo;
  }
  return std::u16string(kEllipsis) + std::u16string(S.substr(lo));
}

std::vector<TTextLine> SplitTextLines(std::u16string_view Text) {
  std::vector<TTextLine> lines;
  size_t start = 0;
  for (size_t i = 0; i < Text.size(); ++i) {
    const char16_t c = Text[i];
    if (c != 0 && c != u'\r' && c != u'\n' && c != u'\u2028') continue;
    lines.push_back({start, i - start});
    if (c == u'\r' && i + 1 < Text.size() && Text[i + 1] == u'\n') ++i;
    start = i + 1;
  }
  lines.push_back({start, Text.size() - start});
  return lines;
}

}  // namespace qym::tree
