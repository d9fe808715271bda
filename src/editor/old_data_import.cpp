/*
 * Reads an old binary data file into a tree of items, turns that tree into folders and phrases
 * below a target folder, and can write such a tree back into the same format. Reading comes first
 * and touches no folder; the conversion then walks the finished tree, rewriting each phrase's
 * macros on the way. The reader and the writer share one layout of 16-bit words, tagged lists and
 * strings in blocks of at most 256 bytes, so a change to one needs the same change in the other. A
 * file that ends early gives the items read so far, while contradictory data throws
 * EImportFormatError.
 */
#include "editor/old_data_import.h"

#include <algorithm>
#include <array>

#include "base/code_pages.h"
#include "editor/foreign_import.h"
#include "services/hotkeys.h"
#include "store/folders.h"
#include "store/main_file.h"
#include "store/phrases.h"

namespace qym {
namespace {

// ReadItems calls itself for each folder level, so this bounds the stack a damaged file can use.
// The top list has depth 0; depth 64 is still read and 65 throws.
constexpr int kMaxOldDepth = 64;

// The record file over the bytes: words and chunked strings; `Ended` once
// a read found fewer bytes than it asked for.
class TRecordReader {
 public:
  explicit TRecordReader(std::string_view bytes) : bytes_(bytes) {}

  bool Ended() const { return ended_; }

  int Word() {
    // `at_` never passes the end, so the subtraction cannot wrap. Once `ended_` is set it stays
    // set, and each later word is 0, which lets callers read several words and test once.
    if (ended_ || bytes_.size() - at_ < 2) {
      ended_ = true;
      return 0;
    }
    const auto lo = static_cast<unsigned char>(bytes_[at_]), hi = static_cast<unsigned char>(bytes_[at_ + 1]);
    at_ += 2;
    // Low byte first and signed: the bytes FF FF give -1, which is why sizes and keys are tested
    // for negative values.
    return int16_t(uint16_t(lo | hi << 8));
  }

  std::string String(int size) {
    if (size < 0) throw EImportFormatError("A string of the data file has a negative size.");
    std::string out;
    for (int left = size; left > 0 && !ended_;) {
      // A size of 300 is read as blocks of 256 and 44 bytes, each starting with its own length
      // byte and so holding at most 255 and 43 characters.
      const int block = left >= 256 ? 256 : left;
      left -= block;
      if (bytes_.size() - at_ < size_t(block)) {
        ended_ = true;
        break;
      }
      const auto length = static_cast<unsigned char>(bytes_[at_]);
      if (length > block - 1)
        throw EImportFormatError("A string block of the data file claims more characters than it holds.");
      out.append(bytes_.substr(at_ + 1, length));
      // The whole block is skipped, not just its used characters; otherwise the next read would
      // start in the filling.
      at_ += size_t(block);
    }
    return out;
  }

