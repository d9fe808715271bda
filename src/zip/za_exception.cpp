/*
 * Turns the component's numeric error codes into exceptions with readable messages. A code is
 * looked up in one table to get a text index, and the index selects the text in another; the text
 * is then filled with any arguments and wrapped with the component name and the code. The
 * exception keeps both numbers, the UTF-16 message, and a UTF-8 copy in its base class.
 */
#include "zip/za_exception.h"

#include <array>
#include <utility>

namespace qym::zip {
namespace {

// A text's position is its index, used by kCodes, so new texts belong at the end; one put in the
// middle would shift those after it. Two literals without a comma between them form one text.
constexpr std::array<const char*, kZATextCount> kTexts = {
    "Unknown error",
    "Index out of bounds",
    "Invalid compression mode. Mode must be in [0-9] range",
    "Unexpected nil pointer",
    "Invalid size or check sum of file or unsupported compression format",
    "File name is blank. Specify appropriate file name",
    "File \"%s\" not found",
    "Archive is not open",
    "SFXStub property is not specified",
    "Cannot create file \"%s\"",
    "Cannot create directory \"%s\"",
    "Internal error. Update is not started",
    "Cannot open file \"%s\"",
    "Cannot proceed when update is not ended. Preceding EndUpdate call is required.",
    "Cannot delete file \"%s\"",
    "In-memory archive can be created only",
    "File is open in read-only mode",
    "Invalid compressed size, rfs.size = %d, count = %d",
    "Invalid archive file.",
    "Cannot create output file. Probably file is locked by another process. FileName = '%s'.",
    "Archive is open. You should close it beore performing this operation.",
    "Unable to create directory",
    "Cannot find Zip64 directory end record",
    "Cannot compress file '%s'. Zip64 mode is not enabled",
    "Cannot open archive file. Opening aborted or invalid file",
    "Write to stream error",
    "Cannot place SFX stub on volume. Volume size limit is too small",
    "Archive is damaged. Open failed",
    "MakeSFX is not allowed for splitted or spanned archives. Set SFXStub before archive creation "
    "instead of MakeSFX",
    "Archive already has SFX stub",
    "Multi-volume archive is not allowed for custom stream",
    "Multi-spanned archive is not allowed for modification. Use BeginUpdate/EndUpdate methods to "
    "add files several times",
    "Deflate64 compression method is not supported",
    "MakeSFX error",
    "Hashed list of file names is invalid",
    "Cannot delete folder \"%s\"",
    "File name is too long: \r\n\"%s\"",
    "Multiple transactions are not supported for multi-volume archives",
};

// Several codes may share a text, as 1 to 4 share index 1, so only the code identifies an error
// exactly.
struct CodeEntry {
  int code;
  int textIndex;
};

// One entry per code 0 to 62, in code order.
constexpr std::array<CodeEntry, kZACodeCount> kCodes = {{
    {0, 0},   {1, 1},   {2, 1},   {3, 1},   {4, 1},   {5, 2},   {6, 3},   {7, 1},   {8, 4},
    {9, 5},   {10, 5},  {11, 6},  {12, 6},  {13, 7},  {14, 7},  {15, 6},  {16, 1},  {17, 8},
    {18, 6},  {19, 9},  {20, 10}, {21, 1},  {22, 11}, {23, 9},  {24, 1},  {25, 11}, {26, 13},
    {27, 14}, {28, 15}, {29, 5},  {30, 6},  {31, 6},  {32, 16}, {33, 12}, {34, 17}, {35, 18},
    {36, 19}, {37, 20}, {38, 6},  {39, 21}, {40, 22}, {41, 23}, {42, 6},  {43, 23}, {44, 24},
    {45, 24}, {46, 25}, {47, 26}, {48, 27}, {49, 28}, {50, 29}, {51, 30}, {52, 31}, {53, 6},
    {54, 6},  {55, 32}, {56, 33}, {57, 27}, {58, 34}, {59, 34}, {60, 35}, {61, 36}, {62, 37},
}};

// "%5d" with every blank turned into "0".
std::string FiveDigits(int code) {
  // 61 becomes "   61" and then "00061"; numbers of five or more digits stay as they are.
  std::string s = std::to_string(code);
  if (s.size() < 5) s.insert(0, 5 - s.size(), ' ');
  for (char& c : s)
    if (c == ' ') c = '0';
  return s;
}

// For code 61 and component "Zip" the result is "Zip: ", the text, and " - Native error: 00061".
// The number is the component's own code, not one from the system.
std::u16string Compose(int code, const std::u16string& text, std::u16string_view componentName) {
  std::u16string message;
  if (!componentName.empty()) {
    message.assign(componentName);
    message += u": ";
  }
  message += text;
  message += Widen(" - Native error: " + FiveDigits(code));
  return message;
}

}  // namespace

// Null for an index outside the table, so callers must check before using the text.
const char* ZAErrorText(int textIndex) {
  return textIndex >= 0 && textIndex < kZATextCount ? kTexts[textIndex] : nullptr;
}

// An unknown code gives 0, "Unknown error", so the constructors can index kTexts with the result
// unchecked.
int ZATextIndexOfCode(int code) {
  for (const CodeEntry& e : kCodes)
    if (e.code == code) return e.textIndex;
  return 0;
}

// Arguments are used up in order, and the argument's own type decides how it is written, not the
// letter after "%". A placeholder with no argument left vanishes, spare arguments are ignored, and
// any other "%" is copied.
std::u16string ZAFormat(std::string_view text, std::initializer_list<ZAFormatArg> args) {
  std::u16string out;
  auto next = args.begin();
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 1 < text.size() && (text[i + 1] == 's' || text[i + 1] == 'd')) {
      if (next != args.end()) {
        if (const auto* s = std::get_if<std::u16string>(&*next))
          out += *s;
        else
          out += Widen(std::to_string(std::get<int64_t>(*next)));
        ++next;
      }
      ++i;
      continue;
    }
    // Widens byte by byte, so the text itself must be ASCII; names in other scripts come in
    // through the arguments.
    out += static_cast<char16_t>(static_cast<unsigned char>(text[i]));
  }
  return out;
}

// The base class is initialised first, so it reads `message` before the move into message_ empties
// it.
EZAException::EZAException(Composed, int code, std::u16string message)
    : qym::Error(WideStringToUTF8(message)), TextIndex(ZATextIndexOfCode(code)), Code(code),
      message_(std::move(message)) {}

// Uses the text as it stands, placeholders included; the constructor with `args` fills them in.
EZAException::EZAException(int code, std::u16string_view componentName)
    : EZAException(Composed{}, code, Compose(code, Widen(kTexts[ZATextIndexOfCode(code)]), componentName)) {}

EZAException::EZAException(int code, std::u16string_view componentName,
                           std::initializer_list<ZAFormatArg> args)
    : EZAException(Composed{}, code, Compose(code, ZAFormat(kTexts[ZATextIndexOfCode(code)], args), componentName)) {}

}  // namespace qym::zip
