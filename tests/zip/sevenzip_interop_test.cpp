// Zip archives written by 7-Zip at test time: their AES and classic entries
// decrypt and verify with our code; an archive we put together by hand is
// extracted by 7-Zip. The tests find the entry through the end record and
// the central directory themselves, apart from the archive reader.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <string>

#include "zip/aes_crypto_transform.h"
#include "zip/classic_cipher.h"
#include "zip/crc32.h"
#include "zip/crypto_bytes.h"
#include "archive_test_util.h"

namespace qym::zip {
namespace {

using namespace testing_util;

// What the tests need of one entry, taken from its central header. The data still includes
// whatever encryption puts around the content, and `aes` stays empty when the entry has no AES
// block.
struct Entry {
  uint16_t flags, method, time;
  uint32_t crc;
  std::vector<uint8_t> data;  // the entry's stored bytes
  std::optional<TZAAesExtraInfo> aes;
};

// The first entry of a single-volume archive without Zip64 records.
Entry FirstEntry(const std::vector<uint8_t>& zip) {
  const uint8_t* z = zip.data();
  // The end record is 22 bytes long without a comment, so the search starts there and walks back
  // over a comment if there is one. The archive must hold at least 22 bytes.
  size_t eocd = zip.size() - 22;
  while (eocd > 0 && LoadLE32(z + eocd) != 0x06054B50) --eocd;
  EXPECT_EQ(LoadLE32(z + eocd), 0x06054B50u);
  const size_t cd = LoadLE32(z + eocd + 16);
  EXPECT_EQ(LoadLE32(z + cd), 0x02014B50u);
  Entry e;
  e.flags = LoadLE16(z + cd + 8);
  e.method = LoadLE16(z + cd + 10);
  e.time = LoadLE16(z + cd + 12);
  e.crc = LoadLE32(z + cd + 16);
  const uint32_t compressed = LoadLE32(z + cd + 20);
  const uint16_t nameLen = LoadLE16(z + cd + 28), extraLen = LoadLE16(z + cd + 30);
  const uint32_t local = LoadLE32(z + cd + 42);
  // Walks the extra fields, each with a 4-byte head of id and size. The bound makes sure a whole
  // head is left before it is read.
  for (size_t p = cd + 46 + nameLen; p + 4 <= cd + 46 + nameLen + extraLen;) {
    const uint16_t id = LoadLE16(z + p), size = LoadLE16(z + p + 2);
    if (id == kAesExtraId) e.aes = ParseAesExtraBlock(z + p + 4, size);
    p += 4 + size;
  }
  EXPECT_EQ(LoadLE32(z + local), 0x04034B50u);
  // The start of the data comes from the name and extra lengths in the local header, because its
  // extra field may differ in length from the one in the central directory.
  const size_t start = local + 30 + LoadLE16(z + local + 26) + LoadLE16(z + local + 28);
  e.data.assign(zip.begin() + static_cast<long>(start), zip.begin() + static_cast<long>(start + compressed));
  return e;
}

std::vector<uint8_t> RawInflate(const std::vector<uint8_t>& in, size_t expected) {
  // One spare byte lets output that is longer than expected show up as a difference in size
  // instead of being cut to fit.
  std::vector<uint8_t> out(expected + 1);
  z_stream s{};
  // Negative window bits select raw deflate, since zip entries carry no zlib header or checksum.
  EXPECT_EQ(inflateInit2(&s, -15), Z_OK);
  s.next_in = const_cast<Bytef*>(in.data());
  s.avail_in = static_cast<uInt>(in.size());
  s.next_out = out.data();
  s.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(inflate(&s, Z_FINISH), Z_STREAM_END);
  out.resize(s.total_out);
  inflateEnd(&s);
  return out;
}

// Some text that compresses, with a random tail so it is not trivial.
std::vector<uint8_t> SampleContent() {
  std::string text;
  for (int i = 0; i < 2000; ++i) text += "phrase " + std::to_string(i) + ": {#date -format dd.mm.yyyy}\r\n";
  std::vector<uint8_t> v(text.begin(), text.end());
  const auto tail = Pattern(5000, 42);
  v.insert(v.end(), tail.begin(), tail.end());
  return v;
}

class SevenZip : public testing::Test {
 protected:
  void SetUp() override {
    // Skipping here leaves out the test body, but TearDown still runs. It therefore checks for an
    // empty dir_ before it removes anything.
    if (!HaveTool("7z")) GTEST_SKIP() << "7z (Debian package p7zip-full) is not installed; 7-Zip tests skipped";
    std::random_device rd;
    // The random suffix keeps test processes that run at the same time out of each other's
    // folders.
    dir_ = fs::temp_directory_path() / ("qym_zip_7z_" + std::to_string(rd()));
    fs::create_directories(dir_);
    content_ = SampleContent();
    WriteFileBytes(dir_ / "phrases.qyb", content_);
  }
  void TearDown() override {
    // With an error code, a failed removal does not throw out of TearDown.
    std::error_code ec;
    if (!dir_.empty()) fs::remove_all(dir_, ec);
  }

