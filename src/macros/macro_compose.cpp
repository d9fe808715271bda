/*
 * Translates between the fields of a macro dialog and the text of a macro, in both directions.
 * `ComposeMacroParams` builds the parameters from the fields, escaping each value against the
 * option words of its macro, and `MacroTextOf` wraps them into a complete macro. In the other
 * direction `FindMacroAt` finds the macro around the caret and `ReadMacroFields` splits its
 * parameters back into fields. Both directions first put complete nested macros aside with `Mask`
 * and bring them back with `Unmask`. They also share the option word lists and preset tables,
 * whose order matters because fields and options are kept as row numbers.
 */
#include "macros/macro_compose.h"

#include <algorithm>

#include "base/code_pages.h"
#include "base/wide_case.h"
#include "base/wide_strings.h"
#include "macros/insert_macros.h"
#include "macros/macro_syntax.h"
#include "macros/macro_table.h"
#include "macros/standard_macros.h"

namespace qym::macros {

namespace {

// The option words each handler scans for, as it writes them.
const std::vector<std::u16string_view> kInputWords = {u"-head", u"-def", u"-single"};
// The order must match the enum in the `mdCalendar` case of `ReadMacroFields`, which tells the
// options apart by their index here.
const std::vector<std::u16string_view> kCalendarWords = {u" -head", u" -manual", u" -def", u" -s",
                                                         u" -w",    u" -d",      u" -f"};
// `ReadMacroFields` picks the values by position, so -defaultno is 6 and -defaultcancel is 7. A
// new word belongs at the end, or the indexes there must change with it.
const std::vector<std::u16string_view> kMsgBoxWords = {u"-head", u"-text",   u"-yes",       u"-no",
                                                       u"-ok",   u"-cancel", u"-defaultno", u"-defaultcancel"};
const std::vector<std::u16string_view> kSetVarWords = {u"-var", u"-value", u"-inc"};
const std::vector<std::u16string_view> kSetPhraseWords = {u"-folder", u"-description", u"-content", u"-autotext"};
const std::vector<std::u16string_view> kExplodeWords = {u"-delim ", u"-folder "};
const std::vector<std::u16string_view> kInsertWords = {u" -random", u" -inherit", u" -html"};
const std::vector<std::u16string_view> kMailWords = {u"-to",   u"-cc",     u"-bcc",  u"-subject",
                                                     u"-body", u"-attach", u"-html", u"-send"};
// Used only for escaping; `ReadSimKey` and `ParseSimKey` scan with their own copies of these two
// words.
const std::vector<std::u16string_view> kKeyWords = {u"-chars", u"-count"};
const std::vector<std::u16string_view> kSubstrWords = {u"-from", u"-count"};
const std::vector<std::u16string_view> kReplaceWords = {u" -oldtext", u" -newtext"};
const std::vector<std::u16string_view> kPosWords = {u"-substr "};
// The comparison sign is listed like an option, so that "==" inside a value is escaped and does
// not split the condition when it is read back.
const std::vector<std::u16string_view> kCondWords = {u"-if", u"-then", u"-else", u"=="};
const std::vector<std::u16string_view> kPasteWords = {u"-pastespeed", u"-method"};
// Shared by all five form dialogs. A value is thus escaped against words its own dialog does not
// write, and the positions, up to 12 for -link, are used by `ReadMacroFields`.
const std::vector<std::u16string_view> kFormWords = {u"-text",   u"-def",    u"-vals",     u"-items",    u"-width",
                                                     u"-height", u"-required", u"-single", u"-hidden",   u"-readonly",
                                                     u"-maxchars", u"-hint", u"-link"};

// Complete macros inside a value stand for themselves: they are put aside
// behind one private-use character each while the value is escaped or
// read, so that nothing inside them is touched.
constexpr char16_t kMaskBase = 0xE000;
// 0xE000 + 0x1800 = 0xF800, so the placeholders end at 0xF7FF, inside the private use area that
// runs to 0xF8FF. Macros beyond this number stay in the text as they are.
constexpr size_t kMaskLimit = 0x1800;

// `Macros[i]` belongs to the placeholder `kMaskBase` + i. A masked text can only be restored with
// the `TMasked` it came from.
struct TMasked {
  std::u16string Text;
  std::vector<std::u16string> Macros;
};

// Replaces each outermost complete macro by one character; macros nested in it travel along inside
// the stored text. An escaped "{#" and one without a closing brace remain ordinary text.
TMasked Mask(std::u16string_view text) {
  TMasked m;
  m.Text.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    if (text[i] == u'{' && i + 1 < text.size() && text[i + 1] == u'#' && !IsEscapedAt(text, i) &&
        m.Macros.size() < kMaskLimit) {
      const size_t close = FindClosingTag(text, i);
      if (close != npos) {
        m.Text += char16_t(kMaskBase + m.Macros.size());
        m.Macros.emplace_back(text.substr(i, close - i + 1));
        i = close + 1;
        continue;
      }
    }
    m.Text += text[i++];
  }
  return m;
}

std::u16string Unmask(std::u16string_view text, const TMasked& m) {
  std::u16string out;
  out.reserve(text.size());
  for (char16_t c : text) {
    if (c >= kMaskBase && size_t(c - kMaskBase) < m.Macros.size())
      out += m.Macros[c - kMaskBase];
    else
      out += c;
  }
  return out;
}

// Only the text is lower-cased, so the words in the lists must be written in lower case: "-HEAD"
// in a macro matches "-head".
bool WordAt(std::u16string_view text, size_t p, std::u16string_view word) {
  if (p + word.size() > text.size()) return false;
  for (size_t k = 0; k < word.size(); ++k)
    if (WideCharLower(text[p + k]) != word[k]) return false;
  return true;
}

// A value read out of masked text: its escapes gone, its macros back.
std::u16string Read(std::u16string_view value, const TMasked& m) { return Unmask(UnescapeMacroText(value), m); }

std::u16string Esc(std::u16string_view value, const std::vector<std::u16string_view>& words) {
  return EscapeMacroValue(value, words);
}

// Empty parts are skipped, so an option left out does not leave a double blank behind.
std::u16string Join(std::initializer_list<std::u16string> parts) {
  std::u16string out;
  for (const std::u16string& p : parts) {
    if (p.empty()) continue;
    if (!out.empty()) out += u' ';
    out += p;
  }
  return out;
}

// An empty value drops the name too: "-hint" with no text gives an empty string, which `Join` then
// passes over.
std::u16string Option(std::u16string_view name, const std::u16string& value) {
  return value.empty() ? std::u16string() : std::u16string(name) + u' ' + value;
}

std::u16string Flag(std::u16string_view name, bool on) { return on ? std::u16string(name) : std::u16string(); }

std::u16string Decimal(int64_t n) {
  std::string s = std::to_string(n);
  return std::u16string(s.begin(), s.end());
}

std::u16string Head(std::u16string_view text, size_t count) {
  if (text.size() <= count) return std::u16string(text);
  // A surrogate pair is not cut in two.
  if (count > 0 && text[count - 1] >= 0xD800 && text[count - 1] < 0xDC00) --count;
  return std::u16string(text.substr(0, count));
}

std::vector<std::u16string> Lines(std::u16string_view text) {
  std::vector<std::u16string> lines;
  size_t start = 0;
  // Runs one step past the last character so that the last line is stored as well. An empty text
  // gives one empty line, and "a\r\nb" gives "a" and "b".
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == u'\n') {
      size_t end = i;
      if (end > start && text[end - 1] == u'\r') --end;
      lines.emplace_back(text.substr(start, end - start));
      start = i + 1;
    }
  }
  return lines;
}

