// The SDL2 sound device with SDL's dummy and disk drivers: its callbacks come on SDL's own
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
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "backends/sdl/sdl_sound.h"
#include "tests/backends/posix/test_environment.h"
#include "tests/backends/sound/test_access.h"

namespace {

using namespace std::chrono_literals;
using backends::testing::contents;
using backends::testing::ScopedEnvironment;
using backends::testing::TempDir;

// Collects reports; can queue each finished buffer again with new contents, as the show does.
struct Listener final : platform::FinishedBuffers {
  struct Event {
    int number;
    std::thread::id thread;
  };
  void on_buffer_finished(int number) override {
    bool again = false;
    {
      const std::lock_guard lock(mutex);
      events.push_back({number, std::this_thread::get_id()});
      if (rewrites > 0) {
        --rewrites;
        again = true;
      }
    }
    if (again) {
      const platform::SoundBuffer& buffer = ring[static_cast<std::size_t>(number - 1)];
      std::memset(buffer.samples, number + 10, buffer.length);
      EXPECT_TRUE(sound->queue(number));
    }
    changed.notify_all();
  }
  std::vector<Event> done() {
    const std::lock_guard lock(mutex);
    return events;
  }
  bool wait_for_done(std::size_t n) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, 3s, [&] { return events.size() >= n; });
  }

  platform::SoundOutput* sound = nullptr;
  std::span<const platform::SoundBuffer> ring;
  int rewrites = 0;
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<Event> events;
};

// A ring of buffers of the given lengths, buffer n all n.
struct Buffers {
  Buffers(std::size_t count, std::uint32_t length) : data(count), views(count) {
    for (std::size_t n = 0; n < count; ++n) {
      data[n].assign(length, static_cast<std::uint8_t>(n + 1));
      views[n] = platform::SoundBuffer{data[n].data(), length};
    }
  }
  // Opens the device with the ring for the listener.
  bool open(platform::SoundOutput& sound, Listener& listener) {
    listener.sound = &sound;
    listener.ring = views;
    std::size_t ready = 0;
    return sound.open(views, listener, ready) && ready == views.size();
  }
  void queue_all(platform::SoundOutput& sound) {
    for (std::size_t n = 1; n <= views.size(); ++n) ASSERT_TRUE(sound.queue(static_cast<int>(n)));
  }
  std::vector<std::vector<std::uint8_t>> data;
  std::vector<platform::SoundBuffer> views;
};

TEST(SdlSound, PlaysWrittenBuffersInOrderWithoutGapsAndReportsEachOnce) {
  TempDir dir;
  const std::string played = dir / "played.raw";
  ScopedEnvironment env;
  env.set("SDL_AUDIODRIVER", "disk");
  env.set("SDL_DISKAUDIOFILE", played);
  env.set("SDL_DISKAUDIODELAY", "1");

  constexpr std::uint32_t length = 300;  // not a multiple of SDL's own buffer
  {
    backends::sdl::SdlSound sound;
    ASSERT_TRUE(sound.device_present());
    ASSERT_TRUE(sound.takes_show_format());
    Listener listener;
    listener.rewrites = 8;  // each buffer comes back once more with new contents
    Buffers buffers(8, length);
    ASSERT_TRUE(buffers.open(sound, listener));
    buffers.queue_all(sound);
    ASSERT_TRUE(listener.wait_for_done(16));
    std::this_thread::sleep_for(50ms);  // nothing more may come

    const auto done = listener.done();
    ASSERT_EQ(done.size(), 16u);
    for (std::size_t i = 0; i < done.size(); ++i) {
      EXPECT_EQ(done[i].number, static_cast<int>(i % 8 + 1)) << i;
      EXPECT_NE(done[i].thread, std::this_thread::get_id()) << "reported on SDL's audio thread";
    }
    EXPECT_EQ(backends::sound::TestAccess::queued(sound), 0u);
    EXPECT_TRUE(sound.close());
  }

  // Silence before the first buffer and after the last, and every written byte in order.
  const std::string stream = contents(played);
  const auto start = stream.find_first_not_of('\x80');
  ASSERT_NE(start, std::string::npos);
  std::string expected;
  for (int round = 0; round < 2; ++round)
    for (int n = 1; n <= 8; ++n) expected.append(length, static_cast<char>(n + 10 * round));
  ASSERT_GE(stream.size(), start + expected.size());
  EXPECT_EQ(stream.substr(start, expected.size()), expected);
  EXPECT_EQ(stream.find_first_not_of('\x80', start + expected.size()), std::string::npos);
}

