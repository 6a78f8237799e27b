// The SDL2 sound output with SDL's dummy and disk drivers: its callbacks come on SDL's own
// thread.
#ifdef INTRO_HAVE_SDL

#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "backends/sdl/sdl_wave_output.h"
#include "tests/backends/posix/test_environment.h"

namespace {

using namespace std::chrono_literals;
using platform::WaveHeader;
using backends::testing::contents;
using backends::testing::ScopedEnvironment;
using backends::testing::TempDir;

// The later tests count on one byte a sample and 22050 samples a second, so a buffer's length in
// bytes divided by 22050 is its playing time.
const platform::WaveFormat show_format = platform::show_wave_format();

// Collects notifications; can write each finished buffer again, as the show does.
struct Listener {
  struct Event {
    std::uint32_t message;
    std::uintptr_t user;
    std::thread::id thread;
  };
  // Static, because the device takes a plain function pointer; the instance value brings the
  // object back.
  static void callback(platform::WaveOut device, std::uint32_t message, std::uintptr_t instance,
                       WaveHeader* header) {
    auto* self = reinterpret_cast<Listener*>(instance);
    bool again = false;
    {
      // The lock covers only the bookkeeping. The mutex is not recursive, so a notification raised
      // from within write below would deadlock if it were still held.
      const std::lock_guard lock(self->mutex);
      // A message without a header is recorded as user 0, which no buffer has, since they are
      // numbered from 1.
      self->events.push_back({message, header ? header->user : 0, std::this_thread::get_id()});
      if (message == platform::wom_done && self->rewrites > 0) {
        --self->rewrites;
        again = true;
      }
    }
    if (again) {
      // The new contents must be in place before the write. Buffer 3 goes from bytes of 3 to bytes
      // of 13, and stays at 13 if rewritten again, as user does not change.
      std::memset(header->data, static_cast<int>(header->user + 10), header->buffer_length);
      // Writes from inside the callback, so the device must accept a write on the thread that is
      // reporting. The header is still prepared from its first round.
      EXPECT_EQ(self->wave->write(device, *header), platform::ok);
    }
    self->changed.notify_all();
  }
  // Returns a copy taken under the lock, so a test can walk it while the audio thread goes on
  // adding events.
  std::vector<Event> done() {
    const std::lock_guard lock(mutex);
    std::vector<Event> result;
    for (const Event& e : events)
      if (e.message == platform::wom_done) result.push_back(e);
    return result;
  }
  std::size_t count(std::uint32_t message) {
    const std::lock_guard lock(mutex);
    return static_cast<std::size_t>(std::count_if(
        events.begin(), events.end(), [&](const Event& e) { return e.message == message; }));
  }
  // Counts from the listener's beginning, not from the call: after 8 finished buffers, waiting for
  // 9 waits for one more. Gives false after three seconds. The predicate is tested again under the
  // lock, so a wake for another message does no harm.
  bool wait_for_done(std::size_t n) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, 3s, [&] {
      return std::count_if(events.begin(), events.end(), [](const Event& e) {
               return e.message == platform::wom_done;
             }) >= static_cast<std::ptrdiff_t>(n);
    });
  }
  std::uintptr_t instance() { return reinterpret_cast<std::uintptr_t>(this); }

  // Needed only where rewrites is above zero, and then set before the first buffer is queued.
  platform::WaveOutput* wave = nullptr;
  int rewrites = 0;
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<Event> events;
};

// Owns the sample bytes and the headers that point into them. Both vectors keep their size, so the
// pointers hold; a copy's headers would still point into the original. It must outlive the
// device's use of the buffers.
struct Buffers {
  Buffers(std::size_t count, std::uint32_t length) : data(count), headers(count) {
    for (std::size_t n = 0; n < count; ++n) {
      // Filled before its address is taken, because assign allocates. With a length of 300, the
      // third buffer is 300 bytes of 3, with user 3.
      data[n].assign(length, static_cast<std::uint8_t>(n + 1));
      headers[n].data = data[n].data();
      headers[n].buffer_length = length;
      headers[n].user = n + 1;
    }
  }
  void queue(platform::WaveOutput& wave, platform::WaveOut handle) {
    for (WaveHeader& header : headers) {
      // A failed ASSERT leaves only this function, not the test that called it.
      ASSERT_EQ(wave.prepare_header(handle, header), platform::ok);
      ASSERT_EQ(wave.write(handle, header), platform::ok);
    }
  }
  std::vector<std::vector<std::uint8_t>> data;
  std::vector<WaveHeader> headers;
};

