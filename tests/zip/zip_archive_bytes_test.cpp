// The bytes the archive writes and how it reads bytes it did not write:
// the phrase-file archive byte for byte, empty archives and comments,
// prepended and trailing data, damaged and hostile directories and entries.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>

#include "archive_test_util.h"
#include "hand_made_archive.h"
#include "zip/aes_crypto_transform.h"
#include "zip/crc32.h"
#include "zip/dir_manager.h"
#include "zip/write_room.h"

namespace qym::zip {
namespace {

using namespace testing_util;

std::vector<uint8_t> RawDeflate(const std::vector<uint8_t>& in, int level) {
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
  std::vector<uint8_t> out(deflateBound(&z, in.size()) + 64);
  z.next_in = const_cast<Bytef*>(in.data());
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

uint32_t Crc(const std::vector<uint8_t>& v) { return Crc32Update(0xFFFFFFFF, v.data(), v.size()) ^ 0xFFFFFFFF; }

// Writes the phrase-file container the way the program does.
std::vector<uint8_t> WritePhraseArchive(const std::vector<uint8_t>& xml, const std::string& comment,
                                        SaltSource& salts) {
  TMemoryStream target;
  BytesStream source(xml);
  TZipArchive zip;
  zip.Salts = &salts;
  zip.SetInMemory(true);
  zip.OpenArchiveStream(target, true);
  zip.SetComment(comment);
  zip.SetPassword("fixed key");
  zip.EncryptionMethod = TZACryptoAlgorithm::caAES_128;
  zip.AddFromStream(u"phrases.qyb", source, true, 0, 0, 0x20, 0);
  zip.EndUpdate();
  zip.CloseArchive();
  return StreamBytes(target);
}

TEST(ArchiveBytes, ThePhraseFileArchiveIsWrittenExactly) {
  FixedSalt salts;
  const std::vector<uint8_t> xml = SampleText(300);
  const std::string comment = "7.0.6\r\n6.0.155\r\n0\r\n-1\r\n0\r\n0";
  const std::vector<uint8_t> archive = WritePhraseArchive(xml, comment, salts);

  // The expected bytes, field by field.
  const std::vector<uint8_t> deflated = RawDeflate(xml, 1);
  TAESCryptoTransform aes(128, 2, 8, salts);
  aes.SetDirection(TZACryptoDirection::Encrypt);
  aes.UsePassword("fixed key");
  std::vector<uint8_t> data = aes.BuildPrefix();
  std::vector<uint8_t> body = deflated;
  aes.EncryptChunk(body.data(), body.data(), body.size());
  Append(data, body);
  Append(data, aes.FinishMac());
  const std::u16string name16 = u"phrases.qyb";
  const uint16_t n = 11, m = 11;

  std::vector<uint8_t> blocks;  // the Unicode name block and the AES block
  Put16(blocks, 0x554E);
  Put16(blocks, 2 * m + 8);
  Append(blocks, "NUCX");
  Put32(blocks, m);
  for (char16_t c : name16) Put16(blocks, c);
  Append(blocks, std::vector<uint8_t>{0x01, 0x99, 0x07, 0x00, 0x02, 0x00, 0x41, 0x45, 0x01, 0x08, 0x00});
  ASSERT_EQ(blocks.size(), 2u * m + 23);

  auto common = [&](std::vector<uint8_t>& v) {
    Put16(v, 1);   // flags
    Put16(v, 99);  // method
    Put16(v, 0);   // time
    Put16(v, 0);   // date
    Put32(v, Crc(xml));
    Put32(v, static_cast<uint32_t>(deflated.size() + 20));
    Put32(v, static_cast<uint32_t>(xml.size()));
    Put16(v, n);
    Put16(v, static_cast<uint16_t>(2 * m + 23));
  };
  std::vector<uint8_t> expected;
  Put32(expected, 0x04034B50);
  Put16(expected, 20);
  common(expected);
  Append(expected, "phrases.qyb");
  Append(expected, blocks);
  Append(expected, data);
  const auto d = static_cast<uint32_t>(expected.size());
  Put32(expected, 0x02014B50);
  Put16(expected, 20);
  Put16(expected, 20);
  common(expected);
  Put16(expected, 0);     // comment length
  Put16(expected, 0);     // disk
  Put16(expected, 0);     // internal attributes
  Put32(expected, 0x20);  // external attributes
  Put32(expected, 0);     // local header offset
  Append(expected, "phrases.qyb");
  Append(expected, blocks);
  ASSERT_EQ(expected.size(), d + 69u + n + 2u * m);
  Put32(expected, 0x06054B50);
  Put16(expected, 0);
  Put16(expected, 0);
  Put16(expected, 1);
  Put16(expected, 1);
  Put32(expected, 69u + n + 2u * m);
  Put32(expected, d);
  Put16(expected, static_cast<uint16_t>(comment.size()));
  Append(expected, comment);

  ASSERT_EQ(archive.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(archive[i], expected[i]) << "byte " << i;
}

// A source the archive reads in place (bytes in memory the caller keeps,
// from a position on) gives the archive a copied source gives, in one chunk
// or in several, and is left as it was.
TEST(ArchiveBytes, ASourceInMemoryGivesTheArchiveACopiedSourceGives) {
  for (size_t lines : {300, 40000}) {
    FixedSalt copiedSalts, inPlaceSalts;
    const std::vector<uint8_t> xml = SampleText(lines);
    // The larger one is deflated in several chunks of half a megabyte.
    if (lines > 300) ASSERT_GT(xml.size(), size_t(3) << 19);
    const std::vector<uint8_t> copied = WritePhraseArchive(xml, "c", copiedSalts);

    std::vector<uint8_t> held = {'p', 'r', 'e'};
    held.insert(held.end(), xml.begin(), xml.end());
    const std::vector<uint8_t> before = held;
    TReadOnlyMemoryStream source(held.data(), held.size());
    TMemoryStream target;
    TZipArchive zip;
    zip.Salts = &inPlaceSalts;
    zip.SetInMemory(true);
    zip.OpenArchiveStream(target, true);
    zip.SetComment("c");
    zip.SetPassword("fixed key");
    zip.EncryptionMethod = TZACryptoAlgorithm::caAES_128;
    zip.AddFromStream(u"phrases.qyb", source, false, 3, 0, 0x20, 0);
    zip.EndUpdate();
    zip.CloseArchive();

    EXPECT_EQ(StreamBytes(target), copied) << xml.size() << " bytes";
    EXPECT_EQ(held, before) << xml.size() << " bytes";
  }
}

TEST(ArchiveBytes, AnEmptyArchiveIsItsEndRecordAndComment) {
  BytesStream stream(std::vector<uint8_t>(100, 0x55));  // a stream that held data
  TZipArchive zip;
  zip.OpenArchiveStream(stream, true);
  EXPECT_EQ(StreamBytes(stream), FromHex("504b0506000000000000000000000000000000000000"));
  zip.SetComment("hello");
  std::vector<uint8_t> withComment = FromHex("504b0506000000000000000000000000000000000500");
  Append(withComment, "hello");
  EXPECT_EQ(StreamBytes(stream), withComment);
  zip.CloseArchive();

  // Read back: no entries, the comment, and the stub is what precedes the
  // end record.
  std::vector<uint8_t> prefixed(7, 'x');
  Append(prefixed, withComment);
  BytesStream again(prefixed);
  zip.OpenArchiveStream(again, false);
  EXPECT_EQ(zip.FileCount(), 0);
  EXPECT_EQ(zip.Comment(), "hello");
  EXPECT_EQ(zip.StubSize(), 7);
  EXPECT_EQ(ZipErrorCode([&] { zip.ExtractToString(u"phrases.qyb"); }), 15);
  // Closed while the stream it reads is still there: the stream goes first.
  zip.CloseArchive();
}

TEST(ArchiveBytes, TheLongestCommentIsFound) {
  const std::string comment(65535, 'c');
  FixedSalt salts;
  const std::vector<uint8_t> archive = WritePhraseArchive(SampleText(10), comment, salts);
  BytesStream stream(archive);
  TZipArchive zip;
  zip.OpenArchiveStream(stream, false);
  EXPECT_EQ(zip.Comment(), comment);
  zip.SetPassword("fixed key");
  EXPECT_EQ(zip.ExtractToString(u"phrases.qyb").size(), SampleText(10).size());
}

// Two entries written by us, deflated and stored, with a folder entry.
std::vector<uint8_t> PlainArchive(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  TMemoryStream target;
  TZipArchive zip;
  zip.OpenArchiveStream(target, true);
  zip.BeginUpdate();
  BytesStream sa(a), sb(b), empty;
  zip.AddFromStream(u"dir\\", empty, true, 0, 0, 0x10, 0);
  zip.AddFromStream(u"dir\\a.txt", sa);
  zip.SetCompressionMode(0);
  zip.AddFromStream(u"b.bin", sb);
  zip.EndUpdate();
  zip.CloseArchive();
  return StreamBytes(target);
}

// An archive with `prefix` before it whose offsets ignore the prefix, as
// when a program is put in front of a finished archive.
TEST(ArchiveBytes, PrependedDataIsSkippedForEveryEntry) {
  const auto a = SampleText(100), b = Pattern(3000, 7);
  std::vector<uint8_t> bytes(5000, 'M');
  bytes[0] = 'M';
  bytes[1] = 'Z';
  // A stray local header signature inside the stub must not fool it.
  bytes[100] = 'P';
  bytes[101] = 'K';
  bytes[102] = 3;
  bytes[103] = 4;
  Append(bytes, PlainArchive(a, b));
  BytesStream stream(bytes);
  TZipArchive zip;
  zip.OpenArchiveStream(stream, false);
  EXPECT_EQ(zip.StubSize(), 5000);
  ASSERT_EQ(zip.FileCount(), 3);
  // Every entry's offset is corrected, the folder's too.
  for (int32_t i = 0; i < zip.FileCount(); ++i) {
    EXPECT_GE(zip.Entry(i).LocalHeaderOffset, 5000u) << i;
    EXPECT_EQ(bytes[zip.Entry(i).LocalHeaderOffset], 'P') << i;
  }
  EXPECT_EQ(zip.ExtractToString(u"dir/a.txt"), std::string(a.begin(), a.end()));
  EXPECT_EQ(zip.ExtractToString(u"b.bin"), std::string(b.begin(), b.end()));
}

TEST(ArchiveBytes, TrailingBytesMakeTheDirectoryBeRebuilt) {
  const auto a = SampleText(100), b = Pattern(3000, 7);
  std::vector<uint8_t> bytes = PlainArchive(a, b);
  Append(bytes, "trailing garbage");
  BytesStream stream(bytes);
  TZipArchive zip;
  zip.OpenArchiveStream(stream, false);
  ASSERT_EQ(zip.FileCount(), 3);
  EXPECT_EQ(zip.Entry(0).ExternalAttributes, 0x10u);  // no size: a folder
  EXPECT_EQ(zip.Entry(1).Name, u"dir/a.txt");
  EXPECT_EQ(zip.ExtractToString(u"dir/a.txt"), std::string(a.begin(), a.end()));
  EXPECT_EQ(zip.ExtractToString(u"b.bin"), std::string(b.begin(), b.end()));
}

TEST(ArchiveBytes, WithoutEndRecordOrLocalHeaderItIsNoArchive) {
  BytesStream stream(Pattern(5000, 3));
  TZipArchive zip;
  EXPECT_EQ(ZipErrorCode([&] { zip.OpenArchiveStream(stream, false); }), 35);
  EXPECT_FALSE(zip.IsOpen());
}

TEST(ArchiveBytes, ACentralHeaderWithAWrongSignatureIsStillRead) {
  const auto a = SampleText(10), b = Pattern(300, 7);
  std::vector<uint8_t> bytes = PlainArchive(a, b);
  const size_t endAt = bytes.size() - 22;
  const size_t directory = LoadLE32(&bytes[endAt + 16]);
  bytes[directory] = 'X';
  BytesStream stream(bytes);
  TZipArchive zip;
  zip.OpenArchiveStream(stream, false);
  EXPECT_EQ(zip.FileCount(), 3);
  EXPECT_EQ(zip.ExtractToString(u"b.bin"), std::string(b.begin(), b.end()));
}

TEST(ArchiveBytes, TheEntryCountIsCappedByTheDirectorySize) {
  const auto a = SampleText(10), b = Pattern(300, 7);
  std::vector<uint8_t> bytes = PlainArchive(a, b);
  const size_t endAt = bytes.size() - 22;
  // The end record claims 65534 entries in a directory that holds three.
  StoreLE16(&bytes[endAt + 8], 65534);
  StoreLE16(&bytes[endAt + 10], 65534);
  BytesStream stream(bytes);
  TZipArchive zip;
  zip.OpenArchiveStream(stream, false);
  // The directory holds no more than its size / 46 entries; what the cap
  // lets in past the three real ones does not parse, so the directory is
  // rebuilt from the local headers.
  EXPECT_EQ(zip.FileCount(), 3);
  EXPECT_EQ(zip.ExtractToString(u"b.bin"), std::string(b.begin(), b.end()));
}

TEST(ArchiveBytes, AFlagWithAHighVersionGivesNoEncryptionKind) {
  const auto a = SampleText(10), b = Pattern(300, 7);
  std::vector<uint8_t> bytes = PlainArchive(a, b);
  const size_t endAt = bytes.size() - 22;
  const size_t directory = LoadLE32(&bytes[endAt + 16]);
  bytes[directory + 8] |= 1;                   // flags: encrypted
  StoreLE16(&bytes[directory + 6], 0x4114);    // version needed
  BytesStream stream(bytes);
  TZipArchive zip;
  zip.OpenArchiveStream(stream, false);
  EXPECT_EQ(zip.Entry(0).EncryptionKind, 0);
  EXPECT_EQ(zip.Entry(1).EncryptionKind, 0);
}

// One entry whose header lies about its size: the content of `real` (all
// zeros, highly compressible) declared as `declared` bytes.
std::vector<uint8_t> LyingArchive(size_t real, uint32_t declared) {
  TMemoryStream target;
  {
    TZipArchive zip;
    zip.SetCompressionMode(9);
    zip.OpenArchiveStream(target, true);
    BytesStream zeros(std::vector<uint8_t>(real, 0));
    zip.AddFromStream(u"bomb.bin", zeros);
    zip.CloseArchive();
  }
  std::vector<uint8_t> bytes = StreamBytes(target);
  const size_t endAt = bytes.size() - 22;
  const size_t directory = LoadLE32(&bytes[endAt + 16]);
  StoreLE32(&bytes[directory + 24], declared);
  StoreLE32(&bytes[22], declared);
  return bytes;
}

// Counts what is written and keeps only the size.
class CountingStream final : public TStream {
 public:
  int64_t Read(void*, int64_t) override { return 0; }
  int64_t Write(const void*, int64_t count) override {
    written += count;
    return count;
  }
  int64_t Seek(int64_t, SeekOrigin) override { return written; }
  void SetSize(int64_t) override {}
  int64_t written = 0;
};

TEST(ArchiveBytes, InflatingStopsPastTheDeclaredSize) {
  const std::vector<uint8_t> bytes = LyingArchive(4 << 20, 1000);
  EXPECT_LT(bytes.size(), 100000u);
  BytesStream stream(bytes);
  TZipArchive zip;
  zip.OpenArchiveStream(stream, false);
  CountingStream out;
  EXPECT_EQ(ZipErrorCode([&] { zip.ExtractToStream(u"bomb.bin", out); }), 8);
  EXPECT_LE(out.written, 1000);
}

// Memory of a fixed size that offers the archive room to inflate into, as
// the phrase file's feed does; what does not come through the room is
// written as into any stream, while it fits.
class RoomStream final : public TStream, public IWriteRoom {
 public:
  explicit RoomStream(size_t capacity) : bytes_(capacity) {}
  int64_t Read(void*, int64_t) override { return 0; }
  int64_t Write(const void* data, int64_t count) override {
    if (count <= 0 || size_t(count) > bytes_.size() - size_) return 0;
    std::memcpy(bytes_.data() + size_, data, size_t(count));
    size_ += size_t(count);
    written += count;
    return count;
  }
  int64_t Seek(int64_t offset, SeekOrigin origin) override {
    const int64_t at = (origin == SeekOrigin::Beginning ? 0 : int64_t(size_)) + offset;
    return at == int64_t(size_) ? at : -1;
  }
  void SetSize(int64_t) override {}
  std::span<uint8_t> WriteRoom() override { return std::span<uint8_t>(bytes_).subspan(size_); }
  bool CommitRoom(int64_t count) override {
    if (count < 0 || size_t(count) > bytes_.size() - size_) return false;
    if (commits.empty() && sourceRead) sourceReadAtFirstCommit = *sourceRead;
    size_ += size_t(count);
    committed += count;
    commits.push_back(count);
    return true;
  }
  std::vector<uint8_t> Bytes() const { return {bytes_.begin(), bytes_.begin() + std::ptrdiff_t(size_)}; }

  int64_t written = 0, committed = 0;
  std::vector<int64_t> commits;  // each commit's bytes, in order
  // With `sourceRead` (what the archive's source has given so far): its
  // value when the first bytes came.
  const int64_t* sourceRead = nullptr;
  int64_t sourceReadAtFirstCommit = -1;

 private:
  std::vector<uint8_t> bytes_;
  size_t size_ = 0;
};

// An archive's bytes that count what is read of them.
class CountedSource final : public BytesStream {
 public:
  explicit CountedSource(const std::vector<uint8_t>& bytes) : BytesStream(bytes) {}
  int64_t Read(void* buffer, int64_t count) override {
    const int64_t n = BytesStream::Read(buffer, count);
    read += n;
    return n;
  }
  int64_t read = 0;
};

// The four bytes of `value` replaced wherever they stand (an entry's CRC in
// its local header and in the directory).
void ReplaceWord(std::vector<uint8_t>& bytes, uint32_t value, uint32_t by) {
  for (size_t i = 0; i + 4 <= bytes.size(); ++i)
    if (LoadLE32(&bytes[i]) == value) StoreLE32(&bytes[i], by);
}

// A target that offers room gets the entry inflated straight into it, with
// the same checks as any target: the CRC of a plain entry, the declared
// size, and a target that takes no more.
TEST(ArchiveBytes, ATargetWithRoomGetsItsBytesInflatedInPlaceAndChecked) {
  FixedSalt salts;
  const std::vector<uint8_t> text = SampleText(12000), stored = Pattern(300000, 7);
  const std::vector<uint8_t> plain = PlainArchive(text, stored);
  std::vector<uint8_t> badCrc = plain;
  ReplaceWord(badCrc, Crc(text), Crc(text) ^ 1);
  struct Case {
    const char* name;
    std::vector<uint8_t> archive;
    std::u16string entry;
    size_t capacity;
    std::vector<uint8_t> expected;  // empty: the extraction fails
    int error;                      // its code
    int64_t most;                   // and the most bytes that came before
    bool inPlace;                   // made in the room, not written
  };
  const Case cases[] = {
      {"deflated, its CRC checked", plain, u"dir/a.txt", text.size(), text, 0, 0, true},
      {"deflated and encrypted", WritePhraseArchive(text, "", salts), u"phrases.qyb", text.size(), text, 0, 0, true},
      {"stored", plain, u"b.bin", stored.size(), stored, 0, 0, false},
      {"a CRC that does not match", badCrc, u"dir/a.txt", text.size(), {}, 8, int64_t(text.size()), true},
      {"more than declared", LyingArchive(4 << 20, 1000), u"bomb.bin", 4 << 20, {}, 8, 1000, true},
      {"more than the target takes", plain, u"dir/a.txt", text.size() / 2, {}, 46, int64_t(text.size() / 2), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BytesStream stream(c.archive);
    TZipArchive zip;
    zip.OpenArchiveStream(stream, false);
    zip.SetPassword("fixed key");
    RoomStream target(c.capacity);
    const int error = ZipErrorCode([&] { zip.ExtractToStream(c.entry, target); });
    if (c.expected.empty()) {
      EXPECT_EQ(error, c.error);
      EXPECT_LE(target.committed + target.written, c.most);
    } else {
      EXPECT_EQ(error, -1);
      EXPECT_TRUE(target.Bytes() == c.expected) << target.Bytes().size() << " bytes of " << c.expected.size();
    }
    if (c.inPlace) {
      EXPECT_GT(target.committed, 0);
    } else {
      EXPECT_EQ(target.committed, 0);
    }
  }
}

// A large entry reaches a target with room as it is inflated: its first
// bytes come once a small piece of it was read, decrypted and inflated (the
// reader of a phrase document starts on them), and the pieces then grow to
// the full window. The bytes are those of the entry.
TEST(ArchiveBytes, ATargetWithRoomGetsTheFirstBytesOfALargeEntrySoon) {
  FixedSalt salts;
  const std::vector<uint8_t> text = SampleText(60000);
  const std::vector<uint8_t> archive = WritePhraseArchive(text, "", salts);
  ASSERT_GT(archive.size(), size_t(4) << 16) << "the entry should span several pieces";
  CountedSource stream(archive);
  TZipArchive zip;
  zip.OpenArchiveStream(stream, false);
  zip.SetPassword("fixed key");
  RoomStream target(text.size());
  target.sourceRead = &stream.read;
  const int64_t readBefore = stream.read;
  ASSERT_EQ(ZipErrorCode([&] { zip.ExtractToStream(u"phrases.qyb", target); }), -1);
  EXPECT_TRUE(target.Bytes() == text);
  ASSERT_FALSE(target.commits.empty());
  // The entry's headers and encryption prefix, then one piece of 64 KB.
  EXPECT_LE(target.sourceReadAtFirstCommit - readBefore, 65536 + 1024);
  EXPECT_LE(target.commits.front(), 16384);
  const int64_t largest = *std::max_element(target.commits.begin(), target.commits.end());
  EXPECT_EQ(largest, 262144) << target.commits.size() << " commits";
}

TEST(ArchiveBytes, DataShorterThanTheirEncryptionPrefixFail) {
  FixedSalt salts;
  std::vector<uint8_t> bytes = WritePhraseArchive(SampleText(10), "", salts);
  const size_t endAt = bytes.size() - 22;
  const size_t directory = LoadLE32(&bytes[endAt + 16]);
  for (uint32_t size : {0u, 5u, 19u}) {
    std::vector<uint8_t> damaged = bytes;
    StoreLE32(&damaged[directory + 20], size);  // compressed size
    BytesStream stream(damaged);
    TZipArchive zip;
    zip.OpenArchiveStream(stream, false);
    zip.SetPassword("fixed key");
    EXPECT_EQ(ZipErrorCode([&] { zip.ExtractToString(u"phrases.qyb"); }), 8) << size;
    EXPECT_FALSE(zip.IsFilePasswordValid(u"phrases.qyb", "fixed key")) << size;
  }
}

// An entry AuthenticateEntry has just passed is extracted without its code
// computed a second time (and its keys derived once), however often; any
// other is checked in full. A changed byte of
// the last entry's stored code (which decrypting and inflating never see)
// fails the extraction unless that entry was authenticated on the same
// bytes.
TEST(ArchiveBytes, OnlyTheEntryJustAuthenticatedSkipsItsSecondCheck) {
  FixedSalt salts;
  const std::vector<uint8_t> a = SampleText(30), b = SampleText(30, 7);
  TMemoryStream written;
  {
    BytesStream sa(a), sb(b);
    TZipArchive zip;
    zip.Salts = &salts;
    zip.SetInMemory(true);
    zip.OpenArchiveStream(written, true);
    zip.SetPassword("fixed key");
    zip.EncryptionMethod = TZACryptoAlgorithm::caAES_128;
    zip.AddFromStream(u"a.txt", sa, true, 0, 0, 0x20, 0);
    zip.AddFromStream(u"b.txt", sb, true, 0, 0, 0x20, 0);
    zip.EndUpdate();
    zip.CloseArchive();
  }
  const std::vector<uint8_t> bytes = StreamBytes(written);
  size_t codeEnd = 0;  // one past the last byte of b.txt's code
  {
    BytesStream probe(bytes);
    TZipArchive reader;
    reader.OpenArchiveStream(probe, false);
    const TDirItem& item = reader.Entry(1);
    const size_t at = EffectiveOffset(item);
    codeEnd = at + 30 + LoadLE16(&bytes[at + 26]) + LoadLE16(&bytes[at + 28]) + size_t(EffectiveCompressedSize(item));
  }
  const std::string bText(b.begin(), b.end());

  struct Case {
    const char* name;
    const char* authenticate;  // the entry passed first, if any
    bool closeBetween;         // the archive closed and opened again
    bool extracts;
  };
  const Case cases[] = {
      {"b_authenticated", "b.txt", false, true},
      {"nothing_authenticated", nullptr, false, false},
      {"another_entry_authenticated", "a.txt", false, false},
      {"opened_again_since", "b.txt", true, false},
  };
  for (const Case& c : cases) {
    BytesStream stream(bytes);
    TZipArchive zip;
    zip.OpenArchiveStream(stream, false);
    zip.SetPassword("fixed key");
    if (c.authenticate) ASSERT_TRUE(zip.AuthenticateEntry(Widen(c.authenticate))) << c.name;
    if (c.closeBetween) {
      zip.CloseArchive();
      zip.OpenArchiveStream(stream, false);
    }
    zip.SetPassword("fixed key");
    // The code changed after the authentication, in the same bytes.
    const uint8_t changed = uint8_t(bytes[codeEnd - 1] ^ 0x01);
    stream.SetPosition(int64_t(codeEnd - 1));
    stream.WriteBuffer(&changed, 1);
    TMemoryStream out;
    const int code = ZipErrorCode([&] { zip.ExtractAuthenticatedToStream(u"b.txt", out); });
    if (c.extracts) {
      EXPECT_EQ(code, -1) << c.name;
      EXPECT_EQ(out.View(), bText) << c.name;
      // Extracted again, with keys of its own this time.
      TMemoryStream second;
      EXPECT_EQ(ZipErrorCode([&] { zip.ExtractAuthenticatedToStream(u"b.txt", second); }), -1) << c.name;
      EXPECT_EQ(second.View(), bText) << c.name;
    } else {
      EXPECT_EQ(code, 8) << c.name;
    }
    // The plain extraction always checks.
    TMemoryStream again;
    EXPECT_EQ(ZipErrorCode([&] { zip.ExtractToStream(u"b.txt", again); }), 8) << c.name;
  }
}

TEST(ArchiveBytes, AnAlteredPlainEntryFailsItsCrc) {
  const auto a = SampleText(10), b = Pattern(300, 7);
  std::vector<uint8_t> bytes = PlainArchive(a, b);
  BytesStream probe(bytes);
  TZipArchive reader;
  reader.OpenArchiveStream(probe, false);
  const size_t at = reader.Entry(2).LocalHeaderOffset + 30 + 5 + 100;  // inside b.bin's stored data
  reader.CloseArchive();
  bytes[at] ^= 0x40;
  BytesStream stream(bytes);
  TZipArchive zip;
  zip.OpenArchiveStream(stream, false);
  EXPECT_EQ(ZipErrorCode([&] { zip.ExtractToString(u"b.bin"); }), 8);
  // Wanted anyway, the damaged data come out.
  zip.ExtractCorruptedFiles = true;
  EXPECT_EQ(zip.ExtractToString(u"b.bin").size(), b.size());
}

// Such a name is written in UTF-8 with its flag, and in the Unicode block
// unless that is switched off: either brings it back exactly.
TEST(ArchiveBytes, NamesOutsideTheCodePageComeBackWithOrWithoutTheUnicodeBlock) {
  const std::u16string name = u"\u4e2d\u6587 \u00e9t\u00e9.txt";
  for (bool unicode : {true, false}) {
    TMemoryStream target;
    TZipArchive zip;
    zip.UnicodeFilenames = unicode;
    zip.OpenArchiveStream(target, true);
    BytesStream content(Bytes("x"));
    zip.AddFromStream(name, content);
    zip.CloseArchive();
    zip.OpenArchiveStream(target, false);
    EXPECT_EQ(zip.Entry(0).Name, name) << unicode;
    EXPECT_EQ(zip.Entry(0).ExtraFields.size(), unicode ? 1u : 0u) << unicode;
    zip.CloseArchive();
  }
}

}  // namespace
}  // namespace qym::zip

namespace qym::zip {
namespace {

using namespace testing_util;

// Our archive with Zip64 end records put in front of its end record, whose
// own fields then hold all ones; `stub` bytes go before it all.
std::vector<uint8_t> WithZip64EndRecords(const std::vector<uint8_t>& archive, size_t stub, bool locatorPointsRight) {
  const size_t endAt = archive.size() - 22;
  const uint16_t entries = LoadLE16(&archive[endAt + 10]);
  const uint32_t size = LoadLE32(&archive[endAt + 12]);
  const uint32_t offset = LoadLE32(&archive[endAt + 16]);
  std::vector<uint8_t> out(stub, 'S');
  out.insert(out.end(), archive.begin(), archive.begin() + static_cast<long>(endAt));
  TZAZip64EndRecord record;
  record.EntriesOnDisk = record.TotalEntries = entries;
  record.DirectorySize = size;
  record.DirectoryOffset = offset;
  TZAZip64Locator locator;
  locator.Offset = locatorPointsRight ? endAt : 12345678;
  uint8_t bytes[kZip64EndRecordSize + kZip64LocatorSize];
  record.Save(bytes);
  locator.Save(bytes + kZip64EndRecordSize);
  out.insert(out.end(), bytes, bytes + sizeof bytes);
  TZAEndRecord end;
  end.EntriesOnDisk = end.TotalEntries = 0xFFFF;
  end.DirectorySize = 0xFFFFFFFF;
  end.DirectoryOffset = 0xFFFFFFFF;
  uint8_t e[kEndRecordSize];
  end.Save(e);
  out.insert(out.end(), e, e + sizeof e);
  return out;
}

TEST(ArchiveBytes, Zip64EndRecordsAreRead) {
  const auto a = SampleText(10), b = Pattern(300, 7);
  const std::vector<uint8_t> plain = PlainArchive(a, b);
  for (size_t stub : {size_t{0}, size_t{777}}) {
    BytesStream stream(WithZip64EndRecords(plain, stub, true));
    TZipArchive zip;
    zip.OpenArchiveStream(stream, false);
    EXPECT_EQ(zip.FileCount(), 3) << stub;
    EXPECT_EQ(zip.StubSize(), static_cast<int64_t>(stub));
    EXPECT_EQ(zip.ExtractToString(u"b.bin"), std::string(b.begin(), b.end())) << stub;
  }
  // A locator that points nowhere, with no record before it either.
  std::vector<uint8_t> broken = WithZip64EndRecords(plain, 0, false);
  broken[broken.size() - 22 - 20 - 56] = 'X';
  BytesStream stream(broken);
  TZipArchive zip;
  EXPECT_EQ(ZipErrorCode([&] { zip.OpenArchiveStream(stream, false); }), 40);
}

TEST(ArchiveBytes, SixtyFiveThousandEntriesGetZip64EndRecords) {
  TMemoryStream target;
  TZipArchive zip;
  zip.OpenArchiveStream(target, true);
  zip.BeginUpdate();
  TMemoryStream empty;
  for (int i = 0; i < 65536; ++i) zip.AddFromStream(Widen(std::to_string(i)), empty);
  zip.EndUpdate();
  zip.CloseArchive();
  const std::vector<uint8_t> bytes = StreamBytes(target);
  EXPECT_EQ(LoadLE16(&bytes[bytes.size() - 22 + 10]), 0xFFFF);
  EXPECT_EQ(LoadLE32(&bytes[bytes.size() - 22 - 20]), kZip64LocatorSignature);
  zip.OpenArchiveStream(target, false);
  EXPECT_EQ(zip.FileCount(), 65536);
  EXPECT_EQ(zip.Entry(65535).Name, u"65535");
}

}  // namespace
}  // namespace qym::zip