// The memo's lines joined by "|": lines before the first non-empty line
// dropped, empty lines after it kept as empty pieces.
std::u16string JoinValues(std::u16string_view memo) {
  // The lines empty, "Red", empty, "Blue" become "Red||Blue".
  const std::vector<std::u16string> lines = Lines(memo);
  std::u16string out;
  bool started = false;
  for (const std::u16string& line : lines) {
    if (!started && line.empty()) continue;
    if (started) out += u'|';
    started = true;
    out += line;
  }
  return out;
}

std::u16string ValuesToLines(std::u16string_view joined) {
  std::u16string out(joined);
  // Steps over the two characters just put in; "Red||Blue" becomes "Red", an empty line and
  // "Blue".
  for (size_t p = 0; (p = out.find(u'|', p)) != npos; p += 2) out.replace(p, 1, u"\r\n");
  return out;
}

// The shown names of the modifier rows as chains of key names.
std::vector<std::u16string> ModifierChain(std::u16string_view format) {
  std::vector<std::u16string> chain;
  std::u16string word;
  for (char16_t c : format) {
    // Only capitals are collected, which keeps the "s" of "%s" out: "CTRL {#ALT %s}" gives CTRL,
    // ALT.
    if (c >= u'A' && c <= u'Z') {
      word += c;
    } else if (!word.empty()) {
      chain.push_back(std::move(word));
      // A moved-from string has no definite content, so it is cleared before the next name is
      // gathered.
      word.clear();
    }
  }
  if (!word.empty()) chain.push_back(std::move(word));
  return chain;
}

bool IsModifierName(std::u16string_view name) {
  const std::u16string upper = WideUpperCase(name);
  return upper == u"CTRL" || upper == u"SHIFT" || upper == u"ALT" || upper == u"LWIN";
}

// Characters win over a chosen key. Key row 2, modifier row 4 and count 3 give "CTRL {#ALT {#F2
// -count 3}}": the key becomes a macro of its own, put in place of "%s". Without a modifier the
// result is just "F2 -count 3".
std::u16string ComposeSimKey(const TMacroFields& f) {
  const std::u16string& chars = f.Text(mfChars);
  const int key = chars.empty() ? f.Number(mfKey, 0) : 0;
  // An empty field has to become -1, since 0 is a real row, CTRL.
  const int modifier = f.Text(mfModifier).empty() ? -1 : f.Number(mfModifier, -1);
  const int32_t count = f.Number(mfCount, 1);
  const std::u16string countText = count >= 2 ? u" -count " + Decimal(count) : std::u16string();
  const auto& names = SimKeyNames();
  const bool hasKey = key >= 1 && size_t(key) < names.size();
  const auto& formats = SimKeyModifierFormats();
  if (modifier < 0 || size_t(modifier) >= formats.size())
    return hasKey ? std::u16string(names[size_t(key)]) + countText : std::u16string();
  std::u16string format(formats[size_t(modifier)]);
  std::u16string inner;
  if (hasKey) {
    inner = u"{#" + std::u16string(names[size_t(key)]) + countText + u"}";
  } else if (!chars.empty()) {
    // The count goes with the characters, inside the innermost modifier.
    inner = u" -chars " + Esc(chars, kKeyWords) + countText;
  } else {
    // With neither key nor characters the modifiers stand alone: "CTRL {#ALT %s}" becomes "CTRL
    // {#ALT}", and the count is dropped.
    for (size_t p; (p = format.find(u" %s")) != npos;) format.erase(p, 3);
    return format;
  }
  const size_t p = format.find(u"%s");
  return format.replace(p, 2, inner);
}

