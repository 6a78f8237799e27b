/*
 * Writes the placeholder cells and lends out cell text as views that point into the grid itself.
 */
#include "music/editing.h"

#include <algorithm>

namespace music {

void Editing::init(std::uint8_t rows_per_pattern) {
  const int filled = std::min<int>(rows_per_pattern, rows);
  for (auto& column : grid_) {
    for (int r = 0; r < filled; ++r) {
      Cell& c = column[static_cast<std::size_t>(r)];
      c.length = 3;
      c.text = {'-', '-', '-', 0, 0, 0};
    }
  }
}

std::string_view Editing::text(int column, int row) const {
  const Cell& c = cell(column, row);
  // Capped because a length byte above 6 would run the view past the array.
  return std::string_view(c.text.data(), std::min<std::size_t>(c.length, text_capacity));
}

}  // namespace music
