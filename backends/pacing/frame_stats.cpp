#include "backends/pacing/frame_stats.h"

#include "backends/pacing/sound_watch.h"

#include <algorithm>
#include <cstdio>
#include <iomanip>
#include <ostream>
#include <string>
#include <thread>

namespace backends::pacing {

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
  const auto bucket = std::clamp<long long>(micros, 0, histogram_micros - 1);
  ++micros_[static_cast<std::size_t>(bucket)];
}

Clock::duration Durations::median() const {
  if (count_ == 0) return {};
  // The middle one of an odd count, the first of the middle two otherwise.
  const std::uint64_t rank = (count_ + 1) / 2;
  std::uint64_t seen = 0;
  for (std::size_t micros = 0; micros < micros_.size(); ++micros) {
    seen += micros_[micros];
    if (seen >= rank) return std::chrono::microseconds(micros);
  }
  return std::chrono::microseconds(histogram_micros - 1);
}

void FrameStats::drawn(Clock::time_point at, const Clock::duration* drawing) {
  if (drawn_++ == 0) first_ = last_ = at;
  if (drawing != nullptr) drawing_.add(*drawing);
}

void FrameStats::shown(Clock::duration late, Clock::duration showing, Clock::time_point returned) {
  if (late > late_after) ++late_frames_;
  worst_late_ = std::max(worst_late_, late);
  showing_.add(showing);
  last_ = returned;
}

void write_report(std::ostream& out, const TimingReport& report) {
  const FrameStats& frames = report.frames;
  auto row = [&](const std::string& label) -> std::ostream& {
    return out << "  " << std::left << std::setw(22) << label << std::right;
  };
  auto seconds = [](double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f s", value);
    return std::string(text);
  };
  out << "timing report\n";
  if (!report.screen.empty()) row("screen") << report.screen << "\n";
  row("frames drawn") << frames.frames_drawn() << "\n";
  row("frames shown") << frames.frames_shown() << "\n";
  row("frames skipped") << frames.frames_skipped() << "\n";
  row("frames late (> 2 ms)") << frames.late_frames() << ", worst by "
                               << milliseconds(frames.worst_lateness()) << "\n";
  const double due = static_cast<double>(frames.frames_drawn()) / std::max(report.refresh_hz, 1);
  row("show's length") << seconds(std::chrono::duration<double>(frames.length()).count())
                       << " for " << seconds(due) << " of frames at " << report.refresh_hz
                       << " Hz\n";
  row("sound underruns") << report.underruns << "\n";
  const SoundLoss& lost = report.sound_lost;
  if (lost.lost) {
    row("sound lost") << seconds(std::chrono::duration<double>(lost.unplayed).count())
                      << " not played: the device stopped at " << minutes_and_seconds(lost.at)
                      << "\n";
  } else {
    row("sound lost") << "none\n";
  }
  auto durations = [&](const char* label, const Durations& times) {
    row(label) << "median " << milliseconds(times.median()) << ", worst "
               << milliseconds(times.worst()) << "\n";
  };
  durations("drawing a frame", frames.drawing());
  durations("showing a frame", frames.showing());
}

}  // namespace backends::pacing
