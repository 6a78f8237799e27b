#pragma once
// Family 2: the screen the show draws on. It opens at 16 bits (pixels in a layout the
// screen reports) or at 8 (indices into a palette the show attaches), for the window its
// backend keeps; the show writes a frame into the locked back buffer, puts its text over it
// and presents it.
#include <array>
#include <cstdint>

namespace platform {

// The layout of a 16-bit pixel, by its channel masks.
struct PixelFormat {
  std::uint32_t red_mask = 0;
  std::uint32_t green_mask = 0;
  std::uint32_t blue_mask = 0;
};

struct PaletteEntry {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  std::uint8_t flags = 0;
  friend bool operator==(const PaletteEntry&, const PaletteEntry&) = default;
};
using PaletteEntries = std::array<PaletteEntry, 256>;

// The locked back buffer: its first byte and the bytes per row (at least a row of pixels,
// often more). Valid until the matching unlock.
struct FrameBuffer {
  std::uint8_t* base = nullptr;
  std::int32_t pitch = 0;
};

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

// One line of text in its rectangle: from the left edge, or centred between the edges.
enum class TextAlignment : std::uint8_t { left, centre };

// How the show ends when a step of opening the screen is refused.
class OpeningRefusal {
 public:
  // Called by the screen before open_display returns false, at the point where its system
  // lets the program end; the screen lets go of the rest afterwards.
  virtual void on_display_failure() = 0;

 protected:
  ~OpeningRefusal() = default;
};

class Screen {
 public:
  virtual ~Screen() = default;
  // Opens at bits_per_pixel (16 or 8). When format is given, the 16-bit layout is read
  // into it as the last step. A refused step ends the show through refusal.
  virtual bool open_display(int bits_per_pixel, PixelFormat* format, OpeningRefusal& refusal) = 0;
  // Gives the desktop back: the mode, then every object.
  virtual void close_display() = 0;
  // The final release at the program's end, of whatever is still open.
  virtual void release_objects() = 0;

  virtual bool lock_frame_buffer(FrameBuffer& frame) = 0;
  virtual void unlock_frame_buffer() = 0;
  // The whole back buffer set to one pixel value.
  virtual void fill_frame(std::uint32_t value) = 0;
  // False when the screen refused the palette.
  virtual bool attach_palette(const PaletteEntries& entries) = 0;

  // Text goes over the frame between a begin_text that succeeded and its end_text; when it
  // fails, the frame has no text.
  virtual bool begin_text() = 0;
  // One line, clipped to the rectangle, transparent behind its glyphs.
  virtual void draw_text(const char* text, const Rect& rect, ColourRef colour,
                         TextAlignment alignment) = 0;
  virtual void end_text() = 0;

  virtual void present_frame() = 0;
};

}  // namespace platform
