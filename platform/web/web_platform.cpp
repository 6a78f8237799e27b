/*
 * Connects the show to a web page: each presented frame is counted, converted to RGBA and, for the
 * first digest_frames of them, hashed. The frame count drives the rest, since pump compares it
 * with the scheduled Escape presses and present can derive the audio clock from it. A pump
 * therefore belongs before the pass that draws the frame.
 */
#include "platform/web/web_platform.h"

#include "platform/resources.h"

namespace platform::web {

void to_rgba(const memory::FrameView& frame, Rgba& out) {
  const int width = frame.width < screen_width ? frame.width : screen_width;
  const int height = frame.height < screen_height ? frame.height : screen_height;
  out.fill(0);
  for (std::size_t i = 3; i < out.size(); i += 4) out[i] = 255;
  if (frame.pixels == nullptr) return;
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* row = frame.pixels + static_cast<std::ptrdiff_t>(y) * frame.pitch;
    std::uint8_t* to = out.data() + static_cast<std::size_t>(y) * screen_width * 4;
    if (frame.bits_per_pixel == 16) {
      for (int x = 0; x < width; ++x, to += 4) {
        // Byte by byte: rows need not be 2-byte aligned.
        const unsigned pixel = row[2 * x] | (unsigned{row[2 * x + 1]} << 8);
        const unsigned r = pixel >> 11, g = (pixel >> 5) & 0x3Fu, b = pixel & 0x1Fu;
        // Copies the top bits into the empty low ones so that full scale stays full: 31 becomes
        // 248 | 7 = 255, while 0 stays 0.
        to[0] = static_cast<std::uint8_t>(r << 3 | r >> 2);
        to[1] = static_cast<std::uint8_t>(g << 2 | g >> 4);
        to[2] = static_cast<std::uint8_t>(b << 3 | b >> 2);
      }
    } else if (frame.bits_per_pixel == 8 && frame.palette != nullptr) {
      for (int x = 0; x < width; ++x, to += 4) {
        const PaletteEntry& entry = (*frame.palette)[row[x]];
        to[0] = entry.red;
        to[1] = entry.green;
        to[2] = entry.blue;
      }
    }
  }
}

// 32-bit FNV-1a over red, green and blue; alpha is skipped.
std::uint32_t rgb_digest(const Rgba& pixels) {
  std::uint32_t hash = 2166136261u;
  for (std::size_t i = 0; i < pixels.size(); i += 4) {
    for (std::size_t c = 0; c < 3; ++c) {
      hash ^= pixels[i + c];
      hash *= 16777619u;
    }
  }
  return hash;
}

WebPlatform::WebPlatform(const Options& options)
    : options_(options),
      display_(rasteriser_, no_hooks(), 0),
      files_(options.module.empty() ? resources::embedded_module() : options.module) {
  display_.set_present_sink(this);
  files_.set_time_of_day(options.time_of_day);
}

std::uint32_t WebPlatform::digest(std::uint64_t frame) const {
  return frame >= 1 && frame <= digest_frames ? digests_[frame - 1] : 0;
}

bool WebPlatform::escape_at(std::uint64_t frame) {
  // Slots are not reused after delivery, so the capacity limits all calls together.
  if (escape_count_ == escapes_.size()) return false;
  escapes_[escape_count_++] = frame;
  return true;
}

void WebPlatform::pump() {
  // The pass about to run draws frame frames_ + 1 first.
  for (std::size_t i = 0; i < escape_count_; ++i) {
    // An entry is cleared to 0 only once the post succeeds, so a refused key is tried again at the
    // next pump.
    if (escapes_[i] != 0 && escapes_[i] <= frames_ + 1 && windowing_.post(wm_keydown, vk_escape))
      escapes_[i] = 0;
  }
}

void WebPlatform::present(const memory::FrameView& frame) {
  ++frames_;
  if (options_.virtual_audio) {
    // Derived from the total frame count so that rounding does not add up: at 60 Hz, frames 1 and
    // 2 would give 367 and 735 samples.
    const std::uint64_t now = frames_ * sample_rate / refresh_hz;
    if (now > wave_.samples_played()) wave_.play(nullptr, now - wave_.samples_played());
  }
  to_rgba(frame, rgba_);
  if (frames_ <= digest_frames) digests_[frames_ - 1] = rgb_digest(rgba_);
}

}  // namespace platform::web
