/*
 * Drives the audio output against a fake wave device that logs each call and hands buffers back on
 * demand. Opening queries and opens the device, prepares eight headers and queues them silent; a
 * finished buffer then comes back through the callback, which renders it from the mixer, queues it
 * again and runs one updater tick. Stopping clears the playing flag and resets the device, and
 * closing resets once more, unprepares the headers and closes the handle. Most tests compare the
 * exact order of the logged calls, including the runs in which chosen calls fail.
 */
#include "music/audio_output.h"
#include "tests/music/test_access.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace music {
namespace {

using Calls = std::vector<std::pair<std::string, std::uintptr_t>>;  // name, header user value

// A wave-out device that records every call in order, fails the calls it is told to, and
// returns buffers only when the test says so. Like the real device it refuses to queue a
// header that was never prepared.
class FakeWave : public platform::WaveOutput {
 public:
  // Handed out by a successful open; the later calls that take a handle check for it, so a call
  // made with any other handle fails the test.
  static constexpr auto handle_value = platform::WaveOut{42};

  std::uint32_t device_count() override {
    called("count", 0);
    return devices;
  }
  platform::Result query_format(std::uint32_t device, const platform::WaveFormat& format) override {
    query_device = device;
    query_format_seen = format;
    return called("query", 0) ? platform::failed : platform::ok;
  }
  // The callback, instance and handle are stored only on success, so a failed open leaves the
  // caller's handle as it was.
  platform::Result open(std::uint32_t device, const platform::WaveFormat& format,
                        platform::WaveCallback cb, std::uintptr_t inst, platform::WaveOut& h) override {
    open_device = device;
    open_format_seen = format;
    if (called("open", 0)) return platform::failed;
    callback = cb;
    instance = inst;
    h = handle_value;
    return platform::ok;
  }
  // A header that fails here is left out of both lists, so write refuses it later and notify
  // cannot look it up.
  platform::Result prepare_header(platform::WaveOut h, platform::WaveHeader& header) override {
    check(h);
    if (called("prepare", header.user)) return platform::failed;
    prepared.insert(&header);
    by_user[header.user] = &header;
    return platform::ok;
  }
  // The result of called is dropped: this call is logged but succeeds even if a test lists it in
  // fail.
  platform::Result unprepare_header(platform::WaveOut h, platform::WaveHeader& header) override {
    check(h);
    called("unprepare", header.user);
    prepared.erase(&header);
    return platform::ok;
  }
  platform::Result write(platform::WaveOut h, platform::WaveHeader& header) override {
    check(h);
    const bool fail = called("write", header.user);
    // The bytes are copied at the moment of the call, since the same buffer is rendered again
    // later. Writes that go on to fail are recorded too.
    written.emplace_back(header.user, std::vector<std::uint8_t>(header.data, header.data + header.buffer_length));
    // The hook runs while the header is in no queue yet. A reset made from inside it therefore
    // cannot return this buffer, which is still queued afterwards.
    if (on_write) on_write(header);
    if (fail || prepared.count(&header) == 0) return platform::failed;
    queue.push_back(&header);
    return platform::ok;
  }
  platform::Result reset(platform::WaveOut h) override {
    check(h);
    if (called("reset", 0)) return platform::failed;  // the buffers stay queued
    std::deque<platform::WaveHeader*> returned;
    // The queue is emptied before the callbacks run, because a callback may write its header again
    // and so add to the queue during the loop.
    returned.swap(queue);
    for (platform::WaveHeader* header : returned) callback(h, platform::wom_done, instance, header);
    return platform::ok;
  }
  platform::Result close(platform::WaveOut h) override {
    check(h);
    return called("close", 0) ? platform::failed : platform::ok;
  }

  // The device finished buffer `user`, wherever it stood in the queue.
  void finish(std::uintptr_t user) {
    auto it = std::find_if(queue.begin(), queue.end(),
                           [user](const platform::WaveHeader* h) { return h->user == user; });
    ASSERT_NE(it, queue.end()) << "buffer " << user << " is not queued";
    platform::WaveHeader* header = *it;
    // Removed before the callback, which normally puts the same header at the back of the queue.
    queue.erase(it);
    callback(handle_value, platform::wom_done, instance, header);
  }
  // Sends a message without touching the queue, so a test can report a buffer the device does not
  // hold. The buffer must have been prepared, or the lookup throws.
  void notify(std::uint32_t message, std::uintptr_t user) {
    callback(handle_value, message, instance, by_user.at(user));
  }
  std::vector<std::uintptr_t> queued_users() const {
    std::vector<std::uintptr_t> users;
    for (const platform::WaveHeader* h : queue) users.push_back(h->user);
    return users;
  }

