#include "macros/macro_syntax.h"

#include "macros/macro_text.h"
#include "services/helpers.h"
#include "services/macro_scan.h"

namespace qym::macros {

namespace {

// The 1-based position of the shared routines for a 0-based index.
int OneBased(size_t index) { return static_cast<int>(index) + 1; }

size_t ZeroBased(int pos) { return pos > 0 ? static_cast<size_t>(pos - 1) : npos; }

}  // namespace

size_t FindTag(WideStringView text, WideStringView tag, size_t from, size_t to) {
  if (tag.empty() || from >= text.size()) return npos;
  if (to > text.size() - 1) to = text.size() - 1;
  return ZeroBased(qym::FindTag(text, tag, OneBased(from), OneBased(to)));
}

bool FindToken(WideStringView text, size_t from, size_t& open, size_t& close) {
  open = FindTag(text, kTokenOpen, from);
  if (open == npos) return false;
  close = FindClosingTag(text, open);
  return close != npos;
}

size_t FindClosingTag(WideStringView text, size_t start, WideStringView openTag, WideStringView closeTag) {
  if (start >= text.size() || openTag.empty() || closeTag.empty()) return npos;
  // The shared routine searches behind its start position: here, behind
  // the opening tag.
  return ZeroBased(qym::FindClosingTag(text, OneBased(start + openTag.size() - 1), openTag, closeTag));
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
  SplitTextW(text, pieces, delimiters);
  return pieces;
}

}  // namespace qym::macros
