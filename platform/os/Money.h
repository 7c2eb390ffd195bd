#pragma once
// The two value kinds every layer shares: money as a fixed-point count of
// ten-thousandths, and dates as days since 1899-12-30 with the time of day
// as the fraction.
#include <compare>
#include <cstdint>

namespace orrisel {

using TDateTime = double;

struct Currency {
    static constexpr std::int64_t Scale = 10000;

    std::int64_t scaled = 0;  // value * 10000

    static constexpr Currency FromScaled(std::int64_t v) { return Currency{v}; }
    static constexpr Currency FromUnits(std::int64_t units) { return Currency{units * Scale}; }

    friend constexpr auto operator<=>(Currency, Currency) = default;
    friend constexpr Currency operator+(Currency a, Currency b) { return {a.scaled + b.scaled}; }
    friend constexpr Currency operator-(Currency a, Currency b) { return {a.scaled - b.scaled}; }
    constexpr Currency operator-() const { return {-scaled}; }
    Currency& operator+=(Currency o) { scaled += o.scaled; return *this; }
    Currency& operator-=(Currency o) { scaled -= o.scaled; return *this; }
};

}  // namespace orrisel
