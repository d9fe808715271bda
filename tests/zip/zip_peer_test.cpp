// Archives exchanged with other zip tools, run as processes at test time:
// what we write, plain and encrypted, 7-Zip lists, tests and extracts (and
// unzip the plain ones); what 7-Zip and zip write we read and extract.
// Skipped with a message when a tool is missing (Debian packages
// p7zip-full, zip, unzip).
#include <gtest/gtest.h>

#include "archive_test_util.h"
#include "base/native_path.h"
#include "base/temp_folder.h"

namespace qym::zip {
namespace {

using namespace testing_util;
using testing_support::TempFolder;

struct Member {
  std::u16string name;  // as added, "\" separated
  std::string path;     // as the tools extract it
  std::vector<uint8_t> content;
};

std::vector<Member> SampleMembers() {
  return {{u"phrases.qyb", "phrases.qyb", SampleText(400)},
          {u"html_images\\pic.png", "html_images/pic.png", Pattern(70000, 11)},
          {u"empty.txt", "empty.txt", {}}};
}

class PeerTest : public testing::Test {
 protected:
  void Need(const char* tool, const char* package) {
    if (!HaveTool(tool))
      GTEST_SKIP() << tool << " (Debian package " << package << ") is not installed; test skipped";
  }
  fs::path Dir() const { return folder_.Native(); }
  std::u16string File(const char* name) const { return WidePath(folder_.Native() / name); }
  std::string Text(const std::vector<uint8_t>& v) const { return {v.begin(), v.end()}; }

