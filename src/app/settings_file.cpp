#include "app/settings_file.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "app/ini_document.h"
#include "base/base_errors.h"
#include "base/code_pages.h"
#include "base/file_paths.h"
#include "base/file_system.h"
#include "base/text_convert.h"
#include "base/wide_case.h"
#include "services/base64.h"
#include "services/scramble.h"
#include "store/file_operations.h"
#include "store/store_environment.h"
#include "store/trigger_text.h"

namespace qym {
namespace {

using K = TSettingKind;
constexpr int64_t kIntMax = 2147483647;

TSettingKey Checked(TSettingKey key, int64_t low, int64_t high) {
  key.checked = true;
  key.low = low;
  key.high = high;
  return key;
}
TSettingKey ReadOnly(TSettingKey key) {
  key.readOnly = true;
  return key;
}
TSettingKey WriteOnly(TSettingKey key) {
  key.writeOnly = true;
  return key;
}

std::vector<TSettingKey> MakeKeys() {
  std::vector<TSettingKey> k;
  const char16_t* s = u"Phrase File";
  k.push_back(Checked({s, u"PhraseFileType", K::Int, u"0"}, 0, 2));
  k.push_back({s, u"PhrasesLocation", K::Text, u""});
  k.push_back({s, u"ServerLocation", K::Text, u""});
  k.push_back({s, u"URLLocation", K::Text, u""});
  k.push_back({s, u"DoUDPPoll", K::Bool, u"1"});
  k.push_back(ReadOnly({s, u"LocalChange", K::Bool, u"0"}));
  k.push_back({s, u"LastConnectedServer", K::Text, u""});
  k.push_back({s, u"CanConfig", K::Bool, u"1"});
  k.push_back({s, u"LocationChanged", K::Bool, u"0"});
  k.push_back({s, u"NP", K::Scrambled, u""});
  s = u"AutoLearn";
  k.push_back({s, u"Active", K::Bool, u"1"});
  k.push_back({s, u"InsideWords", K::Bool, u"1"});
  k.push_back({s, u"Precision", K::Int, u"1"});
  k.push_back({s, u"WordsVsSentences", K::Int, u"4"});
  k.push_back({s, u"UsageVsLength", K::Int, u"3"});
  k.push_back({s, u"MaxSuggestCount", K::Int, u"5"});
  k.push_back({s, u"MaxLife", K::Int, u"14"});
  k.push_back({s, u"MaxSize", K::Int, u"100000"});
  k.push_back({s, u"DoNumbers", K::Bool, u"1"});
  k.push_back({s, u"IgnoreList", K::DriveKeyed, u""});
  k.push_back({s, u"CompareDate", K::DateTime, u"0"});
  // The system's menu colour.
  k.push_back({s, u"PopupColor", K::Int, u"-16777212"});
  k.push_back({s, u"AutoPrecision", K::Bool, u"1"});
  k.push_back({s, u"SuggestionLength", K::Int, u"15"});
  k.push_back({s, u"SingleContext", K::Bool, u"1"});
  k.push_back({s, u"PopupDescLength", K::Int, u"128"});
  k.push_back(ReadOnly({s, u"MinBlockLength", K::Int, u"3"}));
  k.push_back({s, u"AllowedApps", K::Text, u""});
  k.push_back({s, u"DeclinedApps", K::Text, u""});
  for (const char16_t* section : {u"AutoLearnToolbar", u"AutoMon"}) {
    const bool bar = section[9] == u'T';
    k.push_back({section, u"Left", K::Int, u"0"});
    k.push_back({section, u"Top", K::Int, u"0"});
    k.push_back({section, u"Width", K::Int, bar ? u"623" : u"434"});
    k.push_back({section, u"Height", K::Int, bar ? u"485" : u"657"});
  }
  s = u"General";
  k.push_back({s, u"SimpleMode", K::Bool, u"1"});
  k.push_back({s, u"DoShowAutotext", K::Bool, u"0"});
  k.push_back({s, u"DoShowHotkeys", K::Bool, u"1"});
  k.push_back({s, u"DoClipCache", K::Bool, u"1"});
  k.push_back({s, u"DoLastUsed", K::Bool, u"1"});
  k.push_back({s, u"DoAutoLearnFolder", K::Bool, u"0"});
  k.push_back({s, u"DoAutoCorrectFolder", K::Bool, u"0"});
  k.push_back({s, u"DoStats", K::Bool, u"1"});
  k.push_back({s, u"LocalOnly", K::Bool, u"0"});
  k.push_back({s, u"BeepAutotext", K::Bool, u"0"});
  for (const char16_t* name : {u"BeepFile", u"BeepSkipFile", u"BeepNextSkipFile", u"BeepCorrectFile",
                               u"BeepFoundFile", u"BeepPopupFile", u"BeepALPopupFile"})
    k.push_back({s, name, K::SoundFile, u""});
  k.push_back({s, u"IgnoreCaps", K::Bool, u"0"});
  k.push_back(Checked({s, u"ExecKey", K::Int, u"9"}, 0, 65535));
  k.push_back(Checked({s, u"NewPhraseShortcut", K::Int, u"3139"}, 0, 65535));
  k.push_back(Checked({s, u"LastUsedShortcut", K::Int, u"0"}, 0, 65535));
  k.push_back(Checked({s, u"OpenSetShortcut", K::Int, u"0"}, 0, 65535));
  k.push_back(Checked({s, u"EnDisAppShortcut", K::Int, u"0"}, 0, 65535));
  k.push_back(Checked({s, u"CheckUpdates", K::Int, u"1"}, 0, 3));
  k.push_back({s, u"NextUpdate", K::DateTime, u"5"});
  k.push_back({s, u"ListenUDPPort", K::Int, u"1036"});
  k.push_back({s, u"ServerUDPPort", K::Int, u"1037"});
  k.push_back({s, u"DoProxy", K::Bool, u"0"});
  k.push_back({s, u"ProxyServer", K::Text, u""});
  k.push_back({s, u"ProxyPort", K::Int, u"-1"});
  k.push_back({s, u"ProxyUsername", K::Scrambled, u""});
  k.push_back({s, u"ProxyPassword", K::Scrambled, u""});
  s = u"ClipCache";
  k.push_back({s, u"PlainOnly", K::Bool, u"0"});
  k.push_back({s, u"TrimSpaces", K::Bool, u"0"});
  s = u"Dialogs";
  for (const char16_t* name :
       {u"ShowInsertDlg", u"ShowDeleteDlg", u"ShowDatalossDlg", u"ShowMacroErrorDlg", u"ShowExpertDlg",
        u"ShowHotkeyCheckDlg", u"ShowCharsNullDlg", u"ShowExtendedConfirmation", u"ShowFunDlg", u"ShowAppPhrase",
        u"ShowDetailsDlg", u"ShowBadAutotextDlg", u"ShowUpdateDialog", u"ShowOptsChangeDlg", u"ShowUSBDlg",
        u"ShowNoneDelimDlg", u"ShowSearchInserts"})
    k.push_back({s, name, K::Bool, u"1"});
  k.push_back({s, u"NoWarnings", K::Bool, u"0"});
  k.push_back({s, u"MinOnClose", K::Bool, u"1"});
  k.push_back({s, u"CancelOnEscape", K::Bool, u"1"});
  k.push_back({s, u"Language", K::Int, u"0"});
  k.push_back({s, u"FindDlgWidth", K::Int, u"483"});
  k.push_back({s, u"FindDlgHeight", K::Int, u"277"});
  k.push_back({s, u"InputDlgLeft", K::Int, u"-2147483648"});
  k.push_back({s, u"InputDlgTop", K::Int, u"-2147483648"});
  k.push_back({s, u"DoImportWizard", K::Bool, u"0"});
  k.push_back({s, u"InputOnTop", K::Bool, u"1"});
  k.push_back(Checked({s, u"CaretPositionMode", K::Int, u"0"}, -1, 3));
  s = u"Expert";
  k.push_back({s, u"CharsBefore", K::CharSet, u""});
  k.push_back({s, u"CharsAfter", K::CharSet, DefaultCharsAfter().c_str()});
  k.push_back({s, u"SentenceDelimiters", K::CharSet, u".;!?\t\r\n"});
  k.push_back({s, u"RndDelay", K::Bool, u"0"});
  k.push_back(Checked({s, u"KeyDelay", K::Int, u"0"}, 0, kIntMax));
  k.push_back({s, u"GlobalPrefix", K::Text, u""});
  k.push_back({s, u"MinRefineLength", K::Int, u"3"});
  k.push_back({s, u"MaxCharsAfterPopup", K::Int, u"3"});
  k.push_back({s, u"MaxCharsAfterPopupAL", K::Int, u"3"});
  k.push_back({s, u"HotkeyCheck", K::Bool, u"1"});
  k.push_back({s, u"MaxDescLength", K::Int, u"96"});
  k.push_back({s, u"ClipboardBackup", K::Bool, u"0"});
  k.push_back({s, u"SaveMeta", K::Bool, u"0"});
  k.push_back({s, u"TakeClbFrom", K::Int, u"300"});
  k.push_back(Checked({s, u"PopupPasteDelay", K::Int, u"100"}, 0, kIntMax));
  k.push_back(Checked({s, u"GenPasteDelay", K::Int, u"5"}, 0, kIntMax));
  k.push_back(Checked({s, u"ClbDelay", K::Int, u"50"}, 0, kIntMax));
  k.push_back(Checked({s, u"RichClbDelay", K::Int, u"400"}, 0, kIntMax));
  k.push_back(Checked({s, u"KeyByKeyPasteMethod", K::Int, u"1"}, 0, 2));
  k.push_back({s, u"BlockEnter", K::Bool, u"1"});
  k.push_back({s, u"WatchClipboard", K::Bool, u"0"});
  k.push_back({s, u"UTFMail", K::Bool, u"0"});
  k.push_back(Checked({s, u"MailMode", K::Int, u"1"}, 0, 255));
  k.push_back({s, u"maxUnwantedChars", K::Int, u"10"});
  k.push_back({s, u"DoACC", K::Bool, u"0"});
  s = u"Popup";
  for (const char16_t* name :
       {u"PopupBackgroundColor", u"PopupHighlightColor", u"PopupTextColor", u"PopupTextColorSelected",
        u"PopupAutoTextColor", u"PopupAutoTextColorSelected", u"PopupHotkeyTextColor",
        u"PopupHotkeyTextColorSelected", u"PopupDelay", u"HintDelay"})
    k.push_back({s, name, K::Int, nullptr});
  k.push_back({s, u"PopupHints", K::Bool, nullptr});
  k.push_back({s, u"MaxCaptionLength", K::Int, u"64"});
  k.push_back({s, u"InfoBackgroundColor", K::Int, nullptr});
  k.push_back({s, u"InfoTextColor", K::Int, nullptr});
  s = u"Edit";
  k.push_back({s, u"DoWrap", K::Bool, u"1"});
  k.push_back({s, u"LastFormat", K::Int, u"2"});
  k.push_back(WriteOnly({s, u"ShowDetails", K::Bool, u"0"}));
  s = u"Main Window";
  k.push_back({s, u"MainSplitter", K::Float, u"30"});
  k.push_back({s, u"Maximized", K::Bool, u"0"});
  for (const char16_t* name : {u"Left", u"Top", u"Width", u"Height"}) k.push_back({s, name, K::Int, nullptr});
  s = u"UI";
  k.push_back({s, u"PlainFontSize", K::Int, u"8"});
  k.push_back({s, u"PlainFontName", K::Text, u"Tahoma"});
  k.push_back({s, u"PlainFontColor", K::Int, u"0"});
  k.push_back({s, u"PlainFontStyle", K::Text, u""});
  s = u"Search";
  k.push_back({s, u"MinCharSearch", K::Int, u"1"});
  k.push_back({s, u"SearchThresold", K::Int, u"100"});
  k.push_back({s, u"SearchWhere", K::Text, u"1000"});
  for (const char16_t* name : {u"SearchCase", u"SearchWhole", u"SearchExact", u"SearchAll"})
    k.push_back({s, name, K::Bool, u"0"});
  k.push_back(Checked({s, u"SearchVisible", K::Int, u"2"}, 0, 2));
  s = u"Statistics";
  k.push_back({s, u"StatsDate", K::DateTime, u"0"});
  for (const char16_t* name : {u"TodayPhrases", u"TodayChars", u"TotalPhrases", u"TotalChars"})
    k.push_back({s, name, K::Int, u"0"});
  k.push_back(Checked({s, u"UserSpeed", K::Int, u"60"}, -32768, 32767));
  k.push_back({s, u"UserLoan", K::Int, u"10"});
  s = u"Other";
  k.push_back({s, u"PayOff", K::Float, u"49.95"});
  k.push_back(WriteOnly({s, u"PaidOff", K::Int, u"0"}));
  k.push_back(WriteOnly({s, u"Version", K::Text, u""}));
  s = u"Hidden";
  k.push_back({s, u"MultipleFiles", K::Bool, u"0"});
  k.push_back(ReadOnly({s, u"MaxAutotextLength", K::Int, u"48"}));
  for (const char16_t* name : {u"CCFolderHK", u"ALFolderHK", u"LFFolderHK"})
    k.push_back(ReadOnly(Checked({s, name, K::Int, u"0"}, 0, 65535)));
  k.push_back({s, u"MSAutoCorrectDisabled", K::Bool, u"0"});
  k.push_back({s, u"oldVersion", K::Int, u"0"});
  k.push_back(WriteOnly({s, u"DoNewBitmap", K::Bool, u"1"}));
  s = u"Network";
  k.push_back(Checked({s, u"ConnectTimeout", K::Int, u"1000"}, 0, kIntMax));
  k.push_back(Checked({s, u"ReadTimeout", K::Int, u"30000"}, 0, kIntMax));
  k.push_back(Checked({s, u"WaitTimeout", K::Int, u"1500"}, 0, kIntMax));
  k.push_back(Checked({s, u"RetryRegister", K::Int, u"3000"}, 0, kIntMax));
  k.push_back(Checked({s, u"RetryConnect", K::Int, u"2000"}, 0, kIntMax));
  k.push_back(Checked({s, u"RetryPass", K::Int, u"500"}, 0, kIntMax));
  k.push_back(Checked({s, u"RetryPassCancel", K::Int, u"5000"}, 0, kIntMax));
  k.push_back(Checked({s, u"SuspendTimeout", K::Int, u"1500"}, 0, kIntMax));
  k.push_back(Checked({s, u"UdpTimeout", K::Int, u"1500"}, 0, kIntMax));
  k.push_back({s, u"WaitThreadsTerminate", K::Bool, u"1"});
  // Where discovery asks for phrase servers: the whole network by default.
  k.push_back({s, u"BroadcastAddress", K::Text, u"255.255.255.255"});
  return k;
}

constexpr char16_t kManagement[] = u"Settings Management";
// Ends the plain text of "IgnoreList" before it is scrambled: the drive key
// it was scrambled with, so that a list written on another drive is told
// apart from one that merely decodes into other bytes.
constexpr char kDriveMark = '\x1F';

std::u16string Quoted(const TSettingKey& key) {
  return u"\"" + std::u16string(key.name) + u"\" [" + key.section + u"]";
}

// Decimal with an optional sign, or hexadecimal after "$" or "0x", within
// 32 bits; none otherwise.
std::optional<int64_t> ParseInt(std::u16string_view text) {
  std::string ascii;
  for (char16_t c : text) {
    if (c > 127) return std::nullopt;
    ascii += char(c);
  }
  while (!ascii.empty() && ascii.back() == ' ') ascii.pop_back();
  if (ascii.empty()) return std::nullopt;
  size_t pos = 0;
  bool negative = false;
  if (ascii[0] == '-' || ascii[0] == '+') {
    negative = ascii[0] == '-';
    pos = 1;
  }
  int base = 10;
  if (ascii.compare(pos, 1, "$") == 0) {
    base = 16;
    pos += 1;
  } else if (ascii.compare(pos, 2, "0x") == 0 || ascii.compare(pos, 2, "0X") == 0) {
    base = 16;
    pos += 2;
  }
  if (pos >= ascii.size()) return std::nullopt;
  char* end = nullptr;
  const long long value = std::strtoll(ascii.c_str() + pos, &end, base);
  if (*end != '\0' || (ascii[pos] == '-' || ascii[pos] == '+')) return std::nullopt;
  const int64_t result = negative ? -int64_t(value) : int64_t(value);
  if (base == 16 && result > 0xFFFFFFFFLL) return std::nullopt;
  if (base == 16 && result > kIntMax) return int64_t(int32_t(uint32_t(result)));
  if (result < -2147483648LL || result > kIntMax) return std::nullopt;
  return result;
}

// A number with a point or a comma as its decimal separator.
std::optional<double> ParseFloat(std::u16string_view text) {
  std::string ascii;
  for (char16_t c : text) {
    if (c > 127) return std::nullopt;
    ascii += c == u',' ? '.' : char(c);
  }
  if (ascii.empty()) return std::nullopt;
  char* end = nullptr;
  const double value = std::strtod(ascii.c_str(), &end);
  if (*end != '\0' || !std::isfinite(value)) return std::nullopt;
  return value;
}

std::u16string FloatText(double value) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.10g", value);
  return Widen(buf);
}

std::u16string IntText(int64_t value) { return Widen(std::to_string(value)); }

bool IsAbsolute(std::u16string_view path) {
  return (path.size() >= 2 && path[1] == u':') || (!path.empty() && (path[0] == u'\\' || path[0] == u'/'));
}

std::string ReadBytes(const std::u16string& path, bool& ok) {
  ok = false;
  const FileHandle h = WideFileOpen(path, fmOpenRead | fmShareDenyNone);
  if (h == kInvalidFileHandle) return {};
  std::string bytes;
  char buf[65536];
  for (;;) {
    const int64_t n = FileRead(h, buf, sizeof buf);
    if (n < 0) {
      FileClose(h);
      return {};
    }
    if (n == 0) break;
    bytes.append(buf, size_t(n));
  }
  FileClose(h);
  ok = true;
  return bytes;
}

bool ManagementFlag(const TIniDocument& doc, const char16_t* name) {
  const auto value = doc.Find(kManagement, name);
  if (!value) return false;
  const auto n = ParseInt(*value);
  return n && *n != 0;
}

std::string NoLineBreaks(std::string text) {
  std::erase_if(text, [](char c) { return c == '\r' || c == '\n'; });
  return text;
}

}  // namespace

