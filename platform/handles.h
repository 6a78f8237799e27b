#pragma once
// Opaque handles of the objects a backend hands to the show. Zero is "none".
#include <cstdint>

namespace platform {

enum class WindowHandle : std::uintptr_t { none = 0 };
enum class File : std::uintptr_t { none = 0 };

// Result of a platform call, as the system's APIs report it: 0 is success.
using Result = std::int32_t;
inline constexpr Result ok = 0;
inline constexpr Result failed = -1;

}  // namespace platform