 private:
  std::string_view bytes_;
  size_t at_ = 0;
  bool ended_ = false;
};

[[noreturn]] void Corrupted(const char* which) { throw EImportFormatError(which); }

// Reads one record in fixed order; the words and the last string whose results are dropped must
// still be read to keep the position right. Null means the data ended inside the record, and the
// partial item is discarded.
std::unique_ptr<TOldItem> ReadItem(TRecordReader& file) {
  auto item = std::make_unique<TOldItem>();
  item->IsFolder = file.Word() != 0;
  item->Flags = uint16_t(file.Word());
  item->Key = file.Word();
  file.Word();
  item->Alt = file.Word();
  item->Shift = file.Word();
  item->Ctrl = file.Word();
  file.Word();
  const int textSize = file.Word();
  // Tested before the strings, since a missing size reads as 0 and would pass for an empty text.
  if (file.Ended()) return nullptr;
  item->Text = file.String(textSize);
  item->Description = file.String(256);
  file.String(5);
  if (file.Ended()) return nullptr;
  return item;
}

// One item list into `items`; false once the data ended (tag 0 or short).
bool ReadItems(TRecordReader& file, std::vector<std::unique_ptr<TOldItem>>& items, int depth) {
  if (depth > kMaxOldDepth) throw EImportFormatError("The folders of the data file are nested too deeply.");
  int tag = file.Word();
  if (file.Ended()) return false;
  // A list cannot start with its own end tag 4, so a folder without children must not carry tag 3.
  if (tag >= 4) Corrupted("LoadThe phrases corrupted file");
  while (tag > 0 && tag != 4) {
    std::unique_ptr<TOldItem> item = ReadItem(file);
    if (!item) return false;
    TOldItem& made = *item;
    // The item joins the list before its children are read, so a folder cut short keeps the
    // children already found. `made` stays valid because the vector moves only the pointer, not
    // the item.
    items.push_back(std::move(item));
    // Tag 3 means a child list follows the record. If the data ended in there, nothing is left for
    // this level either.
    if (tag == 3 && !ReadItems(file, made.Children, depth + 1)) return false;
    tag = file.Word();
    if (file.Ended()) return false;
    if (tag > 5) Corrupted("LoadThe phrases corrupted file #2");
  }
  return tag == 4;
}

// Alt, Shift and Ctrl count as set for any value but 0; without a key they are ignored.
TExShortcut HotkeyOf(const TOldItem& item) {
  if (item.Key == 0) return 0;
  if (item.Key < 0 || item.Key > 255) throw EImportFormatError("Range check error: a hotkey's key is above 255.");
  TShiftState shift = 0;
  if (item.Shift) shift |= ssShift;
  if (item.Ctrl) shift |= ssCtrl;
  if (item.Alt) shift |= ssAlt;
  return KeyToExShortcut(uint8_t(item.Key), shift, false);
}

bool IsLetterA(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

// A brace is escaped by three backslashes directly before it; fewer do not count.
bool EscapedAt(std::u16string_view text, size_t i) {
  return i >= 3 && text[i - 1] == u'\\' && text[i - 2] == u'\\' && text[i - 3] == u'\\';
}

// Step 1: the parentheses of every «{#...}» macro.
std::u16string ConvertParentheses(std::u16string_view text) {
  // The closing brace of each macro start (unescaped braces pair up).
  std::vector<size_t> closeOf(text.size(), std::u16string_view::npos);
  // Works as a stack, so that each closing brace pairs with the innermost open one. A brace left
  // unclosed keeps npos and starts no macro below.
  std::vector<size_t> open;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'{' && !EscapedAt(text, i)) open.push_back(i);
    else if (text[i] == u'}' && !EscapedAt(text, i) && !open.empty()) {
      closeOf[open.back()] = i;
      open.pop_back();
    }
  }
  std::u16string out;
  out.reserve(text.size());
  struct TMacro {
    size_t close;
    bool isDate;
  };
  // The macros around position i, innermost last. Parentheses outside of them are copied
  // unchanged.
  std::vector<TMacro> macros;
  for (size_t i = 0; i < text.size(); ++i) {
    while (!macros.empty() && i > macros.back().close) macros.pop_back();
    const char16_t c = text[i];
    if (c == u'{' && i + 1 < text.size() && text[i + 1] == u'#' && closeOf[i] != std::u16string_view::npos &&
        !EscapedAt(text, i)) {
      std::u16string keyword;
      // Only the first four letters are taken, in lower case, so a longer word beginning with
      // "date" counts as a date too.
      for (size_t k = i + 2; k < text.size() && IsLetterA(text[k]) && keyword.size() < 4; ++k)
        keyword += char16_t(text[k] | 0x20);
      macros.push_back({closeOf[i], keyword == u"date"});
    }
    if (macros.empty() || (c != u'(' && c != u')')) {
      out += c;
      continue;
    }
    if (c == u')') continue;
    // A date's "(" with four characters before its end: a shift in days.
    const TMacro& macro = macros.back();
    if (macro.isDate) {
      const size_t end = macro.close;
      // The macro must end right after the four characters, with or without a ")" between: in
      // "{#date(+007)}" the "(" is at 6 and the closing brace at 12, which is 6 + 6.
      const bool fits = end == i + 5 || (end == i + 6 && text[i + 5] == u')');
      if (fits) {
        const std::u16string_view four = text.substr(i + 1, 4);
        int value = 0, start = 0;
        bool number = true;
        bool negative = false;
        if (four[0] == u'+' || four[0] == u'-') negative = four[start++] == u'-';
        for (size_t k = size_t(start); k < 4; ++k) {
          if (four[k] < u'0' || four[k] > u'9') number = false;
          else value = value * 10 + (four[k] - u'0');
        }
        // "+007" gives " -s 7D" and "-007" gives " -s -7D". A shift of 0, or anything that is no
        // number, takes the blank below and keeps its characters.
        if (number && value != 0) {
          if (negative) value = -value;
          for (char ch : " -s " + std::to_string(value) + "D") out += char16_t(ch);
          // Skips the four characters already used; the loop then goes on to the ")", which is
          // dropped.
          i += 4;
          continue;
        }
      }
    }
    out += u' ';
  }
  return out;
}

struct TOldKey {
  std::u16string_view old, now;
};

// Old names on the left, present ones on the right. The left side must be in upper case, as it is
// searched in the upper-cased text.
constexpr std::array<TOldKey, 42> kOldKeys{{
    {u"BKSP", u"BKSP"},   {u"BS", u"BKSP"},    {u"BACKSPACE", u"BKSP"}, {u"TAB", u"TAB"},
    {u"BREAK", u"BREAK"}, {u"CLEAR", u"DEL"},  {u"DEL", u"DEL"},        {u"DELETE", u"DEL"},
    {u"LEFT", u"LEFT"},   {u"RIGHT", u"RIGHT"}, {u"UP", u"UP"},         {u"DOWN", u"DOWN"},
    {u"ENTER", u"ENTER"}, {u"ESC", u"ESC"},    {u"F1", u"F1"},          {u"F2", u"F2"},
    {u"F3", u"F3"},       {u"F4", u"F4"},      {u"F5", u"F5"},          {u"F6", u"F6"},
    {u"F7", u"F7"},       {u"F8", u"F8"},      {u"F9", u"F9"},          {u"F10", u"F10"},
    {u"F11", u"F11"},     {u"F12", u"F12"},    {u"F13", u"F13"},        {u"F14", u"F14"},
    {u"F15", u"F15"},     {u"F16", u"F16"},    {u"HELP", u"F1"},        {u"INS", u"INS"},
    {u"HOME", u"HOME"},   {u"END", u"END"},    {u"PGDN", u"PGDN"},      {u"PGUP", u"PGUP"},
    {u"PRTSC", u"PRTSC"}, {u"SCROLLLOCK", u"SCROLLLOCK"}, {u"NUMLOCK", u"NUMLOCK"}, {u"CAPSLOCK", u"CAPSLOCK"},
    {u"WIN", u"LWIN"},    {u"WINAPP", u"RWIN"},
}};

// Changes ASCII letters only and keeps the length, so a position found in the result is valid in
// the original text.
std::u16string UpperAscii(std::u16string_view text) {
  std::u16string out(text);
  for (char16_t& c : out)
    if (c >= u'a' && c <= u'z') c = char16_t(c - 0x20);
  return out;
}

std::u16string TrimBlanks(std::u16string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && s[b] == u' ') ++b;
  while (e > b && s[e - 1] == u' ') --e;
  return std::u16string(s.substr(b, e - b));
}

