// The settings of the phrase output ("Expert" unless named) with their
// defaults, and the output counters of the statistics.
#pragma once

#include <cstdint>

namespace qym {

struct TOutputSettings {
  // ms waited after activating the target when a phrase menu was involved,
  // and otherwise.
  int PopupPasteDelay = 100;
  int GenPasteDelay = 5;
  // The clipboard delays of plain text and of formatted content: a tenth of
  // (delay + 100) before the clipboard is set, the delay before Ctrl+V.
  int ClbDelay = 50;
  int RichClbDelay = 400;
  // Simulated typing: "KeyByKeyPasteMethod" (0 Unicode, 1 the target's
  // layout, 2 posted characters), "KeyDelay" and "RndDelay".
  int KeyByKeyPasteMethod = 1;
  int KeyDelay = 0;
  bool RndDelay = false;
  // The user's clipboard is saved before and restored after an output.
  bool ClipboardBackup = false;
  // ms before the clipboard is restored after a piece whose reading the
  // program cannot see (a document its own program copied); after any
  // other the restore waits until the target has read it.
  int RestoreDelay = 500;
  // "DoStats" ("General").
  bool DoStats = true;
};

// Phrases and characters output today and in total (32-bit, counted only
// with "DoStats").
struct TOutputStats {
  uint32_t PhrasesToday = 0;
  uint32_t PhrasesTotal = 0;
  uint32_t CharsToday = 0;
  uint32_t CharsTotal = 0;
};

}  // namespace qym