TEST(SdlSound, ResetReturnsEveryQueuedHeaderAndNothingComesLater) {
  ScopedEnvironment env;
  env.set("SDL_AUDIODRIVER", "dummy");
  backends::sdl::SdlSound sound;
  ASSERT_TRUE(sound.device_present());
  Listener listener;
  Buffers buffers(9, 22050);  // a second each: none finishes before the reset
  buffers.data[8].resize(64);  // but the ninth, a short one
  buffers.views[8].length = 64;
  ASSERT_TRUE(buffers.open(sound, listener));
  for (int n = 1; n <= 8; ++n) ASSERT_TRUE(sound.queue(n));
  std::this_thread::sleep_for(30ms);  // the first one is playing

  ASSERT_TRUE(sound.reset());
  auto done = listener.done();
  ASSERT_EQ(done.size(), 8u);
  for (std::size_t i = 0; i < done.size(); ++i) {
    EXPECT_EQ(done[i].number, static_cast<int>(i + 1));
    EXPECT_EQ(done[i].thread, std::this_thread::get_id());
  }
  EXPECT_EQ(backends::sound::TestAccess::queued(sound), 0u);
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(listener.done().size(), 8u);

  // Queued after a reset, a buffer plays.
  ASSERT_TRUE(sound.queue(9));
  ASSERT_TRUE(listener.wait_for_done(9));

  EXPECT_TRUE(sound.close());
  EXPECT_FALSE(sound.close()) << "a second close touches nothing";
  EXPECT_FALSE(sound.reset());
  EXPECT_EQ(listener.done().size(), 9u);
}

TEST(SdlSound, RefusesWhatItCannotPlayOrWouldCorruptItsQueue) {
  ScopedEnvironment env;
  env.set("SDL_AUDIODRIVER", "dummy");
  backends::sdl::SdlSound sound;
  Listener listener;
  listener.sound = &sound;
  Buffers buffers(3, 22050);
  buffers.views[1].length = 0;  // an empty buffer, which would come back at once
  std::size_t ready = 0;
  ASSERT_TRUE(sound.open(buffers.views, listener, ready));
  EXPECT_EQ(ready, 1u) << "the ready ones end before the empty one";
  EXPECT_FALSE(sound.open(buffers.views, listener, ready)) << "already open";
  for (int number : {2, 3, 0, 4}) EXPECT_FALSE(sound.queue(number)) << "not ready: " << number;
  ASSERT_TRUE(sound.queue(1));
  EXPECT_FALSE(sound.queue(1)) << "already queued";
  ASSERT_TRUE(sound.reset());
  EXPECT_EQ(listener.done().size(), 1u) << "queued once, returned once";
  EXPECT_TRUE(sound.close());
}

TEST(SdlSound, NoAudioDriverMeansNoDevice) {
  ScopedEnvironment env;
  env.set("SDL_AUDIODRIVER", "no-such-driver");
  backends::sdl::SdlSound sound;
  EXPECT_FALSE(sound.device_present());
  EXPECT_FALSE(sound.takes_show_format());
  Listener listener;
  Buffers buffers(1, 64);
  EXPECT_FALSE(buffers.open(sound, listener));
}

TEST(SdlSound, CountsBuffersThatComeBackAfterTheDeviceRanDry) {
  using Kind = backends::sdl::SdlSound::Kind;
  for (const Kind kind : {Kind::sound, Kind::silent}) {
    SCOPED_TRACE(kind == Kind::sound ? "SDL's dummy device" : "the silent device");
    ScopedEnvironment env;
    env.set("SDL_AUDIODRIVER", "dummy");
    backends::sdl::SdlSound wave(kind);
    Listener listener;
    Buffers buffers(4, 256);
    ASSERT_TRUE(buffers.open(wave, listener));
    auto write = [&](std::size_t n) { ASSERT_TRUE(wave.queue(static_cast<int>(n + 1))); };
    std::this_thread::sleep_for(60ms);
    write(0);
    EXPECT_EQ(wave.underruns(), 0u) << "the silence before the first buffer is no underrun";
    ASSERT_TRUE(listener.wait_for_done(1));
    std::this_thread::sleep_for(60ms);  // the device plays silence now
    write(1);
    write(2);
    EXPECT_EQ(wave.underruns(), 1u) << "one buffer came back late; the next was in time";
    ASSERT_TRUE(listener.wait_for_done(3));
    std::this_thread::sleep_for(60ms);
    ASSERT_TRUE(wave.reset());
    write(3);
    EXPECT_EQ(wave.underruns(), 1u) << "after a reset the device starts afresh";
    ASSERT_TRUE(wave.reset());
    EXPECT_TRUE(wave.close());
  }
}

