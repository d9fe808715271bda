// Which phrases may start programs and open documents, folders and
// addresses (the run, open, openfolder and url macros, and mail once it
// comes) without asking the user first.
//
// How the program knows that the user made a phrase here: not by the file
// it lies in, whose content anyone with the right to write it may change
// (a file on a share, a phrase server, a web address, a file opened with
// "-open=" from elsewhere, phrases imported into the user's own file), and
// never by anything inside a phrase file, which its author could forge.
// The program keeps, in the user's own data folder, a ledger of marks:
//
//  - the user's own texts: the SHA-256 of the text a phrase runs (its
//    folders' text additions around it), given when the user writes or
//    changes the phrase's content in the editor, when the program makes a
//    phrase at the user's request ("-addrun="...), and once, the first time
//    the program keeps a ledger, to every phrase of the main phrase file
//    the user's own settings name and of the local files it includes (what
//    ran without a question before keeps doing so);
//  - the user's answers: the SHA-256 of a phrase's text together with the
//    place of the file it lies in, given when the user allows it in the
//    question before its first start.
//
// A phrase is trusted while its text carries one of the marks: any change
// of its text (by an author elsewhere, a setphrase macro, a new version of
// a shared file) takes the trust away until the user writes or allows it
// again. Plain texts are marked too: a plain text read into another
// phrase's macro (an insert in a run macro's parameters) may name the
// program that starts. A phrase of no file (a text handed to the program
// to type, "-execphrase=") is the user's own.
// The ledger holds at most `kMaxTrustMarks`, the oldest going first.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "services/sha256.h"

namespace qym {

class TCustomQymData;
class TCustomQymFolder;
class TCustomQymPhrase;

inline constexpr char16_t kTrustFileName[] = u"trusted_phrases.dat";
inline constexpr size_t kMaxTrustMarks = 100000;

class TPhraseTrust {
 public:
  // Reads the ledger `fileName` (a missing file is an empty ledger, an
  // unreadable one too: its marks are lost, nothing is trusted wrongly).
  // An empty name keeps the marks in memory only.
  void Open(const std::u16string& fileName);
  // The ledger's marks from the bytes of its file (what `Open` reads), and
  // the bytes `Save` writes.
  void Read(std::string_view bytes);
  std::string Bytes() const;
  const std::u16string& FileName() const { return fileName_; }

  // Whether the phrase's macros may start things without a question.
  bool IsTrusted(const TCustomQymPhrase& phrase) const;
  // The user wrote the phrase's text here.
  void MarkOwn(const TCustomQymPhrase& phrase);
  // The user allowed the phrase, as its text stands, in its file.
  void Allow(const TCustomQymPhrase& phrase);

  // Whether the ledger has taken the user's files once (`Adopt`).
  bool Adopted() const { return adopted_; }
  // Takes every phrase of the folders (files) as the user's own, and
  // marks the ledger adopted; with none, only marks it adopted.
  void Adopt(const std::vector<const TCustomQymFolder*>& files);

  // Writes the ledger when it changed; false (the marks stay in memory,
  // and are written with the next change) when it cannot be written.
  bool Save();
  size_t MarkCount() const { return order_.size(); }

 private:
  void Add(const std::string& mark);
  // Keeps the newest `kMaxTrustMarks`.
  void DropOldest();
  void MarkTree(const TCustomQymData* item);

  std::u16string fileName_;
  std::unordered_set<std::string> marks_;
  std::vector<std::string> order_;  // oldest first
  bool adopted_ = false;
  bool changed_ = false;
};

// The text a phrase runs: its content with its folders' text additions
// (empty for a variable).
std::u16string TrustedText(const TCustomQymPhrase& phrase);

}  // namespace qym
