// The word store: the file in which the auto-learn dictionary survives
// between runs ("words.pal" in the documents folder, or the file given with
// "-dictionary="). It is a zip archive with the comment "6.0.94", CR LF and
// the program version, holding one entry "words.pal", AES-128 encrypted
// under the fixed key, of 8-bit lines ended by CR LF:
//
//   6.0.94
//   <word in UTF-8>! !<count>! !<age>              one line per word
//    <connections>
//   <target>#<weight>@<age>;...                     one line per word
//    <backconnections>
//   |,<index>,<index>|,<index>...                   per word: its groups,
//                                                    -1 for an empty entry
//    <ends>
//   -1,0,...                                        per word: end flags
//    <correctedwords>
//   <word in UTF-8>! !<count>! !<age>              one line per corrected word
//    <corrections>
//   <target>#<count>@<age>;...                      one line per corrected word
//
// Indexes are positions in the lists above. Stores written before 5.1.0
// hold their words in the system's 8-bit code page.
//
// The store is written only when the dictionary changed, never in place: a
// save goes through a ".tmp" that takes the file's place in one step, the
// old store kept as ".bak". A store this program cannot read (damaged, a
// wrong key, written by a newer program) is moved aside and reported, never
// written over by an empty dictionary.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"
#include "learn/autolearn_engine.h"

namespace qym::learn {

inline constexpr std::string_view kWordStoreVersion = "6.0.94";
inline constexpr char16_t kWordStoreEntry[] = u"words.pal";

// A store that cannot be read. The message is UTF-8.
class EWordStoreDamaged : public Error {
 public:
  using Error::Error;
};

// The archive comment: "6.0.94", CR LF and the program version.
std::string WordStoreComment(std::u16string_view programVersion);
// The lines of the store for the dictionary.
std::string WordStoreText(TAutoLearnEngine& engine);
// Reads the lines into the engine's empty dictionary; false, reading
// nothing, when the store's version is above `programVersionNumber`
// (`VersionToNumber` with three digits per group).
bool ReadWordStoreText(std::string_view text, TAutoLearnEngine& engine, int programVersionNumber);
// Reads a whole stored store (the archive's bytes): raises
// `EWordStoreDamaged` when it cannot be read; false when a newer program
// wrote it.
bool ReadWordStore(std::string_view stored, TAutoLearnEngine& engine, int programVersionNumber);
// The archive's bytes for the dictionary.
std::string WordStoreArchive(TAutoLearnEngine& engine, std::u16string_view programVersion);

}  // namespace qym::learn
