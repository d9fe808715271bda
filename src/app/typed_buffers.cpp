/*
 * Keeps a text buffer with caret and selection for each window handle and applies typing, cutting
 * and pasting to it. Positions count UTF-16 units from 0, and the record's editing methods call
 * Normalise first, so that erase and insert get offsets inside the text. Cutting text from the
 * front also moves LearnStart back, down to 1 at the lowest.
 */
#include "app/typed_buffers.h"

#include <algorithm>

namespace qym {

void AutoWordRec::Normalise() {
  const int32_t len = int32_t(Text.size());
  CaretPos = std::clamp(CaretPos, 0, len);
  SelStart = std::clamp(SelStart, 0, len);
  // Needs the SelStart clamped just above: with 5 units of text, a start of 3 and a length of 9,
  // the length becomes 2.
  SelLength = std::clamp(SelLength, 0, len - SelStart);
  if (len == 0) CaretPos = SelStart = SelLength = 0;
}

void AutoWordRec::DeleteSelection() {
  Normalise();
  Text.erase(size_t(SelStart), size_t(SelLength));
  CaretPos = SelStart;
  SelStart = SelLength = 0;
}

void AutoWordRec::InsertAtCaret(std::u16string_view text) {
  Normalise();
  Text.insert(size_t(CaretPos), text);
  CaretPos += int32_t(text.size());
}

void AutoWordRec::CutBeforeCaret() {
  Normalise();
  const int32_t cut = CaretPos;
  Text.erase(0, size_t(cut));
  // The caret stood behind the deleted part: it now stands at the start.
  CaretPos = 0;
  SelStart = SelLength = 0;
  // With a cut of 4, a LearnStart of 6 becomes 2; a cut of 10 stops it at 1.
  LearnStart = std::max(1, LearnStart - cut);
}

AutoWordRec* TTypedBuffers::FindBuffer(WindowHandle handle) {
  for (auto& rec : AutoWords)
    if (rec->Handle == handle) return rec.get();
  return nullptr;
}

AutoWordRec* TTypedBuffers::AddBuffer(WindowHandle handle, WindowHandle handle2, std::u16string appName) {
  auto rec = std::make_unique<AutoWordRec>();
  rec->Handle = handle;
  rec->Handle2 = handle2;
  rec->AppName = std::move(appName);
  AutoWords.push_back(std::move(rec));
  // The vector holds pointers to the records, so this address stays valid when the vector grows,
  // until the record is pruned.
  return AutoWords.back().get();
}

void TTypedBuffers::ClearBuffer(AutoWordRec* rec) {
  if (!rec) return;
  rec->Text.clear();
  rec->CaretPos = rec->SelStart = rec->SelLength = 0;
}

std::u16string_view TTypedBuffers::GetTextBeforeCaret(const AutoWordRec* rec) {
  if (!rec) return {};
  const size_t n = size_t(std::clamp<int32_t>(rec->CaretPos, 0, int32_t(rec->Text.size())));
  // The result points into the record's text and must not be used after that text changes.
  return std::u16string_view(rec->Text).substr(0, n);
}

void TTypedBuffers::PruneBuffers(const std::function<bool(WindowHandle)>& isWindow) {
  // Runs backwards, so an erase shifts only entries already visited.
  for (size_t i = AutoWords.size(); i-- > 0;)
    if (!isWindow(AutoWords[i]->Handle)) AutoWords.erase(AutoWords.begin() + long(i));
}

void TTypedBuffers::PasteIntoBuffer(AutoWordRec& rec, std::u16string_view clipboardText) {
  std::u16string text;
  text.reserve(clipboardText.size());
  for (size_t i = 0; i < clipboardText.size(); ++i) {
    text += clipboardText[i];
    // Skips the line feed of a CR LF pair, so a line break takes one unit; a lone line feed stays.
    if (clipboardText[i] == u'\r' && i + 1 < clipboardText.size() && clipboardText[i + 1] == u'\n') ++i;
  }
  if (rec.SelLength > 0) rec.DeleteSelection();
  rec.Normalise();
  // Only the end of an overlong paste can matter.
  if (text.size() > size_t(kMaxPastedBufferLength))
    text.erase(0, text.size() - size_t(kMaxPastedBufferLength));
  rec.InsertAtCaret(text);
  rec.Edited = true;
  if (rec.Text.size() > size_t(kMaxPastedBufferLength)) {
    // Drop the front, before the caret first, then the tail beyond the cap.
    const size_t excess = rec.Text.size() - size_t(kMaxPastedBufferLength);
    // With an excess of 30 and the caret at 20, 20 units go from the front and the resize below
    // takes the other 10 from the end.
    const size_t front = std::min(excess, size_t(rec.CaretPos));
    rec.Text.erase(0, front);
    rec.CaretPos -= int32_t(front);
    rec.LearnStart = std::max(1, rec.LearnStart - int32_t(front));
    if (rec.Text.size() > size_t(kMaxPastedBufferLength)) rec.Text.resize(size_t(kMaxPastedBufferLength));
    rec.Normalise();
  }
}

}  // namespace qym
