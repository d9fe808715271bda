// Small routines every part of the program calls: the process-wide
// folders, text splitting, version numbers, number conversions and file
// facts. The system look-ups (user, computer, drives, network, directory,
// registry) are in services/win32/system_info.h, registry_lookups.h and
// services/lan_manager.h.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/date_time.h"
#include "base/error.h"
#include "base/text_convert.h"

namespace qym {

// The name of a Windows version: the platform (1 the Windows 95 family,
// 2 the NT family), major and minor version, build number and whether it
// is a workstation system (not a server); "Unknown" for what it does not
// know.
std::string WindowsVersionName(unsigned platform, unsigned major, unsigned minor, unsigned build, bool workstation);

// A file that cannot be opened, read or written.
class EInOutError : public Error {
 public:
  using Error::Error;
};

// ---- process-wide values, set once at start (the language one whenever
// the interface language is applied) ----
std::u16string& CommonDataDir();
std::u16string& UserDataDir();
std::u16string& DesktopDir();
std::u16string& DocumentsDir();
std::u16string& TempDir();
std::u16string& ProgramTempDir();
// The word put before the last item of a joined list: a blank, language
// text 82 and a blank.
std::u16string& ListConjunction();

// ---- text and numbers ----
using TWordsArW = std::vector<std::u16string>;
using TWordsAr = std::vector<std::string>;

// Splits Text at every character that occurs in Delims, drops empty
// pieces and stores the pieces from the end of Text to its start; returns
// their count.
int SplitTextW(std::u16string_view text, TWordsArW& words, std::u16string_view delims);
int SplitText(std::string_view text, TWordsAr& words, std::string_view delims);

// "6.0.158" with width 3 gives 6000158: every "." removed, the digits
// after it padded on the left with "0" to a multiple of Width. Text that
// is then no number gives 0.
int VersionToNumber(int width, std::u16string_view text);

// The user's decimal separator (the system's on Windows, "." elsewhere).
char16_t CurrentDecimalSeparator();
// Converts with the current decimal separator and, when that fails, with
// the other of "." and ","; 0 when both fail. Changes no process state.
double StrToFloatAnySep(std::u16string_view text);
double StrToFloatAnySep(std::u16string_view text, char16_t decimalSeparator);

// A * 100 div B clamped to 0..100; 0 when B is 0.
int PercentOf(int64_t a, int64_t b);

// ":" and "|" become "-", "\" and "/" become "_"; "?", "*" and the double
// quote are removed.
std::u16string MakeValidFileName(std::u16string_view text);
// Every blank becomes "%20".
std::string EscapeSpaces(std::string_view text);

// ---- files ----
// Size in bytes; 0 when the file does not exist.
uint64_t GetWideFileSize(const std::u16string& name);
// The local date (time of day dropped) of the creation (Kind 0) or last
// write (Kind 1); Now when the file is missing or Kind is another value.
TDateTime GetFileDate(const std::u16string& name, int kind);
// CRC-32 (reflected polynomial EDB88320, start and final inversion).
uint32_t Crc32(std::string_view bytes, uint32_t crc = 0);
// CRC-32 of the whole file; a read error sets readFailed and gives 0.
uint32_t GetFileCrc32(const std::u16string& name, bool& readFailed);
// True when the file's first line begins with "PK". A file that cannot be
// opened raises EInOutError.
bool IsZipFile(const std::u16string& name);
// Creates or replaces an 8-bit text file holding Data and a line break;
// raises EInOutError when it cannot be written.
void WriteTextFile(std::string_view data, const std::u16string& name);

// The system side of GetFileDate: the creation (Kind 0) or last-write
// (Kind 1) time of a file in seconds since 1970 (UTC); false when the
// file cannot be asked.
bool FileTimeOf(const std::u16string& name, int kind, int64_t& unixSeconds);

}  // namespace qym
