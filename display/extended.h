#pragma once
// Arithmetic of the 80-bit extended format (64-bit significand, every result rounded to the
// nearest value, ties to even), done in integers. The colour table depends on this rounding
// bit for bit; where long double is that format the hardware does it, elsewhere this does.
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

namespace display {

// True where long double has the extended format's 64-bit significand (x87).
inline constexpr bool long_double_is_extended = std::numeric_limits<long double>::digits == 64;

class SoftExtended {
 public:
  constexpr SoftExtended() = default;

  // (negative ? -1 : 1) * significand * 2^exponent; the significand's top bit must be set
  // (or the significand 0, for zero).
  static constexpr SoftExtended from_parts(bool negative, std::int32_t exponent,
                                           std::uint64_t significand) {
    SoftExtended x;
    x.negative_ = negative;
    x.exponent_ = significand == 0 ? 0 : exponent;
    x.significand_ = significand;
    return x;
  }

  static SoftExtended from_int(std::int64_t value) {
    if (value == 0) return {};
    const bool negative = value < 0;
    const std::uint64_t magnitude =
        negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    const int zeros = std::countl_zero(magnitude);
    return from_parts(negative, -zeros, magnitude << zeros);
  }

  // The nearest extended value (ties to even) of any binary long double.
  static SoftExtended from_long_double(long double value) {
    if (std::isnan(value) || value == 0) return {};
    const bool negative = std::signbit(value);
    if (std::isinf(value)) return huge(negative);
    int exponent = 0;
    long double rest = std::frexp(std::fabs(value), &exponent);  // [0.5, 1)
    std::uint64_t significand = 0;
    for (int part = 0; part < 2; ++part) {
      rest = std::ldexp(rest, 32);
      const auto digits = static_cast<std::uint64_t>(rest);
      rest -= static_cast<long double>(digits);
      significand = (significand << 32) | digits;
    }
    std::int32_t e = exponent - 64;
    if (rest > 0.5L || (rest == 0.5L && (significand & 1) != 0)) {
      if (++significand == 0) {
        significand = std::uint64_t{1} << 63;
        ++e;
      }
    }
    return from_parts(negative, e, significand);
  }

  // Exact where long double is the extended format.
  long double to_long_double() const {
    const long double magnitude = std::ldexp(static_cast<long double>(significand_), exponent_);
    return negative_ ? -magnitude : magnitude;
  }

  // Towards zero; saturates outside the 64-bit range.
  std::int64_t trunc() const {
    if (significand_ == 0 || exponent_ <= -64) return 0;
    constexpr auto most = std::numeric_limits<std::int64_t>::max();
    std::uint64_t magnitude = exponent_ >= 0 ? ~std::uint64_t{0} : significand_ >> -exponent_;
    if (magnitude > static_cast<std::uint64_t>(most)) return negative_ ? -most - 1 : most;
    const auto result = static_cast<std::int64_t>(magnitude);
    return negative_ ? -result : result;
  }

  bool negative() const { return negative_; }
  std::int32_t exponent() const { return exponent_; }
  std::uint64_t significand() const { return significand_; }

  friend bool operator==(const SoftExtended&, const SoftExtended&) = default;

  friend SoftExtended operator-(SoftExtended x) {
    if (x.significand_ != 0) x.negative_ = !x.negative_;
    return x;
  }
  friend SoftExtended operator+(SoftExtended a, SoftExtended b) { return add(a, b); }
  friend SoftExtended operator-(SoftExtended a, SoftExtended b) { return add(a, -b); }
  friend SoftExtended operator*(SoftExtended a, SoftExtended b) {
    if (a.significand_ == 0 || b.significand_ == 0) return {};
    return round(a.negative_ != b.negative_, a.exponent_ + b.exponent_,
                 multiply(a.significand_, b.significand_));
  }
  // Division by zero gives a value too large for any integer, which trunc saturates.
  friend SoftExtended operator/(SoftExtended a, SoftExtended b) {
    const bool negative = a.negative_ != b.negative_;
    if (b.significand_ == 0) return huge(negative);
    if (a.significand_ == 0) return {};
    // Long division to 66 quotient bits, then the remainder as a sticky bit: enough for the
    // rounding to see which side of a half the exact quotient lies.
    std::uint64_t remainder = a.significand_;
    bool carry = false;
    Wide quotient{};
    for (int bit = 0; bit < 66; ++bit) {
      quotient = {(quotient.high << 1) | (quotient.low >> 63), quotient.low << 1};
      if (carry || remainder >= b.significand_) {
        remainder -= b.significand_;
        quotient.low |= 1;
      }
      carry = (remainder >> 63) != 0;
      remainder <<= 1;
    }
    const bool sticky = carry || remainder != 0;
    quotient = {(quotient.high << 1) | (quotient.low >> 63), (quotient.low << 1) | (sticky ? 1u : 0u)};
    return round(negative, a.exponent_ - b.exponent_ - 66, quotient);
  }

