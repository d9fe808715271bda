// The zip component's enumerations, in their published order.
#pragma once

#include <cstdint>

namespace qym::zip {

// Values count up from 0 in the order listed, so clMax is 3, and a name put in the middle would
// shift those after it.
enum class TZACompressionLevel : uint8_t { clNone, clFastest, clNormal, clMax };

// Also the order of a directory entry's EncryptionKind.
enum class TZACryptoAlgorithm : uint8_t { caNoEncryption, caPkzipClassic, caAES_128, caAES_192, caAES_256 };

enum class TZAProcessOperation : uint8_t {
  poAdd, poMove, poDelete, poUpdate, poExtract, poTest, poRename, poChangeAttr, poChangeComment, poMakeSFX
};

enum class TZAProgressPhase : uint8_t { ppStart, ppProcess, ppEnd };
enum class TZAAction : uint8_t { fxaRetry, fxaIgnore, fxaAbort };
enum class TZAOverwriteMode : uint8_t { omPrompt, omAlways, omNever, omIfNewer, omIfOlder };
// The sm prefix is shared with TZASpanningMode; as both are scoped enums, their names cannot
// clash.
enum class TZAFileShareMode : uint8_t {
  smShareCompat, smShareExclusive, smShareDenyWrite, smShareDenyRead, smShareDenyNone
};
enum class TZAStorePathMode : uint8_t { spNoPath, spRelativePath, spFullPath, spFullPathWithDrive };
enum class TZip64Mode : uint8_t { zmDisabled, zmAuto, zmAlways };
enum class TZASpanningMode : uint8_t { smNone, smSpanning, smSplitting };
// The first two values name no size; the fixed sizes follow in rising order, from vs1_44MB as 2 to
// vs4700MB as 9.
enum class TZAVolumeSize : uint8_t {
  vsAutoDetect, vsCustom, vs1_44MB, vs100MB, vs200MB, vs250MB, vs600MB, vs650MB, vs700MB, vs4700MB
};

}  // namespace qym::zip