// Walks from the outer modifier inwards, collecting names in `chain` until it meets a key or
// characters. "CTRL {#ALT {#F2 -count 3}}" takes three rounds and gives chain CTRL, ALT, key row 2
// and count 3.
TMacroFields ReadSimKey(std::u16string_view params) {
  TMacroFields f;
  std::vector<std::u16string> chain;
  std::u16string cur(params);
  f.SetNumber(mfCount, 1);
  // At most eight levels are followed; the longest chain in `SimKeyModifierFormats` has three
  // modifiers and a key.
  for (int depth = 0; depth < 8; ++depth) {
    const size_t blank = cur.find(u' ');
    const std::u16string name = cur.substr(0, blank);
    const std::u16string rest = blank == npos ? std::u16string() : cur.substr(blank + 1);
    const TOptionScan options(rest, {u"-chars", u"-count"});
    if (options.Has(1)) f.SetNumber(mfCount, ParseWholeNumber(options.Value(1)).value_or(1));
    if (IsModifierName(name)) {
      chain.push_back(WideUpperCase(name));
      const std::u16string_view trimmed = WideTrim(rest);
      // The rest counts as a nested key only if its brace closes at the very end; then the three
      // characters "{#" and "}" are taken off.
      if (trimmed.size() >= 3 && trimmed.substr(0, 2) == u"{#" && trimmed.back() == u'}' &&
          FindClosingTag(trimmed, 0) == trimmed.size() - 1) {
        cur = std::u16string(trimmed.substr(2, trimmed.size() - 3));
        continue;
      }
      if (options.Has(0)) f.Set(mfChars, ReadMacroValue(options.Value(0)));
      break;
    }
    const auto& names = SimKeyNames();
    // Starts at 1 because row 0 is the empty name. An unknown name leaves `mfKey` unset.
    for (size_t k = 1; k < names.size(); ++k)
      if (WideUpperCase(name) == names[k]) f.SetNumber(mfKey, int64_t(k));
    break;
  }
  if (!chain.empty()) {
    const auto& formats = SimKeyModifierFormats();
    // The names must agree in number and order, so the row is set only for a chain nested the way
    // the table writes it.
    for (size_t row = 0; row < formats.size(); ++row)
      if (ModifierChain(formats[row]) == chain) f.SetNumber(mfModifier, int64_t(row));
  }
  return f;
}

// The plain dialog writes neither -attach nor -send, and -html is written for `mdMailOutlook`
// alone, even if those fields are filled.
std::u16string ComposeMail(TMacroDialog dialog, const TMacroFields& f) {
  const bool extended = dialog != mdMail;
  auto esc = [](const std::u16string& v) { return Esc(v, kMailWords); };
  std::u16string out = Option(u"-to", esc(f.Text(mfTo)));
  auto more = [&](std::u16string_view name, const std::u16string& value) {
    if (!value.empty()) out += u" " + std::u16string(name) + u" " + esc(value);
  };
  more(u"-cc", f.Text(mfCc));
  more(u"-bcc", f.Text(mfBcc));
  more(u"-subject", f.Text(mfSubject));
  if (extended) more(u"-attach", f.Text(mfAttach));
  more(u"-body", f.Text(mfBody));
  if (dialog == mdMailOutlook && f.Checked(mfHtml)) out += u" -html";
  if (extended && f.Checked(mfSend)) out += u" -send";
  return out;
}

// Choice 1 has a single button, kept in `mfButton2` and written as -cancel. The default button
// therefore counts differently: 1 is -defaultcancel there but -defaultno in the other choice,
// where 2 is -defaultcancel.
std::u16string ComposeMsgBox(const TMacroFields& f) {
  auto esc = [](const std::u16string& v) { return Esc(v, kMsgBoxWords); };
  const int def = f.Number(mfDefaultButton, 0);
  if (f.Number(mfChoice, 0) == 1)
    return Join({Option(u"-head", esc(f.Text(mfHead))), Option(u"-text", esc(f.Text(mfMessage))),
                 Option(u"-cancel", esc(f.Text(mfButton2))), Flag(u"-defaultcancel", def == 1)});
  return Join({Option(u"-head", esc(f.Text(mfHead))), Option(u"-text", esc(f.Text(mfMessage))),
               Option(u"-yes", esc(f.Text(mfButton1))), Option(u"-no", esc(f.Text(mfButton2))),
               Option(u"-cancel", esc(f.Text(mfButton3))),
               def == 1 ? std::u16string(u"-defaultno") : Flag(u"-defaultcancel", def == 2)});
}

std::u16string ComposeCalendar(const TMacroFields& f) {
  auto esc = [](const std::u16string& v) { return Esc(v, kCalendarWords); };
  const auto& presets = CalendarPresets();
  int preset = f.Number(mfPreset, 0);
  // An unknown row falls back to the first preset, so an -f option is always written.
  if (preset < 0 || size_t(preset) >= presets.size()) preset = 0;
  std::u16string out = u"-f " + std::u16string(presets[size_t(preset)]);
  const int choice = f.Number(mfChoice, 0);
  // An empty unit becomes -1 instead of row 0, and the shift is then left out rather than written
  // in a unit nobody chose.
  const int unit = f.Text(mfUnit).empty() ? -1 : f.Number(mfUnit, -1);
  if (choice == 2)
    out += u" -def " + esc(f.Text(mfFixed));
  else if (choice == 1 && unit >= 0 && unit < 3)
    out += u" -s " + Decimal(f.Number(mfShift, 0)) + kCalendarUnits[unit];
  if (!f.Text(mfHead).empty()) out += u" -head " + esc(Head(f.Text(mfHead), 256));
  if (f.Checked(mfManual)) out += u" -manual";
  return out;
}

// Each dialog writes only its own options; a field that it has no option for is ignored.
std::u16string ComposeForm(TMacroDialog dialog, const TMacroFields& f) {
  auto esc = [](const std::u16string& v) { return Esc(v, kFormWords); };
  // Cut before escaping, so the limit of 64 or 256 applies to the text as entered and an escape is
  // not separated from its character.
  const std::u16string text = Option(u"-text", esc(Head(f.Text(mfText), dialog == mdForm ? 64 : 256)));
  switch (dialog) {
    case mdForm: {
      // A width below 250 is not written at all, and neither is an empty field, which reads as 0.
      const int32_t width = f.Number(mfWidth, 0);
      return Join({text, width >= 250 ? u"-width " + Decimal(width) : std::u16string()});
    }
    case mdFormText:
      return Join({text, Option(u"-link", esc(f.Text(mfLink))), Option(u"-hint", esc(f.Text(mfHint)))});
    case mdFormEdit:
      return Join({text, Option(u"-hint", esc(f.Text(mfHint))), Option(u"-def", esc(f.Text(mfDefault))),
                   Flag(u"-single", f.Checked(mfSingle)), Flag(u"-required", f.Checked(mfRequired))});
    case mdFormCheck: {
      const std::u16string& on = f.Text(mfChecked);
      const std::u16string& off = f.Text(mfUnchecked);
      std::u16string vals;
      // The bar is written only when there is an unchecked value: "yes" and "no" give "yes|no",
      // "yes" alone stays "yes", and "no" as the unchecked value alone gives "|no".
      if (!on.empty() || !off.empty()) vals = u"-vals " + esc(off.empty() ? on : on + u"|" + off);
      return Join({text, Option(u"-hint", esc(f.Text(mfHint))), vals, Flag(u"-def True", f.Checked(mfDefault))});
    }
    case mdFormCombo:
      return Join({text, Option(u"-hint", esc(f.Text(mfHint))), Option(u"-items", esc(JoinValues(f.Text(mfValues)))),
                   Option(u"-def", esc(f.Text(mfDefault))), Flag(u"-required", f.Checked(mfRequired))});
    default:
      return {};
  }
}

}  // namespace

