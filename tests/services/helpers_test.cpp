/*
 * Checks small helpers for text, numbers, dates, checksums, files and system names against fixed
 * values. The plain tests call a function and compare its result, mostly at the edges: empty,
 * unreadable, negative or too large input. The file tests share the HelperFiles fixture, which
 * writes small files into a temporary folder and passes their full names to the helper. Several
 * helpers return the same value for a failure as for a valid empty input, so the tests also pin
 * how the two are told apart, by a flag or an exception.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "base/native_path.h"
#include "base/text_convert.h"
#include "services/file_facts.h"
#include "services/number_text.h"
#include "services/windows_version.h"
#include "services/word_lists.h"
#include "support/temp_folder.h"

namespace qym {
namespace {

namespace fs = std::filesystem;

TEST(Helpers, SplitTextStoresThePiecesFromTheEnd) {
  TWordsArW words{u"old"};
  // Empty pieces are neither stored nor counted, and the old content of the list is replaced.
  EXPECT_EQ(SplitTextW(u"a|b||c", words, u"|"), 3);
  EXPECT_EQ(words, (TWordsArW{u"c", u"b", u"a"}));
  EXPECT_EQ(SplitTextW(u"", words, u"|"), 0);
  EXPECT_TRUE(words.empty());
  // Each character of the last argument is a separator of its own.
  EXPECT_EQ(SplitTextW(u"|x,y|", words, u"|,"), 2);
  EXPECT_EQ(words, (TWordsArW{u"y", u"x"}));
  TWordsAr bytes;
  EXPECT_EQ(SplitText("one two", bytes, " "), 2);
  EXPECT_EQ(bytes, (TWordsAr{"two", "one"}));
}

TEST(Helpers, VersionToNumber) {
  struct Case {
    int width;
    std::u16string text;
    int number;
  };
  // The width is the number of decimal digits for each part: with 3, "6.0.158" is 6 * 1000000 + 0
  // * 1000 + 158; with 2, "1.2.3" is 1 * 10000 + 2 * 100 + 3. Missing parts are not filled up, so
  // "6.0" gives 6000. A number too large for an int gives 0, as does text without a number.
  const Case cases[] = {{3, u"6.0.158", 6000158}, {3, u"7.0.6", 7000006}, {3, u"1.1.17", 1001017},
                        {3, u"6.0", 6000},        {3, u"6.0.155", 6000155}, {3, u"abc", 0},
                        {3, u"", 0},              {2, u"1.2.3", 10203},    {3, u"4.0.21", 4000021},
                        {3, u"99.999.999.999", 0}};
  for (const Case& c : cases) EXPECT_EQ(VersionToNumber(c.width, c.text), c.number) << WideStringToUTF8(c.text);
}

TEST(Helpers, StrToFloatAnySepReadsBothSeparators) {
  for (char16_t current : {u'.', u','}) {
    EXPECT_DOUBLE_EQ(StrToFloatAnySep(u"1.5", current), 1.5);
    EXPECT_DOUBLE_EQ(StrToFloatAnySep(u"1,5", current), 1.5);
    EXPECT_DOUBLE_EQ(StrToFloatAnySep(u" -2,25 ", current), -2.25);
    EXPECT_DOUBLE_EQ(StrToFloatAnySep(u"3e2", current), 300.0);
    EXPECT_DOUBLE_EQ(StrToFloatAnySep(u"abc", current), 0.0);
    // Two separators make the text unreadable, which gives 0 like any other bad input.
    EXPECT_DOUBLE_EQ(StrToFloatAnySep(u"1.2.3", current), 0.0);
    EXPECT_DOUBLE_EQ(StrToFloatAnySep(u"", current), 0.0);
  }
  // The separator the user has stays as it was.
  const char16_t before = CurrentDecimalSeparator();
  EXPECT_DOUBLE_EQ(StrToFloatAnySep(u"0,5"), 0.5);
  EXPECT_EQ(CurrentDecimalSeparator(), before);
}

TEST(Helpers, PercentOf) {
  EXPECT_EQ(PercentOf(150, 100), 100);
  EXPECT_EQ(PercentOf(-5, 100), 0);
  EXPECT_EQ(PercentOf(1, 3), 33);
  EXPECT_EQ(PercentOf(50, 200), 25);
  // The quotient of -50 percent is raised to 0, as results are held between 0 and 100.
  EXPECT_EQ(PercentOf(5, -10), 0);
  // A zero base gives 0 instead of failing.
  EXPECT_EQ(PercentOf(5, 0), 0);
  // Both values are beyond 32 bits, so the calculation must stay in 64.
  EXPECT_EQ(PercentOf(int64_t{1} << 40, int64_t{1} << 41), 50);
}

TEST(Helpers, MakeValidFileNameAndEscapeSpaces) {
  // Colon and bar become "-", both slashes become "_"; quotes, "?" and "*" are dropped.
  EXPECT_EQ(MakeValidFileName(u"a:b/c\\d|e"), u"a-b_c_d-e");
  EXPECT_EQ(MakeValidFileName(u"\"what?\"*"), u"what");
  EXPECT_EQ(EscapeSpaces("a b  c"), "a%20b%20%20c");
}

TEST(Helpers, EncodeDateCountsFrom30December1899) {
  EXPECT_EQ(EncodeDate(1899, 12, 30), 0.0);
  EXPECT_EQ(EncodeDate(1900, 1, 1), 2.0);
  EXPECT_EQ(EncodeDate(2000, 2, 29), 36585.0);
  EXPECT_EQ(EncodeDate(2026, 12, 12), 46368.0);
}

TEST(Helpers, Crc32) {
  EXPECT_EQ(Crc32("abc"), 0x352441C2u);
  EXPECT_EQ(Crc32(""), 0u);
  EXPECT_EQ(Crc32("123456789"), 0xCBF43926u);
  // In pieces as in one.
  EXPECT_EQ(Crc32("6789", Crc32("12345")), 0xCBF43926u);
}

// GoogleTest builds a new fixture for each test, so no test sees the files of another.
class HelperFiles : public testing::Test {
 protected:
  std::u16string Name(const char* file) const { return dir_.File(UTF8ToWideString(file)); }
  void Write(const char* file, const std::string& bytes) const { dir_.Write(file, bytes); }
  testing_support::TempFolder dir_;
};

TEST_F(HelperFiles, CrcOfFiles) {
  Write("abc.txt", "abc");
  Write("empty.txt", "");
  // Starts as true so that a success has to clear it. Both an empty and a missing file give 0, and
  // only this flag tells them apart.
  bool failed = true;
  EXPECT_EQ(GetFileCrc32(Name("abc.txt"), failed), 0x352441C2u);
  EXPECT_FALSE(failed);
  EXPECT_EQ(GetFileCrc32(Name("empty.txt"), failed), 0u);
  EXPECT_FALSE(failed);
  EXPECT_EQ(GetFileCrc32(Name("missing.txt"), failed), 0u);
  EXPECT_TRUE(failed);
}

TEST_F(HelperFiles, SizesOfFiles) {
  Write("empty.txt", "");
  Write("five.txt", "12345");
  EXPECT_EQ(GetWideFileSize(Name("missing.txt")), 0u);
  EXPECT_EQ(GetWideFileSize(Name("empty.txt")), 0u);
  EXPECT_EQ(GetWideFileSize(Name("five.txt")), 5u);
  // A folder has size 0, like a missing or empty file.
  EXPECT_EQ(GetWideFileSize(WidePath(dir_.Native())), 0u);
}

TEST_F(HelperFiles, ZipFilesBeginWithPK) {
  Write("a.zip", "PK\x03\x04rest");
  Write("b.txt", "P\nK");
  Write("c.txt", "");
  EXPECT_TRUE(IsZipFile(Name("a.zip")));
  EXPECT_FALSE(IsZipFile(Name("b.txt")));
  EXPECT_FALSE(IsZipFile(Name("c.txt")));
  // A file that cannot be opened throws instead of counting as no zip.
  EXPECT_THROW(IsZipFile(Name("missing.zip")), EInOutError);
}

TEST_F(HelperFiles, WriteTextFileAddsALineBreak) {
  WriteTextFile("data", Name("out.txt"));
  // The second write replaces the first. The file is read back in binary so that CR LF arrives
  // unchanged.
  WriteTextFile("new", Name("out.txt"));
  std::ifstream in(dir_ / "out.txt", std::ios::binary);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}), "new\r\n");
  EXPECT_THROW(WriteTextFile("x", Name("no") + u"\\such\\out.txt"), EInOutError);
}

TEST_F(HelperFiles, FileDatesAreLocalDatesWithoutTime) {
  Write("dated.txt", "x");
  const TDateTime now = Now();
  for (int kind : {0, 1}) {
    const TDateTime date = GetFileDate(Name("dated.txt"), kind);
    EXPECT_EQ(date, std::floor(date));
    // One day of tolerance, in case midnight passes between writing the file and reading the
    // clock.
    EXPECT_LE(std::fabs(date - std::floor(now)), 1.0);
  }
  // A missing file or another kind gives the current date and time.
  EXPECT_GE(GetFileDate(Name("missing.txt"), 1), now);
  // The time of day is kept here; a bare date would fall below now.
  EXPECT_GE(GetFileDate(Name("dated.txt"), 2), now);
}

// Every system up to Windows 11 and its servers has its name; the build
// tells Windows 11 from 10, which both report 10.0.
TEST(Helpers, WindowsVersionNames) {
  struct Row {
    unsigned platform, major, minor, build;
    bool workstation;
    const char* name;
  };
  // The workstation flag separates systems with equal numbers, such as Vista and Server 2008, and
  // the build separates the servers that all report 10.0. Unlisted combinations give "Unknown".
  const Row rows[] = {
      {1, 4, 10, 1998, true, "Windows 98"},          {2, 4, 0, 1381, true, "Windows NT 4.0"},
      {2, 5, 1, 2600, true, "Windows XP or .NET server"}, {2, 6, 0, 6002, true, "Windows Vista"},
      {2, 6, 0, 6002, false, "Windows Server 2008"}, {2, 6, 1, 7601, true, "Windows 7"},
      {2, 6, 1, 7601, false, "Windows Server 2008 R2"}, {2, 6, 2, 9200, true, "Windows 8"},
      {2, 6, 3, 9600, true, "Windows 8.1"},          {2, 6, 3, 9600, false, "Windows Server 2012 R2"},
      {2, 10, 0, 19045, true, "Windows 10"},         {2, 10, 0, 22000, true, "Windows 11"},
      {2, 10, 0, 26100, true, "Windows 11"},         {2, 10, 0, 14393, false, "Windows Server 2016"},
      {2, 10, 0, 17763, false, "Windows Server 2019"}, {2, 10, 0, 20348, false, "Windows Server 2022"},
      {2, 6, 4, 9800, true, "Unknown"},              {3, 10, 0, 1, true, "Unknown"},
  };
  for (const Row& r : rows)
    EXPECT_EQ(WindowsVersionName(r.platform, r.major, r.minor, r.build, r.workstation), r.name)
        << r.major << "." << r.minor << "." << r.build;
}

}  // namespace
}  // namespace qym
