// Archives over volumes: split into numbered files (read back by us and by
// 7-Zip; Info-ZIP's split sets read by us), spanned over removable
// disks (disks played by folders the tests swap), the names of volumes,
// disks that are full, volumes that are missing, the refusals of what
// cannot be carried out, and self-extractors in front of an archive.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>

#include "archive_test_util.h"
#include "base/native_path.h"
#include "support/temp_folder.h"
#include "zip/crypto_bytes.h"
#include "zip/null_stream.h"

namespace qym::zip {
namespace {

using namespace testing_util;
using testing_support::TempFolder;

// Signed because the volume size setters take it so. Comparisons with fs::file_size therefore cast
// it to uintmax_t, which keeps signed and unsigned values from being mixed.
constexpr int64_t k64KiB = 65536;

// GoogleTest builds a new fixture object for each test, so each test has a folder_ of its own and
// Files() lists only what that test put there. File() gives a name in the wide form the archive
// takes, Native() gives the same path for the file system calls.
class Volumes : public testing::Test {
 protected:
  std::u16string File(const std::string& name) const { return WidePath(folder_.Native() / name); }
  fs::path Native(const std::string& name) const { return folder_.Native() / name; }
  // A set makes comparisons independent of the order in which the directory is listed. Every entry
  // of the folder counts, so input files such as a stub have to be in the expected set too.
  std::set<std::string> Files() const {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(folder_.Native())) names.insert(e.path().filename().string());
    return names;
  }
  // Called before OpenArchive throughout, because the first volume is already prepared when the
  // archive is opened. The size is given in two steps: vsCustom selects a size of the caller's
  // own, SetCustomVolumeSize supplies it.
  static void SplitInto64KiB(TZipArchive& zip) {
    zip.SetSpanningMode(TZASpanningMode::smSplitting);
    zip.SpanningOptions.VolumeSize = TZAVolumeSize::vsCustom;
    zip.SpanningOptions.SetCustomVolumeSize(k64KiB);
  }
  // Writes `content` as the one entry of a split archive `name`.
  void WriteSplit(const std::string& name, const std::vector<uint8_t>& content, bool aes = false) {
    TZipArchive zip;
    zip.FileName = File(name);
    SplitInto64KiB(zip);
    zip.OpenArchive();
    // The password and the algorithm must be in place before the entry is added.
    if (aes) {
      zip.SetPassword("Secret");
      zip.EncryptionMethod = TZACryptoAlgorithm::caAES_128;
    }
    // A split set takes only one update block (a second is refused with code 62), so everything
    // for the set belongs between this call and EndUpdate. The source stays alive past EndUpdate,
    // since a source may be read only when the block is committed.
    zip.BeginUpdate();
    BytesStream source(content);
    zip.AddFromStream(u"big.bin", source);
    zip.EndUpdate();
    zip.CloseArchive();
  }

  // Opens the archive `name` for reading: it is in `mode`, and its entry
  // "big.bin" holds `content`.
  void ExpectBigBin(const std::string& name, TZASpanningMode mode, const std::vector<uint8_t>& content) {
    TZipArchive zip;
    zip.FileName = File(name);
    zip.OpenArchiveMode(32);
    // The test never sets a spanning mode on this archive, so the value compared here was found
    // out from the files while opening.
    EXPECT_EQ(zip.SpanningMode(), mode) << name;
    TMemoryStream out;
    zip.ExtractToStream(u"big.bin", out);
    EXPECT_EQ(StreamBytes(out), content) << name;
  }

  TempFolder folder_;
};

// ---------------------------------------------------------------- names

struct NameCase {
  // Becomes the suffix of the test's name unchanged, so it must be unique in the table and hold
  // only letters and digits.
  const char* name;
  TZASpanningMode mode;
  bool advanced;
  // True gives the archive an SFXStub, which makes the first volume the program and leaves the
  // .zip extension to the last.
  bool stub;
  std::u16string fileName;
  // Counts volumes from 0, while the names count from 1: index 2 gives .z03. An index of -1 stands
  // for the last volume.
  int32_t index;
  std::u16string expected;
};

// GoogleTest finds this overload by the argument's type and prints the case by its name instead of
// dumping the bytes of the struct.
void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }

class VolumeNames : public testing::TestWithParam<NameCase> {};

