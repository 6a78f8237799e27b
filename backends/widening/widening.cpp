/*
 * Scales a frame to the output size as if every source pixel were first repeated a whole number of
 * times and the result then scaled linearly. The area and factor functions choose the sizes, fit
 * turns them into one tap per output column and row, and widen applies those taps, so fit has to
 * run before widen. Each source row is widened once per run of use and kept in one of two slots,
 * from which the output rows are blended.
 */
#include "backends/widening/widening.h"

#include <algorithm>
#include <cstring>

namespace backends::widening {

namespace {

// Bounds the widened texture when the renderer names no limit of its own.
constexpr int largest_texture = 8192;

constexpr std::uint32_t opaque = 0xFF000000u;

// a and b blended, b by weight 256ths; two channels at a time.
std::uint32_t blend(std::uint32_t a, std::uint32_t b, std::uint32_t weight) {
  // Weight runs from 0 to 256. Red and blue share one multiplication because each has eight free
  // bits above it, so neither spills into the other. Blending 100 with 200 at weight 64 gives (100
  // * 192 + 200 * 64) >> 8 = 125.
  const std::uint32_t keep = 256 - weight;
  const std::uint32_t red_blue = ((a & 0xFF00FFu) * keep + (b & 0xFF00FFu) * weight) >> 8;
  const std::uint32_t green = ((a & 0xFF00u) * keep + (b & 0xFF00u) * weight) >> 8;
  return opaque | (red_blue & 0xFF00FFu) | (green & 0xFF00u);
}

void blend_row(const std::uint32_t* a, const std::uint32_t* b, std::uint32_t weight,
               std::uint32_t* out, int width) {
  for (int x = 0; x < width; ++x) out[x] = blend(a[x], b[x], weight);
}

int whole_factor(int wanted, int unit, int limit) {
  // Rounds up, then steps down to the limit: 1000 wanted from 320 gives 4, but a limit of 1024
  // lowers it to 3. It never goes below 1, even when one unit exceeds the limit.
  int factor = std::max(1, (wanted + unit - 1) / unit);
  while (factor > 1 && factor * unit > limit) --factor;
  return factor;
}

}  // namespace

void linear_taps(int source, int factor, int output, std::vector<Tap>& taps) {
  taps.assign(static_cast<std::size_t>(std::max(output, 0)), Tap{});
  if (source <= 0 || factor <= 0 || output <= 0) return;
  const std::int64_t widened = static_cast<std::int64_t>(source) * factor;
  // The widened pixel under output pixel x's centre, u = (x + 1/2) * widened / output - 1/2,
  // in units of 1 / (2 * output).
  const std::int64_t unit = 2 * static_cast<std::int64_t>(output);
  for (int x = 0; x < output; ++x) {
    // Two source pixels at factor 2 onto three output pixels: u is 1, 9 and 17 in sixths, giving
    // the first pixel alone, an even blend (weight 128), and the second alone.
    const std::int64_t u = (2 * static_cast<std::int64_t>(x) + 1) * widened - output;
    Tap& tap = taps[static_cast<std::size_t>(x)];
    if (u <= 0) continue;  // left of the first centre: the first pixel alone
    const std::int64_t left = u / unit;
    // At or past the last centre there is no right neighbour, so the last pixel stands alone; this
    // also keeps first + 1 inside the source for every blended tap.
    if (left >= widened - 1) {
      tap.first = source - 1;
      continue;
    }
    // Rounded to the nearest 256th, so a fraction just under one can come out as 256.
    const auto weight = static_cast<int>((u % unit * 256 + unit / 2) / unit);
    const auto a = static_cast<int>(left / factor);
    const auto b = static_cast<int>((left + 1) / factor);
    // Both neighbours in one source pixel, or the blend rounds to one of them.
    if (a == b || weight == 0) {
      tap.first = a;
    } else if (weight == 256) {
      tap.first = b;
    } else {
      // Here b is a + 1 and weight lies between 1 and 255, which lets weight 0 mark a tap that
      // reads a single pixel.
      tap = Tap{a, weight};
    }
  }
}

void Widening::fit(int width, int height, const Factors& factors) {
  linear_taps(platform::screen_width, factors.x, width, columns_);
  linear_taps(platform::screen_height, factors.y, height, rows_);
  for (std::vector<std::uint32_t>& row : widened_) row.assign(columns_.size(), 0);
}

const std::uint32_t* Widening::widened_row(const memory::FrameView& frame, int y) {
  // Neighbouring rows differ in parity and so use different slots: fetching row y + 1 leaves the
  // pointer to row y intact.
  const auto slot = static_cast<std::size_t>(y % 2);
  std::uint32_t* row = widened_[slot].data();
  if (held_[slot] == y) return row;
  held_[slot] = y;
  std::uint32_t* source = converted_.data();
  memory::convert_row<memory::argb_words>(frame, y, reinterpret_cast<std::uint8_t*>(source));
  // Locals, so that the stores into row need not be read back through this.
  const Tap* taps = columns_.data();
  const std::size_t width = columns_.size();
  for (std::size_t x = 0; x < width; ++x) {
    const Tap tap = taps[x];
    row[x] = tap.weight == 0 ? source[tap.first]
                             : blend(source[tap.first], source[tap.first + 1],
                                     static_cast<std::uint32_t>(tap.weight));
  }
  return row;
}

void Widening::widen(const memory::FrameView& frame, std::uint8_t* out, int out_pitch) {
  // The slots are known only by row number, so rows kept from the previous call must be forgotten
  // or they would show up in this frame.
  held_ = {-1, -1};
  const auto width = static_cast<int>(columns_.size());
  for (std::size_t y = 0; y < rows_.size(); ++y) {
    const Tap& tap = rows_[y];
    auto* target =
        reinterpret_cast<std::uint32_t*>(out + static_cast<std::ptrdiff_t>(y) * out_pitch);
    const std::uint32_t* first = widened_row(frame, tap.first);
    if (tap.weight == 0) {
      std::memcpy(target, first, static_cast<std::size_t>(width) * 4);
    } else {
      blend_row(first, widened_row(frame, tap.first + 1), static_cast<std::uint32_t>(tap.weight),
                target, width);
    }
  }
}

Area four_by_three_area(int output_width, int output_height) {
  if (output_width <= 0 || output_height <= 0) return Area{};
  Area area;
  // Cross-multiplied in 64 bits to compare the shapes without division or overflow. An output of
  // 1920 by 1080 is the wider, so the area is 1440 by 1080 at x = 240.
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

Area picture_size(const Area& area, int limit_width, int limit_height) {
  const int width = limit_width > 0 ? std::min(area.width, limit_width) : area.width;
  const int height = limit_height > 0 ? std::min(area.height, limit_height) : area.height;
  if (width == area.width && height == area.height) return Area{0, 0, width, height};
  // Cutting one side to its limit breaks the 4:3 shape, so it is fitted again: 1440 by 1080 with a
  // width limit of 1024 becomes 1024 by 768. A limit of zero or less means none.
  const Area within = four_by_three_area(width, height);
  return Area{0, 0, within.width, within.height};
}

Factors widening_factors(const Area& area, int max_texture_width, int max_texture_height) {
  const int width_limit = max_texture_width > 0 ? max_texture_width : largest_texture;
  const int height_limit = max_texture_height > 0 ? max_texture_height : largest_texture;
  return Factors{whole_factor(area.width, platform::screen_width, width_limit),
                 whole_factor(area.height, platform::screen_height, height_limit)};
}

}  // namespace backends::widening
