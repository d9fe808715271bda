// Writing the phrase-file document: every item kind's elements, and the
// file header. An element whose value is its default is left out.
#include <charconv>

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
  xml += '<';
  xml += name;
  xml += '>';
}

void CloseTag(std::string& xml, std::string_view name) {
  xml += "</";
  xml += name;
  xml += ">\r\n";
}

constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr size_t kBase64LineLength = 76;

bool IsSurrogatePair(std::u16string_view text, size_t i) {
  return text[i] >= 0xD800 && text[i] <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
         text[i + 1] <= 0xDFFF;
}

// Base64 of the UTF-8 form of `text` in lines of 76 characters joined by
// CR LF (what EncodeBase64(WideStringToUTF8(text)) gives), written straight
// into the document: most of a document is such text.
void AppendBase64OfUtf8(std::string& xml, std::u16string_view text) {
  const size_t bytes = Utf8Size(text);
  if (bytes == 0) return;
  const size_t chars = (bytes + 2) / 3 * 4;
  const size_t start = xml.size();
  xml.resize(start + chars + (chars - 1) / kBase64LineLength * 2);
  char* out = xml.data() + start;
  uint32_t group = 0;
  int filled = 0;
  size_t lineChars = 0;
  auto emit = [&](int padding) {
    if (lineChars == kBase64LineLength) {
      *out++ = '\r';
      *out++ = '\n';
      lineChars = 0;
    }
    out[0] = kBase64Alphabet[group >> 18];
    out[1] = kBase64Alphabet[(group >> 12) & 63];
    out[2] = padding > 1 ? '=' : kBase64Alphabet[(group >> 6) & 63];
    out[3] = padding > 0 ? '=' : kBase64Alphabet[group & 63];
    out += 4;
    lineChars += 4;
  };
  auto put = [&](uint32_t byte) {
    group = group << 8 | byte;
    if (++filled == 3) {
      emit(0);
      group = 0;
      filled = 0;
    }
  };
  for (size_t i = 0; i < text.size(); ++i) {
    uint32_t c = text[i];
    if (c < 0x80) {
      // Three ASCII units from the start of a group make it whole.
      if (filled == 0 && i + 3 <= text.size() && (text[i + 1] | text[i + 2]) < 0x80) {
        group = c << 16 | uint32_t(text[i + 1]) << 8 | text[i + 2];
        emit(0);
        group = 0;
        i += 2;
        continue;
      }
      put(c);
      continue;
    }
    if (IsSurrogatePair(text, i)) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    }
    if (c < 0x800) {
      put(0xC0 | (c >> 6));
    } else if (c < 0x10000) {
      put(0xE0 | (c >> 12));
      put(0x80 | ((c >> 6) & 0x3F));
    } else {
      put(0xF0 | (c >> 18));
      put(0x80 | ((c >> 12) & 0x3F));
      put(0x80 | ((c >> 6) & 0x3F));
    }
    put(0x80 | (c & 0x3F));
  }
  if (filled > 0) {
    group <<= 8 * (3 - filled);
    emit(3 - filled);
  }
}

}  // namespace

// ------------------------------------------------------------- elements

void WriteXmlText(std::string& xml, std::string_view name, std::u16string_view text) {
  // A value the reader would refuse is never written.
  if (const std::string reason = ValueTooLarge(name, text); !reason.empty()) throw ETooLargeToStore(reason);
  OpenTag(xml, name);
  AppendBase64OfUtf8(xml, text);
  CloseTag(xml, name);
}

void WriteXmlRaw(std::string& xml, std::string_view name, std::string_view value) {
  OpenTag(xml, name);
  xml += value;
  CloseTag(xml, name);
}

void WriteXmlInt(std::string& xml, std::string_view name, int64_t value) {
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  WriteXmlRaw(xml, name, std::string_view(buffer, size_t(result.ptr - buffer)));
}

void WriteXmlBool(std::string& xml, std::string_view name, bool value) {
  WriteXmlRaw(xml, name, value ? "True" : "False");
}

