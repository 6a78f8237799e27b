/*
 * Ties the emulated clock, screen, files and sound together for the page. Each presented frame
 * first advances the clock, then the sound when audio is virtual, and is then converted to RGBA
 * and, if asked, digested.
 */
#include "backends/web/web_platform.h"

#include "platform/resources.h"

namespace backends::web {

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

// The screen is built with the rasteriser, so rasteriser_ must stay declared before screen_.
WebPlatform::WebPlatform(const Options& options)
    : options_(options),
      screen_(rasteriser_),
      files_(options.module.empty() ? resources::embedded_module() : options.module),
      sound_(options.virtual_audio) {
  if (options.digests) digests_.resize(digest_frames);
  screen_.set_present_sink(this);
  files_.set_time_of_day(options.time_of_day);
}

std::uint32_t WebPlatform::digest(std::uint64_t frame) const {
  return frame >= 1 && frame <= digests_.size() ? digests_[frame - 1] : 0;
}

bool WebPlatform::escape_at(std::uint64_t frame) {
  clock_.post_at_frame(frame, platform::WindowEvent::escape);
  return true;
}

void WebPlatform::present(const memory::FrameView& frame) {
  clock_.tick();
  if (options_.virtual_audio) sound_.play_until(clock_.sample());
  // The sink of our own memory screen alone, which presents only its whole, opened frame.
  memory::convert_frame<memory::rgba_bytes>(frame, rgba_.data(), platform::screen_width * 4);
  // Read after the tick, so the first frame is number 1 and fills slot 0. With digests off the
  // vector is empty and nothing is hashed.
  const std::uint64_t frames = clock_.frames();
  if (frames <= digests_.size()) digests_[frames - 1] = rgb_digest(rgba_);
}

}  // namespace backends::web