// A text whose old keys are replaced one kind after the other: the text,
// the same in upper case, and where its braces open (an old key starts at
// one; most texts have few).
struct TOldKeyText {
  explicit TOldKeyText(std::u16string t) : text(std::move(t)) { Changed(); }
  // Must run after each change of `text`; ReplaceOldKey relies on `upper` matching it position by
  // position.
  void Changed() {
    upper = UpperAscii(text);
    braces.clear();
    for (size_t i = upper.find(u'{'); i != std::u16string::npos; i = upper.find(u'{', i + 1)) braces.push_back(i);
  }
  // Spares a rebuild of the text for keys that do not occur, which matters as every key is tried
  // with two endings.
  bool Has(std::u16string_view find) const {
    return std::any_of(braces.begin(), braces.end(),
                       [&](size_t at) { return std::u16string_view(upper).substr(at, find.size()) == find; });
  }
  std::u16string text;
  std::u16string upper;
  std::vector<size_t> braces;
};

// Every "{" + old + `after` up to the next "}" as the key macro.
void ReplaceOldKey(TOldKeyText& t, const TOldKey& key, char16_t after) {
  // The ending is part of the search, so "{F1" does not match inside "{F10}".
  const std::u16string find = u"{" + std::u16string(key.old) + after;
  if (!t.Has(find)) return;
  const std::u16string& text = t.text;
  const std::u16string& upper = t.upper;
  std::u16string out;
  size_t at = 0;
  for (;;) {
    const size_t p = upper.find(find, at);
    if (p == std::u16string::npos) break;
    // The search starts at the last character of the match, which is the closing brace itself when
    // `after` is one. A key that is never closed ends the loop and is copied unchanged.
    const size_t close = text.find(u'}', p + find.size() - 1);
    if (close == std::u16string::npos) break;
    out.append(text, at, p - at);
    const std::u16string count = TrimBlanks(std::u16string_view(text).substr(p + 1 + key.old.size(),
                                                                              close - p - 1 - key.old.size()));
    // "{tab 3}" becomes "{#TAB -count 3}" and "{enter}" becomes "{#ENTER}". The "#" keeps the new
    // macro from matching another old key later.
    out += u"{#" + std::u16string(key.now) + (count.empty() ? u"" : u" -count " + count) + u"}";
    at = close + 1;
  }
  out.append(text, at, std::u16string::npos);
  t.text = std::move(out);
  t.Changed();
}

