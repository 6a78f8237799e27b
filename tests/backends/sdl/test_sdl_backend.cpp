// The SDL2 backend with SDL's dummy and disk drivers: the presenter and the platform
// running the show.
#ifdef INTRO_HAVE_SDL

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "backends/emulated/emulated_files.h"
#include "backends/headless/headless.h"
#include "backends/pacing/frame_stats.h"
#include "backends/sdl/sdl_platform.h"
#include "backends/sdl/sdl_presenter.h"
#include "platform/resources.h"
#include "shell/show.h"
#include "tests/backends/emulated/test_access.h"
#include "tests/backends/memory/padded_frame.h"
#include "tests/backends/posix/test_environment.h"
#include "tests/backends/sdl/test_access.h"
#include "tests/backends/sound/test_access.h"
#include "tests/music/test_access.h"
#include "tests/shell/test_access.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using backends::testing::contents;
using backends::testing::ScopedEnvironment;
using backends::testing::TempDir;

using Frame = backends::testing::PaddedFrame;

// SDL chooses its video driver while the video subsystem starts, so SetUp sets the variable first
// and then initialises. The subsystem is held for the whole test, so the presenters a test creates
// and drops in a loop find it running each time.
class SdlVideo : public testing::Test {
 protected:
  void SetUp() override {
    env_.set("SDL_VIDEODRIVER", "dummy");
    // A fatal failure here keeps the test body from running, so no test goes on without video.
    // TearDown still follows.
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
  }
  void TearDown() override { SDL_QuitSubSystem(SDL_INIT_VIDEO); }
  ScopedEnvironment env_;
};

// Reads back one pixel of what the renderer has drawn, in output coordinates rather than the
// picture's 320x200. The pitch of 4 bytes is one ARGB pixel. Alpha is forced to full, so the
// expected values compare colour alone, whatever alpha the renderer keeps.
std::uint32_t shown(SDL_Renderer* renderer, int x, int y) {
  std::uint32_t pixel = 0;
  const SDL_Rect one{x, y, 1, 1};
  EXPECT_EQ(SDL_RenderReadPixels(renderer, &one, SDL_PIXELFORMAT_ARGB8888, &pixel, 4), 0)
      << SDL_GetError();
  return pixel | 0xFF000000u;
}

