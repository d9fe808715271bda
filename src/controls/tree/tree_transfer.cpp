/*
 * Packs and unpacks the byte blocks that carry node chunks or a tree's address, matches format
 * descriptions, and decides how a drag goes on. The functions share no state and work from their
 * arguments alone. Chunk lengths are stored byte by byte in little-endian order, while the
 * reference block copies the process id and pointer as they lie in memory.
 */
#include "controls/tree/tree_transfer.h"

#include <cstring>

#include "controls/tree/tree_input.h"

namespace qym::tree {

std::string TreeDataBlock(std::string_view Chunks) {
  std::string block(4, '\0');
  const auto n = static_cast<uint32_t>(Chunks.size());
  for (int i = 0; i < 4; ++i) block[static_cast<size_t>(i)] = static_cast<char>((n >> (8 * i)) & 0xFF);
  block.append(Chunks);
  return block;
}

bool ReadTreeDataBlock(std::string_view Block, std::string_view& Chunks) {
  if (Block.size() < 4) return false;
  uint32_t n = 0;
  for (int i = 0; i < 4; ++i) n |= static_cast<uint32_t>(static_cast<uint8_t>(Block[static_cast<size_t>(i)])) << (8 * i);
  // The size was found to be at least 4, so the subtraction cannot wrap: a 10-byte block allows a
  // length up to 6. Chunks is a view into Block and is valid only as long as its memory.
  if (n > Block.size() - 4) return false;
  Chunks = Block.substr(4, n);
  return true;
}

bool TreeDataBlockAsStream(std::string_view Stream) {
  if (Stream.size() < 4) return false;
  uint32_t first = 0;
  for (int i = 0; i < 4; ++i) first |= static_cast<uint32_t>(static_cast<uint8_t>(Stream[static_cast<size_t>(i)])) << (8 * i);
  return first != static_cast<uint32_t>(AnchorChunk);
}

std::string TreeReferenceBlock(uint32_t ProcessId, const void* Tree) {
  std::string block(sizeof ProcessId + sizeof Tree, '\0');
  std::memcpy(block.data(), &ProcessId, sizeof ProcessId);
  std::memcpy(block.data() + sizeof ProcessId, &Tree, sizeof Tree);
  return block;
}

bool ReadTreeReference(std::string_view Block, uint32_t& ProcessId, uintptr_t& Tree) {
  if (Block.size() < sizeof ProcessId + sizeof Tree) return false;
  std::memcpy(&ProcessId, Block.data(), sizeof ProcessId);
  std::memcpy(&Tree, Block.data() + sizeof ProcessId, sizeof Tree);
  return true;
}

bool SameFormatEtc(const TFormatEtc& A, const TFormatEtc& B) {
  return A.cfFormat == B.cfFormat && A.ptd == B.ptd && A.dwAspect == B.dwAspect && A.lindex == B.lindex &&
         (A.tymed & B.tymed) != 0;
}

TFormatQueryAnswer QueryFormat(const TFormatEtcArray& Offered, const TFormatEtc& Asked) {
  TFormatQueryAnswer answer = fqNoFormat;
  for (const TFormatEtc& entry : Offered) {
    // A later entry of the same format replaces the earlier reason, while the first full match
    // returns at once.
    if (entry.cfFormat != Asked.cfFormat) continue;
    if ((entry.tymed & Asked.tymed) == 0)
      answer = fqWrongMedium;
    else if (entry.dwAspect != Asked.dwAspect)
      answer = fqWrongAspect;
    else if (entry.lindex != Asked.lindex)
      answer = fqWrongIndex;
    else
      return fqOk;
  }
  return answer;
}

TDragContinuation ContinueDrag(bool EscapePressed, uint32_t KeyState) {
  const bool left = (KeyState & kKeyLeftButton) != 0, right = (KeyState & kKeyRightButton) != 0;
  if (EscapePressed || (left && right)) return dcCancel;
  if (!left && !right) return dcDrop;
  return dcContinue;
}

}  // namespace qym::tree
