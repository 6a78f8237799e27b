#pragma once
// Opaque handles of the objects a backend hands to the show. Zero is "none".
#include <cstdint>

namespace platform {

enum class WindowHandle : std::uintptr_t { none = 0 };
enum class DirectDrawFirst : std::uintptr_t { none = 0 };  // first interface of the display device
enum class DirectDraw : std::uintptr_t { none = 0 };       // the display device object
enum class Surface : std::uintptr_t { none = 0 };
enum class Palette : std::uintptr_t { none = 0 };
enum class DeviceContext : std::uintptr_t { none = 0 };
enum class WaveOut : std::uintptr_t { none = 0 };
enum class File : std::uintptr_t { none = 0 };

// Result of a platform call, as the display and wave-out APIs report it: 0 is success.
using Result = std::int32_t;
inline constexpr Result ok = 0;
inline constexpr Result failed = -1;

}  // namespace platform
