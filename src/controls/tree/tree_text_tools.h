// Text tools of the tree: shortening a text to a width with an ellipsis,
// cutting a text into the lines that wide-text drawing puts on separate
// rows, and the growable text buffers of the text exports.
#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qym::tree {

// The width in pixels of a text in the font being drawn with.
using TTextWidthFunc = std::function<int(std::u16string_view)>;

// Text shortened with "..." to fit Width pixels. EllipsisWidth 0 measures
// "..."; an ellipsis as wide as Width or wider gives an empty text, as do
// an empty text and a Width of 0 or less. Left to right the text keeps as
// many leading characters as fit ("..." alone when none does); right to
// left it keeps as many trailing ones, after the "..." (the last character
// when none fits). A surrogate pair is kept or dropped whole.
std::u16string ShortenText(const TTextWidthFunc& Measure, std::u16string_view S, int Width, bool RightToLeft,
                           int EllipsisWidth);

// One line of a text for wide-text drawing: its start and length.
struct TTextLine {
  size_t Start;
  size_t Length;
};
// The lines of a multi-line text: breaks at NUL, carriage return, line feed
// and the line separator U+2028; a carriage return followed by a line feed
// is one break. A text ending in a break has an empty last line.
std::vector<TTextLine> SplitTextLines(std::u16string_view Text);

// A text that grows in steps of 4096 units as it is appended to, for
// building long exports without repeated concatenation. The 8-bit kind
// counts bytes, the wide kind UTF-16 code units.
template <typename Char>
class TBasicBufferedString {
 public:
  static constexpr size_t GrowthStep = 4096;

  void Append(std::basic_string_view<Char> text) {
    // Grows by one step when the text needs at least the free room; a text
    // longer than that step still goes in whole.
    if (text.size() >= Free()) Grow(text.size() + 1);
    std::copy(text.begin(), text.end(), start_.get() + used_);
    used_ += text.size();
  }
  void AppendNewLine() {
    if (Free() <= NewLineRoom) Grow(NewLineRoom + 1);
    start_[used_++] = Char('\r');
    start_[used_++] = Char('\n');
  }
  std::basic_string<Char> AsString() const { return {start_.get(), used_}; }
  size_t Length() const { return used_; }
  size_t Capacity() const { return capacity_; }

 private:
  // Room the wide kind keeps for a line break: 4 units; the 8-bit kind 2 bytes.
  static constexpr size_t NewLineRoom = sizeof(Char) == 1 ? 2 : 4;
  size_t Free() const { return capacity_ - used_; }
  void Grow(size_t atLeast) {
    size_t add = GrowthStep;
    while (add < atLeast) add += GrowthStep;
    auto bigger = std::make_unique<Char[]>(capacity_ + add);
    if (used_) std::copy(start_.get(), start_.get() + used_, bigger.get());
    start_ = std::move(bigger);
    capacity_ += add;
  }

  std::unique_ptr<Char[]> start_;
  size_t used_ = 0;
  size_t capacity_ = 0;
};

using TBufferedString = TBasicBufferedString<char>;
using TWideBufferedString = TBasicBufferedString<char16_t>;

}  // namespace qym::tree
