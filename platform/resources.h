#pragma once
// Files compiled into the executables.
#include <cstdint>
#include <span>

namespace resources {
// The show's tune: the resource of type "MOD1", name "MODS".
std::span<const std::uint8_t> embedded_module();
}  // namespace resources
