#pragma once
// Reads a 31-sample MOD module into the song, from memory or from the module file.
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>

#include "music/song.h"
#include "platform/system_services.h"

namespace music {

// What load_module reports, by the stage that failed.
enum class LoadStatus : std::uint8_t { loaded = 0, not_opened = 1, bad_signature = 2 };

// A short read or a failed seek once the signature has been accepted.
class ReadError : public std::runtime_error {
 public:
  ReadError() : std::runtime_error("Read beyond end of file") {}
};

// The most the loader ever reads of a file: the 1,084-byte header, 256 patterns (the order
// table's entries are bytes) of 64 rows of 8 channels of 4 bytes, and 31 samples of 65,535
// words. Nothing past it can be part of a module.
inline constexpr std::uint64_t max_module_bytes = 1'084 + 256ull * 64 * 8 * 4 + 31ull * 65'535 * 2;

// Converts file cell (channel, row) of a pattern read buffer laid out with row_length cells
// per row.
PatternCell decode_file_cell(const std::uint8_t* buffer, int row_length, int channel, int row);

// A module in memory. Throws ReadError for one cut short.
LoadStatus load_module(Song& song, std::span<const std::uint8_t> bytes);
// The module file at path, read through the system's files in place, with the same statuses;
// not_opened when the file cannot be opened. Throws ReadError for a truncated file or a
// failed seek or read, having closed the file.
LoadStatus load_module(Song& song, platform::SystemServices& system, const std::string& path);

}  // namespace music
