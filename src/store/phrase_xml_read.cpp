// Reading the phrase-file document: routing each element to the item it
// belongs to, and every item kind's reader.
#include <zlib.h>

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstring>

#include "services/base64.h"
#include "services/number_text.h"
#include "services/scramble.h"
#include "services/xml_reader.h"
#include "store/toolbar_file.h"
#include "services/xml_writer.h"
#include "store/folders.h"
#include "store/main_file.h"
#include "store/phrase_container.h"
#include "store/phrase_file.h"
#include "store/phrase_xml.h"
#include "store/phrases.h"
#include "store/store_environment.h"
#include "store/store_errors.h"

namespace qym {
namespace {

// Pairs the spelling of an element with its id. The comparison in XmlNameOf is byte for byte, so
// case counts: "Phrase" is not "phrase" and comes out as Unknown.
struct TNameEntry {
  std::string_view name;
  TXmlName id;
};

// The order of the rows has no meaning for a look-up, because MakeNameTable places each row by its
// hash. The row at index i becomes entry i + 1. The spellings are what documents are matched
// against, so changing one makes the reader stop recognising elements already written with it.
constexpr TNameEntry kNames[] = {
    {"phrases", TXmlName::Phrases},
    {"file", TXmlName::File},
    {"folder", TXmlName::Folder},
    {"phrase", TXmlName::Phrase},
    {"variable", TXmlName::Variable},
    {"separator", TXmlName::Separator},
    {"clipboard", TXmlName::Clipboard},
    {"autolearn", TXmlName::AutoLearn},
    {"lastused", TXmlName::LastUsed},
    {"author", TXmlName::Author},
    {"createdate", TXmlName::CreateDate},
    {"description", TXmlName::Description},
    {"color", TXmlName::Color},
    {"permissions", TXmlName::Permissions},
    {"owner", TXmlName::Owner},
    {"readusers", TXmlName::ReadUsers},
    {"writeusers", TXmlName::WriteUsers},
    {"readfroups", TXmlName::ReadFroups},
    {"writegroups", TXmlName::WriteGroups},
    {"readgr", TXmlName::ReadGr},
    {"writegr", TXmlName::WriteGr},
    {"permen", TXmlName::PermEn},
    {"denyrwall", TXmlName::DenyRwAll},
    {"shortcut", TXmlName::Shortcut},
    {"autotext", TXmlName::Autotext},
    {"autopaste", TXmlName::AutoPaste},
    {"replace", TXmlName::Replace},
    {"remchar", TXmlName::RemChar},
    {"case", TXmlName::Case},
    {"amodeleft", TXmlName::AModeLeft},
    {"amoderight", TXmlName::AModeRight},
    {"leftchars", TXmlName::LeftChars},
    {"rightchars", TXmlName::RightChars},
    {"allowedapps", TXmlName::AllowedApps},
    {"declineapps", TXmlName::DeclineApps},
    {"appen", TXmlName::AppEn},
    {"onlyimport", TXmlName::OnlyImport},
    {"silent", TXmlName::Silent},
    {"optimize", TXmlName::Optimize},
    {"domerge", TXmlName::DoMerge},
    {"ce", TXmlName::Ce},
    {"ro", TXmlName::Ro},
    {"nodel", TXmlName::NoDel},
    {"showinpopup", TXmlName::ShowInPopup},
    {"doshortcuts", TXmlName::DoShortcuts},
    {"doautotext", TXmlName::DoAutotext},
    {"inheritao", TXmlName::InheritAo},
    {"inheritsubs", TXmlName::InheritSubs},
    {"inheritapps", TXmlName::InheritApps},
    {"inheritsubapps", TXmlName::InheritSubApps},
    {"inheritaccess", TXmlName::InheritAccess},
    {"inheritadd", TXmlName::InheritAdd},
    {"info", TXmlName::Info},
    {"leftadd", TXmlName::LeftAdd},
    {"rightadd", TXmlName::RightAdd},
    {"toolpath", TXmlName::ToolPath},
    {"pastepos", TXmlName::PastePos},
    {"version", TXmlName::Version},
    {"min_ver", TXmlName::MinVer},
    {"text", TXmlName::Text},
    {"rtf", TXmlName::Rtf},
    {"html", TXmlName::Html},
    {"imgpath", TXmlName::ImgPath},
    {"imgformat", TXmlName::ImgFormat},
    {"imgfile", TXmlName::ImgFile},
    {"olepath", TXmlName::OlePath},
    {"htmlimages", TXmlName::HtmlImages},
    {"viewmode", TXmlName::ViewMode},
    {"compressed", TXmlName::Compressed},
    {"metafile", TXmlName::Metafile},
    {"value", TXmlName::Value},
    {"increment", TXmlName::Increment},
    {"location", TXmlName::Location},
    {"server", TXmlName::Server},
    {"autofind", TXmlName::AutoFind},
    {"url", TXmlName::Url},
    {"network", TXmlName::Network},
    {"lastconnected", TXmlName::LastConnected},
    {"canconfig", TXmlName::CanConfig},
    {"expire", TXmlName::Expire},
    {"docache", TXmlName::DoCache},
    {"pp", TXmlName::Pp},
    {"hardid", TXmlName::HardId},
    {"username", TXmlName::UserName},
    {"comp", TXmlName::Comp},
    {"modified", TXmlName::Modified},
    {"clearonexit", TXmlName::ClearOnExit},
    {"maxcount", TXmlName::MaxCount},
    {"autoserver", TXmlName::AutoServer},
    {"localchange", TXmlName::LocalChange},
};
// The slots hold a row's index plus one in a single byte, with 0 for a free slot. That is why the
// count has to stay below 255, as the assertion after the next comment demands.
constexpr size_t kNameCount = sizeof kNames / sizeof kNames[0];

// A perfect hash of the names: a look-up reads the name's first and last
// eight bytes (four for shorter names, the bytes themselves below four),
// finds the one slot a name of the table can have, and compares two words
// and the length. Every element of a document is looked up here.
static_assert(kNameCount < 255);
// Nine bits make 512 slots. More bits leave more room for a factor without collisions, at the
// price of a larger slot array.
constexpr size_t kNameBits = 9;
// Chosen so that no two names share a slot (checked below); a name added to
// the table may need another.
constexpr uint64_t kNameFactor = 0x71b008356ffc4c3bull;
// Two words of eight bytes reach 16 bytes. In a longer name the bytes in the middle would belong
// to neither word, and two different names could then compare equal.
constexpr size_t kLongestName = 16;  // the words cover names up to this long

// The part of a name that is compared instead of its text. From 8 to 16 bytes the two words meet
// or overlap, so equal words and equal lengths mean equal names. A longer name from a document may
// share both words with an entry but never its length.
struct TNameKey {
  uint64_t head = 0, tail = 0;
};

// `sizeof(Word)` bytes at `p` as the processor reads them.
template <class Word>
constexpr Word LoadWord(const char* p) {
  // memcpy cannot run while the compiler evaluates the table, so that case gathers the bytes one
  // by one. Both ways give the same byte order, which is needed because keys built at compile time
  // are compared with keys read at run time.
  if (std::is_constant_evaluated()) {
    std::array<char, sizeof(Word)> bytes{};
    for (size_t i = 0; i < sizeof(Word); ++i) bytes[i] = p[i];
    return std::bit_cast<Word>(bytes);
  }
  Word w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

// The reads stay inside the name, so it needs no padding behind it. The second word ends at the
// last byte and may overlap the first: "phrases" has 7 bytes and gives "phra" and "ases", while
// "file" gives the same four bytes twice.
constexpr TNameKey NameKey(const char* p, size_t n) {
  if (n >= 8) return {LoadWord<uint64_t>(p), LoadWord<uint64_t>(p + n - 8)};
  if (n >= 4) return {LoadWord<uint32_t>(p), LoadWord<uint32_t>(p + n - 4)};
  if (n == 0) return {};
  // One to three bytes are packed as first, middle and last, which covers all of them. "url" gives
  // u, r, l; "ce" has its middle at index 1 and gives c, e, e. The length, compared separately,
  // keeps names of different size apart.
  return {uint64_t(uint8_t(p[0])) | uint64_t(uint8_t(p[n / 2])) << 8 | uint64_t(uint8_t(p[n - 1])) << 16, 0};
}

// The sum and the product wrap around at 64 bits, which is harmless for a hash. The shift by 55
// keeps the top nine bits, so the result is between 0 and 511 and can index the slots unchecked.
constexpr size_t NameSlot(const TNameKey& key, size_t n) {
  return size_t(((key.head + key.tail + n) * kNameFactor) >> (64 - kNameBits));
}

// The hash picks a slot, the slot names an entry, and the entry holds what has to match. The flag
// perfect turns false while the table is built if a name has an unusable length or two names meet
// in one slot, and the assertion below then stops the build.
struct TNameTable {
  struct TEntry {
    TNameKey key;
    size_t size = 0;
    TXmlName id = TXmlName::Unknown;
  };
  // Entry 0 is no name (an empty one, which is Unknown too).
  std::array<TEntry, kNameCount + 1> entries{};
  std::array<uint8_t, size_t(1) << kNameBits> slots{};
  bool perfect = true;
};

constexpr TNameTable MakeNameTable() {
  TNameTable t;
  for (size_t i = 0; i < kNameCount; ++i) {
    const std::string_view name = kNames[i].name;
    // An empty name would be the same as entry 0, and one of more than 16 bytes would not be fully
    // covered by its key.
    if (name.empty() || name.size() > kLongestName) t.perfect = false;
    auto& entry = t.entries[i + 1];
    entry.key = NameKey(name.data(), name.size());
    entry.size = name.size();
    entry.id = kNames[i].id;
    uint8_t& slot = t.slots[NameSlot(entry.key, name.size())];
    // Without this test the later name would silently take over the slot, and the earlier one
    // would be read as Unknown.
    if (slot != 0) t.perfect = false;
    slot = uint8_t(i + 1);
  }
  return t;
}
constexpr TNameTable kNameTable = MakeNameTable();
static_assert(kNameTable.perfect, "two element names share a slot: choose another kNameFactor");

// The result points into the caller's bytes and is valid no longer than they are. A text of blanks
// alone leaves a equal to b and gives an empty view.
std::string_view TrimBlanks(std::string_view text) {
  size_t a = 0, b = text.size();
  while (a < b && (text[a] == ' ' || text[a] == '\t' || text[a] == '\r' || text[a] == '\n')) ++a;
  while (b > a && (text[b - 1] == ' ' || text[b - 1] == '\t' || text[b - 1] == '\r' || text[b - 1] == '\n')) --b;
  return text.substr(a, b - a);
}

// Only A to Z are folded, by adding 32 ('T' is 84, 't' is 116). Other bytes have to be identical,
// so the result does not depend on the locale.
bool SameAsciiText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = char(x + 32);
    if (y >= 'A' && y <= 'Z') y = char(y + 32);
    if (x != y) return false;
  }
  return true;
}

// A Boolean value with the fallback for a text that is none.
bool BoolOr(std::string_view text, bool fallback) {
  bool value = fallback;
  return ParseXmlBool(text, value) ? value : fallback;
}

[[noreturn]] void BadValue(const char* what) { throw EQymDataError(what); }

// The shift by 20 turns bytes into whole megabytes of 1,048,576 bytes for the message.
std::string TooLargeText() {
  return "The phrase file holds more than " + std::to_string(kMaxDecodedBytesPerFile >> 20) +
         " MB of text and pictures once its values are unpacked, more than a phrase file may hold. It was not "
         "loaded, and it is left as it is.";
}

}  // namespace

