/*
 * Answers questions about files on disk (size, date, checksum, zip signature), cleans text for
 * names and URLs, and writes text files. Failure is reported in different ways: the size falls
 * back to 0, the date to the current time, the checksum sets a flag, and the zip test and the
 * writer throw EInOutError.
 */
#include "services/file_facts.h"

#include <array>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "base/native_path.h"
#include "base/text_convert.h"

namespace qym {
namespace {

std::filesystem::path PathOf(const std::u16string& name) { return NativePath(name); }

}  // namespace

// Replaces or drops characters one by one: "a/b: c?" becomes "a_b- c". Different texts can
// therefore give the same name.
std::u16string MakeValidFileName(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (char16_t c : text) {
    switch (c) {
      case u':':
      case u'|':
        out += u'-';
        break;
      case u'\\':
      case u'/':
        out += u'_';
        break;
      case u'?':
      case u'*':
      case u'"':
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string EscapeSpaces(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == ' ')
      out += "%20";
    else
      out += c;
  }
  return out;
}

uint64_t GetWideFileSize(const std::u16string& name) {
  std::error_code ec;
  const auto path = PathOf(name);
  // A folder or a missing file gives 0, just as an empty file does.
  if (!std::filesystem::is_regular_file(path, ec)) return 0;
  const auto size = std::filesystem::file_size(path, ec);
  return ec ? 0 : static_cast<uint64_t>(size);
}

TDateTime GetFileDate(const std::u16string& name, int kind) {
  int64_t seconds = 0;
  std::tm tm{};
  // An unknown `kind` is refused before the file is looked at. This fallback carries the time of
  // day, while a date that was found has none.
  if ((kind != 0 && kind != 1) || !FileTimeOf(name, kind, seconds) ||
      !LocalTimeOf(static_cast<std::time_t>(seconds), tm))
    return Now();
  return EncodeDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
}

uint32_t Crc32(std::string_view bytes, uint32_t crc) {
  static const auto table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  // Inverting on entry and on return lets a caller pass an earlier result as `crc` to continue:
  // the checksum of "a" passed in with "b" gives that of "ab".
  crc = ~crc;
  for (unsigned char b : bytes) crc = table[(b ^ crc) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

uint32_t GetFileCrc32(const std::u16string& name, bool& readFailed) {
  readFailed = false;
  std::ifstream in(PathOf(name), std::ios::binary);
  if (!in) {
    readFailed = true;
    return 0;
  }
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) {
    readFailed = true;
    return 0;
  }
  // An empty file also gives 0, so only `readFailed` tells it from a failure.
  return Crc32(bytes);
}

bool IsZipFile(const std::u16string& name) {
  std::ifstream in(PathOf(name), std::ios::binary);
  if (!in) throw EInOutError("Cannot open file \"" + WideStringToUTF8(name) + "\".");
  char head[2] = {};
  in.read(head, 2);
  // The count check makes a file shorter than two bytes answer false.
  return in.gcount() == 2 && head[0] == 'P' && head[1] == 'K';
}

void WriteTextFile(std::string_view data, const std::u16string& name) {
  std::ofstream out(PathOf(name), std::ios::binary | std::ios::trunc);
  if (out) {
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
    // Added even when `data` already ends with a line break; binary mode keeps the two bytes
    // unchanged.
    out.write("\r\n", 2);
  }
  if (!out) throw EInOutError("Cannot write file \"" + WideStringToUTF8(name) + "\".");
}

}  // namespace qym
