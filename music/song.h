#pragma once
// The one tracker module the player holds: song values, order table, pattern store and
// sample slots, all of fixed capacity, allocated once when the song object is made. The
// loader writes it; once loaded it is only read. Where it is playing is the sequencer's.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace music {

struct PatternCell {
  std::uint8_t sample = 0;
  std::uint16_t period = 0;
  std::uint8_t effect = 0;
  std::uint8_t parameter = 0;
  friend bool operator==(const PatternCell&, const PatternCell&) = default;
};

inline constexpr int order_entries = 128;
inline constexpr int pattern_blocks = 128;
inline constexpr int cells_per_block = 4096;
inline constexpr int rows_per_pattern_fixed = 64;
inline constexpr int sample_slots = 62;
inline constexpr std::int32_t sample_capacity = 1'024'000;

using OrderTable = std::array<std::uint8_t, order_entries>;

struct SampleSlot {
  std::uint8_t present = 0;
  // sample_capacity values, owned by the song and not cleared: the loader writes the
  // length values of a present sample and the mixer's read-ahead after them, nothing else.
  std::int8_t* data = nullptr;
  std::int32_t length = 0;
  std::int32_t loop_start = 0;
  std::int32_t loop_length = 0;
};

class Song {
 public:
  Song();
  Song(const Song&) = delete;
  Song& operator=(const Song&) = delete;

  // Song header values, set by the loader.
  std::uint8_t number_of_samples() const { return number_of_samples_; }
  std::uint8_t song_length() const { return song_length_; }
  const OrderTable& order_table() const { return order_table_; }
  std::uint8_t highest_pattern() const { return highest_pattern_; }
  std::uint8_t channel_count() const { return channel_count_; }
  std::uint8_t rows_per_pattern() const { return rows_per_pattern_; }
  // How many sample slots a module fills and how many cells make a pattern row.
  void set_layout(std::uint8_t samples, std::uint8_t channels);
  // The song's order. The highest pattern is the largest of all 128 entries, not only of
  // those within the song length: the sample data follows the last pattern the table names.
  void set_order(std::uint8_t length, const OrderTable& table);

  // The pattern block that order position 1..128 names.
  std::uint8_t pattern_at(std::uint16_t position) const {
    return static_cast<std::uint8_t>(order_table_[static_cast<std::size_t>(position - 1)] + 1);
  }

  // Pattern block 1..128, channel 1..channel_count(), row 1..64, laid out with the channel
  // count as the row length; cells are kept as the loader decoded them. Arguments are not
  // checked.
  const PatternCell& read_cell(int block, int channel, int row_number) const;
  void store_cell(int block, int channel, int row_number, const PatternCell& cell);

  // Slot 1..62.
  SampleSlot& slot(int number) { return slots_[static_cast<std::size_t>(number - 1)]; }
  const SampleSlot& slot(int number) const { return slots_[static_cast<std::size_t>(number - 1)]; }

 private:
  friend struct TestAccess;
  struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
  };
  std::size_t cell_offset(int block, int channel, int row_number) const;

  std::uint8_t number_of_samples_ = 31;
  std::uint8_t song_length_ = 0;
  OrderTable order_table_{};
  std::uint8_t highest_pattern_ = 0;
  std::uint8_t channel_count_ = 4;
  std::uint8_t rows_per_pattern_ = 64;
  // A block reads as empty cells until its first store clears it: a song touches only the
  // blocks its module fills (in a web page, fresh memory costs only once written).
  std::unique_ptr<PatternCell[], FreeDeleter> patterns_;
  std::array<bool, pattern_blocks> block_cleared_{};
  std::unique_ptr<std::int8_t[], FreeDeleter> sample_data_;
  std::array<SampleSlot, sample_slots> slots_{};
};

}  // namespace music
