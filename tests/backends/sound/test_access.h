#pragma once
// The tests' one way into the shared sound device's state.
#include <cstddef>

#include "backends/sound/queued_sound.h"

namespace backends::sound {

struct TestAccess {
  static bool is_open(const QueuedSound& sound) { return sound.open_.load(); }
  // Buffers queued or handed out.
  static std::size_t queued(const QueuedSound& sound) {
    const Held lock(sound.queue_lock_);
    return sound.queue_.queued() + sound.queue_.handed_out();
  }
};

}  // namespace backends::sound