// ---------------------------------------------------------------- escapes

std::u16string EscapeMacroValue(std::u16string_view value, const std::vector<std::u16string_view>& optionWords) {
  // Masking comes first, so the braces and options of complete macros inside the value keep
  // working and only the text around them is escaped.
  const TMasked m = Mask(value);
  const std::u16string& t = m.Text;
  std::u16string out;
  out.reserve(t.size() + 8);
  for (size_t i = 0; i < t.size(); ++i) {
    // A closing brace would end the macro early and "{#" would open a new one; a "{" without "#"
    // needs no escape.
    bool escape = t[i] == u'}' || (t[i] == u'{' && i + 1 < t.size() && t[i + 1] == u'#');
    for (size_t w = 0; !escape && w < optionWords.size(); ++w) {
      // The escape goes `OptionStart` characters into the word, not necessarily before its first
      // one. The scan in `ReadMacroFields` looks for it at that same place. Testing `i >= start`
      // first keeps the subtraction from wrapping around.
      const size_t start = OptionStart(optionWords[w]);
      escape = i >= start && WordAt(t, i - start, optionWords[w]);
    }
    if (escape) out += kEscape;
    out += t[i];
  }
  return Unmask(out, m);
}

std::u16string ReadMacroValue(std::u16string_view value) {
  // Only the text outside complete macros loses its escapes; the macros return unchanged.
  const TMasked m = Mask(value);
  return Read(m.Text, m);
}

std::u16string MacroTextOf(int row, std::u16string_view params) {
  if (row < 0 || row >= kMacroCount) return {};
  const std::u16string keyword(MacroTable(row).Keyword);
  std::u16string text = u"{#" + keyword;
  // A row without a keyword gets no blank either: the parameters "F5" then give "{#F5}".
  if (!keyword.empty()) text += u' ';
  text += params;
  // A backslash at the end would help escape the closing brace; the
  // handlers trim the blank that keeps them apart.
  if (!text.empty() && text.back() == u'\\') text += u' ';
  return text + u"}";
}

std::u16string MacroOfValue(int row, std::u16string_view value) {
  static const std::vector<std::u16string_view> kNone;
  // Only `mrInsert` has option words to guard against here; for the other rows just the braces are
  // escaped.
  return MacroTextOf(row, EscapeMacroValue(value, row == mrInsert ? kInsertWords : kNone));
}

// ---------------------------------------------------------------- dialogs

TMacroDialog MacroDialogOf(int row, int mailMode, bool mailClientInstalled) {
  // The cases are row numbers of `MacroTable` and must move with its rows. A row not listed gives
  // `mdNone`, which `FindMacroAt` passes over.
  switch (row) {
    case 0: return mdInput;
    case 2: return mdAsc;
    case 3: return mdRnd;
    case 4: return mdCalc;
    case 5: return mdLdap;
    // Mode 2 without an installed mail client falls back to the plain `mdMail`, not to
    // `mdMailMapi`.
    case 6: return mailMode == 2 && mailClientInstalled ? mdMailOutlook : mailMode == 1 ? mdMailMapi : mdMail;
    case 7: return mdClipboard;
    case 10: return mdInsert;
    case 11: return mdDateTime;
    case 14: return mdCalendar;
    case 15: return mdMsgBox;
    case 16: return mdSetVar;
    case 17: return mdSetPhrase;
    case 18: return mdRun;
    case 19: case 27: case 28: return mdOpen;
    case 20: return mdFolder;
    case 21: return mdUrl;
    case 22: return mdEnv;
    case 23: return mdFocus;
    case 24: return mdSleep;
    case 26: return mdPasteOptions;
    case 29: case 31: case 32: case 33: case 36: case 37: case 38: case 39: return mdText;
    case 30: return mdSubstr;
    case 34: return mdReplace;
    case 35: return mdPos;
    case 40: return mdSimKey;
    case 41: return mdForm;
    case 42: return mdFormText;
    case 44: return mdFormEdit;
    case 45: return mdFormCheck;
    case 47: return mdFormCombo;
    case 48: return mdLayout;
    case 51: return mdCond;
    case 52: return mdExplode;
    default: return mdNone;
  }
}

int32_t TMacroFields::Number(TMacroField field, int32_t otherwise) const {
  // Empty text and text that is no whole number both give `otherwise`; callers that must tell an
  // empty field from a number look at `Text` first.
  return ParseWholeNumber(WideTrim(values_[field])).value_or(otherwise);
}

TMacroFields& TMacroFields::SetNumber(TMacroField field, int64_t value) { return Set(field, Decimal(value)); }

const std::vector<std::u16string_view>& DateTimePresets() {
  static const std::vector<std::u16string_view> k = {u"c",      u"ddddd", u"dddddd", u"dd. mmmm yyyy",
                                                     u"dd. mmmm", u"dd.mm.", u"yyyy", u"mmmm",
                                                     u"dddd",   u"t",     u"tt"};
  return k;
}

const std::vector<std::u16string_view>& CalendarPresets() {
  // The rows differ from those of `DateTimePresets`: "ddddd" is row 0 here and row 1 there, so a
  // row number is valid only for its own list.
  static const std::vector<std::u16string_view> k = {u"ddddd", u"dddddd", u"dd. mmmm yyyy", u"dd. mmmm",
                                                     u"dd.mm.", u"yyyy",   u"mmmm",          u"dddd"};
  return k;
}