const std::vector<TSettingKey>& SettingKeys() {
  static const std::vector<TSettingKey> keys = MakeKeys();
  return keys;
}

TSettingsLocation LocateSettings(const std::u16string& commonDir, const std::u16string& userDir) {
  TSettingsLocation where;
  const std::u16string common = commonDir.empty() ? u"" : commonDir + kSettingsFileName;
  const std::u16string user = userDir.empty() ? u"" : userDir + kSettingsFileName;
  const bool commonExists = !common.empty() && WideFileExists(common);
  if (commonExists) {
    bool ok = false;
    const std::string bytes = ReadBytes(common, ok);
    const TIniDocument doc = TIniDocument::FromBytes(bytes, SystemAnsiCodePage());
    where.forAllUsers = ManagementFlag(doc, u"ForAllUsers");
    where.commonSettingsForAllUsers = ManagementFlag(doc, u"CommonSettingsForAllUsers");
  }
  where.shared = commonExists && where.forAllUsers && where.commonSettingsForAllUsers;
  const bool userExists = !user.empty() && WideFileExists(user);
  where.readPath = where.shared || (commonExists && !userExists) ? common : user;
  where.userPath = user;
  if (commonExists && where.forAllUsers) where.commonPath = common;
  return where;
}

// ---- the values ----

