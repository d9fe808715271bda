// A Windows INI file held in memory as a whole: sections and keys in the
// order of the file, names compared without regard to case, lines the
// reader does not understand (comments, text before the first section)
// kept as they stand, so that writing the document back loses nothing the
// program does not know. Read from UTF-16 with a byte order mark, UTF-8
// with one, or 8-bit text of a code page; written as UTF-16 with a byte
// order mark, so that every character survives.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qym {

class TIniDocument {
 public:
  TIniDocument() = default;
  // Parses the bytes of a file; 8-bit text without a byte order mark is
  // read in `codePage`.
  static TIniDocument FromBytes(std::string_view bytes, unsigned codePage);
  // The whole document as UTF-16 little-endian with its byte order mark,
  // lines ending in CR LF.
  std::string ToBytes() const;
  // The whole document as text (the "-debug" dump).
  std::u16string Text() const;

  // The value of a key, none when the section or the key is missing.
  std::optional<std::u16string> Find(std::u16string_view section, std::u16string_view key) const;
  // Sets a key, adding the section at the end and the key at the end of
  // its section when missing.
  void Write(std::u16string_view section, std::u16string_view key, std::u16string_view value);
  bool Empty() const { return sections_.empty() && preamble_.empty(); }

 private:
  struct TLine {
    std::u16string key;    // empty: a line kept as it stands
    std::u16string value;  // the value, or the whole kept line
  };
  struct TSection {
    std::u16string name;
    std::vector<TLine> lines;
  };
  TSection* FindSection(std::u16string_view name);
  const TSection* FindSection(std::u16string_view name) const;

  std::vector<std::u16string> preamble_;
  std::vector<TSection> sections_;
};

}  // namespace qym
