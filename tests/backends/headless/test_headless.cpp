// The headless backend's contract: the frame clock and wave-out device, the window's event
// queue, faults, calls.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "backends/emulated/emulated_windowing.h"
#include "backends/headless/headless.h"
#include "tests/backends/emulated/test_access.h"

namespace {

using backends::Call;
using platform::WaveHeader;
using platform::WindowEvent;

struct Listener {
  static void callback(platform::WaveOut device, std::uint32_t message, std::uintptr_t instance,
                       WaveHeader* header) {
    auto* self = reinterpret_cast<Listener*>(instance);
    if (message != platform::wom_done) return;
    self->done.push_back(header->user);
    if (self->requeue) self->wave->write(device, *header);
  }
  platform::WaveOutput* wave = nullptr;
  bool requeue = true;
  std::vector<std::uintptr_t> done;
};

struct Ring {
  explicit Ring(backends::headless::Headless& headless) : wave(headless.wave()) {
    listener.wave = &wave;
    platform::WaveFormat format = platform::show_wave_format();
    EXPECT_EQ(wave.open(0, format, &Listener::callback, reinterpret_cast<std::uintptr_t>(&listener),
                        handle),
              platform::ok);
    for (std::size_t n = 0; n < 8; ++n) {
      buffers[n].assign(1024, static_cast<std::uint8_t>(n));
      headers[n].data = buffers[n].data();
      headers[n].buffer_length = 1024;
      headers[n].user = n + 1;
      wave.prepare_header(handle, headers[n]);
      wave.write(handle, headers[n]);
    }
  }
  backends::headless::HeadlessWaveOut& wave;
  platform::WaveOut handle{};
  Listener listener;
  std::vector<std::uint8_t> buffers[8];
  WaveHeader headers[8];
};

TEST(HeadlessWaveOut, FlipsPlayBuffersInOrderAgainstTheVirtualClock) {
  backends::headless::Headless headless;
  Ring ring(headless);
  for (int frame = 0; frame < 70; ++frame) headless.present(headless.screen().front());
  EXPECT_EQ(headless.wave().played().size(), 21u * 1024u) << "one second of virtual time";
  std::vector<std::uintptr_t> expected;
  for (int i = 0; i < 21; ++i) expected.push_back(static_cast<std::uintptr_t>(i % 8 + 1));
  EXPECT_EQ(ring.listener.done, expected);
  EXPECT_EQ(headless.wave().played()[0], 0);
  EXPECT_EQ(headless.wave().played()[8 * 1024], 0) << "buffer 1 again after buffer 8";
  EXPECT_EQ(headless.wave().played()[7 * 1024], 7);
}

TEST(HeadlessWaveOut, ResetReturnsEveryQueuedBufferUnplayedAndCloseRefusesWhilePlaying) {
  backends::headless::Headless headless;
  Ring ring(headless);
  EXPECT_NE(headless.wave().close(ring.handle), platform::ok);
  ring.listener.requeue = false;
  EXPECT_EQ(headless.wave().reset(ring.handle), platform::ok);
  EXPECT_EQ(ring.listener.done.size(), 8u);
  EXPECT_TRUE(headless.wave().played().empty());
  EXPECT_EQ(headless.wave().close(ring.handle), platform::ok);
  for (int frame = 0; frame < 70; ++frame) headless.present(headless.screen().front());
  EXPECT_EQ(ring.listener.done.size(), 8u) << "nothing after close";
}

TEST(HeadlessWaveOut, TheRefreshRateSetsTheClock) {
  backends::headless::Options options;
  options.refresh_hz = 35;
  backends::headless::Headless headless(options);
  Ring ring(headless);
  for (int frame = 0; frame < 35; ++frame) headless.present(headless.screen().front());
  EXPECT_EQ(ring.listener.done.size(), 21u);
}

TEST(HeadlessWaveOutThread, NotificationsRunOnTheirOwnThreadInOrder) {
  backends::headless::Options options;
  options.audio_thread = true;
  backends::headless::Headless headless(options);
  Ring ring(headless);
  for (int frame = 0; frame < 140; ++frame) {
    headless.present(headless.screen().front());
    headless.wave().settle();
  }
  ring.listener.requeue = false;
  headless.wave().reset(ring.handle);
  ASSERT_GE(ring.listener.done.size(), 42u);
  for (std::size_t i = 0; i < 42; ++i) EXPECT_EQ(ring.listener.done[i], i % 8 + 1);
  EXPECT_EQ(headless.wave().close(ring.handle), platform::ok);
}

TEST(Faults, FailAlwaysOrOnTheNthCallAndRecordWhatWasCalled) {
  backends::headless::Headless headless;
  auto& hooks = headless.hooks();
  platform::File file{};
  std::string name;
  hooks.fail(Call::create_temporary_file, 2);
  hooks.record_calls(true);
  EXPECT_TRUE(headless.files().create_temporary_file("a", name, file));
  EXPECT_FALSE(headless.files().create_temporary_file("b", name, file));
  EXPECT_TRUE(headless.files().create_temporary_file("c", name, file));
  hooks.fail(Call::wave_device_count);
  EXPECT_EQ(headless.wave().device_count(), 0u);
  hooks.clear_faults();
  EXPECT_EQ(headless.wave().device_count(), 1u);
  EXPECT_EQ(hooks.calls_of({Call::create_temporary_file}).size(), 3u);
}

TEST(EmulatedWindowing, EventsComeInOrderAndNoneOnceTheWindowIsClosed) {
  backends::emulated::EmulatedWindowing windowing;
  EXPECT_FALSE(windowing.post(WindowEvent::escape)) << "no window yet";
  ASSERT_TRUE(windowing.open_window({"Desktop Window", "c"}));
  EXPECT_FALSE(windowing.open_window({"Desktop Window", "c"})) << "one window";
  ASSERT_TRUE(windowing.post(WindowEvent::other, 'A'));
  ASSERT_TRUE(windowing.post(WindowEvent::escape));
  EXPECT_EQ(windowing.next_event(), WindowEvent::other);
  EXPECT_EQ(windowing.next_event(), WindowEvent::escape);
  EXPECT_EQ(windowing.next_event(), WindowEvent::none);

  ASSERT_TRUE(windowing.post(WindowEvent::escape));
  EXPECT_TRUE(windowing.close_window());
  EXPECT_FALSE(windowing.close_window());
  EXPECT_EQ(windowing.next_event(), WindowEvent::none) << "a closed window's events never come";
  EXPECT_FALSE(windowing.post(WindowEvent::close));
}

// A backend whose system cannot make the window refuses the show's, and a later attempt that
// the system allows succeeds.
TEST(EmulatedWindowing, AWindowTheSystemCannotMakeIsRefused) {
  struct System final : backends::emulated::WindowSystem {
    bool make_window(const platform::WindowNames& names) override {
      asked_title = names.title;
      return can_make;
    }
    void window_closed() override { ++closed; }
    bool can_make = false;
    const char* asked_title = nullptr;
    int closed = 0;
  } system;
  backends::emulated::EmulatedWindowing windowing(&system);

  EXPECT_FALSE(windowing.open_window({"Desktop Window", "c"}));
  EXPECT_STREQ(system.asked_title, "Desktop Window");
  EXPECT_FALSE(backends::emulated::TestAccess::window_open(windowing));
  EXPECT_FALSE(windowing.close_window());
  EXPECT_EQ(system.closed, 0);

  system.can_make = true;
  EXPECT_TRUE(windowing.open_window({"Desktop Window", "c"}));
  EXPECT_TRUE(windowing.close_window());
  EXPECT_EQ(system.closed, 1);
}

// A full queue refuses keys but keeps a close, which comes next; a held key's repeats come
// as one event instead of filling the queue.
TEST(EmulatedWindowing, AFullQueueNeverLosesACloseAndRepeatsAreCounted) {
  backends::emulated::EmulatedWindowing windowing;
  ASSERT_TRUE(windowing.open_window({"Desktop Window", "c"}));
  const auto take_all = [&] {
    std::vector<WindowEvent> taken;
    for (WindowEvent event; (event = windowing.next_event()) != WindowEvent::none;)
      taken.push_back(event);
    return taken;
  };

  for (int i = 0; i < 64; ++i) ASSERT_TRUE(windowing.post(WindowEvent::other, 'A'));
  EXPECT_FALSE(windowing.post(WindowEvent::escape)) << "the queue is full";
  EXPECT_TRUE(windowing.post(WindowEvent::close));
  std::vector<WindowEvent> taken = take_all();
  ASSERT_EQ(taken.size(), 65u);
  EXPECT_EQ(taken.front(), WindowEvent::close);
  EXPECT_EQ(taken.back(), WindowEvent::other);

  ASSERT_TRUE(windowing.post(WindowEvent::other, 'A'));
  for (int i = 0; i < 300; ++i) ASSERT_TRUE(windowing.post(WindowEvent::other, 'A', true));
  ASSERT_TRUE(windowing.post(WindowEvent::other, 'B', true));
  ASSERT_TRUE(windowing.post(WindowEvent::other, 'A', true));
  ASSERT_TRUE(windowing.post(WindowEvent::escape, 27));
  for (int i = 0; i < 300; ++i) ASSERT_TRUE(windowing.post(WindowEvent::escape, 27, true));
  taken = take_all();
  // The first press stays a press of its own; another key in between starts a new count.
  EXPECT_EQ(taken, (std::vector<WindowEvent>{WindowEvent::other, WindowEvent::other,
                                             WindowEvent::other, WindowEvent::other,
                                             WindowEvent::escape, WindowEvent::escape}));
}

// The headless platform's window records each call and refuses opening and closing on demand.
TEST(Faults, TheWindowsOpeningAndClosingCanBeRefused) {
  backends::headless::Headless headless;
  auto& hooks = headless.hooks();
  platform::Windowing& windowing = headless.platform().windowing;
  hooks.record_calls(true);
  hooks.fail(Call::open_window, 1);
  EXPECT_FALSE(windowing.open_window({"Desktop Window", "c"}));
  ASSERT_TRUE(windowing.open_window({"Desktop Window", "c"}));
  headless.windowing().post(WindowEvent::escape);
  EXPECT_EQ(windowing.next_event(), WindowEvent::escape);
  hooks.fail(Call::close_window);
  EXPECT_FALSE(windowing.close_window());
  EXPECT_TRUE(backends::emulated::TestAccess::window_open(headless.windowing()));
  hooks.clear_faults();
  EXPECT_TRUE(windowing.close_window());
  const std::vector<std::pair<Call, std::uint64_t>> expected = {
      {Call::open_window, 0}, {Call::open_window, 0},
      {Call::next_event, static_cast<std::uint64_t>(WindowEvent::escape)},
      {Call::close_window, 0}, {Call::close_window, 0}};
  EXPECT_EQ(hooks.calls(), expected);
}

}  // namespace
