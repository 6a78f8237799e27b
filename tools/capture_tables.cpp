/*
 * Computes the lookup tables of the effects and the display and writes each as a headerless binary
 * file into one directory. The builders fill heap objects, Bytes turns their elements into a byte
 * sequence, and write_file stores that under a temporary name held by a single PendingOutputs.
 * Only the last step gives the files their names, so any earlier return leaves older tables in
 * place. The list of names and the chain of writes must stay in the same order.
 */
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
#include "tools/capture_interrupt.h"

namespace capture {

namespace {

// Little-endian whatever the host's byte order.
class Bytes {
 public:
  // The argument's type alone sets how many bytes are written, so changing a table's element type
  // changes its file layout.
  template <class Integer>
  void put(Integer value) {
    // Negative values are sign-extended here and cut back to their own width below: a 16-bit -2
    // gives FE FF, and 0x1234 gives 34 12.
    const auto bits = static_cast<std::uint64_t>(value);
    for (std::size_t i = 0; i < sizeof(Integer); ++i)
      data_.push_back(static_cast<char>((bits >> (8 * i)) & 0xFF));
  }
  // Elements must be integers: a nested array would decay to a pointer, which put's cast rejects
  // at compile time.
  template <class Table>
  void put_all(const Table& table) {
    for (const auto value : table) put(value);
  }
  const std::vector<char>& data() const { return data_; }

 private:
  std::vector<char> data_;
};

// Used twice: to check every target before work starts, and by position when writing.
constexpr const char* table_names[] = {
    "ball_sprite.bin",        "tunnel_angle.bin",         "tunnel_depth.bin",
    "blob_kernel.bin",        "colour_table.bin",         "background_texture.bin",
    "scene_palette.bin",      "emblem_diagonal_wave.bin", "emblem_column_wave.bin",
    "banner_diagonal_wave.bin", "banner_column_wave.bin"};

// Through an output file, as every other output: a table cut short by a full disk never
// takes the name, and the tables take their names together at the end.
bool write_file(const std::filesystem::path& path, const Bytes& bytes, PendingOutputs& outputs,
                std::string& error) {
  OutputFile file;
  if (!file.create(path.string(), error)) return false;
  const std::vector<char>& data = bytes.data();
  // The stream buffers, so a full disk may show only when keep flushes; both results count. On
  // either return the destructor of file removes the temporary file.
  if (std::fwrite(data.data(), 1, data.size(), file.stream()) != data.size()) {
    error = "cannot write " + path.string() + ": " + std::strerror(errno);
    return false;
  }
  return file.keep(outputs, error);
}

template <class Table>
bool dump(const std::filesystem::path& directory, const char* name, const Table& table,
          PendingOutputs& outputs, std::string& error) {
  Bytes bytes;
  bytes.put_all(table);
  return write_file(directory / name, bytes, outputs, error);
}

}  // namespace

bool dump_tables(const std::string& directory, std::string& error) {
  // The folder has to come first, since check_output_file refuses a path whose folder does not
  // exist.
  if (!make_directory(directory, error)) return false;
  const std::filesystem::path dir(directory);
  // What stands in the way of any table is found before one is written.
  for (const char* name : table_names)
    if (!check_output_file((dir / name).string(), error)) return false;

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

  // A fixed pixel format keeps the dumped colours independent of the machine's display.
  colours->build_for_format(platform::rgb565_format());

  // Palette entries are structs, so their fields are put one by one, which fixes their order and
  // keeps padding out of the file.
  Bytes palette;
  for (const auto& entry : display::scene_palette()) {
    palette.put(entry.red);
    palette.put(entry.green);
    palette.put(entry.blue);
    palette.put(entry.flags);
  }

  PendingOutputs outputs;
  const char* const* name = table_names;
  // Each && finishes its left side first, so every name++ is sequenced and the third write gets
  // tunnel_depth.bin. A new table needs its name at the matching position. The first failure skips
  // the rest and keeps its own error text.
  const bool written = dump(dir, *name++, *sprite, outputs, error) &&
                       dump(dir, *name++, tunnel->angle, outputs, error) &&
                       dump(dir, *name++, tunnel->depth, outputs, error) &&
                       dump(dir, *name++, *kernel, outputs, error) &&
                       dump(dir, *name++, colours->colour_table(), outputs, error) &&
                       dump(dir, *name++, colours->background_texture(), outputs, error) &&
                       write_file(dir / *name++, palette, outputs, error) &&
                       dump(dir, *name++, waves->emblem_diagonal, outputs, error) &&
                       dump(dir, *name++, waves->emblem_column, outputs, error) &&
                       dump(dir, *name++, waves->banner_diagonal, outputs, error) &&
                       dump(dir, *name++, waves->banner_column, outputs, error);
  if (!written) return false;
  // The guard's handler only sets a flag, so this is the last chance to stop before files are
  // replaced; returning lets outputs remove the temporary files.
  if (interrupted()) {
    error = "interrupted";
    return false;
  }
  return outputs.put_in_place(error);
}

}  // namespace capture
