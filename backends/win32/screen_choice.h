#pragma once
// The display of the Windows build: a choice between two screens. The exclusive 320x200 mode
// is opened where the system grants it; where a step of its opening (or of its palette) is
// refused, it gives back what it made and the memory screen, shown by a presenter of the
// program's own, opens in its place at the same depth with the same palette. Alt+Enter
// leaves the exclusive mode the same way. A window asked for never tries the exclusive mode.
// Plain C++: the tests drive it with two memory screens.
#include <cstdint>

#include "platform/screen.h"

namespace backends::win32 {

class ScreenChoiceEvents {
 public:
  // The memory screen now serves the show's window; told once.
  virtual void windowed() = 0;

 protected:
  ~ScreenChoiceEvents() = default;
};

class ScreenChoice final : public platform::Screen {
 public:
  // start_windowed: never try the exclusive mode (a window was asked for).
  ScreenChoice(platform::Screen& exclusive, platform::Screen& windowed, ScreenChoiceEvents& events,
               bool start_windowed = false);

  bool windowed() const { return current_ == &windowed_; }
  // Leaves the exclusive mode for the memory screen now, at the depth and with the palette
  // the show has; false when the memory screen cannot open (the show then has no screen).
  bool leave_exclusive();

  bool open_display(int bits_per_pixel, platform::PixelFormat* format,
                    platform::OpeningRefusal& refusal) override;
  void close_display() override;
  void release_objects() override;
  bool lock_frame_buffer(platform::FrameBuffer& frame) override {
    return current_->lock_frame_buffer(frame);
  }
  void unlock_frame_buffer() override { current_->unlock_frame_buffer(); }
  void fill_frame(std::uint32_t value) override { current_->fill_frame(value); }
  bool attach_palette(const platform::PaletteEntries& entries) override;
  bool begin_text() override { return current_->begin_text(); }
  void draw_text(const char* text, const platform::Rect& rect, platform::ColourRef colour,
                 platform::TextAlignment alignment) override {
    current_->draw_text(text, rect, colour, alignment);
  }
  void end_text() override { current_->end_text(); }
  void present_frame() override { current_->present_frame(); }

 private:
  void tell();

  platform::Screen& exclusive_;
  platform::Screen& windowed_;
  ScreenChoiceEvents& events_;
  platform::Screen* current_;
  // What the show has opened, to be opened again on the memory screen.
  bool open_ = false;
  int bits_per_pixel_ = 16;
  bool palette_attached_ = false;
  platform::PaletteEntries palette_{};
  bool told_ = false;
};

}  // namespace backends::win32
