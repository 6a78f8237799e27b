// intro-make-icon: draws the show's dot emblem as the desktop icon, white dots on the blue of
// the scene palette inside a rounded square, centred on the emblem's set dots.
// Usage: intro-make-icon SIZE FILE [SIZE FILE ...]
#include <png.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "display/colour_tables.h"
#include "effects/scene3.h"

namespace {

// The scene's emblem grid, stored row after row: read_emblem indexes emblem_indices with these, so
// they must match the scene's layout.
constexpr int emblem_columns = 48;
constexpr int emblem_rows = 30;
constexpr int min_size = 16;
constexpr int max_size = 1024;
// Samples per pixel edge: smooth edges without any resampling library.
constexpr int oversampling = 8;

struct Colour {
  double red = 0, green = 0, blue = 0;
};

// The box starts inside out, first 48 and last 1 across, so the first set dot pulls both ends onto
// itself through min and max. If no dot is set it stays inside out, which is how main notices.
struct Emblem {
  // The set dots' bounding box, columns and rows counted from 1.
  int first_column = emblem_columns, last_column = 1, first_row = emblem_rows, last_row = 1;
  Colour field, ink;
};

Colour palette_colour(std::uint8_t index) {
  const auto& entry = display::scene_palette()[index];
  return {double(entry.red), double(entry.green), double(entry.blue)};
}

// The colours come from the scene itself, so the icon follows any change to its look.
Emblem read_emblem() {
  effects::Scene3 scene;
  scene.start_scene3();
  Emblem emblem;
  bool have_field = false;
  for (int row = 1; row <= emblem_rows; ++row) {
    for (int column = 1; column <= emblem_columns; ++column) {
      // Rows and columns count from 1 but the array from 0: row 2, column 1 is entry 48.
      const std::uint8_t index =
          scene.emblem_indices[static_cast<std::size_t>((row - 1) * emblem_columns + column - 1)];
      if (!effects::emblem_dot(column, row)) {
        // The first unset dot gives the field colour, while each set dot overwrites ink, so the
        // last one read decides.
        if (!have_field) emblem.field = palette_colour(index);
        have_field = true;
        continue;
      }
      emblem.ink = palette_colour(index);
      emblem.first_column = std::min(emblem.first_column, column);
      emblem.last_column = std::max(emblem.last_column, column);
      emblem.first_row = std::min(emblem.first_row, row);
      emblem.last_row = std::max(emblem.last_row, row);
    }
  }
  return emblem;
}

// True when (x, y) lies in the square [0, size) with corners rounded by radius.
bool inside_rounded_square(double x, double y, double size, double radius) {
  // Clamping gives the nearest point of the inner square, so one radius test covers edges and
  // corners alike. With size 56 and radius 9.33, the point (0.5, 0.5) is 8.83 away on both axes,
  // and 156 exceeds 87, so it is outside. The radius must not exceed half the size, or the clamp
  // bounds cross.
  const double cx = std::clamp(x, radius, size - radius);
  const double cy = std::clamp(y, radius, size - radius);
  return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius;
}

// RGBA, row after row, straight alpha.
std::vector<std::uint8_t> render(const Emblem& emblem, int size) {
  const double margin = size / 16.0;
  const double plate = size - 2 * margin;
  const double radius = plate / 6.0;
  const int columns = emblem.last_column - emblem.first_column + 1;
  const int rows = emblem.last_row - emblem.first_row + 1;
  // The longer side of the box fills 80% of the plate. At size 256 the plate is 224, so a box 40
  // dots wide gets a pitch of 4.48 pixels and round dots.
  const double pitch = plate * 0.8 / std::max(columns, rows);
  const double left = (size - pitch * columns) / 2.0;
  const double top = (size - pitch * rows) / 2.0;
  // Round dots need a few pixels each; below that whole cells keep the shape readable.
  const bool round_dots = pitch >= 3.0;
  const double dot_radius = pitch * 0.42;

  auto ink_at = [&](double x, double y) {
    const double u = (x - left) / pitch, v = (y - top) / pitch;
    // The sign is tested before the casts, which cut towards zero and would put -0.5 in cell 0.
    if (u < 0 || v < 0 || u >= columns || v >= rows) return false;
    const int column = static_cast<int>(u), row = static_cast<int>(v);
    if (!effects::emblem_dot(emblem.first_column + column, emblem.first_row + row)) return false;
    if (!round_dots) return true;
    const double du = (u - column - 0.5) * pitch, dv = (v - row - 0.5) * pitch;
    return du * du + dv * dv <= dot_radius * dot_radius;
  };

  // Zero-filled, so a pixel skipped below is already transparent.
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(size) * size * 4);
  const int samples = oversampling * oversampling;
  for (int py = 0; py < size; ++py) {
    for (int px = 0; px < size; ++px) {
      int covered = 0, inked = 0;
      for (int sy = 0; sy < oversampling; ++sy) {
        for (int sx = 0; sx < oversampling; ++sx) {
          const double x = px + (sx + 0.5) / oversampling;
          const double y = py + (sy + 0.5) / oversampling;
          if (!inside_rounded_square(x - margin, y - margin, plate, radius)) continue;
          ++covered;
          if (ink_at(x, y)) ++inked;
        }
      }
      std::uint8_t* out = &pixels[(static_cast<std::size_t>(py) * size + px) * 4];
      // Leaving here also keeps the division below from having a zero divisor.
      if (covered == 0) continue;  // transparent black
      // The share is of the covered samples, not all 64, because straight alpha carries the
      // coverage separately. With 32 covered and 8 inked, the colour is a quarter ink and alpha is
      // (8160 + 32) / 64 = 128.
      const double share = double(inked) / covered;
      const auto mix = [&](double field, double ink) {
        return static_cast<std::uint8_t>(field + (ink - field) * share + 0.5);
      };
      out[0] = mix(emblem.field.red, emblem.ink.red);
      out[1] = mix(emblem.field.green, emblem.ink.green);
      out[2] = mix(emblem.field.blue, emblem.ink.blue);
      out[3] = static_cast<std::uint8_t>((255 * covered + samples / 2) / samples);
    }
  }
  return pixels;
}

