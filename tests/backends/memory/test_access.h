#pragma once
// The tests' one way into the memory screen's state: what it holds, as no call of the show
// reads it back.
#include <cstdint>

#include "backends/memory/memory_screen.h"

namespace backends::memory {

struct TestAccess {
  static int bits_per_pixel(const MemoryScreen& screen) { return screen.bits_per_pixel_; }
  static bool is_open(const MemoryScreen& screen) { return !screen.pixels_.empty(); }
  static std::int32_t pitch(const MemoryScreen& screen) { return screen.pitch_; }
  // The frame as the sink would be handed it now.
  static FrameView front(const MemoryScreen& screen) { return screen.front(); }
  static const platform::PaletteEntries* attached_palette(const MemoryScreen& screen) {
    return screen.attached_palette();
  }
};

}  // namespace backends::memory
