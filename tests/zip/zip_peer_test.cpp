// Archives exchanged with other zip tools, run as processes at test time:
// what we write, plain and encrypted, 7-Zip lists, tests and extracts (and
// unzip the plain ones); what 7-Zip and zip write we read and extract.
// Skipped with a message when a tool is missing (Debian packages
// p7zip-full, zip, unzip).
#include <gtest/gtest.h>

#include <algorithm>

#include "archive_test_util.h"
#include "base/native_path.h"
#include "support/temp_folder.h"

namespace qym::zip {
namespace {

using namespace testing_util;
using testing_support::TempFolder;

// Sends archives through external command-line tools in both directions and compares file contents
// and names byte for byte. The fixture PeerTest gives a test its own temporary folder, and the
// parameterised suites add one struct of settings per run. SampleMembers is the shared
// expectation: one direction writes it with TZipArchive and reads it back with the tools, the
// other lets a tool pack it and reads it with TZipArchive. An archive we write has to be closed
// before a tool is started on it, so the writing code sits in its own block. Later helpers turn
// the listings of three tools into comparable UTF-8 name lists.
struct Member {
  std::u16string name;  // as added, "\" separated
  std::string path;     // as the tools extract it
  std::vector<uint8_t> content;
};

// The order matters: index 0 is the entry our later update replaces, index 1 the one a peer
// streams back after our update. Together they cover a file at the top, a binary of 70000 bytes in
// a subfolder, and an empty file.
std::vector<Member> SampleMembers() {
  return {{u"phrases.qyb", "phrases.qyb", SampleText(400)},
          {u"html_images\\pic.png", "html_images/pic.png", Pattern(70000, 11)},
          {u"empty.txt", "empty.txt", {}}};
}

// googletest builds a new fixture object for every test, so folder_ is fresh each time and
// archives of equal name do not meet.
class PeerTest : public testing::Test {
 protected:
  void Need(const char* tool, const char* package) {
    if (!HaveTool(tool))
      GTEST_SKIP() << tool << " (Debian package " << package << ") is not installed; test skipped";
  }
  // The native form goes to std::filesystem and to shell commands; File gives the wide form that
  // TZipArchive::FileName takes.
  fs::path Dir() const { return folder_.Native(); }
  std::u16string File(const char* name) const { return WidePath(folder_.Native() / name); }
  // Copies byte for char without decoding, so searches and comparisons work on the raw UTF-8 a
  // tool printed.
  std::string Text(const std::vector<uint8_t>& v) const { return {v.begin(), v.end()}; }

