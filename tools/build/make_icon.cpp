// intro-make-icon: draws the show's dot emblem as the desktop icon, white dots on the blue of
// the scene palette inside a rounded square, centred on the emblem's set dots.
// Usage: intro-make-icon SIZE FILE [SIZE FILE ...]   one PNG per size
//        intro-make-icon --ico FILE SIZE [SIZE ...]  one Windows icon holding every size
//        intro-make-icon --rgba FILE SIZE            the bare pixels, to be compiled in
#include <png.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "display/colour_tables.h"
#include "effects/scene3.h"

namespace {

constexpr int emblem_columns = 48;
constexpr int emblem_rows = 30;
constexpr int min_size = 16;
constexpr int max_size = 1024;
constexpr int max_ico_size = 256;  // the most an icon directory entry can say
// Samples per pixel edge: smooth edges without any resampling library.
constexpr int oversampling = 8;

struct Colour {
  double red = 0, green = 0, blue = 0;
};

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
  Emblem emblem;
  emblem.field = palette_colour(effects::Scene3::emblem_field);
  emblem.ink = palette_colour(effects::Scene3::set_dot);
  for (int row = 1; row <= emblem_rows; ++row) {
    for (int column = 1; column <= emblem_columns; ++column) {
      if (!effects::emblem_dot(column, row)) continue;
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
  const double pitch = plate * 0.8 / std::max(columns, rows);
  const double left = (size - pitch * columns) / 2.0;
  const double top = (size - pitch * rows) / 2.0;
  // Round dots need a few pixels each; below that whole cells keep the shape readable.
  const bool round_dots = pitch >= 3.0;
  const double dot_radius = pitch * 0.42;

  auto ink_at = [&](double x, double y) {
    const double u = (x - left) / pitch, v = (y - top) / pitch;
    if (u < 0 || v < 0 || u >= columns || v >= rows) return false;
    const int column = static_cast<int>(u), row = static_cast<int>(v);
    if (!effects::emblem_dot(emblem.first_column + column, emblem.first_row + row)) return false;
    if (!round_dots) return true;
    const double du = (u - column - 0.5) * pitch, dv = (v - row - 0.5) * pitch;
    return du * du + dv * dv <= dot_radius * dot_radius;
  };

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
      if (covered == 0) continue;  // transparent black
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

// Within min_size and max_size.
bool parse_size(const std::string& text, int& size) {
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

void put16(std::vector<std::uint8_t>& out, unsigned value) {
  out.push_back(static_cast<std::uint8_t>(value & 0xFF));
  out.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  put16(out, value & 0xFFFF);
  put16(out, value >> 16);
}

// An icon image as every Windows reads it: a 32-bit bitmap, rows bottom-up in blue, green,
// red, alpha, declared twice as high for the 1-bit mask that follows (set where transparent,
// for systems that ignore the alpha).
std::vector<std::uint8_t> icon_bitmap(const std::vector<std::uint8_t>& rgba, int size) {
  const auto side = static_cast<std::uint32_t>(size);
  const std::uint32_t mask_pitch = (side + 31) / 32 * 4;
  std::vector<std::uint8_t> out;
  put32(out, 40);  // BITMAPINFOHEADER
  put32(out, side);
  put32(out, 2 * side);
  put16(out, 1);   // planes
  put16(out, 32);  // bits per pixel
  put32(out, 0);   // uncompressed
  put32(out, side * side * 4 + mask_pitch * side);
  for (int i = 0; i < 4; ++i) put32(out, 0);  // resolution, colours used and important
  for (int y = size - 1; y >= 0; --y) {
    for (int x = 0; x < size; ++x) {
      const std::uint8_t* pixel = &rgba[(static_cast<std::size_t>(y) * side + x) * 4];
      out.insert(out.end(), {pixel[2], pixel[1], pixel[0], pixel[3]});
    }
  }
  for (int y = size - 1; y >= 0; --y) {
    std::vector<std::uint8_t> row(mask_pitch, 0);
    for (int x = 0; x < size; ++x)
      if (rgba[(static_cast<std::size_t>(y) * side + x) * 4 + 3] == 0)
        row[static_cast<std::size_t>(x / 8)] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
    out.insert(out.end(), row.begin(), row.end());
  }
  return out;
}

// The emblem has few colours: as indices into a palette of them the 256-pixel image takes a
// quarter of its RGBA size, which counts in the Windows program's 400 KB.
std::vector<std::uint8_t> png_bytes(const std::vector<std::uint8_t>& rgba, int size) {
  std::vector<std::uint8_t> palette;  // RGBA, in the order the colours first appear
  std::vector<std::uint8_t> indices;
  std::map<std::uint32_t, std::uint8_t> index_of;
  for (std::size_t at = 0; at < rgba.size(); at += 4) {
    std::uint32_t colour = 0;
    for (std::size_t c = 0; c < 4; ++c) colour = colour << 8 | rgba[at + c];
    auto found = index_of.find(colour);
    if (found == index_of.end()) {
      if (index_of.size() == 256) break;  // too many: the image goes as RGBA below
      found = index_of.emplace(colour, static_cast<std::uint8_t>(index_of.size())).first;
      palette.insert(palette.end(), rgba.begin() + static_cast<std::ptrdiff_t>(at),
                     rgba.begin() + static_cast<std::ptrdiff_t>(at) + 4);
    }
    indices.push_back(found->second);
  }
  const bool mapped = indices.size() * 4 == rgba.size();
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(size);
  image.height = static_cast<png_uint_32>(size);
  image.format = mapped ? PNG_FORMAT_RGBA_COLORMAP : PNG_FORMAT_RGBA;
  image.colormap_entries = mapped ? static_cast<png_uint_32>(palette.size() / 4) : 0;
  const void* pixels = mapped ? indices.data() : rgba.data();
  const void* colormap = mapped ? palette.data() : nullptr;
  png_alloc_size_t length = 0;
  std::vector<std::uint8_t> out;
  if (png_image_write_to_memory(&image, nullptr, &length, 0, pixels, 0, colormap)) {
    out.resize(length);
    if (!png_image_write_to_memory(&image, out.data(), &length, 0, pixels, 0, colormap))
      out.clear();
  }
  png_image_free(&image);
  return out;
}

// A .ico file: a directory of the images, then the images. The largest ones are stored as
// PNG, as Windows expects from 256 pixels on; the others as bitmaps.
bool write_ico(const Emblem& emblem, const std::vector<int>& sizes, const std::string& path) {
  std::vector<std::vector<std::uint8_t>> images;
  for (const int size : sizes) {
    const std::vector<std::uint8_t> rgba = render(emblem, size);
    images.push_back(size >= 256 ? png_bytes(rgba, size) : icon_bitmap(rgba, size));
    if (images.back().empty()) {
      std::fprintf(stderr, "intro-make-icon: cannot encode the %d-pixel image\n", size);
      return false;
    }
  }
  std::vector<std::uint8_t> out;
  put16(out, 0);
  put16(out, 1);  // an icon, not a cursor
  put16(out, static_cast<unsigned>(sizes.size()));
  auto offset = static_cast<std::uint32_t>(6 + 16 * sizes.size());
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    const auto side = static_cast<std::uint8_t>(sizes[i] >= 256 ? 0 : sizes[i]);  // 0 is 256
    out.insert(out.end(), {side, side, 0, 0});  // no colour table, reserved
    put16(out, 1);
    put16(out, 32);
    put32(out, static_cast<std::uint32_t>(images[i].size()));
    put32(out, offset);
    offset += static_cast<std::uint32_t>(images[i].size());
  }
  for (const auto& image : images) out.insert(out.end(), image.begin(), image.end());
  std::FILE* file = std::fopen(path.c_str(), "wb");
  const bool written = file != nullptr && std::fwrite(out.data(), 1, out.size(), file) == out.size();
  if (file != nullptr && std::fclose(file) != 0) return false;
  if (!written) std::fprintf(stderr, "intro-make-icon: cannot write %s\n", path.c_str());
  return written;
}

// RGBA rows from the top, straight alpha, nothing else.
bool write_rgba(const std::vector<std::uint8_t>& rgba, const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  bool written = file != nullptr && std::fwrite(rgba.data(), 1, rgba.size(), file) == rgba.size();
  if (file != nullptr && std::fclose(file) != 0) written = false;
  if (!written) std::fprintf(stderr, "intro-make-icon: cannot write %s\n", path.c_str());
  return written;
}

int usage() {
  std::fprintf(stderr,
               "usage: intro-make-icon SIZE FILE [SIZE FILE ...]\n"
               "       intro-make-icon --ico FILE SIZE [SIZE ...]\n"
               "       intro-make-icon --rgba FILE SIZE\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const bool ico = argc >= 2 && std::string(argv[1]) == "--ico";
  const bool rgba = argc >= 2 && std::string(argv[1]) == "--rgba";
  if (rgba ? argc != 4 : ico ? argc < 4 : argc < 3 || argc % 2 != 1) return usage();
  const Emblem emblem = read_emblem();
  if (emblem.first_column > emblem.last_column) {
    std::fprintf(stderr, "intro-make-icon: the emblem has no set dot\n");
    return 1;
  }
  auto size_of = [](const char* text, int& size, int largest) {
    if (parse_size(text, size) && size <= largest) return true;
    std::fprintf(stderr, "intro-make-icon: size must be %d to %d: %s\n", min_size, largest, text);
    return false;
  };
  if (rgba) {
    int size = 0;
    if (!size_of(argv[3], size, max_size)) return 2;
    return write_rgba(render(emblem, size), argv[2]) ? 0 : 1;
  }
  if (ico) {
    std::vector<int> sizes;
    for (int i = 3; i < argc; ++i) {
      int size = 0;
      if (!size_of(argv[i], size, max_ico_size)) return 2;
      sizes.push_back(size);
    }
    return write_ico(emblem, sizes, argv[2]) ? 0 : 1;
  }
  for (int i = 1; i + 1 < argc; i += 2) {
    int size = 0;
    if (!size_of(argv[i], size, max_size)) return 2;
    if (!write_icon(render(emblem, size), size, argv[i + 1])) return 1;
  }
  return 0;
}
