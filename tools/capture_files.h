#pragma once
// The files intro-capture writes: frames as PNG, sound as WAV.
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "backends/memory/frame_view.h"

namespace capture {

// A file that takes its name only once it is complete. It is written under a new name
// beside path, created exclusively (so nothing that stands there, a link included, is
// followed or written through) and short enough to fit wherever path's name does, and
// commit() renames it over path. Until then, and after
// any failure, path stays as it was: the temporary file is removed unless committed.
class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile() { discard(); }
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  bool create(const std::string& path, std::string& error);
  std::FILE* stream() const { return stream_; }
  // Flushes, closes and renames the file into place; false with a reason when any fails.
  bool commit(std::string& error);
  void discard();

 private:
  std::string path_;
  std::string temporary_;
  std::FILE* stream_ = nullptr;
};

// 16-bit frames as 24-bit RGB (RGB565 widened by bit replication); 8-bit frames as an
// indexed PNG carrying the palette, so that the indices survive. Scratch is reused.
bool write_png(const std::string& path, const backends::memory::FrameView& frame,
               std::vector<std::uint8_t>& scratch, std::string& error);

// Unsigned 8-bit mono PCM at the given rate.
bool write_wav(const std::string& path, std::span<const std::uint8_t> samples,
               std::uint32_t rate, std::string& error);

// Makes an output folder and its parents; false with a one-line reason when it cannot.
bool make_directory(const std::string& path, std::string& error);

// Whether a file can be written at path, checked before a run so that it does not fail at
// the end: its folder exists and takes files, its name fits there, and nothing but a
// writable regular file is in the way (a link, a device or a FIFO there is refused, not
// replaced), which this user may replace (in a sticky folder, such as /tmp, only its owner
// may).
bool check_output_file(const std::string& path, std::string& error);

// Whether two names lead to one file: once made absolute and rid of links, "." and "..",
// the deepest part of each that exists is the same file or folder (by device and inode, so
// hard links and bind mounts count) and the names below it, which do not exist yet, match.
bool same_path(const std::string& a, const std::string& b);
// Whether path is folder or lies inside it, compared as same_path compares.
bool within(const std::string& path, const std::string& folder);

// Reads a regular file of at most limit bytes. Anything else (a folder, a device, a FIFO,
// which is opened without waiting for a writer) is refused before a byte is read.
bool read_regular_file(const std::string& path, std::uint64_t limit, std::vector<std::uint8_t>& bytes,
                       std::string& error);

}  // namespace capture
