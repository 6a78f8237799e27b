#pragma once
// The editing grid: 16 columns of 256 rows of short text cells, set up once at start-up and
// otherwise left alone by the show.
#include <array>
#include <cstdint>
#include <string_view>

#include "music/song.h"

namespace music {

class Editing {
 public:
  static constexpr int columns = 16;
  static constexpr int rows = 256;
  static constexpr int text_capacity = 6;

  // A length byte and up to six characters.
  struct Cell {
    std::uint8_t length = 0;
    std::array<char, text_capacity> text{};
  };
  static_assert(sizeof(Cell) == 7);

  // Made ready at once: the first rows_per_pattern rows of every column read "---".
  explicit Editing(std::uint8_t rows_per_pattern = rows_per_pattern_fixed) {
    init(rows_per_pattern);
  }

  // Sets the first rows_per_pattern rows of every column to "---"; the rest stays as it is.
  void init(std::uint8_t rows_per_pattern);

  // Column 1..16, row 1..256; not checked.
  const Cell& cell(int column, int row) const {
    return grid_[static_cast<std::size_t>(column - 1)][static_cast<std::size_t>(row - 1)];
  }
  std::string_view text(int column, int row) const;

 private:
  std::array<std::array<Cell, rows>, columns> grid_{};
};

}  // namespace music
