#include "backends/sound/queued_sound.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace backends::sound {

bool QueuedSound::open(std::span<const platform::SoundBuffer> ring,
                       platform::FinishedBuffers& finished, std::size_t& ready) {
  if (open_.load() || !has_device()) return false;
  {
    const Held player(player_lock_);
    finished_ = &finished;
  }
  {
    const Held lock(queue_lock_);
    ready = queue_.use(ring);
    playing_ = ran_dry_ = false;
  }
  const bool opened = open_device();
  const Held player(player_lock_);
  if (!opened) {
    finished_ = nullptr;
    const Held lock(queue_lock_);
    queue_.clear();
    return false;
  }
  open_ = true;
  return true;
}

bool QueuedSound::queue(int number) {
  if (!open_.load()) return false;
  // Buffers play back to back; an idle device starts the new one at once.
  const Held lock(queue_lock_);
  if (!queue_.push(number)) return false;
  if (ran_dry_) {
    underruns_.fetch_add(1, std::memory_order_relaxed);
    ran_dry_ = false;
  }
  return true;
}

bool QueuedSound::reset() {
  if (!open_.load()) return false;
  // Taken whole, so that a report that queues its buffer again cannot keep the reset going;
  // that buffer then plays as a new one.
  const Held player(player_lock_);
  std::array<int, BufferQueue::capacity> returned{};
  std::size_t count = 0;
  bool handed = false;
  {
    const Held lock(queue_lock_);
    playing_ = ran_dry_ = false;
    handed = queue_.handed_out() > 0;
    while (const int number = queue_.take_back()) returned[count++] = number;
  }
  if (handed) taken_back();
  for (std::size_t i = 0; i < count; ++i) report(returned[i]);
  return true;
}

bool QueuedSound::close() {
  if (!open_.load()) return false;
  bool handed = false;
  {
    const Held player(player_lock_);
    {
      const Held lock(queue_lock_);
      if (!queue_.empty() && queued_at_close_ == QueuedAtClose::refuse) return false;
      handed = queue_.handed_out() > 0;
      queue_.clear();
    }
    open_ = false;
    finished_ = nullptr;
  }
  if (handed) taken_back();
  // Outside the player lock: closing may wait for the clock's thread to end.
  close_device();
  return true;
}

std::size_t QueuedSound::play(std::uint8_t* out, std::size_t count) {
  const Held player(player_lock_);
  return play_locked(out, count);
}

void QueuedSound::play_until(std::uint64_t sample) {
  // In pieces that any size_t holds.
  constexpr std::uint64_t piece = std::uint64_t{1} << 30;
  const Held player(player_lock_);
  for (std::uint64_t now = samples_played(); now < sample; now = samples_played())
    play_locked(nullptr, static_cast<std::size_t>(std::min(sample - now, piece)));
}

std::size_t QueuedSound::play_locked(std::uint8_t* out, std::size_t count) {
  std::size_t filled = 0;
  while (filled < count) {
    int done = 0;
    {
      const Held lock(queue_lock_);
      if (queue_.queued() == 0) {
        ran_dry_ = playing_;
        break;
      }
      playing_ = true;
      filled += queue_.play(out != nullptr ? out + filled : nullptr, count - filled, done);
    }
    if (done != 0) {
      buffers_done_.fetch_add(1, std::memory_order_relaxed);
      // The ring stays as it was given until a close: no lock needed to read it.
      finished(queue_.buffer(done));
      report(done);
    }
  }
  if (out != nullptr && filled < count) std::memset(out + filled, silence, count - filled);
  samples_played_.fetch_add(count, std::memory_order_relaxed);
  return filled;
}

int QueuedSound::hand_out() {
  const Held lock(queue_lock_);
  return queue_.hand_out();
}

bool QueuedSound::handed_played() {
  const Held player(player_lock_);
  int done = 0;
  {
    const Held lock(queue_lock_);
    done = queue_.finish_handed();
  }
  if (done == 0) return false;
  buffers_done_.fetch_add(1, std::memory_order_relaxed);
  finished(queue_.buffer(done));
  report(done);
  return true;
}

void QueuedSound::report(int number) {
  if (finished_ != nullptr) finished_->on_buffer_finished(number);
}

}  // namespace backends::sound
