#include "music/audio_output.h"

namespace music {

namespace {
constexpr std::uint32_t first_device = 0;  // the first output device, not a mapper
}  // namespace

AudioOutput::~AudioOutput() {
  // The device holds pointers into the ring: never leave it running.
  if (device_open_ != 0) {
    stop_audio();
    close_audio();
  }
  // A device that refuses to close even now may still report or write a buffer. The ring is
  // left to it, a deliberate leak in this one case: what it calls finds valid memory and the
  // playing flag clear, and goes no further.
  if (device_open_ != 0) static_cast<void>(ring_.release());
}

bool AudioOutput::audio_device_present() { return wave_.device_count() > 0; }

OpenResult AudioOutput::open_audio() {
  format_ = platform::show_wave_format();
  if (wave_.query_format(first_device, format_) != platform::ok) return OpenResult::format_refused;
  platform::WaveOut handle = platform::WaveOut::none;
  if (wave_.open(first_device, format_, &AudioOutput::on_buffer_done,
                 reinterpret_cast<std::uintptr_t>(ring_.get()), handle) != platform::ok) {
    return OpenResult::device_not_opened;
  }
  device_ = handle;

  for (std::size_t i = 0; i < ring_->buffers.size(); ++i) {
    ring_->buffers[i].fill(128);
    platform::WaveHeader& h = ring_->headers[i];
    h = platform::WaveHeader{};
    h.data = ring_->buffers[i].data();
    h.buffer_length = buffer_samples;
    h.user = i + 1;
  }
  prepared_ = 0;
  for (platform::WaveHeader& h : ring_->headers) {
    if (wave_.prepare_header(device_, h) != platform::ok) break;
    ++prepared_;
  }
  for (int n = 1; n <= output_buffers; ++n) queue_buffer(n);
  device_open_ = 1;
  return OpenResult::opened;
}

bool AudioOutput::write_buffer(int number) {
  // A refused buffer is out of the rotation for good.
  return wave_.write(device_, ring_->headers[static_cast<std::size_t>(number - 1)]) == platform::ok;
}

void AudioOutput::queue_buffer(int number) {
  if (number < 1 || number > output_buffers) return;
  if (write_buffer(number)) ring_->playing.store(1, std::memory_order_release);
}

void AudioOutput::on_buffer_done(platform::WaveOut, std::uint32_t message, std::uintptr_t instance,
                                 platform::WaveHeader* header) {
  if (message != platform::wom_done || instance == 0) return;
  auto& ring = *reinterpret_cast<Ring*>(instance);
  if (ring.playing.load(std::memory_order_acquire) == 0) return;
  AudioOutput& self = *ring.output;
  if (header != nullptr && header->user >= 1 && header->user <= output_buffers) {
    const int n = static_cast<int>(header->user);
    self.mixer_.mix_buffer(ring.buffers[static_cast<std::size_t>(n - 1)]);
    // Requeued without raising the playing flag: a stop_audio that lands while this buffer
    // is being rendered must stay a stop.
    self.write_buffer(n);
  }
  self.updater_.sequencer_tick();
}

void AudioOutput::stop_audio() {
  // Cleared before the reset, so the buffers the reset returns are not queued again.
  ring_->playing.store(0, std::memory_order_seq_cst);
  if (device_open_ != 0) wave_.reset(device_);
}

std::uint8_t AudioOutput::close_audio() {
  if (device_open_ == 0) return 0;
  // Until the device has given every buffer back and is closed, it may still write them:
  // after a failed reset or close the device is kept, headers and all, for a later try (the
  // destructor makes one).
  if (wave_.reset(device_) != platform::ok) return 0;
  for (int i = 0; i < prepared_; ++i)
    wave_.unprepare_header(device_, ring_->headers[static_cast<std::size_t>(i)]);
  prepared_ = 0;
  if (wave_.close(device_) != platform::ok) return 0;
  device_ = platform::WaveOut::none;
  device_open_ = 0;
  return 0;
}

}  // namespace music
