// `CalcExpression`: the arithmetic of the calc macro («{#calc 2*(3+4)}»).
//
// The expression is 8-bit text. Parentheses are resolved innermost first
// into bracketed values («[14]»), then a flat list of tokens is reduced in
// fixed passes, one operator kind per pass and each from left to right:
// functions, factorial, power, division, multiplication, subtraction,
// addition. So «2^3^2» is 64 and «2*-3» is an error (the "-" stands alone
// as an operand), while «-3+5» reads as 0 - 3 + 5. Every computed value is
// written back as text with at most 15 significant digits and the system's
// decimal separator. "pi" and "e" (lower case) are constants, except an
// "e" between a number and its exponent («1e5», «2.5E-3»); the functions
// are ln, sin, cos, tan, ctg, abs and sqrt (radians).
//
// The evaluator never recurses over the text and never throws: a text that
// is no number where a number is needed is error 7, and a value that
// leaves the floating-point range is reported, never returned.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qym::macros {

// The error codes of `CalcExpression`.
enum TCalcError : uint16_t {
  ceNone = 0,
  ceParentheses = 1,     // the parentheses do not balance
  ceEmpty = 2,           // nothing to compute (also after blanks are removed)
  ceUnknownFunction = 3,
  ceDomain = 4,          // a function's argument outside its domain, or its value out of range
  ceDivisionByZero = 5,
  ceBadOperand = 6,      // factorial of a negative number, a negative base with an exponent
                         // between 0 and 1, or an operator's value out of range
  ceNotANumber = 7,      // an operand is no number
};

// `CalcExpression`: the value of `expression` in `result`; `result` is
// only meaningful when the code is 0. `decimalSeparator` is the system's.
uint16_t CalcExpression(std::string_view expression, std::string& result, char decimalSeparator = '.');

// `CheckParentheses`: every ")" closes an earlier "(" and none is left open.
bool CheckParentheses(std::string_view text);

// `EvalFlatExpression`: a text without parentheses (resolved values in
// square brackets); an empty text gives an empty result and 0.
uint16_t EvalFlatExpression(std::string_view text, std::string& result, char decimalSeparator = '.');

// `IsNumberToken`: starts with a sign and has more, or starts with a digit,
// "," or "."; the rest is not looked at.
bool IsNumberToken(std::string_view token);

// A value as the evaluator writes it: the shortest form with at most 15
// significant digits, scientific («1.5E20», «1E-7») above 15 integer digits
// and below 0.00001.
std::string FormatCalcNumber(long double value, char decimalSeparator = '.');
// Reads a number written with the separator (an exponent «E-7» allowed);
// false for any other text.
bool ParseCalcNumber(std::string_view text, char decimalSeparator, long double& value);

}  // namespace qym::macros
