// A small set over an enumeration: bit n stands for the member with
// ordinal n, so a set is stored (and streamed) as a plain number.
#pragma once

#include <cstdint>
#include <initializer_list>

namespace qym::tree {

template <typename E, typename Storage = uint64_t>
class TSet {
 public:
  using StorageType = Storage;

  constexpr TSet() = default;
  constexpr TSet(std::initializer_list<E> members) {
    for (E e : members) bits_ |= Bit(e);
  }
  static constexpr TSet FromBits(Storage bits) {
    TSet s;
    s.bits_ = bits;
    return s;
  }

  constexpr Storage Bits() const { return bits_; }
  constexpr bool Contains(E e) const { return (bits_ & Bit(e)) != 0; }
  constexpr bool Empty() const { return bits_ == 0; }
  constexpr TSet& Include(E e) {
    bits_ |= Bit(e);
    return *this;
  }
  constexpr TSet& Exclude(E e) {
    bits_ &= static_cast<Storage>(~Bit(e));
    return *this;
  }

  // Union, difference and intersection, as the set operators of the
  // language the option names come from.
  friend constexpr TSet operator+(TSet a, TSet b) { return FromBits(a.bits_ | b.bits_); }
  friend constexpr TSet operator-(TSet a, TSet b) {
    return FromBits(static_cast<Storage>(a.bits_ & ~b.bits_));
  }
  friend constexpr TSet operator*(TSet a, TSet b) { return FromBits(a.bits_ & b.bits_); }
  friend constexpr TSet operator+(TSet a, E e) { return a + TSet{e}; }
  friend constexpr TSet operator-(TSet a, E e) { return a - TSet{e}; }
  friend constexpr bool operator==(TSet a, TSet b) { return a.bits_ == b.bits_; }
  friend constexpr bool operator!=(TSet a, TSet b) { return a.bits_ != b.bits_; }

 private:
  static constexpr Storage Bit(E e) {
    return static_cast<Storage>(Storage{1} << static_cast<unsigned>(e));
  }
  Storage bits_ = 0;
};

}  // namespace qym::tree
