// The values of the settings while the program runs, one per row of a
// settings table (setting_table.h), and their way into and out of the
// settings structures of the parts of the program.
//
// `TProgramSettings` holds the value of every key in the form the program
// uses (scrambled values decoded, character sets unescaped, sound files as
// full paths), as text. A key the file does not hold takes its default; a
// key whose consumer is not part of this program yet, and whose default is
// the consumer's own value, is held only when the file had it.
//
// A row names the field its value lives in with `Held` (the part gives the
// value back before the file is written) or `Read` (the part only reads
// it); `ApplySettings` hands every row of a part's structure to it and
// `CollectSettings` takes the held ones back.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "app/setting_table.h"
#include "store/shared_text.h"

namespace qym {

class TProgramSettings {
 public:
  explicit TProgramSettings(TSettingTable keys = SettingKeys());

  TSettingTable Keys() const { return keys_; }
  // The row of a key (sections and keys compare without regard to case);
  // raises EUniInternalError for a key the table does not have.
  size_t IndexOf(std::u16string_view section, std::u16string_view name) const;

  bool Bool(std::u16string_view section, std::u16string_view name) const { return Bool(IndexOf(section, name)); }
  int64_t Int(std::u16string_view section, std::u16string_view name) const { return Int(IndexOf(section, name)); }
  double Float(std::u16string_view section, std::u16string_view name) const { return Float(IndexOf(section, name)); }
  // Texts of every kind but numbers; empty for a key not held.
  std::u16string Text(std::u16string_view section, std::u16string_view name) const {
    return Text(IndexOf(section, name));
  }
  // Whether the key holds a value (always, unless its consumer is missing
  // and the file did not have it).
  bool Has(std::u16string_view section, std::u16string_view name) const { return Has(IndexOf(section, name)); }

  void SetBool(std::u16string_view section, std::u16string_view name, bool value) {
    SetBool(IndexOf(section, name), value);
  }
  void SetInt(std::u16string_view section, std::u16string_view name, int64_t value) {
    SetInt(IndexOf(section, name), value);
  }
  void SetFloat(std::u16string_view section, std::u16string_view name, double value) {
    SetFloat(IndexOf(section, name), value);
  }
  void SetText(std::u16string_view section, std::u16string_view name, std::u16string_view value) {
    SetText(IndexOf(section, name), value);
  }

  // The same by row.
  bool Bool(size_t row) const { return Int(row) != 0; }
  int64_t Int(size_t row) const;
  double Float(size_t row) const;
  std::u16string Text(size_t row) const { return values_[row].value_or(u""); }
  bool Has(size_t row) const { return values_[row].has_value(); }
  void SetBool(size_t row, bool value) { SetText(row, value ? u"1" : u"0"); }
  void SetInt(size_t row, int64_t value);
  void SetFloat(size_t row, double value);
  // A value set to what the key holds changes nothing (a kept
  // "IgnoreList" stays).
  void SetText(size_t row, std::u16string_view value);

  // The "IgnoreList" as read when it was written on another drive: it is
  // not decoded, and goes back as it came until the list is set anew.
  const std::optional<std::u16string>& KeptIgnoreList() const { return keptIgnoreList_; }

