/*
 * Turns the times of a show's frames into running counts and histograms, and those into a text
 * table. The first drawn() fixes where the show begins, and each shown() moves its end, so the
 * length comes from these two. Adding a duration costs one bucket increment; the searching and
 * formatting wait until timing_report() is called. That report only reads the statistics. Nothing
 * here locks, so calls on the same object must not overlap.
 */
#include "backends/pacing/frame_stats.h"

#include "backends/pacing/sound_watch.h"

#include <algorithm>
#include <string>
#include <thread>

namespace backends::pacing {

namespace {

// A frame takes a few milliseconds; a tenth of a second is far past any refresh.
constexpr std::size_t histogram_micros = 100'000;
// Where the report's values start.
constexpr std::size_t label_column = 24;

// A quotient with two decimals, rounded half up, as "%.2f" shows it, in whole numbers: the
// Windows program links no formatted printing (MinGW's own would add 30 KB to it).
std::string two_decimals(std::uint64_t numerator, std::uint64_t denominator) {
  // Doubling both sides lets half a hundredth be added without a fraction: 1,005,000 ns over
  // 1,000,000 gives 202,000,000 / 2,000,000 = 101, shown as "1.01". The denominator must not be
  // zero, and the product with 200 holds for about 2.9 years of nanoseconds.
  const std::uint64_t hundredths = (numerator * 200 + denominator) / (2 * denominator);
  const std::uint64_t cents = hundredths % 100;
  return std::to_string(hundredths / 100) + (cents < 10 ? ".0" : ".") + std::to_string(cents);
}

std::uint64_t nanoseconds(Clock::duration time) {
  const auto count = std::chrono::duration_cast<std::chrono::nanoseconds>(time).count();
  // A negative time becomes zero here, as the cast to unsigned would turn it into an enormous one.
  return count > 0 ? static_cast<std::uint64_t>(count) : 0;
}

std::string milliseconds(Clock::duration time) {
  return two_decimals(nanoseconds(time), 1'000'000) + " ms";
}

std::string seconds(Clock::duration time) {
  return two_decimals(nanoseconds(time), 1'000'000'000) + " s";
}

}  // namespace

void PaceClock::sleep_until(Clock::time_point when) { std::this_thread::sleep_until(when); }

Durations::Durations() : micros_(histogram_micros, 0) {}

void Durations::add(Clock::duration time) {
  ++count_;
  worst_ = std::max(worst_, time);
  const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(time).count();
  // Negative times land in bucket 0 and those of 100 ms or more in bucket 99,999, so the index
  // stays inside the vector. worst_ has already taken the time unclamped.
  const auto bucket = std::clamp<long long>(micros, 0, histogram_micros - 1);
  ++micros_[static_cast<std::size_t>(bucket)];
}

// Walks the buckets from the shortest time up until half the entries are passed: with four entries
// the rank is 2, so the second shortest answers. This can take 100,000 steps, so it belongs in the
// report, not in a frame.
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
  // Both ends start at the first frame, so the length is zero until a frame has been shown.
  if (drawn_++ == 0) first_ = last_ = at;
  if (drawing != nullptr) drawing_.add(*drawing);
}

void FrameStats::shown(Clock::duration late, Clock::duration showing, Clock::time_point returned) {
  if (late > late_after) ++late_frames_;
  // Lateness within the limit counts here too, so the report may say "0, worst by 1.50 ms".
  worst_late_ = std::max(worst_late_, late);
  showing_.add(showing);
  last_ = returned;
}

std::string timing_report(const TimingReport& report) {
  const FrameStats& frames = report.frames;
  std::string out = "timing report\n";
  // The label in a column of its own, the value after it.
  auto row = [&](const char* label, const std::string& value) {
    const std::string head = std::string("  ") + label;
    out += head;
    // The comparison guards the unsigned subtraction, which would wrap for a label wider than the
    // column.
    out.append(head.size() < label_column ? label_column - head.size() : 0, ' ');
    out += value;
    out += '\n';
  };
  if (!report.screen.empty()) row("screen", report.screen);
  row("frames drawn", std::to_string(frames.frames_drawn()));
  row("frames shown", std::to_string(frames.frames_shown()));
  row("frames skipped", std::to_string(frames.frames_skipped()));
  row("frames late (> 2 ms)", std::to_string(frames.late_frames()) + ", worst by " +
                                  milliseconds(frames.worst_lateness()));
  // At least 1, as it becomes a denominator below; the row still prints the rate as given.
  const auto refresh_hz = static_cast<std::uint64_t>(std::max(report.refresh_hz, 1));
  // 600 frames at 60 Hz make "10.00 s of frames"; a longer measured length means the show ran
  // slow.
  row("show's length", seconds(frames.length()) + " for " +
                           two_decimals(frames.frames_drawn(), refresh_hz) + " s of frames at " +
                           std::to_string(report.refresh_hz) + " Hz");
  row("sound underruns", std::to_string(report.underruns));
  const SoundLoss& lost = report.sound_lost;
  row("sound lost", lost.lost ? seconds(lost.unplayed) + " not played: the device stopped at " +
                                    minutes_and_seconds(lost.at)
                              : std::string("none"));
  if (report.sound_refused > 0)
    row("sound refused", std::to_string(report.sound_refused) +
                             " buffers, each out of the ring for good: a gap in every round");
  auto durations = [&](const char* label, const Durations& times) {
    row(label, "median " + milliseconds(times.median()) + ", worst " + milliseconds(times.worst()));
  };
  durations("drawing a frame", frames.drawing());
  durations("showing a frame", frames.showing());
  return out;
}

}  // namespace backends::pacing
