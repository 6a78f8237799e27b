#pragma once
// The display the scenes draw on in their tests: the memory screen with rows padded by 64
// bytes (so that code assuming 320 or 640 bytes per row fails there), opened at 8 bits with
// the palette as scenes 2 and 3 see it, or at 16 as scene 1 does, and locks that a test can
// make fail.
#include <cstdint>
#include <vector>

#include "backends/headless/calls.h"
#include "backends/headless/faulty_screen.h"
#include "backends/memory/memory_screen.h"
#include "backends/text/rasteriser.h"
#include "display/colour_tables.h"
#include "display/display.h"
#include "platform/display_mode.h"

namespace effects::testing {

class LockSwitch final : public backends::CallHooks {
 public:
  bool fail_lock = false;
  bool fails(backends::Call call) override { return fail_lock && call == backends::Call::lock_frame_buffer; }
  void record(backends::Call, std::uint64_t) override {}
};

class MemoryDisplay final : private platform::OpeningRefusal {
 public:
  explicit MemoryDisplay(int bits_per_pixel = 8) : bytes_per_pixel_(bits_per_pixel / 8) {
    opened = bits_per_pixel == 16 ? display.open_display(*this) : display.reopen(8, *this);
  }

  // The back buffer's 320 x 200 pixels, row after row, without the row padding.
  std::vector<std::uint8_t> back_pixels() {
    std::vector<std::uint8_t> pixels;
    const bool was_failing = locks.fail_lock;
    locks.fail_lock = false;
    if (display.lock_frame_buffer()) {
      const display::FrameBuffer& frame = display.frame_buffer();
      for (int y = 0; y < platform::screen_height; ++y) {
        const std::uint8_t* row = frame.base + static_cast<std::ptrdiff_t>(y) * frame.pitch;
        pixels.insert(pixels.end(), row, row + platform::screen_width * bytes_per_pixel_);
      }
      display.unlock_frame_buffer();
    }
    locks.fail_lock = was_failing;
    return pixels;
  }
  void fill_back(std::uint8_t value) { display.fill_frame(value); }

  LockSwitch locks;
  backends::text::Rasteriser rasteriser;
  backends::memory::MemoryScreen screen{rasteriser, 64};
  backends::headless::FaultyScreen faulty{screen, locks};
  display::ColourTables colour_tables;
  display::Display display{faulty, colour_tables};
  bool opened = false;

 private:
  void on_display_failure() override {}
  int bytes_per_pixel_;
};

inline std::uint8_t pixel(const std::vector<std::uint8_t>& pixels, int x, int y) {
  return pixels[static_cast<std::size_t>(y * platform::screen_width + x)];
}

// FNV-1a over a whole picture.
inline std::uint32_t digest(const std::uint8_t* bytes, std::size_t count) {
  std::uint32_t hash = 2166136261u;
  for (std::size_t k = 0; k < count; ++k) hash = (hash ^ bytes[k]) * 16777619u;
  return hash;
}

}  // namespace effects::testing