TEST_P(VolumeNames, FollowTheModeTheNamingAndTheStub) {
  const NameCase& c = GetParam();
  TZipArchive zip;
  zip.SetSpanningMode(c.mode);
  zip.SpanningOptions.AdvancedNaming = c.advanced;
  if (c.stub) zip.SFXStub = u"C:\\stubs\\sfx.bin";
  // With false as the last argument the name is worked out from the settings alone. No archive is
  // opened here, and the C: and A: paths need not exist.
  EXPECT_EQ(zip.VolumeName(c.fileName, c.index, false), c.expected);
}

constexpr auto kSplit = TZASpanningMode::smSplitting;
constexpr auto kSpan = TZASpanningMode::smSpanning;

// The rows fix these rules. Numbered names replace the extension and follow its case: .zip gives
// .z01, .ZIP gives .Z01, and a name without an extension gets a capital Z. Advanced names keep the
// extension and add a three-digit number to the stem. With a stub, volume 1 is the .exe, so the
// numbered files after it start at .z02. Spanned disks all carry the same name unless advanced
// naming is on.
INSTANTIATE_TEST_SUITE_P(
    Table, VolumeNames,
    testing::Values(NameCase{"SplitFirst", kSplit, false, false, u"C:\\d\\data.zip", 0, u"C:\\d\\data.z01"},
                    NameCase{"SplitThird", kSplit, false, false, u"C:\\d\\data.zip", 2, u"C:\\d\\data.z03"},
                    NameCase{"SplitLast", kSplit, false, false, u"C:\\d\\data.zip", -1, u"C:\\d\\data.zip"},
                    NameCase{"SplitUpperCase", kSplit, false, false, u"C:\\d\\DATA.ZIP", 0, u"C:\\d\\DATA.Z01"},
                    NameCase{"SplitWithoutExtension", kSplit, false, false, u"C:\\d\\data", 9, u"C:\\d\\data.Z10"},
                    NameCase{"SplitAdvanced", kSplit, true, false, u"C:\\d\\data.zip", 1, u"C:\\d\\data_002.zip"},
                    NameCase{"SplitAdvancedLast", kSplit, true, false, u"C:\\d\\data.zip", -1, u"C:\\d\\data.zip"},
                    NameCase{"SplitStubFirst", kSplit, false, true, u"C:\\d\\setup.exe", 0, u"C:\\d\\setup.exe"},
                    NameCase{"SplitStubSecond", kSplit, false, true, u"C:\\d\\setup.exe", 1, u"C:\\d\\setup.z02"},
                    NameCase{"SplitStubLast", kSplit, false, true, u"C:\\d\\setup.exe", -1, u"C:\\d\\setup.zip"},
                    NameCase{"SplitStubAdvancedFirst", kSplit, true, true, u"C:\\d\\setup.exe", 0, u"C:\\d\\setup.exe"},
                    NameCase{"SplitStubAdvancedSecond", kSplit, true, true, u"C:\\d\\setup.exe", 1,
                             u"C:\\d\\setup_002.exe"},
                    NameCase{"SplitStubLastUpper", kSplit, false, true, u"C:\\d\\SETUP.EXE", -1, u"C:\\d\\SETUP.ZIP"},
                    NameCase{"SpanAnyDisk", kSpan, false, false, u"A:\\data.zip", 3, u"A:\\data.zip"},
                    NameCase{"SpanAdvanced", kSpan, true, false, u"A:\\data.zip", 3, u"A:\\data_004.zip"},
                    NameCase{"SpanStub", kSpan, false, true, u"A:\\data.zip", 0, u"A:\\data.exe"},
                    NameCase{"SpanLast", kSpan, true, false, u"A:\\data.zip", -1, u"A:\\data.zip"}),
    [](const testing::TestParamInfo<NameCase>& i) { return std::string(i.param.name); });

TEST_F(Volumes, ANameThatMustExistIsLookedForInTheOtherNaming) {
  TZipArchive zip;
  zip.SetSpanningMode(TZASpanningMode::smSplitting);
  // Only the name matters here: one byte is enough, as the lookup tests for existence and the file
  // is never opened as a volume.
  WriteFileBytes(Native("data_001.zip"), Bytes("x"));
  // Index 0 would be data.z01, which is absent, so the lookup falls through to the advanced form,
  // which is there.
  EXPECT_EQ(zip.VolumeName(File("data.zip"), 0, true), File("data_001.zip"));
  // Neither exists: the first form.
  EXPECT_EQ(zip.VolumeName(File("data.zip"), 1, true), File("data.z02"));
}

