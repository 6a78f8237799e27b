#include "music/updater.h"

#include <algorithm>

namespace music {

namespace {
constexpr std::uint8_t effect_period_down = 1;
constexpr std::uint8_t effect_period_up = 2;
constexpr std::uint8_t effect_volume_slide = 10;
constexpr std::uint8_t effect_row_jump = 11;
constexpr std::uint8_t effect_set_volume = 12;
constexpr std::uint8_t effect_pattern_break = 13;
constexpr std::uint8_t effect_set_speed = 15;
}  // namespace

int Updater::played_channels() const {
  return std::min<int>(song_.channel_count(), channel_total);
}

void Updater::silence_channels() {
  const int count = played_channels();
  for (int c = 1; c <= count; ++c) voices_.silence(c);
}

void Updater::go_to_position(std::uint16_t position) {
  set_position(position);
  set_row(1);
}

void Updater::set_position(std::uint16_t position) {
  order_position_.store(position, std::memory_order_relaxed);
  current_pattern_.store(song_.pattern_at(position), std::memory_order_relaxed);
}

void Updater::start_playback(std::uint8_t loop) {
  break_flag_.store(0, std::memory_order_relaxed);
  running_.store(0, std::memory_order_seq_cst);
  silence_channels();
  tick_counter_.store(0, std::memory_order_relaxed);
  set_row(1);
  loop_flag_.store(loop, std::memory_order_relaxed);
  // Last, with release: a tick that sees the flag sees the song and the state above.
  running_.store(1, std::memory_order_release);
}

void Updater::stop_playback() {
  running_.store(0, std::memory_order_seq_cst);  // first, so no new tick starts notes
  silence_channels();
}

void Updater::sequencer_tick() {
  if (running_.load(std::memory_order_acquire) == 0) return;

  const auto ticks = static_cast<std::uint8_t>(tick_counter_.load(std::memory_order_relaxed) + 3);
  tick_counter_.store(ticks, std::memory_order_relaxed);
  if (ticks < speed_.load(std::memory_order_relaxed)) return;
  tick_counter_.store(0, std::memory_order_relaxed);
  play_row();
  // A stop that landed while the row was played may have silenced the channels before the
  // row started its notes: silence them again here, so that the next buffer after a stop
  // is silence.
  if (running_.load(std::memory_order_seq_cst) == 0) silence_channels();
}

void Updater::play_row() {
  // One pattern and row for the whole row, even if an effect moves the row on the way.
  const int block = current_pattern_.load(std::memory_order_relaxed);
  const int row_number = row_.load(std::memory_order_relaxed);
  // A block outside the store (order entries of 128 and up, or 255 wrapping to 0) and a
  // row outside the pattern read as empty cells.
  const bool readable = block >= 1 && block <= pattern_blocks && row_number >= 1 &&
                        row_number <= rows_per_pattern_fixed;
  const int count = played_channels();
  for (int c = 1; c <= count; ++c) {
    const PatternCell cell = readable ? song_.read_cell(block, c, row_number) : PatternCell{};
    apply_note(c, cell);
    apply_effect(c, cell);
  }
  advance_row();
}

void Updater::apply_note(int c, const PatternCell& cell) {
  if (cell.period == 0) return;  // a sample number alone does nothing
  period_of(c) = cell.period;  // so that period slides start from the note's own pitch
  if (cell.sample != 0) {
    voices_.trigger_note(static_cast<std::uint8_t>(c), cell.sample, cell.period);
  } else {
    voices_.restart_note(c, cell.period);  // whatever the channel holds, at the new pitch
  }
}

void Updater::apply_effect(int c, const PatternCell& cell) {
  const std::uint8_t x = cell.parameter;
  const std::uint8_t x_hi = static_cast<std::uint8_t>(x >> 4);
  const std::uint8_t x_lo = static_cast<std::uint8_t>(x & 15);
  const std::uint8_t volume = voices_.volume(c);
  switch (cell.effect) {
    case effect_period_down:
    case effect_period_up: {
      std::uint16_t& p = period_of(c);
      p = static_cast<std::uint16_t>(cell.effect == effect_period_up ? p + x : p - x);
      voices_.set_period(c, p);  // heard at once: the slide retunes the voice
      break;
    }
    case effect_volume_slide:
      if (x_hi != 0) {
        voices_.set_volume(c, std::min<std::uint8_t>(static_cast<std::uint8_t>(volume + x_hi), 64));
      } else if (x_lo < volume) {
        voices_.set_volume(c, static_cast<std::uint8_t>(volume - x_lo));
      }
      break;
    case effect_row_jump:
      // The row advance that ends this row then lands on row x.
      if (x != 0) set_row(static_cast<std::uint8_t>(x - 1));
      break;
    case effect_set_volume:
      voices_.set_volume(c, x == 0 ? 1 : x);
      break;
    case effect_pattern_break:
      break_flag_.store(1, std::memory_order_relaxed);
      break;
    case effect_set_speed:
      if (x < 16) speed_.store(x, std::memory_order_relaxed);
      break;
    default:
      break;
  }
}

void Updater::advance_row() {
  const auto next = static_cast<std::uint8_t>(row_.load(std::memory_order_relaxed) + 1);
  if (next < 65 && break_flag_.load(std::memory_order_relaxed) == 0) {
    set_row(next);
    return;
  }
  set_row(1);
  break_flag_.store(0, std::memory_order_relaxed);
  auto position = static_cast<std::uint16_t>(order_position_.load(std::memory_order_relaxed) + 1);
  if (position == song_.song_length() + 1 && loop_flag_.load(std::memory_order_relaxed) != 0) {
    position = 1;
  }
  // Never outside the order table, whatever the song length says.
  if (position == 0 || position > order_entries) position = 1;
  set_position(position);
}

}  // namespace music
