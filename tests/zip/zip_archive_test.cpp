// The archive component: its defaults and property rules, entries written
// and read back in every method and encryption, the password checks and
// the entry look-up.
#include <gtest/gtest.h>
#include <zlib.h>

#include "archive_test_util.h"
#include "base/file_system.h"
#include "support/temp_folder.h"
#include "zip/aes_crypto_transform.h"
#include "zip/zip_records.h"

namespace qym::zip {
namespace {

using namespace testing_util;

TEST(ZipArchive, DefaultsOfANewComponent) {
  TZipArchive zip;
  EXPECT_FALSE(zip.ExtractCorruptedFiles);
  EXPECT_EQ(zip.CompressionLevel(), TZACompressionLevel::clFastest);
  EXPECT_EQ(zip.CompressionMode(), 1);
  EXPECT_EQ(zip.CurrentVersion(), u"4.00 ");
  // Setting the version raises no error and has no effect: the expectation after it sees the same
  // text as before.
  zip.SetCurrentVersion(u"9");
  EXPECT_EQ(zip.CurrentVersion(), u"4.00 ");
  EXPECT_EQ(zip.Password(), "");
  EXPECT_EQ(zip.SpanningMode(), TZASpanningMode::smNone);
  EXPECT_EQ(zip.Zip64Mode, TZip64Mode::zmDisabled);
  EXPECT_TRUE(zip.UnicodeFilenames);
  EXPECT_EQ(zip.EncryptionMethod, TZACryptoAlgorithm::caNoEncryption);
  EXPECT_FALSE(zip.InMemory());
  EXPECT_TRUE(zip.Options.OEMFileNames);
  EXPECT_EQ(zip.Options.OverwriteMode, TZAOverwriteMode::omAlways);
  EXPECT_EQ(zip.FileMasks.Count(), 0);
  EXPECT_FALSE(zip.IsOpen());
  EXPECT_EQ(zip.Comment(), "");
}

TEST(ZipArchive, PasswordDecidesTheEncryptionMethodUnlessBothAreSet) {
  TZipArchive zip;
  zip.EncryptionMethod = TZACryptoAlgorithm::caAES_128;
  // The setter compares the old and the new password. Going from empty to "key" forces
  // caPkzipClassic, whatever was chosen before. Going from "key" to "other" keeps the method, and
  // an empty password resets it to caNoEncryption. So a caller who wants AES must set the password
  // first and the method second, as the other tests here do.
  zip.SetPassword("key");  // undoes a method set too early
  EXPECT_EQ(zip.EncryptionMethod, TZACryptoAlgorithm::caPkzipClassic);
  zip.EncryptionMethod = TZACryptoAlgorithm::caAES_128;
  zip.SetPassword("other");
  EXPECT_EQ(zip.EncryptionMethod, TZACryptoAlgorithm::caAES_128);
  zip.SetPassword("");
  EXPECT_EQ(zip.EncryptionMethod, TZACryptoAlgorithm::caNoEncryption);
  zip.SetPassword("again");
  EXPECT_EQ(zip.EncryptionMethod, TZACryptoAlgorithm::caPkzipClassic);
}

TEST(ZipArchive, CompressionLevelAndModeKeepInStep) {
  TZipArchive zip;
  zip.SetCompressionLevel(TZACompressionLevel::clNormal);
  EXPECT_EQ(zip.CompressionMode(), 6);
  zip.SetCompressionLevel(TZACompressionLevel::clMax);
  EXPECT_EQ(zip.CompressionMode(), 9);
  zip.SetCompressionMode(0);
  EXPECT_EQ(zip.CompressionLevel(), TZACompressionLevel::clNone);
  // Several modes share one level, so going from a mode to its level loses detail: clFastest
  // stands for mode 1 in a new component and also for mode 3 here. The number set last is kept as
  // it is.
  zip.SetCompressionMode(3);
  EXPECT_EQ(zip.CompressionLevel(), TZACompressionLevel::clFastest);
  // An out-of-range mode is refused with code 5 before anything is stored, so mode 3 is still in
  // force afterwards.
  EXPECT_EQ(ZipErrorCode([&] { zip.SetCompressionMode(10); }), 5);
  EXPECT_EQ(zip.CompressionMode(), 3);

  // Mode 0 stores, any other deflates.
  for (int mode : {0, 6}) {
    TMemoryStream target;
    // The same component is reused for both rounds, each with its own target. Outside BeginUpdate
    // an added entry is committed at once, so its method can be read while the archive is still
    // open.
    zip.SetCompressionMode(mode);
    zip.OpenArchiveStream(target, true);
    BytesStream source(SampleText(50));
    zip.AddFromStream(u"a.txt", source);
    EXPECT_EQ(zip.Entry(0).Method, mode == 0 ? 0 : 8) << mode;
    zip.CloseArchive();
  }
}

TEST(ZipArchive, SpanningModeCannotChangeOnAnOpenArchive) {
  TZipArchive zip;
  TMemoryStream target;
  zip.OpenArchiveStream(target, true);
  try {
    zip.SetSpanningMode(TZASpanningMode::smSplitting);
    FAIL();
  } catch (const EZAException&) {
    // This handler stands first so that an EZAException, the kind that carries an error code,
    // cannot pass for the plain qym::Error expected below. FAIL() returns from the test, so a
    // setter that does not throw ends it too.
    FAIL() << "not the component's error";
  } catch (const qym::Error& e) {
    EXPECT_STREQ(e.what(), "Cannot set spanning mode on open archive");
  }
  zip.CloseArchive();
  zip.SetSpanningMode(TZASpanningMode::smSplitting);
  EXPECT_EQ(zip.SpanningMode(), TZASpanningMode::smSplitting);
}

struct RoundTripCase {
  const char* name;
  TZACryptoAlgorithm method;
  int mode;
  size_t size;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case's name in
// messages instead of the raw bytes of the struct.
void PrintTo(const RoundTripCase& c, std::ostream* os) { *os << c.name; }

class RoundTrip : public testing::TestWithParam<RoundTripCase> {};

// Every method, encryption and size (empty, one byte, several deflate
// chunks) extracts to exactly its source with the password it was written
// with.
TEST_P(RoundTrip, ExtractsWhatWasAdded) {
  const RoundTripCase& c = GetParam();
  std::vector<uint8_t> content = SampleText(c.size / 60 + 1);
  // The resize fixes the exact length whatever SampleText returned: a longer text is cut and a
  // shorter one is padded with zero bytes. For size 0 the text made by SampleText(1) is cut to
  // nothing.
  content.resize(c.size);
  TMemoryStream target;
  TZipArchive zip;
  zip.SetCompressionMode(c.mode);
  zip.OpenArchiveStream(target, true);
  if (c.method != TZACryptoAlgorithm::caNoEncryption) {
    // The password has to come before the method. The other way round, the setter would see an
    // empty old password and turn an AES choice into caPkzipClassic.
    zip.SetPassword("pass word");
    zip.EncryptionMethod = c.method;
  }
  BytesStream source(content);
  zip.AddFromStream(u"folder\\entry.dat", source);
  zip.CloseArchive();

  // Reopening makes the checks below run on what was written to the stream. The password is not
  // set again: closing and reopening leaves it in the component, and the encrypted cases depend on
  // that.
  zip.OpenArchiveStream(target, false);
  ASSERT_EQ(zip.FileCount(), 1);
  const TDirItem& entry = zip.Entry(0);
  EXPECT_EQ(entry.Name, u"folder/entry.dat");
  EXPECT_EQ(entry.Flags & 1, c.method == TZACryptoAlgorithm::caNoEncryption ? 0 : 1);
  // This comparison relies on the order of the enumeration, with the AES methods at the end from
  // caAES_128 on.
  const bool aes = c.method >= TZACryptoAlgorithm::caAES_128;
  // AES entries show 99 here whatever is inside them. Otherwise an empty source is stored even
  // when a deflating mode is set: DeflatedEmpty has mode 1 and gives 0, ClassicDeflated has mode 1
  // and 700000 bytes and gives 8, and Aes128Empty gives 99.
  EXPECT_EQ(entry.Method, aes ? 99 : (c.mode == 0 || c.size == 0 ? 0 : 8));
  EXPECT_EQ(entry.EncryptionKind, static_cast<uint8_t>(c.method));
  EXPECT_EQ(zip.ExtractToString(u"folder/entry.dat"), std::string(content.begin(), content.end()));
  TMemoryStream out;
  // Extraction writes from the target's current position and does not clear it first, so the four
  // bytes put here must stay in front of the content.
  out.WriteBuffer("head", 4);
  zip.ExtractToStream(u"FOLDER\\ENTRY.DAT", out);  // any case, either separator
  EXPECT_EQ(out.View().substr(4), std::string(content.begin(), content.end()));
  // The bare name finds an entry inside a folder here, while extraction needs the folder too. An
  // entry without encryption accepts any password, which is why the wrong one is tried for
  // encrypted cases only.
  EXPECT_TRUE(zip.IsFilePasswordValid(u"entry.dat", "pass word"));
  if (c.method != TZACryptoAlgorithm::caNoEncryption) {
    EXPECT_FALSE(zip.IsFilePasswordValid(u"entry.dat", "wrong"));
  }
}

// The sizes are picked around the 512 KiB (524288 byte) chunks of mode 1: 700000 bytes take two
// chunks, while 1100000 and 1300000 take three. The last argument turns each case's name into the
// test's suffix, so the names must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Entries, RoundTrip,
    testing::Values(RoundTripCase{"StoredEmpty", TZACryptoAlgorithm::caNoEncryption, 0, 0},
                    RoundTripCase{"StoredSmall", TZACryptoAlgorithm::caNoEncryption, 0, 1},
                    RoundTripCase{"DeflatedEmpty", TZACryptoAlgorithm::caNoEncryption, 1, 0},
                    RoundTripCase{"DeflatedLarge", TZACryptoAlgorithm::caNoEncryption, 1, 1300000},
                    RoundTripCase{"DeflatedMax", TZACryptoAlgorithm::caNoEncryption, 9, 2000000},
                    RoundTripCase{"ClassicEmpty", TZACryptoAlgorithm::caPkzipClassic, 1, 0},
                    RoundTripCase{"ClassicDeflated", TZACryptoAlgorithm::caPkzipClassic, 1, 700000},
                    RoundTripCase{"ClassicStored", TZACryptoAlgorithm::caPkzipClassic, 0, 5000},
                    RoundTripCase{"Aes128Empty", TZACryptoAlgorithm::caAES_128, 1, 0},
                    RoundTripCase{"Aes128Small", TZACryptoAlgorithm::caAES_128, 1, 17},
                    RoundTripCase{"Aes128Large", TZACryptoAlgorithm::caAES_128, 1, 1100000},
                    RoundTripCase{"Aes192Stored", TZACryptoAlgorithm::caAES_192, 0, 100000},
                    RoundTripCase{"Aes256Deflated", TZACryptoAlgorithm::caAES_256, 6, 300000}),
    [](const testing::TestParamInfo<RoundTripCase>& i) { return std::string(i.param.name); });

// The raw data of entry `index` as stored.
std::vector<uint8_t> StoredData(TMemoryStream& archive, TZipArchive& zip, int32_t index) {
  const TDirItem& e = zip.Entry(index);
  const uint8_t* p = archive.Memory() + e.LocalHeaderOffset;
  // The data follows the 30 fixed bytes of the local header, the name (its length at offset 26)
  // and the extra fields (their length at offset 28). The lengths are read from the local header
  // itself because the extra fields in the central directory may have another length. The entry
  // must already be committed, or there are no bytes to point at.
  const size_t start = e.LocalHeaderOffset + 30 + LoadLE16(p + 26) + LoadLE16(p + 28);
  return {archive.Memory() + start, archive.Memory() + start + e.CompressedSize};
}

TEST(ZipArchive, DeflatedEntriesAreRawDeflateWithASyncFlushPerChunk) {
  // Mode 1 reads 512 KiB chunks: three chunks, two sync flushes.
  std::vector<uint8_t> content = Pattern(1300000, 9);
  for (size_t i = 0; i < content.size(); i += 2) content[i] = 'a';
  TMemoryStream target;
  TZipArchive zip;
  // The mode is not set, so the default of 1 applies, and the chunk size above depends on it.
  zip.OpenArchiveStream(target, true);
  BytesStream source(content);
  zip.AddFromStream(u"x", source);
  const std::vector<uint8_t> data = StoredData(target, zip, 0);
  EXPECT_NE(data[0], 0x78);  // no zlib header
  const std::vector<uint8_t> flush = {0x00, 0x00, 0xFF, 0xFF};
  int flushes = 0;
  // A sync flush ends in an empty stored block, whose length field and its complement are the
  // bytes 00 00 FF FF. The search moves on by one byte after each hit. The same four bytes could
  // also turn up inside compressed data, so the check below asks for at least two and not for
  // exactly two.
  for (auto it = data.begin(); (it = std::search(it, data.end(), flush.begin(), flush.end())) != data.end(); ++it)
    ++flushes;
  EXPECT_GE(flushes, 2);
  std::vector<uint8_t> out(content.size() + 10);
  z_stream z{};
  // Negative window bits tell zlib to expect raw deflate data without header or trailer, here with
  // a 32 KiB window.
  ASSERT_EQ(inflateInit2(&z, -15), Z_OK);
  z.next_in = const_cast<Bytef*>(data.data());
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  // Z_FINISH asks for the whole stream in one call, so the output buffer must hold everything. Its
  // ten spare bytes let an output that is too long show up in total_out instead of stopping the
  // call for lack of room.
  EXPECT_EQ(inflate(&z, Z_FINISH), Z_STREAM_END);
  EXPECT_EQ(z.avail_in, 0u);  // no Adler-32 trailer follows
  out.resize(z.total_out);
  inflateEnd(&z);
  EXPECT_EQ(out, content);
}

TEST(ZipArchive, AnEmptyAesEntryKeepsMethod99AndItsPrefixAndCode) {
  TMemoryStream target;
  TZipArchive zip;
  zip.OpenArchiveStream(target, true);
  zip.SetPassword("key");
  zip.EncryptionMethod = TZACryptoAlgorithm::caAES_128;
  TMemoryStream empty;
  zip.AddFromStream(u"empty", empty);
  const TDirItem& e = zip.Entry(0);
  EXPECT_EQ(e.Method, 99);
  EXPECT_EQ(LoadLE16(target.Memory() + 8), 99);  // local header
  // For AES-128 these are 8 bytes of salt, 2 of password verifier and 10 of authentication code: 8
  // + 2 + 10 = 20, with no encrypted content between them.
  EXPECT_EQ(e.CompressedSize, 20u);               // salt, verifier, code
  EXPECT_EQ(e.UncompressedSize, 0u);
  const auto aes = std::find_if(e.ExtraFields.begin(), e.ExtraFields.end(),
                                [](const TZAExtraField& f) { return f.HeaderId == kAesExtraId; });
  ASSERT_NE(aes, e.ExtraFields.end());
  // Data starts after the block's id and size. Two bytes of version, two of vendor and one of key
  // strength come first, so the real compression method is at offset 5.
  EXPECT_EQ(LoadLE16(aes->Data.data() + 5), 0);  // stored inside
  zip.CloseArchive();
  zip.OpenArchiveStream(target, false);
  zip.SetPassword("key");
  EXPECT_EQ(zip.ExtractToString(u"empty"), "");
  EXPECT_TRUE(zip.IsFilePasswordValid(u"empty", "key"));
  EXPECT_FALSE(zip.IsFilePasswordValid(u"empty", "kez"));
}

TEST(ZipArchive, TheOlderFormOfAnEmptyAesEntryIsStillRead) {
  // Method 0 in both headers with the AES block and data: how empty AES
  // entries were once written.
  TMemoryStream target;
  {
    TZipArchive zip;
    zip.OpenArchiveStream(target, true);
    zip.SetPassword("key");
    zip.EncryptionMethod = TZACryptoAlgorithm::caAES_128;
    TMemoryStream empty;
    zip.AddFromStream(u"empty", empty);
    zip.CloseArchive();
  }
  std::vector<uint8_t> bytes = StreamBytes(target);
  // The end record is the last 22 bytes because this archive has no comment, and its field at
  // offset 16 holds the start of the central directory. The method is at offset 8 of a local
  // header and at offset 10 of a directory header. The only local header begins at byte 0, so
  // patching bytes 8 and directory + 10 changes both.
  const size_t directory = LoadLE32(&bytes[bytes.size() - 22 + 16]);
  StoreLE16(&bytes[8], 0);
  StoreLE16(&bytes[directory + 10], 0);
  BytesStream old(bytes);
  TZipArchive zip;
  zip.OpenArchiveStream(old, false);
  // In this new component the setter selects caPkzipClassic, yet the AES entry is still read
  // correctly. Reading goes by what the entry records, not by the EncryptionMethod property.
  zip.SetPassword("key");
  EXPECT_EQ(zip.Entry(0).EncryptionKind, 2);
  EXPECT_EQ(zip.ExtractToString(u"empty"), "");
  zip.SetPassword("kez");
  EXPECT_EQ(ZipErrorCode([&] { zip.ExtractToString(u"empty"); }), 8);
}

TEST(ZipArchive, AnEntryIsEncryptedWithThePasswordItWasQueuedWith) {
  TMemoryStream target;
  TZipArchive zip;
  zip.OpenArchiveStream(target, true);
  // Between BeginUpdate and EndUpdate entries are only queued, so the password changes before
  // either is written. Both passwords are non-empty, so the change leaves caAES_256 in place for
  // the second entry.
  zip.BeginUpdate();
  zip.SetPassword("first");
  zip.EncryptionMethod = TZACryptoAlgorithm::caAES_256;
  BytesStream a(Bytes("secret one")), b(Bytes("secret two"));
  zip.AddFromStream(u"a", a);
  zip.SetPassword("second");
  zip.AddFromStream(u"b", b);
  zip.EndUpdate();
  // Extraction uses the password that is set at that moment. Entry a therefore opens with "first",
  // while b fails with code 8 until "second" is set.
  zip.SetPassword("first");
  EXPECT_EQ(zip.ExtractToString(u"a"), "secret one");
  EXPECT_EQ(ZipErrorCode([&] { zip.ExtractToString(u"b"); }), 8);
  zip.SetPassword("second");
  EXPECT_EQ(zip.ExtractToString(u"b"), "secret two");
}

class Passwords : public testing::Test {
 protected:
  void SetUp() override {
    // The salt source is replaced before the first entry is added, because the test of the chance
    // verifier match rebuilds the same salt and needs it to be predictable.
    zip_.Salts = &salts_;
    zip_.OpenArchiveStream(target_, true);
    zip_.SetPassword("right");
    zip_.EncryptionMethod = TZACryptoAlgorithm::caAES_128;
    BytesStream source(SampleText(100));
    zip_.AddFromStream(u"phrases.qyb", source);
    // Emptying the password also resets the method to none, so the second entry is written in the
    // clear. Every test of this fixture starts in that state, with the archive still open.
    zip_.SetPassword("");
    BytesStream plain(Bytes("open"));
    zip_.AddFromStream(u"plain.txt", plain);
  }
  // The archive refers to the salts and the target and is left open by the tests. Members are
  // destroyed in reverse order, so zip_ must stay last to go first.
  FixedSalt salts_;
  TMemoryStream target_;
  TZipArchive zip_;
};

TEST_F(Passwords, AWrongPasswordFailsWithItsCodeAndAsksNobody) {
  zip_.SetPassword("wrong");
  EXPECT_EQ(ZipErrorCode([&] { zip_.ExtractToString(u"phrases.qyb"); }), 8);
}

TEST_F(Passwords, AWithheldPasswordIsAnErrorNotAnEmptyEntry) {
  zip_.SetPassword("wrong");
  int asked = 0;
  zip_.OnPassword = [&](TZABaseArchiver&, const std::u16string& name, std::string&, bool& skip) {
    ++asked;
    EXPECT_EQ(name, u"phrases.qyb");
    // Skipping ends the questions after the first one, but the call still fails with code 8 and
    // writes nothing to the target. A caller can thus tell a refusal from an entry that is really
    // empty.
    skip = true;
  };
  TMemoryStream out;
  EXPECT_EQ(ZipErrorCode([&] { zip_.ExtractToStream(u"phrases.qyb", out); }), 8);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(out.Size(), 0);
}

TEST_F(Passwords, AHandlerMayGiveTheRightPassword) {
  zip_.SetPassword("wrong");
  std::vector<std::string> tries = {"still wrong", "right"};
  // The handler is asked again after each password that fails. The set password "wrong" leads to
  // the first call, "still wrong" to the second, and "right" opens the entry, so both tries are
  // used up.
  zip_.OnPassword = [&](TZABaseArchiver&, const std::u16string&, std::string& password, bool&) {
    password = tries.front();
    tries.erase(tries.begin());
  };
  EXPECT_EQ(zip_.ExtractToString(u"phrases.qyb").size(), SampleText(100).size());
  EXPECT_TRUE(tries.empty());
}

TEST_F(Passwords, IsFilePasswordValidTestsAndRestoresThePassword) {
  EXPECT_TRUE(zip_.IsFilePasswordValid(u"plain.txt", "anything"));
  // The name may be a pattern. One that matches no entry raises code 42, where extraction reports
  // 15.
  EXPECT_TRUE(zip_.IsFilePasswordValid(u"*.qyb", "right"));
  EXPECT_FALSE(zip_.IsFilePasswordValid(u"phrases.qyb", "wrong"));
  EXPECT_EQ(ZipErrorCode([&] { zip_.IsFilePasswordValid(u"missing.qyb", "right"); }), 42);

  // The test sets the given password through the setter and then the old
  // one back, and the method follows the setter's rule.
  zip_.SetPassword("old");
  zip_.EncryptionMethod = TZACryptoAlgorithm::caAES_128;
  EXPECT_TRUE(zip_.IsFilePasswordValid(u"phrases.qyb", "right"));
  EXPECT_EQ(zip_.Password(), "old");
  EXPECT_EQ(zip_.EncryptionMethod, TZACryptoAlgorithm::caAES_128);
  // Starting from an empty password, the test of "right" turns the method to caPkzipClassic and
  // putting "" back turns it to caNoEncryption. Starting from "old", both steps go between
  // non-empty passwords, so AES survives.
  zip_.SetPassword("");
  EXPECT_TRUE(zip_.IsFilePasswordValid(u"phrases.qyb", "right"));
  EXPECT_EQ(zip_.EncryptionMethod, TZACryptoAlgorithm::caNoEncryption);
  zip_.SetPassword("old");
  zip_.EncryptionMethod = TZACryptoAlgorithm::caAES_128;
  TMemoryStream other;
  TZipArchive plain;
  plain.OpenArchiveStream(other, true);
  BytesStream x(Bytes("x"));
  plain.AddFromStream(u"x", x);
  plain.SetPassword("old");
  EXPECT_TRUE(plain.IsFilePasswordValid(u"x", ""));
}

TEST_F(Passwords, AVerifierThatMatchesByChanceIsCaughtByTheTestExtraction) {
  // One wrong password in 65536 passes the 2-byte verifier: give the entry
  // the verifier of a wrong password, as if it were such a one.
  const TDirItem& entry = zip_.Entry(0);
  // The encrypted data starts after 30 fixed header bytes, the 11 characters of "phrases.qyb" and
  // extra fields of 34 and 11 bytes: 86 bytes after the header's start. Any change to the name or
  // to the extra fields moves it. The salt comparison below stops the test before it overwrites
  // the wrong bytes.
  uint8_t* data = target_.Memory() + entry.LocalHeaderOffset + 30 + 11 + 34 + 11;
  TAESCryptoTransform probe(128, 2, 8, salts_);
  probe.SetDirection(TZACryptoDirection::Encrypt);
  probe.UsePassword("lucky");
  ASSERT_EQ(std::vector<uint8_t>(data, data + 8), probe.Salt);
  // Bytes 8 and 9 follow the 8-byte salt and hold the verifier. They are changed directly in the
  // memory of the open archive, so the next check of "lucky" passes this first hurdle and has to
  // fail on the content.
  data[8] = probe.Verifier[0];
  data[9] = probe.Verifier[1];
  EXPECT_FALSE(zip_.IsFilePasswordValid(u"phrases.qyb", "lucky"));
  zip_.SetPassword("lucky");
  EXPECT_EQ(ZipErrorCode([&] { zip_.ExtractToString(u"phrases.qyb"); }), 8);
}

TEST(ZipArchive, ExtractingFromAnArchiveWithoutEntriesFails) {
  TMemoryStream target;
  TZipArchive zip;
  zip.OpenArchiveStream(target, true);
  // Code 15 means that the archive is open but has no such entry, and 13 that no archive is open.
  // IsFilePasswordValid checks for an open archive as well, before it looks for the name.
  EXPECT_EQ(ZipErrorCode([&] { zip.ExtractToString(u"phrases.qyb"); }), 15);
  zip.CloseArchive();
  EXPECT_EQ(ZipErrorCode([&] { zip.ExtractToString(u"phrases.qyb"); }), 13);
  EXPECT_EQ(ZipErrorCode([&] { zip.IsFilePasswordValid(u"phrases.qyb", ""); }), 13);
}

TEST(ZipArchive, ReplacingKeepsOneBlockOfEachKind) {
  TMemoryStream target;
  TZipArchive zip;
  zip.OpenArchiveStream(target, true);
  zip.SetPassword("k");
  zip.EncryptionMethod = TZACryptoAlgorithm::caAES_128;
  // Each round replaces the entry written by the one before. If the old extra fields were carried
  // over and new ones added, the counts below would grow with every round.
  for (const char* text : {"one", "two", "three"}) {
    BytesStream source(Bytes(text));
    zip.AddFromStream(u"Phrases.qyb", source);
  }
  // A name that differs only in case replaces the entry too.
  BytesStream last(Bytes("four"));
  zip.AddFromStream(u"PHRASES.QYB", last);
  ASSERT_EQ(zip.FileCount(), 1);
  zip.CloseArchive();
  zip.OpenArchiveStream(target, false);
  ASSERT_EQ(zip.FileCount(), 1);
  int unicode = 0, aes = 0;
  for (const TZAExtraField& f : zip.Entry(0).ExtraFields) {
    unicode += f.HeaderId == kUnicodeNameExtraId;
    aes += f.HeaderId == kAesExtraId;
  }
  EXPECT_EQ(unicode, 1);
  EXPECT_EQ(aes, 1);
  EXPECT_EQ(zip.Entry(0).Name, u"PHRASES.QYB");
  zip.SetPassword("k");
  EXPECT_EQ(zip.ExtractToString(u"phrases.qyb"), "four");
}

TEST(ZipArchive, OverwriteModesDecideWhetherAnEntryIsReplaced) {
  struct Case {
    TZAOverwriteMode mode;
    TDateTime second;
    bool replaced;
  };
  const TDateTime day = 45000;  // 2023-03-15
  // The date passed with the second entry is compared with that of the first. With omIfNewer,
  // 45001 replaces 45000 and 44999 does not; with omIfOlder, 44999 does. omPrompt without a
  // handler keeps the old entry, and an addition that is turned down raises no error.
  for (const Case& c : {Case{TZAOverwriteMode::omNever, day, false}, Case{TZAOverwriteMode::omIfNewer, day + 1, true},
                        Case{TZAOverwriteMode::omIfNewer, day - 1, false},
                        Case{TZAOverwriteMode::omIfOlder, day - 1, true},
                        Case{TZAOverwriteMode::omPrompt, day, false}}) {
    TMemoryStream target;
    TZipArchive zip;
    zip.Options.OverwriteMode = c.mode;
    zip.OpenArchiveStream(target, true);
    BytesStream first(Bytes("first")), second(Bytes("second"));
    zip.AddFromStream(u"a", first, true, 0, 0, 0x20, day);
    zip.AddFromStream(u"a", second, true, 0, 0, 0x20, c.second);
    EXPECT_EQ(zip.ExtractToString(u"a"), c.replaced ? "second" : "first") << static_cast<int>(c.mode);
  }
}

TEST(ZipArchive, DatesBecomeDosDatesAndZeroGivesZero) {
  TMemoryStream target;
  TZipArchive zip;
  zip.OpenArchiveStream(target, true);
  BytesStream a(Bytes("a")), b(Bytes("b"));
  zip.AddFromStream(u"zero", a);
  zip.AddFromStream(u"dated", b, true, 0, 0, 0x20, 45000.5);  // 2023-03-15 12:00
  EXPECT_EQ(zip.Entry(0).Time, 0);
  EXPECT_EQ(zip.Entry(0).Date, 0);
  // A DOS date keeps the years since 1980 above bit 8, the month in bits 5 to 8 and the day in the
  // low five bits: 43 * 512 + 3 * 32 + 15 = 22127. The half day in 45000.5 is noon, so the hour 12
  // goes to bit 11 of the time. Without a date both fields stay 0 and the current time is not
  // used.
  EXPECT_EQ(zip.Entry(1).Date, ((2023 - 1980) << 9) | (3 << 5) | 15);
  EXPECT_EQ(zip.Entry(1).Time, 12 << 11);
}

TEST(ZipArchive, AddingCopiesTheCallersStreamAtOnce) {
  TMemoryStream target;
  TZipArchive zip;
  zip.OpenArchiveStream(target, true);
  zip.BeginUpdate();
  {
    BytesStream source(Bytes("0123456789"));
    // The position of the source does not limit what is stored: the whole stream goes in, and the
    // position is put back to 4.
    source.SetPosition(4);
    zip.AddFromStream(u"whole", source);
    EXPECT_EQ(source.Position(), 4);  // put back
    // The last two arguments are the start and the count, so 2 and 3 select "234".
    zip.AddFromStream(u"part", source, true, 2, 3);
  }  // the caller's stream is gone before the commit
  BytesStream live(Bytes("abcdefgh"));
  // A count of 0 means up to the end, so start 5 gives "fgh". Copying is turned off here, and the
  // stream stays alive until EndUpdate has read it.
  zip.AddFromStream(u"live", live, false, 5, 0);
  zip.EndUpdate();
  EXPECT_EQ(zip.ExtractToString(u"whole"), "0123456789");
  EXPECT_EQ(zip.ExtractToString(u"part"), "234");
  EXPECT_EQ(zip.ExtractToString(u"live"), "fgh");
}

TEST(ZipArchive, TheSearchFindsEntriesByPattern) {
  TMemoryStream target;
  TZipArchive zip;
  zip.OpenArchiveStream(target, true);
  zip.BeginUpdate();
  for (const char16_t* name : {u"phrases.qyb", u"html_images\\pic1.png", u"html_images\\pic2.png", u"hidden.txt"}) {
    BytesStream s(Bytes("x"));
    // Only "hidden.txt" begins with "hi" and gets the hidden bit 0x02 on top of 0x20; the two
    // "html_images" names do not.
    zip.AddFromStream(name, s, true, 0, 0, name[0] == u'h' && name[1] == u'i' ? 0x22 : 0x20);
  }
  zip.EndUpdate();
  TZAArchiveItem rec;
  ASSERT_TRUE(zip.FindFirst(u"*.png", rec, u"", 0x28BF));
  EXPECT_EQ(rec.EntryFileName, u"pic1.png");
  EXPECT_EQ(rec.EntryFolder, u"html_images\\");
  ASSERT_TRUE(zip.FindNext(rec));
  EXPECT_EQ(rec.EntryFileName, u"pic2.png");
  EXPECT_FALSE(zip.FindNext(rec));
  // The search drops the drive prefix and ignores case, and "?" stands for one character.
  EXPECT_TRUE(zip.FindFirst(u"C:html_images\\PIC?.png", rec, u"", 0x28BF));
  // Hidden entries need the hidden bit in the mask.
  EXPECT_FALSE(zip.FindFirst(u"hidden.txt", rec, u"", 0x20));
  EXPECT_TRUE(zip.FindFirst(u"hidden.txt", rec, u"", 0x22));
  // A single byte cannot shrink, and the rate is then 0.0 and not negative.
  EXPECT_DOUBLE_EQ(rec.PackRate, 0.0);
  // Without recursion the folder must match too.
  zip.Options.Recurse = false;
  EXPECT_FALSE(zip.FindFirst(u"pic1.png", rec, u"", 0x28BF));
  EXPECT_TRUE(zip.FindFirst(u"html_images/pic1.png", rec, u"", 0x28BF));
  // An overlong name simply finds nothing; it raises no error.
  EXPECT_FALSE(zip.FindFirst(std::u16string(300, u'a'), rec, u"", 0x28BF));
  // Extraction searches without recursion: a name with "\" finds the
  // entry, the name part alone does not reach into a folder.
  zip.Options.Recurse = true;
  EXPECT_EQ(zip.ExtractToString(u"html_images\\pic2.png"), "x");
  EXPECT_EQ(ZipErrorCode([&] { zip.ExtractToString(u"pic2.png"); }), 15);
  EXPECT_TRUE(zip.Options.Recurse);
}

TEST(ZipArchive, OpeningChecksNamesAndModes) {
  testing_support::TempFolder folder;
  TZipArchive zip;
  // A missing file name gives code 9 here and 10 from OpenArchiveMode. A name whose file does not
  // exist gives 12, and an in-memory archive refuses to be opened by mode with 28. None of these
  // leaves the archive open, as the 13 at the end shows.
  EXPECT_EQ(ZipErrorCode([&] { zip.OpenArchive(); }), 9);
  EXPECT_EQ(ZipErrorCode([&] { zip.OpenArchiveMode(32); }), 10);
  zip.FileName = folder.File(u"missing.zip");
  EXPECT_EQ(ZipErrorCode([&] { zip.OpenArchiveMode(32); }), 12);
  zip.SetInMemory(true);
  EXPECT_EQ(ZipErrorCode([&] { zip.OpenArchiveMode(32); }), 28);
  EXPECT_EQ(ZipErrorCode([&] { zip.AddFromStream(u"a", *std::make_unique<TMemoryStream>()); }), 13);
}

TEST(ZipArchive, AFileHeldForWritingElsewhereOpensReadOnly) {
  testing_support::TempFolder folder;
  const std::u16string name = folder.File(u"held.zip");
  {
    TZipArchive zip;
    zip.FileName = name;
    zip.OpenArchive();
    BytesStream s(Bytes("data"));
    zip.AddFromStream(u"a", s);
    zip.CloseArchive();
  }
  // The holder must stay alive for the rest of the test. While it denies writing to others,
  // OpenArchive falls back to read-only access instead of failing, and a later addition is refused
  // with code 32 and adds no entry.
  TUniFileStream holder(name, fmOpenReadWrite | fmShareDenyWrite);
  TZipArchive zip;
  zip.FileName = name;
  zip.OpenArchive();
  EXPECT_EQ(zip.OpenMode(), TZABaseArchiver::kModeRead);
  EXPECT_EQ(zip.ExtractToString(u"a"), "data");
  BytesStream s(Bytes("more"));
  EXPECT_EQ(ZipErrorCode([&] { zip.AddFromStream(u"b", s); }), 32);
  EXPECT_EQ(zip.FileCount(), 1);
}

TEST(ZipArchive, FileArchivesAreCreatedOpenedAndExtended) {
  testing_support::TempFolder folder;
  TZipArchive zip;
  zip.FileName = folder.File(u"words.zip");
  // OpenArchive creates the file when it is missing and opens it for reading and writing when it
  // exists, as the second call further down shows.
  zip.OpenArchive();
  EXPECT_EQ(zip.OpenMode(), TZABaseArchiver::kModeCreate);
  zip.SetComment("6.0.94\r\n6.0.155");
  zip.SetPassword("k");
  zip.EncryptionMethod = TZACryptoAlgorithm::caAES_128;
  BytesStream words(SampleText(20));
  zip.AddFromStream(u"words.pal", words);
  // The entry was already committed on its own. EndUpdate without a matching BeginUpdate raises no
  // error and leaves the entry as it is.
  zip.EndUpdate();
  zip.CloseArchive();
  // A new archive closed without entries is still an archive.
  TZipArchive empty;
  empty.FileName = folder.File(u"empty.zip");
  empty.OpenArchive();
  empty.CloseArchive();
  // 22 bytes is the size of an end record without a comment, which is all that an archive without
  // entries holds.
  EXPECT_EQ(WideFileSize(folder.File(u"empty.zip")), 22);

  zip.OpenArchiveMode(0);
  EXPECT_EQ(zip.Comment(), "6.0.94\r\n6.0.155");
  zip.SetPassword("k");
  EXPECT_EQ(zip.ExtractToString(u"words.pal").size(), SampleText(20).size());
  zip.EndUpdate();
  zip.CloseArchive();
  zip.OpenArchive();
  EXPECT_EQ(zip.OpenMode(), TZABaseArchiver::kModeReadWrite);
  BytesStream more(Bytes("more"));
  zip.AddFromStream(u"more.txt", more);
  zip.CloseArchive();
  zip.OpenArchiveMode(32);
  EXPECT_EQ(zip.FileCount(), 2);
  EXPECT_EQ(zip.ExtractToString(u"more.txt"), "more");
  EXPECT_EQ(ZipErrorCode([&] { zip.SetComment("read-only"); }), 32);
  EXPECT_EQ(zip.Comment(), "6.0.94\r\n6.0.155");
}

TEST(ZipArchive, AFullTargetWhileExtractingIsAnError) {
  TMemoryStream target;
  TZipArchive zip;
  zip.OpenArchiveStream(target, true);
  BytesStream source(SampleText(2000));
  zip.AddFromStream(u"a.txt", source);
  TMemoryStream memory;
  int64_t capacity = 1000;
  // The target takes less than the content needs. The shortfall has to surface as code 46 and not
  // as a silently cut result.
  LimitedStream full(memory, capacity);
  EXPECT_EQ(ZipErrorCode([&] { zip.ExtractToStream(u"a.txt", full); }), 46);
}

TEST(ZipArchive, AStreamIsStoredEvenWhenAFolderOfItsNameExists) {
  testing_support::TempFolder folder;
  fs::create_directories(folder.Native() / "data");
  const fs::path previous = fs::current_path();
  // The entry name is relative, so with this working directory it also names a real folder. The
  // attributes must still be 0x20, those of a file, and not be taken from the disk.
  fs::current_path(folder.Native());
  TMemoryStream target;
  TZipArchive zip;
  zip.OpenArchiveStream(target, true);
  BytesStream source(Bytes("content"));
  zip.AddFromStream(u"data", source);
  // The working directory belongs to the whole process, so it is put back before the temporary
  // folder goes away and other tests run.
  fs::current_path(previous);
  EXPECT_EQ(zip.Entry(0).ExternalAttributes, 0x20u);
  EXPECT_EQ(zip.ExtractToString(u"data"), "content");
}

TEST(ZipArchive, AReplacedEntryDropsBlocksItNoLongerUses) {
  TMemoryStream target;
  TZipArchive zip;
  zip.OpenArchiveStream(target, true);
  zip.SetPassword("k");
  zip.EncryptionMethod = TZACryptoAlgorithm::caAES_128;
  BytesStream secret(Bytes("secret"));
  zip.AddFromStream(u"a", secret);
  // Clearing the password turns encryption off, and UnicodeFilenames is turned off next. The
  // replacement thus needs neither the AES block nor the name block, and its list of extra fields
  // must end up empty.
  zip.SetPassword("");
  zip.UnicodeFilenames = false;
  BytesStream open(Bytes("open"));
  zip.AddFromStream(u"A", open);
  zip.CloseArchive();
  zip.OpenArchiveStream(target, false);
  EXPECT_EQ(zip.Entry(0).Name, u"A");
  EXPECT_EQ(zip.Entry(0).EncryptionKind, 0);
  EXPECT_TRUE(zip.Entry(0).ExtraFields.empty());
  EXPECT_EQ(zip.ExtractToString(u"a"), "open");
}

TEST(ZipArchive, ANewArchiveStartsWithTheSelfExtractorStub) {
  testing_support::TempFolder folder;
  std::vector<uint8_t> stub = Pattern(4000, 5);
  stub[0] = 'M';
  stub[1] = 'Z';
  WriteFileBytes(folder.Native() / "stub.exe", stub);
  TMemoryStream target;
  TZipArchive zip;
  zip.SFXStub = folder.File(u"stub.exe");
  zip.OpenArchiveStream(target, true);
  EXPECT_EQ(zip.StubSize(), 4000);
  BytesStream a(Bytes("after the stub"));
  zip.AddFromStream(u"a.txt", a);
  EXPECT_EQ(zip.Entry(0).LocalHeaderOffset, 4000u);
  zip.CloseArchive();
  EXPECT_TRUE(std::equal(stub.begin(), stub.end(), target.Memory()));
  // With the property cleared, the stub size found on reopening can only come from the archive's
  // own bytes. Offsets count from the start of the stream with the stub included, so the first
  // header is at 4000.
  zip.SFXStub.clear();
  zip.OpenArchiveStream(target, false);
  EXPECT_EQ(zip.StubSize(), 4000);
  EXPECT_EQ(zip.Entry(0).LocalHeaderOffset, 4000u);
  EXPECT_EQ(zip.ExtractToString(u"a.txt"), "after the stub");
}

}  // namespace
}  // namespace qym::zip
