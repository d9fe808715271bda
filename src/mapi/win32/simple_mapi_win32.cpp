/*
 * Sends a mail through the system's Simple MAPI and reads or sets the accounts kept in the
 * registry. SendMail loads the library, picks the Unicode or the 8-bit function, and has
 * TBuiltMessage turn the mail into the records that function takes. Library, texts and records all
 * live until the send call has returned. The account methods open and close their registry keys
 * within each call and treat a key that cannot be opened as nothing to read or write.
 */
#include "mapi/win32/simple_mapi_win32.h"

#include <string>

#include "mapi/win32/simple_mapi_records.h"

namespace qym::mapi {

namespace {

constexpr ULONG kLogonUi = 0x1, kNewSession = 0x2, kDialog = 0x8;

// The library, loaded for one call.
class TMapiLibrary {
 public:
  TMapiLibrary() : module_(LoadLibraryW(L"MAPI32.DLL")) {}
  ~TMapiLibrary() {
    if (module_) FreeLibrary(module_);
  }
  // A copy would free the same module handle twice.
  TMapiLibrary(const TMapiLibrary&) = delete;
  TMapiLibrary& operator=(const TMapiLibrary&) = delete;
  bool Loaded() const { return module_ != nullptr; }
  FARPROC Find(const char* name) const { return module_ ? GetProcAddress(module_, name) : nullptr; }

 private:
  HMODULE module_;
};

// Copies unit by unit, which loses nothing because wchar_t has 16 bits on Windows.
std::wstring Wide(const std::u16string& s) { return std::wstring(s.begin(), s.end()); }
std::string Ansi(const std::u16string& s) {
  const std::wstring w = Wide(s);
  // This first call only measures. The length is passed explicitly, so n counts no terminator; the
  // string adds its own. An empty text gives 0 and stays empty.
  const int n = WideCharToMultiByte(CP_ACP, 0, w.data(), int(w.size()), nullptr, 0, nullptr, nullptr);
  std::string out(size_t(n), '\0');
  WideCharToMultiByte(CP_ACP, 0, w.data(), int(w.size()), out.data(), n, nullptr, nullptr);
  return out;
}

// The message in one character form; the texts live as long as the object.
template <class Char, class Text>
class TBuiltMessage {
 public:
  TBuiltMessage(const TSimpleMapiMessage& m, Text (*convert)(const std::u16string&)) {
    // Room for subject, note text and the originator's two texts, plus two per recipient and file:
    // 3 recipients and 1 file need 4 + 2 * 4 = 12. A text added to the records without raising
    // this number could make the vector grow and move short strings, leaving earlier pointers
    // dangling.
    texts_.reserve(4 + 2 * (m.Recipients.size() + m.Files.size()));
    message_.lpszSubject = Keep(convert(m.Subject));
    message_.lpszNoteText = Keep(convert(m.NoteText));
    if (m.HasOriginator) {
      originator_ = Recipient(m.Originator, convert);
      // Points into this object, as the other record pointers do into its vectors, so it must stay
      // in place while in use.
      message_.lpOriginator = &originator_;
    }
    for (const TMapiRecipient& r : m.Recipients) recipients_.push_back(Recipient(r, convert));
    for (const TMapiFile& f : m.Files) {
      TFileDesc<Char> file{};
      // In Simple MAPI this value means that no position in the text is given for the attachment.
      file.nPosition = ULONG(-1);
      file.lpszPathName = Keep(convert(f.PathName));
      file.lpszFileName = Keep(convert(f.FileName));
      files_.push_back(file);
    }
    // The array pointers are taken only after both loops, since push_back may move the records.
    message_.nRecipCount = ULONG(recipients_.size());
    message_.lpRecips = recipients_.empty() ? nullptr : recipients_.data();
    message_.nFileCount = ULONG(files_.size());
    message_.lpFiles = files_.empty() ? nullptr : files_.data();
  }
  TMessage<Char>* Get() { return &message_; }

 private:
  Char* Keep(Text text) {
    texts_.push_back(std::move(text));
    return texts_.back().data();
  }
  TRecipDesc<Char> Recipient(const TMapiRecipient& r, Text (*convert)(const std::u16string&)) {
    TRecipDesc<Char> desc{};
    desc.ulRecipClass = ULONG(r.Class);
    desc.lpszName = Keep(convert(r.Name));
    desc.lpszAddress = Keep(convert(r.Address));
    return desc;
  }

