/*
 * Turns hue and brightness into pixels of a 16-bit screen. build_for_format first reduces the
 * three channel masks to shifts and losses, then fills one table row per hue and one column per
 * brightness, and last derives the background texture from the finished table. The conversion is
 * written once, as templates over an arithmetic type, so long double and SoftExtended go through
 * the same formulas. The palette of the 8-bit scenes is built separately from a plain index ramp.
 */
#include "display/colour_tables.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

namespace display {

namespace {

// The colour table's numbers: π, 0.6 and 1.0471973 as their nearest extended values.
struct HardwareArithmetic {
  using Number = long double;
  static Number from_int(std::int64_t value) { return static_cast<long double>(value); }
  static std::int64_t trunc(Number x) {
    // Just below 2^63, because casting a value that does not fit is undefined. The negated test
    // also catches a NaN, which fails both comparisons and ends as 0.
    constexpr long double limit = 9.2e18L;
    if (!(x > -limit && x < limit)) return x > 0 ? std::numeric_limits<std::int64_t>::max()
                                       : x < 0 ? std::numeric_limits<std::int64_t>::min()
                                               : 0;
    return static_cast<std::int64_t>(x);
  }
  // Trunc for 0 <= x < 2^62, without switching the x87 rounding mode (which costs more than
  // the rest of the table): adding 2^63 leaves the nearest integer in the significand, one too
  // high when x was rounded up.
  static std::int64_t trunc_small(Number x) {
    if constexpr (long_double_is_extended && std::endian::native == std::endian::little) {
      constexpr long double shifter = 9223372036854775808.0L;  // 2^63
      const long double shifted = x + shifter;
      std::uint64_t significand = 0;
      std::memcpy(&significand, &shifted, sizeof significand);
      // From 2^63 up to 2^64 neighbouring extended values are 1 apart, so the significand is the
      // whole number itself. For x = 2.75 the sum rounds to 2^63 + 3; since 3 is more than 2.75,
      // the result goes down to 2.
      auto whole = static_cast<std::int64_t>(significand - (std::uint64_t{1} << 63));
      if (shifted - shifter > x) --whole;
      return whole;
    } else {
      return trunc(x);
    }
  }
  // A factor below 16 times a value of at most 255 stays under 4096, well inside the range of
  // trunc_small.
  static bool small_factor(Number x) { return x >= 0 && x < 16; }
  static Number from_long_double(long double x) { return x; }
  static Number pi() { return 3.141592653589793238462643383279502884L; }
  static Number saturation() { return 0.6L; }
  static Number sector_width() { return 1.0471973L; }
};

struct SoftwareArithmetic {
  using Number = SoftExtended;
  static Number from_int(std::int64_t value) { return SoftExtended::from_int(value); }
  static std::int64_t trunc(const Number& x) { return x.trunc(); }
  static std::int64_t trunc_small(const Number& x) { return x.trunc(); }
  static bool small_factor(const Number&) { return false; }
  static Number from_long_double(long double x) { return SoftExtended::from_long_double(x); }
  // The parts are the sign, a power of two and a 64-bit significand: this significand times 2^-62
  // is π.
  static Number pi() { return SoftExtended::from_parts(false, -62, 0xC90FDAA22168C235u); }
  static Number saturation() { return SoftExtended::from_parts(false, -64, 0x999999999999999Au); }
  static Number sector_width() { return SoftExtended::from_parts(false, -63, 0x860A8FA5FAD0EC16u); }
};

// What the conversion needs of a hue: its sector and the two factors of q and t.
template <class Arithmetic>
struct Hue {
  using Number = typename Arithmetic::Number;
  int sector = 0;
  Number falling{};  // 1 - S*f
  Number rising{};   // 1 - S*(1 - f)
  Number one_minus_saturation{};
  bool small_factors = false;  // both factors in [0, 16)
};

template <class Arithmetic>
Hue<Arithmetic> analyse_hue(typename Arithmetic::Number hue, typename Arithmetic::Number saturation) {
  using A = Arithmetic;
  const auto one = A::from_int(1);
  const std::int64_t sector = A::trunc(hue / A::sector_width());
  // f stays in radians and runs up to about 1.047, not 1, so the rising factor can reach about
  // 1.028: brightness 255 then gives 262, which limit_channel cuts to 255.
  const auto f = hue - A::from_int(sector) * A::sector_width();
  Hue<Arithmetic> result;
  // The sector width is a little short of π/3, so hues just below 2π reach a seventh
  // sector; it is the start of the circle again.
  result.sector = static_cast<int>((sector % 6 + 6) % 6);
  result.falling = one - saturation * f;
  result.rising = one - saturation * (one - f);
  result.one_minus_saturation = one - saturation;
  result.small_factors = A::small_factor(result.falling) && A::small_factor(result.rising);
  return result;
}

int limit_channel(std::int64_t value) {
  return value < 0 ? 0 : value > 255 ? 255 : static_cast<int>(value);
}

// Row 64 of the table has the hue π/2, which is sector 1 with f about 0.5236 and a falling factor
// of about 0.6858. Brightness 201 then gives q = 137 and p = 80, so the colour is {137, 201, 80}.
template <class Arithmetic>
Rgb convert(int value, const typename Arithmetic::Number& v, const Hue<Arithmetic>& hue, int p) {
  using A = Arithmetic;
  const bool small = hue.small_factors && value >= 0 && value <= 255;
  const int q = limit_channel(small ? A::trunc_small(v * hue.falling) : A::trunc(v * hue.falling));
  const int t = limit_channel(small ? A::trunc_small(v * hue.rising) : A::trunc(v * hue.rising));
  switch (hue.sector) {
    case 0: return {value, t, p};
    case 1: return {q, value, p};
    case 2: return {p, value, t};
    case 3: return {p, q, value};
    case 4: return {t, p, value};
    default: return {value, p, q};
  }
}

template <class Arithmetic>
Rgb convert(int value, const Hue<Arithmetic>& hue) {
  using A = Arithmetic;
  const auto v = A::from_int(value);
  const int p = static_cast<int>(A::trunc(v * hue.one_minus_saturation));
  return convert<Arithmetic>(value, v, hue, p);
}

template <class Arithmetic>
typename Arithmetic::Number row_hue(int row) {
  using A = Arithmetic;
  return A::from_int(2 * row) * A::pi() / A::from_int(256);
}

// One channel's 8-bit value moved into its place in the pixel. A mask wider than 8 bits
// has a negative loss: the value is then widened instead of narrowed.
std::array<std::uint16_t, 256> channel_field(const ChannelLayout& layout) {
  std::array<std::uint16_t, 256> field{};
  for (std::uint64_t c = 0; c < 256; ++c) {
    // Shifting a 64-bit number by 64 or more is undefined, hence the explicit zeros. A red mask of
    // 0xF800 has shift 11 and loss 3, so 255 becomes 31 and then 0xF800.
    const std::uint64_t scaled = layout.loss >= 0 ? (layout.loss >= 64 ? 0 : c >> layout.loss)
                                                  : c << -layout.loss;
    const std::uint64_t placed = layout.shift >= 64 ? 0 : scaled << layout.shift;
    field[c] = static_cast<std::uint16_t>(placed & 0xFFFF);
  }
  return field;
}

template <class Arithmetic>
void fill_colour_table(const ChannelLayout& red_layout, const ChannelLayout& green_layout,
                       const ChannelLayout& blue_layout, ColourTable& table) {
  using A = Arithmetic;
  using Number = typename A::Number;
  const auto red = channel_field(red_layout);
  const auto green = channel_field(green_layout);
  const auto blue = channel_field(blue_layout);

  // Everything that depends on the value alone, once.
  const Number saturation = A::saturation();
  // The extended format rounds 0.6 up, so this is a hair under 0.4 and brightness 200 gives p =
  // 79, where double arithmetic would give 80. Changing the precision or the order of the steps
  // can therefore change table entries.
  const Number one_minus_saturation = A::from_int(1) - saturation;
  std::array<Number, 256> values;
  std::array<int, 256> p_of;
  for (int v = 0; v < 256; ++v) {
    values[static_cast<std::size_t>(v)] = A::from_int(v);
    p_of[static_cast<std::size_t>(v)] =
        static_cast<int>(A::trunc(values[static_cast<std::size_t>(v)] * one_minus_saturation));
  }

  for (int row = 0; row < 256; ++row) {
    const Hue<Arithmetic> hue = analyse_hue<Arithmetic>(row_hue<Arithmetic>(row), saturation);
    std::uint16_t* out = &table[static_cast<std::size_t>(row * 256)];
    for (int v = 0; v < 256; ++v) {
      const Rgb c = convert<Arithmetic>(v, values[static_cast<std::size_t>(v)], hue,
                                        p_of[static_cast<std::size_t>(v)]);
      // Each channel is within 0..255 here and so a valid index. With masks that do not overlap,
      // the sum equals an OR: row 64, brightness 201 in a 5-6-5 format is 0x8800 + 0x0640 + 0x000A
      // = 0x8E4A.
      out[v] = static_cast<std::uint16_t>(red[static_cast<std::size_t>(c.red)] +
                                          green[static_cast<std::size_t>(c.green)] +
                                          blue[static_cast<std::size_t>(c.blue)]);
    }
  }
}

platform::PaletteEntries make_scene_palette() {
  platform::PaletteEntries entries{};
  for (int index = 0; index < 256; ++index) {
    auto& e = entries[static_cast<std::size_t>(index)];
    // Indices up to 192 are pure blue; after that red and green climb by 4 a step, so index 255 is
    // 252, 252, 255.
    const int brightening = index < 192 ? 0 : 4 * (index - 192);
    e.red = static_cast<std::uint8_t>(brightening);
    e.green = static_cast<std::uint8_t>(brightening);
    e.blue = static_cast<std::uint8_t>(index);
    e.flags = 0;
  }
  return entries;
}

}  // namespace

ChannelLayout analyse_channel_mask(std::uint32_t mask) {
  // A zero mask must leave here: countr_zero would return 32, and shifting a 32-bit value that far
  // is undefined.
  if (mask == 0) return {0, 8};
  const int shift = std::countr_zero(mask);
  // Counts the lowest unbroken run of ones, so the mask has to be contiguous: 0x07E0 gives shift
  // 5, width 6 and loss 2.
  const int width = std::countr_one(mask >> shift);
  return {shift, 8 - width};
}

Rgb ColourTables::hsv_to_rgb(int value, long double hue, long double saturation) {
  if constexpr (long_double_is_extended) {
    return convert<HardwareArithmetic>(value, analyse_hue<HardwareArithmetic>(hue, saturation));
  } else {
    using A = SoftwareArithmetic;
    return convert<A>(value, analyse_hue<A>(A::from_long_double(hue), A::from_long_double(saturation)));
  }
}

Rgb ColourTables::colour_table_hsv(int value, int row, ExtendedArithmetic arithmetic) {
  if (arithmetic == ExtendedArithmetic::hardware) {
    using A = HardwareArithmetic;
    return convert<A>(value, analyse_hue<A>(row_hue<A>(row), A::saturation()));
  }
  using A = SoftwareArithmetic;
  return convert<A>(value, analyse_hue<A>(row_hue<A>(row), A::saturation()));
}

void ColourTables::build_for_format(const platform::PixelFormat& format,
                                    ExtendedArithmetic arithmetic) {
  red_ = analyse_channel_mask(format.red_mask);
  green_ = analyse_channel_mask(format.green_mask);
  blue_ = analyse_channel_mask(format.blue_mask);
  if (arithmetic == ExtendedArithmetic::hardware)
    fill_colour_table<HardwareArithmetic>(red_, green_, blue_, colour_table_);
  else
    fill_colour_table<SoftwareArithmetic>(red_, green_, blue_, colour_table_);
  // Must follow the fill above, since it reads the finished table. It keeps bit 2 of each pixel,
  // so an entry is 0 or 4.
  for (std::size_t i = 0; i < colour_table_.size(); ++i)
    background_texture_[i] = static_cast<std::uint32_t>(colour_table_[i] & 4u);
}

const platform::PaletteEntries& scene_palette() {
  // Built on the first call and kept until the program ends, so callers may hold on to the
  // reference.
  static const platform::PaletteEntries palette = make_scene_palette();
  return palette;
}

}  // namespace display
