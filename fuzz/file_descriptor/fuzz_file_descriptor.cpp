// Feeds file group descriptors (8-bit and UTF-16) from other programs to
// their readers: a block is refused or read whole, with names no longer
// than a path and the count it declares.
#include <cstddef>
#include <cstdint>
#include <string>

#include "controls/dragdrop/file_descriptors.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace qym::dragdrop;
  const std::string_view block(reinterpret_cast<const char*>(data), size);
  for (bool wide : {false, true}) {
    const auto names = FileGroupDescriptorNames(block, wide);
    TFileGroupDescritorClipboardFormat narrowFormat;
    TFileGroupDescritorWClipboardFormat wideFormat;
    TCustomFileGroupDescriptorClipboardFormat& format =
        wide ? static_cast<TCustomFileGroupDescriptorClipboardFormat&>(wideFormat) : narrowFormat;
    const bool read = format.ReadBlock(block);
    if (read != names.has_value()) __builtin_trap();
    if (!names) continue;
    if (names->size() != FileGroupDescriptorCount(block)) __builtin_trap();
    for (const auto& name : *names)
      if (name.size() > kMaxPathChars) __builtin_trap();
    if (format.Descriptor().size() > size) __builtin_trap();
    const auto written = format.WriteBlock();
    if (names->empty() != !written.has_value()) __builtin_trap();
    if (written && FileGroupDescriptorNames(*written, wide) != names) __builtin_trap();
  }
  return 0;
}
