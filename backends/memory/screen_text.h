#pragma once
// Text in a font other than the rasteriser's, over a frame of the memory screen: on Windows
// the system's own, drawn through a device context over the frame.
#include <cstdint>

#include "platform/screen.h"

namespace backends::memory {

// The frame the text goes on: its pixels stay where they are from begin to end.
struct TextFrame {
  std::uint8_t* base = nullptr;
  std::int32_t pitch = 0;
  int bits_per_pixel = 16;  // RGB565 at 16, palette indices at 8
  // At 8 bits, the palette last attached (all black before one).
  const platform::PaletteEntries* palette = nullptr;
};

class ScreenText {
 public:
  // False when no text can go on the frame now.
  virtual bool begin(const TextFrame& frame) = 0;
  // One line, clipped to the rectangle, transparent behind its glyphs.
  virtual void draw(const char* text, const platform::Rect& rect, platform::ColourRef colour,
                    platform::TextAlignment alignment) = 0;
  // Every line drawn since begin is in the frame's pixels when this returns.
  virtual void end(const TextFrame& frame) = 0;

 protected:
  ~ScreenText() = default;
};

}  // namespace backends::memory