int32_t DateTimeShiftLimit(int unitRow) {
  // Each limit is 100 years in another unit: 100 * 12 = 1200 months, 100 * 365 = 36500 days, * 24
  // = 876000 hours, * 60 = 52560000 minutes. The rows must keep the order of `kDateTimeUnits`.
  static constexpr int32_t kLimits[] = {52560000, 876000, 36500, 1200, 100};
  return unitRow >= 0 && unitRow < 5 ? kLimits[unitRow] : kLimits[0];
}

// Rows out of range fall back to row 0, and a shift of 0 is not written. Preset row 6 with no
// shift and output type 1 gives "-f yyyy -d".
std::u16string BuildDateTimeFormat(int presetRow, int32_t shift, int unitRow, int outputType) {
  const auto& presets = DateTimePresets();
  if (presetRow < 0 || size_t(presetRow) >= presets.size()) presetRow = 0;
  if (unitRow < 0 || unitRow >= 5) unitRow = 0;
  std::u16string text = u"-f " + std::u16string(presets[size_t(presetRow)]);
  if (shift != 0) text += u" -s " + Decimal(shift) + kDateTimeUnits[unitRow];
  if (outputType == 1) text += u" -d";
  if (outputType == 2) text += u" -w";
  return text;
}

const std::vector<std::u16string_view>& SimKeyNames() {
  // Row 0 stands for no key. The names must be in capitals, because `ReadSimKey` and `FindMacroAt`
  // upper-case the macro's text before comparing.
  static const std::vector<std::u16string_view> k = {
      u"",     u"F1",   u"F2",   u"F3",   u"F4",    u"F5",   u"F6",    u"F7",    u"F8",      u"F9",
      u"F10",  u"F11",  u"F12",  u"F13",  u"F14",   u"F15",  u"F16",   u"INS",   u"HOME",    u"END",
      u"PGDN", u"PGUP", u"BKSP", u"TAB",  u"BREAK", u"DEL",  u"LEFT",  u"RIGHT", u"UP",      u"DOWN",
      u"ENTER", u"ESC", u"STANDBY", u"PRTSC", u"SPACE"};
  return k;
}

const std::vector<std::u16string_view>& SimKeyModifierFormats() {
  // Each row needs exactly one "%s", which `ComposeSimKey` replaces, and no capitals other than
  // the key names, since `ModifierChain` would take them for keys.
  static const std::vector<std::u16string_view> k = {
      u"CTRL %s",          u"SHIFT %s",         u"ALT %s",           u"LWIN %s",
      u"CTRL {#ALT %s}",   u"CTRL {#SHIFT %s}", u"CTRL {#LWIN %s}",  u"ALT {#SHIFT %s}",
      u"ALT {#LWIN %s}",   u"LWIN {#SHIFT %s}", u"CTRL {#ALT {#SHIFT %s}}", u"CTRL {#ALT {#LWIN %s}}",
      u"CTRL {#SHIFT {#LWIN %s}}"};
  return k;
}

std::u16string EnvironmentReference(std::u16string_view name) {
  std::u16string text(WideTrim(name));
  if (text.empty() || text.front() != u'%') text.insert(0, 1, u'%');
  // The length test keeps a lone opening "%" from passing as the closing one. "PATH" and "%PATH"
  // both become "%PATH%", which itself stays as it is.
  if (text.size() < 2 || text.back() != u'%') text += u'%';
  return text;
}

std::u16string UrlOfAddress(std::u16string_view address) {
  std::u16string text(WideTrim(address));
  // The lower-case copy serves only the tests; the address itself keeps its capitals.
  const std::u16string lower = WideLowerCase(text);
  // An address that names its own scheme keeps it ("https://", "ftp://",
  // "mailto:"); every other gets "http://".
  const size_t colon = lower.find(u':');
  bool scheme = colon != npos && colon > 0;
  for (size_t i = 0; scheme && i < colon; ++i)
    scheme = (lower[i] >= u'a' && lower[i] <= u'z') || (i > 0 && ((lower[i] >= u'0' && lower[i] <= u'9') ||
                                                                  lower[i] == u'+' || lower[i] == u'-' || lower[i] == u'.'));
  scheme = scheme && (lower.compare(colon, 3, u"://") == 0 || lower.compare(0, colon + 1, u"mailto:") == 0);
  if (!scheme) text.insert(0, u"http://");
  return text;
}