TEST_F(SdlVideo, PresenterShowsSixteenAndEightBitFramesAtFourByThreeEitherWay) {
  using backends::sdl::Scaling;
  // Each way of scaling gets a presenter and window of its own, so nothing the previous round drew
  // can satisfy the checks of the next.
  for (const Scaling scaling : {Scaling::cpu, Scaling::renderer, Scaling::automatic}) {
    SCOPED_TRACE(static_cast<int>(scaling));
    backends::sdl::SdlPresenter presenter(scaling, {70, nullptr, true});
    ASSERT_TRUE(presenter.create_window("Desktop Window"));
    EXPECT_TRUE(presenter.whole_screen());
    EXPECT_NE(SDL_GetWindowFlags(presenter.window()) & SDL_WINDOW_HIDDEN, 0u)
        << "hidden until shown";
    presenter.show_window();
    EXPECT_EQ(SDL_GetWindowFlags(presenter.window()) & SDL_WINDOW_HIDDEN, 0u);

    // A wide output shows black bars beside the picture.
    SDL_SetWindowFullscreen(presenter.window(), 0);
    // The size counts only once the window has left full screen, where it takes the size of the
    // desktop. The events are pumped so that the change has gone through before the first frame.
    SDL_SetWindowSize(presenter.window(), 1000, 600);
    SDL_PumpEvents();

    // The halves are pure red and pure blue in 5-6-5 bits. A full five-bit channel of 31 must come
    // out as 255, so 0xF800 is expected as 0xFFFF0000 and 0x001F as 0xFF0000FF.
    Frame rgb(16);
    rgb.fill(0, 160, 0xF800);
    rgb.fill(160, 320, 0x001F);
    // Whatever the output held before is drawn over, bars and all.
    SDL_SetRenderDrawColor(presenter.renderer(), 255, 255, 255, 255);
    SDL_RenderClear(presenter.renderer());
    presenter.present(rgb.view());
    // SDL's software renderer draws on the CPU, where the taps always cost less.
    EXPECT_EQ(presenter.scaling(), scaling == Scaling::automatic ? Scaling::cpu : scaling);
    // The height limits the picture: 600 lines at four by three are 800 columns, and the remaining
    // 200 split into bars of 100. The picture therefore covers columns 100 to 899.
    const backends::widening::Area area = presenter.area();
    EXPECT_EQ(area, (backends::widening::Area{100, 0, 800, 600}));
    SDL_Renderer* renderer = presenter.renderer();
    // Columns 50 and 950 lie in the middle of the two bars. The renderer was cleared to white just
    // before, so black here proves that the bars were painted and not merely left alone.
    EXPECT_EQ(shown(renderer, 50, 300), 0xFF000000u);
    EXPECT_EQ(shown(renderer, 950, 300), 0xFF000000u);
    // Each picture column is 2.5 output pixels wide here: offset 200 falls in column 80, in the
    // red half, and offset 600 in column 240, in the blue half.
    EXPECT_EQ(shown(renderer, 100 + 200, 300), 0xFFFF0000u);
    EXPECT_EQ(shown(renderer, 100 + 600, 300), 0xFF0000FFu);
    EXPECT_EQ(shown(renderer, 100, 0), 0xFFFF0000u) << "the picture's corner";
    EXPECT_EQ(shown(renderer, 899, 599), 0xFF0000FFu) << "the opposite corner";

    platform::PaletteEntries palette{};
    // Only entry 3 has a colour and the whole frame uses index 3, so green on the output shows
    // that the pixels went through the palette passed with the frame.
    palette[3] = {0, 255, 0, 0};
    Frame indexed(8);
    indexed.fill(0, 320, 3);
    // Enough frames for an automatic choice to try both ways, were it to try them.
    for (int frame = 0; frame < 20; ++frame) presenter.present(indexed.view(&palette));
    EXPECT_EQ(shown(renderer, 500, 10), 0xFF00FF00u);
    EXPECT_EQ(shown(renderer, 50, 10), 0xFF000000u);

    // Frames after the window is gone are harmless.
    presenter.destroy_window();
    presenter.present(indexed.view(&palette));
    EXPECT_EQ(presenter.window(), nullptr);
  }
}

TEST_F(SdlVideo, WideningOnTheCpuLooksAsTheRenderersOwnAtLargeSizes) {
  using backends::sdl::Scaling;
  // Detail in every pixel: the seams between pixels are where the two could differ.
  Frame detail(16);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x)
      detail.put(x, y, static_cast<std::uint16_t>((x * 2654435761u + y * 40503u) >> 7));
  // The largest sizes the dummy driver's 1024x768 screen shows whole: a larger window is
  // widened only to the screen's size.
  for (const auto& [width, height] : {std::pair{1024, 768}, std::pair{900, 700}}) {
    // At 1024x768 the picture fills the output. At 900x700 it is 900x675, so bars above and below
    // are compared as well.
    SCOPED_TRACE(testing::Message() << width << "x" << height);
    std::vector<std::uint32_t> pictures[2];
    for (const Scaling scaling : {Scaling::renderer, Scaling::cpu}) {
      backends::sdl::SdlPresenter presenter(scaling, {70, nullptr, false});
      ASSERT_TRUE(presenter.create_window("Desktop Window", false));
      SDL_SetWindowSize(presenter.window(), width, height);
      SDL_PumpEvents();
      presenter.present(detail.view());
      // Without this check a presenter that quietly fell back to the other way would compare a
      // picture with itself and pass.
      ASSERT_EQ(presenter.scaling(), scaling);
      // The comparison serves as an index: 0 holds the renderer's picture, 1 the CPU's.
      auto& pixels = pictures[scaling == Scaling::cpu];
      pixels.assign(static_cast<std::size_t>(width) * height, 0);
      ASSERT_EQ(SDL_RenderReadPixels(presenter.renderer(), nullptr, SDL_PIXELFORMAT_ARGB8888,
                                     pixels.data(), width * 4), 0) << SDL_GetError();
    }
    // The same picture, bars and all: the two blend the seams with their own rounding.
    int worst = 0;
    for (std::size_t i = 0; i < pictures[0].size(); ++i) {
      // Blue, green and red are compared one by one and alpha is left out. The worst difference of
      // a single channel counts, not a sum, so one bad seam cannot hide among many good pixels.
      for (int shift : {0, 8, 16})
        worst = std::max(worst, std::abs(static_cast<int>((pictures[0][i] >> shift) & 0xFF) -
                                         static_cast<int>((pictures[1][i] >> shift) & 0xFF)));
    }
    EXPECT_LE(worst, 8);
  }
}