TProgramSettings::TProgramSettings() {
  const auto& keys = SettingKeys();
  values_.resize(keys.size());
  for (size_t i = 0; i < keys.size(); ++i)
    if (keys[i].defaultValue) values_[i] = std::u16string(keys[i].defaultValue);
}

size_t TProgramSettings::IndexOf(std::u16string_view section, std::u16string_view name) const {
  const auto& keys = SettingKeys();
  for (size_t i = 0; i < keys.size(); ++i)
    if (WideSameText(keys[i].section, section) && WideSameText(keys[i].name, name)) return i;
  throw EUniInternalError("No setting \"" + Narrow(name) + "\" in [" + Narrow(section) + "]");
}

bool TProgramSettings::Has(std::u16string_view section, std::u16string_view name) const {
  return values_[IndexOf(section, name)].has_value();
}

std::u16string TProgramSettings::Text(std::u16string_view section, std::u16string_view name) const {
  return values_[IndexOf(section, name)].value_or(u"");
}

int64_t TProgramSettings::Int(std::u16string_view section, std::u16string_view name) const {
  return ParseInt(Text(section, name)).value_or(0);
}

bool TProgramSettings::Bool(std::u16string_view section, std::u16string_view name) const {
  return Int(section, name) != 0;
}

double TProgramSettings::Float(std::u16string_view section, std::u16string_view name) const {
  return ParseFloat(Text(section, name)).value_or(0);
}