// ----------------------------------------------------------- splitting

struct SplitCase {
  const char* name;
  bool aes;
};

void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.name; }

// Volumes already derives from testing::Test, so the parameter comes in through
// WithParamInterface. TestWithParam would bring in a second Test base.
class SplitArchives : public Volumes, public testing::WithParamInterface<SplitCase> {};

// A 300 KB entry over 64 KiB volumes is read back whole by the program and
// by 7-Zip.
TEST_P(SplitArchives, AreReadBackWholeByUsAndThePeers) {
  // 307200 bytes are more than four volumes hold (4 * 65536 = 262144) and fewer than five hold
  // (327680), hence the five files below. The count relies on the pattern hardly shrinking when
  // compressed; a more regular pattern would give fewer volumes.
  const std::vector<uint8_t> content = Pattern(300 * 1024, 5);
  WriteSplit("data.zip", content, GetParam().aes);
  EXPECT_EQ(Files(), (std::set<std::string>{"data.z01", "data.z02", "data.z03", "data.z04", "data.zip"}));
  for (const std::string& name : Files()) EXPECT_LE(fs::file_size(Native(name)), static_cast<uintmax_t>(k64KiB)) << name;
  {
    TZipArchive zip;
    zip.FileName = File("data.zip");
    zip.OpenArchiveMode(32);
    EXPECT_EQ(zip.SpanningMode(), TZASpanningMode::smSplitting);
    ASSERT_EQ(zip.FileCount(), 1);
    // Set in both cases: a password must not get in the way of reading an entry that is not
    // encrypted.
    zip.SetPassword("Secret");
    if (GetParam().aes) {
      EXPECT_TRUE(zip.IsFilePasswordValid(u"big.bin", "Secret"));
    }
    TMemoryStream out;
    zip.ExtractToStream(u"big.bin", out);
    EXPECT_EQ(StreamBytes(out), content);
    // Any volume can be made the open one.
    TZAVolumeNumberInfo second;
    // Volume numbers in this structure count from 0, so 1 is the second volume, data.z02.
    second.SetNumber(1);
    zip.OpenVolume(second);
    EXPECT_EQ(zip.VolumeFileName(), File("data.z02"));
    EXPECT_EQ(zip.VolumeInfo().VolumeNumber, 1);
    zip.CloseArchive();
  }
  // GTEST_SKIP returns from the test at once, so it stands after the program's own checks. Those
  // have run by then, and their failures still count.
  if (!HaveTool("7z")) GTEST_SKIP() << "7z (Debian package p7zip-full) is not installed; its part skipped";
  const std::string password = GetParam().aes ? " -pSecret" : "";
  EXPECT_EQ(RunCommand("7z t" + password + " " + Quoted(Native("data.zip"))), 0);
  std::vector<uint8_t> out;
  // With -so 7-Zip writes the entry to its standard output, which RunCommand collects in `out`;
  // nothing is unpacked into the folder.
  EXPECT_EQ(RunCommand("7z x -so" + password + " " + Quoted(Native("data.zip")) + " big.bin", &out), 0);
  EXPECT_EQ(out, content);
}

INSTANTIATE_TEST_SUITE_P(Entries, SplitArchives, testing::Values(SplitCase{"Deflated", false}, SplitCase{"Aes128", true}),
                         [](const testing::TestParamInfo<SplitCase>& i) { return std::string(i.param.name); });

TEST_F(Volumes, ASplitSetOfInfoZipIsRead) {
  if (!HaveTool("zip")) GTEST_SKIP() << "zip (Debian package zip) is not installed; test skipped";
  const std::vector<uint8_t> content = Pattern(200 * 1024, 9);
  WriteFileBytes(Native("big.bin"), content);
  // Changing into the folder first stores the entry as plain "big.bin", the name ExpectBigBin
  // looks for, and not under a path.
  ASSERT_EQ(RunCommand("cd " + Quoted(folder_.Native()) + " && zip -q -s 64k split.zip big.bin"), 0);
  // Makes sure the tool really split the archive. With a single file the rest of the test would
  // say nothing about split sets.
  ASSERT_TRUE(fs::exists(Native("split.z01")));
  ExpectBigBin("split.zip", TZASpanningMode::smSplitting, content);
}

