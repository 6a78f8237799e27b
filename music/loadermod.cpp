#include "music/loadermod.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "music/mix_vector.h"

namespace music {

namespace {

constexpr std::uint64_t sample_headers_offset = 20;
constexpr std::uint64_t song_length_offset = 950;
constexpr std::uint64_t order_table_offset = 952;
constexpr std::uint64_t signature_offset = 1080;
constexpr int file_samples = 31;
constexpr int file_cell_bytes = 4;
constexpr int max_file_channels = 8;
// Room for 64 rows of 64 file cells; a pattern uses 64 rows of its channel count.
constexpr std::size_t pattern_buffer_bytes = 16'384;

// A 16-bit word count can never outgrow a slot, so no header can make a read overflow one.
static_assert(65'535 * 2 <= sample_capacity);
static_assert(std::size_t{rows_per_pattern_fixed} * max_file_channels * file_cell_bytes <=
              pattern_buffer_bytes);
static_assert(std::size_t{rows_per_pattern_fixed} * max_file_channels <= cells_per_block);
static_assert(max_module_bytes == order_table_offset + 128 + 4 +
                                      256ull * rows_per_pattern_fixed * max_file_channels * file_cell_bytes +
                                      file_samples * 65'535ull * 2);

// The reads the loader makes, whatever holds the module. Every read must deliver all it asks
// for and every seek must land; anything else means the module is shorter than its headers
// say. A seek past the end lands, as in a file: the read after it fails.
template <typename Source>
class ModuleReader {
 public:
  explicit ModuleReader(Source& source) : source_(source) {}
  void seek(std::uint64_t offset) {
    if (!source_.seek(offset)) throw ReadError();
  }
  void read(void* bytes, std::size_t count) {
    if (source_.read(bytes, count) != count) throw ReadError();
  }
  std::uint16_t read_word() {
    std::array<std::uint8_t, 2> b{};
    read(b.data(), b.size());
    return static_cast<std::uint16_t>((b[0] << 8) | b[1]);
  }
  void skip(std::size_t count) {
    std::array<std::uint8_t, 22> scratch{};  // the longest field that is read and dropped
    read(scratch.data(), count);
  }

 private:
  Source& source_;
};

class MemorySource {
 public:
  explicit MemorySource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  bool seek(std::uint64_t offset) {
    position_ = offset;
    return true;
  }
  std::size_t read(void* to, std::size_t count) {
    if (position_ >= bytes_.size()) return 0;
    const std::size_t available = std::min<std::size_t>(count, bytes_.size() - static_cast<std::size_t>(position_));
    std::memcpy(to, bytes_.data() + position_, available);
    position_ += available;
    return available;
  }

 private:
  std::span<const std::uint8_t> bytes_;
  std::uint64_t position_ = 0;
};

// The file is closed on every way out.
class FileSource {
 public:
  FileSource(platform::SystemServices& system, platform::File file) : system_(system), file_(file) {}
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;
  ~FileSource() { system_.close_file(file_); }
  bool seek(std::uint64_t offset) { return system_.seek_file(file_, offset); }
  std::size_t read(void* to, std::size_t count) { return system_.read_file(file_, to, count); }

 private:
  platform::SystemServices& system_;
  platform::File file_;
};

template <typename Source>
LoadStatus read_module(Song& song, ModuleReader<Source>& file) {
  std::array<char, 4> signature{};
  file.seek(signature_offset);
  file.read(signature.data(), signature.size());
  int channels = 0;
  if (std::memcmp(signature.data(), "M.K.", 4) == 0) {
    channels = 4;
  } else if (std::memcmp(signature.data(), "8CHN", 4) == 0) {
    channels = 8;
  } else {
    return LoadStatus::bad_signature;
  }

  song.set_layout(file_samples, static_cast<std::uint8_t>(channels));
  for (int s = 1; s <= file_samples; ++s) song.slot(s).present = 0;

  file.seek(sample_headers_offset);
  for (int s = 1; s <= file_samples; ++s) {
    file.skip(22);  // name
    const std::uint16_t length = file.read_word();
    file.skip(1);  // finetune
    file.skip(1);  // volume
    const std::uint16_t repeat_start = file.read_word();
    const std::uint16_t repeat_length = file.read_word();
    SampleSlot& slot = song.slot(s);
    slot.loop_start = std::int32_t{repeat_start} * 2;
    slot.loop_length = std::int32_t{repeat_length} * 2;
    slot.length = std::int32_t{length} * 2;
  }

  std::uint8_t song_length = 0;
  OrderTable order{};
  file.seek(song_length_offset);
  file.read(&song_length, 1);
  file.seek(order_table_offset);
  file.read(order.data(), order.size());
  file.read(signature.data(), signature.size());
  song.set_order(song_length, order);

  // Patterns beyond the store are still read, so that the samples are found where they are,
  // but they are not kept.
  std::array<std::uint8_t, pattern_buffer_bytes> buffer{};
  const std::size_t pattern_bytes =
      std::size_t{rows_per_pattern_fixed} * static_cast<std::size_t>(channels) * file_cell_bytes;
  for (int k = 0; k <= song.highest_pattern(); ++k) {
    file.read(buffer.data(), pattern_bytes);
    if (k >= pattern_blocks) continue;
    for (int c = 1; c <= channels; ++c) {
      for (int r = 1; r <= rows_per_pattern_fixed; ++r) {
        song.store_cell(k + 1, c, r, decode_file_cell(buffer.data(), channels, c, r));
      }
    }
  }

  for (int s = 1; s <= file_samples; ++s) {
    SampleSlot& slot = song.slot(s);
    if (slot.length <= 0) continue;
    file.read(slot.data, static_cast<std::size_t>(slot.length));
    // The mixer's vector loops load a little past the last value they play: those bytes
    // are set too, as the store is not cleared.
    std::fill_n(slot.data + slot.length, std::min(vector_read_ahead, sample_capacity - slot.length),
                std::int8_t{0});
    slot.present = 1;
  }

  return LoadStatus::loaded;
}

}  // namespace

// A file cell is 4 bytes: the sample number's high nibble shares byte 0 with the top of the
// 12-bit period, its low nibble shares byte 2 with the effect number.
PatternCell decode_file_cell(const std::uint8_t* buffer, int row_length, int channel, int row) {
  const std::uint8_t* b = buffer + 4 * ((row - 1) * row_length + (channel - 1));
  PatternCell cell;
  cell.sample = static_cast<std::uint8_t>((b[0] & 0xF0) | (b[2] >> 4));
  cell.period = static_cast<std::uint16_t>((b[0] & 0x0F) * 256 + b[1]);
  cell.effect = static_cast<std::uint8_t>(b[2] & 0x0F);
  cell.parameter = b[3];
  return cell;
}

LoadStatus load_module(Song& song, std::span<const std::uint8_t> bytes) {
  MemorySource source(bytes);
  ModuleReader reader(source);
  return read_module(song, reader);
}

LoadStatus load_module(Song& song, platform::SystemServices& system, const std::string& path) {
  platform::File handle = platform::File::none;
  if (!system.open_file(path, handle)) return LoadStatus::not_opened;
  FileSource source(system, handle);
  ModuleReader reader(source);
  return read_module(song, reader);
}

}  // namespace music
