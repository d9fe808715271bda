// Any bytes as an AutoHotkey script to import: decoded as a text file is,
// its hotstrings read as the import reads them. Each hotstring stands on
// a line of the script, later than the one before; its abbreviation is
// one line, its options hold no colon, and its text has its line breaks
// as CR LF only; the description made of the text is at most the length
// asked, without control characters or blanks at its ends; together the
// texts stay within the script's room. The escapes and keys of any
// text resolve with the same line breaks.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/string_list.h"
#include "editor/autohotkey_script.h"
#include "editor/phrase_import.h"

namespace {

// Line breaks are CR LF pairs only.
bool CrLfOnly(std::u16string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'\r' && (i + 1 == text.size() || text[i + 1] != u'\n')) return false;
    if (text[i] == u'\n' && (i == 0 || text[i - 1] != u'\r')) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace qym;
  const std::u16string script = DecodeTextFileBytes(std::string_view(reinterpret_cast<const char*>(data), size));
  size_t lines = 0;
  for (size_t i = 0; i < script.size(); ++i)
    if (script[i] == u'\n' || (script[i] == u'\r' && (i + 1 == script.size() || script[i + 1] != u'\n'))) ++lines;
  if (!script.empty() && script.back() != u'\n' && script.back() != u'\r') ++lines;

  size_t lineCalls = 0;
  std::vector<TAhkHotstring> hotstrings;
  try {
    hotstrings = ParseAutoHotkeyScript(script, [&] { ++lineCalls; });
  } catch (const Error&) {
    // Too much text for one script.
    return 0;
  }
  size_t typed = 0;
  for (const TAhkHotstring& h : hotstrings) typed += h.Text.size();
  if (typed > AhkScriptTextRoom(script.size())) __builtin_trap();
  if (lineCalls < lines) __builtin_trap();
  int previousLine = 0;
  for (const TAhkHotstring& h : hotstrings) {
    if (h.Line <= previousLine || size_t(h.Line) > lines) __builtin_trap();
    previousLine = h.Line;
    if (h.Abbreviation.empty() || h.Abbreviation.find_first_of(u"\r\n") != std::u16string::npos) __builtin_trap();
    if (h.Options.find(u':') != std::u16string::npos) __builtin_trap();
    if (ParseAhkOptions(h.Options).Execute) __builtin_trap();
    if (!CrLfOnly(h.Text)) __builtin_trap();
    const std::u16string description = DescriptionOfText(h.Text, 96);
    if (description.size() > 96) __builtin_trap();
    for (char16_t c : description)
      if (c < u' ') __builtin_trap();
    if (!description.empty() && (description.front() == u' ' || description.back() == u' ')) __builtin_trap();
  }
  if (!CrLfOnly(ResolveAhkEscapes(script))) __builtin_trap();
  if (!CrLfOnly(ResolveAhkSendKeys(ResolveAhkEscapes(script)))) __builtin_trap();
  return 0;
}