TEST_F(Volumes, TheFirstVolumeMayHaveASizeOfItsOwn) {
  TZipArchive zip;
  zip.FileName = File("data.zip");
  zip.SetSpanningMode(TZASpanningMode::smSplitting);
  zip.SpanningOptions.VolumeSize = TZAVolumeSize::vsCustom;
  zip.SpanningOptions.SetCustomVolumeSize(1000);  // taken as 64 KiB
  // Applies to the first volume alone and is used exactly as given, neither rounded nor cut to 64
  // KiB. The volumes after it fall back to the custom size.
  zip.SpanningOptions.FirstVolumeSize = 100000;
  zip.OpenArchive();
  // The first two volumes take 100000 + 65536 = 165536 bytes and leave more than 84000, so
  // data.z02 is not the last volume and must be filled to the full 64 KiB.
  BytesStream source(Pattern(250000, 3));
  zip.SetCompressionMode(0);
  zip.AddFromStream(u"big.bin", source);
  zip.CloseArchive();
  EXPECT_EQ(fs::file_size(Native("data.z01")), 100000u);
  EXPECT_EQ(fs::file_size(Native("data.z02")), static_cast<uintmax_t>(k64KiB));
  EXPECT_TRUE(fs::exists(Native("data.zip")));
}

TEST_F(Volumes, AnArchiveThatFitsOneVolumeIsAPlainArchive) {
  WriteSplit("small.zip", SampleText(20));
  // No small.z01 may remain: whether a set is split is settled by how much was written, not by the
  // mode asked for.
  EXPECT_EQ(Files(), std::set<std::string>{"small.zip"});
  ExpectBigBin("small.zip", TZASpanningMode::smNone, SampleText(20));
}

TEST_F(Volumes, ASplitArchiveClosedWithoutEntriesIsAnEmptyArchive) {
  TZipArchive zip;
  zip.FileName = File("empty.zip");
  SplitInto64KiB(zip);
  zip.OpenArchive();
  zip.CloseArchive();
  EXPECT_EQ(Files(), std::set<std::string>{"empty.zip"});
  // 22 bytes is the size of a ZIP end-of-central-directory record without a comment, which is all
  // an empty archive consists of.
  EXPECT_EQ(fs::file_size(Native("empty.zip")), 22u);
  zip.OpenArchiveMode(32);
  EXPECT_EQ(zip.FileCount(), 0);
}

TEST_F(Volumes, ADamagedDirectoryOverVolumesIsNotRebuilt) {
  // 150000 bytes go past two volumes (131072), so the set has several files and its directory lies
  // in the last one, data.zip.
  WriteSplit("data.zip", Pattern(150000, 5));
  std::vector<uint8_t> last = ReadFileBytes(Native("data.zip"));
  // The end record takes the last 22 bytes, as there is no archive comment, and its field at
  // offset 16 holds where the directory starts. That offset counts from the start of the volume
  // the directory begins in, so it can index `last` directly only because the directory begins in
  // this file.
  const size_t directory = LoadLE32(&last[last.size() - 22 + 16]);
  // Bytes 28 and 29 of a directory entry are its name length, low byte first. Both set to 0xFF
  // claim a name of 65535 bytes.
  last[directory + 28] = 0xFF;  // a name longer than the directory
  last[directory + 29] = 0xFF;
  WriteFileBytes(Native("data.zip"), last);
  TZipArchive zip;
  zip.FileName = File("data.zip");
  EXPECT_EQ(ZipErrorCode([&] { zip.OpenArchiveMode(32); }), 44);
  EXPECT_FALSE(zip.IsOpen());
}

TEST_F(Volumes, AMissingVolumeIsAskedForAndItsRefusalReported) {
  const std::vector<uint8_t> content = Pattern(200 * 1024, 5);
  WriteSplit("data.zip", content);
  // Opening still succeeds without this volume, since the directory is in data.zip. The gap shows
  // only when the entry's data is read.
  fs::rename(Native("data.z02"), Native("elsewhere.bin"));
  TZipArchive zip;
  zip.FileName = File("data.zip");
  zip.OpenArchiveMode(32);
  TNullStream sink;
  // No handler is set yet, so there is nobody to supply the volume and the extraction ends with
  // code 45. The same open archive is then used again for the second attempt.
  EXPECT_EQ(ZipErrorCode([&] { zip.ExtractToStream(u"big.bin", sink); }), 45);
  // A handler that finds the volume elsewhere lets the reading go on.
  std::vector<int> asked;
  // The number counts from 1, so data.z02 arrives as 2. The handler may redirect the reading by
  // changing `name`; for volume 3 it leaves the name as proposed, and that file is in its place.
  zip.OnRequestMiddleVolume = [&](TZABaseArchiver&, int number, std::u16string& name, bool& cancel) {
    asked.push_back(number);
    if (number == 2) name = File("elsewhere.bin");
    cancel = false;
  };
  TMemoryStream out;
  zip.ExtractToStream(u"big.bin", out);
  EXPECT_EQ(StreamBytes(out), content);
  // The set has four volumes. This event covers only those between the first and the last, so 1
  // and 4 do not appear.
  EXPECT_EQ(asked, (std::vector<int>{2, 3}));
}

