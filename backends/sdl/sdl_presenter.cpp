#include "backends/sdl/sdl_presenter.h"

#include <algorithm>

#include "backends/sdl/sdl_renderer.h"

namespace backends::sdl {

SdlPresenter::SdlPresenter(Scaling scaling, const PresenterOptions& options)
    : wanted_(scaling), options_(options), pacing_(options.refresh_hz, options.clock) {}

SdlPresenter::~SdlPresenter() { destroy_window(); }

bool SdlPresenter::create_window(const char* title, bool whole_screen, int monitor) {
  destroy_window();
  if (!window_.create(title, whole_screen, monitor)) return false;
  // Vsync comes with the monitor's rate, when the output's size is known.
  renderer_ = create_renderer(window_.get());
  if (renderer_ != nullptr) on_gpu_ = draws_on_gpu(renderer_);
  if (renderer_ == nullptr || !widening_.attach(renderer_, on_gpu_)) {
    destroy_window();
    return false;
  }
  return true;
}

void SdlPresenter::show_window() {
  if (window_.get() == nullptr) return;
  SDL_ShowWindow(window_.get());
  SDL_RaiseWindow(window_.get());
  // Black until the first frame. Making the textures and presenting once here keeps that
  // first-time cost (tens of milliseconds under X) out of the show's first frame.
  fit_output();
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  SDL_RenderPresent(renderer_);
}

void SdlPresenter::destroy_window() {
  // The report comes after the show's window has gone.
  if (renderer_ != nullptr) described_ = describe();
  widening_.detach();
  if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
  renderer_ = nullptr;
  window_.destroy();
  output_width_ = output_height_ = 0;
  area_ = Area{};
  display_hz_ = 0;
  pacing_.set_display_period(0);
}

int SdlPresenter::display_hz() const { return pacing_.display_period() > 0 ? display_hz_ : 0; }

std::string SdlPresenter::describe() const {
  if (renderer_ == nullptr) return described_;
  SDL_RendererInfo info{};
  std::string text = renderer_ != nullptr && SDL_GetRendererInfo(renderer_, &info) == 0 &&
                             info.name != nullptr
                         ? info.name
                         : "a renderer";
  text += scaling() == Scaling::cpu ? ", widened on the CPU" : ", widened by the renderer";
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
  widening_.drop_sized();
  // A new size may be a new monitor. Presenting waits for its refresh where a renderer on
  // the graphics hardware offers that and the monitor's rate is known; one drawing on the
  // CPU (SDL's own, or OpenGL in software) only imitates the wait with a timer, which is
  // no refresh.
  SDL_RendererInfo info{};
  SDL_GetRendererInfo(renderer_, &info);
  SDL_DisplayMode mode{};
  const bool known = SDL_GetCurrentDisplayMode(
                         std::max(0, SDL_GetWindowDisplayIndex(window_.get())), &mode) == 0;
  const int hz = options_.vsync && on_gpu_ && known ? mode.refresh_rate : 0;
  display_hz_ = hz > 0 && SDL_RenderSetVSync(renderer_, 1) == 0 ? hz : 0;
  if (display_hz_ == 0 && options_.vsync) SDL_RenderSetVSync(renderer_, 0);
  pacing_.set_display_period(display_hz_ > 0 ? pacing_.ticks_per_second() / display_hz_ : 0);
  // A window can be made larger than the screen (a bare X server lets any size through):
  // it is brought back within it, and the picture is never made larger meanwhile.
  int window_width = 0;
  int window_height = 0;
  SDL_GetWindowSize(window_.get(), &window_width, &window_height);
  if (known && (SDL_GetWindowFlags(window_.get()) & SDL_WINDOW_FULLSCREEN) == 0 &&
      (window_width > mode.w || window_height > mode.h))
    SDL_SetWindowSize(window_.get(), std::min(window_width, mode.w),
                      std::min(window_height, mode.h));
  widening_.fit(area_, width, height, info.max_texture_width, info.max_texture_height,
                known ? mode.w : 0, known ? mode.h : 0, wanted_);
}

void SdlPresenter::present(const memory::FrameView& frame) {
  pacing_.arrived();
  const bool drawable = renderer_ != nullptr && frame.pixels != nullptr &&
                        frame.width == platform::screen_width &&
                        frame.height == platform::screen_height &&
                        (frame.bits_per_pixel == 8 || frame.bits_per_pixel == 16);
  if (drawable) fit_output();
  const pacing::Plan plan = pacing_.plan();
  if (!plan.show || !drawable) {
    pacing_.pass(plan);
    return;
  }
  widening_.draw(frame);
  pacing_.wait(plan);
  SDL_RenderPresent(renderer_);
  const Clock::duration showing = pacing_.presented();
  if (display_hz_ > 0 && pacing_.display_period() == 0) {
    // Presenting did not wait for the refresh after all: the clock alone paces from now on.
    SDL_RenderSetVSync(renderer_, 0);
    display_hz_ = 0;
  }
  widening_.showed(showing);
}

}  // namespace backends::sdl
