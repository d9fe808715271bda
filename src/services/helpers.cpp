/*
 * Gathers small, mostly independent routines: process-wide strings, splitting and number parsing,
 * name clean-up, file facts and a lookup of Windows version names. The number parsers and the file
 * size answer 0 for input they cannot use, while IsZipFile and WriteTextFile throw EInOutError.
 * Routines that open a file or ask its size convert the name through PathOf. The only state kept
 * between calls is the process-wide strings and the CRC table, which is built once.
 */
#include "services/helpers.h"

#include "base/native_path.h"

#include <array>
#include <charconv>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace qym {
namespace {

std::filesystem::path PathOf(const std::u16string& name) { return NativePath(name); }

// Walks from the end, with `end` marking where the current piece stops. "a,b,,c" split at ","
// gives c, b, a and returns 3; the empty piece between the two commas is dropped. Callers that
// need reading order must go through the words backwards.
template <class Char>
int Split(std::basic_string_view<Char> text, std::vector<std::basic_string<Char>>& words,
          std::basic_string_view<Char> delims) {
  // The old words are destroyed before text is read, so text must not be a view into one of them.
  words.clear();
  size_t end = text.size();
  for (size_t i = text.size(); i-- > 0;) {
    if (delims.find(text[i]) == std::basic_string_view<Char>::npos) continue;
    if (end > i + 1) words.emplace_back(text.substr(i + 1, end - i - 1));
    end = i;
  }
  // The first piece has no delimiter before it, so the loop never stores it.
  if (end > 0) words.emplace_back(text.substr(0, end));
  return static_cast<int>(words.size());
}

// Reads a decimal number written with `sep` as its separator: blanks
// around it, a sign, digits with at most one separator, an exponent.
bool TryTextToFloat(std::u16string_view text, char16_t sep, double& value) {
  size_t a = 0, b = text.size();
  while (a < b && text[a] == u' ') ++a;
  while (b > a && text[b - 1] == u' ') --b;
  // The number is rebuilt in plain ASCII with "." as separator because from_chars reads that form
  // whatever the locale.
  std::string ascii;
  bool digits = false, seenSep = false, exponent = false;
  for (size_t i = a; i < b; ++i) {
    const char16_t c = text[i];
    if (c >= u'0' && c <= u'9') {
      ascii += static_cast<char>(c);
      digits = true;
    } else if ((c == u'+' || c == u'-') &&
               (i == a || (exponent && (ascii.back() == 'e')))) {
      // A "+" is accepted but not copied, since from_chars takes no leading plus sign.
      if (c == u'-') ascii += '-';
    } else if (c == sep && !seenSep && !exponent) {
      ascii += '.';
      seenSep = true;
    } else if ((c == u'e' || c == u'E') && digits && !exponent && i + 1 < b) {
      ascii += 'e';
      exponent = true;
    } else {
      return false;
    }
  }
  // The digits test comes first: it guards back() against an empty string. The other two turn away
  // an exponent without digits, such as "1e-".
  if (!digits || ascii.back() == 'e' || ascii.back() == '-') return false;
  const char* first = ascii.data();
  const char* last = first + ascii.size();
  auto [ptr, ec] = std::from_chars(first, last, value);
  // Both checks count: ec catches values out of range, ptr catches text that was read only in
  // part.
  return ec == std::errc() && ptr == last;
}

}  // namespace

// Each function owns one static string, created on its first call, so it can be used even while
// other files' globals are being set up. The result is a reference to that string: assigning
// through it changes the value for every caller.
#define QYM_PROCESS_WIDE_TEXT(Name) \
  std::u16string& Name() {              \
    static std::u16string value;        \
    return value;                   \
  }
QYM_PROCESS_WIDE_TEXT(CommonDataDir)
QYM_PROCESS_WIDE_TEXT(UserDataDir)
QYM_PROCESS_WIDE_TEXT(DesktopDir)
QYM_PROCESS_WIDE_TEXT(DocumentsDir)
QYM_PROCESS_WIDE_TEXT(TempDir)
QYM_PROCESS_WIDE_TEXT(ProgramTempDir)
QYM_PROCESS_WIDE_TEXT(ListConjunction)
#undef QYM_PROCESS_WIDE_TEXT

int SplitTextW(std::u16string_view text, TWordsArW& words, std::u16string_view delims) { return Split(text, words, delims); }
int SplitText(std::string_view text, TWordsAr& words, std::string_view delims) { return Split(text, words, delims); }

// Going from the last "." to the first keeps the later parts padded already. "6.0.158" with width
// 3: the last dot goes, leaving "6.0158" with 3 digits after it, no padding; the first goes,
// leaving 4 digits after it, so two zeros are put in and "6000158" results.
int VersionToNumber(int width, std::u16string_view text) {
  std::u16string s(text);
  for (size_t i = s.size(); i-- > 0;) {
    if (s[i] != u'.') continue;
    s.erase(i, 1);
    const size_t after = s.size() - i;
    if (width > 0 && after % static_cast<size_t>(width) != 0)
      s.insert(i, static_cast<size_t>(width) - after % static_cast<size_t>(width), u'0');
  }
  // Up to 18 digits fit in an int64_t, so the sum below cannot overflow; the check against the int
  // range comes at the end.
  if (s.empty() || s.size() > 18) return 0;
  int64_t value = 0;
  size_t i = 0;
  const bool negative = s[0] == u'-';
  if (s[0] == u'-' || s[0] == u'+') i = 1;
  if (i == s.size()) return 0;
  for (; i < s.size(); ++i) {
    if (s[i] < u'0' || s[i] > u'9') return 0;
    value = value * 10 + (s[i] - u'0');
  }
  if (negative) value = -value;
  if (value > INT32_MAX || value < INT32_MIN) return 0;
  return static_cast<int>(value);
}

