// The helpers that ask Windows, under Wine: user and machine facts, file
// versions, drives and paths, the registry look-ups of other programs and
// the LAN Manager and directory layer.
#include <gtest/gtest.h>

#include <windows.h>

#include <cwctype>
#include <string>

#include "controls/unicode/uni_forms.h"
#include "services/number_text.h"
#include "services/win32/lan_manager_win32.h"
#include "services/win32/registry_lookups.h"
#include "services/win32/system_info.h"
#include "support/win32/win32_support.h"

namespace qym {
namespace {

// Checks the Windows helpers on whatever machine runs the tests. Where the answer depends on the
// machine, a test compares it with a direct system call or checks only its form; where it can be
// planted, the test first writes the files or registry values the helper is to find. TempFolder
// and RegistryFixture own what was planted and remove it when the test ends. The network and
// directory tests accept a machine without either service, and then check that the plain functions
// agree with the look-up objects beneath them.
std::u16string Bin(const wchar_t* file) { return FromW(test::BinDir() + file); }

bool IsUpperHex(const std::u16string& s) {
  for (char16_t c : s)
    if (!((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F'))) return false;
  // An empty text is refused, since the loop alone would let it through.
  return !s.empty();
}

// A folder of its own under the temporary folder, removed afterwards.
class TempFolder {
 public:
  // GetTempPathW ends its answer with a backslash, so the name follows directly. The process id
  // keeps two runs at the same time apart: process 1234 gets "qym-version-1234".
  explicit TempFolder(const std::wstring& name) {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    path_ = std::wstring(temp) + name + std::to_wstring(GetCurrentProcessId());
    CreateDirectoryW(path_.c_str(), nullptr);
  }
  ~TempFolder() { DeleteFolderTree(FromW(path_)); }
  const std::wstring& Path() const { return path_; }
  // Returns the full path of a file that exists when the call returns. The content ends at its
  // first zero byte because strlen measures it, and a file of the same name is overwritten.
  std::wstring File(const wchar_t* name, const char* content = "x") const {
    const std::wstring f = path_ + L"\\" + name;
    HANDLE h = CreateFileW(f.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    WriteFile(h, content, static_cast<DWORD>(strlen(content)), &written, nullptr);
    // Opened with share mode 0, the file could not be opened by the helpers under test while this
    // handle lives.
    CloseHandle(h);
    return f;
  }

 private:
  std::wstring path_;
};

TEST(SystemInfo, UserComputerAndSystem) {
  EXPECT_FALSE(GetCurrentUserName().empty());
  const std::string computer = GetLocalComputerName();
  EXPECT_FALSE(computer.empty());
  EXPECT_LE(computer.size(), 16u);
  const std::string version = GetWindowsVersionText();
  // The version differs between machines, so only the two possible forms are checked.
  EXPECT_TRUE(version == "Unknown" || version.find(" (Build ") != std::string::npos) << version;
  const wchar_t sep = static_cast<wchar_t>(CurrentDecimalSeparator());
  EXPECT_TRUE(sep == L'.' || sep == L',' || std::iswpunct(sep));
}

TEST(SystemInfo, DriveSerialIsEightHexDigits) {
  // A volume serial is a 32-bit number, so eight digits need the leading zeros kept: 0x1A2B has to
  // read 00001A2B.
  const std::u16string serial = GetDriveSerialText(u'C');
  EXPECT_EQ(serial.size(), 8u);
  EXPECT_TRUE(IsUpperHex(serial)) << WideStringToUTF8(serial);
}

TEST(SystemInfo, FileVersionsAndDescriptions) {
  // These texts come from the version resources of the built binaries, so a new program version
  // has to be entered here as well.
  EXPECT_EQ(GetFileVersionText(Bin(L"quillorymatic.exe")), u"6.0.155");
  EXPECT_EQ(GetFileDescription(Bin(L"raveduz.dll")), u"Quillorymatic languages");
  TempFolder folder(L"qym-version-");
  const std::u16string plain = FromW(folder.File(L"plain.txt"));
  EXPECT_EQ(GetFileVersionText(plain), u"0.0.0");
  EXPECT_EQ(GetFileDescription(plain), u"");
  // A missing file answers just like one without a version resource; a caller cannot tell the two
  // apart by this text.
  EXPECT_EQ(GetFileVersionText(plain + u"-missing"), u"0.0.0");
}

// A module's version read where its resource lies is the one the system's
// version functions read from its file: for the program and its libraries
// mapped as data, and for a module of this process; a module without a
// version resource has none either way.
TEST(SystemInfo, ModuleVersionsAreTheirFilesVersions) {
  for (const wchar_t* name : {L"quillorymatic.exe", L"qymkey.dll", L"raveduz.dll"}) {
    const std::u16string file = Bin(name);
    // Mapped this way no code of the module runs. The handle carries flag bits in its low end, so
    // it is not the plain base address that the handle of a normally loaded module is.
    HMODULE image =
        LoadLibraryExW(ToW(file).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_TRUE(image) << WideStringToUTF8(file);
    VS_FIXEDFILEINFO info{};
    EXPECT_TRUE(ReadModuleFixedVersion(image, info)) << WideStringToUTF8(file);
    EXPECT_EQ(GetModuleVersionText(image), GetFileVersionText(file)) << WideStringToUTF8(file);
    // GetFileVersionText falls back to 0.0.0, so without this line the comparison above would also
    // hold if both ways had failed.
    EXPECT_NE(GetModuleVersionText(image), u"0.0.0") << WideStringToUTF8(file);
    FreeLibrary(image);
  }
  wchar_t self[MAX_PATH];
  ASSERT_TRUE(GetModuleFileNameW(nullptr, self, MAX_PATH));
  // A null module stands for the running program, as it does for GetModuleFileNameW.
  EXPECT_EQ(GetModuleVersionText(nullptr), GetFileVersionText(FromW(self)));
  // GetModuleHandleW adds no reference, so this handle must not be freed, unlike the images loaded
  // above.
  HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  ASSERT_TRUE(GetModuleFileNameW(kernel, self, MAX_PATH));
  EXPECT_EQ(GetModuleVersionText(kernel), GetFileVersionText(FromW(self)));
}

TEST(SystemInfo, LongPathsAndFolderTrees) {
  TempFolder folder(L"qym-long-folder-name-");
  const std::wstring inner = folder.Path() + L"\\a rather long sub folder name";
  ASSERT_TRUE(CreateDirectoryW(inner.c_str(), nullptr));
  wchar_t shortPath[MAX_PATH] = {};
  // Short names can be switched off for a volume; the system then returns the long path and there
  // is nothing to expand.
  if (GetShortPathNameW(inner.c_str(), shortPath, MAX_PATH) && std::wstring(shortPath) != inner) {
    EXPECT_EQ(ExpandLongPath(FromW(shortPath)), FromW(inner));
  }
  // A path the system cannot expand comes back as it was.
  EXPECT_EQ(ExpandLongPath(u"Q:\\no\\such\\path"), u"Q:\\no\\such\\path");

  const std::wstring tree = folder.Path() + L"\\tree";
  CreateDirectoryW(tree.c_str(), nullptr);
  CreateDirectoryW((tree + L"\\sub").c_str(), nullptr);
  // The handle is closed at once, because a file held open without sharing could not be deleted
  // with its folder.
  CloseHandle(CreateFileW((tree + L"\\sub\\f.txt").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
  // Here the path ends with a backslash, while TempFolder's destructor passes one without; both
  // forms have to work.
  DeleteFolderTree(FromW(tree + L"\\"));
  EXPECT_EQ(GetFileAttributesW(tree.c_str()), INVALID_FILE_ATTRIBUTES);
  DeleteFolderTree(u"");  // nothing happens
}

TEST(SystemInfo, DrivesOfPaths) {
  EXPECT_TRUE(IsOnProgramDrive(FromW(test::BinDir() + L"some file.qyb")));
  EXPECT_TRUE(IsOnDriveOf(u"c:\\a", u"C:\\b\\c"));
  EXPECT_FALSE(IsOnDriveOf(u"C:\\a", u"D:\\a"));
  // A network path has no drive letter, so server and share together take its place, compared
  // without regard to case. The same server with another share counts as another drive.
  EXPECT_TRUE(IsOnDriveOf(u"\\\\server\\share\\a", u"\\\\SERVER\\Share\\b"));
  EXPECT_FALSE(IsOnDriveOf(u"\\\\server\\share\\a", u"\\\\server\\other\\a"));

  EXPECT_FALSE(IsNonLocalPath(u"C:\\"));
  EXPECT_TRUE(IsNonLocalPath(u"\\\\server\\share\\x"));
  // A path without a drive and root counts as non-local, and so does a bare "C:", which names the
  // current folder of that drive.
  EXPECT_TRUE(IsNonLocalPath(u"relative\\path"));
  EXPECT_TRUE(IsNonLocalPath(u"C:"));
  const DWORD drives = GetLogicalDrives();
  // Bit i of the mask stands for the letter 'A' + i, so the search runs from Z (25) down to D (3)
  // and tests the first free letter. If bit 25 is clear, the path is "Z:\x". With no free letter
  // nothing is checked.
  for (int i = 25; i >= 3; --i) {
    if (drives & (1u << i)) continue;
    const std::u16string unused = std::u16string(1, static_cast<char16_t>(u'A' + i)) + u":\\x";
    EXPECT_FALSE(IsNonLocalPath(unused)) << "a letter that is no drive";
    break;
  }
}

TEST(SystemInfo, PointInControl) {
  TUniForm form(L"TPointTestForm");
  // The button covers 10 to 60 across and 10 to 30 down in the form's client area, which leaves
  // (100, 100) outside it.
  HWND child = CreateWindowExW(0, L"BUTTON", L"b", WS_CHILD | WS_VISIBLE, 10, 10, 50, 20, form.Handle(), nullptr,
                               GetModuleHandleW(nullptr), nullptr);
  EXPECT_TRUE(PointInControl(child, POINT{15, 15}, false));
  EXPECT_FALSE(PointInControl(child, POINT{100, 100}, false));
  // With the last argument true only a disabled control is hit: the same point fails while the
  // button is enabled and succeeds once it is disabled.
  EXPECT_FALSE(PointInControl(child, POINT{15, 15}, true));
  EnableWindow(child, FALSE);
  EXPECT_TRUE(PointInControl(child, POINT{15, 15}, true));
}

// Registry values written for one test and removed afterwards.
class RegistryFixture : public ::testing::Test {
 protected:
  // Creates the key with any missing parents. A null name writes the key's default value. A failed
  // assertion leaves only this function, and the test itself goes on.
  void Set(HKEY root, const wchar_t* key, const wchar_t* name, const std::wstring& value) {
    HKEY h = nullptr;
    ASSERT_EQ(RegCreateKeyExW(root, key, 0, nullptr, 0, KEY_WRITE, nullptr, &h, nullptr), ERROR_SUCCESS);
    // The registry counts bytes and wants the ending zero included: "C:\AHK" has 6 characters, so
    // (6 + 1) * 2 = 14 bytes.
    RegSetValueExW(h, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(h);
  }
  // Removes the key with everything below it when the test ends.
  void Own(HKEY root, const wchar_t* key) { created_.push_back({root, key}); }
  void TearDown() override {
    // Runs after a failed assertion too. The result is ignored, so a key may be registered with
    // Own before it exists, or never be created at all.
    for (auto it = created_.rbegin(); it != created_.rend(); ++it) RegDeleteTreeW(it->first, it->second.c_str());
  }
  std::vector<std::pair<HKEY, std::wstring>> created_;
};

TEST_F(RegistryFixture, OfficeVersions) {
  Own(HKEY_CLASSES_ROOT, L"Word.Application");
  Own(HKEY_CLASSES_ROOT, L"Outlook.Application");
  // These first answers need a machine on which neither program is registered.
  EXPECT_EQ(GetWordVersion(), 0);
  EXPECT_FALSE(IsOutlookInstalled());
  Set(HKEY_CLASSES_ROOT, L"Word.Application\\CurVer", nullptr, L"Word.Application.12");
  Set(HKEY_CLASSES_ROOT, L"Outlook.Application\\CurVer", nullptr, L"Outlook.Application.16");
  // The version is the number that ends the CurVer text, here 12. An ending that is no number
  // gives 0 further down, the same as no Word at all.
  EXPECT_EQ(GetWordVersion(), 12);
  EXPECT_TRUE(IsWordVersionAtLeast(8));
  EXPECT_FALSE(IsWordVersionAtLeast(13));
  EXPECT_EQ(GetOutlookVersion(), 16);
  EXPECT_TRUE(IsOutlookInstalled());
  Set(HKEY_CLASSES_ROOT, L"Word.Application\\CurVer", nullptr, L"Word.Application.x");
  EXPECT_EQ(GetWordVersion(), 0);
}

TEST_F(RegistryFixture, OtherProgramsFiles) {
  Own(HKEY_CURRENT_USER, L"SOFTWARE\\GhostTyperXML");
  Own(HKEY_CURRENT_USER, L"Software\\Nagarsoft");
  Own(HKEY_LOCAL_MACHINE, L"SOFTWARE\\AutoHotkey");
  TempFolder folder(L"qym-registry-");
  const std::wstring first = folder.File(L"first.gtx"), second = folder.File(L"second.gtx");
  // MRU0 names a file that does not exist: it is passed over and the reading goes on to MRU1. Only
  // an absent value, here MRU3, ends it.
  Set(HKEY_CURRENT_USER, L"SOFTWARE\\GhostTyperXML\\MRU", L"MRU0", folder.Path() + L"\\missing.gtx");
  Set(HKEY_CURRENT_USER, L"SOFTWARE\\GhostTyperXML\\MRU", L"MRU1", first);
  Set(HKEY_CURRENT_USER, L"SOFTWARE\\GhostTyperXML\\MRU", L"MRU2", second);
  Set(HKEY_CURRENT_USER, L"SOFTWARE\\GhostTyperXML\\MRU", L"MRU4", second);  // after a gap: not read
  // True gives the first existing file alone, without a separator; false gives them all, each
  // followed by "|", the last one too.
  EXPECT_EQ(GetGhostTyperRecentFiles(true), FromW(first));
  EXPECT_EQ(GetGhostTyperRecentFiles(false), FromW(first + L"|" + second + L"|"));

  EXPECT_EQ(GetDirectAccessDataPath(), u"");
  Set(HKEY_CURRENT_USER, L"Software\\Nagarsoft\\Direct Access", L"Data", L"C:\\DA\\data.da");
  EXPECT_EQ(GetDirectAccessDataPath(), u"C:\\DA\\data.da");

  Set(HKEY_LOCAL_MACHINE, L"SOFTWARE\\AutoHotkey", L"InstallDir", L"C:\\AHK");
  const std::u16string script = GetAutoHotkeyScriptPath();
  // The folder may come from elsewhere than InstallDir, so another path to a script of this name
  // is accepted.
  EXPECT_TRUE(script == u"C:\\AHK\\autohotkey.ahk" || script.find(u"\\autohotkey.ahk") != std::u16string::npos)
      << WideStringToUTF8(script);
}

// Every look-up answers: a value, an empty answer with the system's error,
// or "not available" with nothing else.
template <class Lookup>
void ExpectConsistent(const Lookup& r, const char* what) {
  // Only this direction is checked: an available look-up may still have an empty value, for
  // instance beside an error.
  if (!r.available) {
    EXPECT_TRUE(r.value.empty()) << what;
  }
}

TEST(LanManager, AnswersOrSaysNotAvailable) {
  TWin32LanManager lan;
  const TNetLookup workgroup = lan.WorkgroupName();
  ExpectConsistent(workgroup, "workgroup");
  if (workgroup.available && workgroup.error.empty()) {
    EXPECT_FALSE(workgroup.value.empty());
  }
  // The plain function hands on just the value, so its caller sees an empty text where the look-up
  // would also give the reason.
  EXPECT_EQ(GetWorkgroupName(), workgroup.value);
  ExpectConsistent(lan.DomainControllerName(workgroup.value), "controller");
  ExpectConsistent(lan.UserGroups("", GetCurrentUserName()), "user groups");
  ExpectConsistent(lan.GroupList(""), "groups");
  ExpectConsistent(lan.UserList(""), "users");
  ExpectConsistent(lan.DomainList(), "domains");
  const TNetLookup users = lan.UserList("");
  if (users.available && users.error.empty()) {
    // The account running the test must be in the user list whenever that list could be read.
    EXPECT_NE(users.value.find(GetCurrentUserName()), std::string::npos);
  }
  // The plain calls give text, never an exception.
  (void)GetDomainControllerName();
  (void)GetCurrentUserGroups();
  (void)GetGroupList();
  (void)GetDomainList();
}

TEST(LanManager, MacAddressOrItsFailureText) {
  for (bool dashes : {false, true}) {
    const std::string mac = GetMacAddress(dashes);
    if (mac == "mac not found") continue;
    // Six bytes make 12 digits, and five dashes between them make 17 characters.
    ASSERT_EQ(mac.size(), dashes ? 17u : 12u) << mac;
    for (size_t i = 0; i < mac.size(); ++i) {
      // The dashes stand at 2, 5, 8, 11 and 14, the positions that leave 2 when divided by 3.
      if (dashes && i % 3 == 2) {
        EXPECT_EQ(mac[i], '-');
      } else {
        EXPECT_TRUE(std::isxdigit(static_cast<unsigned char>(mac[i])) && !std::islower(static_cast<unsigned char>(mac[i])));
      }
    }
  }
}

TEST(Directory, LookupsRaiseWhenTheDirectoryCannotAnswer) {
  TWin32DirectoryService directory;
  const TDirectoryLookup dn = directory.CurrentUserDN();
  ExpectConsistent(dn, "dn");
  // Whether a directory answers depends on the machine. The service object reports a failure in
  // its result, while the plain function turns the same failure into an exception.
  if (!dn.available || !dn.error.empty()) {
    EXPECT_THROW(GetCurrentUserDN(), EDirectoryError);
  } else {
    EXPECT_FALSE(GetCurrentUserDN().empty());
  }
  const TDirectoryLookup mail = directory.LdapAttribute(u"mail", u"CN=Nobody,DC=example,DC=com");
  ExpectConsistent(mail, "mail");
  if (!mail.available || !mail.error.empty()) {
    EXPECT_THROW(GetLdapAttribute(u"mail", u"CN=Nobody,DC=example,DC=com"), EDirectoryError);
  }
  // No provider has this name, so the binding fails on a machine with a directory too.
  EXPECT_THROW(BindToDirectoryObject(u"NoSuchNamespace:"), EDirectoryError);
}

}  // namespace
}  // namespace qym
