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

// Whether open_display fills the colour tables from the display's pixel format: the first
// opening does; the reopening for the 8-bit scenes keeps what it built.
enum class ColourTablesOnOpen { build, keep };

// Called when a step of open_display fails: the program then shuts down and destroys its window.
class DisplayFailureHandler {
 public:
  virtual void on_display_failure() = 0;

 protected:
  ~DisplayFailureHandler() = default;
};

class Display {
 public:
  Display(platform::DisplayDevice& device, ColourTables& colour_tables)
      : device_(device), colour_tables_(colour_tables) {}
  Display(const Display&) = delete;
  Display& operator=(const Display&) = delete;

  // Settings.
  std::uint8_t display_bit_depth = 16;
  bool vertical_blank_wait = true;
  bool single_back_buffer = false;

  // Returns false when a step failed (after the failure handler has run).
  bool open_display(platform::WindowHandle window, ColourTablesOnOpen colour_tables,
                    DisplayFailureHandler& on_failure);
  void close_display(platform::WindowHandle window);
  bool lock_frame_buffer(platform::Surface surface);
  void unlock_frame_buffer(platform::Surface surface);
  void fill_surface(platform::Surface surface, std::uint32_t value);
  void put_pixel(std::int32_t x, std::int32_t y, std::uint8_t colour);
  void present_frame();
  void attach_palette(const platform::PaletteEntries& entries);

  platform::DirectDraw direct_draw() const { return direct_draw_; }
  platform::Surface primary() const { return primary_; }
  platform::Surface back_buffer() const { return back_buffer_; }
  platform::Palette palette() const { return palette_; }
  const FrameBuffer& frame_buffer() const { return frame_buffer_; }
  platform::DisplayDevice& device() { return device_; }

  // The final release at the program's end: palette, back buffer, primary, device.
  void release_objects();

 private:
  platform::DisplayDevice& device_;
  ColourTables& colour_tables_;
  platform::DirectDraw direct_draw_ = platform::DirectDraw::none;
  platform::Surface primary_ = platform::Surface::none;
  platform::Surface back_buffer_ = platform::Surface::none;
  platform::Palette palette_ = platform::Palette::none;
  FrameBuffer frame_buffer_{};
};

}  // namespace display