std::u16string ComposeMacroParams(TMacroDialog dialog, const TMacroFields& f, const TComposeContext& context) {
  auto whole = [](const std::u16string& v) { return Esc(v, {}); };
  switch (dialog) {
    case mdNone:
      return {};
    case mdInput:
      // With only a heading the macro takes its short form, the bare text without -head;
      // `ReadMacroFields` accepts both forms.
      if (!f.Checked(mfSingle) && f.Text(mfDefault).empty()) return Esc(f.Text(mfHead), kInputWords);
      return Join({Option(u"-head", Esc(f.Text(mfHead), kInputWords)),
                   Option(u"-def", Esc(f.Text(mfDefault), kInputWords)), Flag(u"-single", f.Checked(mfSingle))});
    case mdAsc: {
      const std::u16string& text = f.Text(mfText);
      if (text.empty()) return {};
      // A surrogate pair is handed over whole, since half of one cannot be converted.
      const size_t length = text.size() > 1 && text[0] >= 0xD800 && text[0] < 0xDC00 ? 2 : 1;
      const std::string bytes = WideToCodePage(text.substr(0, length), context.CodePage);
      // Only the first byte counts. The cast keeps it positive: byte 0xE4 is written as 228, not
      // as -28 where `char` is signed.
      return bytes.empty() ? std::u16string() : Decimal(static_cast<unsigned char>(bytes[0]));
    }
    case mdRnd:
    case mdSleep:
      return Decimal(f.Number(mfNumber, 1));
    case mdCalc:
    case mdLdap:
    case mdText:
    case mdFocus:
    case mdOpen:
    case mdLayout:
      return whole(f.Text(mfText));
    case mdDateTime:
      return whole(f.Text(mfFormat));
    case mdEnv:
      return whole(EnvironmentReference(f.Text(mfText)));
    case mdUrl:
      return whole(UrlOfAddress(f.Text(mfText)));
    case mdClipboard:
      return f.Number(mfChoice, 0) == 1 ? u"-paste" : u"-copy";
    case mdCalendar:
      return ComposeCalendar(f);
    case mdPasteOptions: {
      const int method = f.Number(mfChoice, 0);
      const int32_t delay = f.Number(mfNumber, 0);
      // Defaults are not written: no delay and method 0 give empty parameters.
      return Join({delay > 0 ? u"-pastespeed " + Decimal(delay) : std::u16string(),
                   method == 1 ? u"-method kbk" : method == 2 ? u"-method cb" : u""});
    }
    case mdInsert:
      return Esc(f.Text(mfAutotext), kInsertWords) + (f.Checked(mfHtml) ? u" -html" : u"") +
             (f.Checked(mfRandom) ? u" -random" : u"");
    case mdMsgBox:
      return ComposeMsgBox(f);
    case mdSetVar:
      // The name of the variable is kept in `mfAutotext`, and empty numbers are written as 0.
      return u"-var " + Esc(f.Text(mfAutotext), kSetVarWords) + u" -value " + Decimal(f.Number(mfNumber, 0)) +
             u" -inc " + Decimal(f.Number(mfIncrement, 0));
    case mdSetPhrase: {
      auto esc = [](const std::u16string& v) { return Esc(v, kSetPhraseWords); };
      return Join({Option(u"-description", esc(f.Text(mfDescription))), Option(u"-content", esc(f.Text(mfContent))),
                   Option(u"-autotext", esc(f.Text(mfAutotext))), Option(u"-folder", esc(f.Text(mfFolder)))});
    }
    case mdExplode: {
      auto esc = [](const std::u16string& v) { return Esc(v, kExplodeWords); };
      return Join({esc(f.Text(mfText)), Option(u"-delim", esc(f.Text(mfDelimiters))),
                   Option(u"-folder", esc(f.Text(mfFolder)))});
    }
    case mdRun: {
      // Without a path there is nothing to run, so parameters and directory are dropped as well.
      if (f.Text(mfPath).empty()) return {};
      auto quoted = [&](const std::u16string& v) { return u"\"" + whole(v) + u"\""; };
      std::u16string out = quoted(f.Text(mfPath));
      if (!f.Text(mfParams).empty()) out += u" " + quoted(f.Text(mfParams));
      // A folder as the browse button gives it ends in a backslash, which
      // would keep its closing quote from closing: "\." names the same
      // folder.
      std::u16string directory = f.Text(mfDirectory);
      if (!directory.empty() && directory.back() == u'\\') directory += u'.';
      if (!directory.empty()) out += u" " + quoted(directory);
      return out;
    }
    case mdFolder:
      return f.Checked(mfSelect) ? u"/select, \"" + whole(f.Text(mfPath)) + u"\"" : whole(f.Text(mfPath));
    case mdMail:
    case mdMailMapi:
    case mdMailOutlook:
      return ComposeMail(dialog, f);
    case mdSimKey:
      return ComposeSimKey(f);
    case mdSubstr:
      // An empty field becomes 1 for both numbers, so -from and -count are always written.
      return Esc(f.Text(mfText), kSubstrWords) + u" -from " + Decimal(f.Number(mfFrom, 1)) + u" -count " +
             Decimal(f.Number(mfCount, 1));
    case mdReplace:
      return Esc(f.Text(mfText), kReplaceWords) + u" -oldtext " + Esc(f.Text(mfOld), kReplaceWords) + u" -newtext " +
             Esc(f.Text(mfNew), kReplaceWords);
    case mdPos:
      return Esc(f.Text(mfText), kPosWords) + u" -substr " + Esc(f.Text(mfSearch), kPosWords);
    case mdCond: {
      auto esc = [](const std::u16string& v) { return Esc(v, kCondWords); };
      std::u16string out = u"-if " + esc(f.Text(mfIf)) + u" == " + esc(f.Text(mfEquals)) + u" -then " + esc(f.Text(mfThen));
      // An empty else branch is left out, whereas the other three parts are written even when
      // empty.
      if (!f.Text(mfElse).empty()) out += u" -else " + esc(f.Text(mfElse));
      return out;
    }
    case mdForm:
    case mdFormText:
    case mdFormEdit:
    case mdFormCheck:
    case mdFormCombo:
      return ComposeForm(dialog, f);
  }
  return {};
}

// ---------------------------------------------------------------- reading back

