#include "music/audio_output.h"
#include "tests/music/test_access.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace music {
namespace {

using Calls = std::vector<std::pair<std::string, int>>;  // name, buffer number (0: none)

// A sound device that records every call in order, fails the calls it is told to, and
// returns buffers only when the test says so. Like a real device it refuses to queue a
// buffer it did not make ready, or one already queued.
class FakeSound : public platform::SoundOutput {
 public:
  bool device_present() override {
    called("present", 0);
    return present;
  }
  bool takes_show_format() override { return !called("format", 0); }
  bool open(std::span<const platform::SoundBuffer> r, platform::FinishedBuffers& f,
            std::size_t& made_ready) override {
    if (called("open", 0)) return false;
    ring = r;
    finished = &f;
    made_ready = ready;
    return true;
  }
  bool queue(int number) override {
    const bool fail = called("queue", number);
    const platform::SoundBuffer& b = ring[static_cast<std::size_t>(number - 1)];
    written.emplace_back(number, std::vector<std::uint8_t>(b.samples, b.samples + b.length));
    if (on_queue) on_queue(number);
    if (fail || static_cast<std::size_t>(number) > ready ||
        std::find(queued.begin(), queued.end(), number) != queued.end())
      return false;
    queued.push_back(number);
    return true;
  }
  bool reset() override {
    if (called("reset", 0)) return false;  // the buffers stay queued
    std::deque<int> returned;
    returned.swap(queued);
    for (int number : returned) finished->on_buffer_finished(number);
    return true;
  }
  bool close() override {
    if (called("close", 0)) return false;
    closed = true;
    return true;
  }

  // The device finished buffer `number`, wherever it stood in the queue.
  void finish(int number) {
    auto it = std::find(queued.begin(), queued.end(), number);
    ASSERT_NE(it, queued.end()) << "buffer " << number << " is not queued";
    queued.erase(it);
    finished->on_buffer_finished(number);
  }
  std::vector<int> queued_numbers() const { return {queued.begin(), queued.end()}; }

  bool present = true;
  std::size_t ready = 8;  // buffers the device makes ready at the opening
  std::map<std::string, std::set<int>> fail;  // call name -> numbers (from 1) of the calls that fail
  std::function<void(int)> on_queue;
  Calls calls;
  std::vector<std::pair<int, std::vector<std::uint8_t>>> written;  // number, bytes at queue
  std::deque<int> queued;
  std::span<const platform::SoundBuffer> ring;
  platform::FinishedBuffers* finished = nullptr;
  bool closed = false;