TEST_F(Volumes, AFullDiskIsRefusedForANewVolumeUntilAnotherIsGiven) {
  // Declared before the archive, which keeps a pointer to it, so it is destroyed after the
  // archive.
  FakeDisks disks;
  disks.free = k64KiB;  // not more than 64 KiB free: refused
  TZipArchive zip;
  zip.Disks = &disks;
  zip.FileName = File("data.zip");
  zip.SetSpanningMode(TZASpanningMode::smSplitting);
  // Without an OnDiskFull handler the lack of space is final. The refusal comes already on
  // opening, before there is an entry to write.
  EXPECT_EQ(ZipErrorCode([&] { zip.OpenArchive(); }), 45);
  EXPECT_FALSE(zip.IsOpen());
  int full = 0;
  // Raising `free` plays the change of disk. The space is checked again after the handler returns,
  // and with 50 * 65536 = 3276800 bytes it is enough, so the handler runs once.
  zip.OnDiskFull = [&](TZABaseArchiver&, int number, const std::u16string&, bool& cancel) {
    EXPECT_EQ(number, 1);
    ++full;
    disks.free = 50 * k64KiB;  // another disk
    cancel = false;
  };
  zip.OpenArchive();
  EXPECT_EQ(full, 1);
  BytesStream source(SampleText(100));
  zip.AddFromStream(u"a.txt", source);
  zip.CloseArchive();
  EXPECT_TRUE(fs::exists(Native("data.zip")));
}

// What cannot be carried out over volumes is refused with its code and
// leaves no archive behind.
TEST_F(Volumes, WhatCannotBeCarriedOutIsRefused) {
  WriteSplit("existing.zip", Pattern(100000, 2));
  // 70000 bytes are more than the 65536 of a first volume, which has to hold the whole stub; the
  // last case depends on it.
  WriteFileBytes(Native("stub.exe"), std::vector<uint8_t>(70000, 0x90));
  struct Case {
    const char* name;
    int code;
    // Gets a fresh archive and does everything up to the refusal. The code is checked over the
    // whole run, so it does not matter which of the calls refuses.
    std::function<void(TZipArchive&)> run;
  };
  auto split = SplitInto64KiB;
  const std::vector<Case> cases = {
      {"spanning without removable media", 45,
       [&](TZipArchive& zip) {
         zip.SetSpanningMode(TZASpanningMode::smSpanning);
         zip.FileName = File("spanned.zip");
         zip.OpenArchive();
       }},
      {"volumes in memory", 51,
       [&](TZipArchive& zip) {
         split(zip);
         zip.SetInMemory(true);
         zip.OpenArchive();
       }},
      {"volumes on a caller's stream", 51,
       [&](TZipArchive& zip) {
         split(zip);
         TMemoryStream stream;
         zip.OpenArchiveStream(stream, true);
       }},
      {"changing an existing split set", 52,
       [&](TZipArchive& zip) {
         zip.FileName = File("existing.zip");
         zip.OpenArchive();
         BytesStream more(Bytes("more"));
         zip.AddFromStream(u"more.txt", more);
       }},
      {"a second update block", 62,
       [&](TZipArchive& zip) {
         split(zip);
         zip.FileName = File("twice.zip");
         zip.OpenArchive();
         BytesStream a(Bytes("a"));
         // Added outside BeginUpdate, this entry forms an update block of its own, and that uses
         // up the one block a split set may have.
         zip.AddFromStream(u"a.txt", a);
         zip.BeginUpdate();
       }},
      {"a stub larger than the first volume", 47,
       [&](TZipArchive& zip) {
         split(zip);
         zip.SFXStub = File("stub.exe");
         zip.FileName = File("setup.exe");
         zip.OpenArchive();
       }},
  };
  for (const Case& c : cases) {
    // Taken anew for each case, so a file left by an earlier case is not counted against a later
    // one.
    const std::set<std::string> before = Files();
    TZipArchive zip;
    EXPECT_EQ(ZipErrorCode([&] { c.run(zip); }), c.code) << c.name;
    // After a refusal the archive may not be open, and closing may then throw as well. That is
    // accepted here: only the files left behind are compared.
    try {
      zip.CloseArchive();
    } catch (const qym::Error&) {
    }
    std::set<std::string> after = Files();
    if (c.code == 62) after.erase("twice.zip");  // the first block was written
    EXPECT_EQ(after, before) << c.name;
  }
}