  Entry MakeArchive(const std::string& options) {
    const fs::path zip = dir_ / "made.zip";
    // 7-Zip adds to an archive that already exists, so an old one has to go first. FirstEntry
    // relies on the new entry being the first.
    fs::remove(zip);
    // Changing into the folder first lets the entry be stored under its bare file name.
    const std::string cmd = "cd '" + dir_.string() + "' && 7z a -tzip " + options + " made.zip phrases.qyb";
    EXPECT_EQ(RunCommand(cmd), 0) << cmd;
    return FirstEntry(ReadFileBytes(zip));
  }

  fs::path dir_;
  std::vector<uint8_t> content_;
};

// `compressed` is the decrypted data as the entry held it, so it still has to be inflated when the
// AES block names method 8.
struct AesDecryption {
  bool passwordOk;
  bool macMismatch;
  std::vector<uint8_t> compressed;
};

// The caller must have checked that the entry has an AES block. The steps follow the layout of the
// data: the prefix with salt and password check, the encrypted bytes, then the authentication
// code.
AesDecryption DecryptAes(const Entry& e, const std::string& password) {
  TAESCryptoTransform t(AesKeyBitsOfKind(EncryptionKindOfStrength(e.aes->Strength, 0)), 2, e.aes->Method);
  t.SetDirection(TZACryptoDirection::Decrypt);
  t.UsePassword(password);
  BytesStream stream(e.data);
  t.LoadPrefix(stream, 0);
  AesDecryption d{t.VerifyPassword(password), true, {}};
  // What remains between prefix and code is the encrypted content. For AES-256 the prefix takes 18
  // bytes and the code 10, so 1028 stored bytes hold 1000 of content.
  d.compressed.resize(e.data.size() - t.PrefixSize() - t.MacSize());
  stream.ReadBuffer(d.compressed.data(), d.compressed.size());
  // In uneven chunks, as the engine may hand them over.
  for (size_t i = 0; i < d.compressed.size(); i += 1000)
    t.DecryptChunk(d.compressed.data() + i, d.compressed.data() + i, std::min<size_t>(1000, d.compressed.size() - i));
  // The stream now stands at the stored code. It can be compared only after every chunk has gone
  // through, because it covers all the encrypted bytes.
  t.LoadMac(stream, 0);
  d.macMismatch = t.MacMismatch(0, 0);
  return d;
}

struct AesArchiveCase {
  const char* name;
  const char* options;
  uint8_t strength;
};

// Lets GoogleTest print the case by name in its messages.
void PrintTo(const AesArchiveCase& c, std::ostream* os) { *os << c.name; }


class SevenZipAes : public SevenZip, public testing::WithParamInterface<AesArchiveCase> {};

TEST_P(SevenZipAes, EntryDecryptsAndVerifies) {
  const Entry e = MakeArchive(GetParam().options);
  ASSERT_EQ(e.method, kAesMethod);
  ASSERT_TRUE(e.flags & 1);
  // DecryptAes reads the AES block without asking whether it is there, so the test has to stop
  // here if it is missing.
  ASSERT_TRUE(e.aes.has_value());
  EXPECT_EQ(e.aes->Strength, GetParam().strength);

  for (CryptoPath path : {CryptoPath::Portable, CryptoPath::Accelerated}) {
    // The switch applies to the whole process. It is set back after the loop so that later tests
    // run with the normal choice.
    detail::ForcePortableCrypto(path == CryptoPath::Portable);
    const AesDecryption d = DecryptAes(e, "Secret");
    EXPECT_TRUE(d.passwordOk);
    EXPECT_FALSE(d.macMismatch);
    // The header says method 99 for any AES entry. The real method stands in the AES block: 8 is
    // deflate, and the cases made with -mx=0 are stored.
    const auto plain = e.aes->Method == 8 ? RawInflate(d.compressed, content_.size()) : d.compressed;
    EXPECT_EQ(plain, content_);
    EXPECT_EQ(Crc32Update(0xFFFFFFFF, plain.data(), plain.size()) ^ 0xFFFFFFFF,
              Crc32Update(0xFFFFFFFF, content_.data(), content_.size()) ^ 0xFFFFFFFF);
  }
  detail::ForcePortableCrypto(false);

  // One changed byte of the encrypted data fails the authentication code.
  Entry altered = e;
  // The middle byte lies well inside the encrypted content, away from the salt and the password
  // check in front and the code at the end. The password is still accepted, and only the code can
  // show the change.
  altered.data[altered.data.size() / 2] ^= 0x01;
  EXPECT_TRUE(DecryptAes(altered, "Secret").macMismatch);
  // The wrong password differs only in the case of its first letter.
  EXPECT_FALSE(DecryptAes(e, "secret").passwordOk);
}

INSTANTIATE_TEST_SUITE_P(
    Archives, SevenZipAes,
    testing::Values(AesArchiveCase{"Aes128Stored", "-mem=AES128 -pSecret -mx=0", 1},
                    AesArchiveCase{"Aes128Deflated", "-mem=AES128 -pSecret -mx=5", 1},
                    AesArchiveCase{"Aes256Stored", "-mem=AES256 -pSecret -mx=0", 3},
                    AesArchiveCase{"Aes256Deflated", "-mem=AES256 -pSecret -mx=5", 3}),
    [](const testing::TestParamInfo<AesArchiveCase>& i) { return std::string(i.param.name); });

TEST_F(SevenZip, ClassicEntryDecrypts) {
  const Entry e = MakeArchive("-mem=ZipCrypto -pSecret -mx=0");
  ASSERT_EQ(e.method, 0);
  ASSERT_TRUE(e.flags & 1);
  std::vector<uint8_t> bytes = e.data;
  TClassicKeys keys;
  // Decrypts the 12 header bytes in place and moves the keys on. The content must follow with the
  // same keys, starting at byte 12.
  ClassicDecryptHeader("Secret", keys, bytes.data());
  // The header's last byte checks the password: the CRC's top byte, or the
  // time's high byte for an entry with a data descriptor.
  const uint8_t check = (e.flags & 8) ? static_cast<uint8_t>(e.time >> 8) : static_cast<uint8_t>(e.crc >> 24);
  // For an entry without a data descriptor, a CRC of 0xCBF43926 would make the expected byte 0xCB.
  EXPECT_EQ(bytes[11], check);
  ClassicDecryptBuffer(bytes.data() + 12, bytes.size() - 12, keys);
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 12, bytes.end()), content_);
}

