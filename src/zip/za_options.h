// The option objects of the archive component and the volume numbering of
// multi-volume archives.
#pragma once

#include <cstdint>

#include "zip/za_types.h"

namespace qym::zip {

// Which volume of a multi-volume archive: the first, the last, a numbered
// one, or unset.
class TZAVolumeNumberInfo {
 public:
  enum Kind : uint8_t { vkFirst = 0, vkLast = 1, vkNumbered = 2, vkUnset = 3 };

  TZAVolumeNumberInfo() { Reset(); }
  void Reset();
  bool IsFirst() const { return VolumeNumber == 0; }
  void SetFirst(bool value);
  bool IsLast() const;
  void SetLast(bool value);
  void SetNumber(int32_t n);
  bool SameVolume(const TZAVolumeNumberInfo& other) const;

  Kind VolumeKind;
  int32_t VolumeNumber;
  int32_t LastVolumeNumber;
};

// The bytes a volume size stands for; -1 for vsAutoDetect (no fixed size)
// and `custom` for vsCustom.
int64_t VolumeSizeBytes(TZAVolumeSize size, int64_t custom);

class TZASpanningOptions {
 public:
  static constexpr int64_t kMinCustomVolumeSize = 65536;

  bool AdvancedNaming = false;
  int64_t FirstVolumeSize = 0;
  TZAVolumeSize VolumeSize = TZAVolumeSize::vsAutoDetect;

  int64_t CustomVolumeSize() const { return customVolumeSize_; }
  // Values below 65536 become 65536.
  void SetCustomVolumeSize(int64_t value);

  // The first volume's own size when set, else the size VolumeSize stands for.
  int64_t VolumeSizeFor(const TZAVolumeNumberInfo& volume) const;
  void Assign(const TZASpanningOptions& other) { *this = other; }

 private:
  int64_t customVolumeSize_ = 0;
  bool unpublished_ = false;
};

class TZAOptions {
 public:
  TZAStorePathMode StorePath = TZAStorePathMode::spRelativePath;
  bool Recurse = true;
  TZAFileShareMode ShareMode = TZAFileShareMode::smShareDenyNone;
  TZAOverwriteMode OverwriteMode = TZAOverwriteMode::omAlways;
  bool CreateDirs = true;
  bool ReplaceReadOnly = true;
  bool SetAttributes = true;
  uint32_t SearchAttr = 0x28BF;  // 10431
  bool FlushBuffers = true;
  bool OEMFileNames = true;

  void Assign(const TZAOptions& other) { *this = other; }
};

}  // namespace qym::zip
