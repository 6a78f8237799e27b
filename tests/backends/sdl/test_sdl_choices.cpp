// What the SDL backend decides from its surroundings, tried against made-up ones: the
// monitor to show on, where a window goes back to, and whether a word also goes in a box.
#ifdef INTRO_HAVE_SDL

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "backends/sdl/sdl_monitor.h"
#include "backends/sdl/sdl_notice.h"
#include "backends/sdl/sdl_platform.h"
#include "tests/backends/posix/test_environment.h"

namespace {

using backends::testing::ScopedEnvironment;

// SDL_Rect is a plain C struct without a == of its own. Argument-dependent lookup from inside
// gtest's templates does not reach into this unnamed namespace, so rectangles have to be compared
// here in the test and the result handed to EXPECT_TRUE.
bool operator==(const SDL_Rect& a, const SDL_Rect& b) {
  return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
}

TEST(SdlMonitor, ChoosesTheMonitorCountedFromOneOrNoneThatIsNotThere) {
  // A laptop's screen, a projector to its right, a monitor above, as a desktop lays them out.
  const std::vector<SDL_Rect> three = {
      {0, 0, 1920, 1080}, {1920, 0, 1280, 720}, {-320, -1440, 2560, 1440}};
  const std::vector<SDL_Rect> one = {{0, 0, 1024, 768}};
  struct Case {
    const std::vector<SDL_Rect>* monitors;
    int number;
    int index;  // -1: none
  };
  // A number from 1 to the list's size gives the index one lower, so 3 of three is index 2; 4, 0
  // and -1 give none. A null list stands for an empty one.
  const Case cases[] = {
      {&three, 1, 0}, {&three, 2, 1}, {&three, 3, 2}, {&three, 4, -1}, {&three, 0, -1},
      {&three, -1, -1}, {&one, 1, 0}, {&one, 2, -1}, {nullptr, 1, -1},
  };
  const std::vector<SDL_Rect> none;
  for (const Case& c : cases) {
    const std::vector<SDL_Rect>& monitors = c.monitors != nullptr ? *c.monitors : none;
    SCOPED_TRACE(testing::Message() << c.number << " of " << monitors.size());
    const auto chosen = backends::sdl::choose_monitor(monitors, c.number);
    // Ends the test on a disagreement, so the code below never turns an index of -1 into a huge
    // subscript.
    ASSERT_EQ(chosen.has_value(), c.index >= 0);
    if (!chosen) continue;
    EXPECT_EQ(chosen->index, c.index);
    EXPECT_TRUE(chosen->bounds == monitors[static_cast<std::size_t>(c.index)]);
  }
  // The second argument is the count, and it alone picks "is" or "are".
  EXPECT_STREQ(backends::sdl::MissingMonitor(2, 1).what(), "no such monitor (there is 1)");
  EXPECT_STREQ(backends::sdl::MissingMonitor(4, 3).what(), "no such monitor (there are 3)");
}

TEST(SdlMonitor, AWindowLeavingTheWholeScreenStaysOnItsMonitor) {
  const SDL_Rect second{1920, 0, 1280, 720};
  struct Case {
    const char* what;
    SDL_Rect window, expected;
  };
  // A moved window is centred: x is 1920 + (1280 - 640) / 2 = 2240 and y is (720 - 480) / 2 = 120.
  // The same sum puts the larger window at 1760, -90, partly outside. The window at 1600 has its
  // middle at 1920, the monitor's first column, and stays.
  const Case cases[] = {
      {"already there", {2000, 100, 640, 480}, {2000, 100, 640, 480}},
      {"mostly there", {1600, 100, 640, 480}, {1600, 100, 640, 480}},
      {"on the first monitor", {100, 100, 640, 480}, {2240, 120, 640, 480}},
      {"still centred by SDL", {int(SDL_WINDOWPOS_CENTERED), int(SDL_WINDOWPOS_CENTERED), 640, 480},
       {2240, 120, 640, 480}},
      {"larger than the monitor", {0, 0, 1600, 900}, {1760, -90, 1600, 900}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_TRUE(backends::sdl::keep_on_monitor(c.window, second) == c.expected);
  }
}

TEST(SdlNotice, ABoxOnlyWhereStandardErrorIsOutOfSightAndAScreenCanShowIt) {
  struct Case {
    const char* what;
    backends::sdl::Surroundings around;
    bool box;
  };
  // The flags are, in order: standard error on a terminal, a display named, video that shows. Only
  // false, true, true gives a box.
  const Case cases[] = {
      {"from a menu", {false, true, true}, true},
      {"in a terminal", {true, true, true}, false},
      {"no display named", {false, false, true}, false},
      {"video does not show", {false, true, false}, false},
      {"a terminal without a display", {true, false, false}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(backends::sdl::wants_box(c.around), c.box);
  }

  // Read from the process: without DISPLAY or WAYLAND_DISPLAY, or on a driver that shows
  // nothing, no box.
  ScopedEnvironment env;
  // Either variable alone counts as a named display, so one inherited from the desktop would spoil
  // the first check.
  env.unset("DISPLAY");
  env.unset("WAYLAND_DISPLAY");
  EXPECT_FALSE(backends::sdl::surroundings().display_named);
  env.set("WAYLAND_DISPLAY", "wayland-0");
  EXPECT_TRUE(backends::sdl::surroundings().display_named);
  EXPECT_FALSE(backends::sdl::surroundings().video_shows) << "video not started";
  // SDL reads this when the video subsystem starts, so it must be set before SDL_InitSubSystem.
  env.set("SDL_VIDEODRIVER", "dummy");
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
  EXPECT_FALSE(backends::sdl::surroundings().video_shows) << "the dummy driver";
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

TEST(SdlPlatform, RefusesAMonitorThatIsNotThereNamingHowManyThereAre) {
  ScopedEnvironment env;
  env.set("SDL_VIDEODRIVER", "dummy");
  backends::sdl::SdlOptions options;
  options.display = 2;
  try {
    backends::sdl::SdlPlatform host(options);
    FAIL() << "monitor 2 of SDL's dummy driver, which has one";
  } catch (const backends::sdl::MissingMonitor& missing) {
    EXPECT_EQ(missing.number(), 2);
    EXPECT_EQ(missing.count(), 1);
  }
  // No destructor runs for an object whose constructor threw, so the constructor itself must have
  // shut video down.
  EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u) << "nothing left running";
  options.display = 1;
  backends::sdl::SdlPlatform host(options);
}

}  // namespace

#endif  // INTRO_HAVE_SDL
