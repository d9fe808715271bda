// Any bytes as the user's settings file "config6.ini": read in whatever
// encoding they seem to be, every key read (scrambled and drive-keyed
// values, ranges, numbers, character sets), and written back. What the
// program writes reads back to the same values, and a file the program
// could not read whole is kept as it was, aside, never written over.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "app/ini_document.h"
#include "app/settings_file.h"
#include "store/file_operations.h"
#include "support/temp_folder.h"

namespace {

using namespace qym;

// The save's steps as the program takes them, but for forcing the bytes
// onto the disk, which no check here needs and which costs a run most of
// its time.
class UnflushedFileOperations : public TFileOperations {
 public:
  void FlushFile(TUniFileStream&) override {}
};

std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static testing_support::TempFolder folder;
  static UnflushedFileOperations fileOperations;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  // The document alone: whatever it read, its text reads back the same.
  TTextDecoding decoding;
  const TIniDocument doc = TIniDocument::FromBytes(bytes, 1252, &decoding);
  const TIniDocument again = TIniDocument::FromBytes(doc.ToBytes(), 1252);
  if (again.Text() != doc.Text()) __builtin_trap();

  // The whole file in the user's folder, read and written as at start and
  // at exit.
  std::filesystem::remove_all(folder.Native() / "user");
  std::filesystem::create_directories(folder.Native() / "user");
  const std::filesystem::path file = folder.Native() / "user" / "config6.ini";
  std::ofstream(file, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
  TSettingsEnvironment env;
  env.userDir = folder.Path() + u"user\\";
  env.programDir = folder.Path() + u"program\\";
  env.driveKey = "3A5F0C21";
  env.codePage = 1252;
  env.now = 45000.5;
  env.fileOperations = &fileOperations;
  TProgramSettings settings;
  TSettingsFile settingsFile(env);
  settingsFile.Load(settings);
  const bool keptAside = std::filesystem::exists(folder.Native() / "user" / "config6.ini.bad");
  if (keptAside != (!decoding.whole || bytes.size() > kMaxSettingsFileBytes)) __builtin_trap();
  if (keptAside && ReadAll(folder.Native() / "user" / "config6.ini.bad") != bytes) __builtin_trap();
  if (!settingsFile.Save(settings).errors.empty()) __builtin_trap();
  TProgramSettings back;
  TSettingsFile(env).Load(back);
  const TSettingTable keys = settings.Keys();
  for (size_t row = 0; row < keys.size(); ++row) {
    if (keys[row].readOnly || keys[row].writeOnly) continue;
    if (settings.Text(row) != back.Text(row)) __builtin_trap();
  }
  return 0;
}
