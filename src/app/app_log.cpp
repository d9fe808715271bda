/*
 * Passes lines to the logger only while debugging is on, and formats numbers without locale or
 * streams.
 */
#include "app/app_log.h"

namespace qym {

void TMainLog::WriteLog(const std::u16string& msg, int category, bool withTime) {
  if (!debug_) return;
  logger_.Log(msg, withTime, category);
}

void TMainLog::WriteError(std::u16string_view prefix, std::string_view message, int number) {
  if (!debug_) return;
  WriteLog(std::u16string(prefix) + UTF8ToWideString(message) + u"\r\nErrorCode: #" + IntText(number),
           lcExceptions, false);
}

std::u16string IntText(int64_t value) {
  char16_t buf[24];
  size_t n = sizeof buf / sizeof buf[0];
  const bool negative = value < 0;
  // Negating after the conversion to unsigned also holds for the smallest int64_t, whose magnitude
  // does not fit the signed type.
  uint64_t v = negative ? 0 - uint64_t(value) : uint64_t(value);
  do {
    buf[--n] = char16_t(u'0' + v % 10);
    v /= 10;
  } while (v);
  if (negative) buf[--n] = u'-';
  return std::u16string(buf + n, sizeof buf / sizeof buf[0] - n);
}

std::u16string Hex8(uint64_t value) {
  static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
  std::u16string s(8, u'0');
  // Fills from the right and drops higher digits: 0x1ABCDEF01 gives "ABCDEF01".
  for (int i = 7; i >= 0; --i, value >>= 4) s[size_t(i)] = kDigits[value & 0xF];
  return s;
}

}  // namespace qym