TEST(SdlWaveOutput, PlaysWrittenBuffersInOrderWithoutGapsAndReportsEachOnce) {
  TempDir dir;
  const std::string played = dir / "played.raw";
  ScopedEnvironment env;
  env.set("SDL_AUDIODRIVER", "disk");
  env.set("SDL_DISKAUDIOFILE", played);
  env.set("SDL_DISKAUDIODELAY", "1");

  constexpr std::uint32_t length = 300;  // not a multiple of SDL's own buffer
  {
    // The device is closed and gone by the end of this block, before the file is read back.
    backends::sdl::SdlWaveOutput wave;
    ASSERT_EQ(wave.device_count(), 1u);
    Listener listener;
    listener.wave = &wave;
    // Eight first rounds and eight rewrites make the 16 reports awaited below.
    listener.rewrites = 8;  // each buffer comes back once more with new contents
    platform::WaveOut handle{};
    ASSERT_EQ(wave.open(0, show_format, &Listener::callback, listener.instance(), handle),
              platform::ok);
    Buffers buffers(8, length);
    buffers.queue(wave, handle);
    ASSERT_TRUE(listener.wait_for_done(16));
    std::this_thread::sleep_for(50ms);  // nothing more may come

    const auto done = listener.done();
    ASSERT_EQ(done.size(), 16u);
    for (std::size_t i = 0; i < done.size(); ++i) {
      // A rewritten buffer joins the end of the queue, so the second round starts only after
      // buffer 8: report 8 is buffer 1 again.
      EXPECT_EQ(done[i].user, i % 8 + 1) << i;
      EXPECT_NE(done[i].thread, std::this_thread::get_id()) << "reported on SDL's audio thread";
    }
    // Compares two flags at once: done must be set and inqueue clear; other flags are ignored.
    for (const WaveHeader& header : buffers.headers)
      EXPECT_EQ(header.flags & (platform::whdr_done | platform::whdr_inqueue), platform::whdr_done);
    EXPECT_EQ(wave.close(handle), platform::ok);
    EXPECT_EQ(listener.count(platform::wom_open), 1u);
    EXPECT_EQ(listener.count(platform::wom_close), 1u);
  }

  // Silence before the first buffer and after the last, and every written byte in order.
  const std::string stream = contents(played);
  // 0x80 is the middle of unsigned 8-bit sound, which is silence. The buffers hold only 1 to 8 and
  // 11 to 18, so the first other byte is the first one played.
  const auto start = stream.find_first_not_of('\x80');
  ASSERT_NE(start, std::string::npos);
  // 300 bytes each of 1 to 8, then of 11 to 18: 4800 in all.
  std::string expected;
  for (int round = 0; round < 2; ++round)
    for (int n = 1; n <= 8; ++n) expected.append(length, static_cast<char>(n + 10 * round));
  ASSERT_GE(stream.size(), start + expected.size());
  // Silence slipped between two buffers would shift the rest and show up here.
  EXPECT_EQ(stream.substr(start, expected.size()), expected);
  EXPECT_EQ(stream.find_first_not_of('\x80', start + expected.size()), std::string::npos);
}

TEST(SdlWaveOutput, ResetReturnsEveryQueuedHeaderAndNothingComesLater) {
  ScopedEnvironment env;
  env.set("SDL_AUDIODRIVER", "dummy");
  backends::sdl::SdlWaveOutput wave;
  ASSERT_EQ(wave.device_count(), 1u);
  Listener listener;
  listener.wave = &wave;
  platform::WaveOut handle{};
  ASSERT_EQ(wave.open(0, show_format, &Listener::callback, listener.instance(), handle),
            platform::ok);
  Buffers buffers(8, 22050);  // a second each: none finishes before the reset
  buffers.queue(wave, handle);
  std::this_thread::sleep_for(30ms);  // the first one is playing

  // Reset reports on the calling thread before it returns, so the events can be read without
  // waiting. With rewrites at zero, no buffer goes back into the queue.
  ASSERT_EQ(wave.reset(handle), platform::ok);
  auto done = listener.done();
  ASSERT_EQ(done.size(), 8u);
  for (std::size_t i = 0; i < done.size(); ++i) {
    EXPECT_EQ(done[i].user, i + 1);
    EXPECT_EQ(done[i].thread, std::this_thread::get_id());
  }
  for (const WaveHeader& header : buffers.headers)
    EXPECT_EQ(header.flags & (platform::whdr_done | platform::whdr_inqueue), platform::whdr_done);
  // Time for the audio thread to run on; a buffer reported a second time would raise the count.
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(listener.done().size(), 8u);

  // Written again after a reset, a buffer plays again.
  Buffers short_one(1, 64);
  short_one.queue(wave, handle);
  // The ninth report overall: eight from the reset and this one, 64 samples or about 3 ms long.
  ASSERT_TRUE(listener.wait_for_done(9));

  EXPECT_EQ(wave.close(handle), platform::ok);
  EXPECT_NE(wave.close(handle), platform::ok) << "a second close touches nothing";
  EXPECT_NE(wave.reset(handle), platform::ok);
  EXPECT_EQ(listener.count(platform::wom_close), 1u);
  EXPECT_EQ(listener.done().size(), 9u);
}

