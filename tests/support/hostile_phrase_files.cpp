/*
 * Builds archives that are small on disk but inflate to very large documents, some with a size
 * field that understates the content. A document is described as pieces of text with repeat
 * counts; each piece is deflated a stretch at a time and the packed bytes are repeated, so the
 * inflated document is never held in memory. The packed data is stored through the program's own
 * encrypted archive, and the headers are then patched to declare it deflated. A table of named
 * makers ties this together, building a file when it is asked for by name.
 */
#include "support/hostile_phrase_files.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <tuple>
#include <stdexcept>

#include "base/streams.h"
#include "base/text_convert.h"
#include "services/base64.h"
#include "services/scramble.h"
#include "zip/zip_archive.h"

namespace qym::testing {
namespace {

// Pieces are deflated in stretches of about this size.
constexpr size_t kStretch = size_t(1) << 20;

// Raw deflate of `bytes` as blocks that end on a byte boundary and refer
// to nothing before them: the output may follow any such blocks, and be
// repeated.
std::string DeflateStretch(const std::string& bytes) {
  // Negative window bits give raw deflate, without the zlib header and trailer, which is the form
  // a zip entry holds.
  z_stream z{};
  if (deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK) throw std::runtime_error("deflateInit2");
  std::string out(deflateBound(&z, uLong(bytes.size())) + 64, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  z.avail_in = uInt(bytes.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = uInt(out.size());
  const int result = deflate(&z, Z_FULL_FLUSH);
  out.resize(z.total_out);
  deflateEnd(&z);
  // One call must take the whole input: leftover input would mean the buffer was too small and the
  // stretch cut short.
  if (result != Z_OK || z.avail_in != 0) throw std::runtime_error("deflate");
  return out;
}

// `data` is the packed stream, while `crc` and `size` describe what it inflates to. Zero is the
// CRC-32 of no bytes, so an empty value is a correct start for combining.
struct TDeflated {
  std::string data;
  uint32_t crc = 0;
  uint64_t size = 0;
};

// Deflates the stretch once and appends the result `times` times. The checksum of the repeated
// content comes from crc32_combine, which needs just the two checksums and the second length, not
// the bytes.
void Append(TDeflated& d, const std::string& stretch, uint64_t times) {
  if (stretch.empty() || times == 0) return;
  const std::string packed = DeflateStretch(stretch);
  const uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(stretch.data()), uInt(stretch.size()));
  for (uint64_t i = 0; i < times; ++i) {
    d.data += packed;
    d.crc = uint32_t(crc32_combine(d.crc, crc, z_off_t(stretch.size())));
    d.size += stretch.size();
  }
}

// Zip fields are little-endian. The bytes are overwritten in place, so the string must already
// reach past them.
void Put16(std::string& s, size_t at, uint16_t v) {
  s[at] = char(v & 0xFF);
  s[at + 1] = char(v >> 8);
}
void Put32(std::string& s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = char((v >> (8 * i)) & 0xFF);
}
// The casts through uint8_t keep bytes of 0x80 and above from being sign-extended where char is
// signed.
uint16_t Get16(const std::string& s, size_t at) { return uint16_t(uint8_t(s[at]) | uint8_t(s[at + 1]) << 8); }

// Marks the AES block of the extra field at `extra` as holding deflated
// data.
void MarkDeflated(std::string& zip, size_t extra, size_t length) {
  for (size_t at = extra; at + 4 <= extra + length;) {
    const uint16_t id = Get16(zip, at), size = Get16(zip, at + 2);
    // The real compression method follows the record's four-byte head, two-byte version, two-byte
    // vendor id and one-byte key strength. Encryption and its authentication code cover the
    // entry's data, not this field, so it can change afterwards.
    if (id == 0x9901) Put16(zip, at + 4 + 5, 8);
    at += 4 + size;
  }
}

}  // namespace

namespace {

// For "AAAA" 75,000,000 times, a stretch holds 262,144 repetitions; 286 whole stretches cover
// 74,973,184 of them, and the remaining 26,816 are deflated as a shorter one. With fewer
// repetitions than fill a stretch, `whole` is 0 and the text goes out through `rest`.
TDeflated DeflatePieces(const std::vector<TDocumentPiece>& pieces) {
  TDeflated d;
  for (const TDocumentPiece& piece : pieces) {
    if (piece.text.empty()) continue;
    // Whole repetitions of the text fill each stretch.
    const uint64_t perStretch = std::max<uint64_t>(1, kStretch / piece.text.size());
    std::string stretch;
    for (uint64_t i = 0; i < std::min(perStretch, piece.times); ++i) stretch += piece.text;
    const uint64_t whole = piece.times / perStretch;
    Append(d, stretch, whole);
    std::string rest;
    for (uint64_t i = whole * perStretch; i < piece.times; ++i) rest += piece.text;
    Append(d, rest, 1);
  }
  // A full flush leaves its blocks unmarked as last, so without this an inflater would keep
  // waiting for more.
  d.data += std::string("\x03\x00", 2);  // the final block, empty
  // The size field has 32 bits, and 0xFFFFFFFF in it is the Zip64 marker.
  if (d.size > 0xFFFFFFFEull) throw std::runtime_error("entries of 4 GiB and more are not made");
  return d;
}

uint32_t Get32(const std::string& s, size_t at) { return uint32_t(Get16(s, at)) | uint32_t(Get16(s, at + 2)) << 16; }

}  // namespace

// Entry names must be distinct, because the directory walk below takes the first entry whose name
// matches.
std::string ArchiveOfEntries(const std::vector<TArchiveEntry>& entries) {
  std::vector<TDeflated> deflated;
  for (const TArchiveEntry& entry : entries) deflated.push_back(DeflatePieces(entry.pieces));
  // Stored by the program's archive as they are, then each marked deflated
  // with the size and CRC-32 of what it inflates to.
  TMemoryStream out;
  {
    zip::TZipArchive archive;
    archive.OpenArchiveStream(out, true);
    archive.SetPassword(std::string(kScrambleKey));
    archive.EncryptionMethod = zip::TZACryptoAlgorithm::caAES_128;
    // The data is already deflated and has to go in unchanged.
    archive.SetCompressionLevel(zip::TZACompressionLevel::clNone);
    archive.BeginUpdate();
    std::vector<std::unique_ptr<TReadOnlyMemoryStream>> sources;
    for (size_t i = 0; i < entries.size(); ++i) {
      sources.push_back(std::make_unique<TReadOnlyMemoryStream>(deflated[i].data.data(), deflated[i].data.size()));
      archive.AddFromStream(entries[i].name, *sources.back(), false);
    }
    archive.EndUpdate();
    archive.CloseArchive();
  }
  std::string zip(out.View());
  // The directory's entries, found through the archive's end record: the
  // encrypted data before them may hold their signature by chance.
  const size_t end = zip.rfind(std::string("PK\x05\x06", 4));
  if (end == std::string::npos) throw std::runtime_error("no end record");
  size_t central = Get32(zip, end + 16);
  for (uint16_t n = Get16(zip, end + 10); n > 0; --n) {
    if (zip.compare(central, 4, std::string("PK\x01\x02", 4)) != 0) throw std::runtime_error("no directory entry");
    const std::string name = zip.substr(central + 46, Get16(zip, central + 28));
    size_t index = 0;
    while (index < entries.size() && WideStringToUTF8(entries[index].name) != name) ++index;
    if (index == entries.size()) throw std::runtime_error("an entry of another name");
    const TDeflated& d = deflated[index];
    const size_t local = Get32(zip, central + 42);
    // Size and checksum stand in both the local header and the directory entry, at different
    // offsets, and both copies are patched alike. The packed size stays as the archive wrote it,
    // since the stored data has not changed.
    for (const auto& [header, crcAt, sizeAt, nameLengthAt, extraLengthAt, fixed] :
         {std::tuple<size_t, size_t, size_t, size_t, size_t, size_t>{local, 14, 22, 26, 28, 30},
          std::tuple<size_t, size_t, size_t, size_t, size_t, size_t>{central, 16, 24, 28, 30, 46}}) {
      Put32(zip, header + crcAt, d.crc);
      Put32(zip, header + sizeAt, uint32_t(d.size));
      MarkDeflated(zip, header + fixed + Get16(zip, header + nameLengthAt), Get16(zip, header + extraLengthAt));
    }
    // A directory entry is 46 fixed bytes followed by name, extra field and comment.
    central += 46 + Get16(zip, central + 28) + Get16(zip, central + 30) + Get16(zip, central + 32);
  }
  return zip;
}

std::string ArchiveOfPieces(const std::vector<TDocumentPiece>& pieces) {
  return ArchiveOfEntries({{u"phrases.qyb", pieces}});
}

// Leaves the phrase and the root element open; HostileDocumentTail closes them, so the two belong
// together.
std::string HostileDocumentHead() {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<phrases>\r\n<min_ver>7.0.6</min_ver>\r\n"
         "<phrase><description>SGVsbG8=</description>\r\n";
}

std::string HostileDocumentTail() { return "</phrase>\r\n</phrases>\r\n"; }

// The value grows in groups of four characters, so its length stays valid Base64; `valueBytes` is
// rounded down to a multiple of four.
THostileFile HugeValueFile(const char* name, uint64_t valueBytes) {
  const std::vector<TDocumentPiece> pieces = {
      {HostileDocumentHead() + "<text>"}, {"AAAA", valueBytes / 4}, {"</text>\r\n" + HostileDocumentTail()}};
  THostileFile file{name, ArchiveOfPieces(pieces), 0};
  for (const TDocumentPiece& p : pieces) file.documentSize += p.text.size() * p.times;
  return file;
}

// Rounded down to whole blocks of 4096 bytes: 1 GiB is 262,144 of them.
THostileFile ZerosFile(const char* name, uint64_t size) {
  return THostileFile{name, ArchiveOfPieces({{std::string(4096, '\0'), size / 4096}}), size / 4096 * 4096};
}

// The attributes share one name on a single element, which well-formed XML forbids.
THostileFile AttributesFile(const char* name, uint64_t count) {
  // Thirteen bytes each, as in the file that was found (129 MB for ten
  // million).
  const std::vector<TDocumentPiece> pieces = {
      {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<phrases>\r\n<min_ver>7.0.6</min_ver>\r\n<phrase"},
      {" aaaaaa=\"bbb\"", count},
      {"><description>SGVsbG8=</description>\r\n" + HostileDocumentTail()}};
  THostileFile file{name, ArchiveOfPieces(pieces), 0};
  for (const TDocumentPiece& p : pieces) file.documentSize += p.text.size() * p.times;
  return file;
}

// Returns the bare document, not an archive. The value is compressed once and the same text is
// placed in each phrase, so a reader that unpacks them all inflates `count` times `valueBytes`.
std::string CompressedValuesFile(int count, uint64_t valueBytes) {
  // Zlib of the repeated letter, deflated a stretch at a time.
  z_stream z{};
  if (deflateInit(&z, 9) != Z_OK) throw std::runtime_error("deflateInit");
  const std::string stretch(kStretch, 'a');
  std::string packed;
  char out[65536];
  for (uint64_t left = valueBytes;;) {
    const size_t n = size_t(std::min<uint64_t>(left, stretch.size()));
    left -= n;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stretch.data()));
    z.avail_in = uInt(n);
    const int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
    int result = Z_OK;
    do {
      z.next_out = reinterpret_cast<Bytef*>(out);
      z.avail_out = sizeof out;
      result = deflate(&z, flush);
      packed.append(out, sizeof out - z.avail_out);
    } while (z.avail_out == 0 || (flush == Z_FINISH && result != Z_STREAM_END));
    if (left == 0) break;
  }
  deflateEnd(&z);
  const std::string value = EncodeBase64(packed);
  std::string document =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<phrases>\r\n<min_ver>4.0.10</min_ver>\r\n";
  for (int i = 1; i <= count; ++i) {
    const std::string name = "p" + std::to_string(i);
    document += "<phrase><description>" + name + "</description>\r\n<autotext>" + name +
                "</autotext>\r\n<compressed>True</compressed>\r\n<text>" + value + "</text>\r\n</phrase>\r\n";
  }
  return document + "</phrases>\r\n";
}

// Changes just the declared size; the data, its checksum and `documentSize` still describe the
// real content. A 1 GiB file given 1 << 20 declares 1,048,576 bytes and inflates to 1,073,741,824.
THostileFile ClaimingSize(THostileFile file, const char* name, uint32_t size) {
  std::string& zip = file.bytes;
  Put32(zip, 22, size);
  const size_t central = zip.find(std::string("PK\x01\x02", 4));
  if (central == std::string::npos) throw std::runtime_error("no directory");
  Put32(zip, central + 24, size);
  file.name = name;
  return file;
}

namespace {

// Holding a function rather than a finished file lets the names be listed without building
// anything.
struct TMaker {
  const char* name;
  THostileFile (*make)(const char* name);
};

constexpr TMaker kMakers[] = {
    {"value_1000_MiB", [](const char* n) { return HugeValueFile(n, uint64_t(1000) << 20); }},
    {"value_300_MB", [](const char* n) { return HugeValueFile(n, 300000000); }},
    {"zeros_1_GiB", [](const char* n) { return ZerosFile(n, uint64_t(1) << 30); }},
    {"ten_million_attributes", [](const char* n) { return AttributesFile(n, 10000000); }},
    {"value_130_MiB", [](const char* n) { return HugeValueFile(n, uint64_t(130) << 20); }},
    {"zeros_1_GiB_claiming_1_MB", [](const char* n) { return ClaimingSize(ZerosFile(n, uint64_t(1) << 30), n, 1 << 20); }},
    {"value_1000_MiB_claiming_16_MB",
     [](const char* n) { return ClaimingSize(HugeValueFile(n, uint64_t(1000) << 20), n, 16 << 20); }},
};

}  // namespace

// Gives an empty string when reading throws, so a caller cannot tell a failure from an empty
// document.
std::string DocumentOfArchive(const std::string& archive) {
  try {
    TReadOnlyMemoryStream stream(archive.data(), archive.size());
    zip::TZipArchive zip;
    zip.OpenArchiveStream(stream, false);
    zip.SetPassword(std::string(kScrambleKey));
    std::string document;
    zip.ExtractToString(u"phrases.qyb", document);
    zip.CloseArchive();
    return document;
  } catch (const std::exception&) {
    return {};
  }
}

// The pointers refer to string literals and stay valid for the whole run.
std::vector<const char*> HostileFileNames() {
  std::vector<const char*> names;
  for (const TMaker& m : kMakers) names.push_back(m.name);
  return names;
}

THostileFile MakeHostileFile(std::string_view name) {
  for (const TMaker& m : kMakers)
    if (name == m.name) return m.make(m.name);
  throw std::runtime_error("no hostile file of that name");
}

}  // namespace qym::testing