// One stored AES entry in a minimal archive, as the archive writer will lay
// it out: method 99, flag 1, the AES block, the CRC-32 of the data.
std::vector<uint8_t> HandMadeArchive(const std::vector<uint8_t>& content, unsigned bits, const std::string& name) {
  TAESCryptoTransform t(bits, 2, 0);
  t.SetDirection(TZACryptoDirection::Encrypt);
  t.UsePassword("Secret");
  std::vector<uint8_t> data = t.BuildPrefix();
  // Encryption works in place on a copy, because the CRC and the uncompressed size below are taken
  // from the plain content.
  std::vector<uint8_t> body = content;
  t.EncryptChunk(body.data(), body.data(), body.size());
  data.insert(data.end(), body.begin(), body.end());
  // The code is taken after the whole body has been encrypted, and it goes behind the body, where
  // a reader looks for it.
  const auto mac = t.FinishMac();
  data.insert(data.end(), mac.begin(), mac.end());
  const auto extra = t.BuildExtraBlock().Serialized();
  const uint32_t crc = Crc32Update(0xFFFFFFFF, content.data(), content.size()) ^ 0xFFFFFFFF;

  std::vector<uint8_t> zip;
  // Numbers go out low byte first, so 0x04034B50 becomes 50 4B 03 04.
  auto put16 = [&](uint16_t v) { zip.push_back(static_cast<uint8_t>(v)); zip.push_back(static_cast<uint8_t>(v >> 8)); };
  auto put32 = [&](uint32_t v) { put16(static_cast<uint16_t>(v)); put16(static_cast<uint16_t>(v >> 16)); };
  // The 26 bytes that local and central header share, from the version needed to the extra length.
  // Writing both from one place keeps them equal.
  auto common = [&] {
    put16(51);  // version needed
    put16(1);   // encrypted
    put16(kAesMethod);
    put16(0);   // time
    // Year 0 counts from 1980, month 1 is shifted left by 5 and day 1 is added: 32 + 1 = 0x21.
    put16(0x21);  // date: 1980-01-01
    put32(crc);
    // The compressed size counts the prefix and the authentication code as well as the encrypted
    // body.
    put32(static_cast<uint32_t>(data.size()));
    put32(static_cast<uint32_t>(content.size()));
    put16(static_cast<uint16_t>(name.size()));
    put16(static_cast<uint16_t>(extra.size()));
  };
  put32(0x04034B50);
  common();
  zip.insert(zip.end(), name.begin(), name.end());
  zip.insert(zip.end(), extra.begin(), extra.end());
  zip.insert(zip.end(), data.begin(), data.end());
  const uint32_t cdOffset = static_cast<uint32_t>(zip.size());
  put32(0x02014B50);
  put16(51);  // version made by
  common();
  put16(0);     // comment length
  put16(0);     // disk
  put16(0);     // internal attributes
  put32(0x20);  // external attributes
  // The only entry starts at the first byte of the archive.
  put32(0);     // local header offset
  zip.insert(zip.end(), name.begin(), name.end());
  zip.insert(zip.end(), extra.begin(), extra.end());
  // Must be computed before the end record is appended, or the record would count towards the
  // directory's size.
  const uint32_t cdSize = static_cast<uint32_t>(zip.size()) - cdOffset;
  put32(0x06054B50);
  put16(0);
  put16(0);
  // The number of entries on this disk, then the number in the whole archive.
  put16(1);
  put16(1);
  put32(cdSize);
  put32(cdOffset);
  put16(0);
  return zip;
}

TEST_F(SevenZip, ExtractsOurAesEntries) {
  for (unsigned bits : {128u, 256u}) {
    WriteFileBytes(dir_ / "ours.zip", HandMadeArchive(content_, bits, "phrases.qyb"));
    std::vector<uint8_t> out;
    // The switch -so sends the extracted content to standard output, where it is captured and
    // compared without a file being written.
    EXPECT_EQ(RunCommand("7z x -so -pSecret '" + (dir_ / "ours.zip").string() + "'", &out), 0) << bits;
    EXPECT_EQ(out, content_) << bits << " bits";
    EXPECT_EQ(RunCommand("7z t -pSecret '" + (dir_ / "ours.zip").string() + "'"), 0) << bits;
    // A wrong password must give a nonzero exit code, which shows that 7-Zip really checks the
    // entry's encryption.
    EXPECT_NE(RunCommand("7z t -pWrong '" + (dir_ / "ours.zip").string() + "'"), 0) << bits;
  }
}

}  // namespace
}  // namespace qym::zip
