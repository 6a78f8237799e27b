#include "music/audio_output.h"

namespace music {

AudioOutput::~AudioOutput() {
  // The device reads the ring's buffers: never leave it running.
  if (device_open_ != 0) {
    stop_audio();
    close_audio();
  }
  // A device that refuses to close even now may still read or report a buffer. The ring is
  // left to it, a deliberate leak in this one case: what it calls finds valid memory and the
  // playing flag clear, and goes no further.
  if (device_open_ != 0) static_cast<void>(ring_.release());
}

bool AudioOutput::audio_device_present() { return sound_.device_present(); }

OpenResult AudioOutput::open_audio() {
  if (!sound_.takes_show_format()) return OpenResult::format_refused;
  for (std::size_t i = 0; i < ring_->buffers.size(); ++i) {
    ring_->buffers[i].fill(128);
    ring_->views[i] = platform::SoundBuffer{ring_->buffers[i].data(), buffer_samples};
  }
  std::size_t ready = 0;
  if (!sound_.open(ring_->views, *ring_, ready)) return OpenResult::device_not_opened;
  // The buffers past the ready ones are refused below, and so out of the rotation.
  if (ready < ring_->views.size()) ring_->status.store(status_not_ready, std::memory_order_relaxed);
  for (int n = 1; n <= output_buffers; ++n) queue_buffer(n);
  device_open_ = 1;
  return OpenResult::opened;
}

bool AudioOutput::write_buffer(int number) {
  // A refused buffer is out of the rotation for good.
  if (sound_.queue(number)) return true;
  ring_->status.store(status_refused, std::memory_order_relaxed);
  return false;
}

void AudioOutput::queue_buffer(int number) {
  if (number < 1 || number > output_buffers) return;
  if (write_buffer(number)) ring_->playing.store(1, std::memory_order_release);
}

void AudioOutput::Ring::on_buffer_finished(int number) {
  if (playing.load(std::memory_order_acquire) == 0) return;
  AudioOutput& self = *output;
  if (number >= 1 && number <= output_buffers) {
    self.mixer_.mix_buffer(buffers[static_cast<std::size_t>(number - 1)]);
    // Requeued without raising the playing flag: a stop_audio that lands while this buffer
    // is being rendered must stay a stop.
    self.write_buffer(number);
  }
  self.updater_.sequencer_tick();
}

void AudioOutput::stop_audio() {
  // Cleared before the reset, so the buffers the reset returns are not queued again.
  ring_->playing.store(0, std::memory_order_seq_cst);
  if (device_open_ != 0) sound_.reset();
}

std::uint8_t AudioOutput::close_audio() {
  if (device_open_ == 0) return 0;
  // Until the device has given every buffer back and is closed, it may still read them:
  // after a failed reset or close the device is kept, ring and all, for a later try (the
  // destructor makes one).
  if (!sound_.reset()) return 0;
  if (!sound_.close()) return 0;
  device_open_ = 0;
  return 0;
}

}  // namespace music
