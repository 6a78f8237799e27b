#pragma once
// A video of the captured frames and sound, made by the ffmpeg command: the pictures are
// encoded while the show runs, the sound is added when it ends. Its temporary files live in
// a private folder that is removed on every way out; the finished video waits beside the
// output, under a temporary name, for the run's outputs to take their names together, so a
// failure or an interrupt leaves the output as it was.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "backends/memory/frame_view.h"

namespace capture {

class PendingOutputs;

// The container for a video's name: "mp4" for .mp4, "matroska" for .mkv, in either case;
// nullptr, with why in error, for any other name. Both hold the same H.264 pictures and AAC
// sound.
const char* video_container(const std::string& path, std::string& error);

class VideoWriter {
 public:
  VideoWriter() = default;
  // Stops an encoder still running and removes the temporary files.
  ~VideoWriter();
  VideoWriter(const VideoWriter&) = delete;
  VideoWriter& operator=(const VideoWriter&) = delete;

  // Starts the encoder for the pictures at the given frames per second; false with a
  // reason when ffmpeg is missing or cannot be started.
  bool start(const std::string& path, int frame_rate, std::string& error);
  bool add_frame(const backends::memory::FrameView& frame, std::string& error);
  // Adds the sound (none when empty) and writes the file into outputs.
  bool finish(std::span<const std::uint8_t> sound, std::uint32_t rate, PendingOutputs& outputs,
              std::string& error);

 private:
  // Writes to the encoder until all is taken, an interrupt comes or the encoder is gone.
  bool send(const std::uint8_t* data, std::size_t size, std::string& error);
  // Copies the finished video in beside the output, where it waits for its name.
  bool copy_beside_output(const std::string& from, PendingOutputs& outputs, std::string& error);

  std::string path_;
  std::string container_;
  std::string folder_;  // the private temporary folder
  int pipe_ = -1;
  int pid_ = -1;
  std::vector<std::uint8_t> rgb_;
};

}  // namespace capture
