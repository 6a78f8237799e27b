// Start-up, the loop, the window's events and the ways the show ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "music/loadermod.h"
#include "platform/resources.h"
#include "show_fixture.h"
#include "tests/backends/emulated/test_access.h"
#include "tests/backends/memory/test_access.h"
#include "tests/backends/sound/test_access.h"
#include "tests/music/test_access.h"
#include "tests/shell/test_access.h"

namespace {

using backends::Call;
using backends::emulated::TestAccess;
using platform::WindowEvent;
using test::HeadlessShow;
using Files = backends::emulated::TestAccess;
using Memory = backends::memory::TestAccess;

// Returns a copy of the embedded module as a vector, which tests can compare with a file's
// contents or alter without touching the resource.
std::vector<std::uint8_t> embedded() {
  auto bytes = resources::embedded_module();
  return {bytes.begin(), bytes.end()};
}

// The frame counts follow from the rule: 1 for the quiet pass, then 2 for each pass with an event,
// giving 3 and 5. The event is fetched before the first of its two frames but handled only after
// it.
TEST(Loop, APassWithoutAnEventDrawsOneFrameAndOneWithAnEventTwoAroundIt) {
  HeadlessShow s;
  ASSERT_TRUE(s.show->start());
  EXPECT_TRUE(s.show->pass());
  EXPECT_EQ(s.frames(), 1u);

  // Recording starts after start(), so the display's first opening is not in the log and the one
  // open_display seen below belongs to Escape.
  s.hooks().record_calls(true);
  s.headless.windowing().post(WindowEvent::escape);
  EXPECT_TRUE(s.show->pass());
  EXPECT_EQ(s.frames(), 3u);
  // Escape's work, the display reopened for scene 2, lands between the pass's two frames.
  EXPECT_EQ(s.hooks().calls_of({Call::next_event, Call::present_frame, Call::open_display}),
            (std::vector<Call>{Call::next_event, Call::present_frame, Call::open_display,
                               Call::present_frame}));
  s.headless.windowing().post(WindowEvent::other, 'A');
  EXPECT_TRUE(s.show->pass());
  EXPECT_EQ(s.frames(), 5u) << "an event that means nothing to the show has its frame too";
}

TEST(Loop, AQuitEndsTheLoopAtThePassThatFindsNoEventWaitingBeforeAnyFurtherFrame) {
  HeadlessShow s;
  ASSERT_TRUE(s.show->start());
  shell::SceneSequencer& scenes = shell::TestAccess::scenes(*s.show);
  // Two escapes lead straight to scene 3, where the next one asks for the quit instead of changing
  // the scene. The two events then take a pass of two frames each, which gives the 4 frames below,
  // and the third pass finds the queue empty and ends.
  scenes.on_escape();
  scenes.on_escape();
  s.headless.windowing().post(WindowEvent::escape);
  s.headless.windowing().post(WindowEvent::other, 'A');
  EXPECT_TRUE(s.show->pass()) << "Escape in scene 3 asks the quit";
  EXPECT_TRUE(shell::TestAccess::quit_asked(*s.show));
  EXPECT_TRUE(s.show->pass()) << "the event still waiting comes first";
  EXPECT_EQ(s.frames(), 4u);
  EXPECT_FALSE(s.show->pass());
  EXPECT_EQ(s.frames(), 4u);
  EXPECT_EQ(s.show->finish(), 0);
}

// The events are handed over directly, so no frames are drawn in between. Leaving from scene 3
// bypasses shutdown(), which means finish() alone has to release the screen and the sound. The
// module file stays on this path.
TEST(Events, EscapeMovesTheShowOnByScene) {
  HeadlessShow s;
  ASSERT_TRUE(s.show->start());
  auto escape = [&] { shell::TestAccess::take(*s.show, WindowEvent::escape); };
  escape();
  EXPECT_EQ(s.show->scene_number(), 2);
  escape();
  EXPECT_EQ(s.show->scene_number(), 3);
  escape();
  EXPECT_EQ(s.show->scene_number(), 3);
  EXPECT_FALSE(s.show->pass()) << "escape in scene 3 asks the quit";
  EXPECT_EQ(s.show->finish(), 0);
  EXPECT_FALSE(s.show->has_shut_down()) << "escape in scene 3 skips shutdown";
  EXPECT_FALSE(Memory::is_open(s.headless.screen())) << "the end releases the screen";
  EXPECT_FALSE(backends::sound::TestAccess::is_open(s.headless.sound())) << "and closes the sound before them";
  EXPECT_TRUE(Files::exists(s.headless.files(), "aa.mod"));
}

TEST(Events, OtherKeysAndEscapeAfterTheEndChangeNothing) {
  HeadlessShow s;
  ASSERT_TRUE(s.show->start());
  // The kind of event decides, not the key value that comes with it. Three events at two frames
  // each make the 6 frames expected below.
  for (std::uint32_t key : {std::uint32_t{'A'}, std::uint32_t{13}, std::uint32_t{0x1B00}}) {
    s.headless.windowing().post(WindowEvent::other, key);
  }
  s.run_passes(3);
  EXPECT_EQ(s.frames(), 6u);
  EXPECT_EQ(s.show->scene_number(), 1);
  EXPECT_FALSE(s.show->has_shut_down());

  // Once the scene is over, Escape must neither move the scene number past 4 nor ask for a quit.
  shell::TestAccess::skip_to_show_end(shell::TestAccess::scenes(*s.show));
  shell::TestAccess::take(*s.show, WindowEvent::escape);
  EXPECT_EQ(s.show->scene_number(), 4);
  EXPECT_FALSE(shell::TestAccess::quit_asked(*s.show));
}

// The second close is still waiting when the first has already shut the show down, so shutdown
// must tolerate being asked again. The list fixes the order: the sound is reset and closed before
// the display and the window go, and the module file is deleted last.
TEST(Shutdown, RunsOnceInOrderWhenTheViewerClosesTheWindow) {
  HeadlessShow s;
  ASSERT_TRUE(s.show->start());
  s.run_passes(2);
  s.hooks().record_calls(true);
  s.headless.windowing().post(WindowEvent::close);
  s.headless.windowing().post(WindowEvent::close);
  EXPECT_TRUE(s.run_passes(5));
  EXPECT_EQ(s.show->finish(), 0);

  EXPECT_FALSE(music::TestAccess::running(shell::TestAccess::sequencer(*s.show)));
  EXPECT_EQ(s.hooks().calls_of({Call::sound_reset, Call::sound_close, Call::close_display,
                                Call::close_window, Call::delete_file}),
            (std::vector<Call>{Call::sound_reset, Call::sound_reset, Call::sound_close,
                               Call::close_display, Call::close_window, Call::delete_file}));
  EXPECT_FALSE(Files::exists(s.headless.files(), "aa.mod")) << "the close deletes the module file";
  EXPECT_EQ(s.hooks().count(Call::close_display), 1) << "shutdown runs once";
  EXPECT_TRUE(s.show->window_destroyed());
}

TEST(Shutdown, FramesAfterTheWindowIsGoneDrawNothing) {
  HeadlessShow s;
  ASSERT_TRUE(s.show->start());
  // Shutdown is called directly, twice, and the frame is then rendered without the loop, which
  // shows that render_frame() itself checks for the end. Only the difference in locks counts,
  // whatever start() may have used.
  s.show->shutdown();
  s.show->shutdown();
  const int locks = s.hooks().count(Call::lock_frame_buffer);
  shell::TestAccess::scenes(*s.show).render_frame();
  EXPECT_EQ(s.frames(), 0u);
  EXPECT_EQ(s.hooks().count(Call::lock_frame_buffer), locks);
  EXPECT_EQ(s.hooks().count(Call::close_display), 1);
}

// Which step of an opening the system refuses, and what it lets go, is the DirectDraw
// screen's (tests/backends/win32/test_direct_draw_screen.cpp); here the show's end.
TEST(RefusedOpening, EndsTheProgramThroughShutdownAndTheWindowsDestruction) {
  HeadlessShow s;
  // The fault has to be set before start(), which opens the display. A refused display still lets
  // start() return true, unlike a missing audio device: the show is shut down at once, and the
  // loop then delivers the quit without presenting a frame.
  s.hooks().fail(Call::open_display);
  ASSERT_TRUE(s.show->start());
  EXPECT_TRUE(s.show->has_shut_down());
  EXPECT_FALSE(TestAccess::window_open(s.headless.windowing()));
  EXPECT_FALSE(Files::exists(s.headless.files(), "aa.mod"));
  EXPECT_TRUE(s.run_passes(3));
  EXPECT_EQ(s.show->finish(), 0);
  EXPECT_EQ(s.frames(), 0u);
  EXPECT_FALSE(Memory::is_open(s.headless.screen()));
  EXPECT_FALSE(backends::sound::TestAccess::is_open(s.headless.sound()));
}

// The quit must not depend on the window really going away. Here the window stays open because its
// closing fails, yet the file is deleted, the loop ends and finish() still releases screen and
// sound.
TEST(RefusedOpening, EndsTheProgramEvenWhenTheWindowCannotBeDestroyed) {
  HeadlessShow s;
  s.hooks().fail(Call::open_display);
  s.hooks().fail(Call::close_window);
  ASSERT_TRUE(s.show->start());
  EXPECT_TRUE(s.show->has_shut_down());
  EXPECT_TRUE(TestAccess::window_open(s.headless.windowing()));
  EXPECT_FALSE(Files::exists(s.headless.files(), "aa.mod"));
  EXPECT_TRUE(s.run_passes(3)) << "the show ends all the same";
  EXPECT_EQ(s.show->finish(), 0);
  EXPECT_EQ(s.frames(), 0u);
  EXPECT_FALSE(Memory::is_open(s.headless.screen()));
  EXPECT_FALSE(backends::sound::TestAccess::is_open(s.headless.sound()));
}

// Each fault gets a show of its own, so the two cannot mix. Three passes without events must give
// three frames even though nothing, or no text, could be drawn.
TEST(Frames, AFailingLockOrTextStillPresentsTheFrame) {
  for (Call call : {Call::lock_frame_buffer, Call::begin_text}) {
    HeadlessShow s;
    ASSERT_TRUE(s.show->start());
    s.hooks().fail(call);
    s.run_passes(3);
    EXPECT_EQ(s.frames(), 3u) << backends::call_name(call);
  }
}

// A false from start() means the program should end without running the loop; the exit code is
// still 0, so this is not reported as an error. The module file has been written by then and stays
// in place.
TEST(StartUp, WithoutAnAudioDeviceTheProgramEndsAtOnceLeavingTheModuleFile) {
  backends::headless::Options options;
  options.audio_device = false;
  HeadlessShow s(options);
  EXPECT_FALSE(s.show->start());
  EXPECT_EQ(s.show->exit_code(), 0);
  EXPECT_FALSE(TestAccess::window_open(s.headless.windowing()));
  EXPECT_EQ(s.hooks().count(Call::open_window), 0) << "the window is never shown";
  EXPECT_EQ(Files::contents(s.headless.files(), "aa.mod"), embedded());
}

// A device that rejects the show's sound format and one that fails to open are treated alike:
// start() returns false before any window is opened.
TEST(StartUp, AnAudioDeviceThatCannotBeOpenedEndsTheProgramToo) {
  for (Call call : {Call::sound_takes_show_format, Call::sound_open}) {
    HeadlessShow s;
    s.hooks().fail(call);
    EXPECT_FALSE(s.show->start()) << backends::call_name(call);
    EXPECT_EQ(s.show->exit_code(), 0);
    EXPECT_EQ(s.hooks().count(Call::open_window), 0);
  }
}

// The earlier file has other contents and its own length, so comparing the whole file shows that
// nothing of it remains.
TEST(StartUp, WritesTheModuleOverAnEarlierFileLoadsItAndStartsTheMusic) {
  HeadlessShow s;
  const std::vector<std::uint8_t> stale(5000, 0xEE);
  Files::put(s.headless.files(), "aa.mod", stale);
  ASSERT_TRUE(s.show->start());
  EXPECT_EQ(Files::contents(s.headless.files(), "aa.mod"), embedded());
  EXPECT_TRUE(music::TestAccess::running(shell::TestAccess::sequencer(*s.show)));
  EXPECT_TRUE(TestAccess::window_open(s.headless.windowing()));
  EXPECT_TRUE(TestAccess::cursor_hidden(s.headless.windowing()));
  EXPECT_EQ(Memory::bits_per_pixel(s.headless.screen()), 16);
  const music::Updater& sequencer = shell::TestAccess::sequencer(*s.show);
  // The order position already points past the entry being played, so it is 1 while entry 0
  // sounds. Patterns are counted from 1 here, hence the + 1: an order entry of 0 is current
  // pattern 1.
  EXPECT_EQ(music::TestAccess::order_position(sequencer), 1);
  EXPECT_EQ(music::TestAccess::current_pattern(sequencer),
            shell::TestAccess::song(*s.show).order_table()[0] + 1);
}

TEST(StartUp, ReportsAMissingResourceOrAModuleFileOrWindowItCannotCreate) {
  {
    HeadlessShow s;
    Files::clear_resource(s.headless.files());
    // FAIL() is reached only if start() returns without throwing, and it leaves the test at once.
    // The same pattern serves the other start-up errors below.
    try {
      s.show->start();
      FAIL();
    } catch (const shell::StartupError& e) {
      EXPECT_STREQ(e.what(), "Resource MODS not found");
    }
  }
  const struct {
    Call failing;
    const char* report;
  } cases[] = {{Call::create_temporary_file, "Cannot create file aa.mod"},
               {Call::open_window, "Cannot create the window"}};
  // Both failures are reported by an exception, not by a false from start(), and neither may leave
  // the sound or the window open behind it.
  for (const auto& c : cases) {
    SCOPED_TRACE(backends::call_name(c.failing));
    HeadlessShow s;
    s.hooks().fail(c.failing);
    try {
      s.show->start();
      FAIL();
    } catch (const shell::StartupError& e) {
      EXPECT_STREQ(e.what(), c.report);
    }
    EXPECT_FALSE(backends::sound::TestAccess::is_open(s.headless.sound()));
    EXPECT_FALSE(TestAccess::window_open(s.headless.windowing()));
  }
}

// The module goes first into a second file, aa.mod.1, which then takes the place of aa.mod.
// Whether the writing or the replacing fails, the earlier file must keep its bytes, the second
// file must be gone and no handle may stay open.
TEST(StartUp, AModuleFileThatCannotBeWrittenWholeLeavesNothingBehind) {
  const std::vector<std::uint8_t> earlier(100, 0xEE);
  for (Call call : {Call::write_file, Call::replace_file}) {
    SCOPED_TRACE(backends::call_name(call));
    HeadlessShow s;
    Files::put(s.headless.files(), "aa.mod", earlier);
    s.hooks().fail(call);
    try {
      s.show->start();
      FAIL();
    } catch (const shell::StartupError& e) {
      EXPECT_STREQ(e.what(), "Cannot create file aa.mod");
    }
    EXPECT_EQ(Files::contents(s.headless.files(), "aa.mod"), earlier) << "the earlier file is untouched";
    EXPECT_FALSE(Files::exists(s.headless.files(), "aa.mod.1")) << "the partial file is removed";
    EXPECT_EQ(Files::open_handles(s.headless.files()), 0u);
  }
}

TEST(StartUp, TheSongStartsAtThePatternItsFirstOrderEntryNames) {
  // The tune with its first order entry changed to its highest, which keeps the file's layout.
  std::vector<std::uint8_t> tune = embedded();
  // In a MOD file the 20 bytes of title, 31 sample records of 30 bytes and two single bytes come
  // before the order table, which gives 952. The table has 128 entries of one byte each.
  constexpr std::size_t order_table = 952;
  const auto highest = *std::max_element(tune.begin() + order_table, tune.begin() + order_table + 128);
  // If the first entry were already the highest, the change below would do nothing and the test
  // could pass without proving that the first entry is used.
  ASSERT_NE(tune[order_table], highest) << "the tune's first pattern is already its highest";
  tune[order_table] = highest;
  backends::headless::Options options;
  options.module = tune;
  HeadlessShow s(options);
  ASSERT_TRUE(s.show->start());
  const music::Updater& sequencer = shell::TestAccess::sequencer(*s.show);
  EXPECT_EQ(music::TestAccess::order_position(sequencer), 1);
  EXPECT_EQ(music::TestAccess::current_pattern(sequencer), highest + 1);
  EXPECT_EQ(music::TestAccess::row(sequencer), 1);
}

// The read error reaches the caller as music::ReadError and is not turned into a StartupError. By
// then sound, display and window are all open, so start() has to release them itself, in that
// order, before the exception leaves it.
TEST(StartUp, AnErrorAfterTheWindowExistsReleasesEverythingBeforeTheReport) {
  // A module cut short after its signature: the loader's read error ends the start-up.
  const std::vector<std::uint8_t> tune = embedded();
  // The signature of a MOD file ends at byte 1084, so 2000 bytes are enough to pass that check and
  // too few for the data that follows.
  const std::vector<std::uint8_t> cut(tune.begin(), tune.begin() + 2000);
  backends::headless::Options options;
  options.module = cut;
  HeadlessShow s(options);
  s.hooks().record_calls(true);
  EXPECT_THROW(s.show->start(), music::ReadError);

  EXPECT_FALSE(backends::sound::TestAccess::is_open(s.headless.sound()));
  EXPECT_FALSE(Memory::is_open(s.headless.screen()));
  EXPECT_FALSE(TestAccess::window_open(s.headless.windowing()));
  EXPECT_EQ(s.hooks().calls_of({Call::sound_close, Call::close_display, Call::close_window}),
            (std::vector<Call>{Call::sound_close, Call::close_display, Call::close_window}));
  EXPECT_FALSE(shell::TestAccess::quit_asked(*s.show)) << "the start-up's failure is not a quit";
  // The window is gone, but this flag stays false: it stands for a window destroyed by the running
  // show, not for the clean-up of a failed start.
  EXPECT_FALSE(s.show->window_destroyed());
}

// The class and window fields behind the names are the Windows backend's
// (tests/backends/win32/test_win32.cpp).
TEST(StartUp, TheWindowHasTheNamesOfTheOriginal) {
  HeadlessShow s;
  ASSERT_TRUE(s.show->start());
  const platform::WindowNames& names = TestAccess::names(s.headless.windowing());
  EXPECT_STREQ(names.class_name, "ZYM - Q9R Party 2002");
  EXPECT_STREQ(names.title, "Desktop Window");
}

// What intro-show --loop stands on: a show on a fresh platform plays as the first one did, frame
// for frame and byte for byte (nothing of a round outlives it), and only the window's
// destruction tells the program's end from the show's own, which begins the next round.
TEST(Rounds, EachShowOnAFreshPlatformPlaysAsTheFirstAndOnlyACloseDestroysTheWindow) {
  enum class End { by_itself, escapes, close };
  struct Round {
    std::vector<std::uint64_t> frames;  // a digest of each
    std::vector<std::uint8_t> sound;
    bool window_destroyed = false;
    std::uint8_t scene = 0;
  };
  auto play = [](End end) {
    backends::headless::Options options;
    // Every round gets the same time of day, so that pictures or sound depending on it cannot
    // differ between rounds.
    options.time_of_day = 4321;
    backends::headless::Headless headless(options);
    Round round;
    headless.on_frame([&](const backends::memory::FrameView& frame, std::uint64_t) {
      // This is the 64-bit FNV-1a hash, taken over the visible bytes of each row: 320 * 16 / 8 =
      // 640 in scene 1 and 320 in the 8-bit scenes. The padding at the end of a row is left out,
      // since its contents are not part of the picture.
      std::uint64_t hash = 14695981039346656037ull;
      const auto row = static_cast<std::size_t>(frame.width * frame.bits_per_pixel / 8);
      for (int y = 0; y < frame.height; ++y)
        for (std::size_t x = 0; x < row; ++x)
          hash = (hash ^ frame.pixels[y * frame.pitch + static_cast<std::ptrdiff_t>(x)]) *
                 1099511628211ull;
      round.frames.push_back(hash);
    });
    // The show uses the platform that headless provides, so it is declared after it and destroyed
    // before it.
    shell::Show show(headless.platform());
    EXPECT_TRUE(show.start());
    if (end == End::escapes) {
      // The three escapes lead from scene 1 to 2, from 2 to 3, and then ask for the quit. That is
      // why this round ends with scene number 3, not 4.
      for (const std::uint64_t frame : {100u, 200u, 300u})
        headless.post_at_frame(frame, WindowEvent::escape);
    } else if (end == End::close) {
      headless.post_at_frame(300, WindowEvent::close);
    }
    while (show.pass()) {
    }
    EXPECT_EQ(show.finish(), 0);
    round.sound = headless.sound().played();
    round.window_destroyed = show.window_destroyed();
    round.scene = show.scene_number();
    return round;
  };
  const Round first = play(End::by_itself);
  EXPECT_EQ(int{first.scene}, 4);
  EXPECT_FALSE(first.window_destroyed) << "the show's own end leaves the window";
  // Scene 1 takes 1805 frames and scene 2 takes 2094, together 3899, so passing 5000 shows that
  // scene 3 ran for more than 1100 frames as well.
  ASSERT_GT(first.frames.size(), 5000u);
  const Round second = play(End::by_itself);
  // Comparing inside EXPECT_TRUE keeps a mismatch from printing thousands of digests or sound
  // bytes.
  EXPECT_TRUE(second.frames == first.frames) << "the same pictures";
  EXPECT_TRUE(second.sound == first.sound) << "the same sound";

  const Round escaped = play(End::escapes);
  EXPECT_EQ(int{escaped.scene}, 3);
  EXPECT_FALSE(escaped.window_destroyed) << "Escape in the last scene is the show's own end";
  const Round closed = play(End::close);
  EXPECT_TRUE(closed.window_destroyed) << "closing the window ends the program";
  // The close is posted at frame 300, so the loop has fewer than ten frames in which to end. The
  // comparison after this reads as many digests from the first round as the closed one has, which
  // relies on the first being the longer.
  EXPECT_LT(closed.frames.size(), 310u);
  EXPECT_TRUE(std::equal(closed.frames.begin(), closed.frames.end(), first.frames.begin()))
      << "up to the close, the round as the first";
}

}  // namespace
