// The component's own extra block that carries an entry's UTF-16 name
// beside its 8-bit name: header id 0x554E, then the four bytes "NUCX", a
// 32-bit character count and that many UTF-16LE characters (data size
// count * 2 + 8).
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/text_convert.h"
#include "zip/extra_field.h"
#include "base/streams.h"

namespace qym::zip {

inline constexpr uint32_t kUnicodeNameSignature = 0x5843554E;  // "NUCX" little-endian
// The most characters a block's 16-bit data size can describe.
inline constexpr size_t kUnicodeNameMaxChars = (0xFFFF - 8) / 2;

class TUnicodeExtendedInfo {
 public:
  // Parses the block's data. False, and the 8-bit name stays, when the
  // signature is not "NUCX" or the block is too short for its count.
  bool LoadFromBuffer(const uint8_t* data, size_t size);
  // The same from a stream, read from its start to its end.
  bool LoadFromStream(TStream& stream);

  uint32_t Signature = 0;
  std::u16string Name;
};

// The block for `name`; a name longer than kUnicodeNameMaxChars characters
// raises EZAException code 61 with the name.
TZAExtraField BuildUnicodeNameBlock(std::u16string_view name);

}  // namespace qym::zip