  std::uint32_t devices = 1;
  std::map<std::string, std::set<int>> fail;  // call name -> numbers (from 1) of the calls that fail
  std::function<void(platform::WaveHeader&)> on_write;
  Calls calls;
  std::vector<std::pair<std::uintptr_t, std::vector<std::uint8_t>>> written;  // user, bytes at write
  std::deque<platform::WaveHeader*> queue;
  std::set<platform::WaveHeader*> prepared;
  std::map<std::uintptr_t, platform::WaveHeader*> by_user;
  platform::WaveCallback callback = nullptr;
  std::uintptr_t instance = 0;
  // Tests expect device 0, so a starting value of 99 shows whether the call was made with it.
  std::uint32_t query_device = 99, open_device = 99;
  platform::WaveFormat query_format_seen{}, open_format_seen{};

 private:
  // Logs the call and tells whether it should fail. Calls are counted per name from 1, and
  // clearing the log does not restart the count: after the eight writes of an opening, the next
  // write is number 9.
  bool called(const std::string& name, std::uintptr_t user) {
    calls.emplace_back(name, user);
    return fail[name].count(++counts_[name]) != 0;
  }
  static void check(platform::WaveOut h) { EXPECT_EQ(h, handle_value); }
  std::map<std::string, int> counts_;
};

Calls ring_calls(const char* name) {
  Calls calls;
  for (std::uintptr_t n = 1; n <= 8; ++n) calls.emplace_back(name, n);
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
    // The opening is dropped from the logs so that tests list only what follows, but the fake's
    // call counts go on.
    wave.calls.clear();
    wave.written.clear();
  }

  // The voice lifts the output by 24 above the silent level of 128.
  static constexpr std::uint8_t rendered = 152;  // one voice at 63 playing 100

  // The order of these members matters: they are destroyed from the last to the first, so the
  // output goes while the device, updater, mixer and song it was given still exist.
  std::unique_ptr<Song> song = std::make_unique<Song>();
  Mixer mixer{*song};
  Updater updater{*song, mixer};
  FakeWave wave;  // outlives the output, as the platform does
  AudioOutput output{wave, mixer, updater};
};

TEST_F(AudioOutputTest, DevicePresentWhenTheSystemReportsOne) {
  for (std::uint32_t devices : {0u, 1u, 3u}) {
    wave.devices = devices;
    EXPECT_EQ(output.audio_device_present(), devices > 0) << devices << " devices";
  }
}

TEST_F(AudioOutputTest, OpenQueuesEightSilentBuffersInOrder) {
  ASSERT_EQ(output.open_audio(), OpenResult::opened);

  // All eight headers are prepared before the first one is written.
  EXPECT_EQ(wave.calls, concat({{{"query", 0}, {"open", 0}}, ring_calls("prepare"), ring_calls("write")}));
  for (const platform::WaveFormat& f : {wave.query_format_seen, wave.open_format_seen}) {
    EXPECT_EQ(f.format_tag, 1);
    EXPECT_EQ(f.channels, 1);
    EXPECT_EQ(f.samples_per_second, 22050u);
    // One channel of one byte at 22050 samples a second gives 22050 bytes a second, so a buffer of
    // 1024 lasts about 46 ms and the eight together about 0.37 s.
    EXPECT_EQ(f.average_bytes_per_second, 22050u);
    EXPECT_EQ(f.block_align, 1);
    EXPECT_EQ(f.bits_per_sample, 8);
    EXPECT_EQ(f.extra_size, 0);
  }
  EXPECT_EQ(wave.query_device, 0u);
  EXPECT_EQ(wave.open_device, 0u);
  EXPECT_EQ(wave.callback, &AudioOutput::on_buffer_done);
  EXPECT_NE(wave.instance, 0u);

  EXPECT_EQ(wave.queued_users(), (std::vector<std::uintptr_t>{1, 2, 3, 4, 5, 6, 7, 8}));
  std::set<const std::uint8_t*> distinct;
  for (int n = 1; n <= 8; ++n) {
    const platform::WaveHeader& h = TestAccess::header(output, n);
    EXPECT_EQ(h.user, static_cast<std::uintptr_t>(n));
    EXPECT_EQ(h.buffer_length, 1024u);
    EXPECT_EQ(h.bytes_recorded, 0u);
    EXPECT_EQ(h.loops, 0u);
    // In unsigned 8-bit sound the middle value 128 is silence; zeros would be the lowest level.
    EXPECT_EQ(std::count(h.data, h.data + 1024, 128), 1024) << "buffer " << n;
    // Collecting the addresses in a set shows that no two headers share memory.
    distinct.insert(h.data);
  }
  EXPECT_EQ(distinct.size(), 8u);
  EXPECT_TRUE(TestAccess::playing(output));
  EXPECT_TRUE(TestAccess::device_open(output));
}

