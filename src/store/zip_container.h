// The normal stored form of a phrase file: a zip archive whose comment
// carries six lines (the format version, the program version and the
// file's four import flags) and whose entries are encrypted with AES-128
// under the fixed key: first the pictures and embedded documents the items
// add while the document is written, then "phrases.qyb" with the XML
// document in UTF-8. Anything that keeps the archive or that entry from
// being read gives "Phrase file is damaged!".
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/streams.h"

#include "store/phrase_container.h"

namespace qym {

class TCustomQymFolder;

// The entry that holds the document.
inline constexpr char16_t kPhraseDocumentEntry[] = u"phrases.qyb";

// The archive comment of `file`: "7.0.6", the program version, then "-1"
// or "0" for OnlyImport, Silent, Optimize and DoMerge, joined by CR LF.
std::string PhraseArchiveComment(const TCustomQymFolder& file, std::u16string_view programVersion);

// The program version the comment carries: the settings' one, else the
// version this program was built as.
std::u16string PhraseProgramVersion();

namespace zip {
class TDeflateAhead;
}

// One entry of an archive written under the fixed key; `deflated`, when
// given, holds `bytes` deflated already (at the archive's mode).
struct TKeyedEntry {
  std::u16string_view name;
  std::string_view bytes;
  zip::TDeflateAhead* deflated = nullptr;
};

// Writes an archive of `entries`, in their order, to `target`: each AES-128
// encrypted under the fixed key, deflated, dated with the save, with the
// archive attribute, and the archive carrying `comment`. Raises on failure.
void WriteKeyedArchive(TStream& target, const std::string& comment, const std::vector<TKeyedEntry>& entries);

// The content of the entry `name` of an archive written so, held in
// `stored`. The archive never asks for a password: a wrong key, a missing
// entry, damage or a content larger than the program holds
// (`kMaxHeldBytes`) all raise `EPhraseFileDamaged` with the cause.
std::string ReadKeyedEntry(std::string_view stored, std::u16string_view name);

// The comment of an archive written so whose entry `name` passes its
// check under the fixed key; raises `EPhraseFileDamaged` otherwise.
std::string KeyedArchiveComment(std::string_view stored, std::u16string_view name);

// The comment of the archive in `stream`, read from its directory alone:
// no entry is read or checked, so a comment is no proof that the archive
// is whole or written under the fixed key. Raises `EPhraseFileDamaged`
// when no archive can be made out of the stream.
std::string UncheckedArchiveComment(TStream& stream);

// Starts writing an archive under the fixed key with `comment`, whatever
// container is installed (a folder exported as a phrase file).
std::unique_ptr<IDocumentTarget> CreateKeyedTarget(std::string comment);

class TZipPhraseContainer : public IPhraseContainer {
 public:
  std::unique_ptr<IStoredDocument> Open(std::string stored) override;
  // The document is decrypted and inflated while its authentication code
  // is computed; a code that does not match ends the feed with the error
  // Open gives for it.
  std::unique_ptr<IStoredDocument> OpenCheckingAlong(std::string stored) override;
  std::unique_ptr<IDocumentTarget> Create(const TCustomQymFile& file) override;
};

// The process-wide zip container the program installs.
IPhraseContainer& ZipPhraseContainer();

}  // namespace qym