TEST(SdlWaveOutput, RefusesWhatItCannotPlayOrWouldCorruptItsQueue) {
  ScopedEnvironment env;
  env.set("SDL_AUDIODRIVER", "dummy");
  backends::sdl::SdlWaveOutput wave;
  struct Case {
    const char* what;
    std::uint32_t device;
    platform::WaveFormat format;
    bool accepted;
  };
  // Changes one field in a copy of the show's format, so each refusal has a single cause.
  auto with = [](auto change) {
    platform::WaveFormat format = show_format;
    change(format);
    return format;
  };
  const Case cases[] = {
      {"the show's format", 0, show_format, true},
      {"second device", 1, show_format, false},
      {"16 bits", 0, with([](auto& f) { f.bits_per_sample = 16; }), false},
      {"stereo", 0, with([](auto& f) { f.channels = 2; }), false},
      {"44100 Hz", 0, with([](auto& f) { f.samples_per_second = 44100; }), false},
      {"not PCM", 0, with([](auto& f) { f.format_tag = 3; }), false},
  };
  // query_format and open must agree on a refusal. The accepted format is opened after the loop,
  // with a real listener.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(wave.query_format(c.device, c.format) == platform::ok, c.accepted);
    platform::WaveOut handle{};
    if (!c.accepted) {
      EXPECT_NE(wave.open(c.device, c.format, nullptr, 0, handle), platform::ok);
    }
  }

  Listener listener;
  platform::WaveOut handle{};
  ASSERT_EQ(wave.open(0, show_format, &Listener::callback, listener.instance(), handle),
            platform::ok);
  platform::WaveOut second{};
  EXPECT_NE(wave.open(0, show_format, nullptr, 0, second), platform::ok) << "already open";
  Buffers buffers(1, 22050);
  WaveHeader& header = buffers.headers[0];
  // The steps build on each other: the header is refused unprepared, accepted once prepared, then
  // refused while it is queued.
  EXPECT_NE(wave.write(handle, header), platform::ok) << "not prepared";
  ASSERT_EQ(wave.prepare_header(handle, header), platform::ok);
  ASSERT_EQ(wave.write(handle, header), platform::ok);
  EXPECT_NE(wave.write(handle, header), platform::ok) << "already queued";
  EXPECT_NE(wave.unprepare_header(handle, header), platform::ok) << "still playing";
  EXPECT_NE(wave.write(static_cast<platform::WaveOut>(12345), header), platform::ok);
  ASSERT_EQ(wave.reset(handle), platform::ok);
  // One report shows that none of the refused writes left an entry in the queue.
  EXPECT_EQ(listener.done().size(), 1u) << "queued once, returned once";
  // The same call that was refused during play succeeds once reset has returned the header.
  EXPECT_EQ(wave.unprepare_header(handle, header), platform::ok);
  EXPECT_EQ(wave.close(handle), platform::ok);
}

TEST(SdlWaveOutput, NoAudioDriverMeansNoDevice) {
  ScopedEnvironment env;
  env.set("SDL_AUDIODRIVER", "no-such-driver");
  backends::sdl::SdlWaveOutput wave;
  // SDL cannot start audio with an unknown driver name; that must show as no device, and both
  // calls below must refuse too.
  EXPECT_EQ(wave.device_count(), 0u);
  platform::WaveOut handle{};
  EXPECT_NE(wave.query_format(0, show_format), platform::ok);
  EXPECT_NE(wave.open(0, show_format, nullptr, 0, handle), platform::ok);
}

