#include "backends/sdl/sdl_presenter.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <string>
#include <utility>

namespace backends::sdl {

namespace {

// The window's first size: twice 320x240, the picture's 4:3 shape.
constexpr int windowed_width = 640;
constexpr int windowed_height = 480;
// The pacer counts whole ticks of the clock, so a second must be a whole number of them.
static_assert(Clock::period::num == 1);

template <std::size_t count>
Clock::duration median_of(std::array<Clock::duration, count> times) {
  std::nth_element(times.begin(), times.begin() + count / 2, times.end());
  return times[count / 2];
}

// Whether the renderer is OpenGL drawn by a software rasteriser (Mesa's llvmpipe or
// softpipe, or another that says "software"), as on a machine without a GPU. Asked of the
// context the renderer has just made current.
bool opengl_on_the_cpu(const SDL_RendererInfo& info) {
  if (info.name == nullptr || std::strncmp(info.name, "opengl", 6) != 0 ||
      SDL_GL_GetCurrentContext() == nullptr)
    return false;
  using GetString = const unsigned char* (*)(unsigned int);
  constexpr unsigned int gl_renderer = 0x1F01;
  const auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  const unsigned char* name = get_string != nullptr ? get_string(gl_renderer) : nullptr;
  if (name == nullptr) return false;
  std::string lower(reinterpret_cast<const char*>(name));
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const char* word : {"llvmpipe", "softpipe", "software"})
    if (lower.find(word) != std::string::npos) return true;
  return false;
}

int software_driver() {
  for (int i = 0; i < SDL_GetNumRenderDrivers(); ++i) {
    SDL_RendererInfo info{};
    if (SDL_GetRenderDriverInfo(i, &info) == 0 && info.name != nullptr &&
        std::strcmp(info.name, "software") == 0)
      return i;
  }
  return -1;
}

// SDL's first choice of renderer, unless that is OpenGL drawn on the CPU: there SDL's own
// software renderer, drawing straight into the window's shared memory, shows a frame for a
// fraction of the cost (no texture sampled per pixel, no second copy). A renderer named in
// SDL_RENDER_DRIVER is kept as it is.
SDL_Renderer* create_renderer(SDL_Window* window) {
  SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, 0);
  SDL_RendererInfo info{};
  if (renderer == nullptr || SDL_GetHint(SDL_HINT_RENDER_DRIVER) != nullptr ||
      SDL_GetRendererInfo(renderer, &info) != 0 || !opengl_on_the_cpu(info))
    return renderer;
  const int software = software_driver();
  if (software < 0) return renderer;
  SDL_DestroyRenderer(renderer);
  // Otherwise SDL would show the window's memory through OpenGL again.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  renderer = SDL_CreateRenderer(window, software, 0);
  return renderer != nullptr ? renderer : SDL_CreateRenderer(window, -1, 0);
}

// The output left and right of the area, or above and below it; how many.
int bars_beside(const Area& area, int width, int height, std::array<SDL_Rect, 2>& bars) {
  if (area.width == 0) return 0;
  if (area.x > 0) {
    bars[0] = SDL_Rect{0, 0, area.x, height};
    bars[1] = SDL_Rect{area.x + area.width, 0, width - area.x - area.width, height};
    return 2;
  }
  if (area.y > 0) {
    bars[0] = SDL_Rect{0, 0, width, area.y};
    bars[1] = SDL_Rect{0, area.y + area.height, width, height - area.y - area.height};
    return 2;
  }
  return 0;
}

// A texture that replaces what it is drawn over: the pixels are opaque, and blending them
// would only cost. Streaming ones take 0xFFRRGGBB words in the window's usual format, so
// that the software renderer copies them without converting.
SDL_Texture* new_texture(SDL_Renderer* renderer, int access, int width, int height,
                         SDL_ScaleMode scale) {
  const Uint32 format =
      access == SDL_TEXTUREACCESS_STREAMING ? SDL_PIXELFORMAT_RGB888 : SDL_PIXELFORMAT_ARGB8888;
  SDL_Texture* texture = SDL_CreateTexture(renderer, format, access, width, height);
  if (texture != nullptr) {
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_NONE);
    SDL_SetTextureScaleMode(texture, scale);
  }
  return texture;
}

// Whether the renderer draws on the graphics hardware.
bool draws_on_gpu(SDL_Renderer* renderer) {
  SDL_RendererInfo info{};
  return SDL_GetRendererInfo(renderer, &info) == 0 &&
         (info.flags & SDL_RENDERER_ACCELERATED) != 0 && !opengl_on_the_cpu(info);
}

}  // namespace

SdlPresenter::SdlPresenter(const PresenterOptions& options)
    : clock_(options.clock != nullptr ? *options.clock : real_clock_),
      options_(options),
      pacer_(options.refresh_hz, Clock::period::den / Clock::period::num) {}

SdlPresenter::~SdlPresenter() { destroy_window(); }

