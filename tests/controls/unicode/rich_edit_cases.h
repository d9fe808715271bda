// The rich edit's CR LF counting as a table, run natively against an
// in-memory window and under Wine against the system's rich edit.
#pragma once

#include <vector>

namespace qym::test {

// A position of the window (one character per break) and the same
// position as the program counts it (CR LF); both ways.
struct RichPositionCase {
  const char* name;
  const char16_t* text;  // with CR LF breaks
  int rich, crLf;
};

inline const std::vector<RichPositionCase>& RichPositionCases() {
  static const std::vector<RichPositionCase> cases = {
      {"Start", u"a\r\nb", 0, 0},
      {"EndOfTheFirstLine", u"a\r\nb", 1, 1},
      {"BeforeTheSecondLine", u"a\r\nb", 2, 3},
      {"AtTheEnd", u"a\r\nb", 3, 4},
      {"OnAnEmptyLine", u"a\r\n\r\nb", 2, 3},
      {"AfterAnEmptyLine", u"a\r\n\r\nb", 3, 5},
      {"ThirdLine", u"ab\r\ncd\r\nef", 7, 9},
      {"AfterASurrogatePair", u"\U0001F600\r\nx", 3, 4},
      {"NoBreaks", u"Gr\u00FC\u00DFe, \u4E16\u754C", 5, 5},
  };
  return cases;
}

// Lines inserted through the lines object: one paragraph break each.
struct RichInsertCase {
  const char* name;
  const char16_t* before;
  int index;
  const char16_t* line;
  const char16_t* after;  // the window's text, with CR LF breaks
};

inline const std::vector<RichInsertCase>& RichInsertCases() {
  static const std::vector<RichInsertCase> cases = {
      {"AnEmptyLineIsOneBreak", u"a\r\nb", 1, u"", u"a\r\n\r\nb"},
      {"AtTheTop", u"a\r\nb", 0, u"x", u"x\r\na\r\nb"},
      {"AfterTheLastLine", u"a\r\nb", 2, u"\u4E16", u"a\r\nb\r\n\u4E16"},
      {"AnEmptyLineAtTheTop", u"a", 0, u"", u"\r\na"},
      {"IntoNothing", u"", 0, u"\U0001F600", u"\U0001F600\r\n"},
  };
  return cases;
}

}  // namespace qym::test
