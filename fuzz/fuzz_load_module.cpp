// Arbitrary bytes as a module. Besides memory safety (the sanitizers' business) it checks what
// the loader promises: a refused module changes nothing, and a loaded one is consistent with
// what the song can hold.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Made once: the sample capacity alone is 63 MB.
  static music::Song* song = new music::Song();

  // Values a previous input may have changed and a refused file must leave alone.
  song->set_layout(0, 4);
  song->set_order(0, music::OrderTable{});
  for (int n = 1; n <= music::sample_slots; ++n) song->slot(n).present = 1;

  const Header before = header_of(*song);
  music::LoadStatus status = music::LoadStatus::not_opened;
  try {
    status = music::load_module(*song, std::span<const std::uint8_t>(data, size));
  } catch (const music::ReadError&) {
    // Too short for the signature: nothing may have changed yet.
    if (size < 1084) check(same(before, header_of(*song)));
    return 0;
  }
  switch (status) {
    case music::LoadStatus::loaded: {
      check(song->channel_count() == 4 || song->channel_count() == 8);
      check(song->number_of_samples() == 31);
      check(song->highest_pattern() ==
            *std::max_element(song->order_table().begin(), song->order_table().end()));
      for (int n = 1; n <= 31; ++n) {
        const music::SampleSlot& slot = song->slot(n);
        check(slot.present == (slot.length > 0 ? 1 : 0));
        check(slot.length >= 0 && slot.length <= music::sample_capacity);
      }
      check(song->slot(32).present == 1);
      break;
    }
    case music::LoadStatus::bad_signature:
      check(same(before, header_of(*song)));
      break;
    case music::LoadStatus::not_opened:
      check(false);  // only a file can fail to open
      break;
  }
  return 0;
}
