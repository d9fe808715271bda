#include "macros/math_expression.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace qym::macros {

namespace {

// π and e as the expression text writes them: 15 significant digits.
constexpr long double kPi = 3.14159265358979323846264338327950288L;
constexpr long double kEuler = 2.71828182845904523536028747135266250L;

// Above this a factorial leaves the range of the evaluator's numbers.
constexpr long double kLargestFactorialArgument = 1754;

bool IsLetter(char c) { return c >= 'a' && c <= 'z'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The exponent of a number written «1e5», «2.5E-3»: an "e" or "E" right
// after a digit (or a digit and the separator) and before a digit or a
// sign and a digit. A number glued to Euler's number would be no number at
// all (there is no implicit multiplication), so such an "e" is always the
// exponent. Marked with a character of its own before the constants are
// replaced, it stays in its number's token.
constexpr char kExponentMark = '\x01';

bool IsExponentAt(std::string_view text, size_t i, char separator) {
  if (text[i] != 'e' && text[i] != 'E') return false;
  size_t before = i;
  if (before > 0 && (text[before - 1] == separator || text[before - 1] == '.')) --before;
  if (before == 0 || !IsDigit(text[before - 1])) return false;
  size_t after = i + 1;
  if (after < text.size() && (text[after] == '+' || text[after] == '-')) ++after;
  return after < text.size() && IsDigit(text[after]);
}

// The character classes of the tokeniser; 0 continues the current token.
int CharClass(char c, char separator) {
  if (IsLetter(c)) return 1;
  if (IsDigit(c) || c == separator) return 2;
  switch (c) {
    case '+': return 3;
    case '-': return 4;
    case '*': return 5;
    case '/': return 6;
    case '^': return 7;
    case '!': return 8;
    default: return 0;
  }
}

// Every character of `from` replaced by the text `to`.
std::string ReplaceEvery(std::string_view text, std::string_view from, std::string_view to) {
  std::string out;
  out.reserve(text.size());
  size_t start = 0;
  for (size_t hit; (hit = text.find(from, start)) != std::string_view::npos; start = hit + from.size()) {
    out.append(text.substr(start, hit - start));
    out.append(to);
  }
  out.append(text.substr(start));
  return out;
}

// The normalisation of a flat text, repeated until nothing changes: sign
// runs become one sign ("-" for an odd number of minus signs), runs of "["
// or "]" one bracket, ":" a division, "**" a power (left to right, so
// "***" is "^*"), "." the decimal separator. No rule makes a pair another
// rule takes, so one pass does it.
std::string Normalize(std::string_view text, char separator) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (c == '+' || c == '-') {
      int minus = 0;
      for (; i < text.size() && (text[i] == '+' || text[i] == '-'); ++i) minus += text[i] == '-';
      out += minus % 2 ? '-' : '+';
    } else if (c == '[' || c == ']') {
      for (; i < text.size() && text[i] == c; ++i) {
      }
      out += c;
    } else if (c == '*') {
      size_t run = 0;
      for (; i < text.size() && text[i] == '*'; ++i) ++run;
      out.append(run / 2, '^');
      if (run % 2) out += '*';
    } else {
      out += c == ':' ? '/' : c == '.' ? separator : c;
      ++i;
    }
  }
  return out;
}

// The tokens of a flat, normalised text.
std::vector<std::string> Tokenize(std::string_view text, char separator) {
  std::vector<std::string> tokens;
  std::string current;
  bool open = false;
  int currentClass = 0;
  bool classified = false;
  auto flush = [&] {
    if (open) tokens.push_back(std::move(current));
    current.clear();
    open = false;
    currentClass = 0;
  };
  for (size_t i = 0; i < text.size() && text[i] != '\0'; ++i) {
    const char c = text[i];
    if (c == '[') {
      // A resolved value: one token up to the next "]".
      flush();
      size_t end = text.find(']', i + 1);
      if (end == std::string_view::npos) end = text.size();
      tokens.emplace_back(text.substr(i + 1, end - i - 1));
      classified = true;
      i = end;
      continue;
    }
    if (c == kExponentMark && open && currentClass == 2) {
      // The exponent and its sign belong to the number.
      current += c;
      if (i + 1 < text.size() && (text[i + 1] == '+' || text[i + 1] == '-')) current += text[++i];
      continue;
    }
    const int cls = CharClass(c, separator);
    if (cls == 0) {
      open = true;
      current += c;
      continue;
    }
    if ((cls == 3 || cls == 4) && !classified) tokens.emplace_back("0");
    classified = true;
    if (open && currentClass != 0 && currentClass != cls) flush();
    open = true;
    current += c;
    currentClass = cls;
  }
  flush();
  return tokens;
}