// A free slot leads to entry 0, whose key and size are zero, so it needs no test of its own. A
// name that is not in the table can still hash to a used slot, which is why both words and the
// length are compared before the id is believed.
TXmlName XmlNameOf(std::string_view name) {
  const size_t n = name.size();
  const TNameKey key = NameKey(name.data(), n);
  const auto& entry = kNameTable.entries[kNameTable.slots[NameSlot(key, n)]];
  const bool same = entry.key.head == key.head && entry.key.tail == key.tail && entry.size == n;
  return same ? entry.id : TXmlName::Unknown;
}

// Chooses how TextOfUncharged decodes a value: T0 is plain text with entities, T1 scrambled text
// in the system code page, T2 scrambled UTF-8, T3 Base64 of UTF-8. The classes do not rise
// steadily with the version: 6000055 gives T2, 6000100 gives T0, 6000147 gives T3, 7000005 gives
// T0 again and 7000006 gives T3. The tests rely on their order.
TTextClass TextClassOf(int32_t v) {
  if (v < 4000021) return TTextClass::T0;
  if (v <= 5000999) return TTextClass::T1;
  if (v <= 6000055) return TTextClass::T2;
  if (v <= 6000146) return TTextClass::T0;
  if (v <= 6999999) return TTextClass::T3;
  if (v <= 7000005) return TTextClass::T0;
  return TTextClass::T3;
}

// The same idea for the contents of phrases, with other borders: 7000000 is P4 here but T0 in
// TextClassOf. P3 and P4 differ only in the elements other than text, rtf and html, which are
// plain text with entities in P3 and Base64 in P4.
TContentClass ContentClassOf(int32_t v) {
  if (v <= 4000020) return TContentClass::P0;
  if (v <= 5000999) return TContentClass::P1;
  if (v <= 6000055) return TContentClass::P2;
  if (v <= 6000146) return TContentClass::P3;
  if (v <= 7000000) return TContentClass::P4;
  if (v <= 7000005) return TContentClass::P3;
  return TContentClass::P4;
}

// --------------------------------------------------------------- values

namespace {

// Up to 18 decimal digits and nothing else.
bool ParseDigits(std::string_view text, int64_t& value) {
  // The largest number of 18 digits, 999,999,999,999,999,999, fits well into 64 bits, so the sum
  // below cannot overflow. Leading zeros count as digits too.
  if (text.empty() || text.size() > 18) return false;
  int64_t v = 0;
  for (char c : text) {
    // A character below '0' wraps around to a huge unsigned number, so the single comparison with
    // 9 catches both sides. The cast to uint8_t keeps bytes above 127 from becoming negative
    // first.
    const unsigned digit = unsigned(uint8_t(c)) - '0';
    if (digit > 9) return false;
    v = v * 10 + int64_t(digit);
  }
  value = v;
  return true;
}

}  // namespace

