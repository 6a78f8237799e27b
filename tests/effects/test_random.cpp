#include "effects/random.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace effects {
namespace {

// Values worked out from the generator's formula (PCG32 XSH RR, seeded with the same value
// as its start and its stream) in arbitrary-precision arithmetic, not by running it. The
// same working, seeded with 42 and stream 54, gives 0xa15c02b7, 0x7b47f409, 0xba1d3330: the
// published first outputs of that generator.
TEST(Random, DrawsWhatTheFormulaGives) {
  struct Case {
    std::uint64_t seed;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> draws;  // n, value
  };
  constexpr std::uint32_t all = 0xFFFFFFFFu;  // below it, a draw is the output itself
  const Case cases[] = {
      {1, {{all, 0xc9828f91u}, {all, 0x1592e274u}, {all, 0xc0262657u}}},
      {2, {{all, 0xb2723db7u}, {all, 0xa2e9a1b6u}}},
      // The first blob of scene 2: x, y, both speeds + 5 and the radius - 10.
      {2002, {{320, 264}, {200, 178}, {10, 7}, {10, 1}, {20, 18}}},
      // Outputs below 2^32 mod n are drawn again: 0x5e83b0f6 is, then 0x99778cb4 is taken.
      {10, {{0x80000001u, 0x19778cb3u}}},
  };
  for (const Case& c : cases) {
    Random random;
    random.seed(c.seed);
    for (const auto& [n, value] : c.draws)
      EXPECT_EQ(random.next(n), value) << "seed " << c.seed << ", n " << n;
  }
}

}  // namespace
}  // namespace effects