  TempFolder folder_;
};

struct OursCase {
  // Becomes the last part of the test's name, so it must be unique in the suite and hold only
  // characters googletest accepts there.
  const char* name;
  TZACryptoAlgorithm method;
  int mode;
  TZip64Mode zip64;
};

// googletest finds this by argument lookup when it prints a parameter; without it a failure would
// show the struct as raw bytes.
void PrintTo(const OursCase& c, std::ostream* os) { *os << c.name; }

class OursReadByPeers : public PeerTest, public testing::WithParamInterface<OursCase> {};

// Builds an archive in two commits, then hands it to 7-Zip for listing, testing and extraction,
// and to unzip when it is not encrypted.
TEST_P(OursReadByPeers, AreListedTestedAndExtracted) {
  Need("7z", "p7zip-full");
  const OursCase& c = GetParam();
  // Decides three things: whether a password is set, whether 7-Zip gets one, and whether the test
  // ends before the unzip part.
  const bool encrypted = c.method != TZACryptoAlgorithm::caNoEncryption;
  {
    TZipArchive zip;
    zip.FileName = File("ours.zip");
    zip.Zip64Mode = c.zip64;
    zip.SetCompressionMode(c.mode);
    zip.OpenArchive();
    // A comment of two lines makes the peers parse an end record that is longer than its fixed
    // part.
    zip.SetComment("7.0.6\r\n6.0.155");
    if (encrypted) {
      zip.SetPassword("Pass word");
      zip.EncryptionMethod = c.method;
    }
    // The block gathers the three adds into one commit at EndUpdate. Stream s is destroyed at the
    // end of each turn, before that commit, so the test relies on the add not needing it
    // afterwards.
    zip.BeginUpdate();
    for (const Member& m : SampleMembers()) {
      BytesStream s(m.content);
      zip.AddFromStream(m.name, s);
    }
    zip.EndUpdate();
    // A later update replaces the first entry and moves the others.
    BytesStream again(SampleText(300));
    // Outside a block an add commits by itself, so this is a second, separate rewrite of the file.
    zip.AddFromStream(u"phrases.qyb", again);
    zip.CloseArchive();
  }
  std::vector<Member> members = SampleMembers();
  // The expectation follows the update: only the first member differs from what SampleMembers
  // returns.
  members[0].content = SampleText(300);
  const std::string archive = Quoted(Dir() / "ours.zip");
  // The leading space lets the text be appended to a command as it is, and the single quotes keep
  // the blank in the password from splitting the argument.
  const std::string password = encrypted ? " '-pPass word'" : "";
  std::vector<uint8_t> listing;
  // With -slt 7-Zip prints one property a line as "Key = value", which is what the search for
  // "Path = " relies on. The member added as html_images\pic.png has to appear with a forward
  // slash.
  ASSERT_EQ(RunCommand("7z l -slt" + password + " " + archive, &listing), 0);
  for (const Member& m : members) EXPECT_NE(Text(listing).find("Path = " + m.path), std::string::npos) << m.path;
  EXPECT_EQ(RunCommand("7z t" + password + " " + archive), 0);
  // The folder must follow -o without a blank, and -y answers questions that would otherwise wait
  // for input.
  ASSERT_EQ(RunCommand("7z x -y" + password + " -o" + Quoted(Dir() / "out7z") + " " + archive), 0);
  for (const Member& m : members) EXPECT_EQ(ReadFileBytes(Dir() / "out7z" / m.path), m.content) << m.path;
  if (encrypted) {
    // Proves that the entries are really encrypted: 7-Zip ignores a needless password, so an
    // archive written plain by mistake would pass the checks above.
    EXPECT_NE(RunCommand("7z t -pwrong " + archive), 0);
    return;
  }
  // The 7-Zip checks have already run here; a failure they recorded still counts, since a skip
  // does not clear it.
  if (!HaveTool("unzip")) GTEST_SKIP() << "unzip (Debian package unzip) is not installed; its part skipped";
  EXPECT_EQ(RunCommand("unzip -tq " + archive), 0);
  // -o overwrites without asking, so the command cannot stop at a prompt.
  ASSERT_EQ(RunCommand("unzip -q -o -d " + Quoted(Dir() / "outunzip") + " " + archive), 0);
  for (const Member& m : members) EXPECT_EQ(ReadFileBytes(Dir() / "outunzip" / m.path), m.content) << m.path;
}

// The lambda builds the last part of the test name, for example
// Archives/OursReadByPeers.AreListedTestedAndExtracted/Aes128. Aes256Stored is the case that joins
// encryption with mode 0.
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
  // Must equal the password inside command and must not be null: the tests look at its first
  // character to choose between the plain and the encrypted branch.
  const char* password;
};

void PrintTo(const PeerCase& c, std::ostream* os) { *os << c.name; }

// Runs both of its tests on an archive the peer has just made; SetUp leaves it as in/peer.zip.
class PeersReadByOurs : public PeerTest, public testing::WithParamInterface<PeerCase> {
 protected:
  void SetUp() override {
    Need(GetParam().tool, GetParam().package);
    // The subfolder has to exist before pic.png is written into it; the call creates "in" on the
    // way.
    fs::create_directories(Dir() / "in" / "html_images");
    for (const Member& m : SampleMembers()) WriteFileBytes(Dir() / "in" / m.path, m.content);
    // The tool runs inside "in", so the stored names are relative, such as html_images/pic.png,
    // and match Member::path. With && a failed cd keeps the tool from packing another folder.
    const std::string command = "cd " + Quoted(Dir() / "in") + " && " + GetParam().command;
    // A fatal failure in SetUp makes googletest leave out the test body, so no test goes on
    // without peer.zip.
    ASSERT_EQ(RunCommand(command), 0) << command;
  }
};

TEST_P(PeersReadByOurs, AreReadAndExtracted) {
  TZipArchive zip;
  zip.FileName = WidePath(Dir() / "in" / "peer.zip");
  zip.OpenArchiveMode(32);
  zip.SetPassword(GetParam().password);
  for (const Member& m : SampleMembers()) {
    // Entries are looked up by the forward-slash path here, while the other direction adds them
    // with a backslash.
    const std::u16string name = UTF8ToWideString(m.path);
    // This also runs for the plain cases, where the check has to report true although nothing is
    // encrypted.
    EXPECT_TRUE(zip.IsFilePasswordValid(name, GetParam().password)) << m.path;
    TMemoryStream out;
    zip.ExtractToStream(name, out);
    EXPECT_EQ(StreamBytes(out), m.content) << m.path;
  }
  if (*GetParam().password) {
    EXPECT_FALSE(zip.IsFilePasswordValid(u"phrases.qyb", "wrong"));
    zip.SetPassword("wrong");
    // ZipErrorCode gives -1 when nothing is raised, so a wrong password that went through
    // unnoticed fails here as well.
    EXPECT_EQ(ZipErrorCode([&] { zip.ExtractToString(u"phrases.qyb"); }), 8);
  }
}

// Replacing an entry of the peer's archive keeps the archive whole for
// the peer.
TEST_P(PeersReadByOurs, StayWholeForThePeerAfterOurUpdate) {
  // SetUp asked only for the tool that made the archive; for the zip cases 7-Zip is needed here
  // for the first time.
  if (!HaveTool("7z")) GTEST_SKIP() << "7z (Debian package p7zip-full) is not installed; test skipped";
  {
    TZipArchive zip;
    zip.FileName = WidePath(Dir() / "in" / "peer.zip");
    zip.OpenArchive();
    BytesStream first(Bytes("replaced"));
    // No password is set on this archive, so encrypted neighbours can only be carried over as they
    // are, not decrypted and written anew.
    zip.AddFromStream(u"phrases.qyb", first);
    zip.CloseArchive();
  }
  // The first piece is made a std::string because two character pointers cannot be added. For
  // "Secret" the result is " '-pSecret'".
  const std::string password = *GetParam().password ? std::string(" '-p") + GetParam().password + "'" : "";
  EXPECT_EQ(RunCommand("7z t" + password + " " + Quoted(Dir() / "in" / "peer.zip")), 0);
  std::vector<uint8_t> out;
  // -so sends the extracted data to standard output, which lands in out. The entry asked for is
  // one we did not replace, so it shows that the rewrite kept its data.
  EXPECT_EQ(RunCommand("7z x -so" + password + " " + Quoted(Dir() / "in" / "peer.zip") + " html_images/pic.png", &out),
            0);
  EXPECT_EQ(out, SampleMembers()[1].content);
}

// A password in a command has to be repeated in the last field. The commands name the folder
// html_images, so a tool may store an entry for the folder itself; the tests look members up by
// name and do not count entries.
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

// Flips one bit at two places of an AES entry and expects both to be noticed, then reads the
// undamaged bytes as a control.
TEST_F(PeerTest, AChangedByteInAnAesEntryIsRejected) {
  Need("7z", "p7zip-full");
  const std::vector<uint8_t> content = SampleText(400);
  WriteFileBytes(Dir() / "phrases.qyb", content);
  ASSERT_EQ(RunCommand("cd " + Quoted(Dir()) + " && 7z a -tzip -mem=AES128 -pSecret aes.zip phrases.qyb"), 0);
  std::vector<uint8_t> bytes = ReadFileBytes(Dir() / "aes.zip");
  BytesStream original(bytes);  // outlives the archive that reads it
  TZipArchive probe;
  probe.OpenArchiveStream(original, false);
  const TDirItem& entry = probe.Entry(0);
  // The positions computed below hold only for the AES layout, so the test stops if the peer wrote
  // something else.
  ASSERT_EQ(entry.EncryptionKind, 2);
  const uint8_t* local = bytes.data() + entry.LocalHeaderOffset;
  // A local header has 30 fixed bytes, with the name length at 26 and the extra length at 28. An
  // entry at offset 0 with the 11 characters of phrases.qyb and 11 extra bytes has its data at 30
  // + 11 + 11 = 52. The lengths come from the local header because the directory's extra field may
  // differ in size.
  const size_t data = entry.LocalHeaderOffset + 30 + LoadLE16(local + 26) + LoadLE16(local + 28);
  // AES-128 data are 8 bytes of salt, 2 of password verifier, the encrypted bytes and a 10-byte
  // authentication code. With a CompressedSize of 120 the encrypted part is 10 to 109, and the
  // positions are 70 and 119. Salt and verifier stay intact, so the password still looks right and
  // only the authentication can reveal the change. A longer key has a longer salt and would need
  // another offset.
  const size_t positions[] = {data + 10 + entry.CompressedSize / 2,   // the encrypted data
                              data + entry.CompressedSize - 1};      // the authentication code
  for (size_t at : positions) {
    // A fresh copy for each position, so exactly one bit is wrong at a time.
    std::vector<uint8_t> damaged = bytes;
    damaged[at] ^= 0x01;
    BytesStream stream(damaged);
    TZipArchive zip;
    zip.OpenArchiveStream(stream, false);
    zip.SetPassword("Secret");
    EXPECT_EQ(ZipErrorCode([&] { zip.ExtractToString(u"phrases.qyb"); }), 8) << at;
    // Even the right password must be refused, so the check has to cover the entry's data and not
    // just the verifier.
    EXPECT_FALSE(zip.IsFilePasswordValid(u"phrases.qyb", "Secret")) << at;
  }
  BytesStream stream(bytes);
  TZipArchive zip;
  zip.OpenArchiveStream(stream, false);
  zip.SetPassword("Secret");
  // The same steps succeed on the unchanged bytes, so the errors above come from the flipped bit
  // alone.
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
    // The lookup differs from the stored name in letter case, in the non-ASCII first letter too,
    // and must still find it.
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

// Reads an archive that follows 20000 other bytes, once with offsets counted from the archive's
// start and once from the file's.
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
  // Here the first local header is recorded at 0 but lies at 20000; after zip -A the copy records
  // 20000. StubSize must be 20000 for both.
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


// ------------------------------------------------ names beyond the code page

const std::vector<std::string> kUnicodeNames = {
    "\xc3\x84rger \xe2\x82\xac.txt",  // "Ärger €.txt"
    "\xe6\x97\xa5\xe6\x9c\xac.txt",   // "日本.txt"
    "\xf0\x9f\x98\x80.txt",           // "😀.txt"
};

// The lines of a tool's output, without their line ends.
std::vector<std::string> Lines(const std::vector<uint8_t>& output) {
  // Carriage returns are dropped and empty lines kept: "a\r\n\nb" gives "a", "" and "b".
  std::vector<std::string> lines;
  std::string line;
  for (uint8_t c : output) {
    if (c == '\n') {
      lines.push_back(line);
      line.clear();
    } else if (c != '\r') {
      line += static_cast<char>(c);
    }
  }
  // Keeps a last line that has no line end; output that ends with one adds no empty entry.
  if (!line.empty()) lines.push_back(line);
  return lines;
}

// The names 7-Zip lists ("Path = " lines after the archive's own).
std::vector<std::string> SevenZipNames(const fs::path& archive) {
  // -ba leaves out the banner and the block about the archive itself, whose "Path = " line would
  // otherwise be taken for a name.
  std::vector<uint8_t> out;
  EXPECT_EQ(RunCommand("7z l -slt -ba " + Quoted(archive), &out), 0);
  std::vector<std::string> names;
  for (const std::string& line : Lines(out))
    if (line.rfind("Path = ", 0) == 0) names.push_back(line.substr(7));
  return names;
}

// The names unzip lists, one a line.
std::vector<std::string> UnzipNames(const fs::path& archive) {
  std::vector<uint8_t> out;
  // The UTF-8 locale is needed for unzip to print such names unescaped; -Z1 prints names only.
  EXPECT_EQ(RunCommand("LC_ALL=C.UTF-8 unzip -Z1 " + Quoted(archive), &out), 0);
  return Lines(out);
}

// The names zip lists: it writes what is not ASCII as #Uxxxx and #Lxxxxxx.
std::vector<std::string> ZipNames(const fs::path& archive) {
  std::vector<uint8_t> out;
  EXPECT_EQ(RunCommand("zip -sf " + Quoted(archive), &out), 0);
  std::vector<std::string> names;
  for (const std::string& line : Lines(out)) {
    // Names are indented by two blanks; the heading and the total are not, and are passed over.
    if (line.rfind("  ", 0) != 0) continue;
    std::u16string name;
    for (size_t i = 2; i < line.size();) {
      // "#U65e5" takes 4 hex digits and "#L01f600" takes 6; 0 marks an ordinary character. An
      // escape cut short by the end of the line is copied literally.
      const size_t digits = line.compare(i, 2, "#U") == 0 ? 4 : line.compare(i, 2, "#L") == 0 ? 6 : 0;
      if (digits && i + 2 + digits <= line.size()) {
        const auto code = static_cast<char32_t>(std::stoul(line.substr(i + 2, digits), nullptr, 16));
        // Above the 16-bit range the code is split into a surrogate pair: 0x1F600 less 0x10000 is
        // 0xF600, giving 0xD83D and 0xDE00.
        if (code >= 0x10000) {
          name += static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10));
          name += static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
        } else {
          name += static_cast<char16_t>(code);
        }
        i += 2 + digits;
      } else {
        // Converts one byte at a time, which is right only for ASCII; zip has escaped the rest.
        name += UTF8ToWideString(line.substr(i, 1));
        ++i;
      }
    }
    names.push_back(WideStringToUTF8(name));
  }
  return names;
}