 private:
  bool called(const std::string& name, int number) {
    calls.emplace_back(name, number);
    return fail[name].count(++counts_[name]) != 0;
  }
  std::map<std::string, int> counts_;
};

Calls ring_calls(const char* name) {
  Calls calls;
  for (int n = 1; n <= 8; ++n) calls.emplace_back(name, n);
  return calls;
}

Calls concat(std::initializer_list<Calls> parts) {
  Calls all;
  for (const Calls& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

class AudioOutputTest : public ::testing::Test {
 protected:
  // A constant sample that loops over its whole length makes a sounding voice give the same byte
  // throughout, so a rendered buffer can be checked by counting one value.
  AudioOutputTest() {
    SampleSlot& slot = song->slot(1);
    std::fill(slot.data, slot.data + 1000, std::int8_t{100});
    slot.length = 1000;
    slot.loop_start = 0;
    slot.loop_length = 1000;
    slot.present = 1;
  }

  // Opens, starts the (empty) song and sets one voice sounding.
  void open_and_play() {
    ASSERT_EQ(output.open_audio(), OpenResult::opened);
    updater.start_playback(1);
    mixer.trigger_note(1, 1, 428);
    sound.calls.clear();
    sound.written.clear();
  }

  // The voice lifts the output by 24 above the silent level of 128.
  static constexpr std::uint8_t rendered = 152;  // one voice at 63 playing 100

  std::unique_ptr<Song> song = std::make_unique<Song>();
  Mixer mixer{*song};
  Updater updater{*song, mixer};
  FakeSound sound;  // outlives the output, as the platform does
  AudioOutput output{sound, mixer, updater};
};

TEST_F(AudioOutputTest, DevicePresentWhenTheSystemReportsOne) {
  for (bool present : {false, true}) {
    sound.present = present;
    EXPECT_EQ(output.audio_device_present(), present);
  }
}

TEST_F(AudioOutputTest, OpenQueuesEightSilentBuffersInOrder) {
  ASSERT_EQ(output.open_audio(), OpenResult::opened);

  EXPECT_EQ(sound.calls, concat({{{"format", 0}, {"open", 0}}, ring_calls("queue")}));
  EXPECT_EQ(sound.queued_numbers(), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
  ASSERT_EQ(sound.ring.size(), 8u);
  std::set<const std::uint8_t*> distinct;
  for (int n = 1; n <= 8; ++n) {
    const platform::SoundBuffer& b = sound.ring[static_cast<std::size_t>(n - 1)];
    EXPECT_EQ(b.samples, TestAccess::buffer(output, n)) << "buffer n is the ring's nth";
    EXPECT_EQ(b.length, 1024u);
    EXPECT_EQ(std::count(b.samples, b.samples + 1024, 128), 1024) << "buffer " << n;
    distinct.insert(b.samples);
  }
  EXPECT_EQ(distinct.size(), 8u);
  EXPECT_TRUE(TestAccess::playing(output));
  EXPECT_TRUE(TestAccess::device_open(output));
  EXPECT_EQ(TestAccess::status(output), 0);
}

TEST_F(AudioOutputTest, DoneBufferIsRenderedThenQueuedThenOneTickRuns) {
  open_and_play();
  sound.on_queue = [&](int) { EXPECT_EQ(TestAccess::tick_counter(updater), 0) << "ticked before queuing"; };
  sound.finish(5);

  EXPECT_EQ(sound.calls, (Calls{{"queue", 5}}));
  ASSERT_EQ(sound.written.size(), 1u);
  EXPECT_EQ(std::count(sound.written[0].second.begin(), sound.written[0].second.end(), rendered), 1024);
  EXPECT_EQ(TestAccess::tick_counter(updater), 3);
  for (int n = 1; n <= 8; ++n) {
    const std::uint8_t* d = TestAccess::buffer(output, n);
    EXPECT_EQ(std::count(d, d + 1024, n == 5 ? rendered : 128), 1024) << "buffer " << n;
  }
  EXPECT_EQ(sound.queued_numbers(), (std::vector<int>{1, 2, 3, 4, 6, 7, 8, 5}));
}

TEST_F(AudioOutputTest, ANumberOutsideTheRingRendersAndQueuesNothing) {
  open_and_play();
  Updater reference{*song, mixer};
  reference.start_playback(1);
  for (int number : {0, 9, -1}) {
    sound.finished->on_buffer_finished(number);
    reference.sequencer_tick();
    EXPECT_EQ(TestAccess::tick_counter(updater), TestAccess::tick_counter(reference))
        << "the report of " << number << " still ticks once";
    EXPECT_EQ(TestAccess::row(updater), TestAccess::row(reference));
  }
  EXPECT_TRUE(sound.calls.empty());
  for (int n = 1; n <= 8; ++n) {
    const std::uint8_t* d = TestAccess::buffer(output, n);
    EXPECT_EQ(std::count(d, d + 1024, 128), 1024) << "buffer " << n;
  }
}

TEST_F(AudioOutputTest, AfterStopNothingIsRenderedQueuedOrTicked) {
  open_and_play();
  output.stop_audio();
  // The reset returned all eight buffers; their reports found the flag clear.
  EXPECT_EQ(sound.calls, (Calls{{"reset", 0}}));
  EXPECT_TRUE(sound.queued.empty());
  EXPECT_FALSE(TestAccess::playing(output));

  sound.finished->on_buffer_finished(3);
  EXPECT_EQ(sound.calls.size(), 1u);
  EXPECT_EQ(TestAccess::tick_counter(updater), 0);
  for (int n = 1; n <= 8; ++n) {
    const std::uint8_t* d = TestAccess::buffer(output, n);
    EXPECT_EQ(std::count(d, d + 1024, 128), 1024) << "buffer " << n;
  }
}

TEST_F(AudioOutputTest, StopDuringARenderStaysStopped) {
  open_and_play();
  // stop_audio lands while buffer 5 is being rendered: the flag is cleared and the device
  // reset before the report queues the buffer again.
  bool stopped = false;
  sound.on_queue = [&](int) {
    if (stopped) return;
    stopped = true;
    output.stop_audio();
  };
  sound.finish(5);
  EXPECT_FALSE(TestAccess::playing(output));
  sound.finish(5);  // the late buffer comes back and must not go round again
  EXPECT_TRUE(sound.queued.empty());
  EXPECT_EQ(sound.calls, (Calls{{"queue", 5}, {"reset", 0}}));
}

TEST_F(AudioOutputTest, FailedRequeueTakesTheBufferOutOfTheRotation) {
  open_and_play();
  sound.fail["queue"] = {9};  // the first queue after the eight of the opening
  sound.finish(5);
  EXPECT_TRUE(TestAccess::playing(output));
  EXPECT_EQ(TestAccess::status(output), status_refused);
  EXPECT_EQ(TestAccess::tick_counter(updater), 3);  // the tick still runs
  EXPECT_EQ(sound.queued_numbers(), (std::vector<int>{1, 2, 3, 4, 6, 7, 8}));
  sound.finish(6);
  EXPECT_EQ(sound.queued_numbers(), (std::vector<int>{1, 2, 3, 4, 7, 8, 6}));
  EXPECT_EQ(TestAccess::status(output), status_refused) << "never reset";
}

TEST_F(AudioOutputTest, FailuresWhileOpeningStillOpen) {
  struct Case {
    const char* name;
    std::size_t ready;
    std::map<std::string, std::set<int>> fail;
    std::vector<int> queued;
    bool playing;
    std::uint8_t status;
  };
  const Case cases[] = {
      // A buffer the device did not make ready cannot be queued, so 3..8 never play.
      {"two buffers ready", 2, {}, {1, 2}, true, status_refused},
      {"none ready", 0, {}, {}, false, status_refused},
      {"second queue refused", 8, {{"queue", {2}}}, {1, 3, 4, 5, 6, 7, 8}, true, status_refused},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeSound w;
    w.ready = c.ready;
    w.fail = c.fail;
    AudioOutput out{w, mixer, updater};
    EXPECT_EQ(out.open_audio(), OpenResult::opened);
    EXPECT_EQ(w.calls, concat({{{"format", 0}, {"open", 0}}, ring_calls("queue")}));
    EXPECT_EQ(w.queued_numbers(), c.queued);
    EXPECT_EQ(TestAccess::playing(out), c.playing);
    EXPECT_EQ(TestAccess::status(out), c.status);
    EXPECT_TRUE(TestAccess::device_open(out));
    w.calls.clear();
    out.stop_audio();
    out.close_audio();
    EXPECT_EQ(w.calls, (Calls{{"reset", 0}, {"reset", 0}, {"close", 0}}));
    EXPECT_TRUE(w.closed);
  }
}

TEST_F(AudioOutputTest, ABufferNotMadeReadyIsNotedBeforeAnyQueue) {
  FakeSound w;
  w.ready = 7;
  AudioOutput out{w, mixer, updater};
  std::vector<std::uint8_t> status_at_queue;
  w.on_queue = [&](int) { status_at_queue.push_back(TestAccess::status(out)); };
  EXPECT_EQ(out.open_audio(), OpenResult::opened);
  // 3 as soon as the device says so; 4 once the eighth buffer is refused.
  EXPECT_EQ(status_at_queue, (std::vector<std::uint8_t>{3, 3, 3, 3, 3, 3, 3, 3}));
  EXPECT_EQ(TestAccess::status(out), status_refused);
  EXPECT_EQ(w.queued_numbers(), (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));
}

TEST_F(AudioOutputTest, OpenFailuresTakeNothingAndLeaveNothingToClose) {
  struct Case {
    const char* failing;
    OpenResult result;
    Calls calls;
  };
  const Case cases[] = {{"format", OpenResult::format_refused, {{"format", 0}}},
                        {"open", OpenResult::device_not_opened, {{"format", 0}, {"open", 0}}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failing);
    FakeSound w;
    w.fail[c.failing] = {1};
    AudioOutput out{w, mixer, updater};
    EXPECT_EQ(out.open_audio(), c.result);
    EXPECT_EQ(w.calls, c.calls);
    EXPECT_FALSE(TestAccess::device_open(out));
    EXPECT_FALSE(TestAccess::playing(out));
    EXPECT_EQ(TestAccess::status(out), 0);
    out.stop_audio();
    out.close_audio();
    EXPECT_EQ(w.calls, c.calls);
  }
}

TEST_F(AudioOutputTest, CloseReleasesTheDeviceOnceAndAfterwardsNothingTouchesIt) {
  open_and_play();
  output.stop_audio();
  output.close_audio();
  EXPECT_EQ(sound.calls, (Calls{{"reset", 0}, {"reset", 0}, {"close", 0}}));
  EXPECT_FALSE(TestAccess::device_open(output));

  sound.calls.clear();
  output.close_audio();
  output.stop_audio();
  EXPECT_TRUE(sound.calls.empty());
}

TEST_F(AudioOutputTest, DestroyingAnOpenOutputStopsAndClosesTheDevice) {
  FakeSound w;
  {
    AudioOutput out{w, mixer, updater};
    ASSERT_EQ(out.open_audio(), OpenResult::opened);
    w.calls.clear();
  }
  EXPECT_EQ(w.calls, (Calls{{"reset", 0}, {"reset", 0}, {"close", 0}}));
  EXPECT_TRUE(w.queued.empty());
}

TEST_F(AudioOutputTest, AFailedResetOrCloseKeepsTheDeviceUntilTheDestructorClosesIt) {
  struct Case {
    const char* what;
    std::map<std::string, std::set<int>> fail;
    Calls at_close;        // stop_audio and close_audio
    Calls at_destruction;  // the one more try
  };
  const Calls stop_and_close = {{"reset", 0}, {"reset", 0}};
  const Case cases[] = {
      {"both resets fail: the device still holds every buffer", {{"reset", {1, 2}}},
       stop_and_close, concat({stop_and_close, {{"close", 0}}})},
      {"close fails", {{"close", {1}}}, concat({stop_and_close, {{"close", 0}}}),
       concat({stop_and_close, {{"close", 0}}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeSound w;
    w.fail = c.fail;
    {
      AudioOutput out{w, mixer, updater};
      ASSERT_EQ(out.open_audio(), OpenResult::opened);
      w.calls.clear();
      out.stop_audio();
      out.close_audio();
      EXPECT_EQ(w.calls, c.at_close);
      EXPECT_TRUE(TestAccess::device_open(out)) << "the device is kept";
      EXPECT_FALSE(w.closed);
      w.calls.clear();
    }
    EXPECT_EQ(w.calls, c.at_destruction);
    EXPECT_TRUE(w.queued.empty());
    EXPECT_TRUE(w.closed);
  }
}

// What a device that never closed still holds once the output is gone. Kept where the leak
// checker sees it: the memory it points to is left to the device on purpose.
platform::FinishedBuffers* reports_kept_by_device = nullptr;

TEST_F(AudioOutputTest, ADeviceThatNeverClosesFindsValidMemoryAfterTheOutputIsGone) {
  FakeSound w;
  w.fail["close"] = {1, 2, 3, 4};
  auto out = std::make_unique<AudioOutput>(w, mixer, updater);
  ASSERT_EQ(out->open_audio(), OpenResult::opened);
  const std::span<const platform::SoundBuffer> ring = w.ring;
  out.reset();
  reports_kept_by_device = w.finished;

  // The device writes into a buffer it was given and reports it, long after.
  ring[2].samples[0] = 0x55;
  w.finished->on_buffer_finished(3);
  EXPECT_TRUE(w.queued.empty()) << "nothing is queued again";
  EXPECT_EQ(w.calls.back(), (std::pair<std::string, int>{"close", 0}));
}

}  // namespace
}  // namespace music
