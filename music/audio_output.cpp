#include "music/audio_output.h"

namespace music {

namespace {
constexpr std::uint32_t first_device = 0;  // the first output device, not a mapper
}  // namespace

AudioOutput::~AudioOutput() {
  // The device holds pointers into this object's buffers: never leave it running.
  if (device_open_ != 0) {
    stop_audio();
    close_audio();
  }
}

bool AudioOutput::audio_device_present() { return wave_.device_count() > 0; }

OpenResult AudioOutput::open_audio() {
  format_ = platform::show_wave_format();
  if (wave_.query_format(first_device, format_) != platform::ok) return OpenResult::format_refused;
  platform::WaveOut handle = platform::WaveOut::none;
  if (wave_.open(first_device, format_, &AudioOutput::on_buffer_done,
                 reinterpret_cast<std::uintptr_t>(this), handle) != platform::ok) {
    return OpenResult::device_not_opened;
  }
  device_ = handle;

  for (std::size_t i = 0; i < buffers_.size(); ++i) {
    buffers_[i].fill(128);
    platform::WaveHeader& h = headers_[i];
    h = platform::WaveHeader{};
    h.data = buffers_[i].data();
    h.buffer_length = buffer_samples;
    h.user = i + 1;
  }
  prepared_ = 0;
  for (platform::WaveHeader& h : headers_) {
    if (wave_.prepare_header(device_, h) != platform::ok) {
      output_status_.store(OutputStatus::header_not_prepared, std::memory_order_relaxed);
      break;
    }
    ++prepared_;
  }
  for (int n = 1; n <= output_buffers; ++n) queue_buffer(n);
  device_open_ = 1;
  return OpenResult::opened;
}

bool AudioOutput::write_buffer(int number) {
  if (wave_.write(device_, headers_[static_cast<std::size_t>(number - 1)]) != platform::ok) {
    output_status_.store(OutputStatus::buffer_not_queued, std::memory_order_relaxed);  // out of the rotation for good
    return false;
  }
  return true;
}

void AudioOutput::queue_buffer(int number) {
  if (number < 1 || number > output_buffers) return;
  if (write_buffer(number)) playing_.store(1, std::memory_order_release);
}

void AudioOutput::on_buffer_done(platform::WaveOut, std::uint32_t message, std::uintptr_t instance,
                                 platform::WaveHeader* header) {
  if (message != platform::wom_done || instance == 0) return;
  auto& self = *reinterpret_cast<AudioOutput*>(instance);
  if (self.playing_.load(std::memory_order_acquire) == 0) return;
  if (header != nullptr && header->user >= 1 && header->user <= output_buffers) {
    const int n = static_cast<int>(header->user);
    self.mixer_.mix_buffer(self.buffers_[static_cast<std::size_t>(n - 1)]);
    // Requeued without raising the playing flag: a stop_audio that lands while this buffer
    // is being rendered must stay a stop.
    self.write_buffer(n);
  }
  self.updater_.sequencer_tick();
}

void AudioOutput::stop_audio() {
  // Cleared before the reset, so the buffers the reset returns are not queued again.
  playing_.store(0, std::memory_order_seq_cst);
  if (device_open_ != 0) wave_.reset(device_);
}

std::uint8_t AudioOutput::close_audio() {
  if (device_open_ == 0) return 0;
  // Until the device has given every buffer back and is closed, it may still write them:
  // after a failed reset or close the device is kept, headers and all, for a later try (the
  // destructor makes one).
  if (wave_.reset(device_) != platform::ok) return 0;
  for (int i = 0; i < prepared_; ++i) wave_.unprepare_header(device_, headers_[static_cast<std::size_t>(i)]);
  prepared_ = 0;
  if (wave_.close(device_) != platform::ok) return 0;
  device_ = platform::WaveOut::none;
  device_open_ = 0;
  return 0;
}

}  // namespace music
