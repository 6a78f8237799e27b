/*
 * Gathers frame times and prints them as a table. FrameStats::frame files each time in a
 * Durations, whose histogram is sized once in the constructor, so adding a time costs the same
 * however many came before. The search through the buckets is left to median, which write_report
 * calls for both sets.
 */
#include "platform/sdl/sdl_timing.h"

#include <algorithm>
#include <cstdio>
#include <iomanip>
#include <ostream>
#include <string>
#include <thread>

namespace platform::sdl {

namespace {

// A frame takes a few milliseconds; a tenth of a second is far past any refresh.
constexpr std::size_t histogram_micros = 100'000;

std::string milliseconds(Clock::duration time) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f ms",
                std::chrono::duration<double, std::milli>(time).count());
  return text;
}

}  // namespace

void PaceClock::sleep_until(Clock::time_point when) { std::this_thread::sleep_until(when); }

Durations::Durations() : micros_(histogram_micros, 0) {}

void Durations::add(Clock::duration time) {
  ++count_;
  worst_ = std::max(worst_, time);
  const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(time).count();
  // Times past the last bucket are counted in it, but worst_ stays exact: 250 ms lands in bucket
  // 99,999 and still reads as 250 ms in worst.
  const auto bucket = std::clamp<long long>(micros, 0, histogram_micros - 1);
  ++micros_[static_cast<std::size_t>(bucket)];
}

Clock::duration Durations::median() const {
  if (count_ == 0) return {};
  // The middle one of an odd count, the first of the middle two otherwise.
  const std::uint64_t rank = (count_ + 1) / 2;
  // With 3, 5, 5 and 9 microseconds the rank is 2: seen is 1 after bucket 3 and 3 after bucket 5,
  // so the median is 5.
  std::uint64_t seen = 0;
  for (std::size_t micros = 0; micros < micros_.size(); ++micros) {
    seen += micros_[micros];
    if (seen >= rank) return std::chrono::microseconds(micros);
  }
  return std::chrono::microseconds(histogram_micros - 1);
}

void FrameStats::frame(Clock::duration late, const Clock::duration* drawing,
                       Clock::duration showing) {
  ++frames_;
  if (late > Clock::duration::zero()) {
    ++late_frames_;
    worst_late_ = std::max(worst_late_, late);
  }
  // A null drawing is skipped, so drawing_ can hold fewer times than showing_.
  if (drawing != nullptr) drawing_.add(*drawing);
  showing_.add(showing);
}

void write_report(std::ostream& out, const TimingReport& report) {
  const FrameStats& frames = report.frames;
  // setw lasts for one output only, but left stays set, so right is put back for what follows.
  auto row = [&](const std::string& label) -> std::ostream& {
    return out << "  " << std::left << std::setw(22) << label << std::right;
  };
  out << "timing report\n";
  row("frames shown") << frames.frames() << "\n";
  row("frames late (" + std::to_string(report.refresh_hz) + " Hz)") << frames.late_frames();
  if (frames.late_frames() > 0) out << ", worst by " << milliseconds(frames.worst_lateness());
  out << "\n";
  row("sound underruns") << report.underruns << "\n";
  auto durations = [&](const char* label, const Durations& times) {
    row(label) << "median " << milliseconds(times.median()) << ", worst "
               << milliseconds(times.worst()) << "\n";
  };
  durations("drawing a frame", frames.drawing());
  durations("showing a frame", frames.showing());
}

}  // namespace platform::sdl