  TempFolder folder_;
};

struct OursCase {
  const char* name;
  TZACryptoAlgorithm method;
  int mode;
  TZip64Mode zip64;
};

void PrintTo(const OursCase& c, std::ostream* os) { *os << c.name; }

class OursReadByPeers : public PeerTest, public testing::WithParamInterface<OursCase> {};

TEST_P(OursReadByPeers, AreListedTestedAndExtracted) {
  Need("7z", "p7zip-full");
  const OursCase& c = GetParam();
  const bool encrypted = c.method != TZACryptoAlgorithm::caNoEncryption;
  {
    TZipArchive zip;
    zip.FileName = File("ours.zip");
    zip.Zip64Mode = c.zip64;
    zip.SetCompressionMode(c.mode);
    zip.OpenArchive();
    zip.SetComment("7.0.6\r\n6.0.155");
    if (encrypted) {
      zip.SetPassword("Pass word");
      zip.EncryptionMethod = c.method;
    }
    zip.BeginUpdate();
    for (const Member& m : SampleMembers()) {
      BytesStream s(m.content);
      zip.AddFromStream(m.name, s);
    }
    zip.EndUpdate();
    // A later update replaces the first entry and moves the others.
    BytesStream again(SampleText(300));
    zip.AddFromStream(u"phrases.qyb", again);
    zip.CloseArchive();
  }
  std::vector<Member> members = SampleMembers();
  members[0].content = SampleText(300);
  const std::string archive = Quoted(Dir() / "ours.zip");
  const std::string password = encrypted ? " '-pPass word'" : "";
  std::vector<uint8_t> listing;
  ASSERT_EQ(RunCommand("7z l -slt" + password + " " + archive, &listing), 0);
  for (const Member& m : members) EXPECT_NE(Text(listing).find("Path = " + m.path), std::string::npos) << m.path;
  EXPECT_EQ(RunCommand("7z t" + password + " " + archive), 0);
  ASSERT_EQ(RunCommand("7z x -y" + password + " -o" + Quoted(Dir() / "out7z") + " " + archive), 0);
  for (const Member& m : members) EXPECT_EQ(ReadFileBytes(Dir() / "out7z" / m.path), m.content) << m.path;
  if (encrypted) {
    EXPECT_NE(RunCommand("7z t -pwrong " + archive), 0);
    return;
  }
  if (!HaveTool("unzip")) GTEST_SKIP() << "unzip (Debian package unzip) is not installed; its part skipped";
  EXPECT_EQ(RunCommand("unzip -tq " + archive), 0);
  ASSERT_EQ(RunCommand("unzip -q -o -d " + Quoted(Dir() / "outunzip") + " " + archive), 0);
  for (const Member& m : members) EXPECT_EQ(ReadFileBytes(Dir() / "outunzip" / m.path), m.content) << m.path;
}

INSTANTIATE_TEST_SUITE_P(
    Archives, OursReadByPeers,
    testing::Values(OursCase{"Deflated", TZACryptoAlgorithm::caNoEncryption, 1, TZip64Mode::zmDisabled},
                    OursCase{"Stored", TZACryptoAlgorithm::caNoEncryption, 0, TZip64Mode::zmDisabled},
                    OursCase{"DeflatedMax", TZACryptoAlgorithm::caNoEncryption, 9, TZip64Mode::zmDisabled},
                    OursCase{"Zip64Always", TZACryptoAlgorithm::caNoEncryption, 1, TZip64Mode::zmAlways},
                    OursCase{"Classic", TZACryptoAlgorithm::caPkzipClassic, 1, TZip64Mode::zmDisabled},
                    OursCase{"Aes128", TZACryptoAlgorithm::caAES_128, 1, TZip64Mode::zmDisabled},
                    OursCase{"Aes256Stored", TZACryptoAlgorithm::caAES_256, 0, TZip64Mode::zmDisabled}),
    [](const testing::TestParamInfo<OursCase>& i) { return std::string(i.param.name); });

struct PeerCase {
  const char* name;
  const char* tool;
  const char* package;
  const char* command;  // run in the folder of the members, writing peer.zip
  const char* password;
};

void PrintTo(const PeerCase& c, std::ostream* os) { *os << c.name; }

class PeersReadByOurs : public PeerTest, public testing::WithParamInterface<PeerCase> {
 protected:
  void SetUp() override {
    Need(GetParam().tool, GetParam().package);
    fs::create_directories(Dir() / "in" / "html_images");
    for (const Member& m : SampleMembers()) WriteFileBytes(Dir() / "in" / m.path, m.content);
    const std::string command = "cd " + Quoted(Dir() / "in") + " && " + GetParam().command;
    ASSERT_EQ(RunCommand(command), 0) << command;
  }
};

TEST_P(PeersReadByOurs, AreReadAndExtracted) {
  TZipArchive zip;
  zip.FileName = WidePath(Dir() / "in" / "peer.zip");
  zip.OpenArchiveMode(32);
  zip.SetPassword(GetParam().password);
  for (const Member& m : SampleMembers()) {
    const std::u16string name = UTF8ToWideString(m.path);
    EXPECT_TRUE(zip.IsFilePasswordValid(name, GetParam().password)) << m.path;
    TMemoryStream out;
    zip.ExtractToStream(name, out);
    EXPECT_EQ(StreamBytes(out), m.content) << m.path;
  }
  if (*GetParam().password) {
    EXPECT_FALSE(zip.IsFilePasswordValid(u"phrases.qyb", "wrong"));
    zip.SetPassword("wrong");
    EXPECT_EQ(ZipErrorCode([&] { zip.ExtractToString(u"phrases.qyb"); }), 8);
  }
}

// Replacing an entry of the peer's archive keeps the archive whole for
// the peer.
TEST_P(PeersReadByOurs, StayWholeForThePeerAfterOurUpdate) {
  if (!HaveTool("7z")) GTEST_SKIP() << "7z (Debian package p7zip-full) is not installed; test skipped";
  {
    TZipArchive zip;
    zip.FileName = WidePath(Dir() / "in" / "peer.zip");
    zip.OpenArchive();
    BytesStream first(Bytes("replaced"));
    zip.AddFromStream(u"phrases.qyb", first);
    zip.CloseArchive();
  }
  const std::string password = *GetParam().password ? std::string(" '-p") + GetParam().password + "'" : "";
  EXPECT_EQ(RunCommand("7z t" + password + " " + Quoted(Dir() / "in" / "peer.zip")), 0);
  std::vector<uint8_t> out;
  EXPECT_EQ(RunCommand("7z x -so" + password + " " + Quoted(Dir() / "in" / "peer.zip") + " html_images/pic.png", &out),
            0);
  EXPECT_EQ(out, SampleMembers()[1].content);
}

INSTANTIATE_TEST_SUITE_P(
    Archives, PeersReadByOurs,
    testing::Values(
        PeerCase{"SevenZipDeflate", "7z", "p7zip-full", "7z a -tzip -mx=5 peer.zip phrases.qyb html_images empty.txt", ""},
        PeerCase{"SevenZipStored", "7z", "p7zip-full", "7z a -tzip -mx=0 peer.zip phrases.qyb html_images empty.txt", ""},
        PeerCase{"SevenZipAes128", "7z", "p7zip-full",
                 "7z a -tzip -mem=AES128 -pSecret peer.zip phrases.qyb html_images empty.txt", "Secret"},
        PeerCase{"SevenZipAes256", "7z", "p7zip-full",
                 "7z a -tzip -mem=AES256 -pSecret -mx=9 peer.zip phrases.qyb html_images empty.txt", "Secret"},
        PeerCase{"SevenZipClassic", "7z", "p7zip-full",
                 "7z a -tzip -mem=ZipCrypto -pSecret peer.zip phrases.qyb html_images empty.txt", "Secret"},
        PeerCase{"Zip", "zip", "zip", "zip -q -r peer.zip phrases.qyb html_images empty.txt", ""},
        PeerCase{"ZipEncrypted", "zip", "zip", "zip -q -r -P Secret peer.zip phrases.qyb html_images empty.txt",
                 "Secret"},
        // Members streamed through a pipe carry data descriptors.
        PeerCase{"ZipStreamed", "zip", "zip",
                 "zip -q -r - phrases.qyb html_images empty.txt | cat > peer.zip", ""}),
    [](const testing::TestParamInfo<PeerCase>& i) { return std::string(i.param.name); });

TEST_F(PeerTest, AChangedByteInAnAesEntryIsRejected) {
  Need("7z", "p7zip-full");
  const std::vector<uint8_t> content = SampleText(400);
  WriteFileBytes(Dir() / "phrases.qyb", content);
  ASSERT_EQ(RunCommand("cd " + Quoted(Dir()) + " && 7z a -tzip -mem=AES128 -pSecret aes.zip phrases.qyb"), 0);
  std::vector<uint8_t> bytes = ReadFileBytes(Dir() / "aes.zip");
  TZipArchive probe;
  BytesStream original(bytes);
  probe.OpenArchiveStream(original, false);
  const TDirItem& entry = probe.Entry(0);
  ASSERT_EQ(entry.EncryptionKind, 2);
  const uint8_t* local = bytes.data() + entry.LocalHeaderOffset;
  const size_t data = entry.LocalHeaderOffset + 30 + LoadLE16(local + 26) + LoadLE16(local + 28);
  const size_t positions[] = {data + 10 + entry.CompressedSize / 2,   // the encrypted data
                              data + entry.CompressedSize - 1};      // the authentication code
  for (size_t at : positions) {
    std::vector<uint8_t> damaged = bytes;
    damaged[at] ^= 0x01;
    BytesStream stream(damaged);
    TZipArchive zip;
    zip.OpenArchiveStream(stream, false);
    zip.SetPassword("Secret");
    EXPECT_EQ(ZipErrorCode([&] { zip.ExtractToString(u"phrases.qyb"); }), 8) << at;
    EXPECT_FALSE(zip.IsFilePasswordValid(u"phrases.qyb", "Secret")) << at;
  }
  BytesStream stream(bytes);
  TZipArchive zip;
  zip.OpenArchiveStream(stream, false);
  zip.SetPassword("Secret");
  EXPECT_EQ(zip.ExtractToString(u"phrases.qyb"), Text(content));
}

TEST_F(PeerTest, NamesAPeerFlagsAsUtf8AreReadAndKept) {
  Need("7z", "p7zip-full");
  const std::string name = "\xc3\x84rger \xe2\x82\xac.txt";  // "Ärger €.txt"
  WriteFileBytes(Dir() / name, Bytes("text"));
  ASSERT_EQ(RunCommand("cd " + Quoted(Dir()) + " && 7z a -tzip names.zip '" + name + "'"), 0);
  {
    TZipArchive zip;
    zip.FileName = File("names.zip");
    zip.OpenArchive();
    ASSERT_EQ(zip.FileCount(), 1);
    EXPECT_EQ(zip.Entry(0).Name, u"\u00c4rger \u20ac.txt");
    EXPECT_EQ(zip.ExtractToString(u"\u00e4RGER \u20ac.TXT"), "text");
    // An update writes the name back as it came.
    BytesStream more(Bytes("more"));
    zip.AddFromStream(u"more.txt", more);
    zip.CloseArchive();
  }
  std::vector<uint8_t> listing;
  ASSERT_EQ(RunCommand("7z l -slt " + Quoted(Dir() / "names.zip"), &listing), 0);
  EXPECT_NE(Text(listing).find("Path = " + name), std::string::npos);
}

TEST_F(PeerTest, APeersArchiveBehindAProgramIsRead) {
  Need("zip", "zip");
  const std::vector<uint8_t> content = SampleText(100);
  WriteFileBytes(Dir() / "phrases.qyb", content);
  ASSERT_EQ(RunCommand("cd " + Quoted(Dir()) + " && zip -q plain.zip phrases.qyb"), 0);
  std::vector<uint8_t> stub(20000, 0x90);
  stub[0] = 'M';
  stub[1] = 'Z';
  std::vector<uint8_t> bytes = stub;
  const std::vector<uint8_t> archive = ReadFileBytes(Dir() / "plain.zip");
  bytes.insert(bytes.end(), archive.begin(), archive.end());
  WriteFileBytes(Dir() / "sfx.zip", bytes);
  // zip -A moves the offsets past the program; both forms are read.
  WriteFileBytes(Dir() / "sfxa.zip", bytes);
  ASSERT_EQ(RunCommand("cd " + Quoted(Dir()) + " && zip -q -A sfxa.zip"), 0);
  for (const char* name : {"sfx.zip", "sfxa.zip"}) {
    TZipArchive zip;
    zip.FileName = File(name);
    zip.OpenArchiveMode(32);
    EXPECT_EQ(zip.StubSize(), 20000) << name;
    EXPECT_EQ(zip.ExtractToString(u"phrases.qyb"), Text(content)) << name;
  }
}

}  // namespace
}  // namespace qym::zip
