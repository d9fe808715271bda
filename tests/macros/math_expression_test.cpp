// The calc macro's arithmetic: precedence by passes, unary minus, powers
// and factorials, functions and constants, every error code, the number
// format with either decimal separator, and nesting without limits.
#include <gtest/gtest.h>

#include <string>

#include "support/macro_fakes.h"
#include "macros/math_expression.h"

namespace qym::macros {
namespace {

struct CalcCase {
  const char* expression;
  uint16_t code;
  const char* result;  // when the code is 0
  char separator = '.';
};

class CalcTable : public testing::TestWithParam<CalcCase> {};

TEST_P(CalcTable, GivesItsValueOrItsError) {
  const CalcCase& c = GetParam();
  std::string result = "unchanged";
  const uint16_t code = CalcExpression(c.expression, result, c.separator);
  EXPECT_EQ(code, c.code) << c.expression;
  if (c.code == ceNone) {
    EXPECT_EQ(result, c.result) << c.expression;
  }
}

const CalcCase kCalcCases[] = {
    // One pass per operator kind, each from left to right.
    {"2+3*4", 0, "14"},
    {"(2+3)*4", 0, "20"},
    {"2^3^2", 0, "64"},
    {"10-2-3", 0, "5"},
    {"1-2+3-4", 0, "-2"},
    {"8/2/2", 0, "2"},
    {"2+3^2*2", 0, "20"},
    {"2*3!", 0, "12"},
    {" 2 + 3 ", 0, "5"},
    // Unary minus: a sign first in a text is 0 minus; sign runs collapse.
    {"-3+5", 0, "2"},
    {"2*(-3)", 0, "-6"},
    {"-(2+3)", 0, "-5"},
    {"--3", 0, "3"},
    {"2--3", 0, "5"},
    {"2+-3", 0, "-1"},
    {"2*-3", ceNotANumber, ""},
    {"(-2)^3", 0, "-8"},
    {"2**3", 0, "8"},
    {"9:3", 0, "3"},
    // Decimal separators: "." always reads as the system's.
    {"7/2", 0, "3.5"},
    {"7/2", 0, "3,5", ','},
    {"1.5+1.5", 0, "3"},
    {"1.5+1.5", 0, "3", ','},
    {"1,5*2", 0, "3", ','},
    // Factorials: the integer part; floating point beyond 12!.
    {"5!", 0, "120"},
    {"0!", 0, "1"},
    {"3.7!", 0, "6"},
    {"12!", 0, "479001600"},
    {"13!", 0, "6227020800"},
    {"20!", 0, "2.43290200817664E18"},
    {"(-2)!", ceBadOperand, ""},
    {"1755!", ceBadOperand, ""},
    {"1000000000!", ceBadOperand, ""},
    // Functions (radians) and constants.
    {"sqrt(16)", 0, "4"},
    {"sqrt(-4)", ceDomain, ""},
    {"ln(0)", ceDomain, ""},
    {"ln(e)", 0, "1"},
    {"abs(-2.5)", 0, "2.5"},
    {"cos(0)", 0, "1"},
    {"tan(0)", 0, "0"},
    {"ctg(0)", ceDomain, ""},
    {"sin(pi/2)", 0, "1"},
    {"foo(2)", ceUnknownFunction, ""},
    {"pi", 0, "3.14159265358979"},
    {"pi*2", 0, "6.28318530717958"},
    {"pi", 0, "3,14159265358979", ','},
    {"PI", 0, "pi"},
    // An "e" between a number and its exponent is the exponent; elsewhere
    // Euler's number.
    {"1e5", 0, "100000"},
    {"1E5", 0, "100000"},
    {"2.5e-3*2", 0, "0.005"},
    {"2,5E+2", 0, "250", ','},
    {"3.e2", 0, "300"},
    {"1E20*2", 0, "2E20"},
    {"-1e2+1", 0, "-99"},
    {"(1e2)^2", 0, "10000"},
    {"e", 0, "2.71828182845905"},
    {"2*e", 0, "5.4365636569181"},
    {"e-1", 0, "1.71828182845905"},
    {"e^2", 0, "7.38905609893068"},
    // What is left over is ignored; no implicit multiplication.
    {"5*", 0, "5"},
    {"sin", 0, "sin"},
    {"2(3)", 0, "2"},
    {"()", 0, ""},
    // Errors.
    {"((1+2)", ceParentheses, ""},
    {")(", ceParentheses, ""},
    {"", ceEmpty, ""},
    {"   ", ceEmpty, ""},
    {"1/0", ceDivisionByZero, ""},
    {"1/(2-2)", ceDivisionByZero, ""},
    {"(-8)^(0.5)", ceBadOperand, ""},
    {"(-8)^(1.5)", ceBadOperand, ""},
    {"10^5000", ceBadOperand, ""},
    {"(0)^(-1)", ceBadOperand, ""},
    // A text that looks like a number but is none is error 7, never 0.
    {"1,2,3+1", ceNotANumber, ""},
    {"1,2,3+1", ceNotANumber, "", ','},
    {"5%+1", ceNotANumber, ""},
    {"sin+1", ceNotANumber, ""},
    {"2+sin", ceNotANumber, ""},
    {"x*2", ceNotANumber, ""},
    // The number format: 15 significant digits, scientific at the ends.
    {"1/3", 0, "0.333333333333333"},
    {"-1/3", 0, "-0.333333333333333"},
    {"2/3", 0, "0.666666666666667"},
    {"1/100000", 0, "0.00001"},
    {"1/1000000", 0, "1E-6"},
    {"10^14", 0, "100000000000000"},
    {"10^15", 0, "1E15"},
    {"0.1+0.2", 0, "0.3"},
};

INSTANTIATE_TEST_SUITE_P(Expressions, CalcTable, testing::ValuesIn(kCalcCases),
                         [](const testing::TestParamInfo<CalcCase>& info) {
                           const std::string text = info.param.expression;
                           return test::CaseName(std::u16string(text.begin(), text.end()), info.index);
                         });

TEST(CalcExpression, DeeplyNestedBracketsNeedNoRecursion) {
  const size_t depth = 200000;
  const std::string expression = std::string(depth, '(') + "1+1" + std::string(depth, ')');
  std::string result;
  EXPECT_EQ(CalcExpression(expression, result), ceNone);
  EXPECT_EQ(result, "2");
  EXPECT_EQ(CalcExpression(std::string(depth, '(') + "1" + std::string(depth - 1, ')'), result), ceParentheses);
}

TEST(CalcExpression, LongSignRunsAndLongTextsStayLinear) {
  // A run of a million signs collapses in one step.
  std::string expression = "1";
  for (int i = 0; i < 500000; ++i) expression += "+-";
  expression += "1";
  std::string result;
  EXPECT_EQ(CalcExpression(expression, result), ceNone);
  EXPECT_EQ(result, "2");  // 500000 minus signs: an even number, so plus
  std::string sum = "0";
  for (int i = 0; i < 100000; ++i) sum += "+1";
  EXPECT_EQ(CalcExpression(sum, result), ceNone);
  EXPECT_EQ(result, "100000");
}

TEST(CalcNumbers, WrittenValuesReadBack) {
  for (const long double v : {1.0L, -2.5L, 1e-7L, 1.5e20L, 123456789012345.0L, 1e4000L, -3.25e-3000L}) {
    for (const char separator : {'.', ','}) {
      const std::string text = FormatCalcNumber(v, separator);
      long double back = 0;
      ASSERT_TRUE(ParseCalcNumber(text, separator, back)) << text;
      EXPECT_NEAR(double(back / v), 1.0, 1e-14) << text;
    }
  }
  long double ignored = 0;
  for (const char* bad : {"", "-", ".", "1.2.3", "1E", "1E+", "E5", "1x", "--1"})
    EXPECT_FALSE(ParseCalcNumber(bad, '.', ignored)) << bad;
}

}  // namespace
}  // namespace qym::macros
