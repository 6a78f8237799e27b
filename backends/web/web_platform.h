#pragma once
// The platform in a web page: the memory screen, whose presented frames become RGBA for a
// canvas, the window's event queue the page posts Escape and a close into, the sound device
// whose buffers it hands to its audio thread, files in memory. The page owns the main loop and
// calls the show's loop one pass at a time.
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "backends/memory/memory_screen.h"
#include "backends/emulated/emulated_files.h"
#include "backends/emulated/emulated_windowing.h"
#include "backends/emulated/virtual_clock.h"
#include "backends/text/rasteriser.h"
#include "backends/web/web_sound.h"
#include "platform/display_mode.h"
#include "platform/platform.h"

namespace backends::web {

struct Options {
  std::uint64_t time_of_day = 0;
  // No sound: each presented frame moves the sound device's clock on by one refresh, so that a
  // run is the same, frame for frame, as the headless one.
  bool virtual_audio = false;
  // For the page's test: the digest of each of the first digest_frames frames is kept. A
  // visitor's page computes none.
  bool digests = false;
  std::span<const std::uint8_t> module{};  // empty: the embedded tune
};

// A frame as the canvas takes it: 8-bit R, G, B, A per pixel, rows of 320 pixels.
using Rgba = std::array<std::uint8_t, platform::screen_pixels * 4>;

// FNV-1a over the R, G, B bytes of every pixel.
std::uint32_t rgb_digest(const Rgba& pixels);

class WebPlatform final : public memory::PresentSink, public emulated::WindowSystem {
 public:
  // How many frames' digests are kept for read-back (when asked), from the first.
  static constexpr std::size_t digest_frames = 1024;

  explicit WebPlatform(const Options& options);
  WebPlatform(const WebPlatform&) = delete;
  WebPlatform& operator=(const WebPlatform&) = delete;

  platform::Platform platform() { return platform::Platform{windowing_, screen_, sound_, files_}; }

  emulated::EmulatedWindowing& windowing() { return windowing_; }
  // The page's audio thread plays it; each buffer it has played is reported between frames,
  // so the report never overlaps the show's own code.
  WebSound& sound() { return sound_; }

  // The last presented frame.
  const Rgba& rgba() const { return rgba_; }
  std::uint64_t frames_presented() const { return clock_.frames(); }
  // Digest of frame n (from 1); 0 for frames not kept, and for every frame unless asked.
  std::uint32_t digest(std::uint64_t frame) const;
  // Posts an Escape so that the pass drawing frame F takes it (frame F still shows
  // the old scene). Returns true: every one is kept.
  bool escape_at(std::uint64_t frame);

  void present(const memory::FrameView& frame) override;
  void pump() override { clock_.pump(); }

 private:
  Options options_;
  text::Rasteriser rasteriser_;
  emulated::EmulatedWindowing windowing_{this};
  memory::MemoryScreen screen_;
  emulated::EmulatedFiles files_;
  WebSound sound_;
  emulated::VirtualClock clock_{windowing_};
  Rgba rgba_{};
  std::vector<std::uint32_t> digests_;  // digest_frames of them when asked, else none
};

}  // namespace backends::web