// A value's check and its text: out of range is `rangeError`.
uint16_t Store(long double value, char separator, uint16_t rangeError, std::string& text) {
  if (!std::isfinite(value)) return rangeError;
  text = FormatCalcNumber(value, separator);
  return ceNone;
}

// An operand: the number test, then the conversion.
bool Operand(const std::string& token, char separator, long double& value) {
  return IsNumberToken(token) && ParseCalcNumber(token, separator, value);
}

// A named function ("ln", "sin", "cos", "tan", "ctg", "abs", "sqrt") of
// `x`; ceDomain outside its domain, ceUnknownFunction for another name.
uint16_t EvalFunction(const std::string& name, long double x, long double& value) {
  if (name == "ln") {
    if (x <= 0) return ceDomain;
    value = std::log(x);
  } else if (name == "sin") {
    value = std::sin(x);
  } else if (name == "cos") {
    value = std::cos(x);
  } else if (name == "tan") {
    const long double c = std::cos(x);
    if (c == 0) return ceDomain;
    value = std::sin(x) / c;
  } else if (name == "ctg") {
    const long double s = std::sin(x);
    if (s == 0) return ceDomain;
    value = std::cos(x) / s;
  } else if (name == "abs") {
    value = std::fabs(x);
  } else if (name == "sqrt") {
    if (x < 0) return ceDomain;
    value = std::sqrt(x);
  } else {
    return ceUnknownFunction;
  }
  return ceNone;
}

// `Factorial`, in floating point: the argument's integer part.
uint16_t Factorial(long double x, long double& value) {
  if (x < 0) return ceBadOperand;
  const long double n = std::trunc(x);
  if (n > kLargestFactorialArgument) return ceBadOperand;
  value = 1;
  for (long double k = 2; k <= n; ++k) value *= k;
  return std::isfinite(value) ? ceNone : ceBadOperand;
}

uint16_t Binary(char op, long double a, long double b, long double& value) {
  switch (op) {
    case '^':
      if (a < 0 && b > 0 && b < 1) return ceBadOperand;
      value = std::pow(a, b);
      return std::isfinite(value) ? ceNone : ceBadOperand;
    case '/':
      if (b == 0) return ceDivisionByZero;
      value = a / b;
      break;
    case '*': value = a * b; break;
    case '-': value = a - b; break;
    default: value = a + b; break;
  }
  return std::isfinite(value) ? ceNone : ceBadOperand;
}

// `EvalTokens`: the passes, each one sweep from left to right; a result
// takes the place of its operands and is the left operand of the next
// operator of the same pass.
uint16_t EvalTokens(std::vector<std::string> tokens, std::string& result, char separator) {
  std::vector<std::string> out;
  auto pass = [&](auto&& step) -> uint16_t {
    out.clear();
    out.reserve(tokens.size());
    for (size_t i = 0; i < tokens.size(); ++i)
      if (const uint16_t error = step(i)) return error;
    tokens.swap(out);
    return ceNone;
  };

  // Functions: a name followed by its argument.
  uint16_t error = pass([&](size_t& i) -> uint16_t {
    const std::string& t = tokens[i];
    if (t.empty() || !IsLetter(t[0]) || i + 1 >= tokens.size()) {
      out.push_back(t);
      return ceNone;
    }
    long double x = 0, value = 0;
    if (!ParseCalcNumber(tokens[i + 1], separator, x)) return ceNotANumber;
    if (const uint16_t e = EvalFunction(t, x, value)) return e;
    out.emplace_back();
    ++i;
    return Store(value, separator, ceDomain, out.back());
  });
  if (error) return error;

  // Factorial: a number followed by "!".
  error = pass([&](size_t& i) -> uint16_t {
    if (tokens[i] != "!" || out.empty()) {
      out.push_back(tokens[i]);
      return ceNone;
    }
    long double x = 0, value = 0;
    if (!Operand(out.back(), separator, x)) return ceNotANumber;
    if (const uint16_t e = Factorial(x, value)) return e;
    return Store(value, separator, ceBadOperand, out.back());
  });
  if (error) return error;

  for (const char op : {'^', '/', '*', '-', '+'}) {
    error = pass([&](size_t& i) -> uint16_t {
      if (tokens[i].size() != 1 || tokens[i][0] != op || out.empty() || i + 1 >= tokens.size()) {
        out.push_back(tokens[i]);
        return ceNone;
      }
      long double a = 0, b = 0, value = 0;
      if (!Operand(out.back(), separator, a) || !Operand(tokens[i + 1], separator, b)) return ceNotANumber;
      if (const uint16_t e = Binary(op, a, b, value)) return e;
      ++i;
      return Store(value, separator, ceBadOperand, out.back());
    });
    if (error) return error;
  }
  result = tokens.empty() ? std::string() : tokens.front();
  return ceNone;
}

}  // namespace

