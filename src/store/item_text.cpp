#include "store/item_text.h"

#include "services/key_case.h"

namespace qym::itemtext {

std::vector<std::u16string_view> Split(std::u16string_view text, char16_t separator) {
  std::vector<std::u16string_view> parts;
  if (text.empty()) return parts;
  size_t start = 0;
  for (;;) {
    const size_t bar = text.find(separator, start);
    if (bar == std::u16string_view::npos) {
      parts.push_back(text.substr(start));
      return parts;
    }
    parts.push_back(text.substr(start, bar - start));
    start = bar + 1;
  }
}

bool ListContainsName(std::u16string_view list, std::u16string_view name) {
  size_t start = 0;
  if (list.empty()) return false;
  for (;;) {
    const size_t comma = list.find(u',', start);
    const std::u16string_view part =
        list.substr(start, comma == std::u16string_view::npos ? std::u16string_view::npos
                                                              : comma - start);
    if (KeySameText(part, name)) return true;
    if (comma == std::u16string_view::npos) return false;
    start = comma + 1;
  }
}

std::u16string_view Trim(std::u16string_view text) {
  size_t b = 0;
  size_t e = text.size();
  while (b < e && text[b] <= u' ') ++b;
  while (e > b && text[e - 1] <= u' ') --e;
  return text.substr(b, e - b);
}

std::u16string CleanControlChars(std::u16string_view text) {
  std::u16string out(Trim(text));
  for (char16_t& c : out)
    if (c < 32) c = u' ';
  return out;
}

size_t FindTag(std::u16string_view text, std::u16string_view tag, size_t fromPos, size_t toPos) {
  if (fromPos == 0 || toPos < fromPos || tag.empty()) return 0;
  if (toPos > text.size()) toPos = text.size();
  for (size_t p = fromPos; p <= toPos; ++p) {
    if (p - 1 + tag.size() > text.size()) break;
    if (!KeySameText(text.substr(p - 1, tag.size()), tag)) continue;
    if (p < 4 || text.substr(p - 4, 3) != u"\\\\\\") return p;
  }
  return 0;
}

size_t FindInsertMacro(std::u16string_view text, std::u16string_view name) {
  const std::u16string s = u"{#insert " + std::u16string(name);
  if (text.size() <= s.size()) return 0;
  for (size_t p = 0; p + s.size() < text.size(); ++p) {
    if (!KeySameText(text.substr(p, s.size()), s)) continue;
    const char16_t after = text[p + s.size()];
    if (after == u'}' || after == u' ') return p + 1;
  }
  return 0;
}

std::u16string IntToText(long long value) {
  const bool negative = value < 0;
  unsigned long long v = negative ? 0ull - (unsigned long long)value : (unsigned long long)value;
  std::u16string s;
  do {
    s.insert(s.begin(), char16_t(u'0' + v % 10));
    v /= 10;
  } while (v);
  if (negative) s.insert(s.begin(), u'-');
  return s;
}

}  // namespace qym::itemtext