 private:
  struct Wide {
    std::uint64_t high = 0;
    std::uint64_t low = 0;
  };

  static SoftExtended huge(bool negative) {
    return from_parts(negative, 16384, std::uint64_t{1} << 63);
  }

  static Wide multiply(std::uint64_t a, std::uint64_t b) {
    const std::uint64_t a_low = a & 0xFFFFFFFFu, a_high = a >> 32;
    const std::uint64_t b_low = b & 0xFFFFFFFFu, b_high = b >> 32;
    const std::uint64_t low_low = a_low * b_low, low_high = a_low * b_high;
    const std::uint64_t high_low = a_high * b_low, high_high = a_high * b_high;
    const std::uint64_t middle = (low_low >> 32) + (low_high & 0xFFFFFFFFu) + (high_low & 0xFFFFFFFFu);
    return {high_high + (low_high >> 32) + (high_low >> 32) + (middle >> 32),
            (low_low & 0xFFFFFFFFu) | (middle << 32)};
  }

  // Shifts right, folding every bit shifted out into the lowest bit.
  static Wide shift_right_sticky(Wide x, int count) {
    if (count == 0) return x;
    if (count >= 128) return {0, (x.high | x.low) != 0 ? 1u : 0u};
    std::uint64_t lost = 0;
    if (count >= 64) {
      const int inner = count - 64;
      lost = x.low | (inner == 0 ? 0 : x.high << (64 - inner));
      x = {0, inner == 0 ? x.high : x.high >> inner};
    } else {
      lost = x.low << (64 - count);
      x = {x.high >> count, (x.low >> count) | (x.high << (64 - count))};
    }
    if (lost != 0) x.low |= 1;
    return x;
  }

  // value * 2^exponent, value non-zero, rounded to a 64-bit significand.
  static SoftExtended round(bool negative, std::int32_t exponent, Wide value) {
    const int length = value.high != 0 ? 128 - std::countl_zero(value.high)
                                       : 64 - std::countl_zero(value.low);
    if (length <= 64) {
      const int shift = 64 - length;
      return from_parts(negative, exponent - shift, value.low << shift);
    }
    const int drop = length - 64;  // 1..64
    std::uint64_t significand =
        drop == 64 ? value.high : (value.high << (64 - drop)) | (value.low >> drop);
    const std::uint64_t rest = drop == 64 ? value.low : value.low & ((std::uint64_t{1} << drop) - 1);
    const std::uint64_t half = std::uint64_t{1} << (drop - 1);
    exponent += drop;
    if (rest > half || (rest == half && (significand & 1) != 0)) {
      if (++significand == 0) {
        significand = std::uint64_t{1} << 63;
        ++exponent;
      }
    }
    return from_parts(negative, exponent, significand);
  }

  static bool magnitude_less(const SoftExtended& a, const SoftExtended& b) {
    if (a.exponent_ != b.exponent_) return a.exponent_ < b.exponent_;
    return a.significand_ < b.significand_;
  }

  static SoftExtended add(SoftExtended a, SoftExtended b) {
    if (b.significand_ == 0) return a;
    if (a.significand_ == 0) return b;
    if (magnitude_less(a, b)) std::swap(a, b);
    // The larger operand sits at bit 126 so that a carry still fits; 63 bits below its
    // significand plus the sticky bit keep the rounding exact.
    const Wide larger{a.significand_ >> 1, a.significand_ << 63};
    const Wide smaller = shift_right_sticky(Wide{b.significand_ >> 1, b.significand_ << 63},
                                            a.exponent_ - b.exponent_);
    Wide sum;
    if (a.negative_ == b.negative_) {
      sum.low = larger.low + smaller.low;
      sum.high = larger.high + smaller.high + (sum.low < larger.low ? 1 : 0);
    } else {
      sum.low = larger.low - smaller.low;
      sum.high = larger.high - smaller.high - (larger.low < smaller.low ? 1 : 0);
      if ((sum.high | sum.low) == 0) return {};
    }
    return round(a.negative_, a.exponent_ - 63, sum);
  }

  bool negative_ = false;
  std::int32_t exponent_ = 0;
  std::uint64_t significand_ = 0;
};

}  // namespace display