bool SdlPresenter::create_window(const char* title, bool whole_screen) {
  destroy_window();
  const char* name = title != nullptr ? title : "";
  // Resizable in both modes, so that leaving the whole screen gives a window like --window's.
  const Uint32 common = SDL_WINDOW_HIDDEN | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_RESIZABLE;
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
  if (window_ == nullptr)
    window_ = SDL_CreateWindow(name, windowed_.x, windowed_.y, windowed_.w, windowed_.h, common);
  if (window_ == nullptr) return false;
  // Vsync comes with the monitor's rate, when the output's size is known.
  renderer_ = create_renderer(window_);
  if (renderer_ != nullptr) {
    on_gpu_ = draws_on_gpu(renderer_);
    frame_ = new_texture(renderer_, SDL_TEXTUREACCESS_STREAMING, screen_width, screen_height,
                         SDL_ScaleModeNearest);
  }
  if (frame_ == nullptr) {
    destroy_window();
    return false;
  }
  return true;
}

void SdlPresenter::show_window() {
  if (window_ == nullptr) return;
  SDL_ShowWindow(window_);
  SDL_RaiseWindow(window_);
  // Black until the first frame. Making the textures and presenting once here keeps that
  // first-time cost (tens of milliseconds under X) out of the show's first frame.
  fit_output();
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  SDL_RenderPresent(renderer_);
}

