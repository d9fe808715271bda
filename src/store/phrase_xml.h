// The phrase-file document: the element names every item kind writes and
// reads, how values are written (raw numbers, Booleans and dates; free texts
// as Base64 of UTF-8) and how the reader decodes the values of older files
// by the file's format version.
//
// Decoding classes of free texts (T) and of phrase content (P) by format
// version V (a·1000000 + b·1000 + c):
//   T0  below 4.0.21, 6.0.56 to 6.0.146, 7.0.0 to 7.0.5: UTF-8 with entities
//   T1  4.0.21 to 5.0.999: scrambled Base64, 8-bit text in the system code page
//   T2  5.1.0 to 6.0.55: scrambled Base64 of UTF-8
//   T3  6.0.147 to 6.999.999, 7.0.6 and above: Base64 of UTF-8
//   P0  4.0.20 and below     P1  4.0.21 to 5.0.999    P2  5.1.0 to 6.0.55
//   P3  6.0.56 to 6.0.146, 7.0.1 to 7.0.5
//   P4  6.0.147 to 7.0.0, 7.0.6 and above
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "services/xml_reader.h"
#include "store/stored_limits.h"

namespace qym {

class TCustomQymData;
class TCustomQymFolder;
class TCustomQymFile;

// Every element name of the document.
enum class TXmlName : uint8_t {
  Unknown,
  // items
  Phrases, File, Folder, Phrase, Variable, Separator, Clipboard, AutoLearn, LastUsed,
  // base item
  Author, CreateDate, Description, Color, Permissions,
  Owner, ReadUsers, WriteUsers, ReadFroups, WriteGroups, ReadGr, WriteGr, PermEn, DenyRwAll,
  // triggers
  Shortcut, Autotext, AutoPaste, Replace, RemChar, Case, AModeLeft, AModeRight, LeftChars,
  RightChars, AllowedApps, DeclineApps, AppEn,
  // folders
  OnlyImport, Silent, Optimize, DoMerge, Ce, Ro, NoDel, ShowInPopup, DoShortcuts, DoAutotext,
  InheritAo, InheritSubs, InheritApps, InheritSubApps, InheritAccess, InheritAdd, Info, LeftAdd,
  RightAdd, ToolPath, PastePos, Version, MinVer,
  // phrases and variables
  Text, Rtf, Html, ImgPath, ImgFormat, ImgFile, OlePath, HtmlImages, ViewMode, Compressed,
  Metafile, Value, Increment,
  // files
  Location, Server, AutoFind, Url, Network, LastConnected, CanConfig, Expire, DoCache, Pp,
  HardId, UserName, Comp, Modified,
  // automatic lists
  ClearOnExit, MaxCount, AutoServer, LocalChange,
};

// The element of a name; Unknown for names no reader knows.
TXmlName XmlNameOf(std::string_view name);

// The elements that open an item ("folder", "phrase", "variable",
// "separator", "file") or a section of older files the main file skips:
// the only opening tags a folder's ReadXMLTagStart acts on, and the only
// ones the reader hands it.
constexpr bool OpensItem(TXmlName id) {
  switch (id) {
    case TXmlName::Folder:
    case TXmlName::Phrase:
    case TXmlName::Variable:
    case TXmlName::Separator:
    case TXmlName::File:
    case TXmlName::Clipboard:
    case TXmlName::AutoLearn:
    case TXmlName::LastUsed:
      return true;
    default:
      return false;
  }
}

// One closed element as the item readers get it.
struct TXmlValue {
  TXmlName id;
  std::string_view name;
  std::string_view text;
};

enum class TTextClass : uint8_t { T0, T1, T2, T3 };
enum class TContentClass : uint8_t { P0, P1, P2, P3, P4 };
TTextClass TextClassOf(int32_t version);
TContentClass ContentClassOf(int32_t version);

// How a free text is decoded.
enum class TTextCoding : uint8_t {
  ByClass,  // by its text class
  TwoWay,   // class T3 as T3, every other class as T0
  Base64,   // Base64 of UTF-8 in every version
};

// ----------------------------------------------------------- value texts

// A decimal integer (blanks around it allowed); false for anything else.
bool ParseXmlInt(std::string_view text, int64_t& value);
// "True"/"False" in any letter case, or an integer (0 false, else true).
bool ParseXmlBool(std::string_view text, bool& value);
// A date-time number written with "." or "," as decimal separator.
bool ParseXmlDate(std::string_view text, double& value);
// The shortest decimal form of a date-time with the user's separator.
std::string FormatXmlDate(double value);

// ------------------------------------------------------------- the reader

// Where the elements nested in one open element go: the folder that makes
// items of nested item elements, and the item whose reader gets the values
// that close inside it; both come from the enclosing element unless the
// folder routes the element elsewhere. `id` is the element's own name.
struct TPhraseElement {
  TCustomQymFolder* folder = nullptr;
  TCustomQymData* item = nullptr;
  TXmlName id = TXmlName::Unknown;
};

// Reads one document into a loading file: routes each element to the item
// it belongs to and decodes values for the item readers. Buffers are
// reused from element to element.
class TPhraseDocumentReader {
 public:
  explicit TPhraseDocumentReader(TCustomQymFile& file);

