#pragma once
// The show's one pseudo-random generator: uniform integers in [0, n), seeded once.
#include <cstdint>

namespace effects {

class Random {
 public:
  void seed(std::uint64_t value);
  // Uniform in [0, n) for n >= 1, without modulo bias.
  std::uint32_t next(std::uint32_t n);

 private:
  std::uint32_t next_bits();
  std::uint64_t state_ = 0x853C49E6748FEA9Bull;
  std::uint64_t increment_ = 0xDA3E39CB94B95BDBull;
};

}  // namespace effects
