#pragma once
// Reads a 31-sample MOD file into the song.
#include <cstdint>
#include <stdexcept>
#include <string>

#include "music/song.h"
#include "platform/system_services.h"

namespace music {

inline constexpr std::uint8_t load_ok = 0;
inline constexpr std::uint8_t load_not_opened = 1;
inline constexpr std::uint8_t load_bad_signature = 2;

// A short read or a failed seek once the signature has been accepted.
class ReadError : public std::runtime_error {
 public:
  ReadError() : std::runtime_error("Read beyond end of file") {}
};

// Returns load_ok, load_not_opened or load_bad_signature; throws ReadError for a truncated file.
std::uint8_t load_module(Song& song, platform::SystemServices& system, const std::string& path);

}  // namespace music
