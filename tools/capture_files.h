#pragma once
// The files intro-capture writes: frames as PNG, sound as WAV.
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "backends/memory/frame_view.h"

namespace capture {

class PendingOutputs;

// A file that takes its name only once it is complete. It is written under a new name
// beside path, created exclusively (so nothing that stands there, a link included, is
// followed or written through) and short enough to fit wherever path's name does, and
// keep() hands it to the outputs that take their names together. Until then, and after any
// failure, path stays as it was: the temporary file is removed unless kept.
class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile() { discard(); }
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  bool create(const std::string& path, std::string& error);
  std::FILE* stream() const { return stream_; }
  // Flushes and closes the file and hands it, still under its temporary name, to outputs;
  // false with a reason when either fails.
  bool keep(PendingOutputs& outputs, std::string& error);
  void discard();

 private:
  bool finish_writing(std::string& error);

  std::string path_;
  std::string temporary_;
  std::FILE* stream_ = nullptr;
};

// Complete files under their temporary names, which take their own names all together at the
// end of a run, so that a failed or interrupted run replaces none of the older files, rather
// than some. Those not put in place are removed.
class PendingOutputs {
 public:
  PendingOutputs() = default;
  ~PendingOutputs() { discard(); }
  PendingOutputs(const PendingOutputs&) = delete;
  PendingOutputs& operator=(const PendingOutputs&) = delete;

  void add(std::string temporary, std::string path);
  // Renames every file into place, in the order they came; false with a reason at the first
  // that fails, the others then removed.
  bool put_in_place(std::string& error);
  void discard();

 private:
  std::vector<std::pair<std::string, std::string>> files_;  // temporary name, name
};

// 16-bit frames as 24-bit RGB (RGB565 widened by bit replication); 8-bit frames as an
// indexed PNG carrying the palette, so that the indices survive. Scratch is reused.
// Both write into outputs, where the file waits for its name.
bool write_png(const std::string& path, const backends::memory::FrameView& frame,
               std::vector<std::uint8_t>& scratch, PendingOutputs& outputs, std::string& error);

// Unsigned 8-bit mono PCM at the given rate.
bool write_wav(const std::string& path, std::span<const std::uint8_t> samples,
               std::uint32_t rate, PendingOutputs& outputs, std::string& error);

// Makes an output folder and its parents; false with a one-line reason when it cannot.
bool make_directory(const std::string& path, std::string& error);

// Whether a file can be written at path, checked before a run so that it does not fail at
// the end: its folder exists and takes files, its name and its temporary name fit there, and
// nothing but a writable regular file is in the way (a folder, a link, a device or a FIFO
// there is refused and kept, never replaced nor written through), which this user may
// replace (in a sticky folder, such as /tmp, only its owner may).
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
