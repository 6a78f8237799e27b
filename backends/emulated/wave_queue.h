#pragma once
// The queue of the emulated wave-out device (emulated_wave_out.h) and the rules of its
// header flags. The queue is not thread-safe: the device guards it.
//
// The rules: prepare marks a header prepared and refuses one without samples (an empty
// buffer would come back without the clock moving, and a done callback that queues it again
// would spin); unprepare refuses a header still queued; write takes a prepared header that
// is not queued yet, as long as there is room, and marks it queued; a played or returned
// header is marked done and no longer queued.
#include <array>
#include <cstddef>
#include <cstdint>

#include "backends/backend.h"
#include "platform/wave_output.h"

namespace backends::emulated {

class WaveQueue {
 public:
  static constexpr std::size_t capacity = 32;

  static Result prepare(WaveHeader& header);
  static Result unprepare(WaveHeader& header);
  Result write(WaveHeader& header);

  bool empty() const { return size_ == 0; }
  std::size_t size() const { return size_; }

  // Plays up to count bytes of the front buffer, copied to out unless it is null; returns
  // how many. When that ends the buffer, it leaves the queue, marked done, as `finished`.
  std::size_t play(std::uint8_t* out, std::size_t count, WaveHeader*& finished);
  // Takes the front buffer off the queue, played or not, marked done; null when empty.
  WaveHeader* pop();
  // Copies up to count bytes that lie `skip` bytes past the play position, across the
  // queued buffers, without playing them; returns how many.
  std::size_t peek(std::size_t skip, std::uint8_t* out, std::size_t count) const;

 private:
  std::array<WaveHeader*, capacity> ring_{};
  std::size_t head_ = 0, size_ = 0;
  std::uint32_t position_ = 0;  // bytes of the front buffer already played
};

}  // namespace backends::emulated
