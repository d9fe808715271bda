// The folder one run of the benchmarks writes its files into: made on first
// use under the temporary folder with a name no other run has (mkdtemp), and
// removed with everything in it when the run ends. Two runs at once never
// read or overwrite each other's files.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

namespace qym::bench {

class RunFolderHolder {
 public:
  RunFolderHolder() {
    std::string name = (std::filesystem::temp_directory_path() / "qym-bench-XXXXXX").string();
    if (!mkdtemp(name.data())) throw std::runtime_error("cannot make the benchmarks' folder");
    path_ = name;
  }
  ~RunFolderHolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  RunFolderHolder(const RunFolderHolder&) = delete;
  RunFolderHolder& operator=(const RunFolderHolder&) = delete;
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

inline const std::filesystem::path& RunFolder() {
  static const RunFolderHolder holder;
  return holder.Path();
}

}  // namespace qym::bench
