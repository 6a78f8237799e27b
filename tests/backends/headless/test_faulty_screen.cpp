// Faults and the record of the calls around a screen: every call is seen with its argument,
// each that can be refused is refused as the screen itself would refuse it, and a refused
// call reaches nothing within.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "backends/headless/faulty_screen.h"

namespace {

using backends::Call;
using backends::headless::FaultyScreen;
using platform::TextAlignment;

// Refuses the kind of call held in failing, and logs each reported call with its argument whether
// or not it is refused. Left at Call::count_, it refuses none of the screen's calls.
class Recorder final : public backends::CallHooks {
 public:
  bool fails(Call call) override { return call == failing; }
  void record(Call call, std::uint64_t argument) override { calls.emplace_back(call, argument); }

  Call failing = Call::count_;
  std::vector<std::pair<Call, std::uint64_t>> calls;
};

// A screen that grants everything and keeps the names of the calls that reached it.
class Within final : public platform::Screen {
 public:
  // The names must be spelt as backends::call_name spells them, because the test builds its
  // expected list from that function.
  std::vector<std::string> reached;

  bool open_display(int, platform::PixelFormat* format, platform::OpeningRefusal&) override {
    reached.push_back("open_display");
    // A mark that shows the caller's format was really passed through; the pitch of 704 in
    // lock_frame_buffer serves the same way. The format may be null, so it is checked first.
    if (format != nullptr) format->red_mask = 0xF800;
    return true;
  }
  void close_display() override { reached.push_back("close_display"); }
  void release_objects() override { reached.push_back("release_objects"); }
  bool lock_frame_buffer(platform::FrameBuffer& frame) override {
    reached.push_back("lock_frame_buffer");
    frame.pitch = 704;
    return true;
  }
  void unlock_frame_buffer() override { reached.push_back("unlock_frame_buffer"); }
  void fill_frame(std::uint32_t) override { reached.push_back("fill_frame"); }
  bool attach_palette(const platform::PaletteEntries&) override {
    reached.push_back("attach_palette");
    return true;
  }
  bool begin_text() override {
    reached.push_back("begin_text");
    return true;
  }
  void draw_text(const char*, const platform::Rect&, platform::ColourRef, TextAlignment) override {
    reached.push_back("draw_text");
  }
  void end_text() override { reached.push_back("end_text"); }
  void present_frame() override { reached.push_back("present_frame"); }
};

// Counts how often a failed opening is reported. Within never reports one, so a count of 1 must
// come from the wrapper.
struct Refusals final : platform::OpeningRefusal {
  void on_display_failure() override { ++count; }
  int count = 0;
};

TEST(FaultyScreen, EachRefusedCallReachesNothingWithinAndEveryCallIsRecorded) {
  // Listed in the order in which the loop body makes the calls, since the expected names are built
  // by walking this array and compared in order.
  const Call all[] = {Call::open_display,   Call::close_display,       Call::release_objects,
                      Call::lock_frame_buffer, Call::unlock_frame_buffer, Call::fill_frame,
                      Call::attach_palette, Call::begin_text,          Call::draw_text,
                      Call::end_text,       Call::present_frame};
  // One list serves every round because a refused call is recorded like a granted one. The
  // arguments are the 16 passed to open_display, the fill colour, and the text's colour and
  // alignment combined by text_call; the rest are 0.
  const std::vector<std::pair<Call, std::uint64_t>> recorded = {
      {Call::open_display, 16},
      {Call::close_display, 0},
      {Call::release_objects, 0},
      {Call::lock_frame_buffer, 0},
      {Call::unlock_frame_buffer, 0},
      {Call::fill_frame, 0xABCD},
      {Call::attach_palette, 0},
      {Call::begin_text, 0},
      {Call::draw_text, backends::headless::text_call(0x123456, TextAlignment::centre)},
      {Call::end_text, 0},
      {Call::present_frame, 0}};
  // Refusing nothing first, then each call that a screen can refuse.
  for (const Call refused : {Call::count_, Call::open_display, Call::lock_frame_buffer,
                             Call::fill_frame, Call::attach_palette, Call::begin_text,
                             Call::draw_text, Call::present_frame}) {
    SCOPED_TRACE(refused == Call::count_ ? "none" : backends::call_name(refused));
    // The hooks, inner screen and wrapper are made anew each round, so both logs start empty and
    // no refusal carries over.
    Recorder hooks;
    hooks.failing = refused;
    Within within;
    FaultyScreen screen(within, hooks);
    Refusals refusals;
    platform::PixelFormat format;
    platform::FrameBuffer frame;

    EXPECT_EQ(screen.open_display(16, &format, refusals), refused != Call::open_display);
    EXPECT_EQ(refusals.count, refused == Call::open_display ? 1 : 0);
    // After a refusal the format must be untouched, so its mask still has its starting value of 0.
    EXPECT_EQ(format.red_mask, refused == Call::open_display ? 0u : 0xF800u);
    screen.close_display();
    screen.release_objects();
    EXPECT_EQ(screen.lock_frame_buffer(frame), refused != Call::lock_frame_buffer);
    EXPECT_EQ(frame.pitch, refused == Call::lock_frame_buffer ? 0 : 704);
    // Passed on even in the round where the lock was refused: the wrapper does not pair the calls,
    // and end_text likewise reaches the screen after a refused begin_text.
    screen.unlock_frame_buffer();
    // fill_frame, draw_text and present_frame return nothing, so a refusal of one shows only as
    // its name missing from within.reached.
    screen.fill_frame(0xABCD);
    EXPECT_EQ(screen.attach_palette(platform::PaletteEntries{}), refused != Call::attach_palette);
    EXPECT_EQ(screen.begin_text(), refused != Call::begin_text);
    screen.draw_text("x", platform::Rect{}, 0x123456, TextAlignment::centre);
    screen.end_text();
    screen.present_frame();

    std::vector<std::string> expected;
    for (const Call call : all) {
      // With lock_frame_buffer refused, for example, the other ten names are expected in their
      // usual order. In the first round refused is count_, which equals none of them, and all
      // eleven remain.
      if (call != refused) expected.push_back(backends::call_name(call));
    }
    EXPECT_EQ(within.reached, expected);
    EXPECT_EQ(hooks.calls, recorded);
  }
}

}  // namespace