double StrToFloatAnySep(std::u16string_view text) { return StrToFloatAnySep(text, CurrentDecimalSeparator()); }

// With "." as separator, "1,5" fails the first try and gives 1.5 on the second. "1.234,5" fails
// both, as neither try accepts two kinds of separator, and gives 0. A result of 0 therefore does
// not tell a real zero from bad text.
double StrToFloatAnySep(std::u16string_view text, char16_t decimalSeparator) {
  double value = 0;
  if (TryTextToFloat(text, decimalSeparator, value)) return value;
  const char16_t other = decimalSeparator == u'.' ? u',' : u'.';
  if (TryTextToFloat(text, other, value)) return value;
  return 0;
}

// The division drops the fraction: 2 of 3 gives 66. 5 of 3 would be 166 and is held at 100.
int PercentOf(int64_t a, int64_t b) {
  if (b == 0) return 0;
  const int64_t p = a * 100 / b;
  return p < 0 ? 0 : p > 100 ? 100 : static_cast<int>(p);
}

// Meant for a bare name, not a path, because separators are replaced too: "a:b\c?.txt" becomes
// "a-b_c.txt".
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
  // Folders also give 0. The error_code forms are used so that a failed query does not throw.
  if (!std::filesystem::is_regular_file(path, ec)) return 0;
  const auto size = std::filesystem::file_size(path, ec);
  return ec ? 0 : static_cast<uint64_t>(size);
}

TDateTime GetFileDate(const std::u16string& name, int kind) {
  int64_t seconds = 0;
  std::tm tm{};
  // The order matters: FileTimeOf fills seconds before LocalTimeOf reads it, and an unknown kind
  // stops before the file is asked.
  if ((kind != 0 && kind != 1) || !FileTimeOf(name, kind, seconds) ||
      !LocalTimeOf(static_cast<std::time_t>(seconds), tm))
    return Now();
  // tm counts years from 1900 and months from 0, so 5 March 2024 arrives as 124, 2, 5.
  return EncodeDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
}

// Since the value is inverted at both ends, an earlier result can be passed as crc to go on with
// the next block: Crc32("b", Crc32("a")) equals Crc32("ab"). Empty input returns crc unchanged.
uint32_t Crc32(std::string_view bytes, uint32_t crc) {
  static const auto table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      // Eight steps, one for each bit of the index. Index 128 shifts down to 1 in seven steps, and
      // the eighth makes it EDB88320.
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  crc = ~crc;
  for (unsigned char b : bytes) crc = table[(b ^ crc) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

// 0 is also the checksum of an empty file, so check readFailed before using the result. The whole
// file is held in memory while it is summed.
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
  return Crc32(bytes);
}

bool IsZipFile(const std::u16string& name) {
  std::ifstream in(PathOf(name), std::ios::binary);
  if (!in) throw EInOutError("Cannot open file \"" + WideStringToUTF8(name) + "\".");
  char head[2] = {};
  in.read(head, 2);
  // A file shorter than two bytes is no zip archive, and no error either.
  return in.gcount() == 2 && head[0] == 'P' && head[1] == 'K';
}

void WriteTextFile(std::string_view data, const std::u16string& name) {
  // Binary mode keeps the line break as written; in text mode Windows would turn "\r\n" into
  // "\r\r\n".
  std::ofstream out(PathOf(name), std::ios::binary | std::ios::trunc);
  if (out) {
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
    out.write("\r\n", 2);
  }
  if (!out) throw EInOutError("Cannot write file \"" + WideStringToUTF8(name) + "\".");
}

std::string WindowsVersionName(unsigned platform, unsigned major, unsigned minor, unsigned build,
                               bool workstation) {
  if (platform == 1) {
    if (major == 4 && minor == 0) return "Windows 95";
    if (major == 4 && minor == 10) return "Windows 98";
    if (major == 4 && minor == 90) return "Windows ME";
    return "Unknown";
  }
  if (platform != 2) return "Unknown";
  if (major == 3 && minor == 51) return "Windows NT 3.51";
  if (major == 4 && minor == 0) return "Windows NT 4.0";
  if (major == 5 && minor == 0) return "Windows 2000";
  // Takes the remaining 5.x versions, so it must stay below the 5.0 test.
  if (major == 5) return "Windows XP or .NET server";
  if (major == 6) {
    switch (minor) {
      case 0: return workstation ? "Windows Vista" : "Windows Server 2008";
      case 1: return workstation ? "Windows 7" : "Windows Server 2008 R2";
      case 2: return workstation ? "Windows 8" : "Windows Server 2012";
      case 3: return workstation ? "Windows 8.1" : "Windows Server 2012 R2";
      default: return "Unknown";
    }
  }
  if (major == 10 && minor == 0) {
    // Windows 11 and the later servers still report 10.0: the build tells.
    if (workstation) return build >= 22000 ? "Windows 11" : "Windows 10";
    // Newest first, because a high build also passes the lower limits: 20348 has to stop at 2022
    // before it reaches the 2019 test.
    if (build >= 26100) return "Windows Server 2025";
    if (build >= 20348) return "Windows Server 2022";
    if (build >= 17763) return "Windows Server 2019";
    return "Windows Server 2016";
  }
  return "Unknown";
}

}  // namespace qym
