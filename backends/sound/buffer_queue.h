#pragma once
// The queue of a sound device that plays the buffers itself: the ring it was opened with,
// the numbers queued, in order, and how far the front one has played. A player that keeps a
// store of its own ahead of the clock (the web page's audio thread) takes buffers off the
// front as handed out; they are finished in the order they were handed out. Each buffer is
// in the queue or handed out at most once. Not thread-safe: the device guards it.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/sound_output.h"

namespace backends::sound {

class BufferQueue {
 public:
  // The largest ring it takes.
  static constexpr std::size_t capacity = 32;

  // Forgets what was queued and takes the ring. Returns how many buffers, from the first,
  // are ready: those with samples (an empty one would come back without the clock moving,
  // and a report that queues it again would spin), within the capacity.
  std::size_t use(std::span<const platform::SoundBuffer> ring);
  // Forgets the ring and everything queued.
  void clear();

  // Queues buffer `number`; false when it is not ready or is queued or handed out already.
  bool push(int number);
  bool empty() const { return count_ == 0 && handed_count_ == 0; }
  std::size_t queued() const { return count_; }
  std::size_t handed_out() const { return handed_count_; }
  const platform::SoundBuffer& buffer(int number) const {
    return ring_[static_cast<std::size_t>(number - 1)];
  }

  // Plays up to `count` samples of the front buffer, copied to `out` unless it is null;
  // returns how many. When that ends the buffer, it leaves the queue as `finished` (else 0).
  std::size_t play(std::uint8_t* out, std::size_t count, int& finished);
  // Takes the front buffer off the queue as handed out; its number, 0 when none is queued.
  int hand_out();
  // The oldest buffer handed out is finished: its number, 0 when none is.
  int finish_handed();
  // Takes back a buffer, played or not, the oldest handed out first, then the queue's
  // front; its number, 0 when none is left.
  int take_back();

 private:
  int pop_front();

  std::span<const platform::SoundBuffer> ring_{};
  std::size_t ready_ = 0;
  std::array<bool, capacity> held_{};  // queued or handed out, by number - 1
  std::array<int, capacity> queue_{};
  std::size_t head_ = 0, count_ = 0;
  std::size_t position_ = 0;  // samples of the front buffer already played
  std::array<int, capacity> handed_{};
  std::size_t handed_head_ = 0, handed_count_ = 0;
};

}  // namespace backends::sound
