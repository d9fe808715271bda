#include "zip/zip_archive.h"

#include "base/error.h"

namespace qym::zip {

TZipArchive::TZipArchive() {
  ZipFormat = true;
  Zip64Mode = TZip64Mode::zmDisabled;
  UnicodeFilenames = true;
  TZipArchive::UpdateCompressionMethod();
}

// Closing here, while the archive is still a TZipArchive, commits a pending
// block with this class's compression method.
TZipArchive::~TZipArchive() { CloseQuietly(); }

void TZipArchive::SetPassword(const std::string& value) {
  if (value.empty() || Password().empty())
    EncryptionMethod = value.empty() ? TZACryptoAlgorithm::caNoEncryption : TZACryptoAlgorithm::caPkzipClassic;
  TZABaseArchiver::SetPassword(value);
}

void TZipArchive::SetSpanningMode(TZASpanningMode mode) {
  if (IsOpen()) throw qym::Error("Cannot set spanning mode on open archive");
  TZABaseArchiver::SetSpanningMode(mode);
}

void TZipArchive::UpdateCompressionMethod() { CompressionMethod = CompressionMode() != 0 ? 8 : 0; }

}  // namespace qym::zip
