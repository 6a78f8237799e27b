#include "tools/capture_tables.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "display/colour_tables.h"
#include "effects/tables.h"
#include "platform/display_mode.h"
#include "tools/capture_files.h"

namespace capture {

namespace {

// Little-endian whatever the host's byte order.
class Bytes {
 public:
  template <class Integer>
  void put(Integer value) {
    const auto bits = static_cast<std::uint64_t>(value);
    for (std::size_t i = 0; i < sizeof(Integer); ++i)
      data_.push_back(static_cast<char>((bits >> (8 * i)) & 0xFF));
  }
  template <class Table>
  void put_all(const Table& table) {
    for (const auto value : table) put(value);
  }
  const std::vector<char>& data() const { return data_; }

 private:
  std::vector<char> data_;
};

// Through an output file, as every other output: a link, a FIFO or a device planted at the
// name is replaced, never written through or waited on, and a table cut short by a full
// disk never takes the name.
bool write_file(const std::filesystem::path& path, const Bytes& bytes, std::string& error) {
  OutputFile file;
  if (!file.create(path.string(), error)) return false;
  const std::vector<char>& data = bytes.data();
  if (std::fwrite(data.data(), 1, data.size(), file.stream()) != data.size()) {
    error = "cannot write " + path.string() + ": " + std::strerror(errno);
    return false;
  }
  return file.commit(error);
}

template <class Table>
bool dump(const std::filesystem::path& directory, const char* name, const Table& table,
          std::string& error) {
  Bytes bytes;
  bytes.put_all(table);
  return write_file(directory / name, bytes, error);
}

}  // namespace

bool dump_tables(const std::string& directory, std::string& error) {
  if (!make_directory(directory, error)) return false;
  const std::filesystem::path dir(directory);

  // The tables are large; they live on the heap here, outside the show.
  auto sprite = std::make_unique<effects::BallSprite>();
  auto tunnel = std::make_unique<effects::TunnelMap>();
  auto kernel = std::make_unique<effects::BlobKernel>();
  auto waves = std::make_unique<effects::WaveTables>();
  auto colours = std::make_unique<display::ColourTables>();
  effects::build_ball_sprite(*sprite);
  effects::build_tunnel_map(*tunnel);
  effects::build_blob_kernel(*kernel);
  effects::build_wave_tables(*waves);

  colours->build_for_format(platform::rgb565_format());

  Bytes palette;
  for (const auto& entry : display::scene_palette()) {
    palette.put(entry.red);
    palette.put(entry.green);
    palette.put(entry.blue);
    palette.put(entry.flags);
  }

  return dump(dir, "ball_sprite.bin", *sprite, error) &&
         dump(dir, "tunnel_angle.bin", tunnel->angle, error) &&
         dump(dir, "tunnel_depth.bin", tunnel->depth, error) &&
         dump(dir, "blob_kernel.bin", *kernel, error) &&
         dump(dir, "colour_table.bin", colours->colour_table(), error) &&
         dump(dir, "background_texture.bin", colours->background_texture(), error) &&
         write_file(dir / "scene_palette.bin", palette, error) &&
         dump(dir, "emblem_diagonal_wave.bin", waves->emblem_diagonal, error) &&
         dump(dir, "emblem_column_wave.bin", waves->emblem_column, error) &&
         dump(dir, "banner_diagonal_wave.bin", waves->banner_diagonal, error) &&
         dump(dir, "banner_column_wave.bin", waves->banner_column, error);
}

}  // namespace capture