TEST_F(Volumes, AFailedCommitLeavesNoVolumeBehind) {
  TZipArchive zip;
  zip.FileName = File("data.zip");
  SplitInto64KiB(zip);
  zip.OpenArchive();
  zip.BeginUpdate();
  BytesStream good(Pattern(150000, 4));
  zip.AddFromStream(u"good.bin", good);
  FailingSource bad(Pattern(150000, 5), 0);
  // The add itself is expected to pass; the failing source shows its error only when EndUpdate
  // commits the block.
  zip.AddFromStream(u"bad.bin", bad, false);
  EXPECT_THROW(zip.EndUpdate(), qym::Error);
  EXPECT_FALSE(zip.IsOpen());
  // The whole folder must be empty, so the cleanup has to cover numbered volumes as well as
  // data.zip.
  EXPECT_TRUE(Files().empty());
}

// -------------------------------------------------------------- spanning

// Removable disks played by folders: the drive is a folder, the disks
// wait in others, and the volume events swap them.
class SpannedDisks : public Volumes {
 protected:
  // Spanning is refused with code 45 when the medium is not removable, so the flag has to be set
  // before an archive is opened.
  void SetUp() override {
    disks_.removable = true;
    fs::create_directories(Native("drive"));
  }
  // The same path serves for every disk. Changing disks means changing which file lies behind this
  // name.
  std::u16string DriveFile() const { return WidePath(folder_.Native() / "drive" / "data.zip"); }
  fs::path Disk(int number) const { return folder_.Native() / ("disk" + std::to_string(number)); }
  // Takes the disk in the drive out and keeps it as `number`.
  void Eject(int number) {
    // No error if the folder is already there, so a disk can go in and out repeatedly. The move
    // empties the drive, which the next volume needs because it has the same file name.
    fs::create_directories(Disk(number));
    fs::rename(folder_.Native() / "drive" / "data.zip", Disk(number) / "data.zip");
  }
  void Insert(int number) {
    // The disk in the drive has to go out first; otherwise the rename would run into its data.zip,
    // and on POSIX systems silently replace it.
    if (inDrive_ >= 0) Eject(inDrive_);
    fs::rename(Disk(number) / "data.zip", folder_.Native() / "drive" / "data.zip");
    inDrive_ = number;
  }

  FakeDisks disks_;
  // Number of the disk in the drive, or -1 for none. Only Insert keeps it up to date, so a test
  // that calls Eject itself must set it afterwards.
  int inDrive_ = -1;
};