  // Parses the document, which may still be arriving; raises the feed's
  // error when it fails, the tag reader's parse errors, and
  // `EQymDataError` for an item element where it may not stand.
  void Read(TTextFeed& document);
  // The same with the root element's content going to `root` (a folder of
  // the file, for an import) instead of the file.
  void Read(TTextFeed& document, TCustomQymFolder& root);
  // Values the file already holds beside the document (an import into a
  // file with content): they count against the file's budget first.
  void HoldBeside(uint64_t decodedBytes) { refused_ = !decoded_.Take(decodedBytes); }

  // Sends the elements nested in `element` (and its closing tag) to
  // `item`'s reader; a folder also gets the nested opening tags.
  static void RouteTo(TPhraseElement& element, TCustomQymData* item);
  // Drops the content of `element` (sections of older files).
  static void Skip(TPhraseElement& element);

  // The tag reader's handler (see xml_tag_scanner.h): the scanner finds
  // each opening tag's element by its name (NameId), and Open gets it.
  using Frame = TPhraseElement;
  static uint8_t NameId(std::string_view name) { return uint8_t(XmlNameOf(name)); }
  void Open(TPhraseElement& parent, TPhraseElement& child, std::string_view name, uint8_t id);
  void Close(TPhraseElement& element, std::string_view name, std::string_view text);
  // After each block of elements: the program answers its messages once
  // kAnswerMessagesEveryMs have passed since it last did (or since the
  // reading began).
  void Progress();

  // The item readers' decoders, below, are defined with the readers (in
  // the document reader's source) and made part of each: every value of a
  // document passes through one.
  //
  // A free text of `item` decoded as `coding` says, by the format version
  // of the file that stores the item.
  std::u16string Text(const TCustomQymData& item, std::string_view raw, TTextCoding coding);
  // The same by an explicit version.
  std::u16string TextOf(int32_t version, std::string_view raw, TTextCoding coding);
  // The content elements of phrases ("text", "rtf", "html", picture and
  // document names) by their content class.
  std::u16string Content(int32_t version, TXmlName element, std::string_view raw, bool compressed);
  // The picture bytes of a "metafile" element; false when empty.
  bool MetafileBytes(std::string_view raw, bool compressed, std::string& bytes);
  // The format version that decodes `item`'s values.
  static int32_t VersionOf(const TCustomQymData& item);

  TCustomQymFile& File() { return file_; }
  // The clock read once when the reading began: the creation date of the
  // items the document makes until their own is read.
  const double& LoadDate() const { return loadDate_; }
  // Logs a value that was not taken (the load goes on).
  void ReportBadValue(const TCustomQymData& item, const TXmlValue& value);

 private:
  std::u16string Utf8(std::string_view bytes);
  std::u16string Entities(std::string_view raw);
  std::u16string Base64Utf8(std::string_view raw);
  // What Base64Utf8 does not decode at once: large values, those that are
  // not ASCII text (`notAscii`: found so already), and those that need more
  // room than the values before them.
  [[gnu::noinline]] std::u16string Base64Utf8Rest(std::string_view raw, bool notAscii);
  std::u16string ContentOf(int32_t version, TXmlName element, std::string_view raw, bool compressed);
  std::u16string TextOfUncharged(int32_t version, std::string_view raw, TTextCoding coding);
  // Counts a decoded value against the file's budget; raises
  // `EPhraseFileTooLarge` beyond it.
  void Charge(uint64_t bytes);
  template <class Text>
  Text Charged(Text text) {
    Charge(text.size() * sizeof(typename Text::value_type));
    return text;
  }
  // Raises `EPhraseFileTooLarge` once a value went beyond the budget.
  void RefuseWhenTooLarge() const;
  // Inflates a value within what the budget still allows, its bytes
  // becoming UTF-16 units (`bytesPerByte` 2) or staying bytes (1).
  std::string Inflate(std::string_view bytes, unsigned bytesPerByte);

  // Values whose decoding needs more room than this get room of their own.
  static constexpr size_t kKeptRoom = size_t(1) << 20;

  TCustomQymFile& file_;
  std::string bytes_;      // decoded bytes of the value at hand
  std::u16string units_;  // decoded units of the value at hand
  double loadDate_ = 0;
  // When the program last answered its messages (StoreTickCount).
  uint64_t lastAnswer_ = 0;
  // The bytes of the values decoded so far, and whether they went beyond
  // the budget.
  TDecodedBudget decoded_;
  bool refused_ = false;
};

// Zlib inflate of a value; raises `EQymDataError` on damaged data, and
// `EPhraseFileTooLarge` when the value would be longer than `limit`.
// `between` runs after each step of `kInflateStep` bytes of output, so that
// a value that unpacks large keeps the program answering.
inline constexpr size_t kInflateStep = size_t(1) << 20;
std::string InflateBytes(std::string_view bytes, size_t limit = kMaxXMLText,
                         const std::function<void()>& between = {});

// ------------------------------------------------------------- the writer

// "<name>" + Base64 of the UTF-8 text + "</name>" and CR LF.
void WriteXmlText(std::string& xml, std::string_view name, std::u16string_view text);
// "<name>" + the ASCII value + "</name>" and CR LF.
void WriteXmlRaw(std::string& xml, std::string_view name, std::string_view value);
void WriteXmlInt(std::string& xml, std::string_view name, int64_t value);
// "True" or "False".
void WriteXmlBool(std::string& xml, std::string_view name, bool value);
void WriteXmlDate(std::string& xml, std::string_view name, double value);

}  // namespace qym
