#include "music/song.h"

#include <algorithm>
#include <new>

namespace music {

namespace {
// calloc keeps the 63 MB of sample capacity untouched until a sample is loaded into it.
template <typename T>
T* zeroed(std::size_t count) {
  void* p = std::calloc(count, sizeof(T));
  if (p == nullptr) throw std::bad_alloc();
  return static_cast<T*>(p);
}
}  // namespace

Song::Song()
    : patterns_(zeroed<std::uint8_t>(std::size_t{pattern_blocks} * cells_per_block * cell_bytes)),
      sample_data_(zeroed<std::int8_t>(std::size_t{sample_slots} * sample_capacity)) {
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

void Song::go_to_position(std::uint16_t position) {
  order_position_.store(position, std::memory_order_relaxed);
  current_pattern_.store(static_cast<std::uint8_t>(order_table_[static_cast<std::size_t>(position - 1)] + 1),
                         std::memory_order_relaxed);
}

std::size_t Song::cell_offset(int block, int channel, int row_number) const {
  const std::size_t cell =
      static_cast<std::size_t>(row_number - 1) * channel_count_ + static_cast<std::size_t>(channel - 1);
  return (static_cast<std::size_t>(block - 1) * cells_per_block + cell) * cell_bytes;
}

PatternCell Song::read_cell(int block, int channel, int row_number) const {
  const std::uint8_t* c = patterns_.get() + cell_offset(block, channel, row_number);
  return PatternCell{c[0], static_cast<std::uint16_t>(c[1] | (c[2] << 8)), c[3], c[4]};
}

void Song::store_cell(int block, int channel, int row_number, const PatternCell& cell) {
  std::uint8_t* c = patterns_.get() + cell_offset(block, channel, row_number);
  c[0] = cell.sample;
  c[1] = static_cast<std::uint8_t>(cell.period & 0xFF);
  c[2] = static_cast<std::uint8_t>(cell.period >> 8);
  c[3] = cell.effect;
  c[4] = cell.parameter;
}

}  // namespace music
