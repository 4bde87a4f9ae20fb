// A set of the enumerators of one option enumeration (enumerators 0..31),
// the form in which the sheet and print settings report their flags.
#pragma once

#include <cstdint>
#include <initializer_list>

namespace xls {

template <typename E>
class TOptionSet {
 public:
  constexpr TOptionSet() = default;
  constexpr TOptionSet(std::initializer_list<E> options) {
    for (E o : options) Include(o);
  }
  constexpr bool Has(E o) const { return (bits_ >> static_cast<unsigned>(o)) & 1u; }
  constexpr void Include(E o) { bits_ |= Bit(o); }
  constexpr void Exclude(E o) { bits_ &= ~Bit(o); }
  constexpr bool Empty() const { return bits_ == 0; }
  friend constexpr bool operator==(TOptionSet, TOptionSet) = default;

 private:
  static constexpr std::uint32_t Bit(E o) { return 1u << static_cast<unsigned>(o); }
  std::uint32_t bits_ = 0;
};

}  // namespace xls