void TProgramSettings::SetText(std::u16string_view section, std::u16string_view name, std::u16string_view value) {
  const size_t i = IndexOf(section, name);
  if (SettingKeys()[i].kind == TSettingKind::DriveKeyed) keptIgnoreList_.reset();
  values_[i] = std::u16string(value);
}

void TProgramSettings::SetInt(std::u16string_view section, std::u16string_view name, int64_t value) {
  SetText(section, name, IntText(value));
}

void TProgramSettings::SetBool(std::u16string_view section, std::u16string_view name, bool value) {
  SetText(section, name, value ? u"1" : u"0");
}

void TProgramSettings::SetFloat(std::u16string_view section, std::u16string_view name, double value) {
  SetText(section, name, FloatText(value));
}

// ---- reading ----

void TSettingsFile::ReadKey(const TIniDocument& doc, size_t index, TProgramSettings& settings) {
  const TSettingKey& key = SettingKeys()[index];
  auto& value = settings.values_[index];
  // A missing date takes the time of this start (plus the key's days).
  auto dateDefault = [&] { return FloatText(env_.now + ParseFloat(key.defaultValue).value_or(0)); };
  const auto stored = doc.Find(key.section, key.name);
  if (!stored) {
    if (key.kind == K::DateTime) value = dateDefault();
    return;
  }
  switch (key.kind) {
    case K::Bool:
    case K::Int: {
      const auto number = ParseInt(*stored);
      if (!number) {
        // A number that cannot be read is no error: the key takes its default.
        if (key.defaultValue) value = std::u16string(key.defaultValue);
        return;
      }
      if (key.checked && (*number < key.low || *number > key.high))
        throw ESettingsError(Narrow(Quoted(key)) + ": " + std::to_string(*number) + " is not within " +
                          std::to_string(key.low) + ".." + std::to_string(key.high));
      value = key.kind == K::Bool ? std::u16string(*number ? u"1" : u"0") : IntText(*number);
      return;
    }
    case K::Float:
    case K::DateTime: {
      const auto number = ParseFloat(*stored);
      value = number ? FloatText(*number) : key.kind == K::DateTime ? dateDefault() : std::u16string(key.defaultValue);
      return;
    }
    case K::Text:
      value = *stored;
      return;
    case K::CharSet:
      value = UnescapeCharSet(*stored);
      return;
    case K::SoundFile:
      value = stored->empty() || IsAbsolute(*stored) ? *stored : WideExpandFileName(env_.programDir + *stored);
      return;
    case K::Scrambled: {
      if (stored->empty()) {
        value = u"";
        return;
      }
      const std::string plain = UnscrambleBase64(Narrow(*stored), kScrambleKey);
      if (plain.empty())
        throw ESettingsError(Narrow(Quoted(key)) + ": the scrambled value has no valid length trailer");
      value = CodePageToWide(plain, env_.codePage);
      return;
    }
    case K::DriveKeyed: {
      if (stored->empty()) {
        value = u"";
        return;
      }
      const std::string plain = env_.driveKey.empty() ? std::string() : UnscrambleBase64(Narrow(*stored), env_.driveKey);
      const std::string mark = kDriveMark + env_.driveKey;
      if (plain.size() < mark.size() || plain.compare(plain.size() - mark.size(), mark.size(), mark) != 0) {
        // Written on another drive (or damaged): kept as it is, never
        // decoded into other bytes.
        settings.keptIgnoreList_ = *stored;
        return;
      }
      value = CodePageToWide(plain.substr(0, plain.size() - mark.size()), env_.codePage);
      return;
    }
  }
}