// Writes exactly `block` bytes: the length, the next part of the text and zeros up to the end.
// `used` moves on, so the next call continues where this one stopped.
void PutChunk(std::string& out, std::string_view text, size_t& used, int block) {
  const size_t room = size_t(block - 1);
  const size_t take = std::min(room, text.size() - used);
  out += char(take);
  out.append(text.substr(used, take));
  out.append(room - take, '\0');
  used += take;
}

void PutWord(std::string& out, int value) {
  out += char(value & 0xFF);
  out += char((value >> 8) & 0xFF);
}

void WriteItems(std::string& out, const std::vector<std::unique_ptr<TOldItem>>& items) {
  for (size_t i = 0; i < items.size(); ++i) {
    const TOldItem& item = *items[i];
    // A folder without children is written with tag 1 or 2 like a phrase, because ReadItems
    // refuses a child list that begins with 4.
    const bool withChildren = item.IsFolder && !item.Children.empty();
    PutWord(out, withChildren ? 3 : i + 1 < items.size() ? 1 : 2);
    for (int w : {int(item.IsFolder), int(item.Flags), item.Key, 0, item.Alt, item.Shift, item.Ctrl, 0})
      PutWord(out, w);
    // The extra 256 leaves room for the length bytes of the blocks: a text of 300 bytes gets size
    // 556, in blocks that take 255, 45 and 0 characters.
    const int textSize = int(item.Text.size()) + 256;
    PutWord(out, textSize);
    out += ChunkedString(item.Text, textSize);
    out += ChunkedString(item.Description, 256);
    out += ChunkedString("XXXX", 5);
    if (withChildren) {
      WriteItems(out, item.Children);
      PutWord(out, 4);
    }
  }
}

}  // namespace