TEST_F(SpannedDisks, AreWrittenOneAfterTheOtherAndReadBackByDisk) {
  // 204800 bytes fill three disks (3 * 65536 = 196608) and put the remaining 8192 with the
  // directory on a fourth.
  const std::vector<uint8_t> content = Pattern(200 * 1024, 8);
  {
    TZipArchive zip;
    zip.Disks = &disks_;
    zip.FileName = DriveFile();
    zip.SetSpanningMode(TZASpanningMode::smSpanning);
    zip.SpanningOptions.VolumeSize = TZAVolumeSize::vsCustom;
    zip.SpanningOptions.SetCustomVolumeSize(k64KiB);
    int requested = 0;
    zip.OnRequestBlankVolume = [&](TZABaseArchiver&, int number, std::u16string&, bool& cancel) {
      // Disk numbers count from 1; the full disk goes out first.
      EXPECT_EQ(number, ++requested);
      // On the request for disk n, disk n-1 is moved away. Nobody asks after the fourth, so that
      // one stays in the drive.
      if (number > 1) Eject(number - 1);
      cancel = false;
    };
    zip.OpenArchive();
    BytesStream source(content);
    zip.SetCompressionMode(0);
    zip.AddFromStream(u"big.bin", source);
    zip.CloseArchive();
    EXPECT_EQ(requested, 4);
    // The handler above called Eject directly, so the fixture is told here which disk is in.
    inDrive_ = 4;
  }
  EXPECT_EQ(disks_.labels, (std::vector<std::u16string>{u"pkback# 001", u"pkback# 002", u"pkback# 003", u"pkback# 004"}));
  // Disk 4 is left out: it is still in the drive and only partly filled.
  for (int n = 1; n <= 3; ++n) EXPECT_EQ(fs::file_size(Disk(n) / "data.zip"), static_cast<uintmax_t>(k64KiB)) << n;

  TZipArchive zip;
  zip.Disks = &disks_;
  zip.FileName = DriveFile();
  std::vector<int> asked;
  zip.OnRequestFirstVolume = [&](TZABaseArchiver&, std::u16string&, bool& cancel) {
    asked.push_back(1);
    Insert(1);
    cancel = false;
  };
  zip.OnRequestMiddleVolume = [&](TZABaseArchiver&, int number, std::u16string&, bool& cancel) {
    asked.push_back(number);
    Insert(number);
    cancel = false;
  };
  // The event carries no number, so the known one is noted. The check avoids taking disk 4 out
  // only to put it back.
  zip.OnRequestLastVolume = [&](TZABaseArchiver&, std::u16string&, bool& cancel) {
    asked.push_back(4);
    if (inDrive_ != 4) Insert(4);
    cancel = false;
  };
  zip.OpenArchiveMode(32);
  EXPECT_EQ(zip.SpanningMode(), TZASpanningMode::smSpanning);
  TMemoryStream out;
  zip.ExtractToStream(u"big.bin", out);
  EXPECT_EQ(StreamBytes(out), content);
  // Opening finds the directory on disk 4, still in the drive, without asking; otherwise the list
  // would begin with 4. Extraction then goes through the disks in order.
  EXPECT_EQ(asked, (std::vector<int>{1, 2, 3, 4}));
}

// Without handlers the user is asked in boxes: a blank disk, then, when it
// is full, to clean it or put in another.
TEST_F(SpannedDisks, AFullDiskIsAskedAboutInABox) {
  disks_.free = k64KiB;
  std::vector<std::u16string> texts;
  TZABoxAnswer answer = TZABoxAnswer::Ok;
  TZipArchive zip;
  zip.Disks = &disks_;
  zip.FileName = DriveFile();
  zip.SetSpanningMode(TZASpanningMode::smSpanning);
  zip.ConfirmBox = [&](const std::u16string& text, TZABoxButtons buttons) {
    EXPECT_EQ(buttons, TZABoxButtons::OkCancel);
    texts.push_back(text);
    // rfind with position 0 can match only at the start, so this is a prefix test. Space is freed
    // only when the full-disk box is answered with Ok, as if the user had changed the disk.
    if (text.rfind(u"Disk is full", 0) == 0 && answer == TZABoxAnswer::Ok) disks_.free = 50 * k64KiB;
    return answer;
  };
  // The lambda reads `answer` by reference, so assigning it here changes how the boxes that follow
  // are answered.
  answer = TZABoxAnswer::Cancel;
  EXPECT_EQ(ZipErrorCode([&] { zip.OpenArchive(); }), 45);
  // Cancelling the first box ends the opening, so the free space is never asked about.
  EXPECT_EQ(texts, std::vector<std::u16string>{u"Please insert a blank disk #1"});
  texts.clear();
  answer = TZABoxAnswer::Ok;
  zip.OpenArchive();
  // The required 65537 bytes are 64 KiB plus one: the free space has to be more than 64 KiB, and
  // exactly 65536 falls short by a byte.
  EXPECT_EQ(texts, (std::vector<std::u16string>{
                       u"Please insert a blank disk #1",
                       u"Disk is full. Required free space: 65537 bytes, but available only: 65536 bytes. Clean the "
                       u"disk or find another blank disk"}));
  zip.CloseArchive();
  EXPECT_TRUE(fs::exists(folder_.Native() / "drive" / "data.zip"));
}

// ---------------------------------------------------------- self-extractors

