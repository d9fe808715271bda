// The byte layouts and rules of the tree's transfers that need no window:
// the "Data Tree Data" block in global memory, the "Data Tree Reference"
// block that names a tree of this process, how the tree's data object
// compares format descriptions and answers whether it has a format, and
// the drag loop's question whether to go on.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "controls/tree/clipboard_format_registry.h"

namespace qym::tree {

// A 32-bit little-endian length, then the node chunks.
std::string TreeDataBlock(std::string_view Chunks);
// The chunks of a block. A length beyond the block's end is refused (false).
bool ReadTreeDataBlock(std::string_view Block, std::string_view& Chunks);

// Whether a stream of "Data Tree Data" holds a block rather than the
// chunks alone: chunks start with a node's anchor chunk, a block with the
// chunks' length. (The system hands out as a stream what another process
// put on the clipboard as a block.)
bool TreeDataBlockAsStream(std::string_view Stream);

// The process id (32 bits), then the tree's address.
std::string TreeReferenceBlock(uint32_t ProcessId, const void* Tree);
bool ReadTreeReference(std::string_view Block, uint32_t& ProcessId, uintptr_t& Tree);

// Two descriptions are the same when format, target device, aspect and
// index agree and the media share a kind.
bool SameFormatEtc(const TFormatEtc& A, const TFormatEtc& B);

// The answer to whether a format can be had, in the order the platform's
// codes are checked: the first offered entry of the format that fits, else
// why the last one of that format did not.
enum TFormatQueryAnswer { fqOk, fqNoFormat, fqWrongMedium, fqWrongAspect, fqWrongIndex };
TFormatQueryAnswer QueryFormat(const TFormatEtcArray& Offered, const TFormatEtc& Asked);

// The drag loop's question after a key or button changed: Escape, or both
// the left and the right button, cancel; neither button down drops.
enum TDragContinuation { dcContinue, dcDrop, dcCancel };
TDragContinuation ContinueDrag(bool EscapePressed, uint32_t KeyState);

}  // namespace qym::tree
