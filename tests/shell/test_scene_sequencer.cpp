// What each frame shows and how the show moves from scene to scene.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "shell/data.h"
#include "show_fixture.h"
#include "tests/backends/emulated/test_access.h"
#include "tests/backends/memory/test_access.h"
#include "tests/effects/test_access.h"
#include "tests/music/test_access.h"
#include "tests/shell/test_access.h"

namespace {

using backends::Call;
using shell::Scene;
using test::HeadlessShow;
using FilesAccess = backends::emulated::TestAccess;
using MemoryAccess = backends::memory::TestAccess;

// Pixel drawing is skipped (a failing lock), which leaves the counters to be checked quickly.
struct CountersOnly : HeadlessShow {
  // The lock is made to fail only after start() has succeeded, so start-up itself runs without a
  // fault.
  CountersOnly() {
    EXPECT_TRUE(show->start());
    hooks().fail(Call::lock_frame_buffer);
  }
  shell::SceneSequencer& scenes() { return shell::TestAccess::scenes(*show); }
};

// The calls of the next frame that show its order: the locks, the fill, the text, the
// display's reopening and the present.
std::vector<Call> next_frame(HeadlessShow& s) {
  const Call shown[] = {Call::lock_frame_buffer, Call::unlock_frame_buffer, Call::fill_frame,
                        Call::begin_text,        Call::draw_text,           Call::end_text,
                        Call::open_display,      Call::attach_palette,      Call::present_frame};
  // The log is marked by its length, so recording must be switched on before this is called. With
  // recording off the result would be empty.
  const std::size_t before = s.hooks().calls().size();
  s.run_frames(1);
  std::vector<Call> order;
  const auto& calls = s.hooks().calls();
  // Calls outside the list above, such as those for sound or events, are dropped, so the expected
  // orders need not mention them.
  for (std::size_t k = before; k < calls.size(); ++k) {
    if (std::find(std::begin(shown), std::end(shown), calls[k].first) != std::end(shown))
      order.push_back(calls[k].first);
  }
  return order;
}

// One show runs through all the cases in turn, so each case starts where the one before it stopped
// and their order matters. Every case also uses up the frame it looks at.
TEST(Frames, EachSceneKeepsItsOwnOrderOfLocksTextAndFlip) {
  CountersOnly s;  // locks fail while the show runs on to the frame looked at
  s.hooks().record_calls(true);
  struct Case {
    const char* frame;
    std::uint64_t frames_before;
    std::vector<Call> calls;
  };
  using enum Call;
  // The counts add up along the show. The first case takes frame 1, then 1803 more frames lead to
  // frame 1805, the last of scene 1. Scene 2 works the same way: its first frame plus 2092 make
  // 2093, which is 13 messages of 161 frames, and the frame looked at is the 2094th.
  const Case cases[] = {
      {"scene 1", 0,
       {lock_frame_buffer, unlock_frame_buffer, lock_frame_buffer, unlock_frame_buffer, begin_text,
        draw_text, end_text, present_frame}},
      {"the last of scene 1: no balls, no text", 1803,
       {lock_frame_buffer, unlock_frame_buffer, open_display, attach_palette, present_frame}},
      {"scene 2", 0,
       {lock_frame_buffer, unlock_frame_buffer, begin_text, draw_text, end_text, present_frame}},
      {"the last of scene 2: no message", 2092,
       {lock_frame_buffer, unlock_frame_buffer, begin_text, end_text, present_frame}},
      {"scene 3: emblem, then banner", 0,
       {fill_frame, lock_frame_buffer, unlock_frame_buffer, lock_frame_buffer, unlock_frame_buffer,
        present_frame}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frame);
    // The fault must be set again for each case, because clear_faults() below removes it so that
    // the frame looked at locks and draws for real. A count of 0 runs no pass at all.
    s.hooks().fail(Call::lock_frame_buffer);
    s.run_frames(c.frames_before);
    s.hooks().clear_faults();
    EXPECT_EQ(next_frame(s), c.calls);
  }
}

// The leading blanks are part of the texts and are checked by count: text 1 has 134 of them in 228
// characters, text 2 has 88 in 167. Texts are numbered from 1, so the message for n sits at index
// n - 3, from 3 at index 0 to 15 at index 12.
TEST(Texts, AreTheFifteenOfTheShow) {
  const std::string first = data::text(1);
  const std::string second = data::text(2);
  EXPECT_EQ(first.size(), 228u);
  EXPECT_EQ(first.find_first_not_of(' '), 134u);
  EXPECT_EQ(first.substr(134, 8), "Hi GuyZ,");
  EXPECT_EQ(first.back(), ' ');
  EXPECT_EQ(second.size(), 167u);
  EXPECT_EQ(second.find_first_not_of(' '), 88u);
  EXPECT_EQ(second.substr(88), "ThanX to ~wembul, Thiz IntRo NeVer beeN so MuCh AtteNtiOnaL WitHout hiS HeLp!! ");
  const char* messages[] = {"YeeeAAhh !!",           "DaNciNg 2D MeTaBaLLs",  "With",
                            "bUmpMapPinG",           "aNd sTaRt DaNciNg",     "Time Is OuT",
                            "That`s tiMe tO QuIt",   "I sAiD tiMe tO QuIt!",  "i`m trYinG tO be pOliTe",
                            "dO yOu tRy my PotiEnCeL ?", "Go AwaY",          "Go AwaY!!!",
                            "So I fInish :)"};
  for (int n = 3; n <= 15; ++n) EXPECT_STREQ(data::text(n), messages[n - 3]) << n;
}

// The position grows by 2 in each frame, the first included: 2 after frame 1 and 601 * 2 = 1202
// after frame 601. Frame 602 changes the text and already moves it, so the position reads 2 there,
// not 0. Frame 1203 does the same on the way back to text 1.
TEST(ScrollText, EachTextRunsSixHundredAndOneFramesTwoPixelsAtATime) {
  CountersOnly s;
  s.run_frames(1);
  EXPECT_EQ(shell::TestAccess::scroller_position(s.scenes()), 2);
  s.run_frames(600);
  EXPECT_EQ(shell::TestAccess::text_index(s.scenes()), 1);
  EXPECT_EQ(shell::TestAccess::scroller_position(s.scenes()), 1202);
  s.run_frames(1);
  EXPECT_EQ(shell::TestAccess::text_index(s.scenes()), 2);
  EXPECT_EQ(shell::TestAccess::scroller_position(s.scenes()), 2);
  s.run_frames(601);
  EXPECT_EQ(shell::TestAccess::text_index(s.scenes()), 1) << "after text 2 comes text 1 again";
  EXPECT_EQ(shell::TestAccess::scroller_position(s.scenes()), 2);
}

// The counters move on only when the screen accepts text: ten good frames leave the position at
// 20, and the five refused ones add neither movement nor a draw_text call.
TEST(ScrollText, AScreenTakingNoTextFreezesTheCounters) {
  CountersOnly s;
  s.run_frames(10);
  s.hooks().fail(Call::begin_text);
  s.run_frames(5);
  EXPECT_EQ(shell::TestAccess::scroller_position(s.scenes()), 20);
  EXPECT_EQ(s.hooks().count(Call::draw_text), 10);
}

TEST(ScrollText, IsDrawnWhiteFromTheLeft) {
  HeadlessShow s;
  ASSERT_TRUE(s.show->start());
  s.hooks().record_calls(true);
  s.run_frames(1);
  std::vector<std::pair<Call, std::uint64_t>> text_calls;
  for (const auto& call : s.hooks().calls()) {
    if (call.first == Call::draw_text) text_calls.push_back(call);
  }
  // Comparing whole lists also proves that the frame draws its text exactly once. The expected
  // argument packs colour and alignment into one number, with the alignment in the upper 32 bits.
  const std::vector<std::pair<Call, std::uint64_t>> expected = {
      {Call::draw_text, backends::headless::text_call(0xFFFFFF, platform::TextAlignment::left)}};
  EXPECT_EQ(text_calls, expected);
}

// The show as captured, against the same show whose text drawing fails (its counters run on
// all the same): where their frames differ, a scroll text is on screen. Each text must come
// in at the right edge and go out by the left edge within its own 601 frames, so that none
// is cut off while it still shows; that holds only if the font keeps both texts within the
// scroller's travel.
TEST(ScrollText, EachTextEntersAtTheRightEdgeAndLeavesByTheLeftBeforeTheNextStarts) {
  HeadlessShow shown;
  HeadlessShow hidden;
  // It has to be draw_text that fails here. A failing begin_text would freeze the counters of this
  // show, and the two would no longer be at the same frame of the scene.
  hidden.hooks().fail(Call::draw_text);
  constexpr int top = 179;
  std::vector<std::uint8_t> rows[2];
  std::size_t pitch = 0;
  for (HeadlessShow* s : {&shown, &hidden}) {
    auto& copy = rows[s == &hidden ? 1 : 0];
    // The name copy is itself a reference to an element of rows, so the callback may keep using it
    // after this turn of the loop. It is installed before start() so that no frame is missed.
    s->headless.on_frame([&copy, &pitch](const backends::memory::FrameView& frame, std::uint64_t) {
      copy.assign(frame.pixels + top * frame.pitch, frame.pixels + frame.height * frame.pitch);
      pitch = static_cast<std::size_t>(frame.pitch);
    });
    ASSERT_TRUE(s->show->start());
  }
  struct Span {
    int first_frame = 0, last_frame = 0;
    int first_left = 0, last_right = 0;  // columns of text at the first and last frame
  };
  Span spans[2];
  for (int frame = 1; frame <= 1202; ++frame) {
    shown.run_frames(1);
    hidden.run_frames(1);
    // The range starts out empty, with left beyond the last column and right at -1. If no byte
    // differs, right is still -1 and the frame is skipped below as one without visible text.
    int left = platform::screen_width, right = -1;
    for (std::size_t i = 0; i < rows[0].size(); ++i) {
      if (rows[0][i] == rows[1][i]) continue;
      // Scene 1 has two bytes per pixel, so the offset within the row is halved. With a pitch of
      // 704, for example, byte 1341 lies 637 bytes into its row, which is column 318.
      const auto x = static_cast<int>(i % pitch / 2);
      left = std::min(left, x);
      right = std::max(right, x);
    }
    if (right < 0) continue;
    Span& span = spans[frame <= 601 ? 0 : 1];
    // Frames are counted from 1, so 0 can mean that this text has not been seen yet.
    if (span.first_frame == 0) {
      span.first_frame = frame;
      span.first_left = left;
    }
    span.last_frame = frame;
    span.last_right = right;
  }
  for (int n = 0; n < 2; ++n) {
    const Span& span = spans[n];
    // Text 1 owns frames 1 to 601 and text 2 frames 602 to 1202. Text 2 may therefore show from
    // frame 603 at the earliest and must be gone by frame 1202. As it moves two pixels a frame, it
    // has to appear first in column 318 or 319 and be seen last in column 0 or 1.
    const int start = 1 + 601 * n;
    SCOPED_TRACE("text " + std::to_string(n + 1));
    EXPECT_GT(span.first_frame, start) << "off screen in its first frame";
    EXPECT_GE(span.first_left, 318) << "comes in at the right edge";
    EXPECT_LT(span.last_frame, start + 600) << "off screen in its last frame";
    EXPECT_LE(span.last_right, 1) << "goes out by the left edge";
  }
}

// After 700 frames text 2 is running, since text 1 took 601. Escape then sets the index to 3, the
// first message, instead of counting on from the scroll text.
TEST(SceneOne, EscapeSwitchesToTheEightBitDisplayWithTheFirstMessage) {
  CountersOnly s;
  s.run_frames(700);
  EXPECT_EQ(shell::TestAccess::text_index(s.scenes()), 2);
  shell::TestAccess::take(*s.show, platform::WindowEvent::escape);
  EXPECT_EQ(s.scenes().scene(), Scene::metaballs);
  EXPECT_EQ(shell::TestAccess::text_index(s.scenes()), 3);
  EXPECT_EQ(MemoryAccess::bits_per_pixel(s.headless.screen()), 8);
  ASSERT_NE(MemoryAccess::attached_palette(s.headless.screen()), nullptr);
  EXPECT_EQ((*MemoryAccess::attached_palette(s.headless.screen()))[255], (platform::PaletteEntry{252, 252, 255, 0}));
  EXPECT_EQ(effects::TestAccess::light_x(shell::TestAccess::scene2(*s.show)), 160);
  EXPECT_EQ(effects::TestAccess::light_y(shell::TestAccess::scene2(*s.show)), 100);
}

// The 1804 frames are three full text runs of 601 and one frame more. The closing frame changes
// the scene but does not yet count as a frame of the first message, so the message counter stays
// 0.
TEST(SceneOne, EndsByItselfInItsEighteenHundredAndFifthFrame) {
  CountersOnly s;
  s.run_frames(1804);
  EXPECT_EQ(s.scenes().scene(), Scene::tunnel_and_balls);
  const int texts = s.hooks().count(Call::draw_text);
  s.run_frames(1);
  EXPECT_EQ(s.scenes().scene(), Scene::metaballs);
  EXPECT_EQ(s.hooks().count(Call::draw_text), texts) << "the last frame of scene 1 has no text";
  EXPECT_EQ(shell::TestAccess::message_counter(s.scenes()), 0);
}

// Thirteen messages, numbers 3 to 15, of 161 frames each make 2093 frames. The message counter
// includes the current frame, so it reads 1 in a message's first frame and 161 in its last.
TEST(SceneTwo, EachMessageRunsOneHundredAndSixtyOneFramesThenSceneThreeBegins) {
  CountersOnly s;
  s.scenes().on_escape();
  s.run_frames(1);
  EXPECT_EQ(shell::TestAccess::message_counter(s.scenes()), 1);
  EXPECT_EQ(shell::TestAccess::message_right_edge(s.scenes()), 319);
  s.run_frames(160);
  EXPECT_EQ(shell::TestAccess::text_index(s.scenes()), 3);
  EXPECT_EQ(shell::TestAccess::message_counter(s.scenes()), 161);
  EXPECT_FALSE(effects::TestAccess::light_motion(shell::TestAccess::scene2(*s.show)));
  s.run_frames(2 * 161);
  EXPECT_EQ(shell::TestAccess::text_index(s.scenes()), 5);
  EXPECT_FALSE(effects::TestAccess::light_motion(shell::TestAccess::scene2(*s.show)));
  s.run_frames(1);
  EXPECT_EQ(shell::TestAccess::text_index(s.scenes()), 6);
  EXPECT_TRUE(effects::TestAccess::light_motion(shell::TestAccess::scene2(*s.show))) << "set from the first frame of message 6";
  // So far 1 + 160 + 322 + 1 = 484 frames have run. The remainder brings the total to 2093, the
  // last frame of message 15, and the scene changes only in the frame after it.
  s.run_frames(13 * 161 - 484);
  EXPECT_EQ(shell::TestAccess::text_index(s.scenes()), 15);
  EXPECT_EQ(s.scenes().scene(), Scene::metaballs);
  s.run_frames(1);
  EXPECT_EQ(s.scenes().scene(), Scene::dot_pictures) << "the frame after message 15's last";
  EXPECT_EQ(shell::TestAccess::text_index(s.scenes()), 16);
}

TEST(SceneTwo, MessagesAreCentredInShrinkingRectanglesAndEscapeKeepsTheTextIndex) {
  CountersOnly s;
  s.scenes().on_escape();
  s.hooks().record_calls(true);
  s.run_frames(1);
  EXPECT_EQ(s.hooks().calls_of({Call::draw_text}).size(), 1u);
  for (const auto& [call, argument] : s.hooks().calls()) {
    if (call == Call::draw_text) {
      EXPECT_EQ(argument >> 32, static_cast<std::uint64_t>(platform::TextAlignment::centre));
    }
  }
  // With 401 frames run, the third message is showing, index 5. Escape leaves the index there,
  // whereas a scene that runs out by itself leaves it at 16.
  s.run_frames(400);
  const auto index = shell::TestAccess::text_index(s.scenes());
  shell::TestAccess::take(*s.show, platform::WindowEvent::escape);
  EXPECT_EQ(s.scenes().scene(), Scene::dot_pictures);
  EXPECT_EQ(shell::TestAccess::text_index(s.scenes()), index);
}

// The pass that finds the scene over shuts the show down and presents nothing, so the frame count
// stays put although up to three passes are allowed.
TEST(SceneFour, EndsTheShowInTheFirstFrameThatSeesIt) {
  CountersOnly s;
  s.scenes().on_escape();
  s.scenes().on_escape();
  shell::TestAccess::skip_to_show_end(s.scenes());
  const auto frames = s.frames();
  EXPECT_TRUE(s.run_passes(3));
  EXPECT_TRUE(s.show->has_shut_down());
  EXPECT_EQ(s.frames(), frames);
  EXPECT_EQ(s.show->finish(), 0);
  EXPECT_TRUE(FilesAccess::exists(s.headless.files(), "aa.mod")) << "the show's own end keeps the module file";
}

// The scene has already moved on when the reopening is refused. The sound is closed before the
// window, and the palette must not be attached, as there is no display to take it. The quit then
// ends the loop with the normal exit code 0.
TEST(SceneOne, AFailingReopeningEndsTheProgramAndAttachesNoPalette) {
  CountersOnly s;
  s.hooks().fail(Call::open_display, 1);
  s.hooks().record_calls(true);
  s.scenes().on_escape();
  EXPECT_EQ(s.scenes().scene(), Scene::metaballs);
  EXPECT_TRUE(s.show->has_shut_down());
  EXPECT_EQ(s.hooks().calls_of({Call::open_display, Call::sound_close, Call::close_window,
                                Call::attach_palette}),
            (std::vector<Call>{Call::open_display, Call::sound_close, Call::close_window}));
  EXPECT_TRUE(shell::TestAccess::quit_asked(*s.show));
  EXPECT_TRUE(s.run_passes(3));
  EXPECT_EQ(s.show->finish(), 0);
}

// The scene makes two separate requests. A banner that has passed stops the music and lets the
// scene go on; a sunken emblem ends the show. Shutdown waits for the next pass, so the emblem's
// last frame is presented first.
TEST(SceneThree, TheSequencerStopsTheMusicAndEndsTheShowWhenTheSceneAsks) {
  CountersOnly s;
  s.scenes().on_escape();
  s.scenes().on_escape();
  effects::TestAccess::move_banner_to(shell::TestAccess::scene3(*s.show), -601);
  s.run_frames(1);
  EXPECT_FALSE(music::TestAccess::running(shell::TestAccess::sequencer(*s.show))) << "the banner has passed";
  EXPECT_EQ(s.scenes().scene(), Scene::dot_pictures);
  effects::TestAccess::move_emblem_to(shell::TestAccess::scene3(*s.show), 250);
  const auto frames = s.frames();
  s.run_frames(1);
  EXPECT_EQ(s.frames(), frames + 1) << "the frame in which the emblem has sunk is still shown";
  EXPECT_EQ(s.scenes().scene(), Scene::over);
  EXPECT_FALSE(s.show->has_shut_down());
  EXPECT_TRUE(s.run_passes(3));
  EXPECT_TRUE(s.show->has_shut_down());
  EXPECT_EQ(s.frames(), frames + 1);
}

}  // namespace
