// Archives the program did not make, put together byte by byte: entries
// without a name or with the name of another, a directory in another order
// than the entries behind a program, names in the forms other tools write
// them, and an AES entry that lacks its encryption flag. Where unzip is
// installed, what we extract is what it extracts.
#include <gtest/gtest.h>

#include <map>

#include "archive_test_util.h"
#include "base/native_path.h"
#include "support/temp_folder.h"
#include "hand_made_archive.h"
#include "zip/aes_crypto_transform.h"

namespace qym::zip {
namespace {

using namespace testing_util;
using testing_support::TempFolder;

std::string Str(const std::vector<uint8_t>& v) { return {v.begin(), v.end()}; }

// What unzip makes of the archive: the files it extracts, by their path
// ("/" separated), with their content. Unzip may warn (exit codes 1 and 2)
// about what it passes over.
std::map<std::string, std::string> UnzipExtracts(const fs::path& archive, const fs::path& into) {
  const int code = ExitCode(RunCommand("LC_ALL=C.UTF-8 unzip -o -qq -d " + Quoted(into) + " " + Quoted(archive)));
  EXPECT_TRUE(code >= 0 && code <= 2) << "unzip exit code " << code;
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(into))
    if (e.is_regular_file()) files[fs::relative(e.path(), into).string()] = Str(ReadFileBytes(e.path()));
  return files;
}

class ForeignArchive : public testing::Test {
 protected:
  // Opens `bytes` from a file, as an archive a user hands the program.
  void Open(const std::vector<uint8_t>& bytes) {
    WriteFileBytes(folder_.Native() / "in.zip", bytes);
    zip_.FileName = WidePath(folder_.Native() / "in.zip");
    zip_.OpenArchive();
  }
  // Every file unzip extracts, we extract by its name with the same content.
  void ExtractLikeUnzip() {
    if (!HaveTool("unzip")) GTEST_SKIP() << "unzip (Debian package unzip) is not installed; its part skipped";
    const auto files = UnzipExtracts(folder_.Native() / "in.zip", folder_.Native() / "unzip");
    EXPECT_FALSE(files.empty());
    for (const auto& [path, content] : files) EXPECT_EQ(zip_.ExtractToString(UTF8ToWideString(path)), content) << path;
  }

