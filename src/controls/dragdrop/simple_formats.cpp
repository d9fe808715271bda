/*
 * Converts blocks of bytes to and from text, lines, UTF-16, 32-bit values and class ids, and
 * gathers the shell's feedback values in one data format. On the way out, WriteBlock asks HasData,
 * then GetSize, and hands WriteData a buffer of exactly that size, so a format's GetSize and
 * WriteData have to agree. On the way in, ReadBlock passes a non-empty block to ReadData, which
 * may refuse it. TFeedbackDataFormat then copies single values between its fields and the
 * clipboard format it is given, choosing the field by that format's class.
 */
#include "controls/dragdrop/simple_formats.h"

#include <algorithm>
#include <cstring>

namespace qym::dragdrop {

QYM_DEFINE_ABSTRACT_CLIPBOARD_FORMAT(TCustomSimpleClipboardFormat, TClipboardFormat)
QYM_DEFINE_ABSTRACT_CLIPBOARD_FORMAT(TCustomStringClipboardFormat, TCustomSimpleClipboardFormat)
QYM_DEFINE_ABSTRACT_CLIPBOARD_FORMAT(TCustomTextClipboardFormat, TCustomStringClipboardFormat)
QYM_DEFINE_ABSTRACT_CLIPBOARD_FORMAT(TCustomStringListClipboardFormat, TCustomSimpleClipboardFormat)
QYM_DEFINE_ABSTRACT_CLIPBOARD_FORMAT(TCustomWideTextClipboardFormat, TCustomSimpleClipboardFormat)
QYM_DEFINE_ABSTRACT_CLIPBOARD_FORMAT(TCustomDWORDClipboardFormat, TCustomSimpleClipboardFormat)
QYM_DEFINE_CLIPBOARD_FORMAT(TTextClipboardFormat, TCustomTextClipboardFormat)
QYM_DEFINE_CLIPBOARD_FORMAT(TPreferredDropEffectClipboardFormat, TCustomDWORDClipboardFormat)
QYM_DEFINE_CLIPBOARD_FORMAT(TPerformedDropEffectClipboardFormat, TCustomDWORDClipboardFormat)
QYM_DEFINE_CLIPBOARD_FORMAT(TLogicalPerformedDropEffectClipboardFormat, TCustomDWORDClipboardFormat)
QYM_DEFINE_CLIPBOARD_FORMAT(TPasteSucceededClipboardFormat, TCustomDWORDClipboardFormat)
QYM_DEFINE_CLIPBOARD_FORMAT(TInShellDragLoopClipboardFormat, TCustomDWORDClipboardFormat)
QYM_DEFINE_CLIPBOARD_FORMAT(TTargetCLSIDClipboardFormat, TCustomSimpleClipboardFormat)
QYM_DEFINE_DATA_FORMAT(TFeedbackDataFormat, TCustomDataFormat)

bool TCustomSimpleClipboardFormat::ReadBlock(std::string_view bytes) {
  if (bytes.empty()) return false;
  return ReadData(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

// A refusal at any step gives none, so a partly filled block is not handed out. The content must
// not change between GetSize and WriteData.
std::optional<std::string> TCustomSimpleClipboardFormat::WriteBlock() {
  if (!HasData()) return std::nullopt;
  const size_t size = GetSize();
  if (size == 0) return std::nullopt;
  std::string block(size, '\0');
  if (!WriteData(reinterpret_cast<uint8_t*>(block.data()), size)) return std::nullopt;
  return block;
}

bool TCustomStringClipboardFormat::ReadData(const uint8_t* data, size_t size) {
  const char* text = reinterpret_cast<const char*>(data);
  size_t length = size;
  // The search is bounded by the block, so text without a zero is kept whole. With trimming, the
  // five bytes "ab\0cd" leave "ab"; without it all five are kept.
  if (trimZero_) length = std::find(text, text + size, '\0') - text;
  data_.assign(text, length);
  return true;
}

bool TCustomStringClipboardFormat::WriteData(uint8_t* data, size_t size) {
  if (size > data_.size() + 1) return false;
  // c_str() has the zero after the last character.
  std::memcpy(data, data_.c_str(), size);
  return true;
}

// "ab" takes 3 bytes; "ab" with a zero already stored at its end also takes 3, so a reader does
// not get a second one.
size_t TCustomTextClipboardFormat::GetSize() {
  const std::string& text = Data();
  if (!text.empty() && text.back() == '\0') return text.size();
  return text.size() + 1;
}

std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0;
  // Text that ends in a break leaves start at the end of the text, so the loop stops without an
  // empty last line; "a\r\n\r\nb" still gives "a", "" and "b".
  while (start < text.size()) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) {
      lines.emplace_back(text.substr(start));
      break;
    }
    lines.emplace_back(text.substr(start, end - start));
    start = end + 1;
    // CR LF counts as one break; LF CR would count as two.
    if (text[end] == '\r' && start < text.size() && text[start] == '\n') ++start;
  }
  return lines;
}

