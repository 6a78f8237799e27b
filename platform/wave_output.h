#pragma once
// Family 4: the waveform audio output device.
#include <cstdint>

#include "platform/handles.h"

namespace platform {

inline constexpr std::uint32_t wom_open = 0x3BB;
inline constexpr std::uint32_t wom_close = 0x3BC;
inline constexpr std::uint32_t wom_done = 0x3BD;

struct WaveFormat {
  std::uint16_t format_tag = 0;
  std::uint16_t channels = 0;
  std::uint32_t samples_per_second = 0;
  std::uint32_t average_bytes_per_second = 0;
  std::uint16_t block_align = 0;
  std::uint16_t bits_per_sample = 0;
  std::uint16_t extra_size = 0;
};

inline constexpr std::uint16_t wave_format_pcm = 1;

// The one format the show plays, and so the only one the emulated devices take: unsigned
// 8-bit mono PCM at 22050 samples a second.
inline constexpr std::uint32_t show_sample_rate = 22050;
constexpr WaveFormat show_wave_format() {
  WaveFormat format;
  format.format_tag = wave_format_pcm;
  format.channels = 1;
  format.samples_per_second = show_sample_rate;
  format.average_bytes_per_second = show_sample_rate;
  format.block_align = 1;
  format.bits_per_sample = 8;
  return format;
}

struct WaveHeader {
  std::uint8_t* data = nullptr;
  std::uint32_t buffer_length = 0;
  std::uint32_t bytes_recorded = 0;
  std::uintptr_t user = 0;
  std::uint32_t flags = 0;
  std::uint32_t loops = 0;
  void* reserved = nullptr;  // the backend's own
};

inline constexpr std::uint32_t whdr_done = 0x01;
inline constexpr std::uint32_t whdr_prepared = 0x02;
inline constexpr std::uint32_t whdr_inqueue = 0x10;

// Called by the device, on a thread of its own choosing, once for every finished buffer
// (message wom_done) and for the opening and closing notices.
using WaveCallback = void (*)(WaveOut device, std::uint32_t message, std::uintptr_t instance,
                              WaveHeader* header);

class WaveOutput {
 public:
  virtual ~WaveOutput() = default;
  virtual std::uint32_t device_count() = 0;
  virtual Result query_format(std::uint32_t device, const WaveFormat& format) = 0;
  virtual Result open(std::uint32_t device, const WaveFormat& format, WaveCallback callback,
                      std::uintptr_t instance, WaveOut& handle) = 0;
  virtual Result prepare_header(WaveOut handle, WaveHeader& header) = 0;
  virtual Result unprepare_header(WaveOut handle, WaveHeader& header) = 0;
  virtual Result write(WaveOut handle, WaveHeader& header) = 0;
  // Stops at once and returns every queued buffer with its done notification.
  virtual Result reset(WaveOut handle) = 0;
  virtual Result close(WaveOut handle) = 0;
};

}  // namespace platform
