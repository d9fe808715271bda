/*
 * Answers the macro engine's questions about keyboards from fixed tables and turns its output
 * calls into log lines that a test can compare. Each of the two layouts starts from the keys they
 * share, then adds or overwrites its own; the finished table is built once and handed out by
 * reference. The host applies the same text conversions before it counts and logs an output, so
 * the log shows the converted text. Played keys go through the real keyboard output into the
 * recording input, and are logged from there.
 */
#include "support/macro_fakes.h"

#include "macros/key_by_key_paste.h"
#include "macros/key_names.h"
#include "macros/macro_syntax.h"
#include "base/wide_case.h"

namespace qym::macros::test {

namespace {

// Shift states in the high byte of a VkKeyScan answer, where 1 is Shift, 2 Ctrl and 4 Alt; the low
// byte is the virtual key. Ctrl+Alt (2 + 4) is how AltGr characters are given.
constexpr int16_t kShift = 0x100, kCtrlAlt = 0x600;

// Scan codes of the letter keys in the US positions.
const std::map<char16_t, uint16_t> kLetterScans = {
    {u'Q', 0x10}, {u'W', 0x11}, {u'E', 0x12}, {u'R', 0x13}, {u'T', 0x14}, {u'Y', 0x15}, {u'U', 0x16},
    {u'I', 0x17}, {u'O', 0x18}, {u'P', 0x19}, {u'A', 0x1E}, {u'S', 0x1F}, {u'D', 0x20}, {u'F', 0x21},
    {u'G', 0x22}, {u'H', 0x23}, {u'J', 0x24}, {u'K', 0x25}, {u'L', 0x26}, {u'Z', 0x2C}, {u'X', 0x2D},
    {u'C', 0x2E}, {u'V', 0x2F}, {u'B', 0x30}, {u'N', 0x31}, {u'M', 0x32}};

// Fills in what both layouts share, so it has to run before a layout's own entries, which may
// overwrite these. A letter's virtual key is its capital's code: 'a' gives 0x41 and 'A' gives
// 0x141.
void AddCommon(TFakeLayout& l) {
  for (char16_t c = u'a'; c <= u'z'; ++c) {
    const auto vk = static_cast<int16_t>(c - 32);
    l.keys[c] = vk;
    l.keys[static_cast<char16_t>(c - 32)] = static_cast<int16_t>(kShift | vk);
  }
  for (char16_t d = u'0'; d <= u'9'; ++d) l.keys[d] = static_cast<int16_t>(d);
  l.keys[u' '] = 0x20;
  l.keys[u'\b'] = 0x08;
  l.keys[u'\t'] = 0x09;
  l.keys[u'\r'] = 0x0D;
  l.keys[u'\n'] = 0x20D;   // Ctrl+Enter
  l.keys[0x03] = 0x243;    // Ctrl+C
  l.keys[0x1B] = 0x1B;
  for (auto [letter, scan] : kLetterScans) l.scans[letter] = scan;
  // The digit row runs from 0x02 for '1' to 0x0A for '9'; '0' comes after '9' on the keyboard, so
  // it is set apart.
  for (uint16_t d = 1; d <= 9; ++d) l.scans[static_cast<uint16_t>(u'0' + d)] = static_cast<uint16_t>(0x01 + d);
  l.scans[u'0'] = 0x0B;
  // The general Shift, Ctrl and Alt keys share scan codes with their left-hand forms (0x10 and
  // 0xA0 both have 0x2A). A high byte of 0xE0 marks an extended key.
  const std::pair<uint16_t, uint16_t> fixed[] = {
      {0x08, 0x0E},   {0x09, 0x0F},   {0x0D, 0x1C},   {0x10, 0x2A},   {0x11, 0x1D},   {0x12, 0x38},
      {0x14, 0x3A},   {0x1B, 0x01},   {0x20, 0x39},   {0x25, 0xE04B}, {0x5B, 0xE05B}, {0x5C, 0xE05C},
      {0xA0, 0x2A},   {0xA1, 0x36},   {0xA2, 0x1D},   {0xA3, 0xE01D}, {0xA4, 0x38},   {0xA5, 0xE038}};
  for (auto [vk, scan] : fixed) l.scans[vk] = scan;
}

TFakeLayout MakeUS() {
  TFakeLayout l;
  l.handle_ = 0x04090409;
  AddCommon(l);
  // The index is the digit that carries the character with Shift: '!' at 1 becomes 0x131.
  const char16_t shiftedDigits[] = u")!@#$%^&*(";
  for (int d = 0; d < 10; ++d) l.keys[shiftedDigits[d]] = static_cast<int16_t>(kShift | (u'0' + d));
  const std::pair<char16_t, int16_t> oem[] = {
      {u';', 0xBA}, {u':', 0x1BA}, {u'=', 0xBB}, {u'+', 0x1BB}, {u',', 0xBC}, {u'<', 0x1BC},
      {u'-', 0xBD}, {u'_', 0x1BD}, {u'.', 0xBE}, {u'>', 0x1BE}, {u'/', 0xBF}, {u'?', 0x1BF},
      {u'`', 0xC0}, {u'~', 0x1C0}, {u'[', 0xDB}, {u'{', 0x1DB}, {u'\\', 0xDC}, {u'|', 0x1DC},
      {u']', 0xDD}, {u'}', 0x1DD}, {u'\'', 0xDE}, {u'"', 0x1DE}};
  for (auto [c, k] : oem) l.keys[c] = k;
  const std::pair<uint16_t, uint16_t> oemScans[] = {{0xBA, 0x27}, {0xBB, 0x0D}, {0xBC, 0x33}, {0xBD, 0x0C},
                                                     {0xBE, 0x34}, {0xBF, 0x35}, {0xC0, 0x29}, {0xDB, 0x1A},
                                                     {0xDC, 0x2B}, {0xDD, 0x1B}, {0xDE, 0x28}};
  for (auto [vk, scan] : oemScans) l.scans[vk] = scan;
  return l;
}

TFakeLayout MakeGerman() {
  TFakeLayout l;
  l.handle_ = 0x04070407;
  AddCommon(l);
  // Y and Z change places.
  l.scans[u'Y'] = 0x2C;
  // Only the scan codes differ from the US table: 'z' still answers 0x5A, but that key now sits at
  // 0x15.
  l.scans[u'Z'] = 0x15;
  const char16_t shiftedDigits[] = u"=!\"\u00A7$%&/()";
  for (int d = 0; d < 10; ++d) l.keys[shiftedDigits[d]] = static_cast<int16_t>(kShift | (u'0' + d));
  // The AltGr characters combine both bytes: '@' is 0x600 | 0x51 = 0x651. A character without an
  // entry, such as '^', makes VkKeyScan answer -1.
  const std::pair<char16_t, int16_t> keys[] = {
      {u'@', kCtrlAlt | 'Q'},      {u'\u20AC', kCtrlAlt | 'E'}, {u'{', kCtrlAlt | '7'},   {u'[', kCtrlAlt | '8'},
      {u']', kCtrlAlt | '9'},      {u'}', kCtrlAlt | '0'},      {u'\\', kCtrlAlt | 0xDB}, {u'~', kCtrlAlt | 0xBB},
      {u'|', kCtrlAlt | 0xE2},     {u'\u00DF', 0xDB},           {u'?', 0x1DB},            {u'\u00FC', 0xBA},
      {u'\u00DC', 0x1BA},          {u'+', 0xBB},                {u'*', 0x1BB},            {u'\u00F6', 0xC0},
      {u'\u00D6', 0x1C0},          {u'\u00E4', 0xDE},           {u'\u00C4', 0x1DE},       {u'#', 0xBF},
      {u'\'', 0x1BF},              {u',', 0xBC},                {u';', 0x1BC},            {u'.', 0xBE},
      {u':', 0x1BE},               {u'-', 0xBD},                {u'_', 0x1BD},            {u'<', 0xE2},
      {u'>', 0x1E2},               {u'\u00B0', 0x1DC}};
  for (auto [c, k] : keys) l.keys[c] = k;
  const std::pair<uint16_t, uint16_t> oemScans[] = {{0xBA, 0x1A}, {0xBB, 0x1B}, {0xBF, 0x2B}, {0xC0, 0x27},
                                                     {0xDE, 0x28}, {0xDB, 0x0C}, {0xDC, 0x29}, {0xDD, 0x0D},
                                                     {0xBC, 0x33}, {0xBD, 0x35}, {0xBE, 0x34}, {0xE2, 0x56}};
  for (auto [vk, scan] : oemScans) l.scans[vk] = scan;
  return l;
}

}  // namespace

// Built on the first call and kept until the program ends, so pointers to it, as in
// TFakeWindows::layouts, stay valid.
const TFakeLayout& TFakeLayout::US() {
  static const TFakeLayout layout = MakeUS();
  return layout;
}

const TFakeLayout& TFakeLayout::German() {
  static const TFakeLayout layout = MakeGerman();
  return layout;
}

int16_t TFakeLayout::VkKeyScan(char16_t c) const {
  auto it = keys.find(c);
  return it == keys.end() ? int16_t(-1) : it->second;
}

uint16_t TFakeLayout::VirtualKeyToScanCode(uint16_t vk) const {
  auto it = scans.find(vk);
  return it == scans.end() ? 0 : it->second;
}

// Searches in rising order of virtual keys, so the lowest wins when several share a scan code:
// 0x2A gives 0x10, not 0xA0.
uint16_t TFakeLayout::ScanCodeToVirtualKey(uint16_t scan) const {
  for (auto [vk, s] : scans)
    if (s == scan) return vk;
  return 0;
}

// A window without an entry gets the US layout. The caller owns a copy, so changing it does not
// touch the shared table.
std::unique_ptr<IKeyboardLayout> TFakeWindows::WindowKeyboardLayout(WindowHandle wnd) {
  auto it = layouts.find(wnd);
  const TFakeLayout& l = it == layouts.end() ? TFakeLayout::US() : *it->second;
  return std::make_unique<TFakeLayout>(l);
}

// Keeps a reference, so the state must outlive the host.
TFakeHost::TFakeHost(TMacroState& s) : state(s) {}

// The count is taken after the escapes are resolved, in UTF-16 units, and so can differ from the
// length of the given text.
void TFakeHost::ClipboardPaste(const std::u16string& text, bool upperCase) {
  const std::u16string shown = UnescapeMacroText(upperCase ? WideUpperCase(text) : text);
  state.CountOutput(static_cast<int32_t>(shown.size()));
  Record("paste:" + Narrow(shown));
}

void TFakeHost::KeyByKeyPaste(const std::u16string& text, bool upperCase) {
  const std::u16string typed = KeyByKeyString(text, {}, {}, upperCase);
  state.CountOutput(static_cast<int32_t>(typed.size()));
  Record("type:" + Narrow(typed));
}

void TFakeHost::PlaySimKeys(const SimRec& rec) {
  // The input keeps the events of earlier calls too; remembering the size lets the log line hold
  // only the keys of this call.
  const size_t before = input.events.size();
  keyboard.PlaySimKeys(rec, TFakeLayout::US(), [] { return false; }, [this] { return cancel; });
  TKeyEvents played(input.events.begin() + static_cast<ptrdiff_t>(before), input.events.end());
  Record("keys:" + DescribeKeyEvents(played));
}

bool TFakeHost::ExecutePhrase(IMacroItem& item, bool capitalizeFirst, bool upperCase, const std::u16string& ending,
                              const std::u16string& leading) {
  // Recorded before the engine is looked at, so the line appears even when no engine is set and
  // the call fails.
  Record("phrase");
  if (!engine) return false;
  std::u16string ignored;
  engine->ExecuteMacroText(0, item.PlainText(true), phraseMode, nullptr, {}, capitalizeFirst, upperCase, ending,
                           leading, false, ignored);
  return true;
}

bool TFakeHost::ExecuteFormMacros(std::u16string& text, std::vector<std::u16string>& values) {
  Record("form");
  // Without a form step the text and values stay as they are and the macro goes on.
  return formStep ? formStep(text, values) : true;
}

std::vector<std::string> TFakeHost::Outputs() const {
  std::vector<std::string> out;
  // A match at position 0 means the line starts with the prefix, so a dialog whose message
  // contains "paste:" is left out.
  for (const auto& line : log)
    if (line.rfind("paste:", 0) == 0 || line.rfind("type:", 0) == 0 || line.rfind("keys:", 0) == 0 ||
        line.rfind("image:", 0) == 0)
      out.push_back(line);
  return out;
}

}  // namespace qym::macros::test
