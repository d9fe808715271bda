// The parts of the file stream both builds share.
#include <filesystem>
#include <system_error>

#include "zip/za_file_stream.h"

namespace qym::zip::file_stream_detail {

std::string FailureMessage(bool creating, WideStringView fileName, int code) {
  std::error_code ec;
  // Relative names are shown as full paths, so the message tells which folder was tried. The file
  // need not exist for that; when no absolute path can be made, the name stands as given.
  std::filesystem::path expanded =
      std::filesystem::absolute(std::filesystem::path(WideString(fileName)), ec);
  const WideString shown = ec ? WideString(fileName) : WideString(expanded.u16string());
  return std::string(creating ? "Cannot create file \"" : "Cannot open file \"") +
         WideStringToUTF8(shown) + "\". " + WideStringToUTF8(SystemErrorText(code));
}

}  // namespace qym::zip::file_stream_detail
