// The show with its sound notifications on a thread of their own, as on a real device.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

#include "music/mixer.h"
#include "music/song.h"
#include "music/updater.h"
#include "show_fixture.h"
#include "tests/backends/sound/test_access.h"
#include "tests/effects/test_access.h"
#include "tests/music/test_access.h"

namespace {

TEST(ShowThread, RunsThroughEveryTransitionWithTheAudioOnItsOwnThread) {
  backends::headless::Options options;
  options.audio_thread = true;
  test::HeadlessShow s(options);
  s.headless.post_at_frame(100, platform::WindowEvent::escape);
  s.headless.post_at_frame(200, platform::WindowEvent::escape);
  ASSERT_TRUE(s.show->start());
  s.run_frames(300);
  s.headless.sound().settle();
  // The closing scene stops the music on the main thread while the device keeps ticking.
  effects::TestAccess::move_banner_to(shell::TestAccess::scene3(*s.show), -600);
  s.run_frames(20);
  s.headless.sound().settle();
  EXPECT_FALSE(music::TestAccess::running(shell::TestAccess::sequencer(*s.show)));
  s.headless.windowing().post(platform::WindowEvent::close);
  EXPECT_TRUE(s.run_passes(10));
  EXPECT_EQ(s.show->finish(), 0);
  EXPECT_FALSE(backends::sound::TestAccess::is_open(s.headless.sound()));
  EXPECT_GT(s.headless.sound().played().size(), 8u * 1024u);
}

// Stands between the sequencer and the mixer. Armed, it holds the next note a row starts
// until the main thread has stopped the song, then lets the row go on: the stop lands after
// the tick found the song running and before the row's notes, every time it is armed.
class StopInTheRow final : public music::Voices {
 public:
  explicit StopInTheRow(music::Mixer& mixer) : mixer_(mixer) {}
  std::atomic<bool> armed{false}, in_row{false}, stopped{false};

  void trigger_note(std::uint8_t channel, std::uint8_t sample, std::uint16_t period) override {
    if (armed.exchange(false)) {
      in_row.store(true);
      while (!stopped.load()) std::this_thread::yield();
    }
    mixer_.trigger_note(channel, sample, period);
  }
  void restart_note(int channel, std::uint16_t period) override { mixer_.restart_note(channel, period); }
  void set_period(int channel, std::uint16_t period) override { mixer_.set_period(channel, period); }
  void set_volume(int channel, std::uint8_t volume) override { mixer_.set_volume(channel, volume); }
  void silence(int channel) override { mixer_.silence(channel); }
  std::uint8_t volume(int channel) const override { return mixer_.volume(channel); }

 private:
  music::Mixer& mixer_;
};

// The sound thread renders and ticks as the device's notifications do, while the main
// thread starts the song again and again and stops it in the middle of a row, after the
// tick's check of the running flag and before the row's notes. Every row starts notes on
// all four channels; whatever the tick did, the first buffer rendered after stop_playback
// has returned must be silence, while the ones rendered in between make sound (or the
// silence after a stop would prove nothing).
TEST(SequencerThread, TheFirstBufferRenderedAfterAStopIsSilentWhenTheStopRacesATick) {
  auto song = std::make_unique<music::Song>();
  song->set_order(1, music::OrderTable{});
  music::SampleSlot& slot = song->slot(1);
  std::fill(slot.data, slot.data + 4000, std::int8_t{90});
  slot.length = 4000;
  slot.loop_length = 4000;
  slot.present = 1;
  for (int row = 1; row <= 64; ++row) {
    for (int c = 1; c <= 4; ++c) song->store_cell(1, c, row, music::PatternCell{1, 428, 0, 0});
  }
  song->store_cell(1, 1, 1, music::PatternCell{1, 428, 15, 0});  // speed 0: a row every tick
  music::Mixer mixer(*song);
  StopInTheRow between(mixer);
  music::Updater sequencer(*song, between);

  std::atomic<bool> stopped{false}, done{false};
  std::atomic<int> buffers{0}, loud_before_stop{0}, loud_after_stop{0};
  std::thread sound([&] {
    std::array<std::uint8_t, music::buffer_samples> out{};
    while (!done.load()) {
      const bool after_stop = stopped.load(std::memory_order_acquire);
      mixer.mix_buffer(out);
      if (std::count(out.begin(), out.end(), 128) != music::buffer_samples)
        (after_stop ? loud_after_stop : loud_before_stop).fetch_add(1);
      sequencer.sequencer_tick();
      buffers.fetch_add(1);
    }
  });
  auto wait_for_buffers = [&](int count) {
    const int target = buffers.load() + count;
    while (buffers.load() < target) std::this_thread::yield();
  };
  const int cycles = 200;
  for (int cycle = 0; cycle < cycles; ++cycle) {
    stopped.store(false);
    between.in_row.store(false);
    between.stopped.store(false);
    sequencer.start_playback(1);
    wait_for_buffers(1 + cycle % 3);
    between.armed.store(true);
    while (!between.in_row.load()) std::this_thread::yield();
    sequencer.stop_playback();
    stopped.store(true, std::memory_order_release);
    between.stopped.store(true);
    wait_for_buffers(2);
  }
  done.store(true);
  sound.join();
  EXPECT_GT(loud_before_stop.load(), 0);
  EXPECT_EQ(loud_after_stop.load(), 0) << "buffers loud after one of " << cycles << " stops";
}

}  // namespace
