/*
 * Two circular lists of buffer numbers, one queued and one handed out, share the held_ flags: push
 * sets a number's flag, which stays set until that buffer finishes or is taken back. As a held
 * number is refused, neither list can outgrow its slots. Until use has taken a ring, push refuses
 * every number.
 */
#include "backends/sound/buffer_queue.h"

#include <cstring>

namespace backends::sound {

std::size_t BufferQueue::use(std::span<const platform::SoundBuffer> ring) {
  clear();
  ring_ = ring;
  // Stops at the first unready buffer, so the ready numbers run from 1 without gaps and push can
  // test by range alone.
  while (ready_ < ring.size() && ready_ < capacity && ring[ready_].samples != nullptr &&
         ring[ready_].length > 0)
    ++ready_;
  return ready_;
}

void BufferQueue::clear() {
  ring_ = {};
  ready_ = 0;
  held_.fill(false);
  head_ = count_ = position_ = 0;
  handed_head_ = handed_count_ = 0;
}

bool BufferQueue::push(int number) {
  if (number < 1 || static_cast<std::size_t>(number) > ready_) return false;
  bool& held = held_[static_cast<std::size_t>(number - 1)];
  if (held) return false;
  held = true;
  // Wraps round: head_ 30 and count_ 3 give slot 33 % 32 = 1.
  queue_[(head_ + count_) % capacity] = number;
  ++count_;
  return true;
}

// Leaves the held_ flag set: play and take_back clear it, hand_out keeps it.
int BufferQueue::pop_front() {
  if (count_ == 0) return 0;
  const int number = queue_[head_];
  head_ = (head_ + 1) % capacity;
  --count_;
  position_ = 0;
  return number;
}

std::size_t BufferQueue::play(std::uint8_t* out, std::size_t count, int& finished) {
  finished = 0;
  if (count_ == 0) return 0;
  const platform::SoundBuffer& front = buffer(queue_[head_]);
  const std::size_t left = front.length - position_;
  // One call never crosses into the next buffer: with 100 samples left and 512 wanted, it returns
  // 100.
  const std::size_t take = left < count ? left : count;
  if (out != nullptr && take > 0) std::memcpy(out, front.samples + position_, take);
  position_ += take;
  if (position_ == front.length) {
    finished = pop_front();
    held_[static_cast<std::size_t>(finished - 1)] = false;
  }
  return take;
}

int BufferQueue::hand_out() {
  const int number = pop_front();
  if (number != 0) {
    handed_[(handed_head_ + handed_count_) % capacity] = number;
    ++handed_count_;
  }
  return number;
}

int BufferQueue::finish_handed() {
  if (handed_count_ == 0) return 0;
  const int number = handed_[handed_head_];
  handed_head_ = (handed_head_ + 1) % capacity;
  --handed_count_;
  held_[static_cast<std::size_t>(number - 1)] = false;
  return number;
}

// Repeated until it returns 0, this empties both lists and frees their numbers for push.
int BufferQueue::take_back() {
  if (handed_count_ > 0) return finish_handed();
  const int number = pop_front();
  if (number != 0) held_[static_cast<std::size_t>(number - 1)] = false;
  return number;
}

}  // namespace backends::sound
