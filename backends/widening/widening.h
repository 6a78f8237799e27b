#pragma once
// The picture as it is shown on today's screens: 320x200 in the largest 4:3 area that fits
// the output, centred, black elsewhere; widened nearest-neighbour by whole factors, so that
// pixels stay sharp and rows even, then linearly to the area's size. Plain arithmetic on
// frames: every presenter (SDL's, the Windows window's) widens through it.
#include <array>
#include <cstdint>
#include <vector>

#include "backends/memory/frame_view.h"
#include "platform/display_mode.h"

namespace backends::widening {

struct Area {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  friend bool operator==(const Area&, const Area&) = default;
};

// The largest 4:3 area inside an output of the given size, centred.
Area four_by_three_area(int output_width, int output_height);

// The size the picture is made at for an area (x and y 0): the area's own, or, where that is
// larger than the limits (the screen, the renderer's largest texture; 0: none), the largest
// 4:3 size within them, which the renderer then stretches over the area. A window made
// larger than the screen never makes a larger picture than the screen can show.
Area picture_size(const Area& area, int limit_width, int limit_height);

struct Factors {
  int x = 1;
  int y = 1;
  friend bool operator==(const Factors&, const Factors&) = default;
};

// Whole factors that widen 320x200 to at least the area, so that the final linear step
// only ever shrinks a little; kept within the largest texture (0: no limit).
Factors widening_factors(const Area& area, int max_texture_width, int max_texture_height);

// One column (or row) of the shown picture as a sample of the widened one: source pixel
// `first`, blended with the next one by `weight` 256ths.
struct Tap {
  int first = 0;
  int weight = 0;
  friend bool operator==(const Tap&, const Tap&) = default;
};

// The taps of `output` pixels showing `source` ones widened `factor` times nearest, then
// scaled linearly (sampling pixel centres) to the output: the renderer's two steps in one.
void linear_taps(int source, int factor, int output, std::vector<Tap>& taps);

// The widening on the CPU: a 320x200 frame converted and widened through the column and
// row taps in one pass, straight into the output.
class Widening {
 public:
  // For an output of width x height showing the picture widened nearest by the factors,
  // then linearly to that size. Allocates: only when the output changes size.
  void fit(int width, int height, const Factors& factors);
  // The frame as opaque ARGB8888 words into out, its rows out_pitch bytes apart.
  void widen(const memory::FrameView& frame, std::uint8_t* out, int out_pitch);

 private:
  // Source row y of the frame, converted and widened across.
  const std::uint32_t* widened_row(const memory::FrameView& frame, int y);

  std::vector<Tap> columns_;
  std::vector<Tap> rows_;
  std::array<std::uint32_t, platform::screen_width> converted_{};
  // An even and an odd source row, the most a blend needs: the row taps only move down,
  // so each source row is widened once a frame, and kept while output rows repeat it.
  std::array<std::vector<std::uint32_t>, 2> widened_;
  std::array<int, 2> held_{-1, -1};
};

}  // namespace backends::widening
