/*
 * Converts each frame to ARGB, scales it in two steps and holds it until its tick before showing
 * it. create_window has to succeed before anything is drawn; it makes the window, the renderer and
 * the frame texture, and a failure leaves all of them null. From then on present drives the rest:
 * fit_output recomputes the layout after a size change, convert_frame fills the frame texture, and
 * the pacer sets the wake-up time. The geometry and conversion functions make no SDL calls.
 */
#include "platform/sdl/sdl_presenter.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace platform::sdl {

namespace {

// The window's first size: twice 320x240, the picture's 4:3 shape.
constexpr int windowed_width = 640;
constexpr int windowed_height = 480;
// Bounds the widened texture when the renderer names no limit of its own.
constexpr int largest_texture = 8192;

constexpr std::uint32_t opaque = 0xFF000000u;

// The pacer counts whole ticks of the clock, so a second must be a whole number of them.
static_assert(Clock::period::num == 1);

// Each part must be at most 255: nothing is masked, so a larger one would spill into its
// neighbour.
std::uint32_t argb(std::uint32_t red, std::uint32_t green, std::uint32_t blue) {
  return opaque | (red << 16) | (green << 8) | blue;
}

// Rounds up to reach the wanted size, then steps down until the limit holds. For 1440 from a unit
// of 320 that is 1759 / 320 = 5, giving 1600; under a limit of 1500 it drops to 4, giving 1280.
// The factor stays at least 1 even when the unit alone exceeds the limit.
int whole_factor(int wanted, int unit, int limit) {
  int factor = std::max(1, (wanted + unit - 1) / unit);
  while (factor > 1 && factor * unit > limit) --factor;
  return factor;
}

}  // namespace

Area four_by_three_area(int output_width, int output_height) {
  if (output_width <= 0 || output_height <= 0) return Area{};
  Area area;
  // Cross-multiplied to compare the shapes without fractions, and in long long so that the
  // products cannot overflow. 1920x1080 gives 5760 >= 4320, so the height stays 1080, the width
  // becomes 1440 and x is 240.
  if (static_cast<long long>(output_width) * 3 >= static_cast<long long>(output_height) * 4) {
    area.height = output_height;
    area.width = static_cast<int>(static_cast<long long>(output_height) * 4 / 3);
  } else {
    area.width = output_width;
    area.height = static_cast<int>(static_cast<long long>(output_width) * 3 / 4);
  }
  area.x = (output_width - area.width) / 2;
  area.y = (output_height - area.height) / 2;
  return area;
}

Factors widening_factors(const Area& area, int max_texture_width, int max_texture_height) {
  const int width_limit = max_texture_width > 0 ? max_texture_width : largest_texture;
  const int height_limit = max_texture_height > 0 ? max_texture_height : largest_texture;
  // The axes get separate factors because 320x200 stretched to 4:3 has pixels taller than wide: an
  // area of 1440x1080 gives 5 and 6, a texture of 1600x1200.
  return Factors{whole_factor(area.width, screen_width, width_limit),
                 whole_factor(area.height, screen_height, height_limit)};
}

void convert_frame(const memory::FrameView& frame, std::uint8_t* out, int out_pitch) {
  if (frame.bits_per_pixel == 8) {
    // A table for all 256 byte values, so no index can fall outside it; rebuilt per call, so a
    // changed palette takes effect with the next frame.
    std::array<std::uint32_t, 256> colours{};
    colours.fill(opaque);
    if (frame.palette != nullptr) {
      for (std::size_t i = 0; i < colours.size(); ++i) {
        const PaletteEntry& entry = (*frame.palette)[i];
        colours[i] = argb(entry.red, entry.green, entry.blue);
      }
    }
    for (int y = 0; y < screen_height; ++y) {
      const std::uint8_t* source = frame.pixels + static_cast<std::ptrdiff_t>(y) * frame.pitch;
      auto* target = out + static_cast<std::ptrdiff_t>(y) * out_pitch;
      for (int x = 0; x < screen_width; ++x) {
        const std::uint32_t pixel = colours[source[x]];
        std::memcpy(target + 4 * x, &pixel, 4);
      }
    }
    return;
  }
  for (int y = 0; y < screen_height; ++y) {
    const std::uint8_t* source = frame.pixels + static_cast<std::ptrdiff_t>(y) * frame.pitch;
    auto* target = out + static_cast<std::ptrdiff_t>(y) * out_pitch;
    for (int x = 0; x < screen_width; ++x) {
      // Copied bytewise because the row need not be aligned for 16-bit reads.
      std::uint16_t value = 0;
      std::memcpy(&value, source + 2 * x, 2);
      const Rgb888 colour = widen_rgb565(value);
      const std::uint32_t pixel = argb(colour.red, colour.green, colour.blue);
      std::memcpy(target + 4 * x, &pixel, 4);
    }
  }
}

