/*
 * Keeps pointers to the caller's headers in a fixed ring and tracks how far the front one has
 * played. A header passes through prepare, write and then play or pop, its flags recording the
 * stage. Neither header nor samples are copied, so both must outlive their time in the queue.
 */
#include "backends/emulated/wave_queue.h"

#include <cstring>

namespace backends::emulated {

namespace {
bool has_samples(const WaveHeader& header) {
  return header.data != nullptr && header.buffer_length > 0;
}
}  // namespace

Result WaveQueue::prepare(WaveHeader& header) {
  if (!has_samples(header)) return failed;
  header.flags |= whdr_prepared;
  return ok;
}

Result WaveQueue::unprepare(WaveHeader& header) {
  if ((header.flags & whdr_inqueue) != 0) return failed;  // still playing
  header.flags &= ~whdr_prepared;
  return ok;
}

Result WaveQueue::write(WaveHeader& header) {
  if ((header.flags & whdr_prepared) == 0 || (header.flags & whdr_inqueue) != 0 ||
      !has_samples(header) || size_ == capacity)
    return failed;
  // The prepared flag survives playing, so a finished header can be written again without another
  // prepare.
  header.flags = (header.flags & ~whdr_done) | whdr_inqueue;
  ring_[(head_ + size_) % capacity] = &header;
  ++size_;
  return ok;
}

std::size_t WaveQueue::play(std::uint8_t* out, std::size_t count, WaveHeader*& finished) {
  finished = nullptr;
  if (size_ == 0) return 0;
  const WaveHeader& front = *ring_[head_];
  const std::uint32_t left = front.buffer_length - position_;
  // One call never crosses into the next buffer: with 100 bytes, position_ 90 and count 50 it
  // returns 10 and finishes the buffer, and the caller asks again for the rest.
  const std::size_t take = left < count ? left : count;
  if (out != nullptr && take > 0) std::memcpy(out, front.data + position_, take);
  position_ += static_cast<std::uint32_t>(take);
  if (position_ == front.buffer_length) finished = pop();
  return take;
}

WaveHeader* WaveQueue::pop() {
  if (size_ == 0) return nullptr;
  WaveHeader* header = ring_[head_];
  head_ = (head_ + 1) % capacity;
  --size_;
  position_ = 0;
  header->flags = (header->flags & ~whdr_inqueue) | whdr_done;
  return header;
}

std::size_t WaveQueue::peek(std::size_t skip, std::uint8_t* out, std::size_t count) const {
  std::size_t copied = 0;
  // Counts from the start of the front buffer, so whole buffers can be subtracted: with position_
  // 90, skip 20 and 100-byte buffers, 110 becomes offset 10 in the second.
  skip += position_;
  for (std::size_t i = 0; i < size_ && copied < count; ++i) {
    const WaveHeader& header = *ring_[(head_ + i) % capacity];
    if (skip >= header.buffer_length) {
      skip -= header.buffer_length;
      continue;
    }
    const std::size_t left = header.buffer_length - skip;
    const std::size_t take = left < count - copied ? left : count - copied;
    std::memcpy(out + copied, header.data + skip, take);
    copied += take;
    skip = 0;
  }
  return copied;
}

}  // namespace backends::emulated
