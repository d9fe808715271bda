// The Win32 side of the text, file, list and stream layer, run under Wine.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <windows.h>

#include "base/base_errors.h"
#include "base/char_class.h"
#include "base/date_time.h"
#include "base/file_system.h"
#include "base/streams.h"
#include "base/string_list.h"
#include "base/sys_error.h"
#include "base/text_convert.h"
#include "base/wide_case.h"
#include "base/win32/com_class.h"
#include "base/win32/keyboard_code_page.h"
#include "base/win32/system_library.h"
#include "support/temp_folder.h"

namespace qym {
namespace {

using testing_support::TempFolder;

TEST(BaseWin32, SystemErrorTexts) {
  const std::u16string text = WideSysErrorMessage(ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(text.empty());
  EXPECT_EQ(text.find(u"Unspecified"), std::u16string::npos);
  EXPECT_NE(text.back(), u'\n');
  EXPECT_EQ(WideLibraryErrorMessage(u"lib", nullptr, 0x7FFFFF01), u"Unspecified error (2147483393) from lib.");
  SetLastError(ERROR_ACCESS_DENIED);
  EXPECT_THROW(CheckWin32Result(0), EOSError);
  EXPECT_EQ(CheckWin32Result(5), 5);
}

// The local wall clock from the system's time zone reads as the C
// library's, once that takes the system's zone too (a TZ variable, which
// Wine hands on from Linux, would have it read the variable): every field,
// for moments across years, leap days, the turns of the year and both
// halves of a year.
TEST(BaseWin32, LocalTimeIsTheCLibrarysFromTheSystemsZone) {
  const char* given = std::getenv("TZ");
  struct TRestore {
    std::string kept;
    ~TRestore() {
      _putenv_s("TZ", kept.c_str());
      _tzset();
    }
  } restore{given ? given : ""};
  _putenv_s("TZ", "");
  _tzset();
  for (const std::time_t t : {std::time_t(0), std::time_t(86399), std::time_t(951782400) /* 2000-02-29 */,
                              std::time_t(1709208000) /* 2024-02-29 12:00 */, std::time_t(1719835200) /* 2024-07-01 */,
                              std::time_t(1735689599) /* 2024-12-31 23:59:59 */, std::time_t(1798761600),
                              std::time(nullptr)}) {
    SCOPED_TRACE(static_cast<long long>(t));
    std::tm ours{}, library{};
    ASSERT_TRUE(LocalTimeOf(t, ours));
    ASSERT_EQ(localtime_s(&library, &t), 0);
    EXPECT_EQ(ours.tm_year, library.tm_year);
    EXPECT_EQ(ours.tm_mon, library.tm_mon);
    EXPECT_EQ(ours.tm_mday, library.tm_mday);
    EXPECT_EQ(ours.tm_hour, library.tm_hour);
    EXPECT_EQ(ours.tm_min, library.tm_min);
    EXPECT_EQ(ours.tm_sec, library.tm_sec);
    EXPECT_EQ(ours.tm_wday, library.tm_wday);
    EXPECT_EQ(ours.tm_yday, library.tm_yday);
    EXPECT_EQ(ours.tm_isdst, library.tm_isdst);
  }
  std::tm tm{};
  EXPECT_FALSE(LocalTimeOf(std::time_t(-1), tm));
}

TEST(BaseWin32, CodePagesThroughTheSystem) {
  EXPECT_EQ(StringToWideStringEx("\x80\xC4", 1252), u"\u20AC\u00C4");
  EXPECT_EQ(WideStringToStringEx(u"\u20AC\u00C4", 1252), "\x80\xC4");
  EXPECT_EQ(StringToWideStringEx("\xC3\xA9", 65001), u"\u00E9");
  EXPECT_EQ(WideStringToStringEx(u"A+B", 65000), "A+-B");
  EXPECT_EQ(StringToWideStringEx("x", 4711), u"");
}

TEST(BaseWin32, KeyboardCodePage) {
  EXPECT_EQ(LCIDToCodePage(MAKELCID(0x0409, SORT_DEFAULT)), 1252u);
  EXPECT_EQ(LCIDToCodePage(MAKELCID(0x0419, SORT_DEFAULT)), 1251u);
  EXPECT_EQ(KeyboardCharToWide(u'A'), L'A');
  EXPECT_EQ(KeyboardCharToWide(0x20AC), L'\x20AC');
}

TEST(BaseWin32, ClassesAndComparisonFromTheSystem) {
  EXPECT_TRUE(IsWideCharSpace(u' '));
  EXPECT_TRUE(IsWideCharSpace(0x3000));
  EXPECT_TRUE(IsWideCharPunct(u','));
  EXPECT_FALSE(IsWideCharPunct(u'a'));
  EXPECT_EQ(WideCompareText(u"\u00C4rger", u"\u00E4RGER"), 0);
  EXPECT_LT(WideCompareText(u"a", u"B"), 0);
  EXPECT_NE(WideCompareStr(u"a", u"A"), 0);
}

// Our upper and lower case of every UTF-16 code unit is the system's, so
// the native build (which cannot ask the system) cases text as Windows does.
TEST(BaseWin32, CaseMappingIsTheSystemsForEveryCodeUnit) {
  int differences = 0;
  for (unsigned c = 0; c < 0x10000; ++c) {
    wchar_t up = wchar_t(c), low = wchar_t(c);
    CharUpperBuffW(&up, 1);
    CharLowerBuffW(&low, 1);
    if (WideCharUpper(char16_t(c)) != char16_t(up) || WideCharLower(char16_t(c)) != char16_t(low)) {
      if (++differences <= 10)
        ADD_FAILURE() << std::hex << "U+" << c << ": ours " << unsigned(WideCharUpper(char16_t(c))) << "/"
                      << unsigned(WideCharLower(char16_t(c))) << ", the system's " << unsigned(up) << "/"
                      << unsigned(low);
    }
  }
  EXPECT_EQ(differences, 0);
}

// A library no part of the program uses: it is mapped only by the first
// look-up of one of its functions, and what is found is the library's own.
TEST(BaseWin32, SystemLibraryIsLoadedAtItsFirstFunction) {
  ASSERT_EQ(GetModuleHandleW(L"sfc.dll"), nullptr) << "sfc.dll is mapped before the test";
  TSystemLibrary library(L"sfc.dll");
  EXPECT_EQ(GetModuleHandleW(L"sfc.dll"), nullptr) << "made without a call, the library is mapped already";
  using TIsFileProtected = BOOL(WINAPI*)(HANDLE, LPCWSTR);
  const TIsFileProtected found = library.Function<TIsFileProtected>("SfcIsFileProtected");
  HMODULE mapped = GetModuleHandleW(L"sfc.dll");
  ASSERT_NE(mapped, nullptr);
  EXPECT_EQ(library.Module(), mapped);
  EXPECT_EQ(reinterpret_cast<void*>(found), reinterpret_cast<void*>(GetProcAddress(mapped, "SfcIsFileProtected")));
}

// A library or a function that is missing is an error naming it, at every
// call, never a null address.
TEST(BaseWin32, MissingSystemLibraryOrFunctionIsAnErrorNamingIt) {
  struct Case {
    const wchar_t* file;
    const char* function;
    std::string expected;
  } cases[] = {
      {L"qym-no-such-library.dll", "Anything", "the system library qym-no-such-library.dll could not be loaded: "},
      {L"sfc.dll", "QymNoSuchFunction", "the system library sfc.dll has no function QymNoSuchFunction"},
  };
  for (const Case& c : cases) {
    TSystemLibrary library(c.file);
    for (int attempt = 0; attempt < 2; ++attempt) {
      try {
        library.Function<FARPROC>(c.function);
        ADD_FAILURE() << "no error for " << c.function << ", attempt " << attempt;
      } catch (const ESystemLibraryMissing& e) {
        EXPECT_EQ(std::string(e.what()).substr(0, c.expected.size()), c.expected) << e.what();
      }
    }
  }
  // The system's reason follows the missing library's name.
  TSystemLibrary missing(L"qym-no-such-library.dll");
  EXPECT_EQ(missing.Module(), nullptr);
  try {
    missing.Function<FARPROC>("Anything");
  } catch (const ESystemLibraryMissing& e) {
    const std::string text = e.what();
    EXPECT_GT(text.size(), std::string("the system library qym-no-such-library.dll could not be loaded: ").size() + 3)
        << text;
  }
}

TEST(BaseWin32, NoComClassUnderABogusId) {
  const CLSID bogus = {0x12345678, 0x1234, 0x1234, {1, 2, 3, 4, 5, 6, 7, 8}};
  EXPECT_FALSE(IsCOMClassInstalled(bogus));
}

class BaseWin32Files : public ::testing::Test {
 protected:
  TempFolder temp_;
};

TEST_F(BaseWin32Files, FoldersFilesAndFinding) {
  const auto dir = temp_.File(u"\u00C4b\\sub\\");
  EXPECT_TRUE(WideForceDirectories(dir));
  EXPECT_TRUE(WideDirectoryExists(dir));
  EXPECT_FALSE(WideFileExists(temp_.File(u"\u00C4b")));
  const auto file = dir + u"x.qyb";
  { TUniFileStream(file, fmCreate).WriteBuffer("abc", 3); }
  EXPECT_TRUE(WideFileExists(file));
  EXPECT_EQ(WideFileSize(file), 3);
  EXPECT_GT(WideFileWriteTime(file), 0);
  EXPECT_EQ(WideFileGetAttr(file) & faDirectory, 0);
  const auto found = WideFindFiles(dir + u"*.QYB");
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].name, u"x.qyb");
  EXPECT_TRUE(WideRenameFile(file, dir + u"y.qyb"));
  EXPECT_TRUE(WideDeleteFile(dir + u"y.qyb"));
  EXPECT_FALSE(WideFileExists(dir + u"y.qyb"));
  EXPECT_FALSE(WideExpandFileName(u"rel\\a.txt").empty());
  EXPECT_EQ(WideExpandFileName(dir + u"..\\z"), temp_.File(u"\u00C4b\\z"));
}

TEST_F(BaseWin32Files, SharingAndErrorTexts) {
  const auto name = temp_.File(u"held.txt");
  TUniFileStream holder(name, fmCreate);
  try {
    TUniFileStream second(name, fmOpenRead | fmShareDenyWrite);
    FAIL() << "no error";
  } catch (const EFOpenError& e) {
    EXPECT_EQ(std::string(e.what()).rfind("Cannot open file \"", 0), 0u);
    EXPECT_EQ(std::string(e.what()).find("Unspecified"), std::string::npos) << e.what();
  }
  EXPECT_THROW(TUniFileStream(name, fmCreate), EFCreateError);
}

std::string FileBytes(const std::u16string& name) {
  TUniMemoryStream bytes;
  bytes.LoadFromFile(name);
  return std::string(bytes.View());
}

void WriteFlushed(const std::u16string& name, std::string_view bytes) {
  TUniFileStream out(name, fmCreate);
  out.WriteBuffer(bytes.data(), int64_t(bytes.size()));
  out.FlushToDisk();
}

// The replace of a save goes through ReplaceFileW: the old content becomes
// the backup, the new one takes the name, and nothing else is left.
TEST_F(BaseWin32Files, AtomicReplaceKeepsTheOldContentAsBackup) {
  const auto file = temp_.File(u"Phr\u00E4ses \u4E2D.qyb");
  const auto tmp = file + u".tmp";
  const auto bak = file + u".bak";
  WriteFlushed(file, "first");
  WriteFlushed(bak, "an earlier backup");
  WriteFlushed(tmp, "second");
  ASSERT_TRUE(WideReplaceFile(file, tmp, bak)) << LastOSError();
  EXPECT_EQ(FileBytes(file), "second");
  EXPECT_EQ(FileBytes(bak), "first");
  EXPECT_FALSE(WideFileExists(tmp));
  // Once more: the backup follows.
  WriteFlushed(tmp, "third");
  ASSERT_TRUE(WideReplaceFile(file, tmp, bak)) << LastOSError();
  EXPECT_EQ(FileBytes(file), "third");
  EXPECT_EQ(FileBytes(bak), "second");
  EXPECT_EQ(WideFindFiles(temp_.File(u"*")).size(), 2u);
}

// A file another program holds open without letting it be replaced stays as
// it was, and so does the replacement, which the caller keeps.
TEST_F(BaseWin32Files, AReplaceRefusedByAnotherHandleLeavesBothFiles) {
  const auto file = temp_.File(u"held.qyb");
  const auto tmp = file + u".tmp";
  WriteFlushed(file, "old");
  WriteFlushed(tmp, "new");
  const HANDLE holder = CreateFileW(reinterpret_cast<const wchar_t*>(file.c_str()), GENERIC_READ, FILE_SHARE_READ,
                                    nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(WideReplaceFile(file, tmp, file + u".bak"));
  EXPECT_NE(LastOSError(), 0);
  CloseHandle(holder);
  EXPECT_EQ(FileBytes(file), "old");
  EXPECT_EQ(FileBytes(tmp), "new");
  // Free again, the replace goes through.
  EXPECT_TRUE(WideReplaceFile(file, tmp, file + u".bak")) << LastOSError();
  EXPECT_EQ(FileBytes(file), "new");
  EXPECT_EQ(FileBytes(file + u".bak"), "old");
}

TEST_F(BaseWin32Files, AReplaceOfAMissingFileMovesTheReplacementIn) {
  const auto file = temp_.File(u"new.qyb");
  WriteFlushed(file + u".tmp", "content");
  ASSERT_TRUE(WideReplaceFile(file, file + u".tmp", file + u".bak")) << LastOSError();
  EXPECT_EQ(FileBytes(file), "content");
  EXPECT_FALSE(WideFileExists(file + u".tmp"));
  EXPECT_FALSE(WideFileExists(file + u".bak"));
}

TEST_F(BaseWin32Files, ListFileRoundTrip) {
  const auto name = temp_.File(u"\u65E5\u672C.txt");
  TUniStringList list;
  list.Add(u"\u00C4b");
  list.Add(u"\U0001F600");
  list.SaveToFile(name);
  TUniMemoryStream bytes;
  bytes.LoadFromFile(name);
  EXPECT_EQ(bytes.View(), std::string("\xFF\xFE\xC4\0b\0\r\0\n\0\x3D\xD8\x00\xDE\r\0\n\0", 18));
  TUniStringList back;
  back.LoadFromFile(name);
  ASSERT_EQ(back.Count(), 2);
  EXPECT_EQ(back[0], u"\u00C4b");
  EXPECT_EQ(back[1], u"\U0001F600");
}

}  // namespace
}  // namespace qym
