/*
 * Tracks which volume of a split archive is meant and how many bytes it may hold. A volume is
 * known by its number or, while the last number is unknown (-1), a last one by its kind alone.
 * VolumeSizeFor asks IsFirst to choose between the first volume's own size and the general one.
 */
#include "zip/za_options.h"

#include <algorithm>

namespace qym::zip {

void TZAVolumeNumberInfo::Reset() {
  VolumeKind = vkUnset;
  VolumeNumber = -1;
  LastVolumeNumber = -1;
}

void TZAVolumeNumberInfo::SetFirst(bool value) {
  if (!value) return;
  VolumeNumber = 0;
  VolumeKind = vkFirst;
}

bool TZAVolumeNumberInfo::IsLast() const {
  // While no last number is known, comparing numbers would make a freshly reset object, -1 against
  // -1, count as last.
  if (LastVolumeNumber == -1) return VolumeKind == vkLast;
  return VolumeNumber == LastVolumeNumber;
}

void TZAVolumeNumberInfo::SetLast(bool value) {
  if (!value) return;
  VolumeNumber = LastVolumeNumber;
  VolumeKind = vkLast;
}

void TZAVolumeNumberInfo::SetNumber(int32_t n) {
  VolumeKind = vkNumbered;
  VolumeNumber = n;
}

bool TZAVolumeNumberInfo::SameVolume(const TZAVolumeNumberInfo& other) const {
  if (IsLast()) return other.IsLast();
  if (IsFirst()) return other.IsFirst();
  // A negative number gives no position to compare, so two unset volumes match by kind.
  if (VolumeNumber < 0) return VolumeKind == other.VolumeKind;
  return VolumeNumber == other.VolumeNumber;
}

int64_t VolumeSizeBytes(TZAVolumeSize size, int64_t custom) {
  switch (size) {
    case TZAVolumeSize::vsAutoDetect: return -1;
    case TZAVolumeSize::vsCustom: return custom;
    case TZAVolumeSize::vs1_44MB: return 1457664;
    case TZAVolumeSize::vs100MB: return 104857600;
    case TZAVolumeSize::vs200MB: return 209715200;
    case TZAVolumeSize::vs250MB: return 262144000;
    case TZAVolumeSize::vs600MB: return 629145600;
    case TZAVolumeSize::vs650MB: return 681574400;
    case TZAVolumeSize::vs700MB: return 734003200;
    // The sizes from 100 MB up count 1048576 bytes per MB: 4700 * 1048576 = 4928307200, which no
    // longer fits 32 bits.
    case TZAVolumeSize::vs4700MB: return 4928307200LL;
  }
  return -1;
}

void TZASpanningOptions::SetCustomVolumeSize(int64_t value) {
  customVolumeSize_ = std::max(value, kMinCustomVolumeSize);
}

int64_t TZASpanningOptions::VolumeSizeFor(const TZAVolumeNumberInfo& volume) const {
  if (volume.IsFirst() && FirstVolumeSize > 0) return FirstVolumeSize;
  return VolumeSizeBytes(VolumeSize, customVolumeSize_);
}

}  // namespace qym::zip
