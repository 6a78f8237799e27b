// The memory screen's text in another font: what the font is handed, and when.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "backends/memory/memory_screen.h"
#include "tests/backends/memory/test_access.h"

namespace {

namespace memory = backends::memory;
using platform::TextAlignment;

// Writes one pixel per line where its rectangle starts, and keeps what it was handed.
class MarkingText final : public memory::ScreenText {
 public:
  // While set, begin turns the frame down but still records the call.
  bool refuse = false;
  std::vector<std::string> calls;
  memory::TextFrame begun;

  bool begin(const memory::TextFrame& frame) override {
    calls.push_back("begin");
    begun = frame;
    return !refuse;
  }
  void draw(const char* text, const platform::Rect& rect, platform::ColourRef,
            TextAlignment) override {
    calls.push_back(text);
    // The offset follows the depth: left 3, top 2 gives 2 * pitch + 6 at 16 bits and 2 * pitch + 3
    // at 8. The frame kept by begin supplies the base, so begin has to come first.
    begun.base[rect.top * begun.pitch + rect.left * begun.bits_per_pixel / 8] = 0x5A;
  }
  void end(const memory::TextFrame& frame) override {
    calls.push_back("end");
    // The frame must not move between begin and end, or the text would land in other memory.
    EXPECT_EQ(frame.base, begun.base);
  }
};

struct CountingSink final : memory::PresentSink {
  int presented = 0;
  void present(const memory::FrameView&) override { ++presented; }
};

struct NoRefusal final : platform::OpeningRefusal {
  void on_display_failure() override { ADD_FAILURE() << "the opening was refused"; }
};

TEST(MemoryScreenText, AnotherFontGetsTheFrameBetweenBeginAndEndAndMayRefuseIt) {
  MarkingText text;
  memory::MemoryScreen screen(text, 64);
  NoRefusal refusal;
  CountingSink sink;
  screen.set_present_sink(&sink);
  for (const int bits : {16, 8}) {
    SCOPED_TRACE(bits);
    ASSERT_TRUE(screen.open_display(bits, nullptr, refusal));
    // Drops whatever the opening may have recorded, so the list compared below starts at
    // begin_text.
    text.calls.clear();
    ASSERT_TRUE(screen.begin_text());
    EXPECT_EQ(text.begun.bits_per_pixel, bits);
    EXPECT_EQ(text.begun.pitch, memory::TestAccess::pitch(screen));
    // Required at 16 bits too, not only where pixels are indices.
    ASSERT_NE(text.begun.palette, nullptr);
    platform::FrameBuffer locked;
    EXPECT_FALSE(screen.lock_frame_buffer(locked)) << "no lock while the text is out";
    screen.present_frame();
    EXPECT_EQ(sink.presented, 0) << "no present while the text is out";
    screen.draw_text("one", platform::Rect{3, 2, 100, 20}, 0xFFFFFF, TextAlignment::left);
    screen.end_text();
    EXPECT_EQ(text.calls, (std::vector<std::string>{"begin", "one", "end"}));
    const memory::FrameView frame = memory::TestAccess::front(screen);
    EXPECT_EQ(frame.pixels, text.begun.base);
    // The mark is still in the frame after end_text, at the place draw computed for it.
    EXPECT_EQ(frame.pixels[2 * frame.pitch + 3 * bits / 8], 0x5A);
    screen.present_frame();
    EXPECT_EQ(sink.presented, 1);
    // The sink serves both depths, and the next pass expects 0 again before its own present.
    sink.presented = 0;

    // A refused frame has no text: nothing is drawn, and there is nothing to end.
    text.refuse = true;
    // Without this the first round's three calls would still be in the list.
    text.calls.clear();
    EXPECT_FALSE(screen.begin_text());
    screen.draw_text("two", platform::Rect{}, 0xFFFFFF, TextAlignment::left);
    screen.end_text();
    // The screen itself holds back draw and end after a refusal; the font sees neither.
    EXPECT_EQ(text.calls, std::vector<std::string>{"begin"});
    // The same font object serves the 8-bit pass, whose begin_text has to succeed.
    text.refuse = false;
    screen.close_display();
  }
}

}  // namespace
