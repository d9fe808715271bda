// The picture readers' own texts: load errors, progress stages and the
// format descriptions of the registry.
#pragma once

namespace qym::imaging::texts {

// Load errors; %s is the reader's format label unless noted.
inline constexpr const char* kInvalidImage = "Cannot load image. Invalid or unexpected %s image format.";
inline constexpr const char* kInvalidColorFormat = "Invalid color format in %s file.";
inline constexpr const char* kStreamReadError = "Stream read error in %s file.";
// First %s is kCompressionScheme.
inline constexpr const char* kNotSupported = "Cannot load image. %s not supported for %s files.";
inline constexpr const char* kCompressionScheme = "The compression scheme is";
inline constexpr const char* kCrcError = "Cannot load image. CRC error found in %s file.";
inline constexpr const char* kCompressionError = "Cannot load image. Compression error found in %s file.";
inline constexpr const char* kExtraCompressedData = "Cannot load image. Extra compressed data found in %s file.";
inline constexpr const char* kInvalidPalette = "Cannot load image. Palette in %s file is invalid.";
inline constexpr const char* kUnknownCriticalChunk = "Cannot load PNG image. Unexpected but critical chunk detected.";
// %s is the extension.
inline constexpr const char* kRegisterTwice = "Attempt to register %s twice.";
// Our own: the header asks for more pixels than the program takes or than the
// rest of the file could ever fill.
inline constexpr const char* kImageTooLarge = "Cannot load image. The %s image is too large.";
// Our own: %s the format label, the picture's size ("11585 x 11585") and
// the most megapixels a picture may have.
inline constexpr const char* kImageOverBudget =
    "Cannot load image. The %s image of %s pixels is larger than the %s megapixels a picture may have.";
// Our own: an extension whose reader is not part of this build.
inline constexpr const char* kReaderMissing = "Cannot load image. Reading of %s files is not supported.";
inline constexpr const char* kStreamRead = "Stream read error.";
// Our own, for the log: %s the format label, then the rows read and the rows
// of the picture.
inline constexpr const char* kFileEndsEarly = "The %s file ends early: %s of %s rows were read, the rest is blank.";

// Progress stages.
inline constexpr const char* kPreparing = "Preparing...";
inline constexpr const char* kLoadingData = "Loading data...";
inline constexpr const char* kUpsampling = "Upsampling...";
inline constexpr const char* kTransfering = "Transfering...";

// Colour manager.
inline constexpr const char* kBadColorDepth = "Color depth is invalid. Bits per sample must be 1, 2, 4, 8 or 16.";
inline constexpr const char* kBadSampleCount = "Sample count per pixel does not correspond to the given color scheme.";
inline constexpr const char* kIndexedMismatch = "Conversion between indexed and non-indexed pixel formats is not supported.";
inline constexpr const char* kNoConversion = "Color conversion failed. Could not find a proper method.";
inline constexpr const char* kBadSubsampling = "Subsampling value is invalid. Allowed are 1, 2 and 4.";
inline constexpr const char* kVerticalSubsampling = "Vertical subsampling value must be <= horizontal subsampling value.";

// Decoders.
inline constexpr const char* kLZ77Error = "LZ77 decompression error.";
inline constexpr const char* kBogusJpegTables = "Bogus JPEG tables field.";
inline constexpr const char* kJpegStripSize = "Improper JPEG strip/tile size.";
inline constexpr const char* kJpegComponentCount = "Improper JPEG component count.";
inline constexpr const char* kJpegPrecision = "Improper JPEG data precision.";
inline constexpr const char* kJpegSampling = "Improper JPEG sampling factors.";
inline constexpr const char* kJpegFractionalLine = "Fractional JPEG scanline unsupported.";
inline constexpr const char* kJpegEndOfInput = "JPEG decompression error. Unexpected end of input.";

}  // namespace qym::imaging::texts
