// Arbitrary bytes as a module. Besides memory safety (the sanitizers' business) it checks what
// the loader promises: a refused module changes nothing; a loaded one, and one refused as cut
// short, holds exactly what the file gave before it ended, and nothing it did not.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

#include "music/loadermod.h"
#include "music/song.h"

namespace {

struct Header {
  std::uint8_t number_of_samples, song_length, highest_pattern, channel_count;
  std::uint8_t present_flags;
};

Header header_of(const music::Song& song) {
  std::uint8_t present = 0;
  for (int n = 1; n <= 31; ++n) present = static_cast<std::uint8_t>(present | song.slot(n).present);
  return Header{song.number_of_samples(), song.song_length(), song.highest_pattern(),
                song.channel_count(), present};
}

bool same(const Header& a, const Header& b) {
  return a.number_of_samples == b.number_of_samples && a.song_length == b.song_length &&
         a.highest_pattern == b.highest_pattern && a.channel_count == b.channel_count &&
         a.present_flags == b.present_flags;
}

void check(bool condition) {
  if (!condition) std::abort();
}

std::int32_t word_at(std::span<const std::uint8_t> file, std::size_t at) {
  return (std::int32_t{file[at]} << 8) | file[at + 1];
}

// The song after a load that got past the signature, whether it ended or was cut short:
// every header value as the file gives it, the patterns read whole, and each sample marked
// present exactly when all its bytes were in the file, holding them. Slots 32 and up are
// not the module's and stay marked present.
void check_as_read(const music::Song& song, std::span<const std::uint8_t> file) {
  const int channels = std::memcmp(file.data() + 1080, "8CHN", 4) == 0 ? 8 : 4;
  check(song.channel_count() == channels);
  check(song.number_of_samples() == 31);
  check(song.song_length() == file[950]);
  check(std::equal(song.order_table().begin(), song.order_table().end(), file.begin() + 952));
  const int highest = *std::max_element(file.begin() + 952, file.begin() + 1080);
  check(song.highest_pattern() == highest);

  const std::size_t pattern_bytes = 64u * 4u * static_cast<std::size_t>(channels);
  for (int k = 0; k <= std::min(highest, music::pattern_blocks - 1); ++k) {
    const std::size_t start = 1084 + static_cast<std::size_t>(k) * pattern_bytes;
    if (start + pattern_bytes > file.size()) break;
    check(song.read_cell(k + 1, 1, 1) == music::decode_file_cell(file.data() + start, channels, 1, 1));
    check(song.read_cell(k + 1, channels, 64) ==
          music::decode_file_cell(file.data() + start, channels, channels, 64));
  }

  std::size_t at = 1084 + static_cast<std::size_t>(highest + 1) * pattern_bytes;
  for (int n = 1; n <= 31; ++n) {
    const music::SampleSlot& slot = song.slot(n);
    const std::size_t header = 20 + 30 * static_cast<std::size_t>(n - 1);
    check(slot.length == word_at(file, header + 22) * 2);
    check(slot.loop_start == word_at(file, header + 26) * 2);
    check(slot.loop_length == word_at(file, header + 28) * 2);
    const auto length = static_cast<std::size_t>(slot.length);
    const bool whole = length > 0 && at + length <= file.size();
    check(slot.present == (whole ? 1 : 0));
    if (whole) check(std::memcmp(slot.data, file.data() + at, length) == 0);
    at += length;
  }
  for (int n = 32; n <= music::sample_slots; ++n) check(song.slot(n).present == 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Made once: the sample capacity alone is 63 MB.
  static music::Song* song = new music::Song();
  const std::span<const std::uint8_t> file(data, size);

  // Values a previous input may have changed and a refused file must leave alone.
  song->set_layout(0, 4);
  song->set_order(0, music::OrderTable{});
  for (int n = 1; n <= music::sample_slots; ++n) song->slot(n).present = 1;

  const Header before = header_of(*song);
  music::LoadStatus status = music::LoadStatus::not_opened;
  try {
    status = music::load_module(*song, file);
  } catch (const music::ReadError&) {
    // Too short for the signature, nothing may have changed yet; past it, the song holds
    // what was read before the end.
    if (size < 1084) {
      check(same(before, header_of(*song)));
    } else {
      check_as_read(*song, file);
    }
    return 0;
  }
  switch (status) {
    case music::LoadStatus::loaded:
      check_as_read(*song, file);
      for (int n = 1; n <= 31; ++n) check(song->slot(n).present == (song->slot(n).length > 0 ? 1 : 0));
      break;
    case music::LoadStatus::bad_signature:
      check(same(before, header_of(*song)));
      break;
    case music::LoadStatus::not_opened:
      check(false);  // only a file can fail to open
      break;
  }
  return 0;
}
