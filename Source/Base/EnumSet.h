// Sets of the values of a small enumeration, as the option and part sets of the scene
// graph use them.
#pragma once

#include <cstdint>
#include <initializer_list>

namespace vornek {

// A set of the values of a small enumeration, value i held in bit i.
template <class E, class Bits = uint32_t>
class TEnumSet {
public:
    constexpr TEnumSet() = default;
    constexpr TEnumSet(std::initializer_list<E> values)
    {
        for (E v : values)
            bits_ |= Bit(v);
    }
    constexpr bool Contains(E v) const { return (bits_ & Bit(v)) != 0; }
    constexpr void Include(E v) { bits_ |= Bit(v); }
    constexpr void Exclude(E v) { bits_ &= static_cast<Bits>(~Bit(v)); }
    constexpr void Set(E v, bool on) { on ? Include(v) : Exclude(v); }
    constexpr bool Empty() const { return bits_ == 0; }
    // The bits as stored in files: value i in bit i.
    constexpr Bits Mask() const { return bits_; }
    static constexpr TEnumSet FromMask(Bits mask)
    {
        TEnumSet s;
        s.bits_ = mask;
        return s;
    }
    constexpr bool operator==(const TEnumSet& o) const { return bits_ == o.bits_; }
    constexpr bool operator!=(const TEnumSet& o) const { return bits_ != o.bits_; }

private:
    static constexpr Bits Bit(E v) { return static_cast<Bits>(Bits(1) << static_cast<unsigned>(v)); }
    Bits bits_ = 0;
};

} // namespace vornek
