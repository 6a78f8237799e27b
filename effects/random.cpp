#include "effects/random.h"

namespace effects {

// PCG32 (XSH RR): small, fast and the same on every platform.
void Random::seed(std::uint64_t value) {
  state_ = 0;
  increment_ = (value << 1u) | 1u;
  next_bits();
  state_ += value;
  next_bits();
}

std::uint32_t Random::next_bits() {
  const std::uint64_t old = state_;
  state_ = old * 6364136223846793005ull + increment_;
  const auto xorshifted = static_cast<std::uint32_t>(((old >> 18u) ^ old) >> 27u);
  const auto rotation = static_cast<std::uint32_t>(old >> 59u);
  return (xorshifted >> rotation) | (xorshifted << ((0u - rotation) & 31u));
}

std::uint32_t Random::next(std::uint32_t n) {
  // Reject the few values that would make some results more likely than others.
  const std::uint32_t threshold = (0u - n) % n;
  for (;;) {
    const std::uint32_t r = next_bits();
    if (r >= threshold) return r % n;
  }
}

}  // namespace effects