SdlPresenter::SdlPresenter(int refresh_hz, PaceClock* clock)
    : clock_(clock != nullptr ? *clock : real_clock_),
      pacer_(refresh_hz, Clock::period::den / Clock::period::num) {}

SdlPresenter::~SdlPresenter() { destroy_window(); }

bool SdlPresenter::create_window(const char* title, bool whole_screen) {
  destroy_window();
  const char* name = title != nullptr ? title : "";
  // Resizable in both modes, so that leaving the whole screen gives a window like --window's.
  const Uint32 common = SDL_WINDOW_HIDDEN | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_RESIZABLE;
  // Set in whole-screen mode too, so that set_whole_screen has a size and place to return to.
  windowed_ = SDL_Rect{SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, windowed_width,
                       windowed_height};
  if (whole_screen) {
    // Made as large as the desktop, so that it covers the screen even where no window
    // manager applies the fullscreen state.
    SDL_Rect bounds = windowed_;
    if (SDL_GetDisplayBounds(0, &bounds) != 0) bounds = windowed_;
    window_ = SDL_CreateWindow(name, bounds.x, bounds.y, bounds.w, bounds.h,
                               common | SDL_WINDOW_FULLSCREEN_DESKTOP);
    fullscreen_ = window_ != nullptr;
  }
  // Reached in windowed mode and after a failed whole screen alike.
  if (window_ == nullptr)
    window_ = SDL_CreateWindow(name, windowed_.x, windowed_.y, windowed_.w, windowed_.h, common);
  if (window_ == nullptr) return false;
  // No vsync: the pacer keeps the emulated refresh whatever the monitor runs at.
  renderer_ = SDL_CreateRenderer(window_, -1, 0);
  if (renderer_ != nullptr)
    frame_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                               screen_width, screen_height);
  // Also catches a missing renderer, since frame_ is then still null.
  if (frame_ == nullptr) {
    destroy_window();
    return false;
  }
  SDL_SetTextureScaleMode(frame_, SDL_ScaleModeNearest);
  return true;
}

void SdlPresenter::show_window() {
  if (window_ == nullptr) return;
  SDL_ShowWindow(window_);
  SDL_RaiseWindow(window_);
}

bool SdlPresenter::set_whole_screen(bool whole_screen) {
  if (window_ == nullptr) return false;
  if (whole_screen == fullscreen_) return true;
  if (whole_screen) {
    // Saved before the window is stretched over the display, or the covering size would be what it
    // returns to.
    SDL_GetWindowPosition(window_, &windowed_.x, &windowed_.y);
    SDL_GetWindowSize(window_, &windowed_.w, &windowed_.h);
    // Covering the display first serves where no window manager applies the fullscreen
    // state; once fullscreen, SDL would only remember a new size for later.
    SDL_Rect bounds{};
    if (SDL_GetDisplayBounds(std::max(0, SDL_GetWindowDisplayIndex(window_)), &bounds) == 0) {
      SDL_SetWindowPosition(window_, bounds.x, bounds.y);
      SDL_SetWindowSize(window_, bounds.w, bounds.h);
    }
    if (SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) {
      SDL_SetWindowSize(window_, windowed_.w, windowed_.h);
      SDL_SetWindowPosition(window_, windowed_.x, windowed_.y);
      return false;
    }
  } else {
    if (SDL_SetWindowFullscreen(window_, 0) != 0) return false;
    SDL_SetWindowSize(window_, windowed_.w, windowed_.h);
    SDL_SetWindowPosition(window_, windowed_.x, windowed_.y);
  }
  fullscreen_ = whole_screen;
  return true;
}

