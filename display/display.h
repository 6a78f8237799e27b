#pragma once
// The fullscreen display: a flip chain of a primary surface and its back buffers, direct
// access to the locked back buffer, fill, put-pixel and presentation.
#include <cstdint>

#include "display/colour_tables.h"
#include "platform/display_device.h"
#include "platform/display_mode.h"
#include "platform/windowing.h"

namespace display {

// Valid between a successful lock_frame_buffer and the matching unlock_frame_buffer.
struct FrameBuffer {
  std::uint8_t* base = nullptr;
  std::int32_t pitch = 0;
};

// What an opening of the display came to. It holds the device's first interface and gives
// it back when it goes, so that a caller that ends the program on a failed opening does so
// before that release, in the device's order of calls. Keep it until the failure is acted on.
class [[nodiscard]] Opening {
 public:
  Opening(platform::DisplayDevice& device, platform::DirectDrawFirst first, bool succeeded)
      : device_(device), first_(first), succeeded_(succeeded) {}
  ~Opening() {
    if (first_ != platform::DirectDrawFirst::none) device_.release(first_);
  }
  Opening(const Opening&) = delete;
  Opening& operator=(const Opening&) = delete;

  bool succeeded() const { return succeeded_; }

 private:
  platform::DisplayDevice& device_;
  platform::DirectDrawFirst first_;
  bool succeeded_;
};

class Display {
 public:
  Display(platform::DisplayDevice& device, ColourTables& colour_tables)
      : device_(device), colour_tables_(colour_tables) {}
  Display(const Display&) = delete;
  Display& operator=(const Display&) = delete;

  // Opens at 16 bits and fills the colour tables from the display's pixel format.
  Opening open_display(platform::WindowHandle window);
  // Closes what is open and opens again at bit_depth (8: palette indices), keeping the
  // colour tables as the first opening built them.
  Opening reopen(platform::WindowHandle window, std::uint8_t bit_depth);
  void close_display(platform::WindowHandle window);
  bool lock_frame_buffer(platform::Surface surface);
  void unlock_frame_buffer(platform::Surface surface);
  void fill_surface(platform::Surface surface, std::uint32_t value);
  void put_pixel(std::int32_t x, std::int32_t y, std::uint8_t colour);
  void present_frame();
  void attach_palette(const platform::PaletteEntries& entries);

  platform::Surface back_buffer() const { return back_buffer_; }
  const FrameBuffer& frame_buffer() const { return frame_buffer_; }
  const ColourTables& colour_tables() const { return colour_tables_; }
  platform::DisplayDevice& device() { return device_; }

  // The final release at the program's end: palette, back buffer, primary, device.
  void release_objects();

 private:
  enum class ColourTablesOnOpen { build, keep };
  Opening open(platform::WindowHandle window, ColourTablesOnOpen colour_tables);
  bool open_steps(platform::WindowHandle window, ColourTablesOnOpen colour_tables,
                  platform::DirectDrawFirst& first);

  platform::DisplayDevice& device_;
  ColourTables& colour_tables_;
  std::uint8_t bit_depth_ = 16;
  platform::DirectDraw direct_draw_ = platform::DirectDraw::none;
  platform::Surface primary_ = platform::Surface::none;
  platform::Surface back_buffer_ = platform::Surface::none;
  platform::Palette palette_ = platform::Palette::none;
  FrameBuffer frame_buffer_{};
};

}  // namespace display
