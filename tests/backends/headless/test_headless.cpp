// The headless backend's contract: the frame clock and sound device, faults, calls.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "backends/emulated/emulated_windowing.h"
#include "backends/headless/headless.h"
#include "tests/backends/memory/test_access.h"
#include "tests/backends/sound/test_access.h"

namespace {

using backends::Call;
using Memory = backends::memory::TestAccess;

// Takes each finished buffer's number and queues it again, as the show does, while asked to.
struct Listener final : platform::FinishedBuffers {
  void on_buffer_finished(int number) override {
    done.push_back(number);
    if (requeue) sound->queue(number);
  }
  platform::SoundOutput* sound = nullptr;
  bool requeue = true;
  std::vector<int> done;
};

// Eight buffers of 1024 samples, buffer n all n - 1, opened and queued in order.
struct Ring {
  explicit Ring(backends::headless::Headless& headless) : sound(headless.sound()) {
    listener.sound = &sound;
    for (std::size_t n = 0; n < 8; ++n) {
      buffers[n].assign(1024, static_cast<std::uint8_t>(n));
      views[n] = platform::SoundBuffer{buffers[n].data(), 1024};
    }
    std::size_t ready = 0;
    EXPECT_TRUE(sound.open(views, listener, ready));
    EXPECT_EQ(ready, 8u);
    for (int n = 1; n <= 8; ++n) EXPECT_TRUE(sound.queue(n));
  }
  backends::headless::HeadlessSound& sound;
  Listener listener;
  std::vector<std::uint8_t> buffers[8];
  platform::SoundBuffer views[8];
};

TEST(HeadlessSound, FlipsPlayBuffersInOrderAgainstTheVirtualClock) {
  backends::headless::Headless headless;
  Ring ring(headless);
  for (int frame = 0; frame < 70; ++frame) headless.present(Memory::front(headless.screen()));
  EXPECT_EQ(headless.sound().played().size(), 21u * 1024u) << "one second of virtual time";
  std::vector<int> expected;
  for (int i = 0; i < 21; ++i) expected.push_back(i % 8 + 1);
  EXPECT_EQ(ring.listener.done, expected);
  EXPECT_EQ(headless.sound().played()[0], 0);
  EXPECT_EQ(headless.sound().played()[8 * 1024], 0) << "buffer 1 again after buffer 8";
  EXPECT_EQ(headless.sound().played()[7 * 1024], 7);
}

TEST(HeadlessSound, ResetReturnsEveryQueuedBufferUnplayedAndCloseRefusesWhilePlaying) {
  backends::headless::Headless headless;
  Ring ring(headless);
  EXPECT_FALSE(headless.sound().close());
  ring.listener.requeue = false;
  EXPECT_TRUE(headless.sound().reset());
  EXPECT_EQ(ring.listener.done, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_TRUE(headless.sound().played().empty());
  EXPECT_TRUE(headless.sound().close());
  for (int frame = 0; frame < 70; ++frame) headless.present(Memory::front(headless.screen()));
  EXPECT_EQ(ring.listener.done.size(), 8u) << "nothing after close";
}

TEST(HeadlessSound, TheRefreshRateSetsTheClock) {
  backends::headless::Options options;
  options.refresh_hz = 35;
  backends::headless::Headless headless(options);
  Ring ring(headless);
  for (int frame = 0; frame < 35; ++frame) headless.present(Memory::front(headless.screen()));
  EXPECT_EQ(ring.listener.done.size(), 21u);
}

TEST(HeadlessSoundThread, NotificationsRunOnTheirOwnThreadInOrder) {
  backends::headless::Options options;
  options.audio_thread = true;
  backends::headless::Headless headless(options);
  Ring ring(headless);
  for (int frame = 0; frame < 140; ++frame) {
    headless.present(Memory::front(headless.screen()));
    headless.sound().settle();
  }
  ring.listener.requeue = false;
  headless.sound().reset();
  ASSERT_GE(ring.listener.done.size(), 42u);
  for (std::size_t i = 0; i < 42; ++i) EXPECT_EQ(ring.listener.done[i], static_cast<int>(i % 8 + 1));
  EXPECT_TRUE(headless.sound().close());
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
  hooks.fail(Call::sound_device_present);
  EXPECT_FALSE(headless.platform().sound.device_present());
  EXPECT_TRUE(headless.sound().device_present()) << "the device itself is there";
  hooks.clear_faults();
  EXPECT_TRUE(headless.platform().sound.device_present());
  EXPECT_EQ(hooks.calls_of({Call::create_temporary_file}).size(), 3u);
}

// The platform's sound goes through the faults: a failing call is refused before it reaches
// the device, and every call is recorded with its buffer's number.
TEST(Faults, TheSoundsCallsFailBeforeTheDeviceAndAreRecorded) {
  backends::headless::Headless headless;
  platform::SoundOutput& sound = headless.platform().sound;
  auto& hooks = headless.hooks();
  Listener listener;
  listener.sound = &sound;
  listener.requeue = false;
  std::uint8_t samples[2][64] = {};
  const platform::SoundBuffer ring[2] = {{samples[0], 64}, {samples[1], 64}};
  std::size_t ready = 0;

  hooks.fail(Call::sound_takes_show_format, 1);
  EXPECT_FALSE(sound.takes_show_format());
  EXPECT_TRUE(sound.takes_show_format());
  hooks.fail(Call::sound_open, 1);
  EXPECT_FALSE(sound.open(ring, listener, ready));
  EXPECT_FALSE(backends::sound::TestAccess::is_open(headless.sound())) << "refused before the device";
  ASSERT_TRUE(sound.open(ring, listener, ready));
  EXPECT_EQ(ready, 2u);
  hooks.record_calls(true);
  hooks.fail(Call::sound_queue, 2);
  EXPECT_TRUE(sound.queue(1));
  EXPECT_FALSE(sound.queue(2));
  EXPECT_EQ(backends::sound::TestAccess::queued(headless.sound()), 1u) << "the refused buffer never reached the device";
  for (Call call : {Call::sound_reset, Call::sound_close}) {
    hooks.fail(call, 1);
    EXPECT_FALSE(call == Call::sound_reset ? sound.reset() : sound.close()) << backends::call_name(call);
  }
  EXPECT_EQ(backends::sound::TestAccess::queued(headless.sound()), 1u) << "the failed reset returned nothing";
  EXPECT_TRUE(sound.reset());
  EXPECT_EQ(listener.done, (std::vector<int>{1}));
  EXPECT_TRUE(sound.close());
  EXPECT_EQ(hooks.calls(), (std::vector<std::pair<Call, std::uint64_t>>{
                               {Call::sound_queue, 1}, {Call::sound_queue, 2}, {Call::sound_reset, 0},
                               {Call::sound_close, 0}, {Call::sound_reset, 0}, {Call::sound_close, 0}}));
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
