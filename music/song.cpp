#include "music/song.h"

#include <algorithm>
#include <new>
#include <type_traits>

namespace music {

// The store is memory taken for cells as it is, cleared a block at a time to empty cells:
// no constructor needed.
static_assert(std::is_trivially_copyable_v<PatternCell> && std::is_aggregate_v<PatternCell>);

namespace {
constexpr PatternCell empty_cell{};

template <typename T>
T* taken(void* p) {
  if (p == nullptr) throw std::bad_alloc();
  return static_cast<T*>(p);
}
}  // namespace

// The 63 MB of sample capacity are not cleared, and the 3 MB of patterns only a block at a
// time as a module fills it: only what a module fills is ever touched. (calloc would leave
// fresh pages alone on a system that maps them zeroed, but clears them all where memory is
// one growing heap, as in a web page.)
Song::Song()
    : patterns_(taken<PatternCell>(
          std::malloc(std::size_t{pattern_blocks} * cells_per_block * sizeof(PatternCell)))),
      sample_data_(taken<std::int8_t>(std::malloc(std::size_t{sample_slots} * sample_capacity))) {
  for (std::size_t i = 0; i < slots_.size(); ++i) {
    slots_[i].data = sample_data_.get() + i * sample_capacity;
  }
}

void Song::set_layout(std::uint8_t samples, std::uint8_t channels) {
  number_of_samples_ = samples;
  channel_count_ = channels;
}

void Song::set_order(std::uint8_t length, const OrderTable& table) {
  song_length_ = length;
  order_table_ = table;
  highest_pattern_ = *std::max_element(table.begin(), table.end());
}

std::size_t Song::cell_offset(int block, int channel, int row_number) const {
  const std::size_t cell =
      static_cast<std::size_t>(row_number - 1) * channel_count_ + static_cast<std::size_t>(channel - 1);
  return static_cast<std::size_t>(block - 1) * cells_per_block + cell;
}

const PatternCell& Song::read_cell(int block, int channel, int row_number) const {
  if (!block_cleared_[static_cast<std::size_t>(block - 1)]) return empty_cell;
  return patterns_[cell_offset(block, channel, row_number)];
}

void Song::store_cell(int block, int channel, int row_number, const PatternCell& cell) {
  const auto index = static_cast<std::size_t>(block - 1);
  if (!block_cleared_[index]) {
    std::fill_n(patterns_.get() + index * cells_per_block, cells_per_block, empty_cell);
    block_cleared_[index] = true;
  }
  patterns_[cell_offset(block, channel, row_number)] = cell;
}

}  // namespace music
