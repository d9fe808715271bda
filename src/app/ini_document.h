// A Windows INI file held in memory as a whole: sections and keys in the
// order of the file, names compared without regard to case, lines the
// reader does not understand (comments, text before the first section)
// kept as they stand, so that writing the document back loses nothing the
// program does not know. Written as UTF-16 with a byte order mark, so that
// every character survives; a value with blanks at its ends, or in double
// quotes itself, is written in double quotes, which reading takes off (as
// Windows does), so that it reads back as it was.
//
// Names are compared as Windows compares the names of an INI file: by
// their letters without regard to case, no locale order. Each key line
// keeps a hash of its upper-cased name, so that looking up each of the
// program's few hundred keys in a file of as many lines compares numbers,
// not texts; reading and writing size their buffers before they fill
// them.
//
// Read in every form a Windows editor saves a text in: UTF-16 in either
// byte order with or without its byte order mark, UTF-8 with or without
// one, or 8-bit text of the system's code page. Without a mark the bytes
// tell: UTF-16 shows as zero bytes in the high half of ASCII characters
// (every other byte), UTF-8 as well-formed sequences of more than one byte;
// anything else is the code page. A decoding that could not take every
// byte (a byte left over in UTF-16, a sequence that is not UTF-8, a byte the
// code page does not have, a zero byte in 8-bit text) says so, so that the
// caller never writes such a file back over the original.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qym {

// The form a file's bytes were read in.
enum class TTextEncoding : uint8_t {
  CodePage,
  Utf8,
  Utf16LE,
  Utf16BE,
};

struct TTextDecoding {
  TTextEncoding encoding = TTextEncoding::CodePage;
  bool byteOrderMark = false;
  // Every byte became a character that gives the same bytes back.
  bool whole = true;
};

// Tells the form of a text file's bytes and decodes them.
std::u16string DecodeTextFile(std::string_view bytes, unsigned codePage, TTextDecoding* decoding = nullptr);

class TIniDocument {
 public:
  TIniDocument() = default;
  // Parses the bytes of a file; 8-bit text without a byte order mark is
  // read in `codePage`. `decoding`, when given, tells how they were read.
  static TIniDocument FromBytes(std::string_view bytes, unsigned codePage, TTextDecoding* decoding = nullptr);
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
    size_t keyHash = 0;    // NameHash(key)
  };
  struct TSection {
    std::u16string name;
    std::vector<TLine> lines;
  };
  TSection* FindSection(std::u16string_view name);
  const TSection* FindSection(std::u16string_view name) const;
  // The position of a key's line in its section, npos when it has none.
  static size_t FindLine(const TSection& section, std::u16string_view key);
  // Gives each piece of the written text to `out`, in order.
  template <class TOut>
  void WritePieces(TOut&& out) const;

  std::vector<std::u16string> preamble_;
  std::vector<TSection> sections_;
};

}  // namespace qym
