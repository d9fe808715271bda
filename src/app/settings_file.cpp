/*
 * Finds the copies of the settings file, turns each key's stored text into the value a
 * TProgramSettings holds, and turns it back on saving. Load locates the copies, reads one through
 * ReadCopy and hands each row to ReadKey; Save locates them again, rereads each copy it is to
 * write and lets WriteKeys put the rows over it, so that unknown keys survive. Load comes first,
 * since Save relies on what it remembered: the copies in keptAside_ that must not be written, and
 * an ignore list that could not be decoded.
 */
#include "app/settings_file.h"

#include <algorithm>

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
#include "store/trigger_text.h"

namespace qym {

// Held through a shared_ptr, so every copy of a TDriveKey shares one question and one answer.
struct TDriveKey::TState {
  std::mutex mutex;
  std::function<std::string()> ask;  // until asked
  std::string key;
};

TDriveKey::TDriveKey(std::string key) : state_(std::make_shared<TState>()) { state_->key = std::move(key); }

TDriveKey::TDriveKey(std::function<std::string()> ask) : state_(std::make_shared<TState>()) {
  state_->ask = std::move(ask);
}

// The first caller asks while holding the lock, and other threads wait for the answer. The
// question must not call Get on the same key, as the mutex is not recursive. The returned
// reference lasts as long as the shared state, whose key no longer changes once asked.
const std::string& TDriveKey::Get() const {
  static const std::string none;
  if (!state_) return none;
  std::lock_guard lock(state_->mutex);
  if (state_->ask) {
    // Taken out before the call, so a question that throws is not asked again; the key then stays
    // empty.
    std::function<std::string()> ask = std::move(state_->ask);
    state_->ask = nullptr;
    state_->key = ask();
  }
  return state_->key;
}
namespace {

using K = TSettingKind;

constexpr char16_t kManagement[] = u"Settings Management";
// Ends the plain text of "IgnoreList" before it is scrambled: the drive key
// it was scrambled with, so that a list written on another drive is told
// apart from one that merely decodes into other bytes.
constexpr char kDriveMark = '\x1F';

std::u16string Quoted(const TSettingKey& key) {
  return u"\"" + std::u16string(key.name) + u"\" [" + key.section + u"]";
}

// A drive letter or a leading slash is enough: "C:\a.wav" and "\a.wav" count as absolute,
// "sounds\a.wav" does not.
bool IsAbsolute(std::u16string_view path) {
  return (path.size() >= 2 && path[1] == u':') || (!path.empty() && (path[0] == u'\\' || path[0] == u'/'));
}

// The whole file, when it could be opened and is not larger than a
// settings file ever is.
std::string ReadBytes(const std::u16string& path, bool& ok) {
  ok = false;
  const FileHandle h = WideFileOpen(path, fmOpenRead | fmShareDenyNone);
  if (h == kInvalidFileHandle) return {};
  std::string bytes;
  char buf[65536];
  for (;;) {
    const int64_t n = FileRead(h, buf, sizeof buf);
    // A read error is tested first, so a negative count is never cast to size_t. The limit is
    // tested before appending: a file of exactly kMaxSettingsFileBytes passes, one byte more gives
    // up with `ok` still false.
    if (n < 0 || bytes.size() + size_t(n) > kMaxSettingsFileBytes) {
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

// A missing flag or one that is no number counts as off; any number but 0 is on.
bool ManagementFlag(const TIniDocument& doc, const char16_t* name) {
  const auto value = doc.Find(kManagement, name);
  if (!value) return false;
  const auto n = ParseSettingInt(*value);
  return n && *n != 0;
}

// A value takes up one line of the settings file, so encoded text must not contain breaks.
std::string NoLineBreaks(std::string text) {
  std::erase_if(text, [](char c) { return c == '\r' || c == '\n'; });
  return text;
}

}  // namespace

TSettingsLocation LocateSettings(const std::u16string& commonDir, const std::u16string& userDir) {
  TSettingsLocation where;
  // An empty folder gives an empty path, not the bare file name, which would be looked for in the
  // current directory.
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
  // A common copy with both flags set is read even when a user copy exists. With one flag or none,
  // it is read only when the user has no copy. If neither file exists, readPath is the user path,
  // and Load checks that it exists.
  const bool userExists = !user.empty() && WideFileExists(user);
  where.readPath = where.shared || (commonExists && !userExists) ? common : user;
  where.userPath = user;
  // The common copy is only ever updated, not created: without an existing file its path stays
  // empty.
  if (commonExists && where.forAllUsers) where.commonPath = common;
  return where;
}

// ---- reading ----

void TSettingsFile::ReadKey(const TIniDocument& doc, size_t index, TProgramSettings& settings) {
  const TSettingKey& key = settings.keys_[index];
  auto& value = settings.values_[index];
  // A missing date takes the time of this start (plus the key's days).
  auto dateDefault = [&] { return SettingFloatText(env_.now + ParseSettingFloat(key.defaultValue).value_or(0)); };
  // A key the file lacks leaves the value as it came in, except a date. The cases below throw
  // before they assign, so a refused key keeps its value as well, and Load reports it and goes on
  // with the next.
  const auto stored = doc.Find(key.section, key.name);
  if (!stored) {
    if (key.kind == K::DateTime) value = dateDefault();
    return;
  }
  switch (key.kind) {
    case K::Bool:
    case K::Int: {
      const auto number = ParseSettingInt(*stored);
      if (!number) {
        // A number that cannot be read is no error: the key takes its default.
        if (key.defaultValue) value = std::u16string(key.defaultValue);
        return;
      }
      // Both bounds are allowed values: with 0..3, a stored 3 is taken and 4 is refused.
      if (key.checked && (*number < key.low || *number > key.high))
        throw ESettingsError(Narrow(Quoted(key)) + ": " + std::to_string(*number) + " is not within " +
                          std::to_string(key.low) + ".." + std::to_string(key.high));
      // Stored in one form whatever the file had: a flag of 5 becomes "1".
      value = key.kind == K::Bool ? std::u16string(*number ? u"1" : u"0") : SettingIntText(*number);
      return;
    }
    case K::Float:
    case K::DateTime: {
      const auto number = ParseSettingFloat(*stored);
      value = number ? SettingFloatText(*number) : key.kind == K::DateTime ? dateDefault() : std::u16string(key.defaultValue);
      return;
    }
    case K::Text:
      value = *stored;
      return;
    case K::CharSet:
      value = UnescapeCharSet(*stored);
      return;
    case K::SoundFile:
      // Empty stays empty; joined to the program's folder it would turn into the path of the
      // folder itself.
      value = stored->empty() || IsAbsolute(*stored) ? *stored : WideExpandFileName(env_.programDir + *stored);
      return;
    case K::Scrambled: {
      if (stored->empty()) {
        value = u"";
        return;
      }
      // An empty result means a failed decode here, which is why an empty stored value is dealt
      // with above.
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
      // Asked for only now, when there is a list to decode, because the answer can be slow.
      const std::string& driveKey = env_.driveKey.Get();
      const std::string plain = driveKey.empty() ? std::string() : UnscrambleBase64(Narrow(*stored), driveKey);
      const std::string mark = kDriveMark + driveKey;
      // The plain text has to end in the mark and this drive's key: with key 1234ABCD, the last
      // nine bytes are 1F and those eight digits. The size is compared first, or the unsigned
      // subtraction would wrap. Without a drive key, `plain` is empty and shorter than the
      // one-byte mark, so the list is kept as well.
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

// Reads a copy as a document. A copy that cannot be read whole is never
// written over: it is moved aside (config6.ini.bad) so that the next save
// starts a new one, or, when it cannot be moved, left alone and not
// written by this run. What could be read is used all the same.
TIniDocument TSettingsFile::ReadCopy(const std::u16string& path, IFileOperations& ops,
                                     std::vector<std::u16string>& errors) {
  bool ok = false;
  const std::string bytes = ReadBytes(path, ok);
  TTextDecoding decoding;
  TIniDocument doc = ok ? TIniDocument::FromBytes(bytes, env_.codePage, &decoding) : TIniDocument();
  // `ok` says the bytes were read, `whole` that they could all be decoded. Only when both hold
  // does the copy stay in place without a report.
  if (ok && decoding.whole) return doc;
  std::u16string why = ok ? u" could not be read whole" : u" could not be read";
  try {
    const std::u16string aside = MoveAside(ops, path, u".bad");
    errors.push_back(path + why + u"; it was kept as " + aside + u".");
  } catch (const std::exception& e) {
    // Remembered for the rest of the run: Save skips these paths. After a successful move nothing
    // is remembered, as the path is free for a new file.
    keptAside_.push_back(path);
    errors.push_back(path + why + u" and is left as it is (" + UTF8ToWideString(e.what()) +
                     u"); the settings are not written to it.");
  }
  return doc;
}

TSettingsReport TSettingsFile::Load(TProgramSettings& settings) {
  TSettingsReport report;
  // Save later refreshes the flags and the paths to write, but readPath and `shared` stay as found
  // here.
  location_ = LocateSettings(env_.commonDir, env_.userDir);
  located_ = true;
  report.path = location_.readPath;
  IFileOperations& ops = env_.fileOperations ? *env_.fileOperations : StoreFileOperations();
  TIniDocument doc;
  if (!location_.readPath.empty() && WideFileExists(location_.readPath)) {
    doc = ReadCopy(location_.readPath, ops, report.errors);
    report.text = doc.Text();
  }
  const TSettingTable keys = settings.Keys();
  for (size_t i = 0; i < keys.size(); ++i) {
    if (keys[i].writeOnly) continue;
    // One try per key, so that a bad value costs only its own key.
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
  const TSettingTable keys = settings.Keys();
  for (size_t i = 0; i < keys.size(); ++i) {
    const TSettingKey& key = keys[i];
    if (key.readOnly) continue;
    const auto& value = settings.values_[i];
    // The undecoded list goes back exactly as read and takes precedence over any value held for
    // the key.
    if (key.kind == K::DriveKeyed && settings.keptIgnoreList_) {
      doc.Write(key.section, key.name, *settings.keptIgnoreList_);
      continue;
    }
    // No value held: the key stays in the document as the copy had it, or stays absent.
    if (!value) continue;
    std::u16string text = *value;
    switch (key.kind) {
      // Only rows checked from 0 to kSettingIntMax are raised: -1 becomes 0 there, while a row
      // with a lower top bound is written as held.
      case K::Int:
        // A delay held below 0 is written as 0 instead of failing the save.
        if (key.checked && key.low == 0 && key.high == kSettingIntMax && ParseSettingInt(text).value_or(0) < 0) text = u"0";
        break;
      case K::CharSet:
        text = EscapeCharSet(text);
        break;
      case K::Scrambled:
        // The reverse of ReadKey: code page bytes, then scrambling, then Base64 on one line.
        text = Widen(NoLineBreaks(ScrambleToBase64(WideToCodePage(text, env_.codePage), kScrambleKey)));
        break;
      case K::DriveKeyed:
        // An empty list does not ask for the drive key. Without a key, empty text is stored, which
        // ReadKey takes as an empty list.
        text = text.empty() || env_.driveKey.Get().empty()
                   ? std::u16string()
                   : Widen(NoLineBreaks(ScrambleToBase64(
                         WideToCodePage(text, env_.codePage) + kDriveMark + env_.driveKey.Get(), env_.driveKey.Get())));
        break;
      case K::SoundFile:
        // A file on the program's drive is stored relative to its folder: with C:\Prog\,
        // C:\Prog\a.wav becomes a.wav. One on another drive has no relative form and stays
        // absolute.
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
  // WriteKeys writes these flags into each copy, so values left from the start would undo a change
  // made to the common copy since then.
  location_.forAllUsers = now.forAllUsers;
  location_.commonSettingsForAllUsers = now.commonSettingsForAllUsers;
  location_.userPath = now.userPath;
  location_.commonPath = now.commonPath;
  IFileOperations& ops = env_.fileOperations ? *env_.fileOperations : StoreFileOperations();
  for (const std::u16string& path : {location_.userPath, location_.commonPath}) {
    if (path.empty()) continue;
    // A copy this run could not read whole stays as it is.
    if (std::any_of(keptAside_.begin(), keptAside_.end(), [&](const auto& p) { return WideSameText(p, path); }))
      continue;
    report.path = path;
    try {
      TIniDocument doc;
      // Read again just before writing, so that keys this program does not know are carried over
      // from the copy's present content.
      if (WideFileExists(path)) {
        doc = ReadCopy(path, ops, report.errors);
        // Tested a second time because ReadCopy may just have added this path.
        if (std::any_of(keptAside_.begin(), keptAside_.end(), [&](const auto& p) { return WideSameText(p, path); }))
          continue;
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

// With 5 languages, a stored 3 gives index 2, while 9 or -1 keeps currentIndex and turns automatic
// off.
TLanguageChoice ChooseLanguage(int64_t stored, int automaticIndex, int currentIndex, int languageCount) {
  if (stored == 0) return {true, automaticIndex};
  if (stored >= 1 && stored <= languageCount) return {false, int(stored - 1)};
  return {false, currentIndex};
}

// Index 2 is stored as 3, which ChooseLanguage turns back into 2.
int64_t StoredLanguage(const TLanguageChoice& choice) { return choice.automatic ? 0 : choice.index + 1; }

std::pair<std::u16string, int> ParseSystemProxy(std::u16string_view text) {
  std::u16string_view chosen = text;
  // "http=host:port;https=...": the plain web entry.
  if (text.find(u'=') != std::u16string_view::npos) {
    // A list without an "http=" entry ends with an empty host and port -1.
    chosen = {};
    size_t pos = 0;
    // The last part sets `pos` to size + 1, which ends the loop; a `pos` equal to the size is
    // still valid for substr and gives an empty part.
    while (pos <= text.size()) {
      size_t end = text.find(u';', pos);
      if (end == std::u16string_view::npos) end = text.size();
      const std::u16string_view part = text.substr(pos, end - pos);
      // An "http=" with nothing after it is passed over, and of several entries the last one
      // counts.
      if (part.size() > 5 && WideSameText(part.substr(0, 5), u"http=")) chosen = part.substr(5);
      pos = end + 1;
    }
  }
  // Split at the last colon, so "proxy:8080" gives "proxy" and 8080. Text after the colon that is
  // no number is dropped and the port is -1.
  const size_t colon = chosen.rfind(u':');
  if (colon == std::u16string_view::npos) return {std::u16string(chosen), -1};
  const auto port = ParseSettingInt(chosen.substr(colon + 1));
  return {std::u16string(chosen.substr(0, colon)), port ? int(*port) : -1};
}

}  // namespace qym
