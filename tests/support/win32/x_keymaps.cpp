/*
 * Turns the text of a compiled X keymap into a table from keycode to symbols, and loads layouts
 * into the X server by running Unix commands. Loading the German layout takes three steps: load
 * it, read the server's keymap back as text, then search the parsed table for the symbols the
 * tests type. Problems travel as readable text in a string, and an empty string means success, so
 * a caller can pass the text on as its reason for a skip.
 */
#include "support/win32/x_keymaps.h"

#include <algorithm>
#include <cstdlib>
#include <initializer_list>

#include "support/win32/win32_support.h"

namespace qym::test {
namespace {

// The longest a Unix command line (compiling a keyboard layout) may take.
constexpr DWORD kUnixWait = 30000;

std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

}  // namespace

std::map<int, std::vector<std::string>> KeySymbols(std::string_view keymap) {
  // Names keep their angle brackets, as in "<AD01>", in both passes, so the lookup below matches
  // them as they stand. The transparent comparison finds a string_view without building a string
  // from it.
  std::map<std::string, int, std::less<>> codes;
  const size_t symbolsAt = keymap.find("xkb_symbols");
  const std::string_view keycodes = keymap.substr(0, symbolsAt);
  for (size_t at = keycodes.find('<'); at != std::string_view::npos; at = keycodes.find('<', at + 1)) {
    const size_t close = keycodes.find('>', at);
    if (close == std::string_view::npos) break;
    const std::string_view rest = keycodes.substr(close + 1);
    // An alias ("alias <AC12> = <BKSL>;") names no number.
    if (rest.substr(0, 3) != " = " || rest.size() < 4 || rest[3] < '0' || rest[3] > '9') continue;
    // In "<AD01> = 24;" the rest begins right after the bracket, so offset 3 is the "2", and atoi
    // stops at the semicolon.
    codes[std::string(keycodes.substr(at, close + 1 - at))] = std::atoi(rest.data() + 3);
  }
  std::map<int, std::vector<std::string>> keys;
  if (symbolsAt == std::string_view::npos) return keys;
  std::string_view symbols = keymap.substr(symbolsAt);
  symbols = symbols.substr(0, symbols.find("xkb_geometry"));
  for (size_t at = symbols.find("key <"); at != std::string_view::npos; at = symbols.find("key <", at + 1)) {
    const size_t nameEnd = symbols.find('>', at);
    const size_t blockEnd = symbols.find("};", at);
    if (nameEnd == std::string_view::npos || blockEnd == std::string_view::npos) break;
    // Offset 4 is the opening bracket of "key <AD01>", which gives the name in the form the first
    // pass stored.
    const auto code = codes.find(symbols.substr(at + 4, nameEnd + 1 - (at + 4)));
    std::string_view block = symbols.substr(nameEnd, blockEnd - nameEnd);
    // The label "symbols[Group1]" has brackets of its own. Its 15 characters are passed over
    // first, or the search below would take "Group1" for the list of symbols.
    if (const size_t named = block.find("symbols[Group1]"); named != std::string_view::npos)
      block = block.substr(named + 15);
    const size_t open = block.find('['), close = block.find(']', open);
    if (code == codes.end() || open == std::string_view::npos || close == std::string_view::npos) continue;
    std::vector<std::string>& levels = keys[code->second];
    std::string level;
    for (char c : block.substr(open + 1, close - open - 1)) {
      if (c == ',') {
        levels.push_back(level);
        level.clear();
      } else if (c != ' ' && c != '\t' && c != '\n' && c != '\r') {
        level += c;
      }
    }
    // The last symbol has no comma after it, so it is added here: "[ q, Q, at ]" gives three
    // levels, and an empty list gives one empty level.
    levels.push_back(level);
  }
  return keys;
}

std::string MissingGermanSymbols(std::string_view keymap) {
  const auto keys = KeySymbols(keymap);
  // Whether a key's first levels are these.
  const auto has = [&](std::initializer_list<std::string_view> levels) {
    // Compares from the first level on and ignores further levels, so {"odiaeresis"} asks for a
    // key that types it unshifted, whatever it types with Shift.
    return std::any_of(keys.begin(), keys.end(), [&](const auto& key) {
      return key.second.size() >= levels.size() && std::equal(levels.begin(), levels.end(), key.second.begin());
    });
  };
  std::string missing;
  const auto altGr = keys.find(kRightAltKeycode);
  if (altGr == keys.end() || altGr->second.empty() || altGr->second[0] != "ISO_Level3_Shift")
    missing += "keycode " + std::to_string(kRightAltKeycode) + " is " +
               (altGr == keys.end() || altGr->second.empty() ? std::string("no key") : altGr->second[0]) +
               ", not AltGr (ISO_Level3_Shift); ";
  if (!has({"q", "Q", "at"})) missing += "no key has @ on AltGr+Q; ";
  if (!has({"odiaeresis"})) missing += "no key types \u00F6; ";
  if (!has({"dead_acute"})) missing += "no acute dead key; ";
  if (!has({"numbersign", "apostrophe"})) missing += "no key types # unshifted; ";
  // Each problem ends in "; ", so the last two characters are cut.
  if (!missing.empty()) missing.resize(missing.size() - 2);
  return missing;
}

std::string LoadXLayout(const wchar_t* layout) {
  if (!HasUnixTool(L"setxkbmap") || !HasUnixTool(L"xkbcomp")) return "setxkbmap and xkbcomp are missing";
  const auto load = RunUnixCommand(std::wstring(L"setxkbmap -print ") + layout + L" | xkbcomp -w 0 - $DISPLAY",
                                   kUnixWait, WaitWithoutPumping);
  if (!load) return "loading the layout did not end";
  // xkbcomp loads a keymap whole or not at all.
  if (load->exitCode != 0)
    return "loading the layout ended with " + std::to_string(load->exitCode) + ": " + FirstLine(load->errors);
  return {};
}

std::string LoadGermanXLayout() {
  std::string problem = LoadXLayout(L"de");
  if (!problem.empty()) return problem;
  const auto keymap = RunUnixCommand(L"xkbcomp -w 0 -xkb $DISPLAY -", kUnixWait);
  if (!keymap) return "reading the X server's keymap did not end";
  if (keymap->exitCode != 0) return "its keymap cannot be read: " + FirstLine(keymap->errors);
  return MissingGermanSymbols(keymap->output);
}

}  // namespace qym::test
