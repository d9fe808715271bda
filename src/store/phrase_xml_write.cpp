// Writing the phrase-file document: every item kind's elements, and the
// file header. An element whose value is its default is left out.
#include <algorithm>
#include <charconv>
#include <cstring>
#include <memory>

#include "services/base64.h"
#include "services/number_text.h"
#include "services/xml_writer.h"
#include "store/folders.h"
#include "store/main_file.h"
#include "store/phrase_file.h"
#include "store/phrase_xml.h"
#include "store/phrases.h"
#include "store/stored_limits.h"
#include "store/trigger_text.h"

namespace qym {
namespace {

void OpenTag(std::string& xml, std::string_view name) {
  // Names go in as they stand, without escaping, so a caller must pass a plain element name.
  xml += '<';
  xml += name;
  xml += '>';
}

void CloseTag(std::string& xml, std::string_view name) {
  xml += "</";
  // The line break follows the closing tag only. Items that open with a bare "<folder>" or
  // "<phrase>" therefore have their first element on the same line.
  xml += name;
  xml += ">\r\n";
}

constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr size_t kBase64LineLength = 76;

// The Base64 characters of every 12 bits, two to an entry, in the order
// they are written.
struct TBase64Pairs {
  uint16_t pair[4096];
};

// Built at compile time. Entry v holds the character for the upper six bits in its low byte and
// the one for the lower six bits in its high byte, so copying the entry to memory on a
// little-endian machine puts them in reading order. Entry 1, for example, is "A" followed by "B".
constexpr TBase64Pairs MakeBase64Pairs() {
  TBase64Pairs t{};
  for (unsigned v = 0; v < 4096; ++v)
    t.pair[v] = uint16_t(uint8_t(kBase64Alphabet[v >> 6]) | uint8_t(kBase64Alphabet[v & 63]) << 8);
  return t;
}
constexpr TBase64Pairs kBase64Pairs = MakeBase64Pairs();

// The UTF-8 form of `text` at `out`, which has room for three bytes a unit
// and one more (a surrogate pair takes four for its two); a lone surrogate
// takes three bytes as any other unit from U+0800 on. Answers the bytes
// written. Text mixes one- and two-byte characters unpredictably (accented
// Latin letters): those take no branch of their own.
size_t EncodeUtf8(std::u16string_view text, uint8_t* out) {
  uint8_t* const start = out;
  const char16_t* p = text.data();
  const char16_t* const end = p + text.size();
  while (p != end) {
    // Runs of ASCII four units at a time.
    for (uint64_t units; end - p >= 4; p += 4, out += 4) {
      std::memcpy(&units, p, sizeof units);
      // The mask covers bits 7 to 15 of each of the four units, so one unit from U+0080 on ends
      // the fast run before anything of the block is written. The loops below then take the block
      // unit by unit.
      if (units & 0xFF80FF80FF80FF80ull) break;
      out[0] = uint8_t(p[0]);
      out[1] = uint8_t(p[1]);
      out[2] = uint8_t(p[2]);
      out[3] = uint8_t(p[3]);
    }
    // Characters below U+0800, one or two bytes each.
    for (; p != end && *p < 0x800; ++p) {
      const uint32_t c = *p;
      const bool two = c >= 0x80;
      // The lead byte sits in the low half so that it comes first in memory. U+00E9 gives 0xC3 and
      // 0xA9, held as 0xA9C3.
      const uint16_t bytes = two ? uint16_t((0xC0 | (c >> 6)) | (0x80 | (c & 0x3F)) << 8) : uint16_t(c);
      // Two bytes are always stored, but `out` moves on by one for ASCII. The surplus zero byte is
      // overwritten by the next character or falls into the spare room, and this is what spares
      // the loop a branch.
      std::memcpy(out, &bytes, 2);
      out += 1 + two;
    }
    // Characters from U+0800 on, three bytes each but for surrogate pairs.
    for (; p != end && *p >= 0x800; ++p) {
      const uint32_t c = *p;
      if (c >= 0xD800 && c <= 0xDBFF && p + 1 != end && p[1] >= 0xDC00 && p[1] <= 0xDFFF) {
        // The increment inside the expression steps to the low surrogate, and the loop's own step
        // then passes it. D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
        const uint32_t full = 0x10000 + ((c - 0xD800) << 10) + (uint32_t(*++p) - 0xDC00);
        out[0] = uint8_t(0xF0 | (full >> 18));
        out[1] = uint8_t(0x80 | ((full >> 12) & 0x3F));
        out[2] = uint8_t(0x80 | ((full >> 6) & 0x3F));
        out[3] = uint8_t(0x80 | (full & 0x3F));
        out += 4;
        continue;
      }
      const uint32_t bytes = (0xE0 | (c >> 12)) | (0x80 | ((c >> 6) & 0x3F)) << 8 | (0x80 | (c & 0x3F)) << 16;
      // Four bytes are stored for a character of three. After the last character of a text made up
      // wholly of such units, the fourth lands in the one extra byte the caller has to provide.
      std::memcpy(out, &bytes, 4);
      out += 3;
    }
  }
  return size_t(out - start);
}

// Four Base64 characters of the three bytes at `in`.
inline void EncodeGroup(const uint8_t* in, char* out) {
  // The three bytes form a 24-bit number that is looked up in two halves of 12 bits. "Man" is
  // 0x4D616E: 0x4D6 gives "TW" and 0x16E gives "Fu".
  const uint32_t group = uint32_t(in[0]) << 16 | uint32_t(in[1]) << 8 | in[2];
  const uint16_t first = kBase64Pairs.pair[group >> 12], second = kBase64Pairs.pair[group & 0xFFF];
  std::memcpy(out, &first, 2);
  std::memcpy(out + 2, &second, 2);
}

// Base64 of `count` bytes at `in` in lines of 76 characters joined by
// CR LF.
void AppendBase64Lines(std::string& xml, const uint8_t* in, size_t count) {
  if (count == 0) return;
  const size_t chars = (count + 2) / 3 * 4;
  const size_t start = xml.size();
  // The exact final size, so the writes below need no bounds checks. Taking one from `chars` keeps
  // a full last line from counting a break after it: 57 bytes give 76 characters and no break, 58
  // bytes give 80 characters and one break, 82 in all.
  xml.resize(start + chars + (chars - 1) / kBase64LineLength * 2);
  char* out = xml.data() + start;
  // 57 bytes fill one line. The loop below runs only while more than that is left, so a line of
  // exactly 57 bytes is handled as the last one and gets no CR LF after it, which agrees with the
  // size computed above.
  constexpr size_t kLineBytes = kBase64LineLength / 4 * 3;
  // Whole lines with more after them.
  for (; count > kLineBytes; count -= kLineBytes) {
    for (size_t g = 0; g < kLineBytes; g += 3, out += 4) EncodeGroup(in + g, out);
    in += kLineBytes;
    *out++ = '\r';
    *out++ = '\n';
  }
  // The last line, its last group filled up with "=".
  for (; count >= 3; count -= 3, in += 3, out += 4) EncodeGroup(in, out);
  // One or two bytes are left over and are padded with zeros to a full group, after which the
  // characters that hold only padding are replaced. The single byte "M" encodes as "TQAA" and
  // becomes "TQ==".
  if (count > 0) {
    const uint8_t last[3] = {in[0], count > 1 ? in[1] : uint8_t(0), 0};
    EncodeGroup(last, out);
    out[3] = '=';
    if (count == 1) out[2] = '=';
  }
}

// Base64 of the UTF-8 form of `text` in lines of 76 characters joined by
// CR LF (what EncodeBase64(WideStringToUTF8(text)) gives), written straight
// into the document: most of a document is such text. The UTF-8 bytes are
// made first into room kept from value to value, then encoded a line (57
// bytes) at a time.
void AppendBase64OfUtf8(std::string& xml, std::u16string_view text) {
  if (text.empty()) return;
  thread_local std::unique_ptr<uint8_t[]> room;
  thread_local size_t roomSize = 0;
  // Three bytes a unit and one spare is what EncodeUtf8 asks for. The 64 KB limit below is thus
  // passed from 21846 units on, since 21845 units need exactly 65536 bytes.
  const size_t needed = text.size() * 3 + 1;
  if (roomSize < needed) {
    // A large value gets room of its own, which is not kept.
    if (needed > (size_t(64) << 10)) {
      std::unique_ptr<uint8_t[]> own = std::make_unique_for_overwrite<uint8_t[]>(needed);
      const size_t bytes = EncodeUtf8(text, own.get());
      AppendBase64Lines(xml, own.get(), bytes);
      return;
    }
    // Growing to at least double keeps a run of slowly lengthening values from allocating each
    // time. As only needs up to 64 KB get here, the kept room stays below 128 KB for each thread.
    // The old bytes are not carried over, because each value is encoded from its start.
    room = std::make_unique_for_overwrite<uint8_t[]>(std::max(needed, roomSize * 2));
    roomSize = std::max(needed, roomSize * 2);
  }
  AppendBase64Lines(xml, room.get(), EncodeUtf8(text, room.get()));
}

}  // namespace

// ------------------------------------------------------------- elements

void WriteXmlText(std::string& xml, std::string_view name, std::u16string_view text) {
  // A value the reader would refuse is never written.
  if (const std::string reason = ValueTooLarge(name, text); !reason.empty()) throw ETooLargeToStore(reason);
  // The size check comes before the opening tag, so a refused value adds nothing of its own to the
  // document. Elements written earlier remain in `xml`, and whoever catches the exception has to
  // deal with the partial text.
  OpenTag(xml, name);
  AppendBase64OfUtf8(xml, text);
  CloseTag(xml, name);
}

// The value is appended without escaping or encoding. It suits numbers, dates and fixed words;
// text that could contain "<" or "&" has to go through WriteXmlText, whose Base64 holds neither.
void WriteXmlRaw(std::string& xml, std::string_view name, std::string_view value) {
  OpenTag(xml, name);
  xml += value;
  CloseTag(xml, name);
}

void WriteXmlInt(std::string& xml, std::string_view name, int64_t value) {
  // The longest 64-bit value, -9223372036854775808, takes 20 characters, so the conversion cannot
  // run out of room and its error code need not be looked at.
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  WriteXmlRaw(xml, name, std::string_view(buffer, size_t(result.ptr - buffer)));
}

void WriteXmlBool(std::string& xml, std::string_view name, bool value) {
  WriteXmlRaw(xml, name, value ? "True" : "False");
}

std::string FormatXmlDate(double value) {
  char buffer[400];
  // Without a precision, to_chars gives the shortest digits that read back as the same double, and
  // the fixed form keeps an exponent out of the text. The buffer is this large because the
  // greatest doubles take 309 digits before the point.
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  std::string text(buffer, size_t(result.ptr - buffer));
  const char16_t separator = CurrentDecimalSeparator();
  // The number is written with the current decimal separator, so 45000.5 becomes "45000,5" where
  // that is a comma. A separator outside ASCII does not fit in one char, and the point then stays.
  if (separator != u'.' && separator < 0x80)
    for (char& c : text)
      if (c == '.') c = char(separator);
  return text;
}

void WriteXmlDate(std::string& xml, std::string_view name, double value) {
  WriteXmlRaw(xml, name, FormatXmlDate(value));
}

// ------------------------------------------------------------ base item

void TCustomQymData::WriteXML(std::string& xml, bool withPermissions) {
  const bool folder = IsFolder();
  if (folder && !author_.empty()) WriteXmlText(xml, "author", author_.str());
  if (folder) WriteXmlDate(xml, "createdate", createDate_);
  // Unlike the elements around it, the description is written even when it is empty.
  WriteXmlText(xml, "description", description_);
  if (color_ != clMenu) WriteXmlInt(xml, "color", color_);
  // Default access lists leave out the whole block, including the owner. Inside the block a list
  // equal to "*" is left out as well, so a missing list element stands for "*".
  if (folder && withPermissions && !permissions_.Lists().IsDefault()) {
    xml += "<permissions>\r\n";
    WriteXmlText(xml, "owner", permissions_.Owner());
    const TAccessLists& lists = permissions_.Lists();
    // The element names do not simply repeat the member names: "writegroups" carries the domain
    // list, while "writegr" carries the group list. Files depend on these names, so they cannot be
    // brought into line without a change to the format.
    const std::pair<const char*, const std::u16string*> named[] = {
        {"readusers", &lists.ReadUsers},   {"writeusers", &lists.WriteUsers},
        {"readfroups", &lists.ReadDomains}, {"writegroups", &lists.WriteDomains},
        {"readgr", &lists.ReadGroups},     {"writegr", &lists.WriteGroups}};
    for (const auto& [name, list] : named)
      if (*list != u"*") WriteXmlText(xml, name, *list);
    if (!permissions_.Enabled()) WriteXmlRaw(xml, "permen", "0");
    xml += "</permissions>\r\n";
  }
}

// Adds up the text units and the nesting that saving would produce, without building the document.
// The conditions have to stay in step with WriteXML: a text element added there must be counted
// here too. An item at `depth` has its own elements one level deeper and those inside
// "permissions" two levels deeper.
void TCustomQymData::CountStored(TStoredFootprint& footprint, int depth) const {
  // What WriteXML above writes, with the permissions.
  size_t units = description_.size();
  footprint.Reach(depth + 1);
  if (IsFolder()) {
    units += author_.str().size();
    if (!permissions_.Lists().IsDefault()) {
      footprint.Reach(depth + 2);
      units += permissions_.Owner().size();
      const TAccessLists& lists = permissions_.Lists();
      for (const std::u16string* list : {&lists.ReadUsers, &lists.WriteUsers, &lists.ReadDomains,
                                         &lists.WriteDomains, &lists.ReadGroups, &lists.WriteGroups})
        if (*list != u"*") units += list->size();
    }
  }
  footprint.Decoded.Take(DecodedTextBytes(units));
}

// Calls the base writer by name, so a separator carries none of the trigger elements.
void TQymSeparator::SaveToStream(std::string& xml, bool) {
  xml += "<separator>";
  TCustomQymData::WriteXML(xml, true);
  CloseTag(xml, "separator");
}

// ------------------------------------------------------------- triggers

void TQymData::WriteXML(std::string& xml, bool withPermissions) {
  // Each flag is written only in the state that differs from its default, so the value tested and
  // the literal written belong together. Changing a default would alter the meaning of files in
  // which the element is absent.
  if (shortcut_ != 0) WriteXmlInt(xml, "shortcut", shortcut_);
  if (!autotext_.empty()) WriteXmlText(xml, "autotext", autotext_);
  if (!autoPaste_) WriteXmlBool(xml, "autopaste", false);
  if (!replace_) WriteXmlBool(xml, "replace", false);
  if (remChar_) WriteXmlBool(xml, "remchar", true);
  if (caseSensitive_) WriteXmlBool(xml, "case", true);
  if (autoModeLeft_ != bmDefault) WriteXmlInt(xml, "amodeleft", autoModeLeft_);
  if (autoModeRight_ != bmDefault) WriteXmlInt(xml, "amoderight", autoModeRight_);
  // The character sets go out only in custom mode. CountStored below tests the same mode and
  // measures the escaped form, because that is the text stored.
  if (autoModeLeft_ == bmCustom) WriteXmlText(xml, "leftchars", EscapeCharSet(LeftChars()));
  if (autoModeRight_ == bmCustom) WriteXmlText(xml, "rightchars", EscapeCharSet(RightChars()));
  if (!AllowedApps().empty()) WriteXmlText(xml, "allowedapps", AllowedApps());
  if (!DeclineApps().empty()) WriteXmlText(xml, "declineapps", DeclineApps());
  if (!appsEnabled_) WriteXmlBool(xml, "appen", false);
  TCustomQymData::WriteXML(xml, withPermissions);
}

void TQymData::CountStored(TStoredFootprint& footprint, int depth) const {
  size_t units = autotext_.size() + AllowedApps().size() + DeclineApps().size();
  if (autoModeLeft_ == bmCustom) units += EscapeCharSet(LeftChars()).size();
  if (autoModeRight_ == bmCustom) units += EscapeCharSet(RightChars()).size();
  footprint.Decoded.Take(DecodedTextBytes(units));
  TCustomQymData::CountStored(footprint, depth);
}

// -------------------------------------------------------------- folders

void TCustomQymFolder::WriteFolderElements(std::string& xml, bool withFileOptions) {
  // Flags that default to on, such as allowExport_ or showInPopup_, are written only as "False",
  // and the others only as "True".
  if (onlyImport_) WriteXmlBool(xml, "onlyimport", true);
  if (silent_) WriteXmlBool(xml, "silent", true);
  if (optimize_) WriteXmlBool(xml, "optimize", true);
  if (doMerge_) WriteXmlBool(xml, "domerge", true);
  if (!allowExport_) WriteXmlBool(xml, "ce", false);
  if (withFileOptions && readOnlyFlag_) WriteXmlBool(xml, "ro", true);
  if (withFileOptions && noDelete_) WriteXmlBool(xml, "nodel", true);
  if (!showInPopup_) WriteXmlBool(xml, "showinpopup", false);
  if (!doShortcuts_) WriteXmlBool(xml, "doshortcuts", false);
  if (!doAutotext_) WriteXmlBool(xml, "doautotext", false);
  if (!inheritAutotextOptions_) WriteXmlBool(xml, "inheritao", false);
  if (inheritSubs_) WriteXmlBool(xml, "inheritsubs", true);
  if (inheritApps_) WriteXmlBool(xml, "inheritapps", true);
  if (inheritSubApps_) WriteXmlBool(xml, "inheritsubapps", true);
  if (inheritAccess_) WriteXmlBool(xml, "inheritaccess", true);
  if (inheritAdd_) WriteXmlBool(xml, "inheritadd", true);
  if (!info_.empty()) WriteXmlText(xml, "info", info_);
  if (!leftAdd_.empty()) WriteXmlText(xml, "leftadd", leftAdd_);
  if (!rightAdd_.empty()) WriteXmlText(xml, "rightadd", rightAdd_);
  if (withFileOptions) {
    // This call comes before the test of toolbarFile_, so the path written is the one in place
    // after the toolbar has been saved. Writing a folder with its file options thus does more than
    // append to `xml`.
    SaveToolbarFile(toolbarShown_);
    if (!toolbarFile_.empty()) WriteXmlText(xml, "toolpath", toolbarFile_);
  }
}

void TCustomQymFolder::WriteXML(std::string& xml, bool withPermissions) {
  WriteFolderElements(xml, true);
  TQymData::WriteXML(xml, withPermissions);
}

// The folder's own options alone: no "ro", "nodel" or "toolpath", no trigger or base elements, and
// no saving of the toolbar.
void TCustomQymFolder::WriteOptionsXML(std::string& xml) { WriteFolderElements(xml, false); }

void TCustomQymFolder::SaveChildrenToStream(std::string& xml, bool skipReadOnly) {
  TCustomQymFile* file = ChildOwnerFile();
  for (TCustomQymData* c = firstChild_; c; c = c->Next()) {
    // The owning file is shown the document so far before each child is added, not after the last
    // one.
    if (file) file->DocumentGrown(xml);
    try {
      c->SaveToStream(xml, skipReadOnly);
    } catch (const ETooLargeToStore& e) {
      // Named by the innermost item it belongs to.
      if (e.Named()) throw;
      // The loop nearest to the item adds its description and marks the exception as named. For a
      // phrase in folder A inside folder B, A's loop adds the phrase's description and B's loop
      // passes the exception on unchanged.
      throw ETooLargeToStore("\"" + xml_scan::Excerpt(WideStringToUTF8(c->Description())) +
                                 "\" is too large for a phrase file: " +
                                 e.what() + ".",
                             true);
    }
  }
}

// Counts this folder and everything below it. A folder at depth 1 has its elements at 2, and a
// phrase in it is at depth 2 with elements at 3.
void TCustomQymFolder::CountStored(TStoredFootprint& footprint, int depth) const {
  footprint.Decoded.Take(DecodedTextBytes(info_.size() + leftAdd_.size() + rightAdd_.size() + toolbarFile_.size()));
  TQymData::CountStored(footprint, depth);
  for (const TCustomQymData* c = firstChild_; c; c = c->Next()) c->CountStored(footprint, depth + 1);
}

// Counts levels up to the file that holds the folder, where the walk stops even if that file has a
// parent of its own. A file answers 1 and a folder directly inside it 2, the same numbering
// CountDocument starts from.
int TCustomQymFolder::StoredElementDepth() const {
  int depth = 1;
  for (const TCustomQymFolder* f = this; !f->IsFile() && f->Parent(); f = f->Parent()) ++depth;
  return depth;
}

void TCustomQymFolder::SaveToStream(std::string& xml, bool skipReadOnly) {
  // With skipReadOnly set, a folder the current identity may not write is left out together with
  // all its contents. Without a main file there is no such test.
  if (skipReadOnly && MainFile() && Permissions().CheckWrite(Identity(), false) != pcAllowed) return;
  xml += "<folder>";
  // An export carries no access rights.
  WriteXML(xml, !skipReadOnly);
  SaveChildrenToStream(xml, skipReadOnly);
  CloseTag(xml, "folder");
}

// ------------------------------------------------- phrases and variables

void TQymPhrase::WriteXML(std::string& xml, bool withPermissions) {
  TQymData::WriteXML(xml, withPermissions);
  // The plain text is left out only where it equals the description of a
  // phrase without RTF, HTML, picture or document: older versions take the
  // description back only for such phrases.
  if (TextWritten()) WriteXmlText(xml, "text", text_);
  if (!GetRtf().empty()) WriteXmlText(xml, "rtf", GetRtf());
  if (!Html().empty()) WriteXmlText(xml, "html", Html());
  // Both sizes are checked before the first Store call below, so a phrase refused for its picture
  // or document puts no entry into the archive.
  for (const std::string& reason : {EntryTooLarge("picture", ImageBytes().size()),
                                    EntryTooLarge("document", OleBytes().size())})
    if (!reason.empty()) throw ETooLargeToStore(reason);
  if (!ImagePath().empty()) {
    // The bytes go into the archive while the document gets only their names. StoreImage does
    // nothing when the bytes are missing, yet the path is still written, so a picture that could
    // not be loaded keeps its reference.
    StoreImage();
    WriteXmlText(xml, "imgpath", ImagePath());
    WriteXmlText(xml, "imgformat", ImageFormat());
    if (!ImageFile().empty()) WriteXmlText(xml, "imgfile", ImageFile());
  }
  if (!OlePath().empty()) {
    StoreOleObject();
    WriteXmlText(xml, "olepath", OlePath());
  }
  if (!HtmlImages().empty()) {
    StoreHtmlImages();
    std::u16string joined;
    const std::vector<std::u16string>& images = HtmlImages();
    for (size_t i = 0; i < images.size(); ++i) {
      // Names are joined in list order and empty ones keep their place, because the placeholders
      // in the HTML refer to a picture by its position in this list.
      if (i > 0) joined += u'|';
      joined += images[i];
    }
    WriteXmlText(xml, "htmlimages", joined);
  }
  if (viewMode_ >= 1 && viewMode_ <= 127) WriteXmlInt(xml, "viewmode", viewMode_);
}

void TQymPhrase::CountStored(TStoredFootprint& footprint, int depth) const {
  // Uses the same TextWritten test as WriteXML. ContentTooLarge subtracts this very sum when
  // content is replaced, so the two must count text, RTF and HTML alike.
  size_t units = (TextWritten() ? text_.size() : 0) + GetRtf().size() + Html().size();
  if (!ImagePath().empty()) units += ImagePath().size() + ImageFormat().size() + ImageFile().size();
  if (!OlePath().empty()) units += OlePath().size();
  const std::vector<std::u16string>& images = HtmlImages();
  // Each name after the first brings one "|" with it: three names of 32 units count as 98.
  for (size_t i = 0; i < images.size(); ++i) units += images[i].size() + (i > 0 ? 1 : 0);
  footprint.Decoded.Take(DecodedTextBytes(units));
  TQymData::CountStored(footprint, depth);
}

void TQymPhrase::SaveToStream(std::string& xml, bool) {
  xml += "<phrase>";
  WriteXML(xml, true);
  CloseTag(xml, "phrase");
}

void TQymVariable::WriteXML(std::string& xml, bool withPermissions) {
  TQymData::WriteXML(xml, withPermissions);
  // A variable without these elements has the value 0 and the increment 1.
  if (value_ != 0) WriteXmlInt(xml, "value", value_);
  if (increment_ != 1) WriteXmlInt(xml, "increment", increment_);
}

void TQymVariable::SaveToStream(std::string& xml, bool) {
  xml += "<variable>";
  WriteXML(xml, true);
  CloseTag(xml, "variable");
}

// ---------------------------------------------------------------- files

void TCustomQymFile::WriteXML(std::string& xml, bool) {
  // The short form of a file, as it appears as an entry in another document. It does not call the
  // folder's WriteXML, so no folder options, description or children are written here; those
  // belong to WriteHeaderXML.
  if (!fileName_.empty()) WriteXmlText(xml, "location", fileName_);
  if (!server_.empty()) WriteXmlText(xml, "server", server_);
  if (!autoFind_) WriteXmlBool(xml, "autofind", false);
  if (!url_.empty()) WriteXmlText(xml, "url", url_);
  if (locationKind_ != lkLocal) WriteXmlInt(xml, "network", locationKind_);
  if (!lastConnected_.empty()) WriteXmlText(xml, "lastconnected", lastConnected_);
  if (canConfig_) WriteXmlBool(xml, "canconfig", true);
}

void TCustomQymFile::SaveToStream(std::string& xml, bool skipReadOnly) { WriteXML(xml, !skipReadOnly); }

void TCustomQymFile::CountStored(TStoredFootprint& footprint, int depth) const {
  // As an entry of the main file: the file elements alone.
  footprint.Reach(depth + 1);
  footprint.Decoded.Take(
      DecodedTextBytes(fileName_.size() + server_.size() + url_.size() + lastConnected_.size()));
}

// Names the folder's version explicitly, since the file's own CountStored would count the entry
// alone. The root element is depth 1.
void TCustomQymFile::CountDocument(TStoredFootprint& footprint) const {
  TCustomQymFolder::CountStored(footprint, 1);
}

void TQymFile::SaveToStream(std::string& xml, bool skipReadOnly) {
  xml += "<file>";
  WriteXML(xml, !skipReadOnly);
  CloseTag(xml, "file");
}

void TCustomQymFile::WriteHeaderXML(std::string& xml, bool cleanExport) {
  if (!doCache_) WriteXmlBool(xml, "docache", false);
  // A clean export leaves out everything that ties the document to this machine, its user and the
  // time of saving.
  if (!cleanExport) {
    const TStoreEnvironment& settings = StoreEnvironment();
    // The name must not be empty here because its first character is handed over as the drive. If
    // the environment supplies no function for the serial, an empty element is written.
    if (!fileName_.empty())
      WriteXmlText(xml, "hardid", settings.DriveSerialText ? settings.DriveSerialText(fileName_[0]) : u"");
    WriteXmlText(xml, "username", settings.WindowsUserName);
    WriteXmlText(xml, "comp", settings.ComputerName);
    WriteXmlDate(xml, "modified", NowDateTime());
  }
  if (!autoFind_) WriteXmlBool(xml, "autofind", false);
  // Calls the folder's writer by name, because the file's own WriteXML would write the entry form
  // instead.
  TCustomQymFolder::WriteXML(xml, true);
}

void TQymMainFile::WriteHeaderXML(std::string& xml, bool cleanExport) {
  TCustomQymFile::WriteHeaderXML(xml, cleanExport);
  if (!cleanExport) WriteXmlInt(xml, "pp", pasteCount_);
}

}  // namespace qym
