#include "macros/macro_syntax.h"

#include "macros/macro_text.h"

namespace qym::macros {

namespace {

bool HasCase(WideStringView s) {
  for (char16_t c : s)
    if (LowerChar(c) != c || UpperChar(c) != c) return true;
  return false;
}

bool MatchesAt(WideStringView text, size_t pos, WideStringView tag, bool noCase) {
  if (pos + tag.size() > text.size()) return false;
  if (!noCase) return text.compare(pos, tag.size(), tag) == 0;
  return SameTextNoCase(text.substr(pos, tag.size()), tag);
}

}  // namespace

bool IsEscapedAt(WideStringView text, size_t pos) {
  return pos >= 3 && pos <= text.size() && text[pos - 1] == u'\\' && text[pos - 2] == u'\\' &&
         text[pos - 3] == u'\\';
}

size_t FindTag(WideStringView text, WideStringView tag, size_t from, size_t to) {
  if (tag.empty() || from >= text.size()) return npos;
  if (to == npos || to > text.size() - 1) to = text.size() - 1;
  const bool noCase = HasCase(tag);
  for (size_t pos = from; pos <= to;) {
    size_t hit;
    if (noCase) {
      hit = npos;
      for (size_t i = pos; i <= to; ++i)
        if (MatchesAt(text, i, tag, true)) {
          hit = i;
          break;
        }
    } else {
      hit = text.find(tag, pos);
    }
    if (hit == npos || hit > to) return npos;
    if (!IsEscapedAt(text, hit)) return hit;
    pos = hit + 1;
  }
  return npos;
}

size_t FindClosingTag(WideStringView text, size_t start, WideStringView openTag, WideStringView closeTag) {
  if (start == npos || openTag.empty() || closeTag.empty()) return npos;
  const bool noCaseOpen = HasCase(openTag), noCaseClose = HasCase(closeTag);
  const char16_t firsts[] = {openTag[0], closeTag[0], LowerChar(openTag[0]), UpperChar(openTag[0]),
                             LowerChar(closeTag[0]), UpperChar(closeTag[0])};
  const WideStringView firstChars(firsts, 6);
  int level = 0;
  size_t i = start + openTag.size();
  while (i < text.size()) {
    i = text.find_first_of(firstChars, i);
    if (i == npos) return npos;
    if (MatchesAt(text, i, openTag, noCaseOpen) && !IsEscapedAt(text, i)) {
      ++level;
      i += openTag.size();
    } else if (MatchesAt(text, i, closeTag, noCaseClose) && !IsEscapedAt(text, i)) {
      if (level == 0) return i;
      --level;
      i += closeTag.size();
    } else {
      ++i;
    }
  }
  return npos;
}

WideString UnescapeMacroText(WideStringView text) {
  if (text.find(u"\\\\\\") == npos) return WideString(text);
  WideString out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] == u'\\' && text.compare(i, 3, kEscape) == 0) {
      if (text.compare(i + 3, 1, kTokenClose) == 0) {
        out += u'}';
        i += 4;
        continue;
      }
      if (text.compare(i + 3, 2, kTokenOpen) == 0) {
        out += kTokenOpen;
        i += 5;
        continue;
      }
    }
    out += text[i++];
  }
  return out;
}

WideString EscapeMacroData(WideStringView text) {
  if (text.find_first_of(u"{}") == npos) return WideString(text);
  WideString out;
  out.reserve(text.size() + 16);
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'}' || (text[i] == u'{' && i + 1 < text.size() && text[i + 1] == u'#')) out += kEscape;
    out += text[i];
  }
  return out;
}

TTokenParts SplitToken(WideStringView body) {
  const size_t blank = FindTag(body, u" ", 0);
  if (blank == npos) return {WideString(body), {}};
  return {WideString(body.substr(0, blank)), WideString(body.substr(blank + 1))};
}

TOptionScan::TOptionScan(WideStringView params, std::initializer_list<WideStringView> words, bool trimValues)
    : values_(words.size()) {
  WideString s(params);
  for (size_t p = s.size(); p-- > 0;) {
    size_t w = 0;
    for (WideStringView word : words) {
      if (p + word.size() <= s.size()) {
        bool same = true;
        for (size_t k = 0; k < word.size() && same; ++k) same = LowerChar(s[p + k]) == word[k];
        if (same) {
          const size_t v = p + word.size() + 1;
          WideString value = v < s.size() ? s.substr(v) : WideString();
          values_[w] = trimValues ? TrimText(value) : std::move(value);
          s.resize(p);
          break;
        }
      }
      ++w;
    }
  }
  free_ = std::move(s);
}

const WideString& TOptionScan::Value(size_t word) const {
  static const WideString empty;
  return values_[word] ? *values_[word] : empty;
}

size_t FindLastExact(WideStringView text, WideStringView word, size_t minPos) {
  if (word.empty() || text.size() < word.size()) return npos;
  const size_t hit = text.rfind(word);
  if (hit == npos || hit < minPos) return npos;
  return hit;
}

std::vector<WideString> SplitAtChars(WideStringView text, WideStringView delimiters) {
  std::vector<WideString> pieces;
  size_t start = 0;
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || delimiters.find(text[i]) != npos) {
      if (i > start) pieces.emplace_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  return {pieces.rbegin(), pieces.rend()};
}

}  // namespace qym::macros
