/*
 * Reads a picture from a file or takes its bytes, and hands back either the bytes with their
 * extension or the reason for refusing them. Both entry points end in Check, which tests for
 * emptiness, then for size, then by loading the picture into a throwaway object. A .cut file with
 * a .pal file beside it goes through Check twice: first as it is, then as the bitmap built from
 * it.
 */
#include "editor/win32/picture_intake.h"

#include <windows.h>

#include <cwctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <vector>

#include "base/text_convert.h"
#include "controls/unicode/uni_forms.h"
#include "controls/unicode/uni_picture.h"
#include "store/phrases.h"

namespace qym {
namespace {

// The file's bytes; none when it cannot be read.
std::optional<std::string> ReadPictureFile(const std::wstring& path) {
  std::error_code error;
  // The overload with an error code does not throw, so a missing path or a folder simply gives no
  // bytes.
  if (!std::filesystem::is_regular_file(std::filesystem::path(path), error)) return std::nullopt;
  std::ifstream in(std::filesystem::path(path), std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return bytes;
}

std::wstring Lower(std::wstring text) {
  for (wchar_t& c : text) c = wchar_t(std::towlower(c));
  return text;
}

// A picture held as a device-independent bitmap, written as a bitmap file.
std::string BitmapFileOf(const TDibGraphic& dib) {
  const std::vector<uint8_t>& info = dib.InfoBytes();
  const std::vector<uint8_t>& bits = dib.Bits();
  BITMAPFILEHEADER file{};
  file.bfType = 0x4D42;
  // The pixels follow both headers: with 1064 info bytes they would start at 14 + 1064 = 1078.
  file.bfOffBits = DWORD(sizeof file + info.size());
  file.bfSize = DWORD(file.bfOffBits + bits.size());
  std::string bytes(reinterpret_cast<const char*>(&file), sizeof file);
  bytes.append(reinterpret_cast<const char*>(info.data()), info.size());
  bytes.append(reinterpret_cast<const char*>(bits.data()), bits.size());
  return bytes;
}

// The phrase file takes the picture, and it loads; `load` loads it.
template <class Load>
TPictureIntake Check(std::string bytes, const std::wstring& extension, Load load) {
  TPictureIntake intake;
  if (bytes.empty()) {
    intake.error = L"The picture file is empty.";
    return intake;
  }
  const std::string reason = TQymPhrase::TooLargeToStore(u"", u"", u"", &bytes, nullptr);
  if (!reason.empty()) {
    intake.error = L"This picture is too large to be kept in a phrase file (" + ToW(UTF8ToWideString(reason)) + L").";
    return intake;
  }
  try {
    TUniPicture probe;
    load(probe);
    intake.bytes = std::move(bytes);
    intake.extension = extension;
    return intake;
  } catch (const std::exception& e) {
    intake.error = ToW(UTF8ToWideString(e.what()));
    // Taken() goes by an empty error, so an exception without a text must still leave one here.
    if (intake.error.empty()) intake.error = L"The picture could not be read.";
    return intake;
  }
}

}  // namespace

TPictureIntake TakeInPictureFile(const std::wstring& path) {
  const std::optional<std::string> bytes = ReadPictureFile(path);
  if (!bytes) return {{}, {}, L"The picture file \"" + path + L"\" could not be read."};
  const std::wstring extension = std::filesystem::path(path).extension().wstring();
  std::filesystem::path palette = std::filesystem::path(path);
  palette.replace_extension(L".pal");
  std::error_code error;
  if (Lower(extension) == L".cut" && std::filesystem::is_regular_file(palette, error)) {
    // Read with its palette, the picture comes in as a bitmap of its colours.
    TUniPicture picture;
    // The lambda ignores Check's own probe, which is gone when Check returns, and loads `picture`,
    // whose graphic is needed below. It loads by path because the bytes alone do not lead to the
    // palette.
    const TPictureIntake read = Check(*bytes, extension, [&](TUniPicture&) { picture.LoadFromFile(path); });
    const auto* dib = dynamic_cast<const TDibGraphic*>(picture.Graphic());
    if (!read.Taken() || !dib) return read;
    const std::string bitmap = BitmapFileOf(*dib);
    return Check(bitmap, L".bmp", [&](TUniPicture& probe) { probe.LoadFromBytes(bitmap, L".bmp"); });
  }
  return Check(*bytes, extension, [&](TUniPicture& probe) { probe.LoadFromBytes(*bytes, extension); });
}

TPictureIntake TakeInPictureBytes(std::string bytes, const std::wstring& extension) {
  // The argument is moved into Check, so the loader needs a copy of its own.
  const std::string copy = bytes;
  return Check(std::move(bytes), extension, [&](TUniPicture& probe) { probe.LoadFromBytes(copy, extension); });
}

}  // namespace qym
