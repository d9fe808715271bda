// Any bytes as an archive split over numbered volumes: "data.z01",
// "data.z02"... and the last, "data.zip", in a folder of their own. The
// first byte gives the number of volumes (1 to 4), then a 24-bit length
// for each volume but the last; the rest are their bytes. The archive is
// opened from its last volume as a file is (its mode found, its directory
// read across the volumes) and every entry read (archive_entries.h),
// within bounded memory.
#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/error.h"
#include "support/temp_folder.h"
#include "zip/zip_archive.h"
#include "../archive_entries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace qym;
  using namespace qym::zip;
  static testing_support::TempFolder folder;
  if (size < 1) return 0;
  const int volumes = 1 + data[0] % 4;
  size_t at = 1;
  std::vector<size_t> lengths;
  for (int i = 0; i + 1 < volumes; ++i) {
    if (at + 3 > size) return 0;
    lengths.push_back(size_t(data[at]) | size_t(data[at + 1]) << 8 | size_t(data[at + 2]) << 16);
    at += 3;
  }
  std::filesystem::remove_all(folder.Native() / "set");
  std::filesystem::create_directories(folder.Native() / "set");
  for (int i = 0; i < volumes; ++i) {
    const size_t length = i + 1 < volumes ? std::min(lengths[size_t(i)], size - at) : size - at;
    char name[16];
    std::snprintf(name, sizeof name, i + 1 < volumes ? "data.z%02d" : "data.zip", i + 1);
    std::ofstream(folder.Native() / "set" / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(data + at), std::streamsize(length));
    at += length;
  }
  TZipArchive zip;
  zip.FileName = folder.Path() + u"set\\data.zip";
  try {
    zip.OpenArchiveMode(32);
  } catch (const qym::Error&) {
    return 0;
  }
  zip.SetPassword("Secret");
  qym::fuzz::ReadEveryEntry(zip);
  try {
    zip.CloseArchive();
  } catch (const qym::Error&) {
  }
  return 0;
}
