#pragma once
// The fullscreen display on DirectDraw: "DDraw.dll" is loaded when this object is made and
// DirectDrawCreate looked up in it; every other call goes through the IDirectDraw4,
// IDirectDrawSurface4 and IDirectDrawPalette interfaces. Handles are the interface pointers.
#include <windows.h>
#include <ddraw.h>
#include <mmsystem.h>

#include <cstdint>

#include "backends/pacing/frame_pacer.h"
#include "backends/win32/direct_draw/direct_draw.h"
#include "backends/win32/win32_windowing.h"

namespace backends::win32 {

class Win32Display final : public DisplayDevice {
 public:
  // refuse_display_modes: every display mode is refused, as by a system that has no 320x200
  // mode, so that the way out is seen on any machine (for the checks only).
  // The exclusive mode is for the window that windowing made.
  explicit Win32Display(const Win32Windowing& windowing, bool refuse_display_modes = false);
  ~Win32Display() override;
  Win32Display(const Win32Display&) = delete;
  Win32Display& operator=(const Win32Display&) = delete;

  bool library_loaded() const { return create_ != nullptr; }

  platform::Result direct_draw_create(DirectDrawFirst& first) override;
  platform::Result query_interface(DirectDrawFirst first, DirectDraw& device) override;
  void release(DirectDrawFirst first) override;

  platform::Result set_cooperative_level(DirectDraw device, std::uint32_t flags) override;
  platform::Result set_display_mode(DirectDraw device, int width, int height, int bits_per_pixel,
                                    int refresh_rate, std::uint32_t flags) override;
  platform::Result wait_for_vertical_blank(DirectDraw device, std::uint32_t flags) override;
  platform::Result create_surface(DirectDraw device, const SurfaceDescription& description,
                                  Surface& surface) override;
  platform::Result create_palette(DirectDraw device, std::uint32_t flags,
                                  const platform::PaletteEntries& entries,
                                  Palette& palette) override;
  platform::Result restore_display_mode(DirectDraw device) override;
  void release(DirectDraw device) override;

  platform::Result get_attached_surface(Surface surface, std::uint32_t caps,
                                        Surface& attached) override;
  platform::Result get_pixel_format(Surface surface, SurfacePixelFormat& format) override;
  platform::Result set_palette(Surface surface, Palette palette) override;
  // Flips the newest frame due on the show's 70 Hz refresh; a frame that is no longer the
  // newest by the time it could be shown is not flipped (the show goes on to the next).
  platform::Result flip(Surface surface, std::uint32_t flags) override;
  platform::Result lock(Surface surface, std::uint32_t flags, LockedSurface& locked) override;
  platform::Result unlock(Surface surface) override;
  platform::Result blt_colour_fill(Surface surface, std::uint32_t value,
                                   std::uint32_t flags) override;
  platform::Result get_dc(Surface surface, DeviceContext& context) override;
  platform::Result release_dc(Surface surface, DeviceContext context) override;
  void release(Surface surface) override;
  void release(Palette palette) override;

 private:
  using DirectDrawCreateFunction = HRESULT(WINAPI*)(GUID*, LPDIRECTDRAW*, IUnknown*);

  // Waits on the performance counter. Flips are paced there: a modern monitor does not run
  // at the 70 Hz of the 320x200 mode, and some systems do not wait in Flip at all.
  void wait_until(std::int64_t due) const;

  const Win32Windowing& windowing_;
  HMODULE library_ = nullptr;
  DirectDrawCreateFunction create_ = nullptr;
  bool refuse_display_modes_;
  bool timer_period_set_ = false;
  pacing::FramePacer pacer_;  // in ticks of the performance counter
  bool refresh_asked_ = false;
};

}  // namespace backends::win32