// The last line gets its CR LF too: "a" and "b" make 6 characters, and GetSize reports 7 with the
// zero. A line that itself holds a break comes back as two after reading.
std::string TCustomStringListClipboardFormat::LinesText() const {
  std::string text;
  for (const std::string& line : lines_) {
    text += line;
    text += "\r\n";
  }
  return text;
}

bool TCustomStringListClipboardFormat::ReadData(const uint8_t* data, size_t size) {
  const char* text = reinterpret_cast<const char*>(data);
  const size_t length = std::find(text, text + size, '\0') - text;
  lines_ = SplitLines(std::string_view(text, length));
  return true;
}

bool TCustomStringListClipboardFormat::WriteData(uint8_t* data, size_t size) {
  const std::string text = LinesText();
  // Only the exact size is taken, because a shorter one would lose the terminating zero.
  if (size != text.size() + 1) return false;
  std::memcpy(data, text.c_str(), size);
  return true;
}

bool TCustomWideTextClipboardFormat::ReadData(const uint8_t* data, size_t size) {
  // An odd last byte is dropped: 5 bytes give 2 units. Copying, rather than casting the pointer,
  // puts no alignment demand on the block.
  text_.resize(size / 2);
  std::memcpy(text_.data(), data, text_.size() * 2);
  if (trimZero_) text_.resize(std::find(text_.begin(), text_.end(), u'\0') - text_.begin());
  return true;
}

bool TCustomWideTextClipboardFormat::WriteData(uint8_t* data, size_t size) {
  // Sizes here are in bytes: three units allow up to 8, the last two being the zero unit that
  // c_str() supplies.
  if (size > text_.size() * 2 + 2) return false;
  std::memcpy(data, text_.c_str(), size);
  return true;
}

size_t TCustomWideTextClipboardFormat::GetSize() {
  if (!text_.empty() && text_.back() == u'\0') return text_.size() * 2;
  return (text_.size() + 1) * 2;
}

bool TCustomDWORDClipboardFormat::ReadData(const uint8_t* data, size_t size) {
  if (size < 4) return false;
  // Built byte by byte, so neither the alignment of the block nor the byte order of the machine
  // matters. The casts come before the shifts to keep a high top byte out of signed arithmetic.
  value_ = uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16 | uint32_t(data[3]) << 24;
  return true;
}

bool TCustomDWORDClipboardFormat::WriteData(uint8_t* data, size_t size) {
  if (size != 4) return false;
  // Lowest byte first, the mirror of ReadData: 0x00010203 is written as 03 02 01 00.
  for (int i = 0; i < 4; ++i) data[i] = uint8_t(value_ >> (8 * i));
  return true;
}

bool TTargetCLSIDClipboardFormat::ReadData(const uint8_t* data, size_t size) {
  // Unlike the 32-bit formats, a longer block is refused as well, and the id held before stays.
  if (size != 16) return false;
  std::memcpy(clsid_.data(), data, 16);
  return true;
}

bool TTargetCLSIDClipboardFormat::WriteData(uint8_t* data, size_t size) {
  if (size != 16) return false;
  std::memcpy(data, clsid_.data(), 16);
  return true;
}

// An id of sixteen zero bytes counts as none, so WriteBlock produces nothing for it.
bool TTargetCLSIDClipboardFormat::HasData() { return clsid_ != TGuidBytes{}; }

// ---- feedback

void TFeedbackDataFormat::SetPreferredDropEffect(int32_t value) {
  // Changing() comes before the field is touched, here as in the other setters and Clear; Assign
  // stores received values without calling it.
  Changing();
  preferred_ = value;
}

void TFeedbackDataFormat::SetPerformedDropEffect(int32_t value) {
  Changing();
  performed_ = value;
}

void TFeedbackDataFormat::SetInShellDragLoop(bool value) {
  Changing();
  inShellDragLoop_ = value;
}