 private:
  friend class TSettingsFile;
  TSettingTable keys_;
  std::vector<std::optional<std::u16string>> values_;
  std::optional<std::u16string> keptIgnoreList_;
};

// The texts of numbers as the settings file has them: decimal with an
// optional sign, or hexadecimal after "$" or "0x", within 32 bits; a
// number with a point or a comma as its decimal separator.
std::optional<int64_t> ParseSettingInt(std::u16string_view text);
std::optional<double> ParseSettingFloat(std::u16string_view text);
std::u16string SettingIntText(int64_t value);
std::u16string SettingFloatText(double value);

// ---- from a row to a field and back ----

// How a field of each type takes a row's value and gives it back.
template <class T>
struct TSettingField;

template <>
struct TSettingField<bool> {
  static bool Get(const TProgramSettings& s, size_t row) { return s.Bool(row); }
  static void Put(TProgramSettings& s, size_t row, bool value) { s.SetBool(row, value); }
};

template <class T>
  requires(std::is_integral_v<T> && !std::is_same_v<T, bool>)
struct TSettingField<T> {
  static T Get(const TProgramSettings& s, size_t row) { return T(s.Int(row)); }
  static void Put(TProgramSettings& s, size_t row, T value) {
    // A 32-bit unsigned value (a colour) is stored as a signed number.
    if constexpr (std::is_unsigned_v<T> && sizeof(T) == 4)
      s.SetInt(row, int32_t(value));
    else
      s.SetInt(row, int64_t(value));
  }
};

template <>
struct TSettingField<double> {
  static double Get(const TProgramSettings& s, size_t row) { return s.Float(row); }
  static void Put(TProgramSettings& s, size_t row, double value) { s.SetFloat(row, value); }
};

template <>
struct TSettingField<std::u16string> {
  static std::u16string Get(const TProgramSettings& s, size_t row) { return s.Text(row); }
  static void Put(TProgramSettings& s, size_t row, const std::u16string& value) { s.SetText(row, value); }
};

template <>
struct TSettingField<TSharedText> {
  static TSharedText Get(const TProgramSettings& s, size_t row) { return TSharedText(s.Text(row)); }
  static void Put(TProgramSettings& s, size_t row, const TSharedText& value) { s.SetText(row, value.str()); }
};

// A value that may be absent: none while the key holds none (and nothing
// is written back while the field is empty).
template <class T>
struct TSettingField<std::optional<T>> {
  static std::optional<T> Get(const TProgramSettings& s, size_t row) {
    if (!s.Has(row)) return std::nullopt;
    return TSettingField<T>::Get(s, row);
  }
  static void Put(TProgramSettings& s, size_t row, const std::optional<T>& value) {
    if (value) TSettingField<T>::Put(s, row, *value);
  }
};

// One tag per settings structure.
template <class Part>
inline char kSettingPartTag = 0;
template <class Part>
constexpr const void* SettingPart() {
  return &kSettingPartTag<Part>;
}

template <class M>
struct TSettingMember;
template <class P, class V>
struct TSettingMember<V P::*> {
  using Part = P;
  using Value = V;
};

// The field `Member` (`&TOutputSettings::KeyDelay`): read by the part, or
// held by it and given back.
template <auto Member>
constexpr TSettingPlace Read() {
  using M = TSettingMember<decltype(Member)>;
  using Part = typename M::Part;
  return {SettingPart<Part>(), [](const TProgramSettings& s, size_t row, void* part) {
            static_cast<Part*>(part)->*Member = TSettingField<typename M::Value>::Get(s, row);
          }};
}
template <auto Member>
constexpr TSettingPlace Held() {
  using M = TSettingMember<decltype(Member)>;
  using Part = typename M::Part;
  TSettingPlace place = Read<Member>();
  place.collect = [](const void* part, size_t row, TProgramSettings& s) {
    TSettingField<typename M::Value>::Put(s, row, static_cast<const Part*>(part)->*Member);
  };
  return place;
}

// Element `Index` of the array field `Member` (a C array or a std::array),
// read by the part.
template <auto Member, size_t Index>
constexpr TSettingPlace ReadElement() {
  using M = TSettingMember<decltype(Member)>;
  using Part = typename M::Part;
  using Value = std::remove_cvref_t<decltype((std::declval<Part&>().*Member)[Index])>;
  return {SettingPart<Part>(), [](const TProgramSettings& s, size_t row, void* part) {
            (static_cast<Part*>(part)->*Member)[Index] = TSettingField<Value>::Get(s, row);
          }};
}

template <class F>
struct TSettingGetter;
template <class P, class R>
struct TSettingGetter<R (P::*)() const> {
  using Part = P;
  using Value = std::remove_cvref_t<R>;
};

// A value the part keeps behind a getter and a setter
// (`&TMatcherSettings::GlobalPrefix`, `&TMatcherSettings::SetGlobalPrefix`).
template <auto Getter, auto Setter>
constexpr TSettingPlace HeldBy() {
  using G = TSettingGetter<decltype(Getter)>;
  using Part = typename G::Part;
  return {SettingPart<Part>(),
          [](const TProgramSettings& s, size_t row, void* part) {
            (static_cast<Part*>(part)->*Setter)(TSettingField<typename G::Value>::Get(s, row));
          },
          [](const void* part, size_t row, TProgramSettings& s) {
            TSettingField<typename G::Value>::Put(s, row, (static_cast<const Part*>(part)->*Getter)());
          }};
}

// ---- a part's structure and the rows that live in it ----

void ApplySettingsTo(const TProgramSettings& settings, const void* partTag, void* part);
void CollectSettingsFrom(const void* partTag, const void* part, TProgramSettings& settings);

// Every row whose value lives in a `Part` gives it its value.
template <class Part>
void ApplySettings(const TProgramSettings& settings, Part& part) {
  ApplySettingsTo(settings, SettingPart<Part>(), &part);
}
// Every row whose value a `Part` holds takes it back.
template <class Part>
void CollectSettings(const Part& part, TProgramSettings& settings) {
  CollectSettingsFrom(SettingPart<Part>(), &part, settings);
}

}  // namespace qym
