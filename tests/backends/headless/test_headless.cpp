// The headless backend's contract: the frame clock and sound device, the window's event
// queue, faults, calls.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "backends/emulated/emulated_windowing.h"
#include "backends/headless/headless.h"
#include "tests/backends/memory/test_access.h"
#include "tests/backends/sound/test_access.h"
#include "tests/backends/emulated/test_access.h"

namespace {

using backends::Call;
using Memory = backends::memory::TestAccess;
using platform::WindowEvent;

// Takes each finished buffer's number and queues it again, as the show does, while asked to.
struct Listener final : platform::FinishedBuffers {
  // The number is noted before the buffer is queued again, so done keeps the order of the notices.
  // The sound pointer must be set before the first notice arrives with requeue on; with requeue
  // off the queue is left to drain.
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
  // The device goes on using the listener and the sample memory after this constructor returns, so
  // a Ring must stay where it was built while the sound plays.
  explicit Ring(backends::headless::Headless& headless) : sound(headless.sound()) {
    listener.sound = &sound;
    for (std::size_t n = 0; n < 8; ++n) {
      // A constant value per buffer lets a test tell from any single played byte which buffer it
      // came from.
      buffers[n].assign(1024, static_cast<std::uint8_t>(n));
      views[n] = platform::SoundBuffer{buffers[n].data(), 1024};
    }
    std::size_t ready = 0;
    // EXPECT is used because the ASSERT macros return from the function and cannot be used in a
    // constructor.
    EXPECT_TRUE(sound.open(views, listener, ready));
    EXPECT_EQ(ready, 8u);
    // Buffers are numbered from 1 while the arrays count from 0, so buffer 1 holds zeros and
    // buffer 8 holds sevens.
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
  // The clock moves only by presenting frames, not by real time, so the result does not depend on
  // the machine's speed.
  for (int frame = 0; frame < 70; ++frame) headless.present(Memory::front(headless.screen()));
  EXPECT_EQ(headless.sound().played().size(), 21u * 1024u) << "one second of virtual time";
  std::vector<int> expected;
  // The numbers wrap after 8: i = 7 gives 8, i = 8 gives 1, and the last, i = 20, gives 5.
  for (int i = 0; i < 21; ++i) expected.push_back(i % 8 + 1);
  EXPECT_EQ(ring.listener.done, expected);
  EXPECT_EQ(headless.sound().played()[0], 0);
  // Sample 8192 is the first of the ninth buffer played, which is buffer 1 queued again by the
  // listener.
  EXPECT_EQ(headless.sound().played()[8 * 1024], 0) << "buffer 1 again after buffer 8";
  EXPECT_EQ(headless.sound().played()[7 * 1024], 7);
}

TEST(HeadlessSound, ResetReturnsEveryQueuedBufferUnplayedAndCloseRefusesWhilePlaying) {
  backends::headless::Headless headless;
  Ring ring(headless);
  EXPECT_FALSE(headless.sound().close());
  // Must come before the reset: otherwise the listener would queue each returned buffer again, and
  // the close below would be refused as the one above was.
  ring.listener.requeue = false;
  EXPECT_TRUE(headless.sound().reset());
  // A reset reports the buffers in queue order just as playing does; only the empty played() tells
  // the two apart.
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
  // At 35 frames a second these 35 frames are one second, so the count is the same 21 as for 70
  // frames at the default rate; each flip advances the sound twice as far.
  for (int frame = 0; frame < 35; ++frame) headless.present(Memory::front(headless.screen()));
  EXPECT_EQ(ring.listener.done.size(), 21u);
}

TEST(HeadlessSoundThread, NotificationsRunOnTheirOwnThreadInOrder) {
  backends::headless::Options options;
  options.audio_thread = true;
  backends::headless::Headless headless(options);
  Ring ring(headless);
  // Twice the 70 frames of the first test, so two seconds of virtual time and at least 2 x 21 = 42
  // finished buffers.
  for (int frame = 0; frame < 140; ++frame) {
    headless.present(Memory::front(headless.screen()));
    // Notices are handled on another thread, so without this wait the flips could run ahead of it
    // and fewer than 42 might have arrived by the check.
    headless.sound().settle();
  }
  ring.listener.requeue = false;
  headless.sound().reset();
  // A lower bound, because the reset also reports the buffers still queued. The order is therefore
  // checked for the first 42 only.
  ASSERT_GE(ring.listener.done.size(), 42u);
  for (std::size_t i = 0; i < 42; ++i) EXPECT_EQ(ring.listener.done[i], static_cast<int>(i % 8 + 1));
  EXPECT_TRUE(headless.sound().close());
}

TEST(Faults, FailAlwaysOrOnTheNthCallAndRecordWhatWasCalled) {
  backends::headless::Headless headless;
  auto& hooks = headless.hooks();
  platform::File file{};
  std::string name;
  // With a number, the fault strikes that one call of its kind: the second creation fails, the
  // first and third succeed.
  hooks.fail(Call::create_temporary_file, 2);
  hooks.record_calls(true);
  platform::SystemServices& files = headless.platform().system;
  EXPECT_TRUE(files.create_temporary_file("a", name, file));
  EXPECT_FALSE(files.create_temporary_file("b", name, file));
  EXPECT_TRUE(files.create_temporary_file("c", name, file));
  // Without a number the fault holds until clear_faults.
  hooks.fail(Call::sound_device_present);
  EXPECT_FALSE(headless.platform().sound.device_present());
  // headless.sound() is the device itself, while platform().sound goes through the faults, so the
  // two can answer differently.
  EXPECT_TRUE(headless.sound().device_present()) << "the device itself is there";
  hooks.clear_faults();
  EXPECT_TRUE(headless.platform().sound.device_present());
  // The refused creation is counted too.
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
  // Recording starts only now, so the format and opening calls above are not in the list compared
  // at the end.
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
  // Buffer 2 was refused before it was queued, so the reset has only buffer 1 to give back.
  EXPECT_EQ(listener.done, (std::vector<int>{1}));
  EXPECT_TRUE(sound.close());
  // Refused calls are recorded like the others: the second queue and the first reset and close in
  // this list all failed.
  EXPECT_EQ(hooks.calls(), (std::vector<std::pair<Call, std::uint64_t>>{
                               {Call::sound_queue, 1}, {Call::sound_queue, 2}, {Call::sound_reset, 0},
                               {Call::sound_close, 0}, {Call::sound_reset, 0}, {Call::sound_close, 0}}));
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

  // This event is still waiting when the window closes, and the close has to discard it.
  ASSERT_TRUE(windowing.post(WindowEvent::escape));
  EXPECT_TRUE(windowing.close_window());
  EXPECT_FALSE(windowing.close_window());
  EXPECT_EQ(windowing.next_event(), WindowEvent::none) << "a closed window's events never come";
  EXPECT_FALSE(windowing.post(WindowEvent::close));
}

// A backend whose system cannot make the window refuses the show's, and a later attempt that
// the system allows succeeds.
TEST(EmulatedWindowing, AWindowTheSystemCannotMakeIsRefused) {
  // Plays the part of the system beneath the window and counts what it is told. It keeps the
  // title's pointer and not a copy, which holds here because the title is a string literal.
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
  // The system hears of a closing only if a window had been made; the failed close above must not
  // reach it.
  EXPECT_EQ(system.closed, 0);

  // The same windowing object is used again, so the refused attempt must have left no half-open
  // state behind.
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
  // Empties the queue in order. WindowEvent::none marks the end and is not stored.
  const auto take_all = [&] {
    std::vector<WindowEvent> taken;
    for (WindowEvent event; (event = windowing.next_event()) != WindowEvent::none;)
      taken.push_back(event);
    return taken;
  };

  // These count as separate presses because the repeat flag is not passed, so 64 of them fill the
  // queue.
  for (int i = 0; i < 64; ++i) ASSERT_TRUE(windowing.post(WindowEvent::other, 'A'));
  EXPECT_FALSE(windowing.post(WindowEvent::escape)) << "the queue is full";
  EXPECT_TRUE(windowing.post(WindowEvent::close));
  std::vector<WindowEvent> taken = take_all();
  ASSERT_EQ(taken.size(), 65u);
  // The close was posted last but is delivered ahead of the 64 keys, which makes 65 events in all.
  EXPECT_EQ(taken.front(), WindowEvent::close);
  EXPECT_EQ(taken.back(), WindowEvent::other);

  ASSERT_TRUE(windowing.post(WindowEvent::other, 'A'));
  // Far more repeats than the queue has places: if each took one, the posts would start to fail
  // before the loop ended.
  for (int i = 0; i < 300; ++i) ASSERT_TRUE(windowing.post(WindowEvent::other, 'A', true));
  ASSERT_TRUE(windowing.post(WindowEvent::other, 'B', true));
  ASSERT_TRUE(windowing.post(WindowEvent::other, 'A', true));
  // The six events expected are the press of A, its 300 repeats as one, the repeat of B, the next
  // repeat of A, the press of escape, and its repeats as one.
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
  // Posted to the emulated window directly, so it is not among the recorded calls; reading it
  // through the platform's windowing is.
  headless.windowing().post(WindowEvent::escape);
  EXPECT_EQ(windowing.next_event(), WindowEvent::escape);
  hooks.fail(Call::close_window);
  EXPECT_FALSE(windowing.close_window());
  // The refused close never reached the window, which is why closing succeeds once the faults are
  // cleared.
  EXPECT_TRUE(backends::emulated::TestAccess::window_open(headless.windowing()));
  hooks.clear_faults();
  EXPECT_TRUE(windowing.close_window());
  // next_event is recorded with the event it returned, so its entry can be made only after the
  // inner call; opening and closing have 0 whether refused or not.
  const std::vector<std::pair<Call, std::uint64_t>> expected = {
      {Call::open_window, 0}, {Call::open_window, 0},
      {Call::next_event, static_cast<std::uint64_t>(WindowEvent::escape)},
      {Call::close_window, 0}, {Call::close_window, 0}};
  EXPECT_EQ(hooks.calls(), expected);
}

}  // namespace