  std::vector<Text> texts_;  // reserved up front: the pointers stay valid
  TMessage<Char> message_{};
  TRecipDesc<Char> originator_{};
  std::vector<TRecipDesc<Char>> recipients_;
  std::vector<TFileDesc<Char>> files_;
};

constexpr const wchar_t* kAccountManagerKey = L"Software\\Microsoft\\Internet Account Manager";

std::u16string ReadText(HKEY key, const wchar_t* name) {
  wchar_t value[1024] = {};
  // One character is held back, so the zeroed buffer always ends the text even if the stored value
  // has no terminator. At most 1023 characters fit; a longer value makes the query fail and gives
  // an empty text, as does a value of another type.
  DWORD size = sizeof value - sizeof(wchar_t), type = 0;
  if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(value), &size) != ERROR_SUCCESS ||
      (type != REG_SZ && type != REG_EXPAND_SZ))
    return {};
  const std::wstring text(value);
  return std::u16string(text.begin(), text.end());
}

}  // namespace

bool TWin32SimpleMapi::Available() {
  const TMapiLibrary library;
  return library.Find("MAPISendMailW") || library.Find("MAPISendMail");
}

int TWin32SimpleMapi::SendMail(const TSimpleMapiMessage& message, bool showDialog) {
  const TMapiLibrary library;
  if (!library.Loaded()) return smNoLibrary;
  // With the dialog the flags are 0x1 | 0x2 | 0x8 = 0xB; without it the call may show neither a
  // logon nor a message window.
  const ULONG flags = showDialog ? kLogonUi | kNewSession | kDialog : 0;
  const auto parent = reinterpret_cast<ULONG_PTR>(parent_);
  // Unicode where the library has it: no character of the mail is lost.
  if (const auto send = reinterpret_cast<TSendMail<wchar_t>>(library.Find("MAPISendMailW"))) {
    TBuiltMessage<wchar_t, std::wstring> built(message, Wide);
    // The result of the function found is final: a failed Unicode send is not tried again in the
    // 8-bit form.
    return int(send(0, parent, built.Get(), flags, 0));
  }
  if (const auto send = reinterpret_cast<TSendMail<char>>(library.Find("MAPISendMail"))) {
    TBuiltMessage<char, std::string> built(message, Ansi);
    return int(send(0, parent, built.Get(), flags, 0));
  }
  return smNoFunction;
}

std::u16string TWin32MailAccounts::DefaultAccount() {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kAccountManagerKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return {};
  std::u16string name = ReadText(key, L"Default Mail Account");
  RegCloseKey(key);
  return name;
}

std::vector<TMailAccount> TWin32MailAccounts::Accounts() {
  std::vector<TMailAccount> accounts;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, (std::wstring(kAccountManagerKey) + L"\\Accounts").c_str(), 0, KEY_READ,
                    &key) != ERROR_SUCCESS)
    return accounts;
  wchar_t name[256];
  for (DWORD i = 0;; ++i) {
    // Set anew in each round, because the call overwrites it with the length of the name it found.
    DWORD length = 256;
    if (RegEnumKeyExW(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    HKEY account = nullptr;
    // Moves on to the next subkey; an account that cannot be opened does not end the list.
    if (RegOpenKeyExW(key, name, 0, KEY_READ, &account) != ERROR_SUCCESS) continue;
    const std::u16string address = ReadText(account, L"SMTP Email Address");
    RegCloseKey(account);
    const std::wstring keyName(name);
    // Entries without a mail address are left out. The subkey's name is kept as the account's key.
    if (!address.empty()) accounts.push_back({std::u16string(keyName.begin(), keyName.end()), address});
  }
  RegCloseKey(key);
  return accounts;
}

void TWin32MailAccounts::SetDefaultAccount(const std::u16string& key) {
  HKEY manager = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kAccountManagerKey, 0, KEY_SET_VALUE, &manager) != ERROR_SUCCESS) return;
  const std::wstring value = Wide(key);
  // The size is in bytes and includes the terminator: a key of 8 characters is written as 18
  // bytes.
  RegSetValueExW(manager, L"Default Mail Account", 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                 DWORD((value.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(manager);
}

}  // namespace qym::mapi
