#pragma once
// The files intro-capture writes: frames as PNG, sound as WAV.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/memory/memory_display.h"

namespace capture {

// 16-bit frames as 24-bit RGB (RGB565 widened by bit replication); 8-bit frames as an
// indexed PNG carrying the palette, so that the indices survive. Scratch is reused.
bool write_png(const std::string& path, const platform::memory::FrameView& frame,
               std::vector<std::uint8_t>& scratch, std::string& error);

// Unsigned 8-bit mono PCM at the given rate.
bool write_wav(const std::string& path, std::span<const std::uint8_t> samples,
               std::uint32_t rate, std::string& error);

// Makes an output folder and its parents; false with a one-line reason when it cannot.
bool make_directory(const std::string& path, std::string& error);

// Whether a file can be written at path, checked before a run so that it does not fail at
// the end: its folder exists and takes files, and nothing but a writable file is in the way.
bool check_output_file(const std::string& path, std::string& error);

// Reads a regular file of at most limit bytes. Anything else (a folder, a device, a FIFO,
// which is opened without waiting for a writer) is refused before a byte is read.
bool read_regular_file(const std::string& path, std::uint64_t limit, std::vector<std::uint8_t>& bytes,
                       std::string& error);

// The frame as tightly packed RGB, 3 bytes a pixel.
void frame_to_rgb(const platform::memory::FrameView& frame, std::uint8_t* rgb);

}  // namespace capture