TMacroFields ReadMacroFields(TMacroDialog dialog, std::u16string_view params, const TComposeContext& context) {
  TMacroFields f;
  // The parameters are masked once for all cases, so an option word inside a nested macro is not
  // taken for one of this macro. `read` then unescapes a piece and restores its macros.
  const TMasked m = Mask(params);
  const std::u16string& t = m.Text;
  auto read = [&](std::u16string_view v) { return Read(v, m); };
  // Works from the end backwards: each option takes all that follows it and is then cut off. In
  // "-head A -def B", -def at 8 takes the text from 8 + 4 + 1 = 13, "B"; what is left, "-head A ",
  // gives "A". If an option occurs twice, the first occurrence wins, as it is read last.
  auto scan = [&](const std::vector<std::u16string_view>& words, bool trim = true) {
    std::vector<std::optional<std::u16string>> values(words.size());
    std::u16string s = t;
    // The scan of the handlers, with the words of this macro.
    for (size_t p = s.size(); p-- > 0;)
      for (size_t w = 0; w < words.size(); ++w)
        if (WordAt(s, p, words[w]) && !IsEscapedAt(s, p + OptionStart(words[w]))) {
          const size_t v = p + words[w].size() + 1;
          std::u16string value = v < s.size() ? UnescapeOptionText(std::u16string_view(s).substr(v)) : u"";
          values[w] = trim ? std::u16string(WideTrim(value)) : value;
          s.resize(p);
          break;
        }
    // What stands before the first option goes one past the last word, and it is not trimmed,
    // unlike the option values.
    values.push_back(UnescapeOptionText(s));  // the free text last
    return values;
  };
  // A missing option reads as empty text. For flags the `optional` itself is tested, because a
  // flag is present without having a value.
  auto value = [&](const std::optional<std::u16string>& v) { return v ? read(*v) : std::u16string(); };
  switch (dialog) {
    case mdNone:
      break;
    case mdInput: {
      const auto v = scan(kInputWords);
      if (v[0] || v[1] || v[2]) {
        f.Set(mfHead, value(v[0])).Set(mfDefault, value(v[1])).Check(mfSingle, bool(v[2]));
      } else {
        f.Set(mfHead, read(WideTrim(*v[3])));
      }
      break;
    }
    case mdAsc:
      if (const auto code = ParseWholeNumber(WideTrim(t))) {
        // Brings every number into 0 to 255, also a negative one: 300 gives 44 and -1 gives 255.
        const char byte = char(((*code % 256) + 256) % 256);
        f.Set(mfText, CodePageToWide(std::string_view(&byte, 1), context.CodePage));
      }
      break;
    case mdRnd:
    case mdSleep:
      f.Set(mfNumber, std::u16string(WideTrim(t)));
      break;
    case mdCalc:
    case mdLdap:
    case mdText:
    case mdFocus:
    case mdOpen:
    case mdLayout:
    case mdEnv:
    case mdUrl:
      // For `mdEnv` and `mdUrl` the percent signs and the scheme stay in the field. Composing
      // again does not double them, because `EnvironmentReference` and `UrlOfAddress` leave them
      // alone where they are present.
      f.Set(mfText, read(t));
      break;
    case mdDateTime:
      f.Set(mfFormat, read(t));
      break;
    case mdClipboard:
      // Everything except exactly "-paste" reads as copying, including empty parameters.
      f.SetNumber(mfChoice, WideTrim(t) == u"-paste" ? 1 : 0);
      break;
    case mdCalendar: {
      enum { kHead, kManual, kDef, kShift, kWeek, kDay, kFormat };
      std::u16string s = t;
      // The calendar words begin with a blank, so one is put in front for the first option, such
      // as the "-f" that `ComposeCalendar` starts with.
      if (s.empty() || s[0] != u' ') s.insert(0, 1, u' ');
      f.SetNumber(mfChoice, 0);
      for (const TFound& found : ScanDateOptions(s, kCalendarWords, false)) {
        switch (found.Word) {
          case kHead: f.Set(mfHead, read(found.Value)); break;
          case kManual: f.Check(mfManual); break;
          case kDef: f.SetNumber(mfChoice, 2).Set(mfFixed, read(found.Value)); break;
          case kShift:
            if (!found.Value.empty()) {
              const std::u16string_view unit = std::u16string_view(kCalendarUnits);
              // The last character of the value is the unit, in either case, and the rest is the
              // number. An unknown unit leaves `mfUnit` unset, and `ComposeCalendar` then writes
              // no shift.
              const size_t row = unit.find(WideCharUpper(found.Value.back()));
              f.SetNumber(mfChoice, 1).SetNumber(mfShift, ParseWholeNumber(found.Value.substr(0, found.Value.size() - 1)).value_or(0));
              if (row != npos) f.SetNumber(mfUnit, int64_t(row));
            }
            break;
          case kFormat: {
            const auto& presets = CalendarPresets();
            for (size_t row = 0; row < presets.size(); ++row)
              if (found.Value == presets[row]) f.SetNumber(mfPreset, int64_t(row));
            break;
          }
          default: break;
        }
      }
      break;
    }
    case mdPasteOptions: {
      const auto v = scan(kPasteWords);
      f.Set(mfNumber, v[0] ? *v[0] : u"0");
      f.SetNumber(mfChoice, v[1] == u"kbk" ? 1 : v[1] == u"cb" ? 2 : 0);
      break;
    }
    case mdInsert: {
      std::u16string s = t;
      // Removes the last occurrence of the flag and reports whether there was one, so that the
      // text left in `s` after both calls is the autotext.
      auto take = [&](std::u16string_view word) {
        const size_t p = s.rfind(word);
        if (p == npos) return false;
        s.erase(p, word.size());
        return true;
      };
      f.Check(mfRandom, take(u" -random"));
      f.Check(mfHtml, take(u" -html"));
      f.Set(mfAutotext, read(UnescapeOptionText(s)));
      break;
    }
    case mdMsgBox: {
      const auto v = scan(kMsgBoxWords);
      f.Set(mfHead, value(v[0])).Set(mfMessage, value(v[1]));
      // The single button form is recognized by -cancel or -defaultcancel without -yes and -no.
      // With no button word at all it is choice 0.
      if (v[2] || v[3] || !(v[5] || v[7])) {
        f.SetNumber(mfChoice, 0).Set(mfButton1, value(v[2])).Set(mfButton2, value(v[3])).Set(mfButton3, value(v[5]));
        f.SetNumber(mfDefaultButton, v[6] ? 1 : v[7] ? 2 : 0);
      } else {
        f.SetNumber(mfChoice, 1).Set(mfButton2, value(v[5])).SetNumber(mfDefaultButton, v[7] ? 1 : 0);
      }
      break;
    }
    case mdSetVar: {
      const auto v = scan(kSetVarWords);
      f.Set(mfAutotext, value(v[0])).Set(mfNumber, value(v[1])).Set(mfIncrement, value(v[2]));
      break;
    }
    case mdSetPhrase: {
      const auto v = scan(kSetPhraseWords);
      f.Set(mfFolder, value(v[0])).Set(mfDescription, value(v[1])).Set(mfContent, value(v[2])).Set(mfAutotext, value(v[3]));
      break;
    }
    case mdExplode: {
      const TExplodeOptions o = ParseExplodeOptions(t);
      std::u16string text = o.Text;
      // A text shorter than the parameters means that options followed, and one blank before them
      // is only the separator. Without options a blank at the end belongs to the text and stays.
      if (text.size() < t.size() && !text.empty() && text.back() == u' ') text.pop_back();
      f.Set(mfText, read(text)).Set(mfDelimiters, read(o.Delimiters)).Set(mfFolder, read(o.Folder));
      break;
    }
    case mdRun: {
      const std::vector<std::u16string> parts = SplitRunText(t);
      const TMacroField fields[] = {mfPath, mfParams, mfDirectory};
      // The parts are told apart by position alone: path, parameters, directory. Any further ones
      // are ignored.
      for (size_t i = 0; i < parts.size() && i < 3; ++i) f.Set(fields[i], read(parts[i]));
      break;
    }
    case mdFolder: {
      static constexpr std::u16string_view kSelect = u"/select, \"";
      // The prefix includes the opening quote; the extra character in the length test makes sure
      // that the quote at the end is a second one.
      if (t.size() >= kSelect.size() + 1 && t.compare(0, kSelect.size(), kSelect) == 0 && t.back() == u'"')
        f.Check(mfSelect).Set(mfPath, read(std::u16string_view(t).substr(kSelect.size(), t.size() - kSelect.size() - 1)));
      else
        f.Set(mfPath, read(t));
      break;
    }
    case mdMail:
    case mdMailMapi:
    case mdMailOutlook: {
      const auto v = scan(kMailWords);
      f.Set(mfTo, value(v[0])).Set(mfCc, value(v[1])).Set(mfBcc, value(v[2])).Set(mfSubject, value(v[3]));
      f.Set(mfBody, value(v[4])).Set(mfAttach, value(v[5])).Check(mfHtml, bool(v[6])).Check(mfSend, bool(v[7]));
      break;
    }
    case mdSimKey:
      // Gets the unmasked parameters, because a nested key is itself a macro and would be hidden
      // behind a placeholder.
      return ReadSimKey(params);
    case mdSubstr: {
      auto v = scan(kSubstrWords);
      std::u16string text = *v[2];
      // The words of this macro have no leading blank, so the one written before "-from" is left
      // on the text. Just that one goes; further blanks belong to the text.
      if (!text.empty() && text.back() == u' ') text.pop_back();
      f.Set(mfText, read(text)).Set(mfFrom, value(v[0])).Set(mfCount, value(v[1]));
      break;
    }
    case mdReplace: {
      // Not trimmed, because blanks can be what is to be replaced or inserted. The words carry
      // their leading blank themselves, so none is left on the text.
      const auto v = scan(kReplaceWords, false);
      f.Set(mfText, read(*v[2])).Set(mfOld, value(v[0])).Set(mfNew, value(v[1]));
      break;
    }
    case mdPos: {
      const size_t hit = FindLastExact(t, kPosWords[0], 2);
      if (hit != npos) {
        // Ending at `hit` - 1 leaves out the blank that separates the text from the option.
        f.Set(mfText, read(UnescapeOptionText(std::u16string_view(t).substr(0, hit - 1))));
        f.Set(mfSearch, read(UnescapeOptionText(std::u16string_view(t).substr(hit + kPosWords[0].size()))));
      } else {
        f.Set(mfText, read(UnescapeOptionText(t)));
      }
      break;
    }
    case mdCond: {
      // "-if a == b -then c" reads as "a" for -if, "b" for "==" and "c" for -then, since "==" ends
      // the value of -if like any option.
      const auto v = scan(kCondWords);
      f.Set(mfIf, value(v[0])).Set(mfThen, value(v[1])).Set(mfElse, value(v[2])).Set(mfEquals, value(v[3]));
      break;
    }
    case mdForm:
    case mdFormText:
    case mdFormEdit:
    case mdFormCheck:
    case mdFormCombo: {
      const auto v = scan(kFormWords);
      f.Set(mfText, value(v[0])).Set(mfHint, value(v[11])).Set(mfLink, value(v[12]));
      f.Check(mfSingle, bool(v[7])).Check(mfRequired, bool(v[6]));
      // A missing width becomes 0, which `ComposeForm` does not write out again.
      if (dialog == mdForm) f.Set(mfWidth, v[4] ? *v[4] : u"0");
      if (dialog == mdFormEdit || dialog == mdFormCombo) f.Set(mfDefault, value(v[1]));
      if (dialog == mdFormCheck) {
        f.Check(mfDefault, v[1] && WideLowerCase(*v[1]) == u"true");
        const std::u16string vals = value(v[2]);
        const size_t bar = vals.find(u'|');
        // Splits at the first bar: "yes|no" gives both values, and "yes" without a bar leaves the
        // unchecked value empty.
        f.Set(mfChecked, vals.substr(0, bar)).Set(mfUnchecked, bar == npos ? u"" : vals.substr(bar + 1));
      }
      if (dialog == mdFormCombo) f.Set(mfValues, ValuesToLines(value(v[3])));
      break;
    }
  }
  return f;
}