bool IsNumberToken(std::string_view token) {
  if (token.empty()) return false;
  const char c = token[0];
  if (c == '+' || c == '-') return token.size() > 1;
  return IsDigit(c) || c == ',' || c == '.';
}

bool ParseCalcNumber(std::string_view text, char separator, long double& value) {
  // [sign] digits [separator digits] [E [sign] digits], at least one digit
  // before the exponent.
  std::string plain;
  size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) plain += text[i++];
  size_t digits = 0;
  for (; i < text.size() && IsDigit(text[i]); ++i, ++digits) plain += text[i];
  if (i < text.size() && text[i] == separator) {
    plain += '.';
    for (++i; i < text.size() && IsDigit(text[i]); ++i, ++digits) plain += text[i];
  }
  if (digits == 0) return false;
  if (i < text.size() && (text[i] == 'E' || text[i] == 'e' || text[i] == kExponentMark)) {
    plain += 'e';
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) plain += text[i++];
    size_t exponentDigits = 0;
    for (; i < text.size() && IsDigit(text[i]); ++i, ++exponentDigits) plain += text[i];
    if (exponentDigits == 0) return false;
  }
  if (i != text.size()) return false;
  value = std::strtold(plain.c_str(), nullptr);
  return std::isfinite(value);
}

std::string FormatCalcNumber(long double value, char separator) {
  if (value == 0 || !std::isfinite(value)) return "0";
  char buffer[64];
  const auto written = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, 14);
  const std::string_view text(buffer, size_t(written.ptr - buffer));  // [-]d.ddddddddddddddde[+-]x
  const bool negative = text[0] == '-';
  const size_t e = text.find('e');
  std::string digits;
  for (char c : text.substr(0, e))
    if (IsDigit(c)) digits += c;
  int exponent = 0;
  std::from_chars(text.data() + e + (text[e + 1] == '+' ? 2 : 1), text.data() + text.size(), exponent);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

  std::string out = negative ? "-" : "";
  if (exponent >= 15 || exponent < -5) {
    out += digits[0];
    if (digits.size() > 1) out += separator + digits.substr(1);
    out += 'E' + std::to_string(exponent);
  } else if (exponent >= 0) {
    const size_t whole = size_t(exponent) + 1;
    if (digits.size() <= whole) {
      out += digits + std::string(whole - digits.size(), '0');
    } else {
      out += digits.substr(0, whole);
      out += separator + digits.substr(whole);
    }
  } else {
    out += '0';
    out += separator + std::string(size_t(-exponent - 1), '0') + digits;
  }
  return out;
}

bool CheckParentheses(std::string_view text) {
  // Removing every "()" pair again and again leaves nothing exactly when
  // each ")" has an open "(" before it and none stays open.
  long depth = 0;
  for (char c : text) {
    if (c == '(') ++depth;
    if (c == ')' && --depth < 0) return false;
  }
  return depth == 0;
}

uint16_t EvalFlatExpression(std::string_view text, std::string& result, char separator) {
  result.clear();
  if (text.empty()) return ceNone;
  const uint16_t error = EvalTokens(Tokenize(Normalize(text, separator), separator), result, separator);
  // A number with an exponent left on its own is written as computed values are.
  long double value = 0;
  if (!error && result.find(kExponentMark) != std::string::npos && ParseCalcNumber(result, separator, value))
    result = FormatCalcNumber(value, separator);
  return error;
}

uint16_t CalcExpression(std::string_view expression, std::string& result, char separator) {
  result.clear();
  if (expression.empty()) return ceEmpty;
  if (!CheckParentheses(expression)) return ceParentheses;
  std::string text;
  text.reserve(expression.size());
  for (char c : expression)
    if (c != ' ') text += c;
  for (size_t i = 0; i < text.size(); ++i)
    if (IsExponentAt(text, i, separator)) text[i] = kExponentMark;
  // The constants are lower-case words, replaced before the text is
  // lowered: "PI" and "E" are no constants.
  text = ReplaceEvery(text, "pi", FormatCalcNumber(kPi, separator));
  text = ReplaceEvery(text, "e", FormatCalcNumber(kEuler, separator));
  if (text.empty()) return ceEmpty;
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');

  // `ResolveParentheses` without recursion: each "(" opens a level of its
  // own text; its ")" evaluates that text and appends "[value]" to the
  // level around it.
  std::vector<std::string> levels(1);
  for (char c : text) {
    if (c == '(') {
      levels.emplace_back();
    } else if (c == ')') {
      std::string value;
      if (const uint16_t error = EvalFlatExpression(levels.back(), value, separator)) return error;
      levels.pop_back();
      levels.back() += '[' + value + ']';
    } else {
      levels.back() += c;
    }
  }
  return EvalFlatExpression(levels.front(), result, separator);
}

}  // namespace qym::macros
