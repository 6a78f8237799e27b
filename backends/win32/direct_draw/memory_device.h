#pragma once
// A DirectDraw device whose surfaces are memory: a rotating flip chain with padded rows, an
// RGB565 16-bit mode and an 8-bit mode with a palette, colour fill, device contexts that draw
// text through the shared rasteriser. The Windows window mode opens the DirectDraw screen on
// it (its text through the system's contexts instead), and so does the refused exclusive
// mode of --refuse-exclusive; what happens when a frame is presented is the sink's.
#include <array>
#include <cstdint>
#include <vector>

#include "backends/backend.h"
#include "backends/emulated/calls.h"
#include "backends/memory/frame_view.h"
#include "backends/text/rasteriser.h"
#include "backends/win32/direct_draw/direct_draw.h"
#include "platform/display_mode.h"

namespace backends::win32 {

class MemoryDevice final : public DisplayDevice, public TextDrawing {
 public:
  // Rows may be padded by row_padding bytes: tests pad them, so that code assuming 320 or 640
  // bytes per row fails there.
  explicit MemoryDevice(const text::Rasteriser& rasteriser, CallHooks& hooks = no_hooks(),
                        int row_padding = 0);

  void set_present_sink(memory::PresentSink* sink) { sink_ = sink; }

  // DisplayDevice
  Result direct_draw_create(DirectDrawFirst& first) override;
  Result query_interface(DirectDrawFirst first, DirectDraw& device) override;
  void release(DirectDrawFirst first) override;
  Result set_cooperative_level(DirectDraw device, WindowHandle window, std::uint32_t flags) override;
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

  // TextDrawing
  int set_bk_mode(DeviceContext context, int mode) override;
  ColourRef set_text_colour(DeviceContext context, ColourRef colour) override;
  int draw_text(DeviceContext context, const char* text, int length, Rect& rect,
                std::uint32_t format) override;

  // For tests and backends.
  int mode_bits_per_pixel() const { return mode_bpp_; }
  int live_objects() const { return live_objects_; }
  std::int32_t pitch() const { return pitch_; }
  // The surface shown now (the front of the chain); null before the chain exists.
  memory::FrameView front() const;
  const PaletteEntries* attached_palette() const;

 private:
  struct Buffer {
    std::vector<std::uint8_t> pixels;
  };
  Result check(Call call, std::uint64_t argument);
  std::uint8_t* chain_buffer(int position);  // 0 = front, 1 = back
  memory::FrameView view_of(int position) const;

  const text::Rasteriser& rasteriser_;
  CallHooks& hooks_;
  int row_padding_;
  memory::PresentSink* sink_ = nullptr;

  int live_objects_ = 0;
  bool device_exists_ = false;
  bool exclusive_ = false;
  int mode_bpp_ = 0;
  std::int32_t pitch_ = 0;
  // The chain: buffers_ in chain order; front_ indexes the visible one. Flipping rotates
  // front_, so after a flip the back buffer object designates a different buffer.
  std::vector<Buffer> buffers_;
  int front_ = 0;
  bool chain_exists_ = false;
  bool back_attached_ = false;
  bool locked_ = false;
  bool dc_out_ = false;
  bool palette_exists_ = false;
  bool palette_attached_ = false;
  PaletteEntries palette_{};
  int bk_mode_ = 2;
  ColourRef text_colour_ = 0;
};

}  // namespace backends::win32