// Takes a copy, so callers keep their order. Comparing sorted lists ignores the order of entries
// but still notices a missing or doubled name.
std::vector<std::string> Sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

TEST_F(PeerTest, OurUnicodeNamesAreListedAndExtractedByThePeers) {
  Need("7z", "p7zip-full");
  {
    TZipArchive zip;
    zip.FileName = File("ours.zip");
    zip.OpenArchive();
    zip.BeginUpdate();
    for (const std::string& name : kUnicodeNames) {
      // The content repeats the name, so data attached to the wrong entry would show.
      BytesStream content(Bytes("content of " + name));
      zip.AddFromStream(UTF8ToWideString(name), content);
    }
    zip.EndUpdate();
    zip.CloseArchive();
  }
  const fs::path archive = Dir() / "ours.zip";
  EXPECT_EQ(Sorted(SevenZipNames(archive)), Sorted(kUnicodeNames));
  ASSERT_EQ(RunCommand("7z x -y -o" + Quoted(Dir() / "out7z") + " " + Quoted(archive)), 0);
  for (const std::string& name : kUnicodeNames)
    EXPECT_EQ(Text(ReadFileBytes(Dir() / "out7z" / name)), "content of " + name) << name;
  if (HaveTool("zip")) {
    EXPECT_EQ(Sorted(ZipNames(archive)), Sorted(kUnicodeNames));
  }
  if (!HaveTool("unzip")) GTEST_SKIP() << "unzip (Debian package unzip) is not installed; its part skipped";
  EXPECT_EQ(Sorted(UnzipNames(archive)), Sorted(kUnicodeNames));
  ASSERT_EQ(RunCommand("LC_ALL=C.UTF-8 unzip -q -o -d " + Quoted(Dir() / "outunzip") + " " + Quoted(archive)), 0);
  for (const std::string& name : kUnicodeNames)
    EXPECT_EQ(Text(ReadFileBytes(Dir() / "outunzip" / name)), "content of " + name) << name;
}

