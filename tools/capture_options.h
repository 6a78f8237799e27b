#pragma once
// The command line of intro-capture.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/display_mode.h"
#include "tools/command_line.h"

namespace capture {

struct Options {
  std::uint64_t frames = 0;  // 0: until the show ends
  std::string png_dir;
  std::uint64_t every = 1;
  std::string wav;
  std::string video;
  std::vector<std::uint64_t> escape_at;
  std::uint64_t close_at = 0;  // 0: never
  std::uint64_t seed = 0;
  std::string module;
  std::string dump_tables;
  int refresh = platform::refresh_hz;
};

// Its options, their usage and what each sets.
extern const command_line::Program<Options> program;

// Whether options read one by one make a command line that can run: false, with why in
// error, for options that would be ignored (--dump-tables with anything of a run, --every
// without --png-dir) or a video name that is not one of the containers written.
bool check(const Options& options, std::string& error);

}  // namespace capture