bool TFeedbackDataFormat::Assign(TClipboardFormat& format) {
  const TClipboardFormatClass& type = format.ClassType();
  // The static_cast is valid only for formats derived from TCustomDWORDClipboardFormat, so call
  // this only after a class test has matched one; the class id branch needs its own cast.
  auto value = [&]() { return int32_t(static_cast<TCustomDWORDClipboardFormat&>(format).Value()); };
  if (type.InheritsFrom(TPreferredDropEffectClipboardFormat::Class())) {
    preferred_ = value();
  } else if (type.InheritsFrom(TPerformedDropEffectClipboardFormat::Class())) {
    performed_ = value();
  } else if (type.InheritsFrom(TLogicalPerformedDropEffectClipboardFormat::Class())) {
    logicalPerformed_ = value();
  } else if (type.InheritsFrom(TPasteSucceededClipboardFormat::Class())) {
    pasteSucceeded_ = value();
  } else if (type.InheritsFrom(TTargetCLSIDClipboardFormat::Class())) {
    targetClsid_ = static_cast<TTargetCLSIDClipboardFormat&>(format).CLSID();
  } else if (type.InheritsFrom(TInShellDragLoopClipboardFormat::Class())) {
    inShellDragLoop_ = static_cast<TInShellDragLoopClipboardFormat&>(format).InShellDragLoop();
    // The received value may itself be false, so a separate flag has to record that one arrived.
    gotInShellDragLoop_ = true;
  } else {
    return TCustomDataFormat::Assign(format);
  }
  return true;
}

// Hands out the current field even if it was never set, so true means the format is known here,
// not that the value is meaningful.
bool TFeedbackDataFormat::AssignTo(TClipboardFormat& format) {
  const TClipboardFormatClass& type = format.ClassType();
  auto set = [&](int32_t v) { static_cast<TCustomDWORDClipboardFormat&>(format).SetValue(uint32_t(v)); };
  if (type.InheritsFrom(TPreferredDropEffectClipboardFormat::Class())) {
    set(preferred_);
  } else if (type.InheritsFrom(TPerformedDropEffectClipboardFormat::Class())) {
    set(performed_);
  } else if (type.InheritsFrom(TLogicalPerformedDropEffectClipboardFormat::Class())) {
    set(logicalPerformed_);
  } else if (type.InheritsFrom(TPasteSucceededClipboardFormat::Class())) {
    set(pasteSucceeded_);
  } else if (type.InheritsFrom(TTargetCLSIDClipboardFormat::Class())) {
    static_cast<TTargetCLSIDClipboardFormat&>(format).SetCLSID(targetClsid_);
  } else if (type.InheritsFrom(TInShellDragLoopClipboardFormat::Class())) {
    static_cast<TInShellDragLoopClipboardFormat&>(format).SetInShellDragLoop(inShellDragLoop_);
  } else {
    return TCustomDataFormat::AssignTo(format);
  }
  return true;
}

void TFeedbackDataFormat::Clear() {
  // The paste result survives, so HasData can still be true after this.
  Changing();
  preferred_ = 0;
  performed_ = 0;
  inShellDragLoop_ = false;
  gotInShellDragLoop_ = false;
}

bool TFeedbackDataFormat::HasData() {
  // One value is enough here, while NeedsData stays true until all four are present. With only a
  // preferred effect of 1 both give true. The logical effect and the target's class count in
  // neither.
  return preferred_ != 0 || performed_ != 0 || pasteSucceeded_ != 0 || gotInShellDragLoop_;
}

bool TFeedbackDataFormat::NeedsData() {
  // An effect or paste result received as 0 looks the same as one not received, so it keeps this
  // true.
  return !(preferred_ != 0 && performed_ != 0 && pasteSucceeded_ != 0 && gotInShellDragLoop_);
}

// The preferred effect and the drag-loop state are registered with ddGet, the values a target
// reports back with ddSet. A format added here also needs a branch in Assign and AssignTo, or it
// falls through to the base class.
void RegisterFeedbackFormats() {
  const TFormatScopes both{scSource, scTarget};
  const TDataFormatClass& feedback = TFeedbackDataFormat::Class();
  RegisterFormatConversion(feedback, TPreferredDropEffectClipboardFormat::Class(), 0, both, {ddGet});
  RegisterFormatConversion(feedback, TPerformedDropEffectClipboardFormat::Class(), 0, both, {ddSet});
  RegisterFormatConversion(feedback, TPasteSucceededClipboardFormat::Class(), 0, both, {ddSet});
  RegisterFormatConversion(feedback, TInShellDragLoopClipboardFormat::Class(), 0, both, {ddGet});
  RegisterFormatConversion(feedback, TTargetCLSIDClipboardFormat::Class(), 0, both, {ddSet});
  RegisterFormatConversion(feedback, TLogicalPerformedDropEffectClipboardFormat::Class(), 0, both, {ddSet});
}

}  // namespace qym::dragdrop