bool parse_size(const std::string& text, int& size) {
  // At most four characters, all digits, so stoi can neither throw nor overflow; leading zeros
  // pass, as in 0064.
  if (text.empty() || text.size() > 4 || text.find_first_not_of("0123456789") != std::string::npos)
    return false;
  size = std::stoi(text);
  return size >= min_size && size <= max_size;
}

bool write_icon(const std::vector<std::uint8_t>& pixels, int size, const std::string& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(size);
  image.height = static_cast<png_uint_32>(size);
  image.format = PNG_FORMAT_RGBA;
  const int ok = png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), 0, nullptr);
  if (!ok) std::fprintf(stderr, "intro-make-icon: cannot write %s: %s\n", path.c_str(), image.message);
  png_image_free(&image);
  return ok != 0;
}

}  // namespace

int main(int argc, char** argv) {
  // The program name plus whole pairs makes argc odd.
  if (argc < 3 || argc % 2 != 1) {
    std::fprintf(stderr, "usage: intro-make-icon SIZE FILE [SIZE FILE ...]\n");
    return 2;
  }
  const Emblem emblem = read_emblem();
  if (emblem.first_column > emblem.last_column) {
    std::fprintf(stderr, "intro-make-icon: the emblem has no set dot\n");
    return 1;
  }
  // Pairs are handled in order, so a bad size or failed write ends the run but leaves the icons
  // before it written.
  for (int i = 1; i + 1 < argc; i += 2) {
    int size = 0;
    if (!parse_size(argv[i], size)) {
      std::fprintf(stderr, "intro-make-icon: size must be %d to %d: %s\n", min_size, max_size,
                   argv[i]);
      return 2;
    }
    if (!write_icon(render(emblem, size), size, argv[i + 1])) return 1;
  }
  return 0;
}
