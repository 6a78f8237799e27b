#pragma once
// A frame the memory screen presented, and its colours in the layout of whatever
// shows or stores it: a texture, a canvas, a PNG or a video. One conversion for all of them,
// so that every way out shows the same colours.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/screen.h"
#include "platform/display_mode.h"

namespace backends::memory {

// The frame the memory screen presented: its one buffer, read before the show draws the next.
struct FrameView {
  const std::uint8_t* pixels = nullptr;
  std::int32_t pitch = 0;
  int bits_per_pixel = 16;  // 16: RGB565; 8: indices into palette
  int width = platform::screen_width;
  int height = platform::screen_height;
  // 8-bit frames only; null when none is attached
  const platform::PaletteEntries* palette = nullptr;
};

// Where a presented frame goes: the backend's observer, window or canvas.
class PresentSink {
 public:
  virtual void present(const FrameView& frame) = 0;

 protected:
  ~PresentSink() = default;
};

// A converted pixel: its size in bytes and the byte each channel goes to; alpha, where
// there is one, is opaque.
struct PixelLayout {
  int size = 4;
  int red = 0;
  int green = 1;
  int blue = 2;
  int alpha = 3;  // -1: none
};

inline constexpr PixelLayout rgb_bytes{3, 0, 1, 2, -1};  // PNG, video
inline constexpr PixelLayout rgba_bytes{4, 0, 1, 2, 3};  // a canvas's pixels
// 32-bit words 0xAARRGGBB in the machine's byte order (SDL's ARGB8888).
inline constexpr PixelLayout argb_words = std::endian::native == std::endian::little
                                              ? PixelLayout{4, 2, 1, 0, 3}
                                              : PixelLayout{4, 1, 2, 3, 0};

// Row y of the frame, frame.width pixels from out on: RGB565 widened by bit replication,
// 8-bit indices through the attached palette; black without a palette or in any other depth.
template <PixelLayout layout>
void convert_row(const FrameView& frame, int y, std::uint8_t* out) {
  // Locals: out may alias anything, so members would be read again after every store.
  const std::uint8_t* row = frame.pixels + static_cast<std::ptrdiff_t>(y) * frame.pitch;
  const int width = frame.width;
  const platform::PaletteEntries* palette = frame.palette;
  const auto put = [](std::uint8_t* pixel, std::uint8_t red, std::uint8_t green,
                      std::uint8_t blue) {
    if constexpr (layout.size == 4 && layout.alpha >= 0) {
      // One store of a word: byte by byte made the widening on the CPU a seventh slower.
      constexpr auto shift = [](int byte) {
        return 8 * (std::endian::native == std::endian::little ? byte : 3 - byte);
      };
      const std::uint32_t word = std::uint32_t{red} << shift(layout.red) |
                                 std::uint32_t{green} << shift(layout.green) |
                                 std::uint32_t{blue} << shift(layout.blue) |
                                 std::uint32_t{0xFF} << shift(layout.alpha);
      std::memcpy(pixel, &word, 4);
    } else {
      pixel[layout.red] = red;
      pixel[layout.green] = green;
      pixel[layout.blue] = blue;
      if constexpr (layout.alpha >= 0) pixel[layout.alpha] = 0xFF;
    }
  };
  if (frame.bits_per_pixel == 16) {
    for (int x = 0; x < width; ++x, out += layout.size) {
      std::uint16_t value = 0;
      std::memcpy(&value, row + 2 * x, 2);  // rows need not be 2-byte aligned
      const platform::Rgb888 colour = platform::widen_rgb565(value);
      put(out, colour.red, colour.green, colour.blue);
    }
  } else if (frame.bits_per_pixel == 8 && palette != nullptr) {
    for (int x = 0; x < width; ++x, out += layout.size) {
      const platform::PaletteEntry& entry = (*palette)[row[x]];
      put(out, entry.red, entry.green, entry.blue);
    }
  } else {
    for (int x = 0; x < width; ++x, out += layout.size) put(out, 0, 0, 0);
  }
}

// The whole frame, its rows out_pitch bytes apart.
template <PixelLayout layout>
void convert_frame(const FrameView& frame, std::uint8_t* out, std::ptrdiff_t out_pitch) {
  for (int y = 0; y < frame.height; ++y) convert_row<layout>(frame, y, out + y * out_pitch);
}

}  // namespace backends::memory