bool SdlPresenter::set_whole_screen(bool whole_screen) {
  if (window_ == nullptr) return false;
  if (whole_screen == fullscreen_) return true;
  if (whole_screen) {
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
  // The report comes after the show's window has gone.
  if (renderer_ != nullptr) described_ = describe();
  for (SDL_Texture* texture : {shown_, widened_, frame_})
    if (texture != nullptr) SDL_DestroyTexture(texture);
  if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
  if (window_ != nullptr) SDL_DestroyWindow(window_);
  shown_ = widened_ = frame_ = nullptr;
  renderer_ = nullptr;
  window_ = nullptr;
  fullscreen_ = false;
  output_width_ = output_height_ = 0;
  area_ = Area{};
  display_hz_ = 0;
  pacer_.set_display_period(0);
}

int SdlPresenter::display_hz() const { return pacer_.display_period() > 0 ? display_hz_ : 0; }

std::string SdlPresenter::describe() const {
  if (renderer_ == nullptr) return described_;
  SDL_RendererInfo info{};
  std::string text = renderer_ != nullptr && SDL_GetRendererInfo(renderer_, &info) == 0 &&
                             info.name != nullptr
                         ? info.name
                         : "a renderer";
  text += scaling_ == Scaling::cpu ? ", widened on the CPU" : ", widened by the renderer";
  if (display_hz() > 0)
    text += ", shown on the monitor's " + std::to_string(display_hz()) + " Hz refresh";
  else
    text += ", paced by the clock";
  return text;
}

void SdlPresenter::fit_output() {
  int width = 0;
  int height = 0;
  if (SDL_GetRendererOutputSize(renderer_, &width, &height) != 0) return;
  if (width == output_width_ && height == output_height_) return;
  // Only when the output changes size: never per frame.
  output_width_ = width;
  output_height_ = height;
  area_ = widening::four_by_three_area(width, height);
  for (SDL_Texture** texture : {&widened_, &shown_}) {
    if (*texture != nullptr) SDL_DestroyTexture(*texture);
    *texture = nullptr;
  }
  // A new size may be a new monitor. Presenting waits for its refresh where a renderer on
  // the graphics hardware offers that and the monitor's rate is known; one drawing on the
  // CPU (SDL's own, or OpenGL in software) only imitates the wait with a timer, which is
  // no refresh.
  SDL_RendererInfo info{};
  SDL_GetRendererInfo(renderer_, &info);
  SDL_DisplayMode mode{};
  const int hz = options_.vsync && on_gpu_ &&
                         SDL_GetCurrentDisplayMode(
                             std::max(0, SDL_GetWindowDisplayIndex(window_)), &mode) == 0
                     ? mode.refresh_rate
                     : 0;
  display_hz_ = hz > 0 && SDL_RenderSetVSync(renderer_, 1) == 0 ? hz : 0;
  if (display_hz_ == 0 && options_.vsync) SDL_RenderSetVSync(renderer_, 0);
  pacer_.set_display_period(display_hz_ > 0 ? pacer_.ticks_per_second() / display_hz_ : 0);
  bar_count_ = bars_beside(area_, width, height, bars_);
  if (area_.width == 0) return;
  const Factors factors =
      widening::widening_factors(area_, info.max_texture_width, info.max_texture_height);
  // The renderer's own way only where it draws on the graphics hardware: a renderer that
  // draws on the CPU samples every pixel twice, which never beats the taps.
  const bool renderer_way = options_.scaling == Scaling::renderer ||
                            (options_.scaling == Scaling::automatic && on_gpu_);
  if (renderer_way && SDL_RenderTargetSupported(renderer_))
    widened_ = new_texture(renderer_, SDL_TEXTUREACCESS_TARGET, screen_width * factors.x,
                           screen_height * factors.y, SDL_ScaleModeLinear);
  if (options_.scaling != Scaling::renderer || widened_ == nullptr) {
    shown_ = new_texture(renderer_, SDL_TEXTUREACCESS_STREAMING, area_.width, area_.height,
                         SDL_ScaleModeNearest);
    widening_.fit(area_.width, area_.height, factors);
  }
  scaling_ = widened_ == nullptr ? Scaling::cpu : shown_ == nullptr ? Scaling::renderer : scaling_;
  // Both ways at hand: try each on a few frames and keep the cheaper.
  trial_ = widened_ != nullptr && shown_ != nullptr ? 0 : 2 * trial_frames;
}

void SdlPresenter::draw(const emulated::FrameView& frame, Scaling scaling) {
  void* pixels = nullptr;
  int pitch = 0;
  SDL_Texture* shown = frame_;
  if (scaling == Scaling::cpu && shown_ != nullptr) {
    if (SDL_LockTexture(shown_, nullptr, &pixels, &pitch) == 0) {
      widening_.widen(frame, static_cast<std::uint8_t*>(pixels), pitch);
      SDL_UnlockTexture(shown_);
    }
    shown = shown_;
  } else {
    if (SDL_LockTexture(frame_, nullptr, &pixels, &pitch) == 0) {
      emulated::convert_frame<emulated::argb_words>(frame, static_cast<std::uint8_t*>(pixels),
                                                    pitch);
      SDL_UnlockTexture(frame_);
    }
    if (widened_ != nullptr && SDL_SetRenderTarget(renderer_, widened_) == 0) {
      SDL_RenderCopy(renderer_, frame_, nullptr, nullptr);
      SDL_SetRenderTarget(renderer_, nullptr);
      shown = widened_;
    }
  }
  // Every pixel of the output drawn: the bars, then the picture over the area.
  const SDL_Rect target{area_.x, area_.y, area_.width, area_.height};
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  if (bar_count_ > 0) SDL_RenderFillRects(renderer_, bars_.data(), bar_count_);
  SDL_RenderCopy(renderer_, shown, nullptr, &target);
}

void SdlPresenter::choose_scaling(Clock::duration showing) {
  if (trial_ >= 2 * trial_frames) return;
  // Turn about, so that a busy moment of the machine weighs on both alike.
  const auto way = static_cast<std::size_t>(trial_ % 2);
  trial_times_[way][static_cast<std::size_t>(trial_ / 2)] = showing;
  if (++trial_ < 2 * trial_frames) {
    scaling_ = trial_ % 2 == 0 ? Scaling::renderer : Scaling::cpu;
    return;
  }
  scaling_ = median_of(trial_times_[1]) <= median_of(trial_times_[0]) ? Scaling::cpu
                                                                        : Scaling::renderer;
}

void SdlPresenter::present(const emulated::FrameView& frame) {
  const Clock::time_point arrived = clock_.now();
  // What the show spent on this frame: everything since the presenter last came back.
  const Clock::duration drawing = arrived - last_returned_;
  stats_.drawn(arrived, drawn_before_ ? &drawing : nullptr);
  drawn_before_ = true;
  const bool drawable = renderer_ != nullptr && frame.pixels != nullptr &&
                        frame.width == screen_width && frame.height == screen_height &&
                        (frame.bits_per_pixel == 8 || frame.bits_per_pixel == 16);
  if (drawable) fit_output();
  const pacing::Plan plan = pacer_.plan(arrived.time_since_epoch().count());
  const auto at = [](std::int64_t ticks) { return Clock::time_point(Clock::duration(ticks)); };
  if (!plan.show || !drawable) {
    if (!plan.show) stats_.skipped();
    if (plan.show) clock_.sleep_until(at(plan.present_at));
    last_returned_ = clock_.now();
    return;
  }
  if (trial_ == 0) scaling_ = Scaling::renderer;
  draw(frame, scaling_);
  const Clock::time_point ready = clock_.now();
  clock_.sleep_until(at(plan.present_at));
  const Clock::time_point started = clock_.now();
  SDL_RenderPresent(renderer_);
  last_returned_ = clock_.now();
  pacer_.presented(started.time_since_epoch().count(), last_returned_.time_since_epoch().count());
  if (display_hz_ > 0 && pacer_.display_period() == 0) {
    // Presenting did not wait for the refresh after all: the clock alone paces from now on.
    SDL_RenderSetVSync(renderer_, 0);
    display_hz_ = 0;
  }
  const Clock::duration showing = (ready - arrived) + (last_returned_ - started);
  stats_.shown(Clock::duration(pacer_.lateness()), showing, last_returned_);
  choose_scaling(showing);
}

}  // namespace backends::sdl