std::string FormatXmlDate(double value) {
  char buffer[400];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  std::string text(buffer, size_t(result.ptr - buffer));
  const char16_t separator = CurrentDecimalSeparator();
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
  WriteXmlText(xml, "description", description_);
  if (color_ != clMenu) WriteXmlInt(xml, "color", color_);
  if (folder && withPermissions && !permissions_.Lists().IsDefault()) {
    xml += "<permissions>\r\n";
    WriteXmlText(xml, "owner", permissions_.Owner());
    const TAccessLists& lists = permissions_.Lists();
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

void TQymSeparator::SaveToStream(std::string& xml, bool) {
  xml += "<separator>";
  TCustomQymData::WriteXML(xml, true);
  CloseTag(xml, "separator");
}

// ------------------------------------------------------------- triggers

void TQymData::WriteXML(std::string& xml, bool withPermissions) {
  if (shortcut_ != 0) WriteXmlInt(xml, "shortcut", shortcut_);
  if (!autotext_.empty()) WriteXmlText(xml, "autotext", autotext_);
  if (!autoPaste_) WriteXmlBool(xml, "autopaste", false);
  if (!replace_) WriteXmlBool(xml, "replace", false);
  if (remChar_) WriteXmlBool(xml, "remchar", true);
  if (caseSensitive_) WriteXmlBool(xml, "case", true);
  if (autoModeLeft_ != bmDefault) WriteXmlInt(xml, "amodeleft", autoModeLeft_);
  if (autoModeRight_ != bmDefault) WriteXmlInt(xml, "amoderight", autoModeRight_);
  if (autoModeLeft_ == bmCustom) WriteXmlText(xml, "leftchars", EscapeCharSet(leftChars_.str()));
  if (autoModeRight_ == bmCustom) WriteXmlText(xml, "rightchars", EscapeCharSet(rightChars_.str()));
  if (!allowedApps_.empty()) WriteXmlText(xml, "allowedapps", allowedApps_.str());
  if (!declineApps_.empty()) WriteXmlText(xml, "declineapps", declineApps_.str());
  if (!appsEnabled_) WriteXmlBool(xml, "appen", false);
  TCustomQymData::WriteXML(xml, withPermissions);
}

// -------------------------------------------------------------- folders

void TCustomQymFolder::WriteFolderElements(std::string& xml, bool withFileOptions) {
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
    SaveToolbarFile(toolbarShown_);
    if (!toolbarFile_.empty()) WriteXmlText(xml, "toolpath", toolbarFile_);
  }
}

void TCustomQymFolder::WriteXML(std::string& xml, bool withPermissions) {
  WriteFolderElements(xml, true);
  TQymData::WriteXML(xml, withPermissions);
}

void TCustomQymFolder::WriteOptionsXML(std::string& xml) { WriteFolderElements(xml, false); }

void TCustomQymFolder::SaveChildrenToStream(std::string& xml, bool skipReadOnly) {
  for (TCustomQymData* c = firstChild_; c; c = c->Next()) {
    try {
      c->SaveToStream(xml, skipReadOnly);
    } catch (const ETooLargeToStore& e) {
      // Named by the innermost item it belongs to.
      if (e.Named()) throw;
      throw ETooLargeToStore("\"" + xml_scan::Excerpt(WideStringToUTF8(c->Description())) +
                                 "\" is too large for a phrase file: " +
                                 e.what() + ".",
                             true);
    }
  }
}

void TCustomQymFolder::SaveToStream(std::string& xml, bool skipReadOnly) {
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
  const bool rich = !GetRtf().empty() || !Html().empty() || HasImage() || HasOleObject();
  if (text_ != Description() || rich) WriteXmlText(xml, "text", text_);
  if (!GetRtf().empty()) WriteXmlText(xml, "rtf", GetRtf());
  if (!Html().empty()) WriteXmlText(xml, "html", Html());
  for (const std::string& reason : {EntryTooLarge("picture", ImageBytes().size()),
                                    EntryTooLarge("document", OleBytes().size())})
    if (!reason.empty()) throw ETooLargeToStore(reason);
  if (!ImagePath().empty()) {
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
      if (i > 0) joined += u'|';
      joined += images[i];
    }
    WriteXmlText(xml, "htmlimages", joined);
  }
  if (viewMode_ >= 1 && viewMode_ <= 127) WriteXmlInt(xml, "viewmode", viewMode_);
}

void TQymPhrase::SaveToStream(std::string& xml, bool) {
  xml += "<phrase>";
  WriteXML(xml, true);
  CloseTag(xml, "phrase");
}

void TQymVariable::WriteXML(std::string& xml, bool withPermissions) {
  TQymData::WriteXML(xml, withPermissions);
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
  if (!fileName_.empty()) WriteXmlText(xml, "location", fileName_);
  if (!server_.empty()) WriteXmlText(xml, "server", server_);
  if (!autoFind_) WriteXmlBool(xml, "autofind", false);
  if (!url_.empty()) WriteXmlText(xml, "url", url_);
  if (locationKind_ != lkLocal) WriteXmlInt(xml, "network", locationKind_);
  if (!lastConnected_.empty()) WriteXmlText(xml, "lastconnected", lastConnected_);
  if (canConfig_) WriteXmlBool(xml, "canconfig", true);
}

void TCustomQymFile::SaveToStream(std::string& xml, bool skipReadOnly) { WriteXML(xml, !skipReadOnly); }

void TQymFile::SaveToStream(std::string& xml, bool skipReadOnly) {
  xml += "<file>";
  WriteXML(xml, !skipReadOnly);
  CloseTag(xml, "file");
}

void TCustomQymFile::WriteHeaderXML(std::string& xml, bool cleanExport) {
  if (!doCache_) WriteXmlBool(xml, "docache", false);
  if (!cleanExport) {
    const TStoreEnvironment& settings = StoreEnvironment();
    if (!fileName_.empty())
      WriteXmlText(xml, "hardid", settings.DriveSerialText ? settings.DriveSerialText(fileName_[0]) : u"");
    WriteXmlText(xml, "username", settings.WindowsUserName);
    WriteXmlText(xml, "comp", settings.ComputerName);
    WriteXmlDate(xml, "modified", NowDateTime());
  }
  if (!autoFind_) WriteXmlBool(xml, "autofind", false);
  TCustomQymFolder::WriteXML(xml, true);
}

void TQymMainFile::WriteHeaderXML(std::string& xml, bool cleanExport) {
  TCustomQymFile::WriteHeaderXML(xml, cleanExport);
  if (!cleanExport) WriteXmlInt(xml, "pp", pasteCount_);
}

}  // namespace qym
