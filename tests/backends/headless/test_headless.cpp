// The headless backend's contract: the frame clock and wave-out device, faults, calls.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "backends/emulated/emulated_windowing.h"
#include "backends/headless/headless.h"
#include "tests/backends/memory/test_access.h"

namespace {

using backends::Call;
using platform::WaveHeader;
using Memory = backends::memory::TestAccess;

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
  for (int frame = 0; frame < 70; ++frame) headless.present(Memory::front(headless.screen()));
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
  for (int frame = 0; frame < 70; ++frame) headless.present(Memory::front(headless.screen()));
  EXPECT_EQ(ring.listener.done.size(), 8u) << "nothing after close";
}

TEST(HeadlessWaveOut, TheRefreshRateSetsTheClock) {
  backends::headless::Options options;
  options.refresh_hz = 35;
  backends::headless::Headless headless(options);
  Ring ring(headless);
  for (int frame = 0; frame < 35; ++frame) headless.present(Memory::front(headless.screen()));
  EXPECT_EQ(ring.listener.done.size(), 21u);
}

TEST(HeadlessWaveOutThread, NotificationsRunOnTheirOwnThreadInOrder) {
  backends::headless::Options options;
  options.audio_thread = true;
  backends::headless::Headless headless(options);
  Ring ring(headless);
  for (int frame = 0; frame < 140; ++frame) {
    headless.present(Memory::front(headless.screen()));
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
  platform::SystemServices& files = headless.platform().system;
  EXPECT_TRUE(files.create_temporary_file("a", name, file));
  EXPECT_FALSE(files.create_temporary_file("b", name, file));
  EXPECT_TRUE(files.create_temporary_file("c", name, file));
  hooks.fail(Call::wave_device_count);
  EXPECT_EQ(headless.wave().device_count(), 0u);
  hooks.clear_faults();
  EXPECT_EQ(headless.wave().device_count(), 1u);
  EXPECT_EQ(hooks.calls_of({Call::create_temporary_file}).size(), 3u);
}

// Registers a window class for the procedure; returns the creation of a window of it.
platform::WindowCreation register_class(platform::Windowing& windowing,
                                       platform::WindowProcedure& procedure) {
  platform::WindowClass window_class;
  window_class.procedure = &procedure;
  window_class.class_name = "c";
  EXPECT_TRUE(windowing.register_class(window_class));
  platform::WindowCreation creation;
  creation.class_name = "c";
  return creation;
}

TEST(EmulatedWindowing, TheQuitMessageComesAfterEverythingElseAndCarriesItsCode) {
  backends::headless::Headless headless;
  auto& windowing = headless.windowing();
  struct Procedure : platform::WindowProcedure {
    std::intptr_t window_procedure(platform::WindowHandle, std::uint32_t, std::uintptr_t,
                                   std::intptr_t) override {
      return 0;
    }
  } procedure;
  platform::WindowCreation creation = register_class(windowing, procedure);
  ASSERT_NE(windowing.create_window(creation), platform::WindowHandle::none);
  windowing.post_quit_message(3);
  windowing.post(platform::wm_keydown, 27);
  platform::Message message;
  ASSERT_TRUE(windowing.peek_message(message));
  EXPECT_EQ(message.id, platform::wm_keydown);
  ASSERT_TRUE(windowing.peek_message(message));
  EXPECT_EQ(message.id, platform::wm_quit);
  EXPECT_EQ(message.wparam, 3u);
  EXPECT_FALSE(windowing.peek_message(message));
}

// A backend whose system cannot make the window refuses the program's: no creation message,
// no window, and a later attempt that the system allows succeeds.
TEST(EmulatedWindowing, AWindowTheSystemCannotMakeIsRefusedBeforeItsCreationMessage) {
  struct System final : backends::emulated::WindowEvents {
    bool make_window(const platform::WindowCreation& creation) override {
      asked_title = creation.title;
      return can_make;
    }
    bool can_make = false;
    const char* asked_title = nullptr;
  } system;
  struct Procedure : platform::WindowProcedure {
    std::intptr_t window_procedure(platform::WindowHandle, std::uint32_t message, std::uintptr_t,
                                   std::intptr_t) override {
      messages.push_back(message);
      return 0;
    }
    std::vector<std::uint32_t> messages;
  } procedure;
  backends::emulated::EmulatedWindowing windowing(backends::no_hooks(), &system);
  platform::WindowCreation creation = register_class(windowing, procedure);
  creation.title = "Desktop Window";

  EXPECT_EQ(windowing.create_window(creation), platform::WindowHandle::none);
  EXPECT_STREQ(system.asked_title, "Desktop Window");
  EXPECT_FALSE(windowing.window_exists());
  EXPECT_TRUE(procedure.messages.empty());

  system.can_make = true;
  EXPECT_NE(windowing.create_window(creation), platform::WindowHandle::none);
  EXPECT_EQ(procedure.messages, (std::vector<std::uint32_t>{platform::wm_create}));
}

// A full queue refuses keys but keeps a close, which comes next; a held key's repeats are
// counted in one message instead of filling the queue.
TEST(EmulatedWindowing, AFullQueueNeverLosesACloseAndRepeatsAreCounted) {
  using platform::Message;
  backends::emulated::EmulatedWindowing windowing;
  constexpr std::intptr_t repeat = platform::key_previously_down | 1;
  const auto take_all = [&] {
    std::vector<Message> taken;
    for (Message message; windowing.peek_message(message);) taken.push_back(message);
    return taken;
  };

  for (int i = 0; i < 64; ++i) ASSERT_TRUE(windowing.post(platform::wm_keydown, 'A', 1));
  EXPECT_FALSE(windowing.post(platform::wm_keydown, 'B', 1)) << "the queue is full";
  EXPECT_TRUE(windowing.post(platform::wm_syscommand, platform::sc_close));
  std::vector<Message> taken = take_all();
  ASSERT_EQ(taken.size(), 65u);
  EXPECT_EQ(taken.front().id, platform::wm_syscommand);
  EXPECT_EQ(taken.front().wparam, platform::sc_close);
  EXPECT_EQ(taken.back().wparam, 'A');

  ASSERT_TRUE(windowing.post(platform::wm_keydown, 'A', 1));
  for (int i = 0; i < 300; ++i) ASSERT_TRUE(windowing.post(platform::wm_keydown, 'A', repeat));
  ASSERT_TRUE(windowing.post(platform::wm_keydown, 'B', repeat));
  ASSERT_TRUE(windowing.post(platform::wm_keydown, 'A', repeat));
  taken = take_all();
  ASSERT_EQ(taken.size(), 4u);
  EXPECT_EQ(taken[0].lparam, 1) << "the first press stays a press of its own";
  EXPECT_EQ(taken[1].lparam, platform::key_previously_down | 300);
  EXPECT_EQ(taken[2].wparam, 'B');
  EXPECT_EQ(taken[3].lparam, repeat) << "another key in between starts a new count";
}

}  // namespace
