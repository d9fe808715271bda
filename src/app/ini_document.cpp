#include "app/ini_document.h"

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

bool SameName(std::u16string_view a, std::u16string_view b) { return WideCompareText(a, b) == 0; }

std::u16string DecodeText(std::string_view bytes, unsigned codePage) {
  if (bytes.size() >= 2 && uint8_t(bytes[0]) == 0xFF && uint8_t(bytes[1]) == 0xFE) {
    std::u16string text((bytes.size() - 2) / 2, u'\0');
    for (size_t i = 0; i < text.size(); ++i)
      text[i] = char16_t(uint8_t(bytes[2 + 2 * i]) | (uint8_t(bytes[3 + 2 * i]) << 8));
    return text;
  }
  if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") return UTF8ToWideString(bytes.substr(3));
  return CodePageToWide(bytes, codePage);
}

}  // namespace

TIniDocument TIniDocument::FromBytes(std::string_view bytes, unsigned codePage) {
  TIniDocument doc;
  const std::u16string text = DecodeText(bytes, codePage);
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find_first_of(u"\r\n", pos);
    if (end == std::u16string::npos) end = text.size();
    const std::u16string_view raw(text.data() + pos, end - pos);
    pos = end;
    if (pos < text.size() && text[pos] == u'\r') ++pos;
    if (pos < text.size() && text[pos] == u'\n') ++pos;
    const std::u16string_view line = Trim(raw);
    if (!line.empty() && line.front() == u'[' && line.back() == u']') {
      doc.sections_.push_back({std::u16string(Trim(line.substr(1, line.size() - 2))), {}});
      continue;
    }
    const size_t eq = line.find(u'=');
    const bool keyLine = eq != std::u16string_view::npos && eq > 0 && line.front() != u';';
    if (doc.sections_.empty()) {
      if (!line.empty()) doc.preamble_.emplace_back(raw);
      continue;
    }
    if (keyLine) {
      doc.sections_.back().lines.push_back(
          {std::u16string(Trim(line.substr(0, eq))), std::u16string(Trim(line.substr(eq + 1)))});
    } else if (!line.empty()) {
      doc.sections_.back().lines.push_back({u"", std::u16string(raw)});
    }
  }
  return doc;
}

std::u16string TIniDocument::Text() const {
  std::u16string out;
  for (const auto& line : preamble_) out += line + u"\r\n";
  for (const TSection& section : sections_) {
    out += u"[" + section.name + u"]\r\n";
    for (const TLine& line : section.lines)
      out += line.key.empty() ? line.value + u"\r\n" : line.key + u"=" + line.value + u"\r\n";
    out += u"\r\n";
  }
  return out;
}

std::string TIniDocument::ToBytes() const {
  const std::u16string text = Text();
  std::string bytes = "\xFF\xFE";
  bytes.reserve(2 + 2 * text.size());
  for (char16_t c : text) {
    bytes += char(c & 0xFF);
    bytes += char(c >> 8);
  }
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

std::optional<std::u16string> TIniDocument::Find(std::u16string_view section, std::u16string_view key) const {
  const TSection* s = FindSection(section);
  if (!s) return std::nullopt;
  for (const TLine& line : s->lines)
    if (!line.key.empty() && SameName(line.key, key)) return line.value;
  return std::nullopt;
}

void TIniDocument::Write(std::u16string_view section, std::u16string_view key, std::u16string_view value) {
  TSection* s = FindSection(section);
  if (!s) {
    sections_.push_back({std::u16string(section), {}});
    s = &sections_.back();
  }
  for (TLine& line : s->lines)
    if (!line.key.empty() && SameName(line.key, key)) {
      line.value = value;
      return;
    }
  s->lines.push_back({std::u16string(key), std::u16string(value)});
}

}  // namespace qym
