// The position file of a floating tool bar ("qft"): its name, made from
// the folder's description and a number, and its content, three lines of
// 8-bit text: the left and top edges in decimal and the shown flag ("-1"
// shown, "0" not).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qym {

// "qymfloat_<description>_<number>.qft", made safe for a file name.
std::u16string ToolbarFileName(std::u16string_view description, int32_t number);

// Only a bare file name is taken from a phrase file: a name with a folder
// part, a drive, or one that is ".." once the system drops its trailing
// dots and blanks, could reach files outside the documents folder. Dots
// inside a name ("More...") are the folder's own.
bool IsBareToolbarFileName(std::u16string_view name);

struct TToolbarPlace {
  int32_t X = 0;
  int32_t Y = 0;
  bool Shown = false;
};

std::string ToolbarFileContent(const TToolbarPlace& place);
// A file of fewer than three lines gives 0, 0, not shown; a line that is
// no number (no Boolean) reads as 0 (not shown).
TToolbarPlace ParseToolbarFile(std::string_view content);

}  // namespace qym