struct NamesCase {
  const char* name;
  const char* tool;
  const char* package;
  // Ends where the quoted file names are appended, so it must be complete up to that point.
  const char* command;  // run in the folder of the files, writing peer.zip
};

void PrintTo(const NamesCase& c, std::ostream* os) { *os << c.name; }

class PeerNamesThroughOurUpdate : public PeerTest, public testing::WithParamInterface<NamesCase> {};

// An archive a peer made with names beyond the code page, to which we add
// one entry, stays whole for both peers, every name it had intact.
TEST_P(PeerNamesThroughOurUpdate, StayIntact) {
  Need(GetParam().tool, GetParam().package);
  Need("7z", "p7zip-full");
  Need("unzip", "unzip");
  std::vector<std::string> names = kUnicodeNames;
  names.push_back("\xce\xb1\xce\xb2.txt");  // "αβ.txt"
  fs::create_directories(Dir() / "in");
  std::string list;
  for (const std::string& name : names) {
    WriteFileBytes(Dir() / "in" / name, Bytes("content of " + name));
    // The quotes keep the blank in the first name from splitting it into two arguments.
    list += " '" + name + "'";
  }
  ASSERT_EQ(RunCommand("cd " + Quoted(Dir() / "in") + " && LC_ALL=C.UTF-8 " + GetParam().command + list), 0);
  const fs::path archive = Dir() / "in" / "peer.zip";
  const std::vector<std::string> before = Sorted(UnzipNames(archive));
  // Establishes that the peer stored the names correctly, so a difference found later comes from
  // our update.
  ASSERT_EQ(before, Sorted(names));
  {
    TZipArchive zip;
    zip.FileName = WidePath(archive);
    zip.OpenArchive();
    std::vector<std::string> read;
    for (int32_t i = 0; i < zip.FileCount(); ++i) read.push_back(WideStringToUTF8(zip.Entry(i).Name));
    EXPECT_EQ(Sorted(read), Sorted(names));
    BytesStream added(Bytes("added by us"));
    zip.AddFromStream(u"added.txt", added);
    zip.CloseArchive();
  }
  EXPECT_EQ(ExitCode(RunCommand("LC_ALL=C.UTF-8 unzip -t " + Quoted(archive))), 0);
  EXPECT_EQ(ExitCode(RunCommand("7z t " + Quoted(archive))), 0);
  std::vector<std::string> after = names;
  after.push_back("added.txt");
  EXPECT_EQ(Sorted(UnzipNames(archive)), Sorted(after));
  // Both tools must see the old names plus added.txt and nothing else; a name that changed its
  // spelling fails as one missing and one extra.
  EXPECT_EQ(Sorted(SevenZipNames(archive)), Sorted(after));
  for (const std::string& name : names) {
    std::vector<uint8_t> out;
    EXPECT_EQ(RunCommand("7z x -so " + Quoted(archive) + " '" + name + "'", &out), 0);
    EXPECT_EQ(Text(out), "content of " + name) << name;
  }
}

INSTANTIATE_TEST_SUITE_P(Peers, PeerNamesThroughOurUpdate,
                         testing::Values(NamesCase{"SevenZip", "7z", "p7zip-full", "7z a -tzip peer.zip"},
                                         NamesCase{"Zip", "zip", "zip", "zip -q peer.zip"}),
                         [](const testing::TestParamInfo<NamesCase>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace qym::zip
