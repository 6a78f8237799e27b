#include "backends/sdl/sdl_widening_choice.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "platform/display_mode.h"

namespace backends::sdl {

namespace {

using pacing::Clock;

template <std::size_t count>
Clock::duration median_of(std::array<Clock::duration, count> times) {
  std::nth_element(times.begin(), times.begin() + count / 2, times.end());
  return times[count / 2];
}

// The output left and right of the area, or above and below it; how many.
int bars_beside(const widening::Area& area, int width, int height,
                std::array<SDL_Rect, 2>& bars) {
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

}  // namespace

bool WideningChoice::attach(SDL_Renderer* renderer, bool on_gpu) {
  detach();
  renderer_ = renderer;
  on_gpu_ = on_gpu;
  frame_ = new_texture(renderer_, SDL_TEXTUREACCESS_STREAMING, platform::screen_width,
                       platform::screen_height, SDL_ScaleModeNearest);
  return frame_ != nullptr;
}

void WideningChoice::detach() {
  for (SDL_Texture* texture : {shown_, widened_, frame_})
    if (texture != nullptr) SDL_DestroyTexture(texture);
  shown_ = widened_ = frame_ = nullptr;
  renderer_ = nullptr;
  area_ = widening::Area{};
  bar_count_ = 0;
}

void WideningChoice::drop_sized() {
  for (SDL_Texture** texture : {&widened_, &shown_}) {
    if (*texture != nullptr) SDL_DestroyTexture(*texture);
    *texture = nullptr;
  }
}

void WideningChoice::fit(const widening::Area& area, int width, int height,
                         int max_texture_width, int max_texture_height, int screen_width,
                         int screen_height, Scaling wanted) {
  drop_sized();
  area_ = area;
  bar_count_ = bars_beside(area_, width, height, bars_);
  if (area_.width == 0) return;
  // Never larger than the screen can show, nor than a texture can be.
  auto smaller = [](int texture, int screen) {
    return texture > 0 && screen > 0 ? std::min(texture, screen) : std::max(texture, screen);
  };
  const widening::Area picture =
      widening::picture_size(area_, smaller(max_texture_width, screen_width),
                             smaller(max_texture_height, screen_height));
  const widening::Factors factors =
      widening::widening_factors(picture, max_texture_width, max_texture_height);
  // The renderer's own way only where it draws on the graphics hardware: a renderer that
  // draws on the CPU samples every pixel twice, which never beats the taps.
  const bool renderer_way =
      wanted == Scaling::renderer || (wanted == Scaling::automatic && on_gpu_);
  if (renderer_way && SDL_RenderTargetSupported(renderer_))
    widened_ = new_texture(renderer_, SDL_TEXTUREACCESS_TARGET, platform::screen_width * factors.x,
                           platform::screen_height * factors.y, SDL_ScaleModeLinear);
  if (wanted != Scaling::renderer || widened_ == nullptr) {
    shown_ = new_texture(renderer_, SDL_TEXTUREACCESS_STREAMING, picture.width, picture.height,
                         SDL_ScaleModeNearest);
    widening_.fit(picture.width, picture.height, factors);
  }
  scaling_ = widened_ == nullptr ? Scaling::cpu : shown_ == nullptr ? Scaling::renderer : scaling_;
  // Automatic with both ways at hand: try each on a few frames and keep the cheaper.
  const bool trial = wanted == Scaling::automatic && widened_ != nullptr && shown_ != nullptr;
  trial_ = trial ? 0 : 2 * trial_frames;
}

void WideningChoice::draw(const memory::FrameView& frame) {
  if (trial_ == 0) scaling_ = Scaling::renderer;
  draw(frame, scaling_);
}

void WideningChoice::draw(const memory::FrameView& frame, Scaling scaling) {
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
      memory::convert_frame<memory::argb_words>(frame, static_cast<std::uint8_t*>(pixels),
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

void WideningChoice::showed(Clock::duration showing) {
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

}  // namespace backends::sdl
