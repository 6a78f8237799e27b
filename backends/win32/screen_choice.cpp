/*
 * Routes the display calls to one of two screens through a pointer that moves only from the
 * exclusive screen to the memory one. A refused opening, a refused palette or a request to leave
 * makes the move. The exclusive screen is closed first, and the depth and palette noted earlier
 * then open the memory screen.
 */
#include "backends/win32/screen_choice.h"

namespace backends::win32 {

namespace {

// A refused exclusive opening is not the show's end: the memory screen is tried next.
class GoesOn final : public platform::OpeningRefusal {
 public:
  void on_display_failure() override {}
};

}  // namespace

ScreenChoice::ScreenChoice(platform::Screen& exclusive, platform::Screen& windowed,
                           ScreenChoiceEvents& events, bool start_windowed)
    : exclusive_(exclusive),
      windowed_(windowed),
      events_(events),
      current_(start_windowed ? &windowed : &exclusive) {}

bool ScreenChoice::open_display(int bits_per_pixel, platform::PixelFormat* format,
                                platform::OpeningRefusal& refusal) {
  bits_per_pixel_ = bits_per_pixel;
  palette_attached_ = false;
  if (!windowed()) {
    GoesOn goes_on;
    if (exclusive_.open_display(bits_per_pixel, format, goes_on)) {
      open_ = true;
      return true;
    }
    // What the refused opening made goes, and the desktop's mode comes back.
    exclusive_.close_display();
    current_ = &windowed_;
  }
  tell();
  open_ = windowed_.open_display(bits_per_pixel, format, refusal);
  return open_;
}

bool ScreenChoice::leave_exclusive() {
  if (windowed()) return true;
  exclusive_.close_display();
  current_ = &windowed_;
  // Nothing is open yet, so only the pointer moves; a later open_display goes straight to the
  // memory screen and tells the listener then.
  if (!open_) return true;
  tell();
  GoesOn goes_on;
  open_ = windowed_.open_display(bits_per_pixel_, nullptr, goes_on);
  if (open_ && palette_attached_) windowed_.attach_palette(palette_);
  return open_;
}

void ScreenChoice::close_display() {
  current_->close_display();
  open_ = false;
}

void ScreenChoice::release_objects() {
  current_->release_objects();
  open_ = false;
}

bool ScreenChoice::attach_palette(const platform::PaletteEntries& entries) {
  // Noted before either screen is tried, because leave_exclusive attaches this copy when the
  // exclusive screen refuses the palette.
  palette_ = entries;
  palette_attached_ = true;
  if (windowed()) return windowed_.attach_palette(entries);
  if (exclusive_.attach_palette(entries)) return true;
  return leave_exclusive();
}

void ScreenChoice::tell() {
  if (told_) return;
  told_ = true;
  events_.windowed();
}

}  // namespace backends::win32