  TempFolder folder_;
  TZipArchive zip_;
};

TEST_F(ForeignArchive, NamelessAndDoubledEntriesKeepTheArchiveOpen) {
  HandArchive a;
  a.entries = {{"", "nameless"}, {"a.txt", "first a"}, {"a.txt", "second a"}, {"b.txt", "bee"}};
  Open(a.Bytes());
  ASSERT_EQ(zip_.FileCount(), 4);
  EXPECT_EQ(zip_.Entry(0).Name, u"");
  // A name shared by two entries finds the later one, as extracting every
  // entry leaves it; a nameless entry is found by no name.
  EXPECT_EQ(zip_.ExtractToString(u"a.txt"), "second a");
  EXPECT_EQ(zip_.ExtractToString(u"B.TXT"), "bee");
  EXPECT_EQ(ZipErrorCode([&] { zip_.ExtractToString(u""); }), 15);
  // An update keeps all four entries.
  BytesStream more(Bytes("more"));
  zip_.AddFromStream(u"c.txt", more);
  EXPECT_EQ(zip_.FileCount(), 5);
  zip_.CloseArchive();
  zip_.OpenArchive();
  EXPECT_EQ(zip_.FileCount(), 5);
  EXPECT_EQ(zip_.ExtractToString(u"a.txt"), "second a");
  EXPECT_EQ(zip_.ExtractToString(u"c.txt"), "more");
  ExtractLikeUnzip();
}

struct OrderCase {
  const char* name;
  size_t stub;
  bool offsetsCountStub;
};

void PrintTo(const OrderCase& c, std::ostream* os) { *os << c.name; }

class DirectoryOutOfOrder : public ForeignArchive, public testing::WithParamInterface<OrderCase> {};

TEST_P(DirectoryOutOfOrder, IsReadAsUnzipReadsIt) {
  HandArchive a;
  a.entries = {{"one.txt", std::string(300, '1')}, {"two.txt", "second entry"}, {"three.txt", std::string(40, '3')}};
  a.centralOrder = {2, 0, 1};
  a.stub = std::string(GetParam().stub, '\x90');
  if (!a.stub.empty()) a.stub.replace(0, 2, "MZ");
  a.offsetsCountStub = GetParam().offsetsCountStub;
  Open(a.Bytes());
  EXPECT_EQ(zip_.StubSize(), static_cast<int64_t>(GetParam().stub));
  ASSERT_EQ(zip_.FileCount(), 3);
  for (const HandEntry& e : a.entries) EXPECT_EQ(zip_.ExtractToString(UTF8ToWideString(e.name)), e.content) << e.name;
  ExtractLikeUnzip();
}

INSTANTIATE_TEST_SUITE_P(Archives, DirectoryOutOfOrder,
                         testing::Values(OrderCase{"WithoutStub", 0, true},
                                         OrderCase{"BehindAStubCounted", 3000, true},
                                         OrderCase{"BehindAStubNotCounted", 3000, false},
                                         OrderCase{"BehindAShortStubNotCounted", 20, false}),
                         [](const testing::TestParamInfo<OrderCase>& i) { return std::string(i.param.name); });

// An entry marked as AES (method 99 and the AES block) whose encryption
// flag is clear cannot be read, and no password opens it.
TEST(ForeignArchiveBytes, AnAesEntryWithoutItsEncryptionFlagFails) {
  for (const int mode : {0, 1}) {
    TMemoryStream target;
    {
      TZipArchive zip;
      zip.SetCompressionMode(mode);
      zip.OpenArchiveStream(target, true);
      zip.SetPassword("Secret");
      zip.EncryptionMethod = TZACryptoAlgorithm::caAES_128;
      BytesStream content(SampleText(50));
      zip.AddFromStream(u"doc.txt", content);
      zip.CloseArchive();
    }
    std::vector<uint8_t> bytes = StreamBytes(target);
    // Clear bit 0 of the flags in the local and the central header.
    bytes[6] &= 0xFE;
    const size_t end = bytes.size() - 22;
    const size_t directory = LoadLE32(&bytes[end + 16]);
    bytes[directory + 8] &= 0xFE;
    BytesStream stream(bytes);
    TZipArchive zip;
    zip.OpenArchiveStream(stream, false);
    zip.SetPassword("Secret");
    EXPECT_EQ(ZipErrorCode([&] { zip.ExtractToString(u"doc.txt"); }), 8) << mode;
    EXPECT_FALSE(zip.IsFilePasswordValid(u"doc.txt", "Secret")) << mode;
  }
}

struct NameCase {
  const char* name;
  HandEntry entry;
  std::u16string expected;
};

void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }

class NameForms : public testing::TestWithParam<NameCase> {};

// Names come from the UTF-8 flag, the program's Unicode block and Info-ZIP's
// Unicode path field, before the OEM code page is tried; an update keeps
// the name bytes and the flags of the entries it does not touch.
TEST_P(NameForms, AreReadAndKeptByAnUpdate) {
  HandArchive a;
  a.entries = {GetParam().entry};
  a.entries[0].content = "content";
  const std::vector<uint8_t> original = a.Bytes();
  BytesStream stream(original);
  TZipArchive zip;
  zip.OpenArchiveStream(stream, false);
  ASSERT_EQ(zip.FileCount(), 1);
  EXPECT_EQ(zip.Entry(0).Name, GetParam().expected);
  EXPECT_EQ(zip.ExtractToString(GetParam().expected), "content");
  BytesStream more(Bytes("more"));
  zip.AddFromStream(u"added.txt", more);
  zip.CloseArchive();
  // The first central header of the updated archive: flags, name and extra
  // bytes as they came.
  const std::vector<uint8_t> updated = stream.Bytes();
  const size_t end = updated.size() - 22;
  const size_t directory = LoadLE32(&updated[end + 16]);
  const size_t originalDirectory = LoadLE32(&original[original.size() - 22 + 16]);
  const size_t length = 46 + GetParam().entry.name.size() + GetParam().entry.extra.size();
  EXPECT_EQ(std::vector<uint8_t>(updated.begin() + directory + 8, updated.begin() + directory + 10),
            std::vector<uint8_t>(original.begin() + originalDirectory + 8, original.begin() + originalDirectory + 10));
  EXPECT_EQ(std::vector<uint8_t>(updated.begin() + directory + 46, updated.begin() + directory + length),
            std::vector<uint8_t>(original.begin() + originalDirectory + 46, original.begin() + originalDirectory + length));
  zip.OpenArchiveStream(stream, false);
  EXPECT_EQ(zip.Entry(0).Name, GetParam().expected);
}