TEST(SdlWaveOutput, CountsBuffersThatComeBackAfterTheDeviceRanDry) {
  using Kind = backends::sdl::SdlWaveOutput::Kind;
  // Both kinds must count alike, so the same steps run on a new device of each.
  for (const Kind kind : {Kind::sound, Kind::silent}) {
    SCOPED_TRACE(kind == Kind::sound ? "SDL's dummy device" : "the silent device");
    ScopedEnvironment env;
    env.set("SDL_AUDIODRIVER", "dummy");
    backends::sdl::SdlWaveOutput wave(kind);
    Listener listener;
    listener.wave = &wave;
    platform::WaveOut handle{};
    ASSERT_EQ(wave.open(0, show_format, &Listener::callback, listener.instance(), handle),
              platform::ok);
    Buffers buffers(4, 256);
    // Takes an index from 0, so write(0) queues the buffer whose user is 1.
    auto write = [&](std::size_t n) {
      ASSERT_EQ(wave.prepare_header(handle, buffers.headers[n]), platform::ok);
      ASSERT_EQ(wave.write(handle, buffers.headers[n]), platform::ok);
    };
    std::this_thread::sleep_for(60ms);
    write(0);
    EXPECT_EQ(wave.underruns(), 0u) << "the silence before the first buffer is no underrun";
    ASSERT_TRUE(listener.wait_for_done(1));
    // A buffer of 256 samples lasts about 12 ms, so after 60 ms the queue has long been empty.
    std::this_thread::sleep_for(60ms);  // the device plays silence now
    write(1);
    // Follows at once, while the buffer before it is still queued or playing, so it is not late.
    write(2);
    EXPECT_EQ(wave.underruns(), 1u) << "one buffer came back late; the next was in time";
    ASSERT_TRUE(listener.wait_for_done(3));
    std::this_thread::sleep_for(60ms);
    // The queue has run dry again, and without this reset the next write would be a second
    // underrun.
    ASSERT_EQ(wave.reset(handle), platform::ok);
    write(3);
    EXPECT_EQ(wave.underruns(), 1u) << "after a reset the device starts afresh";
    ASSERT_EQ(wave.reset(handle), platform::ok);
    EXPECT_EQ(wave.close(handle), platform::ok);
  }
}

// SDL's disk driver writing to a full device fails at once: SDL takes the device for gone
// (SDL_AUDIODEVICEREMOVED, its status stopped) and goes on calling back for sound that goes
// nowhere. The watch finds that once and says it once; what was lost counts up to the close.
// While it lives, no file of this process grows past `bytes`; a write beyond fails (EFBIG)
// instead of raising SIGXFSZ.
class FileSizeLimit {
 public:
  // The signal is ignored before the limit drops, since by default SIGXFSZ ends the process.
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &before_);
    signal_before_ = std::signal(SIGXFSZ, SIG_IGN);
    // Only the soft limit is lowered. The hard one stays as it was, so the destructor can raise
    // the soft one again without privileges.
    rlimit limit = before_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    // Undone in reverse: the limit goes back up before the signal regains its old handling.
    setrlimit(RLIMIT_FSIZE, &before_);
    std::signal(SIGXFSZ, signal_before_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit before_{};
  void (*signal_before_)(int) = SIG_DFL;
};

