#include "app/ini_document.h"

#include <algorithm>

#include "base/code_pages.h"
#include "base/text_convert.h"
#include "base/wide_case.h"

namespace qym {
namespace {

std::u16string_view Trim(std::u16string_view s) {
  while (!s.empty() && (s.front() == u' ' || s.front() == u'\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == u' ' || s.back() == u'\t')) s.remove_suffix(1);
  return s;
}

bool SameName(std::u16string_view a, std::u16string_view b) { return WideSameText(a, b); }

bool InQuotes(std::u16string_view value) {
  return value.size() >= 2 && value.front() == u'"' && value.back() == u'"';
}

// As Windows reads a value: blanks around it go, and double quotes around
// what is left too, so a value can keep blanks at its ends.
std::u16string_view Unquoted(std::u16string_view value) {
  return InQuotes(value) ? value.substr(1, value.size() - 2) : value;
}

// A value that would lose something when read (blanks at its ends, quotes
// around it) is written in double quotes.
bool NeedsQuotes(std::u16string_view value) { return value.size() != Trim(value).size() || InQuotes(value); }

// The hash of a name upper-cased: names the same without regard to case
// have the same hash.
size_t NameHash(std::u16string_view name) {
  uint64_t hash = 14695981039346656037ull;
  for (char16_t c : name) hash = (hash ^ WideCharUpper(c)) * 1099511628211ull;
  return size_t(hash);
}

bool IsSectionLine(std::u16string_view line) { return !line.empty() && line.front() == u'[' && line.back() == u']'; }

// Where a line's key ends ("="), npos for a line that holds no key.
size_t KeyEnd(std::u16string_view line) {
  const size_t eq = line.find(u'=');
  return eq != std::u16string_view::npos && eq > 0 && line.front() != u';' ? eq : std::u16string_view::npos;
}

// Gives each line of `text` to `f` without its line break (CR LF, CR or LF).
template <class F>
void ForEachLine(std::u16string_view text, F&& f) {
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find_first_of(u"\r\n", pos);
    if (end == std::u16string_view::npos) end = text.size();
    const std::u16string_view raw = text.substr(pos, end - pos);
    pos = end;
    if (pos < text.size() && text[pos] == u'\r') ++pos;
    if (pos < text.size() && text[pos] == u'\n') ++pos;
    f(raw);
  }
}

std::u16string Utf16Units(std::string_view bytes, bool bigEndian) {
  std::u16string text(bytes.size() / 2, u'\0');
  const int hi = bigEndian ? 0 : 1;
  for (size_t i = 0; i < text.size(); ++i)
    text[i] = char16_t(uint8_t(bytes[2 * i + 1 - hi]) | (uint8_t(bytes[2 * i + hi]) << 8));
  return text;
}

// UTF-16 without a mark: ASCII characters (the section names, the key
// names, "=" and the line breaks of every settings file) have a zero byte
// in their high half, in every other byte; 8-bit text and UTF-8 have no
// zero byte at all. Looks at the first bytes only.
std::optional<bool> Utf16WithoutMark(std::string_view bytes) {
  constexpr size_t kLook = 4096;
  const size_t n = std::min(bytes.size(), kLook) & ~size_t(1);
  if (n < 2) return std::nullopt;
  size_t evenZeros = 0, oddZeros = 0;
  for (size_t i = 0; i < n; i += 2) {
    evenZeros += bytes[i] == 0;
    oddZeros += bytes[i + 1] == 0;
  }
  const size_t units = n / 2;
  // Most units ASCII, and the other half almost never zero.
  if (oddZeros * 2 > units && evenZeros * 8 < units) return false;  // little-endian
  if (evenZeros * 2 > units && oddZeros * 8 < units) return true;   // big-endian
  return std::nullopt;
}

bool HasMultiByteSequence(std::string_view bytes) {
  for (char c : bytes)
    if (uint8_t(c) >= 0x80) return true;
  return false;
}

}  // namespace

std::u16string DecodeTextFile(std::string_view bytes, unsigned codePage, TTextDecoding* decoding) {
  TTextDecoding local;
  TTextDecoding& d = decoding ? *decoding : local;
  d = {};
  const auto starts = [&](std::string_view mark) { return bytes.substr(0, mark.size()) == mark; };
  std::optional<bool> bigEndian;
  if (starts("\xFF\xFE")) {
    bigEndian = false;
    d.byteOrderMark = true;
    bytes.remove_prefix(2);
  } else if (starts("\xFE\xFF")) {
    bigEndian = true;
    d.byteOrderMark = true;
    bytes.remove_prefix(2);
  } else if (starts("\xEF\xBB\xBF")) {
    d.encoding = TTextEncoding::Utf8;
    d.byteOrderMark = true;
    bytes.remove_prefix(3);
    d.whole = IsValidUTF8(bytes);
    return UTF8ToWideString(bytes);
  } else {
    bigEndian = Utf16WithoutMark(bytes);
  }
  if (bigEndian) {
    d.encoding = *bigEndian ? TTextEncoding::Utf16BE : TTextEncoding::Utf16LE;
    // A byte left over belongs to no character.
    d.whole = bytes.size() % 2 == 0;
    return Utf16Units(bytes, *bigEndian);
  }
  if (HasMultiByteSequence(bytes) && IsValidUTF8(bytes)) {
    d.encoding = TTextEncoding::Utf8;
    return UTF8ToWideString(bytes);
  }
  d.encoding = TTextEncoding::CodePage;
  std::u16string text = CodePageToWide(bytes, codePage);
  // 8-bit text holds no zero byte, and every byte is a character of the
  // code page that gives the same byte back.
  d.whole = bytes.find('\0') == std::string_view::npos && (bytes.empty() || !text.empty()) &&
            WideToCodePage(text, codePage) == bytes;
  return text;
}

TIniDocument TIniDocument::FromBytes(std::string_view bytes, unsigned codePage, TTextDecoding* decoding) {
  TIniDocument doc;
  const std::u16string text = DecodeTextFile(bytes, codePage, decoding);
  // Counted first, so that each list is made once at its size.
  size_t preamble = 0;
  std::vector<size_t> sectionLines;
  ForEachLine(text, [&](std::u16string_view raw) {
    const std::u16string_view line = Trim(raw);
    if (IsSectionLine(line))
      sectionLines.push_back(0);
    else if (!line.empty())
      ++(sectionLines.empty() ? preamble : sectionLines.back());
  });
  doc.preamble_.reserve(preamble);
  doc.sections_.reserve(sectionLines.size());
  ForEachLine(text, [&](std::u16string_view raw) {
    const std::u16string_view line = Trim(raw);
    if (IsSectionLine(line)) {
      doc.sections_.push_back({std::u16string(Trim(line.substr(1, line.size() - 2))), {}});
      doc.sections_.back().lines.reserve(sectionLines[doc.sections_.size() - 1]);
      return;
    }
    if (line.empty()) return;
    if (doc.sections_.empty()) {
      doc.preamble_.emplace_back(raw);
      return;
    }
    std::vector<TLine>& lines = doc.sections_.back().lines;
    if (const size_t eq = KeyEnd(line); eq != std::u16string_view::npos) {
      const std::u16string_view key = Trim(line.substr(0, eq));
      lines.push_back({std::u16string(key), std::u16string(Unquoted(Trim(line.substr(eq + 1)))), NameHash(key)});
    } else {
      lines.push_back({u"", std::u16string(raw)});
    }
  });
  return doc;
}

template <class TOut>
void TIniDocument::WritePieces(TOut&& out) const {
  for (const auto& line : preamble_) {
    out(line);
    out(u"\r\n");
  }
  for (const TSection& section : sections_) {
    out(u"[");
    out(section.name);
    out(u"]\r\n");
    for (const TLine& line : section.lines) {
      if (line.key.empty()) {
        out(line.value);
      } else {
        out(line.key);
        out(u"=");
        const bool quoted = NeedsQuotes(line.value);
        if (quoted) out(u"\"");
        out(line.value);
        if (quoted) out(u"\"");
      }
      out(u"\r\n");
    }
    out(u"\r\n");
  }
}

std::u16string TIniDocument::Text() const {
  size_t length = 0;
  WritePieces([&](std::u16string_view piece) { length += piece.size(); });
  std::u16string out;
  out.reserve(length);
  WritePieces([&](std::u16string_view piece) { out += piece; });
  return out;
}

std::string TIniDocument::ToBytes() const {
  size_t length = 0;
  WritePieces([&](std::u16string_view piece) { length += piece.size(); });
  std::string bytes(2 + 2 * length, '\0');
  bytes[0] = '\xFF';
  bytes[1] = '\xFE';
  char* at = bytes.data() + 2;
  WritePieces([&](std::u16string_view piece) {
    for (char16_t c : piece) {
      *at++ = char(c & 0xFF);
      *at++ = char(c >> 8);
    }
  });
  return bytes;
}

TIniDocument::TSection* TIniDocument::FindSection(std::u16string_view name) {
  for (TSection& section : sections_)
    if (SameName(section.name, name)) return &section;
  return nullptr;
}

const TIniDocument::TSection* TIniDocument::FindSection(std::u16string_view name) const {
  for (const TSection& section : sections_)
    if (SameName(section.name, name)) return &section;
  return nullptr;
}

size_t TIniDocument::FindLine(const TSection& section, std::u16string_view key) {
  const size_t hash = NameHash(key);
  for (size_t i = 0; i < section.lines.size(); ++i) {
    const TLine& line = section.lines[i];
    if (line.keyHash == hash && !line.key.empty() && SameName(line.key, key)) return i;
  }
  return std::u16string_view::npos;
}

std::optional<std::u16string> TIniDocument::Find(std::u16string_view section, std::u16string_view key) const {
  const TSection* s = FindSection(section);
  if (!s) return std::nullopt;
  const size_t line = FindLine(*s, key);
  if (line == std::u16string_view::npos) return std::nullopt;
  return s->lines[line].value;
}

void TIniDocument::Write(std::u16string_view section, std::u16string_view key, std::u16string_view value) {
  TSection* s = FindSection(section);
  if (!s) {
    sections_.push_back({std::u16string(section), {}});
    s = &sections_.back();
  }
  if (const size_t line = FindLine(*s, key); line != std::u16string_view::npos) {
    s->lines[line].value = value;
    return;
  }
  s->lines.push_back({std::u16string(key), std::u16string(value), NameHash(key)});
}

}  // namespace qym
