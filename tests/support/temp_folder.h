// A temporary folder for one test or one run of the benchmarks, with a
// name no other process has, removed with everything in it.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <string_view>

#include "base/native_path.h"

namespace qym::testing_support {

class TempFolder {
 public:
  TempFolder() {
    std::random_device random;
    const auto root = std::filesystem::temp_directory_path();
    for (;;) {
      path_ = root / ("qym-test-" + std::to_string(random()));
      if (std::filesystem::create_directory(path_)) break;
    }
  }
  ~TempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  // The folder as the program names it, ending in "\".
  std::u16string Path() const { return WidePath(path_) + u"\\"; }
  std::u16string File(std::u16string_view name) const { return Path() + std::u16string(name); }
  const std::filesystem::path& Native() const { return path_; }
  std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

  // A file of the folder ("sub/name" reaches into a subfolder) written
  // with `bytes`, and read whole (empty when missing).
  void Write(std::string_view name, std::string_view bytes) const {
    std::ofstream(path_ / name, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  std::string Read(std::string_view name) const {
    std::ifstream in(path_ / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

 private:
  std::filesystem::path path_;
};

}  // namespace qym::testing_support
