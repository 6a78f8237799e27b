#pragma once
// The fifteen texts of the show: the two scroll texts of scene 1 and the thirteen
// messages of scene 2.
#include <cstdint>

namespace data {

inline constexpr int text_count = 15;

// Text n, 1..15, zero-terminated, exactly as shown.
const char* text(int number);

}  // namespace data
