// The user's clipboard around an output: every format saved before the
// program puts a phrase there, and put back afterwards, but only while the
// clipboard still holds what the program put there; a newer copy of the
// user's stays.
#pragma once

#include <cstdint>
#include <vector>

#include "app/clipboard_port.h"

namespace qym {

// `TClipboardData`: one saved format.
struct TClipboardData {
  TClipboardFormatData Data;
  bool Present = false;
};

class TClipboardBackup {
 public:
  // Saves every format of the open clipboard (the caller opens and closes
  // it); replaces the earlier backup.
  void Save(IClipboard& clipboard);
  // The save could not run: no backup is put back after this output, since
  // an earlier one would replace the user's newer content with older.
  void Invalidate() {
    saved_.clear();
    valid_ = false;
    ownContent_ = false;
  }
  bool Valid() const { return valid_; }
  // The program put its own content on the clipboard; its sequence number
  // after the program closed the clipboard.
  void NoteOwnContent(uint32_t sequenceNumber) {
    ownSequence_ = sequenceNumber;
    ownContent_ = true;
  }
  // Whether a restore is due: the program changed the clipboard since the
  // save and nothing changed it after the program.
  bool RestoreDue(uint32_t currentSequence) const {
    return valid_ && ownContent_ && currentSequence == ownSequence_;
  }
  // Empties the open clipboard and puts the saved formats back.
  void Restore(IClipboard& clipboard);
  // Forgets the program's own content (the restore is done or not wanted).
  void ForgetOwnContent() { ownContent_ = false; }

  const std::vector<TClipboardData>& Saved() const { return saved_; }

 private:
  std::vector<TClipboardData> saved_;
  uint32_t ownSequence_ = 0;
  bool valid_ = false;
  bool ownContent_ = false;
};

}  // namespace qym
