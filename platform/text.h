#pragma once
// Family 3: text on a device context of a surface.
#include <cstdint>

#include "platform/handles.h"

namespace platform {

struct Rect {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t right = 0;
  std::int32_t bottom = 0;
  friend bool operator==(const Rect&, const Rect&) = default;
};

inline void set_rect(Rect& rect, std::int32_t left, std::int32_t top, std::int32_t right,
                     std::int32_t bottom) {
  rect = Rect{left, top, right, bottom};
}

inline void inflate_rect(Rect& rect, std::int32_t dx, std::int32_t dy) {
  rect.left -= dx;
  rect.right += dx;
  rect.top -= dy;
  rect.bottom += dy;
}

// 0x00BBGGRR, as the system's colour references are laid out.
using ColourRef = std::uint32_t;
constexpr ColourRef rgb(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  return ColourRef{red} | (ColourRef{green} << 8) | (ColourRef{blue} << 16);
}

inline constexpr int bk_transparent = 1;
inline constexpr int bk_opaque = 2;
inline constexpr std::uint32_t dt_left = 0x0000;
inline constexpr std::uint32_t dt_center = 0x0001;

class TextDrawing {
 public:
  virtual ~TextDrawing() = default;
  virtual int set_bk_mode(DeviceContext context, int mode) = 0;
  virtual ColourRef set_text_colour(DeviceContext context, ColourRef colour) = 0;
  // One line, clipped to the rectangle; length -1 draws up to the terminating zero.
  // Returns the height of the drawn text, 0 on failure.
  virtual int draw_text(DeviceContext context, const char* text, int length, Rect& rect,
                        std::uint32_t format) = 0;
};

}  // namespace platform