// SDL's disk driver writing to a full device fails at once: SDL takes the device for gone
// (SDL_AUDIODEVICEREMOVED, its status stopped) and goes on calling back for sound that goes
// nowhere. The watch finds that once and says it once; what was lost counts up to the close.
// While it lives, no file of this process grows past `bytes`; a write beyond fails (EFBIG)
// instead of raising SIGXFSZ.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &before_);
    signal_before_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = before_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &before_);
    std::signal(SIGXFSZ, signal_before_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit before_{};
  void (*signal_before_)(int) = SIG_DFL;
};

TEST(SdlSound, ADeviceThatStopsIsFoundAndSaidOnceAndItsLossCountedToTheClose) {
  using Kind = backends::sdl::SdlSound::Kind;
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
    std::optional<FileSizeLimit> full;
    if (c.lost) full.emplace(1024);
    backends::sdl::SdlSound wave(c.kind, "intro");
    Listener listener;
    listener.rewrites = 1'000'000;  // as the show: each finished buffer is queued again
    Buffers buffers(8, 1024);
    ASSERT_TRUE(buffers.open(wave, listener));
    buffers.queue_all(wave);

    ::testing::internal::CaptureStderr();
    int found = 0;
    std::size_t heard_when_found = 0;
    const auto start = std::chrono::steady_clock::now();
    std::optional<std::chrono::steady_clock::time_point> found_at;
    while (std::chrono::steady_clock::now() - start < 3s &&
           (!found_at || std::chrono::steady_clock::now() - *found_at < 300ms)) {
      if (wave.watch()) {
        ++found;
        found_at = std::chrono::steady_clock::now();
        heard_when_found = listener.done().size();
      }
      std::this_thread::sleep_for(14ms);  // a frame
      if (!c.lost && std::chrono::steady_clock::now() - start > 500ms) break;
    }
    const std::string said = ::testing::internal::GetCapturedStderr();
    std::string ours;  // SDL's disk driver has its own words there too
    for (std::size_t at = said.find("intro:"); at != std::string::npos;
         at = said.find("intro:", at + 1))
      ours += said.substr(at, said.find('\n', at) + 1 - at);
    const std::size_t heard = listener.done().size();
    ASSERT_TRUE(wave.reset());
    ASSERT_TRUE(wave.close());
    const auto loss = wave.sound_loss();
    EXPECT_EQ(loss.lost, c.lost);
    if (!c.lost) {
      EXPECT_EQ(found, 0);
      EXPECT_EQ(ours, "");
      continue;
    }
    EXPECT_EQ(found, 1);
    EXPECT_EQ(ours, "intro: the sound device stopped at 0:00; the show goes on without sound\n");
    EXPECT_GT(heard, heard_when_found) << "SDL calls back a device it found gone: the music goes on";
    EXPECT_GE(loss.unplayed, 300ms) << "from the loss to the close";
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(wave.sound_loss().unplayed, loss.unplayed) << "no more after the close";
  }
}

TEST(SdlSound, SilentDeviceOpensNoSoundAndPlaysAtItsOwnRealTimePace) {
  ScopedEnvironment env;
  env.set("SDL_AUDIODRIVER", "no-such-driver");  // a real device could not open
  backends::sdl::SdlSound wave(backends::sdl::SdlSound::Kind::silent);
  EXPECT_TRUE(wave.device_present());
  EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
  Listener listener;
  listener.rewrites = 1000;
  Buffers buffers(8, 1024);
  ASSERT_TRUE(buffers.open(wave, listener));
  const auto start = std::chrono::steady_clock::now();
  buffers.queue_all(wave);
  ASSERT_TRUE(listener.wait_for_done(12));
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ASSERT_TRUE(wave.reset());
  const auto done = listener.done();
  // Reset returned the queue; what played before it kept to 22050 samples a second.
  const std::size_t played = done.size() - 8;
  EXPECT_LE(static_cast<double>(played), seconds * 22050 / 1024 + 1) << "never runs ahead";
  for (std::size_t i = 0; i < done.size(); ++i) EXPECT_EQ(done[i].number, static_cast<int>(i % 8 + 1)) << i;
  EXPECT_TRUE(wave.close());
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(listener.done().size(), done.size()) << "nothing after the close";
  EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
}

}  // namespace

#endif  // INTRO_HAVE_SDL
