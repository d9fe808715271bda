// TZipArchive: the zip archive object the rest of the program creates. It
// fixes the engine to the zip format, keeps Zip64 off by default, ties the
// encryption method to the password and chooses deflate or stored by the
// compression mode.
//
// The program drives it so (and closes it on every path):
//   writing:  OpenArchiveStream(stream, true) or FileName + OpenArchive();
//             SetComment(...); SetPassword(key); EncryptionMethod = caAES_128;
//             AddFromStream(u"phrases.qyb", xml); EndUpdate(); CloseArchive();
//   reading:  FileName + OpenArchiveMode(32), or OpenArchiveStream(stream,
//             false); SetPassword(key); IsFilePasswordValid(...);
//             ExtractToStream / ExtractToString; EndUpdate(); CloseArchive().
#pragma once

#include "zip/base_archiver.h"

namespace qym::zip {

class TZipArchive : public TZABaseArchiver {
 public:
  TZipArchive();
  ~TZipArchive() override;

  // Between two non-empty passwords the encryption method stays; otherwise
  // a password gives caPkzipClassic and none gives caNoEncryption. So
  // EncryptionMethod is set after Password.
  void SetPassword(const std::string& value) override;
  // Refused while an archive is open.
  void SetSpanningMode(TZASpanningMode mode) override;

 protected:
  // Deflate when CompressionMode is not 0, else stored.
  void UpdateCompressionMethod() override;
};

}  // namespace qym::zip
