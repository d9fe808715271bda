// The calc macro's expressions, as phrases and answers bring them: the
// evaluator must end, never crash, and stay within its stack however deep
// the brackets go. The first byte picks the decimal separator ("1" a
// comma, "0" a point).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "macros/math_expression.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace qym::macros;
  if (size == 0) return 0;
  const char separator = data[0] & 1 ? ',' : '.';
  const std::string_view expression(reinterpret_cast<const char*>(data + 1), size - 1);
  std::string result;
  const uint16_t code = CalcExpression(expression, result, separator);
  if (code > ceNotANumber) std::abort();
  // A value the evaluator wrote reads back.
  if (code == ceNone && IsNumberToken(result) && result.find('[') == std::string::npos) {
    long double value = 0;
    (void)ParseCalcNumber(result, separator, value);
  }
  return 0;
}