TEST(SdlWaveOutput, ADeviceThatStopsIsFoundAndSaidOnceAndItsLossCountedToTheClose) {
  using Kind = backends::sdl::SdlWaveOutput::Kind;
  struct Case {
    const char* what;
    const char* driver;
    Kind kind;
    bool lost;
  };
  const Case cases[] = {
      {"the disk driver on a full device", "disk", Kind::sound, true},
      {"a device that plays on", "dummy", Kind::sound, false},
      {"the silent device, which opens none", "disk", Kind::silent, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    ScopedEnvironment env;
    env.set("SDL_AUDIODRIVER", c.driver);
    // A file that cannot grow past 1 KB: a full disk, for SDL's disk driver, which takes
    // regular files and pipes only (not /dev/full, from SDL 2.30 on).
    env.set("SDL_DISKAUDIOFILE", (dir.path() + "/sound.raw").c_str());
    // Declared before the device and so destroyed after it: the limit holds for the device's whole
    // life.
    std::optional<FileSizeLimit> full;
    // Built in place, as the class cannot be copied. The limit covers all files the process
    // writes, including the temporary one in which gtest captures standard error, so output during
    // the loop must stay under 1 KB.
    if (c.lost) full.emplace(1024);
    backends::sdl::SdlWaveOutput wave(c.kind, "intro");
    Listener listener;
    listener.wave = &wave;
    // More than three seconds can use up, so the queue never runs out during the loop.
    listener.rewrites = 1'000'000;  // as the show: each finished buffer is written again
    platform::WaveOut handle{};
    ASSERT_EQ(wave.open(0, show_format, &Listener::callback, listener.instance(), handle),
              platform::ok);
    Buffers buffers(8, 1024);
    buffers.queue(wave, handle);

    ::testing::internal::CaptureStderr();
    // A counter rather than a flag, so that a second report from watch would fail the test.
    int found = 0;
    std::size_t heard_when_found = 0;
    const auto start = std::chrono::steady_clock::now();
    std::optional<std::chrono::steady_clock::time_point> found_at;
    // Runs three seconds at most, but only 300 ms past the find. That stretch gives the later
    // checks something to measure: more buffers reported and at least 300 ms of lost sound.
    while (std::chrono::steady_clock::now() - start < 3s &&
           (!found_at || std::chrono::steady_clock::now() - *found_at < 300ms)) {
      if (wave.watch()) {
        ++found;
        found_at = std::chrono::steady_clock::now();
        heard_when_found = listener.done().size();
      }
      std::this_thread::sleep_for(14ms);  // a frame
      // A device that is meant to play on has no find to wait for, so half a second without one is
      // enough.
      if (!c.lost && std::chrono::steady_clock::now() - start > 500ms) break;
    }
    // Collected before the ASSERTs below, which could leave the test with standard error still
    // captured.
    const std::string said = ::testing::internal::GetCapturedStderr();
    std::string ours;  // SDL's disk driver has its own words there too
    // Gathers each piece from the prefix to the end of its line. A message said twice would appear
    // twice, so the comparison below also proves it came once.
    for (std::size_t at = said.find("intro:"); at != std::string::npos;
         at = said.find("intro:", at + 1))
      ours += said.substr(at, said.find('\n', at) + 1 - at);
    // Read before the reset, whose returned buffers would add to the count without having been
    // played.
    const std::size_t heard = listener.done().size();
    ASSERT_EQ(wave.reset(handle), platform::ok);
    ASSERT_EQ(wave.close(handle), platform::ok);
    const auto loss = wave.sound_loss();
    EXPECT_EQ(loss.lost, c.lost);
    if (!c.lost) {
      EXPECT_EQ(found, 0);
      EXPECT_EQ(ours, "");
      continue;
    }
    EXPECT_EQ(found, 1);
    // The time is 0:00 because 1024 bytes are only about 46 ms of sound, so the file is full
    // within the first second.
    EXPECT_EQ(ours, "intro: the sound device stopped at 0:00; the show goes on without sound\n");
    EXPECT_GT(heard, heard_when_found) << "SDL calls back a device it found gone: the music goes on";
    EXPECT_GE(loss.unplayed, 300ms) << "from the loss to the close";
    std::this_thread::sleep_for(50ms);
    // Closing must stop the clock: 50 ms later the figure is still the same.
    EXPECT_EQ(wave.sound_loss().unplayed, loss.unplayed) << "no more after the close";
  }
}

TEST(SdlWaveOutput, SilentDeviceOpensNoSoundAndPlaysAtItsOwnRealTimePace) {
  ScopedEnvironment env;
  env.set("SDL_AUDIODRIVER", "no-such-driver");  // a real device could not open
  backends::sdl::SdlWaveOutput wave(backends::sdl::SdlWaveOutput::Kind::silent);
  EXPECT_EQ(wave.device_count(), 1u);
  // The silent device reports itself present without starting SDL's audio; the same check at the
  // end covers open, play and close.
  EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
  Listener listener;
  listener.wave = &wave;
  listener.rewrites = 1000;
  platform::WaveOut handle{};
  ASSERT_EQ(wave.open(0, show_format, &Listener::callback, listener.instance(), handle),
            platform::ok);
  // Taken before anything is queued, so the measured time covers all the playing.
  const auto start = std::chrono::steady_clock::now();
  Buffers buffers(8, 1024);
  buffers.queue(wave, handle);
  // Twelve is more than the eight first queued, so at least four rewritten buffers have played
  // too.
  ASSERT_TRUE(listener.wait_for_done(12));
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ASSERT_EQ(wave.reset(handle), platform::ok);
  const auto done = listener.done();
  // Reset returned the queue; what played before it kept to 22050 samples a second.
  const std::size_t played = done.size() - 8;
  // A buffer lasts 1024 / 22050 s, about 46 ms. With the allowance of one buffer, 12 played need
  // at least 11 * 46 ms, about 0.51 s. There is no lower bound, so a slow machine does not fail
  // the test.
  EXPECT_LE(static_cast<double>(played), seconds * 22050 / 1024 + 1) << "never runs ahead";
  // The buffers that reset returned continue the same cycle, in queue order after the played ones.
  for (std::size_t i = 0; i < done.size(); ++i) EXPECT_EQ(done[i].user, i % 8 + 1) << i;
  EXPECT_EQ(wave.close(handle), platform::ok);
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(listener.done().size(), done.size()) << "nothing after the close";
  EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
}

}  // namespace

#endif  // INTRO_HAVE_SDL