void SdlPresenter::destroy_window() {
  // Textures go before their renderer, which would free them itself and leave these pointers
  // dangling.
  if (widened_ != nullptr) SDL_DestroyTexture(widened_);
  if (frame_ != nullptr) SDL_DestroyTexture(frame_);
  if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
  if (window_ != nullptr) SDL_DestroyWindow(window_);
  widened_ = frame_ = nullptr;
  renderer_ = nullptr;
  window_ = nullptr;
  fullscreen_ = false;
  // Zeroed so that fit_output lays out the next window afresh, even at the same size.
  output_width_ = output_height_ = 0;
  area_ = Area{};
}

void SdlPresenter::fit_output() {
  int width = 0;
  int height = 0;
  if (SDL_GetRendererOutputSize(renderer_, &width, &height) != 0) return;
  if (width == output_width_ && height == output_height_ && (widened_ != nullptr || width == 0))
    return;
  // Only when the output changes size: never per frame.
  output_width_ = width;
  output_height_ = height;
  area_ = four_by_three_area(width, height);
  if (widened_ != nullptr) SDL_DestroyTexture(widened_);
  widened_ = nullptr;
  // Without a widened texture present scales frame_ straight to the area.
  if (area_.width == 0 || !SDL_RenderTargetSupported(renderer_)) return;
  SDL_RendererInfo info{};
  SDL_GetRendererInfo(renderer_, &info);
  // A failed query leaves info zeroed, and the limits then fall back to largest_texture.
  const Factors factors = widening_factors(area_, info.max_texture_width, info.max_texture_height);
  widened_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                               screen_width * factors.x, screen_height * factors.y);
  if (widened_ != nullptr) SDL_SetTextureScaleMode(widened_, SDL_ScaleModeLinear);
}

void SdlPresenter::present(const memory::FrameView& frame) {
  // What the show spent on this frame: everything since the last one was shown.
  const Clock::time_point arrived = clock_.now();
  const Clock::duration drawing = arrived - last_shown_;
  // convert_frame reads a fixed 320x200 and takes any depth but 8 as 16 bits, so other frames must
  // be kept from it.
  const bool drawable = renderer_ != nullptr && frame.pixels != nullptr &&
                        frame.width == screen_width && frame.height == screen_height &&
                        (frame.bits_per_pixel == 8 || frame.bits_per_pixel == 16);
  if (drawable) {
    fit_output();
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(frame_, nullptr, &pixels, &pitch) == 0) {
      convert_frame(frame, static_cast<std::uint8_t*>(pixels), pitch);
      SDL_UnlockTexture(frame_);
    }
    SDL_Texture* shown = frame_;
    if (widened_ != nullptr && SDL_SetRenderTarget(renderer_, widened_) == 0) {
      SDL_RenderCopy(renderer_, frame_, nullptr, nullptr);
      // Back to the window before the clear, which would otherwise wipe the widened picture.
      SDL_SetRenderTarget(renderer_, nullptr);
      shown = widened_;
    }
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    const SDL_Rect target{area_.x, area_.y, area_.width, area_.height};
    SDL_RenderCopy(renderer_, shown, nullptr, &target);
  }
  const Clock::time_point ready = clock_.now();
  // The deadline is asked for once per frame, since each call moves the pacer on by a tick.
  clock_.sleep_until(
      Clock::time_point(Clock::duration(pacer_.next_deadline(ready.time_since_epoch().count()))));
  if (!drawable) return;
  const Clock::time_point woken = clock_.now();
  SDL_RenderPresent(renderer_);
  last_shown_ = clock_.now();
  // The wait between ready and woken is left out: 2 ms of drawing, 10 ms asleep and 1 ms of
  // presenting count as 3 ms. The first frame passes no drawing time because last_shown_ is still
  // the clock's epoch.
  stats_.frame(Clock::duration(pacer_.lateness()), shown_before_ ? &drawing : nullptr,
               (ready - arrived) + (last_shown_ - woken));
  shown_before_ = true;
}

}  // namespace platform::sdl
