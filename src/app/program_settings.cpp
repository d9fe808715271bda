/*
 * Keeps each setting as text in a slot with the same index as its table row, and converts to and
 * from numbers only on access. Lookups by section and name resolve to a row first. Parts of the
 * program get their fields filled through the functions stored in the table's rows, and give them
 * back the same way; a tag tells which rows belong to which structure.
 */
#include "app/program_settings.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "base/base_errors.h"
#include "base/text_convert.h"
#include "base/wide_case.h"

namespace qym {

// ---- numbers as text ----

std::optional<int64_t> ParseSettingInt(std::u16string_view text) {
  std::string ascii;
  for (char16_t c : text) {
    if (c > 127) return std::nullopt;
    ascii += char(c);
  }
  while (!ascii.empty() && ascii.back() == ' ') ascii.pop_back();
  if (ascii.empty()) return std::nullopt;
  size_t pos = 0;
  bool negative = false;
  if (ascii[0] == '-' || ascii[0] == '+') {
    negative = ascii[0] == '-';
    pos = 1;
  }
  int base = 10;
  if (ascii.compare(pos, 1, "$") == 0) {
    base = 16;
    pos += 1;
  } else if (ascii.compare(pos, 2, "0x") == 0 || ascii.compare(pos, 2, "0X") == 0) {
    base = 16;
    pos += 2;
  }
  if (pos >= ascii.size()) return std::nullopt;
  char* end = nullptr;
  // A number too large for `strtoll` comes back as its limit, which the range checks below refuse.
  const long long value = std::strtoll(ascii.c_str() + pos, &end, base);
  // The sign was taken above, so a second one, as in "--5", is refused here; `strtoll` would
  // accept it.
  if (*end != '\0' || (ascii[pos] == '-' || ascii[pos] == '+')) return std::nullopt;
  const int64_t result = negative ? -int64_t(value) : int64_t(value);
  if (base == 16 && result > 0xFFFFFFFFLL) return std::nullopt;
  // Hexadecimal fills all 32 bits and wraps to signed: "$FFFFFFFF" gives -1, which an unsigned
  // 32-bit field turns back into 0xFFFFFFFF.
  if (base == 16 && result > kSettingIntMax) return int64_t(int32_t(uint32_t(result)));
  if (result < -2147483648LL || result > kSettingIntMax) return std::nullopt;
  return result;
}

// Commas become points, so "1,000.5" has two points and is refused, as are "inf", "nan" and
// overflowing values.
std::optional<double> ParseSettingFloat(std::u16string_view text) {
  std::string ascii;
  for (char16_t c : text) {
    if (c > 127) return std::nullopt;
    ascii += c == u',' ? '.' : char(c);
  }
  if (ascii.empty()) return std::nullopt;
  char* end = nullptr;
  const double value = std::strtod(ascii.c_str(), &end);
  if (*end != '\0' || !std::isfinite(value)) return std::nullopt;
  return value;
}

std::u16string SettingFloatText(double value) {
  char buf[40];
  // Ten significant digits, so 0.1 is written as "0.1" without binary rounding noise; finer digits
  // are lost.
  std::snprintf(buf, sizeof buf, "%.10g", value);
  return Widen(buf);
}

std::u16string SettingIntText(int64_t value) { return Widen(std::to_string(value)); }

// ---- the values ----

TProgramSettings::TProgramSettings(TSettingTable keys) : keys_(keys) {
  // A row without a default stays empty, which `Has` reports as not held.
  values_.resize(keys_.size());
  for (size_t i = 0; i < keys_.size(); ++i)
    if (keys_[i].defaultValue) values_[i] = std::u16string(keys_[i].defaultValue);
}

size_t TProgramSettings::IndexOf(std::u16string_view section, std::u16string_view name) const {
  // A linear search where the first matching row wins; callers with many accesses can keep the
  // row.
  for (size_t i = 0; i < keys_.size(); ++i)
    if (WideSameText(keys_[i].section, section) && WideSameText(keys_[i].name, name)) return i;
  throw EUniInternalError("No setting \"" + Narrow(name) + "\" in [" + Narrow(section) + "]");
}

// A value that is absent or unreadable as a number counts as 0, not as the row's default.
int64_t TProgramSettings::Int(size_t row) const { return ParseSettingInt(Text(row)).value_or(0); }

double TProgramSettings::Float(size_t row) const { return ParseSettingFloat(Text(row)).value_or(0); }

void TProgramSettings::SetText(size_t row, std::u16string_view value) {
  // Must come before the reset below: a part handing back an unchanged value would otherwise drop
  // the kept list.
  if (values_[row] && *values_[row] == value) return;
  if (keys_[row].kind == TSettingKind::DriveKeyed) keptIgnoreList_.reset();
  values_[row] = std::u16string(value);
}

void TProgramSettings::SetInt(size_t row, int64_t value) { SetText(row, SettingIntText(value)); }

void TProgramSettings::SetFloat(size_t row, double value) { SetText(row, SettingFloatText(value)); }

// ---- the parts ----

void ApplySettingsTo(const TProgramSettings& settings, const void* partTag, void* part) {
  const TSettingTable keys = settings.Keys();
  for (size_t row = 0; row < keys.size(); ++row)
    if (keys[row].place.part == partTag && keys[row].place.apply) keys[row].place.apply(settings, row, part);
}

void CollectSettingsFrom(const void* partTag, const void* part, TProgramSettings& settings) {
  const TSettingTable keys = settings.Keys();
  for (size_t row = 0; row < keys.size(); ++row) {
    const TSettingKey& key = keys[row];
    // Read-only rows keep their text even when their place could collect, and rows placed with
    // `Read` have nothing to collect with.
    if (key.place.part == partTag && key.place.collect && !key.readOnly) key.place.collect(part, row, settings);
  }
}

std::optional<size_t> FindShownSetting(TSettingTable table, int textId) {
  // Zero is never looked up, so a row whose `textId` is 0 can't be found by it.
  if (textId == 0) return std::nullopt;
  for (size_t row = 0; row < table.size(); ++row)
    if (table[row].textId == textId) return row;
  return std::nullopt;
}

}  // namespace qym
