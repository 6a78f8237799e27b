#include "tools/capture_options.h"

#include <cerrno>
#include <cstdlib>

namespace capture {

namespace {

bool parse_number(const std::string& text, std::uint64_t minimum, std::uint64_t& value) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return false;
  errno = 0;
  const unsigned long long parsed = std::strtoull(text.c_str(), nullptr, 10);
  if (errno == ERANGE || parsed < minimum) return false;
  value = parsed;
  return true;
}

}  // namespace

const char* usage() {
  static const std::string text =
      "usage: intro-capture [options]\n"
      "Runs the show without a screen or sound card and writes what it showed and played.\n"
      "  --frames N          stop after N presented frames (default: until the show ends)\n"
      "  --png-dir DIR       write every presented frame as DIR/frame-NNNNNN.png\n"
      "  --every K           with --png-dir: only every K-th frame (1, 1+K, ...)\n"
      "  --wav FILE          write the played sound as 8-bit mono 22050 Hz WAV\n"
      "  --video FILE        write an MP4 of pictures and sound (needs ffmpeg)\n"
      "  --escape-at F[,F..] press Escape so that frame F is the last of the old scene\n"
      "  --close-at F        send the close command with the same timing\n"
      "  --seed S            the time of day that seeds the generator (default 0)\n"
      "  --module FILE       play FILE instead of the built-in tune\n"
      "  --dump-tables DIR   write the computed tables to DIR and exit\n"
      "  --refresh HZ        virtual refresh rate (default " +
      std::to_string(platform::refresh_hz) +
      ")\n"
      "  --help, --version\n";
  return text.c_str();
}

std::optional<Options> parse_options(const std::vector<std::string>& arguments, std::string& error) {
  Options options;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& name = arguments[i];
    if (name == "--help") {
      options.help = true;
      continue;
    }
    if (name == "--version") {
      options.version = true;
      continue;
    }
    if (i + 1 >= arguments.size() || name.rfind("--", 0) != 0) {
      error = name.rfind("--", 0) == 0 ? "missing value for " + name : "unknown argument " + name;
      return std::nullopt;
    }
    const std::string& value = arguments[++i];
    std::uint64_t number = 0;
    auto bad_value = [&] {
      error = "bad value for " + name + ": " + value;
      return std::nullopt;
    };
    if (name == "--frames") {
      if (!parse_number(value, 1, options.frames)) return bad_value();
    } else if (name == "--every") {
      if (!parse_number(value, 1, options.every)) return bad_value();
    } else if (name == "--seed") {
      if (!parse_number(value, 0, options.seed)) return bad_value();
    } else if (name == "--close-at") {
      if (!parse_number(value, 1, options.close_at)) return bad_value();
    } else if (name == "--refresh") {
      if (!parse_number(value, 1, number) || number > 1000) return bad_value();
      options.refresh = static_cast<int>(number);
    } else if (name == "--escape-at") {
      std::size_t start = 0;
      for (;;) {
        const std::size_t comma = value.find(',', start);
        const std::string item = value.substr(start, comma == std::string::npos ? comma : comma - start);
        if (!parse_number(item, 1, number)) return bad_value();
        options.escape_at.push_back(number);
        if (comma == std::string::npos) break;
        start = comma + 1;
      }
    } else if (name == "--png-dir" || name == "--wav" || name == "--video" || name == "--module" ||
               name == "--dump-tables") {
      if (value.empty()) return bad_value();
      std::string& target = name == "--png-dir" ? options.png_dir
                            : name == "--wav"   ? options.wav
                            : name == "--video" ? options.video
                            : name == "--module" ? options.module
                                                 : options.dump_tables;
      target = value;
    } else {
      error = "unknown option " + name;
      return std::nullopt;
    }
  }
  return options;
}

}  // namespace capture