std::vector<uint8_t> Stub(size_t size) {
  // The size must be at least 2 for the two letters written below, which are the signature Windows
  // programs start with.
  std::vector<uint8_t> stub(size, 0x90);
  stub[0] = 'M';
  stub[1] = 'Z';
  return stub;
}

TEST_F(Volumes, ASelfExtractorIsMadeAndOpenedAsUnzipOpensIt) {
  const std::vector<uint8_t> stub = Stub(5000);
  WriteFileBytes(Native("sfx.bin"), stub);
  const std::vector<uint8_t> content = SampleText(300);
  {
    TZipArchive zip;
    zip.SFXStub = File("sfx.bin");
    zip.FileName = File("setup.exe");
    zip.OpenArchive();
    BytesStream source(content);
    zip.AddFromStream(u"phrases.qyb", source);
    zip.CloseArchive();
  }
  const std::vector<uint8_t> bytes = ReadFileBytes(Native("setup.exe"));
  // Compares the first 5000 bytes only, so the output must be at least as long as the stub. The
  // archive follows straight after it.
  EXPECT_TRUE(std::equal(stub.begin(), stub.end(), bytes.begin()));
  TZipArchive zip;
  zip.FileName = File("setup.exe");
  zip.OpenArchiveMode(32);
  // This archive was given no SFXStub, so the size is worked out from the file itself.
  EXPECT_EQ(zip.StubSize(), 5000);
  EXPECT_EQ(Bytes(zip.ExtractToString(u"phrases.qyb")), content);
  if (!HaveTool("unzip")) GTEST_SKIP() << "unzip (Debian package unzip) is not installed; its part skipped";
  EXPECT_EQ(ExitCode(RunCommand("unzip -tq " + Quoted(Native("setup.exe")))), 0);
  std::vector<uint8_t> out;
  // With -p unzip writes the bare data to standard output without messages, so it can be compared
  // byte for byte.
  EXPECT_EQ(ExitCode(RunCommand("unzip -p " + Quoted(Native("setup.exe")) + " phrases.qyb", &out)), 0);
  EXPECT_EQ(out, content);
}

struct SelfExtractorCase {
  const char* name;
  bool advanced;
  // Everything the folder holds at the end, so the stub file sfx.bin is listed along with the
  // volumes.
  std::set<std::string> files;
};

void PrintTo(const SelfExtractorCase& c, std::ostream* os) { *os << c.name; }

class SplitSelfExtractors : public Volumes, public testing::WithParamInterface<SelfExtractorCase> {};

// The first volume is the program the user opens, in either naming of
// the volumes after it, and the set opens again from it.
TEST_P(SplitSelfExtractors, StartWithTheStubEndInAZipAndOpenAgain) {
  const std::vector<uint8_t> stub = Stub(5000);
  WriteFileBytes(Native("sfx.bin"), stub);
  // With the stub there are 155000 bytes to place, more than two volumes hold (131072) and fewer
  // than three (196608), so exactly one volume stands between the program and the .zip.
  const std::vector<uint8_t> content = Pattern(150000, 6);
  {
    TZipArchive zip;
    zip.SFXStub = File("sfx.bin");
    zip.FileName = File("setup.exe");
    SplitInto64KiB(zip);
    zip.SpanningOptions.AdvancedNaming = GetParam().advanced;
    zip.OpenArchive();
    BytesStream source(content);
    zip.AddFromStream(u"big.bin", source);
    zip.CloseArchive();
  }
  EXPECT_EQ(Files(), GetParam().files);
  const std::vector<uint8_t> first = ReadFileBytes(Native("setup.exe"));
  EXPECT_TRUE(std::equal(stub.begin(), stub.end(), first.begin()));
  // The directory is in setup.zip, yet the set is opened by its first file. The reader is not told
  // which naming was used, so it has to find the second volume under either name.
  ExpectBigBin("setup.exe", TZASpanningMode::smSplitting, content);
}

// The volume after the program is number 2 in both rows, because setup.exe counts as the first.
// The last is setup.zip in both.
INSTANTIATE_TEST_SUITE_P(
    Namings, SplitSelfExtractors,
    testing::Values(SelfExtractorCase{"Numbered", false, {"sfx.bin", "setup.exe", "setup.z02", "setup.zip"}},
                    SelfExtractorCase{"Advanced", true, {"sfx.bin", "setup.exe", "setup_002.exe", "setup.zip"}}),
    [](const testing::TestParamInfo<SelfExtractorCase>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace qym::zip
