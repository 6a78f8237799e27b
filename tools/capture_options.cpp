/*
 * Turns the command line of a capture into an Options record, then judges that record as a whole.
 * Each table entry ties an option to a lambda that reads its text into one field and reports
 * whether the text was accepted. The second step, check, belongs after all options are read,
 * because a conflict between two of them shows only then. It sees values, not words typed, so an
 * option given at its default value counts as absent.
 */
#include "tools/capture_options.h"

#include "tools/capture_video.h"

namespace capture {

namespace {

using command_line::read_frame_list;
using command_line::read_number;
using command_line::read_text;

// The usage text below is a literal that cannot follow the constant, so a changed default stops
// the build until both agree.
static_assert(platform::refresh_hz == 70, "--refresh's line in the usage names the default");

constexpr command_line::Option<Options> options[] = {
    {"--frames", "N", "stop after N presented frames (default: until the show ends)",
     [](Options& o, std::string_view v) { return read_number(v, o.frames, 1); }},
    {"--png-dir", "DIR", "write every presented frame as DIR/frame-NNNNNN.png",
     [](Options& o, std::string_view v) { return read_text(v, o.png_dir); }},
    {"--every", "K", "with --png-dir: only every K-th frame (1, 1+K, ...)",
     [](Options& o, std::string_view v) { return read_number(v, o.every, 1); }},
    {"--wav", "FILE", "write the played sound as 8-bit mono 22050 Hz WAV",
     [](Options& o, std::string_view v) { return read_text(v, o.wav); }},
    {"--video", "FILE", "write a video with sound, FILE.mp4 or .mkv (needs ffmpeg)",
     [](Options& o, std::string_view v) { return read_text(v, o.video); }},
    {"--escape-at", "F[,F..]", "press Escape so that frame F is the last of the old scene",
     [](Options& o, std::string_view v) { return read_frame_list(v, o.escape_at); }},
    {"--close-at", "F", "send the close command with the same timing",
     [](Options& o, std::string_view v) { return read_number(v, o.close_at, 1); }},
    {"--seed", "S", "the time of day that seeds the generator (default 0)",
     [](Options& o, std::string_view v) { return read_number(v, o.seed, 0); }},
    {"--module", "FILE", "play FILE instead of the built-in tune",
     [](Options& o, std::string_view v) { return read_text(v, o.module); }},
    {"--dump-tables", "DIR", "write the computed tables to DIR and exit",
     [](Options& o, std::string_view v) { return read_text(v, o.dump_tables); }},
    {"--refresh", "HZ", "virtual refresh rate (default 70)",
     [](Options& o, std::string_view v) { return read_number(v, o.refresh, 1, 1000); }},
};

}  // namespace

// The extern declaration in the header gives this constexpr object external linkage; without that
// include it would be local here and other users would not link.
constexpr command_line::Program<Options> program = {
    "intro-capture",
    "Runs the show without a screen or sound card and writes what it showed and played.\n",
    options,
    "",
};

bool check(const Options& options, std::string& error) {
  if (!options.dump_tables.empty()) {
    // Default values to compare the numbers with; strings and lists count as given when not empty.
    const Options unset;
    const struct {
      const char* name;
      bool given;
    } runs[] = {
        {"--frames", options.frames != unset.frames},
        {"--png-dir", !options.png_dir.empty()},
        {"--every", options.every != unset.every},
        {"--wav", !options.wav.empty()},
        {"--video", !options.video.empty()},
        {"--escape-at", !options.escape_at.empty()},
        {"--close-at", options.close_at != unset.close_at},
        {"--seed", options.seed != unset.seed},
        {"--module", !options.module.empty()},
        {"--refresh", options.refresh != unset.refresh},
    };
    // The first match in the order above is named: with both --seed 5 and --wav s.wav, the message
    // says --wav.
    for (const auto& run : runs) {
      if (!run.given) continue;
      error = std::string("--dump-tables writes only the tables and cannot be combined with ") +
              run.name;
      return false;
    }
  }
  if (options.every != 1 && options.png_dir.empty()) {
    error = "--every needs --png-dir, whose frames it picks";
    return false;
  }
  // video_container fills error itself when it returns null, so the result passes straight
  // through.
  return options.video.empty() || video_container(options.video, error) != nullptr;
}

}  // namespace capture
