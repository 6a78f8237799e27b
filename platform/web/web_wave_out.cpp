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
  notify(wom_open, nullptr);
  return ok;
}

Result WebWaveOut::prepare_header(WaveOut handle, WaveHeader& header) {
  if (handle != handle_value || !open_) return failed;
  header.flags |= whdr_prepared;
  return ok;
}

Result WebWaveOut::unprepare_header(WaveOut handle, WaveHeader& header) {
  if (handle != handle_value || (header.flags & whdr_inqueue) != 0) return failed;
  header.flags &= ~whdr_prepared;
  return ok;
}

Result WebWaveOut::write(WaveOut handle, WaveHeader& header) {
  if (handle != handle_value || !open_ || (header.flags & whdr_prepared) == 0 ||
      (header.flags & whdr_inqueue) != 0 || size_ == capacity || header.data == nullptr ||
      header.buffer_length == 0)  // an empty buffer would come back without the clock moving
    return failed;
  header.flags = (header.flags & ~whdr_done) | whdr_inqueue;
  queue_[(head_ + size_) % capacity] = &header;
  ++size_;
  return ok;
}

WaveHeader* WebWaveOut::pop() {
  WaveHeader* header = queue_[head_];
  head_ = (head_ + 1) % capacity;
  --size_;
  position_ = 0;
  header->flags = (header->flags & ~whdr_inqueue) | whdr_done;
  return header;
}

void WebWaveOut::play(std::uint8_t* out, std::size_t count) {
  while (count > 0) {
    if (!open_ || size_ == 0) {
      if (out != nullptr) std::memset(out, 128, count);
      clock_ += count;
      return;
    }
    WaveHeader& front = *queue_[head_];
    const std::size_t left = front.buffer_length - position_;
    const std::size_t take = left < count ? left : count;
    if (out != nullptr && take > 0) {
      std::memcpy(out, front.data + position_, take);
      out += take;
    }
    position_ += static_cast<std::uint32_t>(take);
    clock_ += take;
    count -= take;
    if (position_ == front.buffer_length) {
      WaveHeader* done = pop();
      ++buffers_done_;
      notify(wom_done, done);
    }
  }
}

Result WebWaveOut::reset(WaveOut handle) {
  if (handle != handle_value || !open_) return failed;
  // Every queued buffer comes back unplayed.
  while (size_ > 0) notify(wom_done, pop());
  return ok;
}

Result WebWaveOut::close(WaveOut handle) {
  if (handle != handle_value || !open_ || size_ != 0) return failed;  // still playing
  notify(wom_close, nullptr);
  open_ = false;
  callback_ = nullptr;
  return ok;
}

void WebWaveOut::notify(std::uint32_t message, WaveHeader* header) {
  if (callback_ != nullptr) callback_(handle_value, message, instance_, header);
}

}  // namespace platform::web
