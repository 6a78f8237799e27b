#pragma once
// Shows the memory screen's frames in the show's own window, changing no display mode:
// the whole monitor in a borderless window, or a resizable window. The picture is 4:3 in
// the largest area that fits, widened as on every other screen, black elsewhere, drawn
// through GDI. Frames are paced to the show's 70 Hz: on the compositor's refresh where it
// runs (DwmFlush comes back after the next composition), by the clock otherwise.
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "backends/memory/frame_view.h"
#include "backends/pacing/frame_stats.h"
#include "backends/pacing/present_pacing.h"
#include "backends/widening/widening.h"
#include "platform/display_mode.h"

namespace backends::win32 {

class Win32Presenter final : public memory::PresentSink {
 public:
  explicit Win32Presenter(bool vsync);
  ~Win32Presenter();
  Win32Presenter(const Win32Presenter&) = delete;
  Win32Presenter& operator=(const Win32Presenter&) = delete;

  // Shows the frames in this window from now on, on the whole monitor or as a 640x480
  // window on it.
  void attach(HWND window, bool whole_screen);
  bool attached() const { return window_ != nullptr; }
  void set_whole_screen(bool whole_screen);
  bool whole_screen() const { return whole_screen_; }
  // The window changed size: the next frame fits the picture again.
  void resized() { output_width_ = output_height_ = -1; }
  // Draws the last frame shown again (the window was uncovered).
  void repaint(HDC dc);

  void present(const memory::FrameView& frame) override;

  const pacing::FrameStats& stats() const { return pacing_.stats(); }
  int refresh_hz() const { return pacing_.refresh_hz(); }
  // One line: how frames are shown and what paces them.
  std::string describe() const;

 private:
  void fit_output();
  void draw(HDC dc) const;
  void apply_cursor() const;

  bool vsync_;
  pacing::PresentPacing pacing_{platform::refresh_hz, nullptr};
  HWND window_ = nullptr;
  bool whole_screen_ = false;
  bool applied_ = false;  // the window has been given its place and style
  RECT windowed_{};  // where the window goes back to from the whole screen
  bool have_windowed_ = false;
  HMODULE dwm_ = nullptr;
  using DwmFlushFunction = HRESULT(WINAPI*)();
  using DwmIsCompositionEnabledFunction = HRESULT(WINAPI*)(BOOL*);
  DwmFlushFunction dwm_flush_ = nullptr;
  DwmIsCompositionEnabledFunction dwm_enabled_ = nullptr;
  bool on_compositor_ = false;  // the last frame was paced by DwmFlush
  int display_hz_ = 0;
  int output_width_ = -1;
  int output_height_ = -1;
  widening::Area area_{};
  widening::Widening widening_;
  std::vector<std::uint32_t> pixels_;  // the widened picture, the area's size, top row first
  BITMAPINFO info_{};
  bool have_frame_ = false;
};

}  // namespace backends::win32
