// The memo line rules as a table, run natively against an in-memory
// window and under Wine against the system's multi-line edit.
#pragma once

#include <string>
#include <vector>

#include "controls/unicode/memo_lines.h"

namespace qym::test {

// Selects the TMemoLines method that RunMemoCase calls. Get and Delete leave a case's arg unused,
// and Count uses neither index nor arg.
enum class MemoOp { Insert, Put, Delete, Get, Count };

// One row: a window holding before, a single operation on it, and the two results to compare. The
// window text is compared for reading operations too, so rows for Get and Count repeat before in
// after, which proves that reading changes nothing.
struct MemoCase {
  const char* name;
  const char16_t* before;
  MemoOp op;
  // Counts lines from 0 and may lie outside the text: the rows include -1 and indexes past the
  // last line.
  int index;
  const char16_t* arg;
  const char16_t* after;  // the window's text afterwards
  // Stays empty for Insert, Put and Delete, because RunMemoCase answers those with an empty
  // string.
  const char16_t* got;    // Get: the line; Count: the count as digits
};

inline const std::vector<MemoCase>& MemoCases() {
  // A break goes after a line inserted before another, but in front of one added behind the last:
  // index 2 in "a\r\nb" gives "a\r\nb\r\nX".
  static const std::vector<MemoCase> cases = {
      {"InsertBeforeALine", u"a\r\nb", MemoOp::Insert, 1, u"X", u"a\r\nX\r\nb", u""},
      {"InsertAtTheTop", u"a\r\nb", MemoOp::Insert, 0, u"X", u"X\r\na\r\nb", u""},
      {"InsertIntoEmpty", u"", MemoOp::Insert, 0, u"X", u"X\r\n", u""},
      {"InsertAfterTheLastLine", u"a\r\nb", MemoOp::Insert, 2, u"X", u"a\r\nb\r\nX", u""},
      {"InsertBeforeTheEmptyLastLine", u"a\r\n", MemoOp::Insert, 1, u"X", u"a\r\nX\r\n", u""},
      {"InsertAfterAnEmptyLineDoesNothing", u"a\r\n", MemoOp::Insert, 2, u"X", u"a\r\n", u""},
      {"InsertFarBeyondDoesNothing", u"a", MemoOp::Insert, 5, u"X", u"a", u""},
      {"InsertAtNegativeDoesNothing", u"a", MemoOp::Insert, -1, u"X", u"a", u""},
      {"InsertUnicode", u"a", MemoOp::Insert, 1, u"Gr\u00FC\u00DFe, \u4E16\u754C \u2713 \U0001F600",
       u"a\r\nGr\u00FC\u00DFe, \u4E16\u754C \u2713 \U0001F600", u""},
      {"PutReplacesTheLine", u"a\r\nbb\r\nc", MemoOp::Put, 1, u"\u4E16", u"a\r\n\u4E16\r\nc", u""},
      {"PutBeyondDoesNothing", u"a", MemoOp::Put, 3, u"X", u"a", u""},
      {"DeleteAMiddleLine", u"a\r\nb\r\nc", MemoOp::Delete, 1, u"", u"a\r\nc", u""},
      {"DeleteTheLastLineKeepsTheBreakBeforeIt", u"a\r\nb", MemoOp::Delete, 1, u"", u"a\r\n", u""},
      {"DeleteBeyondDoesNothing", u"a", MemoOp::Delete, 4, u"", u"a", u""},
      {"GetALine", u"a\r\n\U0001F600b\r\nc", MemoOp::Get, 1, u"", u"a\r\n\U0001F600b\r\nc", u"\U0001F600b"},
      {"GetAnEmptyLine", u"a\r\n\r\nc", MemoOp::Get, 1, u"", u"a\r\n\r\nc", u""},
      {"GetBeyondIsEmpty", u"a", MemoOp::Get, 7, u"", u"a", u""},
      {"CountEmpty", u"", MemoOp::Count, 0, u"", u"", u"0"},
      {"CountOne", u"a", MemoOp::Count, 0, u"", u"a", u"1"},
      {"CountWithoutTheEmptyLastLine", u"a\r\n", MemoOp::Count, 0, u"", u"a\r\n", u"1"},
      {"CountTwo", u"a\r\nb", MemoOp::Count, 0, u"", u"a\r\nb", u"2"},
      {"CountEmptyLines", u"\r\n\r\nx", MemoOp::Count, 0, u"", u"\r\n\r\nx", u"3"},
  };
  // The table is built on the first call and lives until the program ends, so the reference stays
  // valid.
  return cases;
}

// Runs the case's operation; the answer of Get and Count.
inline std::u16string RunMemoCase(TMemoLines& lines, const MemoCase& c) {
  switch (c.op) {
    case MemoOp::Insert:
      lines.Insert(c.index, c.arg);
      return u"";
    case MemoOp::Put:
      lines.Put(c.index, c.arg);
      return u"";
    case MemoOp::Delete:
      lines.Delete(c.index);
      return u"";
    case MemoOp::Get:
      return lines.Get(c.index);
    case MemoOp::Count: {
      // Decimal digits are plain ASCII, so widening them one by one gives the right UTF-16 text.
      const std::string digits = std::to_string(lines.Count());
      return std::u16string(digits.begin(), digits.end());
    }
  }
  // Every enumerator returns inside the switch; this line serves only a value outside the enum.
  return u"";
}

}  // namespace qym::test
