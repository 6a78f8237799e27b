#include "backends/web/web_platform.h"

#include "platform/resources.h"

namespace backends::web {

void to_rgba(const emulated::FrameView& frame, Rgba& out) {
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
        const Rgb888 colour =
            widen_rgb565(static_cast<std::uint16_t>(row[2 * x] | (unsigned{row[2 * x + 1]} << 8)));
        to[0] = colour.red;
        to[1] = colour.green;
        to[2] = colour.blue;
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
  clock_.post_at_frame(frame, wm_keydown, vk_escape);
  return true;
}

void WebPlatform::present(const emulated::FrameView& frame) {
  clock_.tick();
  if (options_.virtual_audio) wave_.play_until(clock_.sample());
  to_rgba(frame, rgba_);
  const std::uint64_t frames = clock_.frames();
  if (frames <= digest_frames) digests_[frames - 1] = rgb_digest(rgba_);
}

}  // namespace backends::web
