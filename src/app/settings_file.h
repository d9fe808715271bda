// The settings file "config6.ini": every setting of the program that
// outlives a run. It is read once at start, before the phrase files load
// and before the keyboard hook is set, and written at shutdown.
//
// Every key is a row of a settings table (setting_table.h), and the file
// is read into and written from a `TProgramSettings` (program_settings.h),
// which holds a value per row. A key whose consumer is not part of this
// program yet is held only when the file had it and is then written back
// unchanged, so a file written by a fuller program loses nothing. Keys the
// program does not know at all stay in the file untouched.
//
// Where it lies: the user copy in the user's data folder, and the common
// copy in the common data folder, which is read instead when it says it
// holds the settings for all users ("ForAllUsers" and
// "CommonSettingsForAllUsers"), or when the user has no copy yet; it is
// written beside the user copy when it exists and says "ForAllUsers".
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/program_settings.h"
#include "base/date_time.h"
#include "base/error.h"

namespace qym {

class IFileOperations;
class TIniDocument;

inline constexpr char16_t kSettingsFileName[] = u"config6.ini";
// A settings file larger than this is no settings file: it is not read.
inline constexpr size_t kMaxSettingsFileBytes = 16 * 1024 * 1024;

// A key that could not be taken: out of its range, or a scrambled value
// without a valid length trailer.
class ESettingsError : public Error {
 public:
  using Error::Error;
};

// Which copy is read and which are written.
struct TSettingsLocation {
  std::u16string readPath;    // empty: nothing to read, every key its default
  std::u16string userPath;    // empty: no user copy is written
  std::u16string commonPath;  // empty: no common copy is written
  bool shared = false;        // `SharedSettings`
  bool forAllUsers = false;
  bool commonSettingsForAllUsers = false;
};
// `commonDir` and `userDir` end in "\" (or are empty: a program on a
// removable drive has no common folder).
TSettingsLocation LocateSettings(const std::u16string& commonDir, const std::u16string& userDir);

// The key of "IgnoreList": eight hexadecimal digits of the program drive's
// serial number, or empty where there is none. The system answers slowly
// (some milliseconds under Wine, before the main phrase file's load can
// begin) and most settings files hold no ignore list, so the key may be
// given as a question asked only when a value needs it: once, whichever
// copy of the environment asks first, and from any thread.
class TDriveKey {
 public:
  TDriveKey() = default;
  TDriveKey(std::string key);
  TDriveKey(const char* key) : TDriveKey(std::string(key)) {}
  explicit TDriveKey(std::function<std::string()> ask);

  const std::string& Get() const;

 private:
  struct TState;
  std::shared_ptr<TState> state_;
};

// What reading and writing need of the program around them.
struct TSettingsEnvironment {
  std::u16string commonDir;
  std::u16string userDir;
  // The program's folder (ends in "\"): sound files are stored relative to it.
  std::u16string programDir;
  TDriveKey driveKey;
  // The system's code page, in which files without a byte order mark are read.
  unsigned codePage = 1252;
  TDateTime now = 0;
  // The steps of a save; none: the system's.
  IFileOperations* fileOperations = nullptr;
};

// One read or one write and what went wrong in it.
struct TSettingsReport {
  std::u16string path;  // the copy read, or the last copy written
  // One message per key that could not be taken (read) or per copy that
  // could not be written; the rest went on.
  std::vector<std::u16string> errors;
  // The file's whole text as read (for the "-debug" log).
  std::u16string text;
};

class TSettingsFile {
 public:
  explicit TSettingsFile(TSettingsEnvironment environment) : env_(std::move(environment)) {}

  // Reads the chosen copy into `settings`. A key out of its range, or a
  // scrambled value without a valid length trailer, is reported and
  // skipped (it keeps its value); every later key is still read. A copy
  // that cannot be read whole (see TIniDocument) is reported and moved
  // aside as "config6.ini.bad" (the first free name of that), what could be
  // read of it used; one that cannot be moved is never written.
  TSettingsReport Load(TProgramSettings& settings);
  // Writes every key into each copy to be written, each as UTF-16 with a
  // byte order mark through a flushed temporary file that takes the copy's
  // place in one step: the copy holds its old or its new content whole. A
  // failing copy is reported; the other is still written.
  TSettingsReport Save(const TProgramSettings& settings);

  const TSettingsLocation& Location() const { return location_; }
  const TSettingsEnvironment& Environment() const { return env_; }

 private:
  TIniDocument ReadCopy(const std::u16string& path, IFileOperations& ops, std::vector<std::u16string>& errors);
  void ReadKey(const TIniDocument& doc, size_t index, TProgramSettings& settings);
  void WriteKeys(TIniDocument& doc, const TProgramSettings& settings) const;
  TSettingsEnvironment env_;
  TSettingsLocation location_;
  bool located_ = false;
  // Copies that could not be read whole nor moved aside: never written.
  std::vector<std::u16string> keptAside_;
};

// The box text of the errors of a read ("Could not load Settings:") or a
// write ("Could not save Settings:").
std::u16string SettingsErrorText(const TSettingsReport& report, bool saving);

// "Language": 0 follows the user's locale; n >= 1 picks language n - 1 of
// the library when it has one, else the language stays as it is but is no
// longer automatic.
struct TLanguageChoice {
  bool automatic = true;
  int index = 0;
};
TLanguageChoice ChooseLanguage(int64_t stored, int automaticIndex, int currentIndex, int languageCount);
// What is stored: 0 while automatic, else the index + 1.
int64_t StoredLanguage(const TLanguageChoice& choice);

// "host:port" or "http=host:port;https=..." of the system's proxy setting:
// the host and the port of plain web requests (port -1 when none is given).
std::pair<std::u16string, int> ParseSystemProxy(std::u16string_view text);

}  // namespace qym
