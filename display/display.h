#pragma once
// The show's screen: opened at 16 bits with the colour tables built from its pixel layout,
// or at 8 with the scene palette; direct access to the locked back buffer, fill, put-pixel,
// the text over the frame and presentation. The show reaches the screen through it alone.
#include <cstdint>

#include "display/colour_tables.h"
#include "platform/display_mode.h"
#include "platform/screen.h"

namespace display {

// Valid between a successful lock_frame_buffer and the matching unlock_frame_buffer.
using FrameBuffer = platform::FrameBuffer;

class Display {
 public:
  Display(platform::Screen& screen, ColourTables& colour_tables)
      : screen_(screen), colour_tables_(colour_tables) {}
  Display(const Display&) = delete;
  Display& operator=(const Display&) = delete;

  // Opens at 16 bits and fills the colour tables from the screen's pixel layout. A refused
  // step ends the show through refusal before this returns false.
  bool open_display(platform::OpeningRefusal& refusal);
  // Closes what is open and opens again at bit_depth (8: palette indices), keeping the
  // colour tables as the first opening built them.
  bool reopen(std::uint8_t bit_depth, platform::OpeningRefusal& refusal);
  void close_display();
  bool lock_frame_buffer();
  void unlock_frame_buffer();
  void fill_frame(std::uint32_t value);
  void put_pixel(std::int32_t x, std::int32_t y, std::uint8_t colour);
  void present_frame();
  void attach_palette(const platform::PaletteEntries& entries);

  // Text over the drawn frame, between a begin_text that succeeded and its end_text (the
  // frame has no text when it fails): one line, clipped to the rectangle, transparent behind
  // its glyphs.
  bool begin_text() { return screen_.begin_text(); }
  void draw_text(const char* text, const platform::Rect& rect, platform::ColourRef colour,
                 platform::TextAlignment alignment) {
    screen_.draw_text(text, rect, colour, alignment);
  }
  void end_text() { screen_.end_text(); }

  const FrameBuffer& frame_buffer() const { return frame_buffer_; }
  const ColourTables& colour_tables() const { return colour_tables_; }

  // The final release at the program's end.
  void release_objects();

 private:
  platform::Screen& screen_;
  ColourTables& colour_tables_;
  FrameBuffer frame_buffer_{};
};

}  // namespace display