TSettingsReport TSettingsFile::Load(TProgramSettings& settings) {
  TSettingsReport report;
  location_ = LocateSettings(env_.commonDir, env_.userDir);
  located_ = true;
  report.path = location_.readPath;
  TIniDocument doc;
  if (!location_.readPath.empty() && WideFileExists(location_.readPath)) {
    bool ok = false;
    const std::string bytes = ReadBytes(location_.readPath, ok);
    if (!ok) {
      report.errors.push_back(u"Cannot open " + location_.readPath);
      return report;
    }
    doc = TIniDocument::FromBytes(bytes, env_.codePage);
    report.text = doc.Text();
  }
  const auto& keys = SettingKeys();
  for (size_t i = 0; i < keys.size(); ++i) {
    if (keys[i].writeOnly) continue;
    try {
      ReadKey(doc, i, settings);
    } catch (const std::exception& e) {
      report.errors.push_back(UTF8ToWideString(e.what()));
    }
  }
  return report;
}

// ---- writing ----

void TSettingsFile::WriteKeys(TIniDocument& doc, const TProgramSettings& settings) const {
  doc.Write(kManagement, u"ForAllUsers", location_.forAllUsers ? u"1" : u"0");
  doc.Write(kManagement, u"CommonSettingsForAllUsers", location_.commonSettingsForAllUsers ? u"1" : u"0");
  const auto& keys = SettingKeys();
  for (size_t i = 0; i < keys.size(); ++i) {
    const TSettingKey& key = keys[i];
    if (key.readOnly) continue;
    const auto& value = settings.values_[i];
    if (key.kind == K::DriveKeyed && settings.keptIgnoreList_) {
      doc.Write(key.section, key.name, *settings.keptIgnoreList_);
      continue;
    }
    if (!value) continue;
    std::u16string text = *value;
    switch (key.kind) {
      case K::Int:
        // A delay held below 0 is written as 0 instead of failing the save.
        if (key.checked && key.low == 0 && key.high == kIntMax && ParseInt(text).value_or(0) < 0) text = u"0";
        break;
      case K::CharSet:
        text = EscapeCharSet(text);
        break;
      case K::Scrambled:
        text = Widen(NoLineBreaks(ScrambleToBase64(WideToCodePage(text, env_.codePage), kScrambleKey)));
        break;
      case K::DriveKeyed:
        text = text.empty() || env_.driveKey.empty()
                   ? std::u16string()
                   : Widen(NoLineBreaks(ScrambleToBase64(
                         WideToCodePage(text, env_.codePage) + kDriveMark + env_.driveKey, env_.driveKey)));
        break;
      case K::SoundFile:
        if (!text.empty() && !env_.programDir.empty() &&
            WideSameText(WideExtractFileDrive(text), WideExtractFileDrive(env_.programDir)))
          text = WideExtractRelativePath(env_.programDir, text);
        break;
      default:
        break;
    }
    doc.Write(key.section, key.name, text);
  }
}

