// The folder one run of the benchmarks writes its files into: made on first
// use under the temporary folder with a name no other run has, and removed
// with everything in it when the run ends. Two runs at once never read or
// overwrite each other's files.
#pragma once

#include <filesystem>

#include "support/temp_folder.h"

namespace qym::bench {

inline const std::filesystem::path& RunFolder() {
  static const testing_support::TempFolder folder;
  return folder.Native();
}

}  // namespace qym::bench
