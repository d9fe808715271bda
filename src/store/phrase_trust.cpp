/*
 * Keeps a list of SHA-256 marks and answers whether a phrase's text carries one. A mark covers
 * either the text alone or the text together with its file's place, so changing the text makes the
 * lookup miss. `marks_` serves the lookups and `order_` keeps the age of the same marks, so both
 * must change together. `Open` comes first, since it clears what is in memory; marks added later
 * reach the disk only through `Save`.
 */
#include "store/phrase_trust.h"

#include <string_view>

#include "base/file_system.h"
#include "base/streams.h"
#include "base/wide_case.h"
#include "store/file_operations.h"
#include "store/folders.h"
#include "store/phrase_file.h"
#include "store/phrases.h"

namespace qym {
namespace {

constexpr std::string_view kHeader = "Quillorymatic trusted phrases 1";
constexpr std::string_view kAdoptedLine = "adopted";
// A ledger is never near this size (100,000 marks of 65 bytes).
constexpr int64_t kMaxLedgerBytes = int64_t(16) << 20;

void HashText(TSha256& sha, std::u16string_view text) {
  for (char16_t c : text) {
    // Low byte first, whatever the machine's byte order, so stored marks stay comparable: 0x0041
    // is hashed as 41 00.
    const uint8_t bytes[2] = {uint8_t(c & 0xFF), uint8_t(c >> 8)};
    sha.Update(bytes, 2);
  }
}

// The mark of a text the user wrote here.
std::string OwnMark(std::u16string_view text) {
  TSha256 sha;
  // Four bytes take in the literal's closing zero. Changing this prefix would orphan the own marks
  // already stored.
  sha.Update("own", 4);
  HashText(sha, text);
  return Sha256Hex(sha.Final());
}

// The mark of a text the user allowed in the file at `place`.
std::string AllowedMark(std::u16string_view place, std::u16string_view text) {
  TSha256 sha;
  sha.Update("allow", 6);
  HashText(sha, WideLowerCase(place));
  // One zero UTF-16 unit parts place from text; without it "ab" + "c" and "a" + "bc" would hash
  // alike.
  sha.Update("\0\0", 2);
  HashText(sha, text);
  return Sha256Hex(sha.Final());
}

// Where the phrase's file lies; empty for a phrase of no file.
std::u16string PlaceOf(const TCustomQymPhrase& phrase) {
  const TCustomQymFile* file = phrase.OwnerFile();
  return file ? file->GetLocationText() : std::u16string();
}

bool IsMark(std::string_view line) {
  if (line.size() != 2 * kSha256Length) return false;
  for (char c : line)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

}  // namespace

std::u16string TrustedText(const TCustomQymPhrase& phrase) {
  return phrase.IsPhrase() ? static_cast<const TQymPhrase&>(phrase).GetText(true) : std::u16string();
}

void TPhraseTrust::Open(const std::u16string& fileName) {
  fileName_ = fileName;
  marks_.clear();
  order_.clear();
  adopted_ = false;
  changed_ = false;
  // The name is already kept here, so a later `Save` can create a missing file.
  if (fileName.empty() || !WideFileExists(fileName)) return;
  std::string bytes;
  try {
    TUniFileStream in(fileName, fmOpenRead | fmShareDenyWrite);
    const int64_t size = in.Size();
    // Checked before the buffer is sized, so an oversized file costs no memory.
    if (size <= 0 || size > kMaxLedgerBytes) return;
    bytes.resize(size_t(size));
    in.ReadBuffer(bytes.data(), size);
  } catch (const std::exception&) {
    return;
  }
  Read(bytes);
}

void TPhraseTrust::Read(std::string_view bytes) {
  marks_.clear();
  order_.clear();
  adopted_ = false;
  changed_ = false;
  std::string_view rest = bytes;
  bool first = true;
  while (!rest.empty()) {
    const size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    // A last line without a line feed is still read: `end` is npos, `line` takes all of `rest`,
    // and the loop then ends.
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (first) {
      // Not a ledger of this program's: nothing of it is believed.
      if (line != kHeader) return;
      first = false;
    } else if (line == kAdoptedLine) {
      adopted_ = true;
    } else if (IsMark(line) && marks_.insert(std::string(line)).second) {
      order_.emplace_back(line);
    }
  }
  DropOldest();
}

bool TPhraseTrust::IsTrusted(const TCustomQymPhrase& phrase) const {
  // A phrase without a file but with a parent still needs a mark.
  if (!phrase.OwnerFile() && !phrase.Parent()) return true;
  const std::u16string text = TrustedText(phrase);
  return marks_.contains(OwnMark(text)) || marks_.contains(AllowedMark(PlaceOf(phrase), text));
}

void TPhraseTrust::Add(const std::string& mark) {
  // Adding a known mark neither renews its age nor causes a write.
  if (!marks_.insert(mark).second) return;
  order_.push_back(mark);
  changed_ = true;
  DropOldest();
}

void TPhraseTrust::DropOldest() {
  if (order_.size() <= kMaxTrustMarks) return;
  const size_t drop = order_.size() - kMaxTrustMarks;
  // The set goes first, while `order_` still holds the strings. With 100,001 marks, `drop` is 1
  // and only `order_[0]` goes.
  for (size_t i = 0; i < drop; ++i) marks_.erase(order_[i]);
  order_.erase(order_.begin(), order_.begin() + std::ptrdiff_t(drop));
}

void TPhraseTrust::MarkOwn(const TCustomQymPhrase& phrase) { Add(OwnMark(TrustedText(phrase))); }

void TPhraseTrust::Allow(const TCustomQymPhrase& phrase) { Add(AllowedMark(PlaceOf(phrase), TrustedText(phrase))); }

void TPhraseTrust::MarkTree(const TCustomQymData* item) {
  for (; item; item = item->Next()) {
    if (item->IsPhrase()) MarkOwn(static_cast<const TCustomQymPhrase&>(*item));
    // Included files are folders too; each is handed over on its own.
    if (const TCustomQymFolder* folder = item->AsFolder(); folder && !item->IsFile()) MarkTree(folder->FirstChild());
  }
}

void TPhraseTrust::Adopt(const std::vector<const TCustomQymFolder*>& files) {
  for (const TCustomQymFolder* file : files)
    if (file) MarkTree(file->FirstChild());
  // Even with no new marks the adoption itself must be saved.
  if (!adopted_) changed_ = true;
  adopted_ = true;
}

std::string TPhraseTrust::Bytes() const {
  std::string bytes(kHeader);
  bytes += "\r\n";
  if (adopted_) {
    bytes += kAdoptedLine;
    bytes += "\r\n";
  }
  for (const std::string& mark : order_) bytes += mark + "\r\n";
  return bytes;
}

bool TPhraseTrust::Save() {
  if (!changed_ || fileName_.empty()) return true;
  const std::string bytes = Bytes();
  try {
    std::u16string ownTemporary;
    SaveReplacing(StoreFileOperations(), fileName_, bytes, u"", ownTemporary,
                  [](const std::u16string& tmp) { WideDeleteFile(tmp); });
  } catch (const std::exception&) {
    return false;
  }
  // Reached only after a successful write, so a failed one is tried again by the next `Save`.
  changed_ = false;
  return true;
}

}  // namespace qym
