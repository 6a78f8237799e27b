// The text drawn every frame: the scene-1 scroll text, mostly off screen, and a centred
// scene-2 message. Target: well under 20 us per frame.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "backends/text/rasteriser.h"
#include "platform/display_mode.h"

namespace {

using platform::Rect;
using backends::text::Rasteriser;
using backends::text::Target;

// Owns the pixel memory that target.base points into, so it must outlive the drawing, and a copy
// would still draw into the first one's bytes. The 64 extra bytes make each row longer than its
// pixels: at two bytes a pixel the pitch is 640 + 64 = 704.
struct Screen {
  std::vector<std::uint8_t> bytes;
  Target target;
  explicit Screen(int bytes_per_pixel) {
    target.bytes_per_pixel = bytes_per_pixel;
    target.pitch = platform::screen_width * bytes_per_pixel + 64;
    bytes.assign(static_cast<std::size_t>(target.pitch) * platform::screen_height, 0);
    target.base = bytes.data();
  }
};

void scroll_text(benchmark::State& state) {
  const Rasteriser rasteriser;
  Screen screen(2);
  const std::string text =
      std::string(134, ' ') +
      "Hi GuyZ, Thiz smaLL IntRo cOdEd bY [ Brixtane ] -*- UtiLs By PoLdIvEn foR Q9R PARTY/QuLvaN! * ";
  // The rectangle runs from 600 pixels left of the screen to 600 past its right edge at 320, so
  // drawing has to clip on both sides.
  const Rect mid_scroll{-600, 179, 920, 201};
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        rasteriser.draw(screen.target, text.c_str(), -1, mid_scroll, platform::TextAlignment::left, 0xFFFF));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(scroll_text);

void centred_message(benchmark::State& state) {
  const Rasteriser rasteriser;
  Screen screen(1);
  const Rect full_width{1, 80, 319, 110};
  for (auto _ : state) {
    benchmark::DoNotOptimize(rasteriser.draw(screen.target, "DaNciNg 2D MeTaBaLLs", -1, full_width,
                                             platform::TextAlignment::centre, 0xC3));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(centred_message);

}  // namespace

BENCHMARK_MAIN();
