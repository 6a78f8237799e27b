#pragma once
// A 320x200 frame as the memory screen shows it: 16 or 8 bits a pixel, rows padded so
// that code assuming 640 or 320 bytes a row reads the wrong pixels.
#include <cstdint>
#include <cstring>
#include <vector>

#include "backends/memory/frame_view.h"

namespace backends::testing {

struct PaddedFrame {
  explicit PaddedFrame(int bits) : bits(bits), pitch(320 * bits / 8 + 64), pixels(pitch * 200, 0) {}
  void put(int x, int y, std::uint16_t value) {
    if (bits == 8) {
      pixels[y * pitch + x] = static_cast<std::uint8_t>(value);
    } else {
      std::memcpy(&pixels[y * pitch + 2 * x], &value, 2);
    }
  }
  void fill(int x0, int x1, std::uint16_t value) {
    for (int y = 0; y < 200; ++y)
      for (int x = x0; x < x1; ++x) put(x, y, value);
  }
  memory::FrameView view(const platform::PaletteEntries* palette = nullptr) const {
    memory::FrameView view;
    view.pixels = pixels.data();
    view.pitch = pitch;
    view.bits_per_pixel = bits;
    view.palette = palette;
    return view;
  }
  int bits;
  int pitch;
  std::vector<std::uint8_t> pixels;
};

}  // namespace backends::testing
