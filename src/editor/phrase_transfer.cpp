/*
 * Turns items into byte records and builds items again from such records. ItemTransferRecord
 * writes a header and the item's values; ReadItemTransferRecord checks them and returns a
 * TTransferItem whose Children the caller has to fill. PlaceTransferredItems joins the items into
 * one document through TransferDocument, has the phrase document reader build them in a temporary
 * folder and moves them to their place. If reading or moving fails, the moves are undone and the
 * error is passed on.
 */
#include "editor/phrase_transfer.h"

#include <cstring>

#include "base/text_feed.h"
#include "store/folders.h"
#include "store/main_file.h"
#include "store/phrase_file.h"
#include "store/phrase_xml.h"
#include "store/phrases.h"
#include "store/trigger_items.h"

namespace qym {
namespace {

constexpr char kMagic[4] = {'Q', 'Y', 'M', 'T'};
// Four bytes of mark, one of kind and four of length: 9 bytes.
constexpr size_t kHeaderSize = sizeof kMagic + 1 + 4;

struct TKindName {
  uint8_t code;
  const char* element;
};
// The reading side of KindCode; both must agree, and the codes must stay as they are because
// records pass between separate runs of the program.
constexpr TKindName kKinds[] = {{1, "folder"}, {2, "phrase"}, {3, "variable"}, {4, "separator"}};

// Answers 0 for kinds that do not travel, which makes ItemTransferRecord return an empty string.
uint8_t KindCode(const TCustomQymData& item) {
  switch (item.Kind()) {
    case ikFolder: return 1;
    case ikPhrase: return 2;
    case ikVariable: return 3;
    case ikSeparator: return 4;
    default: return 0;
  }
}

// Never returns, so the code after a failed check may rely on the condition that was checked.
[[noreturn]] void Refuse(const std::string& why) {
  throw ETransferRecordError("The phrases offered are damaged: " + why + ".");
}

bool NameChar(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'; }

// The values are flat elements "<name>text</name>" with blanks between
// them; no name opens an item, no text holds markup. So the values of a
// record can never close or open an element of the document around them.
void CheckValues(std::string_view values) {
  // For "<text>QQ==</text>" the name is "text", the value starts at 6, close is 10, and at ends at
  // 17, the length of the whole.
  size_t at = 0;
  auto skipBlanks = [&] {
    while (at < values.size() && (values[at] == '\r' || values[at] == '\n' || values[at] == ' ' || values[at] == '\t'))
      ++at;
  };
  for (skipBlanks(); at < values.size(); skipBlanks()) {
    if (values[at] != '<') Refuse("a value stands outside its element");
    const size_t nameStart = ++at;
    while (at < values.size() && NameChar(values[at])) ++at;
    const std::string_view name = values.substr(nameStart, at - nameStart);
    // NameChar admits no slash, blank, capital or other sign, so closing tags, comments and
    // attributes all end here.
    if (name.empty() || at >= values.size() || values[at] != '>') Refuse("an element has no valid name");
    if (OpensItem(XmlNameOf(name))) Refuse("a value opens an item of its own");
    const size_t textStart = ++at;
    const size_t close = values.find('<', textStart);
    if (close == std::string_view::npos) Refuse("an element is not closed");
    // substr shortens itself at the end of the data, so a cut-off closing tag compares unequal
    // instead of raising an error of its own.
    if (values.substr(close, 2 + name.size() + 1) != "</" + std::string(name) + ">")
      Refuse("an element is not closed where its value ends");
    // No '<' can occur before close, as find returned the first one; these are the other
    // characters that are refused.
    for (size_t i = textStart; i < close; ++i)
      if (values[i] == '>' || values[i] == '&' || values[i] == '\0') Refuse("a value holds markup");
    at = close + 2 + name.size() + 1;
  }
}

// Element and Values are copied without escaping, so they must have passed ReadItemTransferRecord.
// Children follow the values inside the same element, which restores the nesting.
void AppendItems(std::string& document, const std::vector<TTransferItem>& items) {
  for (const TTransferItem& item : items) {
    document += "<" + item.Element + ">";
    document += item.Values;
    AppendItems(document, item.Children);
    document += "</" + item.Element + ">\r\n";
  }
}

}  // namespace

std::string ItemTransferRecord(TCustomQymData& item) {
  const uint8_t code = KindCode(item);
  if (!code) return {};
  std::string values;
  if (TCustomQymFolder* folder = item.AsFolder()) {
    folder->WriteOptionsXML(values);
    // The qualified call runs TQymData's own WriteXML instead of an override. The children are not
    // written here; they travel as records of their own.
    folder->TQymData::WriteXML(values, false);
  } else if (item.IsPhrase()) {
    auto& phrase = static_cast<TQymPhrase&>(item);
    phrase.TQymData::WriteXML(values, false);
    WriteXmlText(values, "text", phrase.Text());
    if (!phrase.GetRtf().empty()) WriteXmlText(values, "rtf", phrase.GetRtf());
    // The HTML's pictures are files of the giving program: without them its
    // placeholders would name nothing.
    if (!phrase.Html().empty() && phrase.HtmlImages().empty()) WriteXmlText(values, "html", phrase.Html());
    // A view mode outside 1 to 127 is left out of the record.
    if (phrase.ViewMode() >= 1 && phrase.ViewMode() <= 127) WriteXmlInt(values, "viewmode", phrase.ViewMode());
  } else {
    item.WriteXML(values, false);
  }
  std::string record(kMagic, sizeof kMagic);
  record += char(code);
  const uint32_t size = uint32_t(values.size());
  // Lowest byte first, whatever the machine's byte order: 300 becomes 2C 01 00 00.
  for (int i = 0; i < 4; ++i) record += char((size >> (8 * i)) & 0xFF);
  return record + values;
}

TTransferItem ReadItemTransferRecord(TStream& stream, int64_t available) {
  if (available < int64_t(kHeaderSize)) Refuse("a node carries no phrase");
  uint8_t header[kHeaderSize];
  stream.ReadBuffer(header, sizeof header);
  if (std::memcmp(header, kMagic, sizeof kMagic) != 0) Refuse("a node carries no phrase");
  TTransferItem item;
  for (const TKindName& kind : kKinds)
    if (kind.code == header[4]) item.Element = kind.element;
  if (item.Element.empty()) Refuse("a node carries an item of an unknown kind");
  uint32_t size = 0;
  // Reverses the writer's loop. Widening each byte to 32 bits before the shift keeps a high top
  // byte from overflowing a signed int.
  for (int i = 0; i < 4; ++i) size |= uint32_t(header[5 + i]) << (8 * i);
  // Tested before the resize, so a false length cannot demand a huge buffer. With 100 bytes
  // available, at most 91 may be values.
  if (size > kMaxTransferRecordBytes || int64_t(size) > available - int64_t(kHeaderSize))
    Refuse("a node's phrase is longer than the data that holds it");
  item.Values.resize(size);
  if (size) stream.ReadBuffer(item.Values.data(), size);
  CheckValues(item.Values);
  return item;
}

std::string TransferDocument(const std::vector<TTransferItem>& items) {
  std::string document = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<phrases>\r\n";
  AppendItems(document, items);
  document += "</phrases>\r\n";
  return document;
}

std::vector<TCustomQymData*> PlaceTransferredItems(const std::vector<TTransferItem>& items, TCustomQymFolder& folder,
                                                   TCustomQymData* after) {
  std::vector<TCustomQymData*> placed;
  if (items.empty()) return placed;
  if (!folder.CanWrite(false)) throw EQymDataError("The folder may not be changed.");
  TCustomQymFile* file = folder.IsFile() ? folder.AsFile() : folder.OwnerFile();
  if (!file) throw EQymDataError("The folder belongs to no phrase file.");
  // Kept for the failure path, because the temporary folder and the moves touch the file.
  const bool wasModified = file->Modified();
  const std::string document = TransferDocument(items);
  if (document.size() > kMaxHeldBytes)
    throw EQymDataError("The phrases offered take " + MegabytesText(document.size()) +
                        ", a phrase file holds at most " + MegabytesText(kMaxHeldBytes) + ".");
  // The items are read into a folder of their own at the end of the file,
  // then moved one by one to their place: each move is checked as any
  // insertion is (the file counted with all of them, none nested deeper
  // than where it goes but for the file's top).
  TCustomQymFolder& home = file->CanWrite(false) ? *file : folder;
  // Everything is read below this temporary folder first, so a document that fails halfway has put
  // nothing into the target folder.
  TCustomQymData* made = home.InsertNew(home.LastChild(), ikFolder, std::u16string(u"\u2026"), u"");
  TCustomQymFolder* staging = made ? made->AsFolder() : nullptr;
  if (!staging) throw EQymDataError("The folder may not be changed.");
  // The values are read as this program writes them, whatever version the
  // receiving file was loaded from.
  struct TVersionScope {
    TCustomQymFile& file;
    int32_t version;
    ~TVersionScope() { file.SetFormatVersion(version); }
  } versionScope{*file, file->FormatVersion()};
  file->SetFormatVersion(kCurrentFormatVersion);
  try {
    TTextFeed feed{std::string_view(document)};
    TPhraseDocumentReader(*file).Read(feed, *staging);
    TCustomQymData* previous = after;
    // Extracting the first child is what moves the loop on. Advancing previous keeps the order:
    // after A, the items 1 and 2 give A, 1, 2 and not A, 2, 1.
    while (TCustomQymData* next = staging->FirstChild()) {
      TItemPtr item = staging->ExtractChild(next);
      if (!folder.InsertAfter(previous, item, false)) throw EQymDataError("The folder may not be changed.");
      // Noted only once the insertion succeeded, so the catch block takes out exactly the items
      // that reached the folder.
      placed.push_back(next);
      previous = next;
    }
    staging->Delete();
  } catch (...) {
    for (TCustomQymData* item : placed) folder.ExtractChild(item);
    // Removes the temporary folder with whatever was not moved yet; the modified mark is reset
    // last, after all changes to the tree.
    staging->Delete();
    file->SetModified(wasModified);
    throw;
  }
  return placed;
}

}  // namespace qym
