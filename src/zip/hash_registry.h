// The registry of hash algorithms: constant descriptors with their sizes and
// routines, kept in nine numbered slots and found by number or by name.
// SHA-1 is registered in slot 3 from the start.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace qym::zip {

inline constexpr uint16_t kHashSignature = 0x3D7A;
inline constexpr uint16_t kHashRecordSize = 80;
inline constexpr uint32_t kHashVersion = 0x00010003;
inline constexpr uint32_t kHashSlots = 9;
inline constexpr uint32_t kSha1HashIndex = 3;
inline constexpr size_t kHashNameMax = 19;

// Room for the state of any registered hash.
struct THashContext {
  alignas(16) uint8_t storage[160];
};

struct THashDescriptor {
  uint16_t Signature;
  uint16_t RecordSize;
  uint32_t Version;
  uint16_t BlockLength;
  uint16_t DigestLength;
  void (*Init)(THashContext& ctx);
  void (*Final)(THashContext& ctx, uint8_t* digest);
  void (*Update)(THashContext& ctx, const uint8_t* data, size_t length);
  uint32_t Index;
  std::string_view Name;  // at most 19 characters count
};

// Stores the descriptor in slot `index` when it is present, its index field
// equals `index` (0 to 8) and its signature, version and record size are
// the registry's; otherwise does nothing.
void RegisterHash(uint32_t index, const THashDescriptor* descriptor);

// The slot's descriptor, or nullptr for an empty slot or an index above 8.
const THashDescriptor* HashByIndex(uint32_t index);

// The first descriptor whose name equals `name`, both cut to 19 characters
// and compared without regard to the case of a to z; nullptr when none.
const THashDescriptor* HashByName(std::string_view name);

// Init, update with the data, final; nothing without a valid descriptor.
void HashBuffer(const THashDescriptor* descriptor, uint8_t* digest, const uint8_t* data,
                size_t length);

// The SHA-1 descriptor (block 64, digest 20, index 3, name "SHA1").
const THashDescriptor& Sha1Descriptor();

}  // namespace qym::zip
