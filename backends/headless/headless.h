#pragma once
// The headless backend: the whole platform in memory, with a frame clock that each presented
// frame moves on by one refresh, a virtual sound device that plays queued buffers against that
// clock, fault injection on every operation, a record of the calls made, and read-back of
// the presented frames and the played stream. Same inputs, same outputs, byte for byte.
// The screen and the files are handed to the show inside FaultyScreen and FaultyFiles.
#include <array>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <thread>
#include <utility>
#include <vector>

#include "backends/headless/calls.h"
#include "backends/emulated/emulated_files.h"
#include "backends/emulated/emulated_windowing.h"
#include "backends/emulated/virtual_clock.h"
#include "backends/headless/faulty_files.h"
#include "backends/headless/faulty_screen.h"
#include "backends/headless/faulty_sound.h"
#include "backends/headless/faulty_windowing.h"
#include "backends/memory/memory_screen.h"
#include "backends/sound/queued_sound.h"
#include "backends/text/rasteriser.h"
#include "platform/display_mode.h"
#include "platform/platform.h"

namespace backends::headless {

inline constexpr std::uint32_t sample_rate = platform::show_sample_rate;

// Which calls fail, and what was called.
class FaultsAndCalls final : public CallHooks {
 public:
  // Make a call fail always (nth = 0) or only on its nth call from now on, counting from 1.
  void fail(Call call, int nth = 0);
  void clear_faults();
  void record_calls(bool on) { recording_ = on; }
  const std::vector<std::pair<Call, std::uint64_t>>& calls() const { return calls_; }
  // The recorded calls of the given kinds, in order.
  std::vector<Call> calls_of(std::initializer_list<Call> kinds) const;
  int count(Call call) const { return counts_[static_cast<std::size_t>(call)]; }

  bool fails(Call call) override;
  void record(Call call, std::uint64_t argument) override;

 private:
  static constexpr int never = -1;
  static constexpr int always = 0;
  std::array<int, static_cast<std::size_t>(Call::count_)> fail_at_ = filled(never);
  std::array<int, static_cast<std::size_t>(Call::count_)> counts_ = filled(0);
  std::array<int, static_cast<std::size_t>(Call::count_)> asked_ = filled(0);
  bool recording_ = false;
  std::vector<std::pair<Call, std::uint64_t>> calls_;
  std::mutex mutex_;  // the sound thread records too

  static constexpr std::array<int, static_cast<std::size_t>(Call::count_)> filled(int value) {
    std::array<int, static_cast<std::size_t>(Call::count_)> a{};
    for (auto& x : a) x = value;
    return a;
  }
};

// The virtual sound device, played by the frame clock: when a presented frame moves the clock
// past the end of a buffer, that buffer's bytes join the played stream and it is reported, in
// order, before presenting returns (or on a thread of its own).
class HeadlessSound final : public sound::QueuedSound {
 public:
  explicit HeadlessSound(bool device_present)
      : QueuedSound(QueuedAtClose::refuse), present_(device_present) {}
  ~HeadlessSound() override;

  // Deliver the reports on a thread of their own instead of inside advance_to.
  void use_thread();
  // The clock is now at the given sample; every buffer that has finished by then is
  // appended to the played stream and reported, in order, the clock passing the end of each
  // in turn, so that buffers queued from the reports play on without a gap.
  void advance_to(std::uint64_t sample);
  // Waits until the reporting thread has caught up with the clock.
  void settle();

  // Every buffer played to its end, in order.
  const std::vector<std::uint8_t>& played() const { return played_; }

 private:
  bool has_device() override { return present_; }
  void finished(const platform::SoundBuffer& buffer) override;
  void thread_main();

  const bool present_;
  std::vector<std::uint8_t> played_;

  // Threaded delivery.
  std::mutex thread_mutex_;
  std::thread thread_;
  std::condition_variable wake_;
  std::uint64_t target_ = 0;
  std::uint64_t delivered_to_ = 0;
  bool stopping_ = false;
  std::condition_variable caught_up_;
};

struct Options {
  int refresh_hz = platform::refresh_hz;
  bool audio_device = true;
  bool audio_thread = false;
  std::uint64_t time_of_day = 0;
  // The embedded module; empty means the program's own tune.
  std::span<const std::uint8_t> module{};
  int row_padding = 0;  // bytes after each row of the screen
};

class Headless final : public memory::PresentSink, public emulated::WindowSystem {
 public:
  explicit Headless(const Options& options = Options{});
  Headless(const Headless&) = delete;
  Headless& operator=(const Headless&) = delete;

  platform::Platform platform() {
    return platform::Platform{faulty_windowing_, faulty_screen_, faulty_sound_, faulty_files_};
  }

  FaultsAndCalls& hooks() { return hooks_; }
  emulated::EmulatedWindowing& windowing() { return windowing_; }
  // The screen and the files themselves, without the faults and the record.
  memory::MemoryScreen& screen() { return screen_; }
  emulated::EmulatedFiles& files() { return files_; }
  // The device itself, under the faults the platform's sound goes through.
  HeadlessSound& sound() { return sound_; }

  std::uint64_t frames_presented() const { return clock_.frames(); }
  // Told of every presented frame, numbered from 1.
  void on_frame(std::function<void(const memory::FrameView&, std::uint64_t)> observer) {
    observer_ = std::move(observer);
  }
  // Posts an event for the show's pass that draws frame F, as VirtualClock does.
  void post_at_frame(std::uint64_t frame, platform::WindowEvent event) {
    clock_.post_at_frame(frame, event);
  }

  void present(const memory::FrameView& frame) override;
  void pump() override { clock_.pump(); }

 private:
  FaultsAndCalls hooks_;
  text::Rasteriser rasteriser_;
  emulated::EmulatedWindowing windowing_{this};
  FaultyWindowing faulty_windowing_{windowing_, hooks_};
  memory::MemoryScreen screen_;
  FaultyScreen faulty_screen_{screen_, hooks_};
  emulated::EmulatedFiles files_;
  FaultyFiles faulty_files_{files_, hooks_};
  HeadlessSound sound_;
  FaultySound faulty_sound_{sound_, hooks_};
  emulated::VirtualClock clock_;
  std::function<void(const memory::FrameView&, std::uint64_t)> observer_;
};

}  // namespace backends::headless
