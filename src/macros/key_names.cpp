/*
 * Maps key names to set-1 scan codes and fills one `SimRec` from the text of a key macro.
 * `ParseSimKey` cuts the key name off, has `LookupKeyName` find its code and takes characters and
 * count from the rest. The tables are constant; the lookup map is built from them once, on first
 * use.
 */
#include "macros/key_names.h"

#include <unordered_map>
#include <vector>

#include "macros/macro_syntax.h"
#include "base/wide_case.h"
#include "base/wide_strings.h"

namespace qym::macros {

namespace {

// clang-format off
const TKeyName kKeyNames[kKeyNameCount] = {
  {u"CTRL", 0x1D},     {u"ALT", 0x38},       {u"SHIFT", 0x36},    {u"BKSP", 0x0E},
  {u"TAB", 0x0F},      {u"BREAK", 0x00},     {u"DEL", 0xE053},    {u"LEFT", 0xE04B},
  {u"RIGHT", 0xE04D},  {u"UP", 0xE048},      {u"DOWN", 0xE050},   {u"ENTER", 0x1C},
  {u"ESC", 0x01},      {u"STANDBY", 0xE05F}, {u"NUMPAD0", 0x52},  {u"NUMPAD1", 0x4F},
  {u"NUMPAD2", 0x50},  {u"NUMPAD3", 0x51},   {u"NUMPAD4", 0x4B},  {u"NUMPAD5", 0x4C},
  {u"NUMPAD6", 0x4D},  {u"NUMPAD7", 0x47},   {u"NUMPAD8", 0x48},  {u"NUMPAD9", 0x49},
  {u"MULTIPLY", 0x37}, {u"ADD", 0x4E},       {u"SEPARATOR", 0x00}, {u"SUBTRACT", 0x4A},
  {u"DECIMAL", 0x53},  {u"DIVIDE", 0xE035},  {u"F1", 0x3B},       {u"F2", 0x3C},
  {u"F3", 0x3D},       {u"F4", 0x3E},        {u"F5", 0x3F},       {u"F6", 0x40},
  {u"F7", 0x41},       {u"F8", 0x42},        {u"F9", 0x43},       {u"F10", 0x44},
  {u"F11", 0x57},      {u"F12", 0x58},       {u"F13", 0x64},      {u"F14", 0x65},
  {u"F15", 0x66},      {u"F16", 0x67},       {u"INS", 0xE052},    {u"HOME", 0xE047},
  {u"END", 0xE04F},    {u"PGDN", 0xE051},    {u"PGUP", 0xE049},   {u"PRTSC", 0x54},
  {u"SCROLLLOCK", 0x46}, {u"NUMLOCK", 0x45}, {u"CAPSLOCK", 0x3A}, {u"LWIN", 0xE05B},
  {u"RWIN", 0xE05C},   {u"SPACE", 0x39},     {u"NONE", 0x00},
};

// Digits, the printable ASCII punctuation and seven more characters.
constexpr char16_t kCapsNeutral[] =
    u"0123456789~`!@#$%^&*()-_=+{}[];:\"'<>,.?/|\\\u00A4\u00B0\u00A7\u00E7\u00A8\u00A3\u00DF";
// clang-format on
static_assert(sizeof(kCapsNeutral) / sizeof(char16_t) - 1 == 49);

}  // namespace

// The index is not checked: it must lie in 0 to `kKeyNameCount` - 1, that is 0 to 58.
const TKeyName& KeyNameTable(int index) { return kKeyNames[index]; }

std::optional<uint16_t> LookupKeyName(std::u16string_view name) {
  // The longest name, SCROLLLOCK, has ten characters, so a longer one cannot match and is turned
  // away before it is upper-cased.
  if (name.empty() || name.size() > 10) return std::nullopt;
  static const std::unordered_map<std::u16string, uint16_t> codes = [] {
    std::unordered_map<std::u16string, uint16_t> map;
    for (const auto& k : kKeyNames) map.emplace(k.Name, k.ScanCode);
    return map;
  }();
  const auto hit = codes.find(WideUpperCase(name));
  if (hit == codes.end()) return std::nullopt;
  // A name listed with code 0, such as BREAK or NONE, counts as found and gives 0, not an empty
  // result.
  return hit->second;
}

bool IsCapsNeutralChar(char16_t c) { return std::u16string_view(kCapsNeutral).find(c) != npos; }

// Each step takes the link out of a record before that record is deleted, so every nested
// destructor finds its own `Next` empty.
SimRec::~SimRec() {
  // Unlink the chain first so that a long chain is not freed by recursion.
  std::unique_ptr<SimRec> next = std::move(Next);
  while (next) next = std::move(next->Next);
}

// "F5 -count 3" gives `Key` 0x3F, no characters and `Count` 3. An unknown name leaves `Key` at 0,
// and a count that is no whole number becomes 1.
void ParseSimKey(std::u16string_view text, SimRec& rec) {
  rec.Key = 0;
  rec.Count = 1;
  rec.Chars.clear();
  const size_t blank = text.find(u' ');
  const std::u16string_view name = blank == npos ? text : text.substr(0, blank);
  const std::u16string_view rest = blank == npos ? std::u16string_view() : text.substr(blank + 1);
  if (auto code = LookupKeyName(name)) rec.Key = *code;
  const TOptionScan options(rest, {u"-chars", u"-count"});
  if (options.Has(0)) rec.Chars = options.Value(0);
  if (options.Has(1)) {
    const auto count = ParseWholeNumber(options.Value(1));
    rec.Count = count ? *count : 1;
    // Only the upper end is cut; with zero or a negative count the loop in `PlayRec` runs no
    // times.
    if (rec.Count > kMaxKeyCount) rec.Count = kMaxKeyCount;
  }
}

void FreeSimRec(std::unique_ptr<SimRec>& rec) { rec.reset(); }

}  // namespace qym::macros
