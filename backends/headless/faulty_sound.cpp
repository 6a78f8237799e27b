/*
 * Asks the hooks before each operation of a sound device and reports false on a refusal, without
 * reaching the device within. Reset and close can be refused too, in which case the device stays
 * as it was.
 */
#include "backends/headless/faulty_sound.h"

namespace backends::headless {

bool FaultySound::device_present() {
  return !hooks_.refuses(Call::sound_device_present, 0) && device_.device_present();
}

bool FaultySound::takes_show_format() {
  return !hooks_.refuses(Call::sound_takes_show_format, 0) && device_.takes_show_format();
}

bool FaultySound::open(std::span<const platform::SoundBuffer> ring,
                       platform::FinishedBuffers& finished, std::size_t& ready) {
  // The argument recorded is the number of buffers in the ring; a refusal leaves ready unchanged.
  return !hooks_.refuses(Call::sound_open, ring.size()) && device_.open(ring, finished, ready);
}

bool FaultySound::queue(int number) {
  return !hooks_.refuses(Call::sound_queue, static_cast<std::uint64_t>(number)) && device_.queue(number);
}

bool FaultySound::reset() { return !hooks_.refuses(Call::sound_reset, 0) && device_.reset(); }

bool FaultySound::close() { return !hooks_.refuses(Call::sound_close, 0) && device_.close(); }

}  // namespace backends::headless
