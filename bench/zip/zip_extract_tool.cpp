// qym_bench_unzip ARCHIVE FOLDER: extracts every entry of ARCHIVE into files
// under FOLDER with the archive component, as a program that unpacks an
// archive does. The archive benchmarks run it as a process of its own, as
// they run 7z and unzip, so that its time and its peak memory are measured
// the same way as theirs.
#include <cstdio>
#include <exception>
#include <set>
#include <string>

#include "base/file_system.h"
#include "base/native_path.h"
#include "base/streams.h"
#include "zip/zip_archive.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: qym_bench_unzip ARCHIVE FOLDER\n");
    return 2;
  }
  try {
    qym::zip::TZipArchive zip;
    zip.FileName = qym::WidePath(argv[1]);
    zip.OpenArchiveMode(qym::zip::TZipArchive::kModeReadDenyWrite);
    const std::u16string base = qym::WidePath(argv[2]) + u"\\";
    std::set<std::u16string> folders;
    for (int32_t i = 0; i < zip.FileCount(); ++i) {
      const std::u16string name = zip.Entry(i).Name;
      std::u16string path = base + name;
      for (char16_t& c : path)
        if (c == u'/') c = u'\\';
      const std::u16string folder = path.substr(0, path.rfind(u'\\'));
      if (folders.insert(folder).second) qym::WideForceDirectories(folder);
      qym::TUniFileStream file(path, static_cast<uint16_t>(qym::fmCreate));
      zip.ExtractToStream(name, file);
    }
    zip.CloseArchive();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "qym_bench_unzip: %s\n", e.what());
    return 1;
  }
  return 0;
}
