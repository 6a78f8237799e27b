/*
 * Emulates a single output device whose clock advances only when play is called. Headers go from
 * write into the queue, play consumes them in order, and notify hands each finished one back
 * through the callback given to open. The queue must be played out or reset before close succeeds.
 */
#include "platform/web/web_wave_out.h"

#include <cstring>

namespace platform::web {

Result WebWaveOut::query_format(std::uint32_t device, const WaveFormat& format) {
  const bool supported = device == 0 && format.format_tag == wave_format_pcm &&
                         format.channels == 1 && format.samples_per_second == sample_rate &&
                         format.bits_per_sample == 8 && format.block_align == 1;
  return supported ? ok : failed;
}

Result WebWaveOut::open(std::uint32_t device, const WaveFormat& format, WaveCallback callback,
                        std::uintptr_t instance, WaveOut& handle) {
  if (open_ || query_format(device, format) != ok) return failed;
  callback_ = callback;
  instance_ = instance;
  open_ = true;
  handle = handle_value;
  // The state is complete before the notice goes out, so the callback can already write to the
  // device.
  notify(wom_open, nullptr);
  return ok;
}

Result WebWaveOut::prepare_header(WaveOut handle, WaveHeader& header) {
  if (handle != handle_value || !open_) return failed;
  return memory::WaveQueue::prepare(header);
}

// Works on a closed device too, unlike prepare_header.
Result WebWaveOut::unprepare_header(WaveOut handle, WaveHeader& header) {
  if (handle != handle_value) return failed;
  return memory::WaveQueue::unprepare(header);
}

Result WebWaveOut::write(WaveOut handle, WaveHeader& header) {
  if (handle != handle_value || !open_) return failed;
  return queue_.write(header);
}

void WebWaveOut::play(std::uint8_t* out, std::size_t count) {
  while (count > 0) {
    // Checked on each pass, because the callback below may have queued more buffers or closed the
    // device.
    if (!open_ || queue_.empty()) {
      if (out != nullptr) std::memset(out, 128, count);
      clock_ += count;
      return;
    }
    WaveHeader* done = nullptr;
    const std::size_t take = queue_.play(out, count, done);
    if (out != nullptr) out += take;
    clock_ += take;
    count -= take;
    // The clock already includes the finished buffer's last samples when the callback runs.
    if (done != nullptr) {
      ++buffers_done_;
      notify(wom_done, done);
    }
  }
}

Result WebWaveOut::reset(WaveOut handle) {
  if (handle != handle_value || !open_) return failed;
  // Every queued buffer comes back unplayed.
  while (WaveHeader* header = queue_.pop()) notify(wom_done, header);
  return ok;
}

Result WebWaveOut::close(WaveOut handle) {
  if (handle != handle_value || !open_ || !queue_.empty()) return failed;  // still playing
  // Sent while callback_ is still set; clearing it first would lose the notice.
  notify(wom_close, nullptr);
  open_ = false;
  callback_ = nullptr;
  return ok;
}

void WebWaveOut::notify(std::uint32_t message, WaveHeader* header) {
  if (callback_ != nullptr) callback_(handle_value, message, instance_, header);
}

}  // namespace platform::web
