// Small phrase files that hold a great deal: made at test time without
// ever holding what they hold. A document is given as pieces, each a short
// text repeated many times; every piece is deflated once and its output
// repeated, so a file of about a megabyte can carry a document of a
// gigabyte. The archive is the program's own form (the document entry
// "phrases.qyb" encrypted with AES-128 under the fixed key), so the program
// reads it as it reads its own files.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qym::testing {

// `text` repeated `times` times.
struct TDocumentPiece {
  std::string text;
  uint64_t times = 1;
};

// An entry of the archive: the pieces in order.
struct TArchiveEntry {
  std::u16string name;
  std::vector<TDocumentPiece> pieces;
};

// The archive of the entries (the document is "phrases.qyb").
std::string ArchiveOfEntries(const std::vector<TArchiveEntry>& entries);
// The archive whose document is the pieces in order.
std::string ArchiveOfPieces(const std::vector<TDocumentPiece>& pieces);

// The document an archive in the program's form holds; empty when it holds
// none that the fixed key opens.
std::string DocumentOfArchive(const std::string& archive);

// The bytes of a document before and after a phrase's text value.
std::string HostileDocumentHead();
std::string HostileDocumentTail();

struct THostileFile {
  const char* name;
  std::string bytes;        // the stored file
  uint64_t documentSize;    // the size of the document it holds
};

// A phrase whose text is a Base64 value of `valueBytes` characters.
THostileFile HugeValueFile(const char* name, uint64_t valueBytes);
// A document entry of `size` zero bytes.
THostileFile ZerosFile(const char* name, uint64_t size);
// One phrase tag carrying `count` attributes.
THostileFile AttributesFile(const char* name, uint64_t count);

// The same file with its archive claiming a document of `size` bytes.
THostileFile ClaimingSize(THostileFile file, const char* name, uint32_t size);

// A plain XML phrase file in the old format (4.0.10) whose `count`
// phrases, "p1".."pN" (autotexts too), each hold a compressed text of
// `valueBytes` times "a": a megabyte of file holds a gigabyte of text.
std::string CompressedValuesFile(int count, uint64_t valueBytes);

// The names of the files as they were found (a 1000 MiB value, a 300 MB
// value, 1 GiB of zeros, ten million attributes on one tag), of a value too
// long for the program in a document it would hold, and of archives that
// claim less than they hold; each is made only when it is asked for.
std::vector<const char*> HostileFileNames();
THostileFile MakeHostileFile(std::string_view name);

}  // namespace qym::testing