TSettingsReport TSettingsFile::Save(const TProgramSettings& settings) {
  TSettingsReport report;
  // The "Settings Management" flags as the common copy has them now.
  const TSettingsLocation now = LocateSettings(env_.commonDir, env_.userDir);
  location_.forAllUsers = now.forAllUsers;
  location_.commonSettingsForAllUsers = now.commonSettingsForAllUsers;
  location_.userPath = now.userPath;
  location_.commonPath = now.commonPath;
  IFileOperations& ops = env_.fileOperations ? *env_.fileOperations : StoreFileOperations();
  for (const std::u16string& path : {location_.userPath, location_.commonPath}) {
    if (path.empty()) continue;
    report.path = path;
    try {
      TIniDocument doc;
      if (WideFileExists(path)) {
        bool ok = false;
        const std::string bytes = ReadBytes(path, ok);
        if (!ok) throw EFOpenError("Cannot open " + Narrow(path));
        doc = TIniDocument::FromBytes(bytes, env_.codePage);
      } else if (const std::u16string dir = WideExtractFilePath(path); !dir.empty()) {
        WideForceDirectories(dir);
      }
      WriteKeys(doc, settings);
      std::u16string ownTemporary;
      // A ".tmp" an interrupted save left holds nothing the copy lacks.
      SaveReplacing(ops, path, doc.ToBytes(), u"", ownTemporary, [](const std::u16string& tmp) { WideDeleteFile(tmp); });
    } catch (const std::exception& e) {
      report.errors.push_back(path + u": " + UTF8ToWideString(e.what()));
    }
  }
  return report;
}