TMacroSpan FindMacroAt(std::u16string_view text, size_t caret) {
  TMacroSpan best;
  size_t from = 0;
  // Every token that holds the caret, from the outside in: the innermost
  // with a dialog wins.
  while (from < text.size()) {
    size_t open = 0, close = 0;
    // The caret must be past the opening brace and not past the closing one: in "{#F5}" places 1
    // to 4 are inside, 0 and 5 are not. Tokens opening at or after the caret end the search.
    if (!FindToken(text, from, open, close) || open >= caret) break;
    if (close < caret) {
      // This token ends before the caret, so the search goes on behind it without looking inside.
      from = close + 1;
      continue;
    }
    const TTokenParts parts = SplitToken(text.substr(open + 2, close - open - 2));
    int row = -1;
    for (int r = 0; r < kMacroCount && row < 0; ++r)
      if (*MacroTable(r).Keyword && WideLowerCase(parts.Keyword) == MacroTable(r).Keyword) row = r;
    if (row < 0) {
      // No keyword of the table: a key macro when its name is a key's.
      const std::u16string name = WideUpperCase(parts.Keyword);
      if (IsModifierName(name)) row = mrSimKey;
      for (std::u16string_view key : SimKeyNames())
        if (!key.empty() && key == name) row = mrSimKey;
    }
    // Inside a key macro its nested keys belong to it.
    if (row >= 0 && MacroDialogOf(row) != mdNone && !(row == mrSimKey && best.Row == mrSimKey)) {
      best.Start = open;
      best.End = close;
      best.Row = row;
      // For a key macro `SplitToken` has taken the key name as the keyword, but `ReadSimKey` needs
      // it, so the whole inside is kept.
      best.Params = row == mrSimKey ? std::u16string(text.substr(open + 2, close - open - 2)) : parts.Params;
    }
    // Continues just inside this token, whether or not it was taken, so a macro nested deeper
    // around the caret can replace it.
    from = open + 2;
  }
  return best;
}

}  // namespace qym::macros
