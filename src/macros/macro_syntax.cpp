/*
 * Finds, splits, escapes and unescapes macro tokens, and reads options from the end of a parameter
 * text. The tag searches wrap shared routines that count from 1, so positions are converted on the
 * way in and out. IsEscapedAt and OptionStart give the option scan its rule for escaped words, and
 * UnescapeOptionText removes the escapes once the scan has used them.
 */
#include "macros/macro_syntax.h"

#include "base/wide_case.h"
#include "base/wide_strings.h"
#include "services/word_lists.h"
#include "services/macro_scan.h"

namespace qym::macros {

namespace {

// The 1-based position of the shared routines for a 0-based index.
int OneBased(size_t index) { return static_cast<int>(index) + 1; }

// Position 0 means not found in the shared routines and becomes npos.
size_t ZeroBased(int pos) { return pos > 0 ? static_cast<size_t>(pos - 1) : npos; }

}  // namespace

size_t FindTag(std::u16string_view text, std::u16string_view tag, size_t from, size_t to) {
  if (tag.empty() || from >= text.size()) return npos;
  // The default npos would not survive the conversion to int, so the end is clamped first. The
  // check above has ruled out an empty text, for which size() - 1 would wrap.
  if (to > text.size() - 1) to = text.size() - 1;
  return ZeroBased(qym::FindTag(text, tag, OneBased(from), OneBased(to)));
}

bool FindToken(std::u16string_view text, size_t from, size_t& open, size_t& close) {
  open = FindTag(text, kTokenOpen, from);
  if (open == npos) return false;
  close = FindClosingTag(text, open);
  return close != npos;
}

size_t FindClosingTag(std::u16string_view text, size_t start, std::u16string_view openTag, std::u16string_view closeTag) {
  if (start >= text.size() || openTag.empty() || closeTag.empty()) return npos;
  // The shared routine searches behind its start position: here, behind
  // the opening tag.
  return ZeroBased(qym::FindClosingTag(text, OneBased(start + openTag.size() - 1), openTag, closeTag));
}

std::u16string UnescapeMacroText(std::u16string_view text) {
  if (text.find(u"\\\\\\") == npos) return std::u16string(text);
  std::u16string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    // An escape with neither tag behind it is kept, one backslash at a time. Four backslashes
    // before "}" therefore give one backslash and "}". The match also proves that i + 3 is at most
    // the size, which the inner compares need.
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

std::u16string EscapeMacroData(std::u16string_view text) {
  if (text.find_first_of(u"{}") == npos) return std::u16string(text);
  std::u16string out;
  out.reserve(text.size() + 16);
  for (size_t i = 0; i < text.size(); ++i) {
    // A "{" without "#" opens no token and stays bare, but each "}" is escaped, as it could close
    // a surrounding token.
    if (text[i] == u'}' || (text[i] == u'{' && i + 1 < text.size() && text[i + 1] == u'#')) out += kEscape;
    out += text[i];
  }
  return out;
}

size_t OptionStart(std::u16string_view word) {
  const size_t first = word.find_first_not_of(u' ');
  return first == npos ? 0 : first;
}

bool IsEscapedAt(std::u16string_view text, size_t pos) {
  return pos >= 3 && pos <= text.size() && text.compare(pos - 3, 3, kEscape) == 0;
}

std::u16string UnescapeOptionText(std::u16string_view text) {
  if (text.find(kEscape) == npos) return std::u16string(text);
  std::u16string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    if (i + 3 < text.size() && text.compare(i, 3, kEscape) == 0 && (text[i + 3] == u'-' || text[i + 3] == u'=')) {
      out += text[i + 3];
      i += 4;
      continue;
    }
    out += text[i++];
  }
  return out;
}

TTokenParts SplitToken(std::u16string_view body) {
  const size_t blank = FindTag(body, u" ", 0);
  if (blank == npos) return {std::u16string(body), {}};
  return {std::u16string(body.substr(0, blank)), std::u16string(body.substr(blank + 1))};
}

TOptionScan::TOptionScan(std::u16string_view params, std::initializer_list<std::u16string_view> words, bool trimValues)
    : values_(words.size()) {
  std::u16string s(params);
  // With the word "-to", "x -to a -to b" first yields "b" and is cut to "x -to a "; the next hit
  // overwrites that value with "a" and leaves "x " as free text.
  for (size_t p = s.size(); p-- > 0;) {
    size_t w = 0;
    for (std::u16string_view word : words) {
      if (p + word.size() <= s.size() && !IsEscapedAt(s, p + OptionStart(word))) {
        bool same = true;
        // Only the text is lower-cased, so the words must be passed in lower case.
        for (size_t k = 0; k < word.size() && same; ++k) same = WideCharLower(s[p + k]) == word[k];
        if (same) {
          const size_t v = p + word.size() + 1;
          std::u16string value = v < s.size() ? UnescapeOptionText(std::u16string_view(s).substr(v)) : std::u16string();
          values_[w] = trimValues ? std::u16string(WideTrim(value)) : std::move(value);
          s.resize(p);
          // One word at most is taken per position, so a word that begins with another must be
          // listed before it.
          break;
        }
      }
      ++w;
    }
  }
  // Escapes in the free text are resolved only now; done earlier, an escaped word would have
  // matched as an option.
  free_ = UnescapeOptionText(s);
}

const std::u16string& TOptionScan::Value(size_t word) const {
  static const std::u16string empty;
  return values_[word] ? *values_[word] : empty;
}

size_t FindLastExact(std::u16string_view text, std::u16string_view word, size_t minPos) {
  if (word.empty() || text.size() < word.size()) return npos;
  // A hit at 0 ends the search, because hit - 1 would wrap to npos and start it again from the
  // end.
  for (size_t hit = text.rfind(word); hit != npos && hit >= minPos; hit = hit ? text.rfind(word, hit - 1) : npos)
    if (!IsEscapedAt(text, hit)) return hit;
  return npos;
}

std::vector<std::u16string> SplitAtChars(std::u16string_view text, std::u16string_view delimiters) {
  std::vector<std::u16string> pieces;
  SplitTextW(text, pieces, delimiters);
  return pieces;
}

}  // namespace qym::macros
