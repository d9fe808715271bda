// Feeds CF_HDROP blocks and file-name maps from other programs to their
// readers. A file list read is never empty, holds no empty name, and a
// UTF-16 one writes out and reads back unchanged.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "controls/dragdrop/file_names.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace qym::dragdrop;
  const std::string_view block(reinterpret_cast<const char*>(data), size);
  for (bool wide : {false, true}) {
    const std::vector<std::u16string> names = ReadNameList(block, wide);
    for (const auto& name : names)
      if (name.empty()) __builtin_trap();
  }
  const auto names = ReadFileList(block);
  if (!names) return 0;
  if (names->empty()) __builtin_trap();
  for (const auto& name : *names)
    if (name.empty() || name.find(u'\0') != std::u16string::npos) __builtin_trap();
  if (ReadFileList(WriteFileList(*names, true)) != names) __builtin_trap();
  TFileClipboardFormat format;
  if (!format.ReadBlock(block) || format.FileList().Count() != int(names->size())) __builtin_trap();
  return 0;
}