const std::string kUtf8Aerger = "\xc3\x84rger \xe2\x82\xac.txt";  // "Ärger €.txt"
const std::string kUtf8AlphaBeta = "\xce\xb1\xce\xb2.txt";         // "αβ.txt"

std::vector<uint8_t> OurNameBlock(std::u16string_view name) {
  std::vector<uint8_t> data;
  Append(data, "NUCX");
  Put32(data, static_cast<uint32_t>(name.size()));
  for (char16_t c : name) Put16(data, c);
  return ExtraField(0x554E, data);
}

INSTANTIATE_TEST_SUITE_P(
    Names, NameForms,
    testing::Values(
        NameCase{"Utf8Flag", {kUtf8Aerger, "", 0x0800}, u"\u00c4rger \u20ac.txt"},
        NameCase{"OemCodePage", HandEntry("\x8Erger.txt"), u"\u00c4rger.txt"},
        NameCase{"UnicodePathField", {"??.txt", "", 0, UnicodePathField("??.txt", kUtf8AlphaBeta)},
                 u"\u03b1\u03b2.txt"},
        // A field made for another name is stale: the code page decides.
        NameCase{"StaleUnicodePathField", {"x?.txt", "", 0, UnicodePathField("??.txt", kUtf8AlphaBeta)},
                 u"x?.txt"},
        NameCase{"OurNameBlock", {"??.txt", "", 0, OurNameBlock(u"\u65e5\u672c.txt")}, u"\u65e5\u672c.txt"},
        // A Unix tool writes the bytes of its UTF-8 locale without a flag.
        NameCase{"UnixUtf8WithoutFlag", {kUtf8AlphaBeta, "", 0, {}, 0x031E}, u"\u03b1\u03b2.txt"},
        NameCase{"UnixBytesThatAreNoUtf8", {"\x8Erger.txt", "", 0, {}, 0x031E}, u"\u00c4rger.txt"}),
    [](const testing::TestParamInfo<NameCase>& i) { return std::string(i.param.name); });

// A name we write that is not ASCII is UTF-8 with the flag set, and keeps
// the program's Unicode block beside it; an ASCII name stays as it was.
TEST(ForeignArchiveBytes, OurNonAsciiNamesCarryTheUtf8Flag) {
  TMemoryStream target;
  TZipArchive zip;
  zip.OpenArchiveStream(target, true);
  zip.BeginUpdate();
  BytesStream a(Bytes("a")), b(Bytes("b"));
  zip.AddFromStream(u"\u00c4rger \u20ac.txt", a);
  zip.AddFromStream(u"phrases.qyb", b);
  zip.EndUpdate();
  zip.CloseArchive();
  const std::vector<uint8_t> bytes = StreamBytes(target);
  // Local header of the first entry.
  EXPECT_EQ(LoadLE16(&bytes[6]) & 0x0800, 0x0800);
  EXPECT_EQ(Str(std::vector<uint8_t>(bytes.begin() + 30, bytes.begin() + 30 + LoadLE16(&bytes[26]))), kUtf8Aerger);
  // Central headers: the flag, the bytes and the Unicode block; none for
  // the ASCII name.
  size_t at = LoadLE32(&bytes[bytes.size() - 22 + 16]);
  EXPECT_EQ(LoadLE16(&bytes[at + 8]) & 0x0800, 0x0800);
  const size_t nameLength = LoadLE16(&bytes[at + 28]);
  EXPECT_EQ(Str(std::vector<uint8_t>(bytes.begin() + at + 46, bytes.begin() + at + 46 + nameLength)), kUtf8Aerger);
  EXPECT_EQ(LoadLE16(&bytes[at + 46 + nameLength]), 0x554E);
  at += 46 + nameLength + LoadLE16(&bytes[at + 30]);
  EXPECT_EQ(LoadLE16(&bytes[at + 8]) & 0x0800, 0);
  EXPECT_EQ(Str(std::vector<uint8_t>(bytes.begin() + at + 46, bytes.begin() + at + 46 + 11)), "phrases.qyb");
}

}  // namespace
}  // namespace qym::zip