// Time stands still but for what a test spends and the presenter sleeps.
struct FakeClock final : backends::pacing::PaceClock {
  backends::sdl::Clock::time_point now() override { return time; }
  // The clock never runs backwards: a tick that has already passed leaves the time as it is, which
  // is how a late frame comes to be shown at once.
  void sleep_until(backends::sdl::Clock::time_point when) override { time = std::max(time, when); }
  backends::sdl::Clock::time_point time{};
};

double ms(backends::sdl::Clock::duration time) {
  return std::chrono::duration<double, std::milli>(time).count();
}

// With ticks of 14.29 ms, the sixth frame is shown at 71.43 ms. Forty ms later it is 111.43: the
// seventh frame's tick (85.71) and the eighth's (100) are both over, so the seventh is skipped.
// The eighth comes at 116.43, after the ninth's tick at 114.29, and is skipped too. The ninth
// comes at 121.43, before the tenth's tick at 128.57, and is shown.
TEST_F(SdlVideo, TimingReportCountsTheFramesAFakeClockMadeLateOrSkipped) {
  FakeClock clock;
  backends::sdl::SdlPresenter presenter(backends::sdl::Scaling::automatic, {70, &clock, false});
  ASSERT_TRUE(presenter.create_window("Desktop Window", false));
  Frame frame(16);
  // Milliseconds the show takes before each frame after the first, against ticks of
  // 14.29 ms: the fourth frame comes 5.71 ms late and is shown at once; the 40 ms make the
  // seventh and eighth frames too late to be the newest (skipped), the ninth 7.14 ms late.
  for (const double drawing : {0.0, 5.0, 5.0, 20.0, 5.0, 5.0, 40.0, 5.0, 5.0, 5.0}) {
    clock.time += std::chrono::duration_cast<backends::sdl::Clock::duration>(
        std::chrono::duration<double, std::milli>(drawing));
    presenter.present(frame.view());
  }
  // This is a reference to the presenter's own counts, so the checks after the window is destroyed
  // see what later frames add.
  const backends::pacing::FrameStats& stats = presenter.stats();
  EXPECT_EQ(stats.frames_drawn(), 10u);
  EXPECT_EQ(stats.frames_shown(), 8u);
  EXPECT_EQ(stats.frames_skipped(), 2u);
  // These are the fourth and ninth frames. The two skipped ones were further behind, by 25.71 and
  // 16.43 ms, but count as skipped and not as late, so the worst lateness is the ninth's 7.14 ms.
  EXPECT_EQ(stats.late_frames(), 2u);
  EXPECT_NEAR(ms(stats.worst_lateness()), 50.0 / 7, 1e-3);
  // Ten frames span nine ticks, skipped frames included: 9000 / 70 is 128.57 ms.
  EXPECT_NEAR(ms(stats.length()), 9000.0 / 70, 1e-3)
      << "from the first frame to the tick of the last";
  EXPECT_EQ(stats.drawing().count(), 9u) << "the first frame has no drawing time";
  // The nine times are seven of 5 ms, one of 20 and one of 40, so the two slow frames leave the
  // median alone.
  EXPECT_NEAR(ms(stats.drawing().median()), 5, 1e-3);
  EXPECT_NEAR(ms(stats.drawing().worst()), 40, 1e-3);
  // An exact zero can be asked for because the fake clock moves only in the loop above and in
  // sleep_until.
  EXPECT_EQ(ms(stats.showing().worst()), 0) << "the wait for the tick is not showing";

  presenter.destroy_window();
  presenter.present(frame.view());
  EXPECT_EQ(stats.frames_shown(), 8u) << "a frame without a window is not shown";

  // The frame without a window counts as drawn but as neither shown nor skipped: 11 is 8 and 2 and
  // that one. Eleven frames at 70 Hz make 0.157 s, printed as 0.16, against a length of 0.129 s,
  // printed as 0.13.
  EXPECT_EQ(backends::pacing::timing_report({stats, 70, 3, "software, widened on the CPU"}),
            "timing report\n"
            "  screen                software, widened on the CPU\n"
            "  frames drawn          11\n"
            "  frames shown          8\n"
            "  frames skipped        2\n"
            "  frames late (> 2 ms)  2, worst by 7.14 ms\n"
            "  show's length         0.13 s for 0.16 s of frames at 70 Hz\n"
            "  sound underruns       3\n"
            "  sound lost            none\n"
            "  drawing a frame       median 5.00 ms, worst 40.00 ms\n"
            "  showing a frame       median 0.00 ms, worst 0.00 ms\n");

  // A device that stopped in the middle: what was not played, never a loss of nothing.
  const std::string lost = backends::pacing::timing_report(
      {stats, 70, 0, "", {true, std::chrono::milliseconds(63'400), std::chrono::seconds(9)}});
  // The stop at 63,400 ms is told in minutes and whole seconds, 1:03. The text begins with a line
  // break so that it matches whole lines only.
  EXPECT_NE(lost.find("\n  sound underruns       0\n"
                      "  sound lost            9.00 s not played: the device stopped at 1:03\n"),
            std::string::npos)
      << lost;
  // Buffers the device refused (Windows): said only when there were some.
  backends::pacing::TimingReport refusals{stats, 70, 0, ""};
  refusals.sound_refused = 2;
  const std::string refused = backends::pacing::timing_report(refusals);
  // The match runs from the line before to the line after, so it fixes the place of the refusal
  // line as well as its words.
  EXPECT_NE(refused.find("\n  sound lost            none\n"
                         "  sound refused         2 buffers, each out of the ring for good: a gap "
                         "in every round\n  drawing"),
            std::string::npos)
      << refused;
}

// ---------------------------------------------------------------- platform

// A key-down event as SDL delivers it.
SDL_Event key(SDL_Keycode sym, Uint16 mod = KMOD_NONE, Uint8 repeat = 0) {
  SDL_Event event{};
  event.type = SDL_KEYDOWN;
  event.key.state = SDL_PRESSED;
  event.key.repeat = repeat;
  event.key.keysym.sym = sym;
  // The modifiers travel in the event itself. Pushing an event does not change SDL's own keyboard
  // state, so the Alt and Ctrl cases work only if the platform reads them from here.
  event.key.keysym.mod = mod;
  return event;
}

TEST(SdlPlatform, WindowFollowsTheShowAndSdlEventsBecomeItsEvents) {
  using platform::WindowEvent;
  ScopedEnvironment env;
  // Both drivers must be named before the platform is built, since SDL reads these variables when
  // it starts video and audio.
  env.set("SDL_VIDEODRIVER", "dummy");
  env.set("SDL_AUDIODRIVER", "dummy");
  backends::sdl::SdlPlatform host;
  platform::Platform& p = host.platform();
  EXPECT_TRUE(p.sound.device_present());

  ASSERT_TRUE(p.windowing.open_window({"Desktop Window", "class"}));
  SDL_Window* real = host.presenter().window();
  ASSERT_NE(real, nullptr);
  EXPECT_STREQ(SDL_GetWindowTitle(real), "Desktop Window");
  EXPECT_EQ(SDL_GetWindowFlags(real) & SDL_WINDOW_HIDDEN, 0u) << "shown once open";
  p.windowing.hide_cursor();
  EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);

  // All events of a case are queued together, and the show must receive exactly one event for
  // them, or none.
  struct Case {
    const char* what;
    std::vector<SDL_Event> events;
    WindowEvent event;
  };
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  const Case cases[] = {
      {"Escape", {key(SDLK_ESCAPE)}, WindowEvent::escape},
      {"a held Escape's repeats, as one", {key(SDLK_ESCAPE, KMOD_NONE, 1), key(SDLK_ESCAPE, KMOD_NONE, 1)},
       WindowEvent::escape},
      {"a letter", {key(SDLK_x)}, WindowEvent::other},
      {"the right arrow", {key(SDLK_RIGHT)}, WindowEvent::other},
      {"a key without a code", {key(SDLK_AUDIOPLAY)}, WindowEvent::other},
      {"Alt+F4", {key(SDLK_F4, KMOD_LALT)}, WindowEvent::close},
      {"Ctrl+C", {key(SDLK_c, KMOD_LCTRL)}, WindowEvent::close},
      {"right Ctrl+C", {key(SDLK_c, KMOD_RCTRL)}, WindowEvent::close},
      {"C alone", {key(SDLK_c)}, WindowEvent::other},
      {"window closed or interrupt", {quit}, WindowEvent::close},
      {"Alt+Enter, the window's own", {key(SDLK_RETURN, KMOD_LALT)}, WindowEvent::none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The event is copied because SDL_PushEvent takes a pointer to a mutable one. It returns 1
    // only when the event was queued; 0 would mean that a filter dropped it.
    for (SDL_Event event : c.events) ASSERT_EQ(SDL_PushEvent(&event), 1);
    EXPECT_EQ(p.windowing.next_event(), c.event);
    // The second call proves that the queue was used up: the two Escape repeats give one escape,
    // not two. For Alt+Enter both calls give none, as the platform handles that key itself.
    EXPECT_EQ(p.windowing.next_event(), WindowEvent::none);
  }

  // A close goes to the show, which closes the window: nothing is destroyed on the way.
  SDL_Event event = quit;
  SDL_PushEvent(&event);
  EXPECT_EQ(p.windowing.next_event(), WindowEvent::close);
  EXPECT_EQ(host.presenter().window(), real);
  EXPECT_TRUE(p.windowing.close_window());
  EXPECT_EQ(host.presenter().window(), nullptr);
}

TEST(SdlPlatform, NeverSettlesUnaskedOnAVideoDriverThatShowsNothing) {
  ScopedEnvironment env;
  // With no driver named and neither display variable set, SDL is left to its own choice, which
  // could otherwise fall on a driver without a screen.
  for (const char* name : {"SDL_VIDEODRIVER", "DISPLAY", "WAYLAND_DISPLAY"}) env.unset(name);
  try {
    backends::sdl::SdlLibrary library;
    // A machine with a console screen may still find a real driver.
    const std::string driver = SDL_GetCurrentVideoDriver();
    EXPECT_NE(driver, "offscreen");
    EXPECT_NE(driver, "dummy");
  } catch (const std::runtime_error& error) {
    // Failing is as good an outcome as finding a real driver, provided the message says that there
    // is no display.
    EXPECT_NE(std::string(error.what()).find("No display"), std::string::npos) << error.what();
  }
  // The library object is gone by now on either path. When its constructor throws, no destructor
  // runs, so the constructor itself has to stop what it had started.
  EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u) << "nothing left running";
}

SDL_Event alt_enter() { return key(SDLK_RETURN, KMOD_LALT); }

// The show on the SDL platform, its seed and module file in memory.
struct SdlShow {
  explicit SdlShow(const backends::sdl::SdlOptions& options, std::uint64_t seed = 7)
      : host(options), files(resources::embedded_module()) {
    // The body runs after all the members are built, so the seed reaches only what the show reads
    // from then on, when it starts or later.
    files.set_time_of_day(seed);
  }
  // The order of the members matters: the show works on host and files, so both are built before
  // it and destroyed after it.
  backends::sdl::SdlPlatform host;
  backends::emulated::EmulatedFiles files;
  shell::Show show{platform::Platform{host.platform().windowing, host.platform().screen,
                                      host.sound(), files}};
};

// Strips the silence before the first sound and after the last, so that two recordings can be
// compared though they start and stop at different moments. The byte 0x80 is the middle of
// unsigned 8-bit sound. The bytes 80 80 85 80 7F 80 become 85 80 7F: silence between sounds stays,
// so a gap in playback still shows. A stream of nothing but silence gives an empty string.
std::string without_silence_around(const std::string& stream) {
  const auto first = stream.find_first_not_of('\x80');
  if (first == std::string::npos) return {};
  return stream.substr(first, stream.find_last_not_of('\x80') + 1 - first);
}

TEST(SdlPlatform, AltEnterSwitchesBothWaysWithoutDisturbingPicturesOrSound) {
  TempDir dir;
  const std::string played = dir / "played.raw";
  ScopedEnvironment env;
  env.set("SDL_VIDEODRIVER", "dummy");
  env.set("SDL_AUDIODRIVER", "disk");
  env.set("SDL_DISKAUDIOFILE", played);
  {
    // The run lives in a block of its own, so the platform is destroyed and the disk driver's file
    // closed before the recording is read.
    backends::sdl::SdlOptions options;
    options.window = true;
    SdlShow run(options);
    ASSERT_TRUE(run.show.start());
    backends::sdl::SdlPresenter& presenter = run.host.presenter();
    SDL_Window* window = presenter.window();
    int width = 0, height = 0;
    SDL_GetWindowSize(window, &width, &height);
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 480);
    EXPECT_EQ(SDL_GetWindowFlags(window) & SDL_WINDOW_RESIZABLE, SDL_WINDOW_RESIZABLE);

    // Counts each pass of the show, to be held against the presenter's count of frames: a switch
    // that swallowed or repeated a frame would put the two apart.
    std::uint64_t passes = 0;
    // The first value is the state the show starts in, and the Alt+Enter at the end of each turn
    // brings about the next one. Returning to the window twice shows that its 640x480 is restored
    // after full screen.
    for (const bool whole_screen : {false, true, false, true, false}) {
      SCOPED_TRACE(whole_screen ? "whole screen" : "window");
      EXPECT_EQ(presenter.whole_screen(), whole_screen);
      EXPECT_EQ((SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0, whole_screen);
      EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), whole_screen ? SDL_DISABLE : SDL_ENABLE)
          << "the show hid the cursor; a window keeps it";
      if (!whole_screen) {
        SDL_GetWindowSize(window, &width, &height);
        EXPECT_EQ(width, 640);
        EXPECT_EQ(height, 480);
      }
      for (int frame = 0; frame < 15; ++frame, ++passes) ASSERT_TRUE(run.show.pass());
      EXPECT_EQ(presenter.stats().frames_drawn(), passes) << "one frame a pass, none lost";
      EXPECT_EQ(presenter.scaling(), backends::sdl::Scaling::cpu)
          << "the show's automatic widening: on a renderer that draws on the CPU, the CPU's";
      SDL_Event event = alt_enter();
      ASSERT_EQ(SDL_PushEvent(&event), 1);
      // This one pass takes in the key, switches the window and still draws its frame, so it
      // counts like any other.
      ASSERT_TRUE(run.show.pass());
      ++passes;
      EXPECT_EQ(presenter.stats().frames_drawn(), passes) << "the key is not the show's message";
      EXPECT_EQ(presenter.window(), window) << "the same window throughout";
      EXPECT_TRUE(backends::sound::TestAccess::is_open(run.host.sound())) << "the sound device stays open";
    }
    EXPECT_EQ(int{run.show.scene_number()}, 1);
    // An underrun would mean that a switch held the show up for longer than the queued sound
    // lasts.
    EXPECT_EQ(run.host.sound().underruns(), 0u);
    run.show.finish();
  }

  // The device played exactly what the show wrote, without a gap: the same bytes as the
  // virtual device of the headless backend, from the first sound to the stop.
  const std::string heard = without_silence_around(contents(played));
  // An empty recording would match the start of any reference, so the comparison below means
  // something only with enough sound in it.
  ASSERT_GT(heard.size(), 8u * 1024) << "more than a ring of buffers was heard";
  backends::headless::Headless headless;
  shell::Show reference(headless.platform());
  ASSERT_TRUE(reference.start());
  // A reference, so its size grows as the loop below runs the show. The loop asks for 16 KB more
  // than was heard, to make up for the silence that is trimmed off afterwards.
  const auto& bytes = headless.sound().played();
  // Both begin with the ring's first round, which is silent.
  while (bytes.size() < heard.size() + 16 * 1024 && reference.pass()) {
  }
  const std::string expected = without_silence_around(std::string(bytes.begin(), bytes.end()));
  ASSERT_LE(heard.size(), expected.size());
  // The reference has run for longer, so only as much of it as was heard is compared. A mismatch
  // reports false instead of printing kilobytes of samples.
  EXPECT_TRUE(heard == expected.substr(0, heard.size()));
}

// Closing the window or an interrupt right after a burst of key presses, and a closed
// terminal's hang-up, end the show at once as a close does: the module file is deleted.
TEST(SdlPlatform, ACloseAfterThreeHundredKeysAndAHangUpEndTheShow) {
  ScopedEnvironment env;
  env.set("SDL_VIDEODRIVER", "dummy");
  // A plain function pointer is enough, as neither lambda captures anything.
  struct Case {
    const char* what;
    void (*close)();
  };
  const Case cases[] = {
      {"window closed or interrupt",
       [] {
         SDL_Event quit{};
         quit.type = SDL_QUIT;
         SDL_PushEvent(&quit);
       }},
      {"hang-up", [] { raise(SIGHUP); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    backends::sdl::SdlOptions options;
    options.window = true;
    options.mute = true;
    // Ticks of 0.2 ms keep the passes from waiting long on the display.
    options.refresh_hz = 5000;
    SdlShow run(options);
    ASSERT_TRUE(run.show.start());
    // The file must be there first, or its absence at the end would prove nothing.
    ASSERT_TRUE(backends::emulated::TestAccess::exists(run.files, "aa.mod"));
    for (int i = 0; i < 300; ++i) {
      SDL_Event event = key(SDLK_a);
      ASSERT_EQ(SDL_PushEvent(&event), 1);
    }
    // The quit event lands behind the 300 keys in the queue. The signal goes past the queue
    // altogether; raise returns only after its handler has run, and without a handler SIGHUP would
    // end the test program.
    c.close();
    // The limit of 500 ends the loop if the close is lost. Fewer than 5 passes for 300 keys means
    // that a pass may not take just one key from the queue.
    int passes = 0;
    while (passes < 500 && run.show.pass()) ++passes;
    EXPECT_LT(passes, 5) << "the close was lost or waited behind the keys";
    EXPECT_EQ(run.show.finish(), 0);
    EXPECT_FALSE(backends::emulated::TestAccess::exists(run.files, "aa.mod"));
  }
}

// A frame's pixels and palette, with the row padding left out.
std::uint64_t digest(const backends::memory::FrameView& frame) {
  // Each byte is xored in before the multiplication, so the result depends on the order of the
  // bytes and not only on their values.
  std::uint64_t hash = 14695981039346656037ull;
  auto add = [&](const std::uint8_t* bytes, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) hash = (hash ^ bytes[i]) * 1099511628211ull;
  };
  // A row of 320 pixels is 320 bytes at 8 bits and 640 at 16. Rows are found by pitch but hashed
  // only this far, so two screens that pad their rows differently give the same digest.
  const std::size_t row = static_cast<std::size_t>(frame.width * frame.bits_per_pixel / 8);
  for (int y = 0; y < frame.height; ++y) add(frame.pixels + y * frame.pitch, row);
  // A frame without a palette adds nothing. With one, the whole table is hashed, so a fade that
  // changes only colours gives a new digest though the pixels stay the same.
  if (frame.palette != nullptr)
    add(reinterpret_cast<const std::uint8_t*>(frame.palette->data()), sizeof *frame.palette);
  return hash;
}

TEST(SdlPlatform, MuteRunsTheWholeShowWithoutASoundDeviceAndTheSameFrames) {
  TempDir dir;
  // The disk driver would create this file on opening a device, so its absence at the end shows
  // that none was opened.
  const std::string never = dir / "never.raw";
  ScopedEnvironment env;
  env.set("SDL_VIDEODRIVER", "dummy");
  env.set("SDL_AUDIODRIVER", "disk");
  env.set("SDL_DISKAUDIOFILE", never);
  constexpr std::uint64_t seed = 1234;

  backends::headless::Options reference_options;
  // Both runs need the same seed, or their frames could not be compared one by one.
  reference_options.time_of_day = seed;
  backends::headless::Headless headless(reference_options);
  std::vector<std::uint64_t> expected;
  headless.on_frame([&](const backends::memory::FrameView& frame, std::uint64_t) {
    expected.push_back(digest(frame));
  });
  {
    shell::Show reference(headless.platform());
    ASSERT_EQ(reference.run(), 0);
  }

  backends::sdl::SdlOptions options;
  options.window = true;
  options.mute = true;
  options.refresh_hz = 5000;  // the frames as fast as they come; the music keeps real time
  SdlShow run(options, seed);
  // Stands between the show's screen and the presenter: it notes a digest of each frame and then
  // hands the frame on, so the real path to the window is still exercised.
  struct Tee final : backends::memory::PresentSink {
    void present(const backends::memory::FrameView& frame) override {
      digests.push_back(digest(frame));
      presenter->present(frame);
    }
    backends::sdl::SdlPresenter* presenter = nullptr;
    std::vector<std::uint64_t> digests;
  } tee;
  tee.presenter = &run.host.presenter();
  // Set before the show starts, so that the very first frame is caught too. The presenter pointer
  // must be filled in by then, as present uses it unchecked.
  backends::sdl::TestAccess::screen(run.host).set_present_sink(&tee);
  ASSERT_TRUE(run.show.start());
  // A small window keeps SDL's share of the five thousand frames small.
  SDL_SetWindowSize(run.host.presenter().window(), 320, 240);
  while (run.show.pass()) {
  }

  EXPECT_EQ(run.show.finish(), 0);
  EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u) << "no sound system started";
  EXPECT_FALSE(fs::exists(never)) << "no sound device opened";
  EXPECT_EQ(int{run.show.scene_number()}, 4) << "the show ran to its end";
  const music::Updater& sequencer = shell::TestAccess::sequencer(run.show);
  // Position and row are combined into one count of rows at 64 to a position, so position 1, row 1
  // gives 65. More than 64 means that the music went past its first position with no device to
  // drive it.
  EXPECT_GT(music::TestAccess::order_position(sequencer) * 64 +
                music::TestAccess::row(sequencer),
            64u)
      << "the music advanced on its own clock";
  // The counts are compared first and fatally, so a run that is too short or too long is reported
  // as two numbers and not as a mere mismatch of digests.
  ASSERT_EQ(tee.digests.size(), expected.size());
  EXPECT_TRUE(tee.digests == expected) << "the same frames as with sound";
}

}  // namespace

#endif  // INTRO_HAVE_SDL