bool ParseXmlInt(std::string_view text, int64_t& value) {
  // The program writes bare digits: read without trimming first.
  if (!text.empty() && unsigned(uint8_t(text.front())) - '0' <= 9 && unsigned(uint8_t(text.back())) - '0' <= 9)
    return ParseDigits(text, value);
  // Reached when the text is empty or one of its ends is no digit, thus with blanks or a sign. "
  // -5 " is trimmed to "-5", loses its sign and gives -5. A lone "-" or "- 5" fails in
  // ParseDigits, and value then keeps what the caller put there.
  text = TrimBlanks(text);
  if (text.empty()) return false;
  bool negative = false;
  if (text[0] == '+' || text[0] == '-') {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  int64_t v = 0;
  if (!ParseDigits(text, v)) return false;
  value = negative ? -v : v;
  return true;
}

// The words are tried before the number, in any mixture of cases. A number other than zero is
// true, so "-1" and "2" both are. Any other text returns false and leaves value alone, which
// BoolOr uses to apply its fallback.
bool ParseXmlBool(std::string_view text, bool& value) {
  const std::string_view t = TrimBlanks(text);
  if (SameAsciiText(t, "true")) {
    value = true;
    return true;
  }
  if (SameAsciiText(t, "false")) {
    value = false;
    return true;
  }
  int64_t n = 0;
  if (!ParseXmlInt(t, n)) return false;
  value = n != 0;
  return true;
}

bool ParseXmlDate(std::string_view text, double& value) {
  const std::string_view t = TrimBlanks(text);
  // The limit is the size of the buffer below, into which the text is copied without further
  // checks.
  if (t.empty() || t.size() > 64) return false;
  char buffer[64];
  size_t n = 0;
  size_t start = 0;
  // std::from_chars does not accept a leading plus sign, so it is left out of the copy.
  if (t[0] == '+') start = 1;
  int separators = 0;
  for (size_t i = start; i < t.size(); ++i) {
    char c = t[i];
    // Comma and point both count as the decimal mark, whatever the locale: "45000,5" and "45000.5"
    // give the same date. A thousands mark is not understood, so "1.234,5" has two separators and
    // is refused.
    if (c == ',' || c == '.') {
      c = '.';
      ++separators;
    }
    buffer[n++] = c;
  }
  if (separators > 1 || n == 0) return false;
  double v = 0;
  const auto [end, error] = std::from_chars(buffer, buffer + n, v);
  // The number has to use up the whole text; "12x" stops at the x and is refused instead of being
  // read as 12.
  if (error != std::errc() || end != buffer + n) return false;
  value = v;
  return true;
}

std::string InflateBytes(std::string_view bytes, size_t limit, const std::function<void()>& between) {
  // A value is never near this size; a crafted one stops here (its text
  // would be twice as large).
  const size_t kLimit = std::min(limit, kMaxXMLText);
  // The stream starts zeroed so that zlib uses its own allocator. inflateInit expects a zlib
  // header, so raw deflate data or a gzip file would be reported as damaged.
  z_stream z{};
  if (inflateInit(&z) != Z_OK) throw EQymDataError("Cannot inflate a value.");
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  z.avail_in = uInt(bytes.size());
  // The output comes in pieces of a step at most, joined once at the end:
  // a value that unpacks large is never copied while it grows.
  std::vector<std::string> pieces;
  size_t produced = 0;
  int result = Z_OK;
  while (result == Z_OK && produced < kLimit) {
    // The room grows with what has been produced, within kInflateStep and what is left of the
    // limit. For 100 input bytes the first two pieces hold 464 bytes each (100 * 4 + 64); the
    // third can hold 928, as much as was produced before it.
    const size_t room = std::min({std::max(produced, bytes.size() * 4 + 64), kInflateStep, kLimit - produced});
    std::string piece(room, '\0');
    z.next_out = reinterpret_cast<Bytef*>(piece.data());
    z.avail_out = uInt(room);
    // total_out counts over the whole stream, so the difference is what this step wrote. The piece
    // is cut to it because the last one is seldom filled.
    const size_t before = z.total_out;
    result = inflate(&z, Z_NO_FLUSH);
    produced = z.total_out;
    piece.resize(produced - before);
    pieces.push_back(std::move(piece));
    // zlib reports Z_BUF_ERROR when it can make no progress. With input left and no room for
    // output that only calls for another piece. With the input used up it means the stream was cut
    // off, so the result stands, ends the loop and is reported as damage.
    if (result == Z_BUF_ERROR && z.avail_in > 0 && z.avail_out == 0) result = Z_OK;
    if (between && result == Z_OK) between();
  }
  inflateEnd(&z);
  // Running into the caller's limit is told apart from running into kMaxXMLText: only a limit
  // below that constant gives the "too large" error. With a limit of 0 the loop does not run at
  // all, and the value ends here too.
  if (result == Z_OK && produced >= kLimit && limit < kMaxXMLText) {
    pieces.clear();
    throw EPhraseFileTooLarge(TooLargeText());
  }
  if (result != Z_STREAM_END) throw EQymDataError("A compressed value is damaged.");
  if (pieces.size() == 1) return std::move(pieces.front());
  std::string out;
  out.reserve(produced);
  // Each piece is released as soon as it has been appended, so the pieces and the joined text do
  // not both stay in memory at full size.
  for (std::string& piece : pieces) {
    out += piece;
    piece = std::string();
  }
  return out;
}

// --------------------------------------------------------------- reader

TPhraseDocumentReader::TPhraseDocumentReader(TCustomQymFile& file) : file_(file), lastAnswer_(StoreTickCount()) {}

namespace {

// Refuses a document that does not begin as phrase documents do: after a
// byte order mark and blank lines, the XML declaration (or not), then the
// opening tag of "phrases". Only the first bytes are looked at; an empty
// document is no phrase at all, and passes.
void CheckDocumentStart(TTextFeed& document) {
  // The wait ends with 512 bytes or the end of the document, whichever comes first. A head shorter
  // than this therefore means that the whole document has been seen.
  constexpr size_t kHead = 512;
  std::string_view head = document.Available();
  while (head.size() < kHead && !document.Complete()) head = document.WaitBeyond(head.size());
  head = head.substr(0, kHead);
  size_t i = head.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
  auto skipBlanks = [&] {
    while (i < head.size() && (head[i] == ' ' || head[i] == '\t' || head[i] == '\r' || head[i] == '\n')) ++i;
  };
  skipBlanks();
  // Passes a complete document that holds nothing but blanks. With 512 blanks the test fails, the
  // root found below is empty, and the document is refused.
  if (i == head.size() && head.size() < kHead) return;
  if (head.substr(i, 5) == "<?xml") {
    const size_t end = head.find("?>", i);
    // The end is searched in the first 512 bytes only, so a longer declaration counts as not
    // ended.
    if (end == std::string_view::npos) throw EPhraseFileDamaged("the XML declaration does not end");
    i = end + 2;
    skipBlanks();
  }
  // The ninth byte has to end the name, otherwise "<phrasesx" would pass. Only '>' and a space are
  // taken there.
  const std::string_view root = head.substr(i, 9);
  if (root.substr(0, 8) != "<phrases" || root.size() < 9 || (root[8] != '>' && root[8] != ' '))
    throw EPhraseFileDamaged("the content does not begin as a phrase document (\"<phrases>\")");
}

}  // namespace

void TPhraseDocumentReader::Read(TTextFeed& document) { Read(document, file_); }

// The start is checked before an item is touched. ReadXMLElements then calls back into this
// reader: Open for a tag that begins, Close for one that ends, Progress between blocks. The date
// is taken once, so the items created by this load share it. Values that stand directly under the
// root element go to the given folder.
void TPhraseDocumentReader::Read(TTextFeed& document, TCustomQymFolder& root) {
  CheckDocumentStart(document);
  loadDate_ = NowDateTime();
  TPhraseElement element;
  RouteTo(element, &root);
  ReadXMLElements(document, *this, element);
  // A value that exceeds the allowance is noted in refused_, and its exception is caught in Close.
  // If it was one of the last elements, no further Open or Progress comes to notice it, so the
  // check is repeated here.
  RefuseWhenTooLarge();
}

// The item must not be null. For a phrase or another item that is no folder, element.folder keeps
// the folder around it, as copied from the parent in Open. That keeps the elements inside from
// being taken for skipped ones.
void TPhraseDocumentReader::RouteTo(TPhraseElement& element, TCustomQymData* item) {
  element.item = item;
  if (TCustomQymFolder* folder = item->AsFolder()) element.folder = folder;
}

// A null folder marks the whole subtree: Open copies it from parent to child, and Close ignores
// elements without an item.
void TPhraseDocumentReader::Skip(TPhraseElement& element) {
  element.folder = nullptr;
  element.item = nullptr;
}

namespace {

// A name no reader knows may be a tag with attributes, or too long: such a
// tag is refused. Kept out of TPhraseDocumentReader::Open, which runs for
// every element.
[[gnu::cold, gnu::noinline]] void CheckUnknownName(std::string_view name) {
  if (!xml_scan::PlainName(name)) throw xml_scan::TRefusedTag();
}

}  // namespace

// Runs for every element: made part of the tag reader's loop.
[[gnu::always_inline]] inline void TPhraseDocumentReader::Open(TPhraseElement& parent, TPhraseElement& child,
                                                              std::string_view name, uint8_t id) {
  // Close swallows the exception of a value that was too large, so the refusal is raised again
  // here, outside its handler, where it can end the load.
  if (__builtin_expect(refused_, 0)) RefuseWhenTooLarge();
  // A child begins as part of its parent's item, so a plain value is delivered to the item around
  // it. Only an element that opens an item is routed elsewhere afterwards.
  child.folder = parent.folder;
  child.item = parent.item;
  if (!parent.folder) {
    // Inside a skipped subtree the id does not matter, but the name is still checked, so a tag
    // that would be refused elsewhere is refused here as well.
    child.id = TXmlName::Unknown;
    CheckUnknownName(name);
    return;
  }
  child.id = TXmlName(id);
  if (__builtin_expect(child.id == TXmlName::Unknown, 0)) CheckUnknownName(name);
  // Most elements are values of the item at hand: no folder acts on them.
  if (OpensItem(child.id)) parent.folder->ReadXMLTagStart(child, child.id, *this);
}

namespace {

// Kept out of TPhraseDocumentReader::Close, which runs for every element.
[[gnu::cold, gnu::noinline]] void LogUnreadElement(TCustomQymFile& file, const TCustomQymData& item,
                                                   std::string_view name, const std::exception& e) {
  file.Log(u"Phrase file: <" + Widen(name) + u"> of \"" + item.Description() + u"\" was not read: " +
               UTF8ToWideString(e.what()),
           flInfo);
}

}  // namespace

void TPhraseDocumentReader::Progress() {
  RefuseWhenTooLarge();
  // A long document: the program answers its messages whenever their time
  // has come, however fast the blocks go by.
  if (!StoreEnvironment().AnswerMessages) return;
  // The time is stored before the messages are answered, so the interval runs from the start of
  // one answer to the start of the next.
  const uint64_t now = StoreTickCount();
  if (now - lastAnswer_ < kAnswerMessagesEveryMs) return;
  lastAnswer_ = now;
  StoreAnswerMessages();
}

// Runs for every element that closes: made part of the tag reader's loop.
[[gnu::always_inline]] inline void TPhraseDocumentReader::Close(TPhraseElement& element, std::string_view name,
                                                                std::string_view text) {
  // For an element that opened an item this is the new item, not the one around it. A phrase
  // therefore receives its own closing "phrase" tag after the values inside it, and the readers
  // use that moment to complete the item.
  TCustomQymData* item = element.item;
  if (!item) return;
  try {
    // A failure costs only the one value: it is logged, and the document is read on. Errors thrown
    // from Open have no such handler.
    item->ReadXMLTag(TXmlValue{element.id, name, text}, *this);
  } catch (const std::exception& e) {
    LogUnreadElement(file_, *item, name, e);
  }
}

// The readers call this in place of the setter, so the item keeps the value it had. At most 64
// bytes of the text are shown, which keeps a huge value out of the log.
void TPhraseDocumentReader::ReportBadValue(const TCustomQymData& item, const TXmlValue& value) {
  const std::string_view shown = value.text.substr(0, 64);
  file_.Log(u"Phrase file: the value \"" + UTF8ToWideString(shown) + u"\" of <" + Widen(value.name) +
                u"> in \"" + item.Description() + u"\" is not valid and was not taken",
            flInfo);
}

[[gnu::always_inline]] inline int32_t TPhraseDocumentReader::VersionOf(const TCustomQymData& item) {
  // A file is judged by its own version and not by that of the file that contains it; other items
  // follow the file that owns them. An item without a file is read as the current format.
  if (const TCustomQymFile* file = item.IsFile() ? item.AsFile() : item.OwnerFile())
    return file->FormatVersion();
  return kCurrentFormatVersion;
}

std::u16string TPhraseDocumentReader::Utf8(std::string_view bytes) {
  // The decoder takes runs of ASCII, most values, in blocks.
  return UTF8ToWideString(bytes);
}

std::u16string TPhraseDocumentReader::Entities(std::string_view raw) {
  if (raw.find('&') == std::string_view::npos) return Utf8(raw);
  // The entities are ASCII: replacing them in the UTF-8 bytes is the same
  // as replacing them in the decoded text.
  return Utf8(DecodeXMLEntities(raw));
}

// Every value of the current format passes here: the usual one (short
// ASCII text, with the room for it kept from an earlier value) is decoded
// where the value is read, the others out of the way.
[[gnu::always_inline]] inline std::u16string TPhraseDocumentReader::Base64Utf8(std::string_view raw) {
  if (raw.empty()) return {};
  // The decoder writes into units_ without a size of its own to respect, so the room is checked
  // first. The flag tells the slower path whether the ASCII attempt has already failed.
  if (Base64AsciiRoom(raw.size()) > units_.size()) return Base64Utf8Rest(raw, false);
  const size_t count = DecodeBase64AsciiTo(raw, units_.data());
  if (count != kNotAscii64) return std::u16string(units_.data(), count);
  return Base64Utf8Rest(raw, true);
}

// Takes what the short path could not: values that need more room than is kept, and values that
// are not plain ASCII. Up to kKeptRoom it works in units_ and bytes_, which stay allocated for the
// next value; above that it uses buffers of its own.
std::u16string TPhraseDocumentReader::Base64Utf8Rest(std::string_view raw, bool notAscii) {
  const size_t room = Base64AsciiRoom(raw.size());
  if (room > kKeptRoom) {
    // A large value is decoded into its own text, and nothing of it is
    // kept for the next.
    std::u16string text(room, u'\0');
    const size_t count = DecodeBase64AsciiTo(raw, text.data());
    if (count != kNotAscii64) {
      text.resize(count);
      return text;
    }
    // The unused buffer is released before the second attempt, so a large value does not hold both
    // at once.
    text = std::u16string();
    std::string bytes;
    if (!TryDecodeBase64(raw, bytes)) BadValue("The value is not Base64.");
    return Utf8(bytes);
  }
  // A value that needs more room than those before it grows the room kept
  // from value to value (most values are short ASCII text, made into the
  // result in one step from there).
  if (!notAscii) {
    // At least doubles the room, so a row of slowly growing values does not reallocate each time:
    // with 100 units kept and 150 needed it becomes 200. The cap cannot cut below the need,
    // because larger rooms were handled above.
    if (units_.size() < room) units_.resize(std::min(std::max(room, units_.size() * 2), kKeptRoom));
    const size_t count = DecodeBase64AsciiTo(raw, units_.data());
    if (count != kNotAscii64) return std::u16string(units_.data(), count);
  }
  if (!TryDecodeBase64(raw, bytes_)) BadValue("The value is not Base64.");
  std::u16string text = Utf8(bytes_);
  if (bytes_.capacity() > kKeptRoom) bytes_ = std::string();
  return text;
}

void TPhraseDocumentReader::Charge(uint64_t bytes) {
  if (decoded_.Take(bytes)) return;
  // The value is not taken (the tag reader goes on past a value that
  // fails); the next element or block refuses the whole file.
  refused_ = true;
  throw EPhraseFileTooLarge(TooLargeText());
}

void TPhraseDocumentReader::RefuseWhenTooLarge() const {
  if (refused_) throw EPhraseFileTooLarge(TooLargeText());
}

// Limits the unpacked size by what the file's allowance still has. With 10 MB left, a text
// (bytesPerByte 2) may unpack to 5 MB and a picture (1) to 10 MB. The limit stays below
// kMaxXMLText, so InflateBytes reports reaching it as too large and not as damage. Nothing is
// charged here; the callers do that with the final size.
std::string TPhraseDocumentReader::Inflate(std::string_view bytes, unsigned bytesPerByte) {
  // What the value may still take: its bytes become as many UTF-16 units
  // at most (2 bytes each), or stay bytes.
  const uint64_t left = decoded_.Left();
  try {
    // A value that unpacks large takes long: the program answers between
    // its steps.
    return InflateBytes(bytes, size_t(std::min<uint64_t>(left / bytesPerByte, kMaxXMLText - 1)),
                        [] { StoreAnswerMessages(); });
  } catch (const EPhraseFileTooLarge&) {
    // Close will catch this exception and log it like that of any bad value; the flag is what
    // makes the load stop.
    refused_ = true;
    throw;
  }
}

// The values' way from the item readers to the decoders is made part of
// each reader: the coding is known where they ask.
[[gnu::always_inline]] inline std::u16string TPhraseDocumentReader::TextOf(int32_t version, std::string_view raw,
                                                                          TTextCoding coding) {
  return Charged(TextOfUncharged(version, raw, coding));
}

[[gnu::always_inline]] inline std::u16string TPhraseDocumentReader::TextOfUncharged(int32_t version,
                                                                                   std::string_view raw,
                                                                                   TTextCoding coding) {
  if (coding == TTextCoding::Base64) return Base64Utf8(raw);
  // The order of the tests matters. Base64 coding ignores the version, and T3 is Base64 for every
  // coding. Below T3 a TwoWay value is plain text with entities, so only ByClass values get as far
  // as the scrambled forms: at version 6000055 a ByClass value is unscrambled, a TwoWay value is
  // not.
  const TTextClass cls = TextClassOf(version);
  if (cls == TTextClass::T3) return Base64Utf8(raw);
  if (coding == TTextCoding::TwoWay || cls == TTextClass::T0) return Entities(raw);
  if (cls == TTextClass::T1)
    return StringToWideStringEx(UnscrambleBase64(raw, kScrambleKey), DefaultSystemCodePage());
  return DecodeScrambledUtf8(raw, kScrambleKey);
}

[[gnu::always_inline]] inline std::u16string TPhraseDocumentReader::Text(const TCustomQymData& item,
                                                                        std::string_view raw, TTextCoding coding) {
  // The version is looked up when the value is read, so a version element has to stand before the
  // values it governs.
  return TextOf(VersionOf(item), raw, coding);
}

[[gnu::always_inline]] inline std::u16string TPhraseDocumentReader::Content(int32_t version, TXmlName element,
                                                                           std::string_view raw, bool compressed) {
  return Charged(ContentOf(version, element, raw, compressed));
}

[[gnu::always_inline]] inline std::u16string TPhraseDocumentReader::ContentOf(int32_t version, TXmlName element,
                                                                             std::string_view raw,
                                                                             bool compressed) {
  const TContentClass cls = ContentClassOf(version);
  switch (element) {
    case TXmlName::Text:
    case TXmlName::Rtf:
    case TXmlName::Html: {
      // Text and rtf are scrambled in both P1 and P2, html only in P2. Html of P1 falls through to
      // the plain form at the end.
      const bool asText = element != TXmlName::Html || cls == TContentClass::P2;
      // In these classes the compressed flag has no effect on the text.
      if (cls == TContentClass::P3 || cls == TContentClass::P4) return Base64Utf8(raw);
      if (asText && (cls == TContentClass::P1 || (cls == TContentClass::P2 && compressed))) {
        const std::string bytes = UnscrambleBase64(raw, kScrambleKey);
        // Compressed text holds UTF-8 once unpacked, even in P1, where uncompressed text is in the
        // system code page. The 2 stands for the two bytes that each unpacked byte may take as
        // UTF-16.
        if (compressed) return Utf8(Inflate(bytes, 2));
        return StringToWideStringEx(bytes, DefaultSystemCodePage());
      }
      if (asText && cls == TContentClass::P2) return DecodeScrambledUtf8(raw, kScrambleKey);
      // P0, and HTML of P1.
      if (!compressed) return Entities(raw);
      if (!TryDecodeBase64(raw, bytes_)) BadValue("The value is not Base64.");
      return Utf8(Inflate(bytes_, 2));
    }
    default:
      // Paths, picture names and the like. They are Base64 only in P4, and the compressed flag
      // does not apply to them.
      return cls == TContentClass::P4 ? Base64Utf8(raw) : Entities(raw);
  }
}

// Returns false for an empty or blank value, on which the phrase drops its picture. Otherwise
// bytes holds the decoded picture, unpacked if need be. It is charged before the caller receives
// it, so a picture beyond the allowance is not loaded.
bool TPhraseDocumentReader::MetafileBytes(std::string_view raw, bool compressed, std::string& bytes) {
  const std::string_view trimmed = TrimBlanks(raw);
  if (trimmed.empty()) return false;
  if (!TryDecodeBase64(trimmed, bytes)) BadValue("The value is not Base64.");
  if (compressed) bytes = Inflate(bytes, 1);
  Charge(bytes.size());
  return true;
}

// ------------------------------------------------------------ base item

void TCustomQymData::ReadXMLTag(const TXmlValue& value, TPhraseDocumentReader& reader) {
  // The last reader in the chain: derived classes pass on what they do not handle, and an element
  // unknown here too is ignored without an entry in the log.
  switch (value.id) {
    case TXmlName::Author:
      SetAuthor(reader.Text(*this, value.text, TTextCoding::Base64));
      break;
    case TXmlName::CreateDate: {
      double date = 0;
      // A date that cannot be read becomes the current time instead of failing the element.
      SetCreateDate(ParseXmlDate(value.text, date) ? date : NowDateTime());
      break;
    }
    case TXmlName::Description:
      SetDescription(reader.Text(*this, value.text, TTextCoding::ByClass));
      if (TPhraseDocumentReader::VersionOf(*this) <= 6000055) TCustomQymFolder::CheckSpecialDescription(this);
      break;
    case TXmlName::Color: {
      int64_t color = 0;
      // The number is parsed with 64 bits, so the range is checked before it is narrowed.
      // 4294967295, for instance, does not fit and gives clMenu, as does text that is no number.
      SetColor(ParseXmlInt(value.text, color) && color >= INT32_MIN && color <= INT32_MAX ? int32_t(color)
                                                                                          : clMenu);
      break;
    }
    case TXmlName::Permissions:
      // The element has no value of its own. It closes after the elements inside it, so their
      // values are set when AfterLoad runs.
      AfterLoad();
      break;
    case TXmlName::Owner: {
      const std::u16string owner = reader.Text(*this, value.text, TTextCoding::ByClass);
      // An owner equal to the main file's user name is stored as the shared user name; other names
      // are kept as read. The main file may be missing, hence the test.
      if (MainFile() && owner == MainFile()->UserName())
        permissions_.SetOwner(MainFile()->SharedUserName());
      else
        permissions_.SetOwner(owner);
      break;
    }
    case TXmlName::ReadUsers: permissions_.SetReadUsers(reader.Text(*this, value.text, TTextCoding::ByClass)); break;
    case TXmlName::WriteUsers: permissions_.SetWriteUsers(reader.Text(*this, value.text, TTextCoding::ByClass)); break;
    case TXmlName::ReadFroups: permissions_.SetReadDomains(reader.Text(*this, value.text, TTextCoding::ByClass)); break;
    case TXmlName::WriteGroups: permissions_.SetWriteDomains(reader.Text(*this, value.text, TTextCoding::ByClass)); break;
    case TXmlName::ReadGr: permissions_.SetReadGroups(reader.Text(*this, value.text, TTextCoding::ByClass)); break;
    case TXmlName::WriteGr: permissions_.SetWriteGroups(reader.Text(*this, value.text, TTextCoding::ByClass)); break;
    case TXmlName::PermEn: {
      // Only T3 has this flag as plain text. The other classes, T0 included, store it scrambled.
      if (TextClassOf(TPhraseDocumentReader::VersionOf(*this)) == TTextClass::T3) {
        permissions_.SetEnabled(BoolOr(value.text, true));
      } else {
        bool enabled = true;
        // A flag that cannot be decoded must not lose the setting: enabled is still true, so the
        // permissions stay switched on.
        try {
          enabled = BoolOr(WideStringToUTF8(DecodeScrambledUtf8(value.text, kScrambleKey)), true);
        } catch (const std::exception&) {
        }
        permissions_.SetEnabled(enabled);
      }
      break;
    }
    default:
      break;
  }
}

// ------------------------------------------------------------- triggers

void TQymData::CompleteRead() {
  // Called by the item readers when the item's own element closes. By then the shortcut, autotext
  // and modes inside it have been read, so the triggers are registered with their loaded values.
  RegisterTriggers();
  UpdateView();
}

namespace {

// The trigger elements, apart from TQymData::ReadXMLTag so that the other
// elements pass through it without a frame.
[[gnu::noinline]] void ReadTriggerTag(TQymData& item, const TXmlValue& value, TPhraseDocumentReader& reader) {
  const std::string_view text = value.text;
  switch (value.id) {
    case TXmlName::Shortcut: {
      // A shortcut is stored in 16 bits. A value outside 0 to 65535 is reported instead of being
      // cut down to a different key.
      int64_t shortcut = 0;
      if (ParseXmlInt(text, shortcut) && shortcut >= 0 && shortcut <= 65535)
        item.LoadShortcut(TExShortcut(shortcut));
      else
        reader.ReportBadValue(item, value);
      break;
    }
    case TXmlName::Autotext: item.LoadAutotext(reader.Text(item, text, TTextCoding::TwoWay)); break;
    // The second argument is what an unreadable flag becomes. It replaces the value the item had
    // and is not reported, unlike a bad number.
    case TXmlName::AutoPaste: item.SetAutoPaste(BoolOr(text, true)); break;
    case TXmlName::Replace: item.SetReplace(BoolOr(text, true)); break;
    case TXmlName::RemChar: item.SetRemChar(BoolOr(text, false)); break;
    case TXmlName::Case: item.SetCaseSensitive(BoolOr(text, false)); break;
    case TXmlName::AModeLeft:
    case TXmlName::AModeRight: {
      int64_t mode = 0;
      if (ParseXmlInt(text, mode) && mode >= 0 && mode <= bmPrefix) {
        // Both modes are set by one call, so the side that was not read is handed back unchanged.
        // This lets the two elements come in either order, and one may be absent.
        if (value.id == TXmlName::AModeLeft)
          item.LoadAutoModes(uint8_t(mode), item.AutoModeRight());
        else
          item.LoadAutoModes(item.AutoModeLeft(), uint8_t(mode));
      } else {
        reader.ReportBadValue(item, value);
      }
      break;
    }
    case TXmlName::LeftChars:
      item.LoadLeftChars(UnescapeCharSet(reader.Text(item, text, TTextCoding::TwoWay)));
      break;
    case TXmlName::RightChars:
      item.LoadRightChars(UnescapeCharSet(reader.Text(item, text, TTextCoding::TwoWay)));
      break;
    case TXmlName::AllowedApps:
      // The same pattern with three values: the two lists and the flag are kept together, and each
      // element replaces its own part only.
      item.LoadApps(reader.Text(item, text, TTextCoding::TwoWay), item.DeclineApps(), item.AppsEnabled());
      break;
    case TXmlName::DeclineApps:
      item.LoadApps(item.AllowedApps(), reader.Text(item, text, TTextCoding::TwoWay), item.AppsEnabled());
      break;
    case TXmlName::AppEn: item.SetAppsEnabled(BoolOr(text, true)); break;
    default: break;
  }
}

}  // namespace

void TQymData::ReadXMLTag(const TXmlValue& value, TPhraseDocumentReader& reader) {
  switch (value.id) {
    case TXmlName::Shortcut:
    case TXmlName::Autotext:
    case TXmlName::AutoPaste:
    case TXmlName::Replace:
    case TXmlName::RemChar:
    case TXmlName::Case:
    case TXmlName::AModeLeft:
    case TXmlName::AModeRight:
    case TXmlName::LeftChars:
    case TXmlName::RightChars:
    case TXmlName::AllowedApps:
    case TXmlName::DeclineApps:
    case TXmlName::AppEn:
      return ReadTriggerTag(*this, value, reader);
    default:
      return TCustomQymData::ReadXMLTag(value, reader);
  }
}

// -------------------------------------------------------------- folders

TCustomQymData* TCustomQymFolder::AddNewForLoad(TQymItemKind kind, TPhraseDocumentReader& reader) {
  // Clears the pointer on every way out, also when AddNew throws. Left set, it would point into a
  // reader that may be gone when the folder next creates a child.
  struct Reset {
    const TDateTime*& date;
    ~Reset() { date = nullptr; }
  } reset{newChildDate_};
  // Lends the load's common date to AddNew for this one call. Nothing is copied here, so the
  // reader has to outlive the call.
  newChildDate_ = &reader.LoadDate();
  return AddNew(kind, std::u16string(), std::u16string_view(), false);
}

// Creates the child when its tag opens, and routes the element to it so that the values inside
// reach the new item. Other ids change nothing, and the element stays with this folder.
void TCustomQymFolder::ReadXMLTagStart(TPhraseElement& element, TXmlName id, TPhraseDocumentReader& reader) {
  TQymItemKind kind;
  switch (id) {
    case TXmlName::Folder: kind = ikFolder; break;
    case TXmlName::Phrase: kind = ikPhrase; break;
    case TXmlName::Variable: kind = ikVariable; break;
    case TXmlName::Separator: kind = ikSeparator; break;
    // An included file stands only in the main file: elsewhere AddNew
    // refuses it, which ends the load.
    case TXmlName::File: kind = ikFile; break;
    default: return;
  }
  if (TCustomQymData* item = AddNewForLoad(kind, reader)) reader.RouteTo(element, item);
}

void TCustomQymFolder::ReadXMLTag(const TXmlValue& value, TPhraseDocumentReader& reader) {
  const std::string_view text = value.text;
  switch (value.id) {
    // An unreadable flag takes the fallback given here, not the value the folder already has. The
    // fallbacks differ from flag to flag.
    case TXmlName::OnlyImport: onlyImport_ = BoolOr(text, false); break;
    case TXmlName::Silent: silent_ = BoolOr(text, false); break;
    case TXmlName::Optimize: optimize_ = BoolOr(text, false); break;
    case TXmlName::DoMerge: doMerge_ = BoolOr(text, false); break;
    case TXmlName::Ce: allowExport_ = BoolOr(text, true); break;
    case TXmlName::Ro: readOnlyFlag_ = BoolOr(text, false); break;
    case TXmlName::NoDel: noDelete_ = BoolOr(text, false); break;
    case TXmlName::ShowInPopup: SetShowInPopup(BoolOr(text, true)); break;
    case TXmlName::DoShortcuts: SetDoShortcuts(BoolOr(text, true)); break;
    case TXmlName::DoAutotext: SetDoAutotext(BoolOr(text, true)); break;
    case TXmlName::InheritAo: inheritAutotextOptions_ = BoolOr(text, true); break;
    case TXmlName::InheritSubs: inheritSubs_ = BoolOr(text, false); break;
    case TXmlName::InheritApps: inheritApps_ = BoolOr(text, true); break;
    case TXmlName::InheritSubApps: inheritSubApps_ = BoolOr(text, false); break;
    case TXmlName::InheritAccess: inheritAccess_ = BoolOr(text, false); break;
    case TXmlName::InheritAdd: inheritAdd_ = BoolOr(text, false); break;
    case TXmlName::Info: info_ = reader.Text(*this, text, TTextCoding::Base64); break;
    case TXmlName::LeftAdd: leftAdd_ = reader.Text(*this, text, TTextCoding::Base64); break;
    case TXmlName::RightAdd: rightAdd_ = reader.Text(*this, text, TTextCoding::Base64); break;
    case TXmlName::ToolPath:
      // Only a bare file name in the documents folder is taken.
      toolbarFile_ = reader.Text(*this, text, TTextCoding::Base64);
      // A name with a path in it is dropped, not shortened to its last part.
      if (!IsBareToolbarFileName(toolbarFile_)) toolbarFile_.clear();
      ReadToolbarFile();
      break;
    case TXmlName::PastePos: {
      int64_t pos = 0;
      if (!ParseXmlInt(text, pos)) pos = 0;
      // One number stands for a pair of modes, left then right: 1 loads left 1 and right 0, and 3
      // loads left 1 and right 2. Text that is no number counts as 0 and loads {2, 2}, whereas a
      // number such as 7 is reported and leaves the modes as they were.
      static constexpr uint8_t kModes[4][2] = {{2, 2}, {1, 0}, {2, 1}, {1, 2}};
      if (pos >= 0 && pos <= 3)
        LoadAutoModes(kModes[pos][0], kModes[pos][1]);
      else
        reader.ReportBadValue(*this, value);
      break;
    }
    // Inside a plain folder these elements change the version of the file that owns it, and with
    // it the decoding of the values that follow. TCustomQymFile handles both itself, so a file
    // does not get here with them.
    case TXmlName::Version:
    case TXmlName::MinVer:
      if (TCustomQymFile* file = OwnerFile()) file->ReadFormatVersion(text);
      break;
    // This is the closing tag of this folder. That of a subfolder goes to the subfolder, because
    // the element was routed there when it opened.
    case TXmlName::Folder:
      CompleteRead();
      break;
    default: TQymData::ReadXMLTag(value, reader); break;
  }
}

// ------------------------------------------------- phrases and variables

void TQymPhrase::ReadXMLTag(const TXmlValue& value, TPhraseDocumentReader& reader) {
  switch (value.id) {
    case TXmlName::Compressed:
    case TXmlName::Text:
    case TXmlName::Rtf:
    case TXmlName::Html:
    case TXmlName::Metafile:
    case TXmlName::ImgPath:
    case TXmlName::ImgFormat:
    case TXmlName::ImgFile:
    case TXmlName::OlePath:
    case TXmlName::HtmlImages:
    case TXmlName::ViewMode:
    case TXmlName::Phrase:
      return ReadContentTag(value, reader);
    default:
      // Most elements belong to the base classes: passed on without a
      // frame of this reader.
      return TQymData::ReadXMLTag(value, reader);
  }
}

void TQymPhrase::ReadContentTag(const TXmlValue& value, TPhraseDocumentReader& reader) {
  const int32_t version = TPhraseDocumentReader::VersionOf(*this);
  const std::string_view text = value.text;
  switch (value.id) {
    // Has to come before the contents it describes: the flag is looked at when a text or picture
    // is read and does not reach back to earlier ones.
    case TXmlName::Compressed: compressed_ = BoolOr(text, false); break;
    case TXmlName::Text: LoadText(reader.Content(version, value.id, text, compressed_)); break;
    case TXmlName::Rtf: LoadRtf(reader.Content(version, value.id, text, compressed_)); break;
    case TXmlName::Html: LoadHtml(reader.Content(version, value.id, text, compressed_)); break;
    case TXmlName::Metafile: {
      std::string bytes;
      if (reader.MetafileBytes(text, compressed_, bytes))
        LoadPictureBytes(bytes, u".wmf");
      else
        FreeMetafile();
      break;
    }
    case TXmlName::ImgPath:
      // The three parts of the picture information are loaded together, so the two not read now
      // are passed back as they are.
      LoadImageInfo(reader.Content(version, value.id, text, false), ImageFormat(), ImageFile());
      break;
    case TXmlName::ImgFormat:
      LoadImageInfo(ImagePath(), reader.Content(version, value.id, text, false), ImageFile());
      break;
    case TXmlName::ImgFile:
      LoadImageInfo(ImagePath(), ImageFormat(), reader.Content(version, value.id, text, false));
      break;
    case TXmlName::OlePath: LoadOlePath(reader.Content(version, value.id, text, false)); break;
    case TXmlName::HtmlImages: LoadHtmlImages(reader.Content(version, value.id, text, false)); break;
    case TXmlName::ViewMode: {
      int64_t mode = 0;
      // The mode is kept in a byte, where -1 becomes 255; 0 to 3 are stored as they are.
      if (ParseXmlInt(text, mode) && mode >= -1 && mode <= 3)
        viewMode_ = mode < 0 ? 255 : uint8_t(mode);
      else
        reader.ReportBadValue(*this, value);
      break;
    }
    case TXmlName::Phrase:
      // The phrase's own closing tag. The content is finished first, then the triggers are
      // registered and the view updated.
      CompleteLoad();
      CompleteRead();
      break;
    default: break;
  }
}

void TQymVariable::ReadXMLTag(const TXmlValue& value, TPhraseDocumentReader& reader) {
  switch (value.id) {
    case TXmlName::Value:
    case TXmlName::Increment: {
      int64_t number = 0;
      // Checked against 32 bits before narrowing. A number outside the range is reported, and the
      // variable keeps its former value or increment.
      if (!ParseXmlInt(value.text, number) || number < INT32_MIN || number > INT32_MAX) {
        reader.ReportBadValue(*this, value);
      } else if (value.id == TXmlName::Value) {
        SetValue(int32_t(number));
      } else {
        SetIncrement(int32_t(number));
      }
      break;
    }
    case TXmlName::Variable:
      CompleteRead();
      break;
    default: TQymData::ReadXMLTag(value, reader); break;
  }
}

// ---------------------------------------------------------------- files

void TCustomQymFile::ReadFormatVersion(std::string_view text) {
  // From here on VersionOf gives this number for the file and its items, so it decides how their
  // later values are decoded. Version and min_ver both end here, and the one read last counts.
  formatVersion_ = VersionToNumber(3, Widen(TrimBlanks(text)));
}

void TCustomQymFile::ReadXMLTag(const TXmlValue& value, TPhraseDocumentReader& reader) {
  const std::string_view text = value.text;
  // The main file ignores elements that say where a file lies (location, server, url, network), so
  // a document cannot redirect it. They matter for included files only.
  const bool main = Kind() == ikMainFile;
  switch (value.id) {
    case TXmlName::Location:
      if (!main) fileName_ = reader.Text(*this, text, TTextCoding::TwoWay);
      break;
    case TXmlName::Server:
      if (!main) server_ = reader.Text(*this, text, TTextCoding::TwoWay);
      break;
    case TXmlName::Url:
      if (!main) url_ = reader.Text(*this, text, TTextCoding::TwoWay);
      break;
    case TXmlName::AutoFind: SetAutoFind(BoolOr(text, true)); break;
    case TXmlName::Network: {
      if (main) break;
      int64_t kind = 0;
      // An unknown kind of location is treated as a local file.
      if (!ParseXmlInt(text, kind) || kind < 0 || kind > 2) kind = lkLocal;
      SetLocationKind(TQymLocationKind(kind));
      break;
    }
    case TXmlName::LastConnected: lastConnected_ = reader.Text(*this, text, TTextCoding::TwoWay); break;
    case TXmlName::CanConfig: SetCanConfig(BoolOr(text, true)); break;
    case TXmlName::Version: ReadFormatVersion(text); break;
    case TXmlName::MinVer:
      ReadFormatVersion(text);
      // Written by a newer program: read, but never written back.
      if (formatVersion_ > kCurrentFormatVersion) SetExpired(true, false);
      break;
    case TXmlName::Expire: {
      const double date = StrToFloatAnySep(Widen(TrimBlanks(text)));
      expireDate_ = date;
      // Zero or a negative number means that the file does not expire; only a positive date in the
      // past marks it.
      if (date > 0 && date < NowDateTime()) SetExpired(true, false);
      break;
    }
    case TXmlName::DoCache: doCache_ = BoolOr(text, true); break;
    default: TCustomQymFolder::ReadXMLTag(value, reader); break;
  }
}

void TQymFile::ReadXMLTag(const TXmlValue& value, TPhraseDocumentReader& reader) {
  if (value.id != TXmlName::File) return TCustomQymFile::ReadXMLTag(value, reader);
  // The entry in the main file is complete: the file is read from its
  // location, unless another file already has that location open.
  TQymMainFile* main = MainFile();
  // The kind of location decides which of the three texts names the file. The closing tag comes
  // last, so the kind and the texts have been read whatever their order in the entry.
  const std::u16string& place =
      LocationKind() == lkServer ? Server() : LocationKind() == lkWeb ? Url() : FileName();
  if (main && !main->IsSourceFree(place, LocationKind(), this)) {
    Log(u"Included file is already open: " + place, flInfo);
    // The entry stays in the tree, with a description that says it was not loaded, and is marked
    // expired and not writable. Its contents are not read.
    SetDescription(StoreText(txtIncludedFileNotLoaded));
    SetExpired(true, true);
    SetWritable(false);
  } else if (main && main->DefersIncludedFiles()) {
    // The main file keeps the entry and its contents are not read at this point; only the entry
    // itself is completed below.
    main->DeferIncludedFile(this);
  } else if (!InLoad()) {
    Load();
  }
  CompleteRead();
}

void TQymMainFile::ReadXMLTagStart(TPhraseElement& element, TXmlName id, TPhraseDocumentReader& reader) {
  switch (id) {
    case TXmlName::File:
      if (TCustomQymData* item = AddNewForLoad(ikFile, reader)) {
        // The entry is written in the main file's format, but VersionOf asks a file for its own
        // version. Without this line the entry's values would be decoded by whatever version the
        // new file starts with.
        item->AsFile()->formatVersion_ = FormatVersion();
        reader.RouteTo(element, item);
      }
      break;
    case TXmlName::Clipboard:
    case TXmlName::AutoLearn:
    case TXmlName::LastUsed:
      // Nothing inside these elements is read, and the item for them stays unset, so no value in
      // them reaches the main file.
      TPhraseDocumentReader::Skip(element);
      break;
    default:
      TCustomQymFolder::ReadXMLTagStart(element, id, reader);
      break;
  }
}

void TQymMainFile::ReadXMLTag(const TXmlValue& value, TPhraseDocumentReader& reader) {
  switch (value.id) {
    case TXmlName::Pp: {
      int64_t count = 0;
      // A count that is unreadable or does not fit 32 bits becomes 0.
      pasteCount_ = ParseXmlInt(value.text, count) && count >= INT32_MIN && count <= INT32_MAX ? int32_t(count) : 0;
      break;
    }
    // The root element closes last, so the main file is completed after its items. An included
    // file ignores this tag and is completed by its "file" entry instead.
    case TXmlName::Phrases:
      CompleteRead();
      break;
    default: TCustomQymFile::ReadXMLTag(value, reader); break;
  }
}

}  // namespace qym
