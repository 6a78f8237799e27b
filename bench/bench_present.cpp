// Showing a frame in a real window: widening on the CPU through the taps into a streaming
// texture against the renderer's own two steps, per renderer and window size, and the
// presenter's own choice of renderer and way. Needs a display (under xvfb-run:
// -s "-screen 0 2560x1440x24"). Target: at 1024x768 without a GPU, a median of at most
// 4 ms for the presenter's own choice. The widening alone measures the CPU's part anywhere.
#include <benchmark/benchmark.h>

#include <SDL.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "backends/sdl/sdl_presenter.h"

namespace {

using backends::sdl::Clock;
using backends::sdl::Scaling;

// Every frame on its tick at once: the presenter shows each one and never waits, so the
// time measured is converting, widening and presenting alone.
struct OnTime final : backends::pacing::PaceClock {
  Clock::time_point now() override { return time; }
  void sleep_until(Clock::time_point when) override { time = std::max(time, when); }
  Clock::time_point time{};
};

// A picture with detail in every row and column, 16 bits a pixel.
std::vector<std::uint8_t> detail() {
  std::vector<std::uint8_t> pixels(320 * 200 * 2);
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i * 37);
  return pixels;
}

// Converting and widening a frame on the CPU to the 4:3 area of an output.
void widen(benchmark::State& state) {
  const auto area = backends::widening::four_by_three_area(static_cast<int>(state.range(0)),
                                                      static_cast<int>(state.range(1)));
  backends::widening::Widening widening;
  widening.fit(area.width, area.height, backends::widening::widening_factors(area, 0, 0));
  std::vector<std::uint32_t> out(static_cast<std::size_t>(area.width) * area.height);
  const std::vector<std::uint8_t> pixels = detail();
  backends::memory::FrameView frame;
  frame.pixels = pixels.data();
  frame.pitch = 640;
  for (auto _ : state) {
    widening.widen(frame, reinterpret_cast<std::uint8_t*>(out.data()), area.width * 4);
    benchmark::DoNotOptimize(out.data());
  }
}

// renderer: the SDL driver to use, null for the presenter's own choice.
void show(benchmark::State& state, const char* renderer, Scaling scaling) {
  const int width = static_cast<int>(state.range(0));
  const int height = static_cast<int>(state.range(1));
  SDL_SetHint(SDL_HINT_RENDER_DRIVER, renderer);
  // SDL's software renderer into the window's memory, not through OpenGL.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION,
              renderer == nullptr || std::strcmp(renderer, "software") == 0 ? "0" : nullptr);
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    state.SkipWithError("no display");
    return;
  }
  {
    OnTime clock;
    backends::sdl::SdlPresenter presenter(scaling, {70, &clock, false});
    if (!presenter.create_window("bench", false)) {
      state.SkipWithError("no window");
      SDL_QuitSubSystem(SDL_INIT_VIDEO);
      return;
    }
    SDL_SetWindowSize(presenter.window(), width, height);
    presenter.show_window();
    SDL_PumpEvents();
    const std::vector<std::uint8_t> pixels = detail();
    backends::memory::FrameView frame;
    frame.pixels = pixels.data();
    frame.pitch = 640;
    frame.bits_per_pixel = 16;
    for (int i = 0; i < 3; ++i) presenter.present(frame);  // textures made, caches warm
    for (auto _ : state) {
      presenter.present(frame);
      SDL_PumpEvents();
    }
    state.SetLabel(presenter.describe());
  }
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// At 1024x768, 1920x1080 and 2560x1440.
benchmark::internal::Benchmark* at_each_size(benchmark::internal::Benchmark* bench) {
  return bench->Args({1024, 768})->Args({1920, 1080})->Args({2560, 1440})->Unit(
      benchmark::kMillisecond);
}

void register_show(const std::string& name, const char* renderer, Scaling scaling) {
  at_each_size(benchmark::RegisterBenchmark(name.c_str(),
                                            [renderer, scaling](benchmark::State& state) {
                                              show(state, renderer, scaling);
                                            }))
      ->UseRealTime()
      ->MinTime(1.0);
}

void register_all() {
  at_each_size(benchmark::RegisterBenchmark("widen", widen));
  register_show("show/own choice", nullptr, Scaling::automatic);
  for (const char* renderer : {"opengl", "opengles2", "software"}) {
    register_show("show/" + std::string(renderer) + "/cpu", renderer, Scaling::cpu);
    register_show("show/" + std::string(renderer) + "/renderer", renderer, Scaling::renderer);
  }
}

}  // namespace

int main(int argc, char** argv) {
  register_all();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
