// Typed-text buffers: for every target window a shadow copy of what the
// user typed there since the last reset, with a caret and a selection that
// follow the editing keys. The autotext matcher and the auto-learn engine
// work on this text.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/window_handle.h"

namespace qym {

struct AutoWordRec {
  WindowHandle Handle = 0;   // the target window, the key of the record
  WindowHandle Handle2 = 0;  // a second handle; 0 for buffers of the target look-up
  std::u16string Text;       // the shadow text
  std::u16string AppName;    // file name of the program of Handle's process
  int32_t CaretPos = 0;      // characters of Text before the caret
  int32_t SelStart = 0;      // characters before the selection
  int32_t SelLength = 0;     // 0: no selection
  int32_t LearnStart = 0;    // 1-based start of the auto-learn sentence
  bool Edited = false;       // edited away from the end since the last sync

  // Back inside the invariants: positions within Text, nothing negative,
  // all 0 for an empty Text.
  void Normalise();
  // The selection is deleted and the caret stands where it began.
  void DeleteSelection();
  // Inserts at the caret; the caret moves behind the inserted text.
  void InsertAtCaret(std::u16string_view text);
  // Deletes the text before the caret (the cut of a long buffer): the caret
  // stands at the start and the auto-learn start moves back by the cut.
  void CutBeforeCaret();
};

// Highest length a paste may make a buffer: the matcher looks only at the
// end, so the front of a long paste is dropped.
inline constexpr int32_t kMaxPastedBufferLength = 1024;

class TTypedBuffers {
 public:
  // `FindBuffer`: none when no record has this handle.
  AutoWordRec* FindBuffer(WindowHandle handle);
  // `AddBuffer`: appends an empty record.
  AutoWordRec* AddBuffer(WindowHandle handle, WindowHandle handle2, std::u16string appName);
  // `ClearBuffer`: empties Text, caret and selection (LearnStart and
  // Edited stay); nothing for none.
  static void ClearBuffer(AutoWordRec* rec);
  // `GetTextBeforeCaret`; empty for none.
  static std::u16string_view GetTextBeforeCaret(const AutoWordRec* rec);
  // `PruneBuffers`: removes every record whose window is gone, keeping the
  // order of the others.
  void PruneBuffers(const std::function<bool(WindowHandle)>& isWindow);
  // Clipboard text pasted at the caret: CR LF pairs become CR, the
  // selection is replaced, Edited is set, and the buffer keeps at most
  // `kMaxPastedBufferLength` characters.
  static void PasteIntoBuffer(AutoWordRec& rec, std::u16string_view clipboardText);

  size_t Count() const { return AutoWords.size(); }
  AutoWordRec& At(size_t i) { return *AutoWords[i]; }

  // The records in order of creation; each lives at a fixed address.
  std::vector<std::unique_ptr<AutoWordRec>> AutoWords;
};

}  // namespace qym
