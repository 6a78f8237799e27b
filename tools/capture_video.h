#pragma once
// An MP4 of the captured frames and sound, made by the ffmpeg command.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/memory/memory_display.h"

namespace capture {

class VideoWriter {
 public:
  VideoWriter() = default;
  ~VideoWriter();
  VideoWriter(const VideoWriter&) = delete;
  VideoWriter& operator=(const VideoWriter&) = delete;

  // Starts the encoder for the pictures; false with a reason when ffmpeg is missing.
  bool start(const std::string& path, int frame_rate, std::string& error);
  bool add_frame(const platform::memory::FrameView& frame, std::string& error);
  // Adds the sound and writes the file.
  bool finish(std::span<const std::uint8_t> sound, std::uint32_t rate, std::string& error);

 private:
  bool wait_encoder(std::string& error);

  std::string path_;
  std::string pictures_path_;
  std::string sound_path_;
  int pipe_ = -1;
  int pid_ = -1;
  std::vector<std::uint8_t> rgb_;
};

}  // namespace capture