TEST_F(AudioOutputTest, DoneBufferIsRenderedThenQueuedThenOneTickRuns) {
  open_and_play();
  // The counter is still 0 while the buffer is being queued and 3 once the callback has returned,
  // which places the tick after the write.
  wave.on_write = [&](platform::WaveHeader&) { EXPECT_EQ(TestAccess::tick_counter(updater), 0) << "ticked before queuing"; };
  wave.finish(5);

  EXPECT_EQ(wave.calls, (Calls{{"write", 5}}));
  ASSERT_EQ(wave.written.size(), 1u);
  EXPECT_EQ(std::count(wave.written[0].second.begin(), wave.written[0].second.end(), rendered), 1024);
  EXPECT_EQ(TestAccess::tick_counter(updater), 3);
  for (int n = 1; n <= 8; ++n) {
    const std::uint8_t* d = TestAccess::header(output, n).data;
    EXPECT_EQ(std::count(d, d + 1024, n == 5 ? rendered : 128), 1024) << "buffer " << n;
  }
  // Buffer 5 was taken from the middle and returns at the end, behind the seven that were still
  // waiting.
  EXPECT_EQ(wave.queued_users(), (std::vector<std::uintptr_t>{1, 2, 3, 4, 6, 7, 8, 5}));
}

TEST_F(AudioOutputTest, OtherMessagesChangeNothing) {
  open_and_play();
  // Both neighbours of the done message and an unrelated 0 are tried, since only a finished buffer
  // may cause rendering.
  for (std::uint32_t message : {platform::wom_open, platform::wom_close, 0u, platform::wom_done + 1}) {
    wave.notify(message, 5);
  }
  EXPECT_TRUE(wave.calls.empty());
  EXPECT_EQ(TestAccess::tick_counter(updater), 0);
  const std::uint8_t* five = TestAccess::header(output, 5).data;
  EXPECT_EQ(std::count(five, five + 1024, 128), 1024);
}

TEST_F(AudioOutputTest, AfterStopNothingIsRenderedQueuedOrTicked) {
  open_and_play();
  // The flag has to be clear before the reset, because the fake delivers all eight notifications
  // inside that call; with the flag still set, each of them would queue its buffer again.
  output.stop_audio();
  // The reset returned all eight buffers; their notifications found the flag clear.
  EXPECT_EQ(wave.calls, (Calls{{"reset", 0}}));
  EXPECT_TRUE(wave.queue.empty());
  EXPECT_FALSE(TestAccess::playing(output));

  wave.notify(platform::wom_done, 3);
  EXPECT_EQ(wave.calls.size(), 1u);
  EXPECT_EQ(TestAccess::tick_counter(updater), 0);
  for (int n = 1; n <= 8; ++n) {
    const std::uint8_t* d = TestAccess::header(output, n).data;
    EXPECT_EQ(std::count(d, d + 1024, 128), 1024) << "buffer " << n;
  }
}

TEST_F(AudioOutputTest, StopDuringARenderStaysStopped) {
  open_and_play();
  // stop_audio lands while buffer 5 is being rendered: the flag is cleared and the device
  // reset before the callback queues the buffer again.
  bool stopped = false;
  // The guard lets the stop happen once, even if a further write were to reach the hook.
  wave.on_write = [&](platform::WaveHeader&) {
    if (stopped) return;
    stopped = true;
    output.stop_audio();
  };
  // The reset inside the hook returns the other seven buffers, and then the write under way queues
  // buffer 5 alone on the stopped device.
  wave.finish(5);
  EXPECT_FALSE(TestAccess::playing(output));
  wave.finish(5);  // the late buffer comes back and must not go round again
  EXPECT_TRUE(wave.queue.empty());
  EXPECT_EQ(wave.calls, (Calls{{"write", 5}, {"reset", 0}}));
}

