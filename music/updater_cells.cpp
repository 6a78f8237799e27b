#include "music/updater.h"

namespace music {

// A file cell is 4 bytes: the sample number's high nibble shares byte 0 with the top of the
// 12-bit period, its low nibble shares byte 2 with the effect number.
PatternCell decode_file_cell(const std::uint8_t* buffer, int row_length, int channel, int row) {
  const std::uint8_t* b = buffer + 4 * ((row - 1) * row_length + (channel - 1));
  PatternCell cell;
  cell.sample = static_cast<std::uint8_t>((b[0] & 0xF0) | (b[2] >> 4));
  cell.period = static_cast<std::uint16_t>((b[0] & 0x0F) * 256 + b[1]);
  cell.effect = static_cast<std::uint8_t>(b[2] & 0x0F);
  cell.parameter = b[3];
  return cell;
}

}  // namespace music