std::u16string SettingsErrorText(const TSettingsReport& report, bool saving) {
  std::u16string text = saving ? u"Could not save Settings:" : u"Could not load Settings:";
  for (const auto& error : report.errors) text += u"\r" + error;
  return text;
}

TLanguageChoice ChooseLanguage(int64_t stored, int automaticIndex, int currentIndex, int languageCount) {
  if (stored == 0) return {true, automaticIndex};
  if (stored >= 1 && stored <= languageCount) return {false, int(stored - 1)};
  return {false, currentIndex};
}

int64_t StoredLanguage(const TLanguageChoice& choice) { return choice.automatic ? 0 : choice.index + 1; }

std::pair<std::u16string, int> ParseSystemProxy(std::u16string_view text) {
  std::u16string_view chosen = text;
  // "http=host:port;https=...": the plain web entry.
  if (text.find(u'=') != std::u16string_view::npos) {
    chosen = {};
    size_t pos = 0;
    while (pos <= text.size()) {
      size_t end = text.find(u';', pos);
      if (end == std::u16string_view::npos) end = text.size();
      const std::u16string_view part = text.substr(pos, end - pos);
      if (part.size() > 5 && WideSameText(part.substr(0, 5), u"http=")) chosen = part.substr(5);
      pos = end + 1;
    }
  }
  const size_t colon = chosen.rfind(u':');
  if (colon == std::u16string_view::npos) return {std::u16string(chosen), -1};
  const auto port = ParseInt(chosen.substr(colon + 1));
  return {std::u16string(chosen.substr(0, colon)), port ? int(*port) : -1};
}

}  // namespace qym
