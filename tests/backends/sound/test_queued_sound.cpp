// The shared sound queue played on a thread of its own, as SDL's audio thread and the
// Windows --mute clock play it, while the main thread queues, resets and closes.
#include "backends/sound/queued_sound.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

#include "tests/backends/sound/test_access.h"

namespace {

using backends::sound::QueuedSound;

// The show's side: each report queues its buffer again while playing; a stop clears the flag
// before the reset.
struct Show final : platform::FinishedBuffers {
  void on_buffer_finished(int number) override {
    const bool on_clock = std::this_thread::get_id() != main_thread;
    if (on_clock) inside.store(true);
    reports.fetch_add(1);
    // A render on the clock's thread takes a while: a reset that does not wait for it lands
    // inside it.
    if (on_clock) {
      const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(200);
      while (std::chrono::steady_clock::now() < until) {
      }
    }
    if (playing.load()) sound->queue(number);
    if (on_clock) inside.store(false);
  }
  platform::SoundOutput* sound = nullptr;
  const std::thread::id main_thread = std::this_thread::get_id();
  std::atomic<bool> playing{true}, inside{false};
  std::atomic<int> reports{0};
};

TEST(QueuedSoundThread, AResetWaitsOutAReportInFlightAndNothingComesAfterIt) {
  for (const auto at_close : {QueuedSound::QueuedAtClose::refuse, QueuedSound::QueuedAtClose::drop}) {
    QueuedSound sound(at_close);
    Show show;
    show.sound = &sound;
    std::array<std::array<std::uint8_t, 64>, 8> buffers{};
    std::array<platform::SoundBuffer, 8> ring{};
    for (std::size_t i = 0; i < ring.size(); ++i) ring[i] = {buffers[i].data(), buffers[i].size()};
    std::size_t ready = 0;
    ASSERT_TRUE(sound.open(ring, show, ready));
    for (int n = 1; n <= 8; ++n) ASSERT_TRUE(sound.queue(n));

    std::atomic<bool> done{false};
    std::thread clock([&] {
      std::array<std::uint8_t, 48> out{};  // not a whole buffer: reports land mid-call
      while (!done.load()) sound.play(out.data(), out.size());
    });
    while (show.reports.load() < 200) std::this_thread::yield();
    show.playing.store(false);
    ASSERT_TRUE(sound.reset());
    EXPECT_FALSE(show.inside.load()) << "a report of the clock's still ran after the reset returned";
    EXPECT_EQ(backends::sound::TestAccess::queued(sound), 0u);
    const int after_reset = show.reports.load();
    const std::uint64_t played = sound.samples_played();
    while (sound.samples_played() < played + 64 * 64) std::this_thread::yield();
    EXPECT_EQ(show.reports.load(), after_reset) << "nothing is reported after the reset";
    ASSERT_TRUE(sound.close());
    done.store(true);
    clock.join();
    EXPECT_EQ(show.reports.load(), after_reset);
  }
}

}  // namespace