TEST_F(AudioOutputTest, FailedRequeueTakesTheBufferOutOfTheRotation) {
  open_and_play();
  wave.fail["write"] = {9};  // the first write after the eight of the opening
  // Nothing retries the refused buffer, so seven remain and playback goes on with them.
  wave.finish(5);
  EXPECT_TRUE(TestAccess::playing(output));
  EXPECT_EQ(TestAccess::tick_counter(updater), 3);  // the tick still runs
  EXPECT_EQ(wave.queued_users(), (std::vector<std::uintptr_t>{1, 2, 3, 4, 6, 7, 8}));
  wave.finish(6);
  EXPECT_EQ(wave.queued_users(), (std::vector<std::uintptr_t>{1, 2, 3, 4, 7, 8, 6}));
}

TEST_F(AudioOutputTest, FailuresWhileOpeningStillOpen) {
  // Each case gives the calls that fail, the log expected from opening, the buffers then queued,
  // whether playback counts as started, and how many headers were prepared.
  struct Case {
    const char* name;
    std::map<std::string, std::set<int>> fail;
    Calls calls;
    std::vector<std::uintptr_t> queued;
    bool playing;
    long prepared;
  };
  // A failed preparation ends the preparing, but all eight writes are still tried. Playback counts
  // as started once at least one buffer is queued, so only the case without any leaves the flag
  // clear.
  const Case cases[] = {
      // An unprepared header cannot be queued, so 3..8 never play.
      {"third preparation",
       {{"prepare", {3}}},
       concat({{{"query", 0}, {"open", 0}, {"prepare", 1}, {"prepare", 2}, {"prepare", 3}}, ring_calls("write")}),
       {1, 2},
       true,
       2},
      {"first preparation",
       {{"prepare", {1}}},
       concat({{{"query", 0}, {"open", 0}, {"prepare", 1}}, ring_calls("write")}),
       {},
       false,
       0},
      {"second write",
       {{"write", {2}}},
       concat({{{"query", 0}, {"open", 0}}, ring_calls("prepare"), ring_calls("write")}),
       {1, 3, 4, 5, 6, 7, 8},
       true,
       8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeWave w;
    w.fail = c.fail;
    AudioOutput out{w, mixer, updater};
    EXPECT_EQ(out.open_audio(), OpenResult::opened);
    EXPECT_EQ(w.calls, c.calls);
    EXPECT_EQ(w.queued_users(), c.queued);
    EXPECT_EQ(TestAccess::playing(out), c.playing);
    EXPECT_TRUE(TestAccess::device_open(out));
    w.calls.clear();
    out.stop_audio();
    out.close_audio();
    // Only what was prepared is unprepared.
    EXPECT_EQ(std::count_if(w.calls.begin(), w.calls.end(),
                            [](const auto& call) { return call.first == "unprepare"; }),
              c.prepared);
    EXPECT_TRUE(w.prepared.empty());
  }
}

TEST_F(AudioOutputTest, OpenFailuresTakeNothingAndLeaveNothingToClose) {
  struct Case {
    const char* failing;
    OpenResult result;
    Calls calls;
  };
  // A refused format ends the attempt before the device is opened.
  const Case cases[] = {{"query", OpenResult::format_refused, {{"query", 0}}},
                        {"open", OpenResult::device_not_opened, {{"query", 0}, {"open", 0}}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failing);
    FakeWave w;
    w.fail[c.failing] = {1};
    AudioOutput out{w, mixer, updater};
    EXPECT_EQ(out.open_audio(), c.result);
    EXPECT_EQ(w.calls, c.calls);
    EXPECT_FALSE(TestAccess::device_open(out));
    EXPECT_FALSE(TestAccess::playing(out));
    // With no device open, stopping and closing must add nothing to the log.
    out.stop_audio();
    out.close_audio();
    EXPECT_EQ(w.calls, c.calls);
  }
}

TEST_F(AudioOutputTest, CloseReleasesTheDeviceOnceAndAfterwardsNothingTouchesIt) {
  open_and_play();
  output.stop_audio();
  output.close_audio();
  // One reset comes from stop_audio and the other from close_audio. Headers are unprepared only
  // after the device has returned them, and before the handle is closed.
  EXPECT_EQ(wave.calls, concat({{{"reset", 0}, {"reset", 0}}, ring_calls("unprepare"), {{"close", 0}}}));
  EXPECT_FALSE(TestAccess::device_open(output));

  wave.calls.clear();
  output.close_audio();
  output.stop_audio();
  EXPECT_TRUE(wave.calls.empty());
}

TEST_F(AudioOutputTest, DestroyingAnOpenOutputStopsAndClosesTheDevice) {
  FakeWave w;
  {
    AudioOutput out{w, mixer, updater};
    ASSERT_EQ(out.open_audio(), OpenResult::opened);
    w.calls.clear();
  }
  // The destructor makes the same calls as an explicit stop followed by a close.
  EXPECT_EQ(w.calls, concat({{{"reset", 0}, {"reset", 0}}, ring_calls("unprepare"), {{"close", 0}}}));
  EXPECT_TRUE(w.queue.empty());
}

TEST_F(AudioOutputTest, AFailedResetOrCloseKeepsTheDeviceUntilTheDestructorClosesIt) {
  struct Case {
    const char* what;
    std::map<std::string, std::set<int>> fail;
    Calls at_close;        // stop_audio and close_audio
    Calls at_destruction;  // the one more try
  };
  const Calls stop_and_close = {{"reset", 0}, {"reset", 0}};
  // When the resets fail, closing gives up before unpreparing, since the device may still read the
  // buffers; resets 3 and 4, made by the destructor, succeed. When only the close fails, the
  // headers are already unprepared, so the second try does not repeat that step.
  const Case cases[] = {
      {"both resets fail: the device still holds every buffer", {{"reset", {1, 2}}},
       stop_and_close, concat({stop_and_close, ring_calls("unprepare"), {{"close", 0}}})},
      {"close fails", {{"close", {1}}},
       concat({stop_and_close, ring_calls("unprepare"), {{"close", 0}}}),
       concat({stop_and_close, {{"close", 0}}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeWave w;
    w.fail = c.fail;
    {
      AudioOutput out{w, mixer, updater};
      ASSERT_EQ(out.open_audio(), OpenResult::opened);
      w.calls.clear();
      out.stop_audio();
      out.close_audio();
      EXPECT_EQ(w.calls, c.at_close);
      EXPECT_TRUE(TestAccess::device_open(out)) << "the device is kept";
      // The set is keyed by non-const pointers, hence the cast; nothing is changed through it.
      for (const platform::WaveHeader* queued : w.queue)
        EXPECT_EQ(w.prepared.count(const_cast<platform::WaveHeader*>(queued)), 1u)
            << "a queued header stays prepared";
      w.calls.clear();
    }
    EXPECT_EQ(w.calls, c.at_destruction);
    EXPECT_TRUE(w.queue.empty());
    EXPECT_TRUE(w.prepared.empty());
  }
}

// What a device that never closed still holds once the output is gone. Kept where the leak
// checker sees it: the memory it points to is left to the device on purpose.
std::uintptr_t instance_kept_by_device = 0;

TEST_F(AudioOutputTest, ADeviceThatNeverClosesFindsValidMemoryAfterTheOutputIsGone) {
  FakeWave w;
  // Enough failures to cover each close this test causes, so the device stays open for good.
  w.fail["close"] = {1, 2, 3, 4};
  auto out = std::make_unique<AudioOutput>(w, mixer, updater);
  ASSERT_EQ(out->open_audio(), OpenResult::opened);
  // Taken while the output still exists; the header and its data must outlive it.
  platform::WaveHeader* header = w.by_user.at(3);
  out.reset();
  instance_kept_by_device = w.instance;

  // The device writes into a buffer it was given and reports it, long after.
  header->data[0] = 0x55;
  // The callback still reaches its state through the instance value. It has to find valid memory
  // there and a cleared flag, or it would render and queue the buffer again.
  w.callback(FakeWave::handle_value, platform::wom_done, w.instance, header);
  EXPECT_TRUE(w.queue.empty()) << "nothing is queued again";
  EXPECT_EQ(w.calls.back(), (std::pair<std::string, std::uintptr_t>{"close", 0}));
}

}  // namespace
}  // namespace music
