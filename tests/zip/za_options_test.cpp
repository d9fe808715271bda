/*
 * Pins the fixed answers that other zip code builds on: a stream that discards its data, the
 * option defaults, the volume sizes for split archives, the comparison of volume numbers, and the
 * tables tied to the compression modes. The tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include "zip/compression_tables.h"
#include "zip/null_stream.h"
#include "zip/za_options.h"

namespace qym::zip {
namespace {

TEST(NullStreamTest, StoresNothingAndReportsSuccess) {
  TNullStream s;
  // The bytes are preset so that a read touching the buffer would show: Read reports 3 bytes but
  // leaves them at 7.
  uint8_t buf[3] = {7, 7, 7};
  EXPECT_EQ(s.Write(buf, 3), 3);
  EXPECT_EQ(s.Read(buf, 3), 3);
  EXPECT_EQ(buf[0], 7);
  // The position does not move, so even a seek to 100 answers 0.
  EXPECT_EQ(s.Seek(100, SeekOrigin::Beginning), 0);
  s.SetSize(50);
  EXPECT_EQ(s.Size(), 0);
  // Extraction writes whole windows through WriteBuffer.
  s.WriteBuffer(buf, 3);
}

TEST(ZipOptions, DefaultsAndVolumeSizes) {
  TZAOptions o;
  EXPECT_EQ(o.StorePath, TZAStorePathMode::spRelativePath);
  EXPECT_EQ(o.ShareMode, TZAFileShareMode::smShareDenyNone);
  EXPECT_EQ(o.OverwriteMode, TZAOverwriteMode::omAlways);
  EXPECT_EQ(o.SearchAttr, 10431u);
  EXPECT_TRUE(o.OEMFileNames);
  TZAOptions other;
  other.Recurse = false;
  o.Assign(other);
  EXPECT_FALSE(o.Recurse);

  TZASpanningOptions s;
  // Custom sizes have a lower limit: 1000 is raised to 65536.
  s.SetCustomVolumeSize(1000);
  EXPECT_EQ(s.CustomVolumeSize(), 65536);
  TZAVolumeNumberInfo first;
  first.SetFirst(true);
  s.VolumeSize = TZAVolumeSize::vs1_44MB;
  EXPECT_EQ(s.VolumeSizeFor(first), 1457664);
  // A size for the first volume takes precedence over the general one, and is not raised to the
  // lower limit for custom sizes.
  s.FirstVolumeSize = 5000;
  EXPECT_EQ(s.VolumeSizeFor(first), 5000);
  TZAVolumeNumberInfo third;
  third.SetNumber(2);
  s.VolumeSize = TZAVolumeSize::vsCustom;
  // Volume 2 is not the first, so the 5000 is passed over and the custom size applies.
  EXPECT_EQ(s.VolumeSizeFor(third), 65536);
  EXPECT_EQ(VolumeSizeBytes(TZAVolumeSize::vs4700MB, 0), 4928307200LL);
  // No size is fixed in advance here, and -1 says so.
  EXPECT_EQ(VolumeSizeBytes(TZAVolumeSize::vsAutoDetect, 0), -1);
}

TEST(ZipOptions, VolumeNumbers) {
  TZAVolumeNumberInfo a, b;
  EXPECT_EQ(a.VolumeKind, TZAVolumeNumberInfo::vkUnset);
  EXPECT_TRUE(a.SameVolume(b));  // both unset
  a.SetLast(true);
  EXPECT_TRUE(a.IsLast());
  EXPECT_FALSE(a.SameVolume(b));
  // Volume 4 of an archive whose last volume is 4 counts as the last one, and so equals a volume
  // marked only as last, without a number.
  b.LastVolumeNumber = 4;
  b.SetNumber(4);
  EXPECT_TRUE(b.IsLast());
  EXPECT_TRUE(a.SameVolume(b));
  TZAVolumeNumberInfo c, d;
  c.SetNumber(3);
  d.SetNumber(3);
  EXPECT_TRUE(c.SameVolume(d));
  d.SetNumber(1);
  EXPECT_FALSE(c.SameVolume(d));
}

TEST(CompressionTables, ModesLevelsChunksAndHeaders) {
  // Indexed by mode: 512 KiB for modes 1 to 3, 1 MiB for 4 to 6 and 1.5 MiB for 7 to 9. Mode 0
  // uses 1 MiB too.
  const int chunkSizes[10] = {1048576, 524288, 524288, 524288, 1048576, 1048576, 1048576, 1572864, 1572864, 1572864};
  for (int m = 0; m <= 9; ++m) EXPECT_EQ(ChunkSizeForMode(m), static_cast<uint32_t>(chunkSizes[m])) << m;
  EXPECT_EQ(LevelOfMode(0), TZACompressionLevel::clNone);
  EXPECT_EQ(LevelOfMode(3), TZACompressionLevel::clFastest);
  EXPECT_EQ(LevelOfMode(4), TZACompressionLevel::clNormal);
  EXPECT_EQ(LevelOfMode(9), TZACompressionLevel::clMax);
  // Going from mode to level and back is not an identity: mode 4 is clNormal, and clNormal gives
  // mode 6.
  EXPECT_EQ(ModeOfLevel(TZACompressionLevel::clNormal), 6);
  EXPECT_EQ(ModeOfLevel(TZACompressionLevel::clNone), 0);
  using H = std::array<uint8_t, 2>;
  EXPECT_EQ(ZlibHeaderForMode(1), (H{0x78, 0x01}));
  EXPECT_EQ(ZlibHeaderForMode(4), (H{0x78, 0x5E}));
  EXPECT_EQ(ZlibHeaderForMode(6), (H{0x78, 0x9C}));
  // Mode 0 gets the same header as mode 9.
  EXPECT_EQ(ZlibHeaderForMode(0), (H{0x78, 0xDA}));
  EXPECT_EQ(ZlibHeaderForMode(9), (H{0x78, 0xDA}));
}

}  // namespace
}  // namespace qym::zip
