// What a phrase file may hold so that the program can load it again: the
// one rule the reader reads by and every writer checks before it changes
// anything. The reader refuses
//   - a value (the inner text of an element) longer than kMaxXMLText;
//   - a stored file, a document or an entry (a picture, a document of a
//     phrase) larger than kMaxHeldBytes, and entries of one archive that
//     take more than its stored size and kMaxHeldBytes;
//   - a file whose values, decoded, take more than kMaxDecodedBytesPerFile
//     (`TDecodedBudget`: text at two bytes a UTF-16 unit);
//   - a document nested deeper than kMaxStoredDepth elements.
// Where content is taken into a phrase, items are added, pasted, dropped,
// imported or moved, and where a file is saved, the same caps are checked
// (`FootprintTooLarge` for the whole file): what could not be loaded again
// is refused with the reason, and nothing is written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "services/xml_tag_scanner.h"
#include "store/phrase_container.h"
#include "store/store_errors.h"

namespace qym {

// A value, an entry or a whole file too large to be loaded again. The
// reason names the item it belongs to once `Named`.
class ETooLargeToStore : public EQymDataError {
 public:
  explicit ETooLargeToStore(const std::string& reason, bool named = false) : EQymDataError(reason), named_(named) {}
  bool Named() const { return named_; }

 private:
  bool named_;
};

// The values of one phrase file, decoded, hold at most this many bytes
// (text as UTF-16, picture bytes as they are): a file that holds more, as
// compressed values may however small the file is, is refused whole
// (`EPhraseFileTooLarge`) and nothing of it kept.
inline constexpr uint64_t kMaxDecodedBytesPerFile = uint64_t(128) << 20;

// The bytes a decoded text of `units` UTF-16 units takes of the budget.
constexpr uint64_t DecodedTextBytes(size_t units) { return uint64_t(units) * sizeof(char16_t); }

// The decoded values of one file, counted against kMaxDecodedBytesPerFile.
class TDecodedBudget {
 public:
  // Counts `bytes`; false once the values counted went beyond the budget.
  bool Take(uint64_t bytes) {
    used_ += bytes;
    return used_ <= kMaxDecodedBytesPerFile;
  }
  uint64_t Used() const { return used_; }
  // What the budget still allows (0 once beyond it).
  uint64_t Left() const { return used_ >= kMaxDecodedBytesPerFile ? 0 : kMaxDecodedBytesPerFile - used_; }

 private:
  uint64_t used_ = 0;
};

// Elements a phrase document may nest (the root "phrases" is 1): the XML
// declaration takes one of the reader's levels.
inline constexpr int kMaxStoredDepth = kMaxXMLDepth - 1;

// What a file's document asks of the reader: its values decoded and the
// elements open at once at its deepest point (the root "phrases" is 1).
struct TStoredFootprint {
  TDecodedBudget Decoded;
  int Depth = 0;
  void Reach(int depth) {
    if (depth > Depth) Depth = depth;
  }
};

// Why a document of this footprint cannot be loaded again ("its values
// would take 136 MB once unpacked, a phrase file holds at most 128 MB";
// "its folders would nest 1,001 elements deep, ..."); empty when it can.
std::string FootprintTooLarge(const TStoredFootprint& footprint);

// The bytes of a text's UTF-8 form (a lone surrogate takes three, as
// WideStringToUTF8 writes it).
size_t Utf8Size(std::u16string_view text);
// The bytes a text takes as the inner text of its element: Base64 of its
// UTF-8 form in lines of 76 characters joined by CR LF.
size_t StoredTextSize(std::u16string_view text);

// "N MB" (rounded up) of a byte count, for the reasons below.
std::string MegabytesText(uint64_t bytes);

// Why `text` cannot be the value `name` of a phrase file ("its text takes
// 177 MB in a phrase file, which holds at most 128 MB of one value");
// empty when it can.
std::string ValueTooLarge(std::string_view name, std::u16string_view text);
// Why bytes cannot be an entry (a picture, a document); empty when they can.
std::string EntryTooLarge(std::string_view name, uint64_t size);

}  // namespace qym