// The result of ReadItems is not needed, since the top list ends with tag 0 or with the data, and
// `items` holds what was read in either case. Format errors pass through to the caller.
std::vector<std::unique_ptr<TOldItem>> ReadOldDataFile(std::string_view bytes) {
  TRecordReader file(bytes);
  std::vector<std::unique_ptr<TOldItem>> items;
  const int flags = file.Word();
  // This bit announces five more words, skipped here like the other header words.
  if (flags & 0x40)
    for (int i = 0; i < 5; ++i) file.Word();
  file.Word();
  for (int i = 0; i < 4; ++i) file.Word();  // the root's hotkey
  if (!file.Ended()) ReadItems(file, items, 0);
  return items;
}

std::u16string ConvertOldMacros(std::u16string_view text) {
  // Parentheses come first, so that only macros already written with "{#" are affected and not the
  // key macros made below.
  TOldKeyText out(ConvertParentheses(text));
  for (const TOldKey& key : kOldKeys)
    for (char16_t after : {u'}', u' '}) ReplaceOldKey(out, key, after);
  return std::move(out.text);
}

void ConvertOldItems(const std::vector<std::unique_ptr<TOldItem>>& items, TCustomQymFolder& target) {
  const std::u16string owner = target.MainFile() ? target.MainFile()->UserName() : std::u16string();
  const unsigned codePage = SystemAnsiCodePage();
  for (const auto& item : items) {
    // Worked out before the item is inserted: a bad key throws without leaving this item behind,
    // though the items before it stay in the target.
    const TExShortcut hotkey = HotkeyOf(*item);
    const std::u16string description = CodePageToWide(item->Description, codePage);
    // Inserting after the current last child keeps the file's order, also when a refused phrase
    // was deleted just before.
    TCustomQymData* made =
        target.InsertNew(target.LastChild(), item->IsFolder ? ikFolder : ikPhrase, description, owner);
    // Ends this folder only; the call for the folder above goes on with its next item.
    if (!made) return;
    if (TCustomQymFolder* folder = made->AsFolder()) {
      folder->SetInheritAutotextOptions(false);
      if (hotkey) folder->SetShortcut(hotkey);
      ConvertOldItems(item->Children, *folder);
    } else if (made->IsPhrase()) {
      auto* phrase = static_cast<TQymPhrase*>(made);
      // A text the file could not be loaded again with is not taken (the
      // file's log says why): no empty phrase stays in its place.
      if (!phrase->SetContentFromStreams(ConvertOldMacros(CodePageToWide(item->Text, codePage)), u"", u"", nullptr,
                                         nullptr, u"", u"")) {
        phrase->Delete();
        continue;
      }
      if (hotkey) phrase->SetShortcut(hotkey);
    }
  }
}

// The result has exactly `size` bytes. Text that does not fit is cut: size 256 holds 255
// characters and size 5 holds 4.
std::string ChunkedString(std::string_view text, int size) {
  std::string out;
  size_t used = 0;
  for (int i = 0; i < size / 256; ++i) PutChunk(out, text, used, 256);
  if (size % 256) PutChunk(out, text, used, size % 256);
  return out;
}

std::string OldDataFile(const std::vector<std::unique_ptr<TOldItem>>& items) {
  std::string out;
  // The bit 0x40 must go together with the five words after it, since ReadOldDataFile skips them
  // only when it is set.
  PutWord(out, 0x40 | 0x01);
  for (int i = 0; i < 5; ++i) PutWord(out, 0);
  PutWord(out, 0);
  for (int i = 0; i < 4; ++i) PutWord(out, 0);
  WriteItems(out, items);
  // Tag 0 ends the top list; with no items it is also the first tag read and gives an empty
  // result.
  PutWord(out, 0);
  return out;
}

}  // namespace qym
