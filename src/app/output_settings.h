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
  // The clipboard delays of plain text and of formatted content: the
  // longest wait for the clipboard to be free again after the program put a
  // piece there, before Ctrl+V (another program may read the new content);
  // the whole delay before the Ctrl+V of a document its program copied.
  int ClbDelay = 50;
  int RichClbDelay = 400;
  // Simulated typing: "KeyByKeyPasteMethod" (0 Unicode, 1 the target's
  // layout, 2 posted characters), "KeyDelay" and "RndDelay".
  int KeyByKeyPasteMethod = 1;
  int KeyDelay = 0;
  bool RndDelay = false;
  // The user's clipboard is saved before and restored after an output.
  bool ClipboardBackup = false;
  // ms before the clipboard is restored after the paste of content whose
  // taking nobody tells (a document its program copied); any other paste's
  // restore waits until the target asked for the content.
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
