/*
 * Turns text typed by people into numbers and answers 0 where it cannot, so callers cannot tell a
 * failure from a real 0. Decimal numbers are first rewritten as plain ASCII with "." and then read
 * by std::from_chars, which does not depend on the locale. StrToFloatAnySep runs that reading once
 * for each separator.
 */
#include "services/number_text.h"

#include <charconv>
#include <string>
#include <system_error>

namespace qym {
namespace {

// Reads a decimal number written with `sep` as its separator: blanks
// around it, a sign, digits with at most one separator, an exponent.
bool TryTextToFloat(std::u16string_view text, char16_t sep, double& value) {
  size_t a = 0, b = text.size();
  while (a < b && text[a] == u' ') ++a;
  while (b > a && text[b - 1] == u' ') --b;
  std::string ascii;
  bool digits = false, seenSep = false, exponent = false;
  for (size_t i = a; i < b; ++i) {
    const char16_t c = text[i];
    if (c >= u'0' && c <= u'9') {
      ascii += static_cast<char>(c);
      digits = true;
    } else if ((c == u'+' || c == u'-') &&
               (i == a || (exponent && (ascii.back() == 'e')))) {
      // A plus is dropped because std::from_chars rejects one in front of a number.
      if (c == u'-') ascii += '-';
    } else if (c == sep && !seenSep && !exponent) {
      ascii += '.';
      seenSep = true;
    } else if ((c == u'e' || c == u'E') && digits && !exponent && i + 1 < b) {
      ascii += 'e';
      exponent = true;
    } else {
      return false;
    }
  }
  if (!digits || ascii.back() == 'e' || ascii.back() == '-') return false;
  const char* first = ascii.data();
  const char* last = first + ascii.size();
  auto [ptr, ec] = std::from_chars(first, last, value);
  // Fails on a number out of range as well as on unread characters.
  return ec == std::errc() && ptr == last;
}

}  // namespace

int VersionToNumber(int width, std::u16string_view text) {
  std::u16string s(text);
  // Going from the right, the digits behind a "." are already padded. "6.0.158" with width 3
  // becomes "6.0158", then "60158" with four digits behind the gap, and two zeros make it
  // "6000158".
  for (size_t i = s.size(); i-- > 0;) {
    if (s[i] != u'.') continue;
    s.erase(i, 1);
    const size_t after = s.size() - i;
    if (width > 0 && after % static_cast<size_t>(width) != 0)
      s.insert(i, static_cast<size_t>(width) - after % static_cast<size_t>(width), u'0');
  }
  // Eighteen digits always fit in int64_t, so the loop below cannot overflow.
  if (s.empty() || s.size() > 18) return 0;
  int64_t value = 0;
  size_t i = 0;
  const bool negative = s[0] == u'-';
  if (s[0] == u'-' || s[0] == u'+') i = 1;
  if (i == s.size()) return 0;
  for (; i < s.size(); ++i) {
    if (s[i] < u'0' || s[i] > u'9') return 0;
    value = value * 10 + (s[i] - u'0');
  }
  if (negative) value = -value;
  if (value > INT32_MAX || value < INT32_MIN) return 0;
  return static_cast<int>(value);
}

double StrToFloatAnySep(std::u16string_view text) { return StrToFloatAnySep(text, CurrentDecimalSeparator()); }

double StrToFloatAnySep(std::u16string_view text, char16_t decimalSeparator) {
  double value = 0;
  if (TryTextToFloat(text, decimalSeparator, value)) return value;
  // With "." as the separator, "1,5" fails above and gives 1.5 here. "1.234,5" fails both ways and
  // gives 0.
  const char16_t other = decimalSeparator == u'.' ? u',' : u'.';
  if (TryTextToFloat(text, other, value)) return value;
  return 0;
}

int PercentOf(int64_t a, int64_t b) {
  if (b == 0) return 0;
  // Multiplying first keeps the fraction: 1 of 3 gives 33, not 0.
  const int64_t p = a * 100 / b;
  return p < 0 ? 0 : p > 100 ? 100 : static_cast<int>(p);
}

}  // namespace qym
