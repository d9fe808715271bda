// Facts about files and small file chores: size, date, CRC-32, whether a
// file is a zip archive, writing a one-line text file, and file names made
// safe. The system side (a file's times, off Windows and on it) is in
// system_facts_win32.cpp and system_facts_portable.cpp.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/date_time.h"
#include "base/error.h"

namespace qym {

// A file that cannot be opened, read or written.
class EInOutError : public Error {
 public:
  using Error::Error;
};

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

// ":" and "|" become "-", "\" and "/" become "_"; "?", "*" and the double
// quote are removed.
std::u16string MakeValidFileName(std::u16string_view text);
// Every blank becomes "%20".
std::string EscapeSpaces(std::string_view text);

}  // namespace qym
