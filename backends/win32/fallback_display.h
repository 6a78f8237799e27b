#pragma once
// The display family of the Windows build: the exclusive 320x200 mode where the system
// grants it, and otherwise the memory display shown by a presenter of the program's own.
// Calls go straight through to the exclusive device, in the show's own order, until one of
// the opening steps is refused (the device, the cooperative level, the mode, the surfaces
// or the palette). The objects made so far are then let go, the same state is built again
// on the memory display, and the refused call is answered there: the show goes on, and
// every handle it already holds is translated to its counterpart. From then on every call
// goes to the memory display. Plain C++: the tests drive it with two memory displays.
#include <cstdint>

#include "backends/backend.h"
#include "backends/direct_draw/direct_draw.h"

namespace backends::win32 {

class FallbackEvents {
 public:
  // The memory display now serves the show's window; called again for a new window.
  virtual void emulated_for(WindowHandle window) = 0;
  // A device context over an emulated surface, and its release: where the text is drawn.
  virtual Result get_dc(DisplayDevice& emulated, Surface surface, DeviceContext& context) = 0;
  virtual Result release_dc(DisplayDevice& emulated, Surface surface,
                            DeviceContext context) = 0;

 protected:
  ~FallbackEvents() = default;
};

class FallbackDisplay final : public DisplayDevice {
 public:
  // start_emulated: never try the exclusive mode (a window was asked for).
  FallbackDisplay(DisplayDevice& exclusive, DisplayDevice& emulated, FallbackEvents& events,
                  bool start_emulated = false);

  bool emulated() const { return emulated_; }
  // Leaves the exclusive mode for the memory display now, keeping the show's objects as
  // they are; false when that cannot be built (the exclusive mode then stays).
  bool leave_exclusive();

  Result direct_draw_create(DirectDrawFirst& first) override;
  Result query_interface(DirectDrawFirst first, DirectDraw& device) override;
  void release(DirectDrawFirst first) override;
  Result set_cooperative_level(DirectDraw device, WindowHandle window,
                               std::uint32_t flags) override;
  Result set_display_mode(DirectDraw device, int width, int height, int bits_per_pixel,
                          int refresh_rate, std::uint32_t flags) override;
  Result wait_for_vertical_blank(DirectDraw device, std::uint32_t flags) override;
  Result create_surface(DirectDraw device, const SurfaceDescription& description,
                        Surface& surface) override;
  Result create_palette(DirectDraw device, std::uint32_t flags, const PaletteEntries& entries,
                        Palette& palette) override;
  Result restore_display_mode(DirectDraw device) override;
  void release(DirectDraw device) override;
  Result get_attached_surface(Surface surface, std::uint32_t caps, Surface& attached) override;
  Result get_pixel_format(Surface surface, PixelFormat& format) override;
  Result set_palette(Surface surface, Palette palette) override;
  Result flip(Surface surface, std::uint32_t flags) override;
  Result lock(Surface surface, std::uint32_t flags, LockedSurface& locked) override;
  Result unlock(Surface surface) override;
  Result blt_colour_fill(Surface surface, std::uint32_t value, std::uint32_t flags) override;
  Result get_dc(Surface surface, DeviceContext& context) override;
  Result release_dc(Surface surface, DeviceContext context) override;
  void release(Surface surface) override;
  void release(Palette palette) override;

 private:
  // What the show has built on the exclusive device, to be built again on the other.
  struct Built {
    DirectDraw device = DirectDraw::none;
    WindowHandle window = WindowHandle::none;
    std::uint32_t cooperative_flags = 0;
    bool cooperative = false;
    int width = 0;
    int height = 0;
    int bits_per_pixel = 0;
    int refresh_rate = 0;
    std::uint32_t mode_flags = 0;
    bool mode = false;
    Surface primary = Surface::none;
    SurfaceDescription chain{};
    Surface back = Surface::none;
    std::uint32_t back_caps = 0;
    Palette palette = Palette::none;
    std::uint32_t palette_flags = 0;
    PaletteEntries entries{};
    bool palette_attached = false;
  };
  // The exclusive handles of objects rebuilt on the memory display, and their counterparts.
  struct Moved {
    DirectDraw device = DirectDraw::none;
    DirectDraw device_to = DirectDraw::none;
    Surface primary = Surface::none;
    Surface primary_to = Surface::none;
    Surface back = Surface::none;
    Surface back_to = Surface::none;
    Palette palette = Palette::none;
    Palette palette_to = Palette::none;
  };

  // Lets go of the exclusive objects and builds them again on the memory display.
  bool switch_over();
  void tell(WindowHandle window);
  DirectDraw to(DirectDraw device) const;
  Surface to(Surface surface) const;
  Palette to(Palette palette) const;

  DisplayDevice& exclusive_;
  DisplayDevice& emulated_device_;
  FallbackEvents& events_;
  bool emulated_;
  Built built_;
  Moved moved_;
  // First interfaces the exclusive device handed out and the show has not let go yet.
  DirectDrawFirst exclusive_first_ = DirectDrawFirst::none;
  WindowHandle told_ = WindowHandle::none;
};

}  // namespace backends::win32
