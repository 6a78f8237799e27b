// The emulated wave-out device that the headless, SDL and web backends share, and its queue.
#include "backends/emulated/wave_queue.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <numeric>
#include <vector>

#include "backends/emulated/emulated_wave_out.h"

namespace {

using platform::WaveHeader;
using backends::emulated::WaveQueue;

struct Buffer {
  explicit Buffer(std::uint32_t length, std::uint8_t first = 0) : bytes(length) {
    std::iota(bytes.begin(), bytes.end(), first);
    header.data = bytes.data();
    header.buffer_length = length;
  }
  std::vector<std::uint8_t> bytes;
  WaveHeader header;
};

TEST(WaveQueue, RefusesWhatWouldCorruptTheQueueOrComeBackWithoutPlaying) {
  WaveQueue queue;
  Buffer buffer(8);
  WaveHeader& h = buffer.header;
  EXPECT_NE(queue.write(h), platform::ok) << "not prepared";
  ASSERT_EQ(WaveQueue::prepare(h), platform::ok);
  EXPECT_EQ(h.flags, platform::whdr_prepared);
  ASSERT_EQ(queue.write(h), platform::ok);
  EXPECT_EQ(h.flags, platform::whdr_prepared | platform::whdr_inqueue);
  EXPECT_NE(queue.write(h), platform::ok) << "already queued";
  EXPECT_NE(WaveQueue::unprepare(h), platform::ok) << "still playing";
  EXPECT_EQ(queue.size(), 1u);
  EXPECT_EQ(queue.pop(), &h);
  EXPECT_EQ(h.flags, platform::whdr_prepared | platform::whdr_done);
  EXPECT_EQ(queue.pop(), nullptr);
  EXPECT_EQ(WaveQueue::unprepare(h), platform::ok);
  EXPECT_EQ(h.flags, platform::whdr_done);

  // An empty buffer would come back at once, without the clock moving: refused everywhere.
  Buffer empty(0);
  EXPECT_NE(WaveQueue::prepare(empty.header), platform::ok);
  WaveHeader no_samples;
  no_samples.buffer_length = 16;
  EXPECT_NE(WaveQueue::prepare(no_samples), platform::ok);
  ASSERT_EQ(WaveQueue::prepare(buffer.header), platform::ok);
  buffer.header.buffer_length = 0;  // emptied after it was prepared
  EXPECT_NE(queue.write(buffer.header), platform::ok);
  EXPECT_TRUE(queue.empty());

  // A full queue refuses one more, and the refused header is left as it was.
  std::vector<Buffer> many;
  for (std::size_t i = 0; i <= WaveQueue::capacity; ++i) many.emplace_back(4);
  for (std::size_t i = 0; i < WaveQueue::capacity; ++i) {
    ASSERT_EQ(WaveQueue::prepare(many[i].header), platform::ok);
    ASSERT_EQ(queue.write(many[i].header), platform::ok);
  }
  WaveHeader& extra = many.back().header;
  ASSERT_EQ(WaveQueue::prepare(extra), platform::ok);
  EXPECT_NE(queue.write(extra), platform::ok);
  EXPECT_EQ(extra.flags, platform::whdr_prepared);
}

TEST(WaveQueue, PlaysBuffersInOrderByteAfterByteAndFinishesEachOnce) {
  WaveQueue queue;
  Buffer a(5, 10), b(3, 20);
  for (WaveHeader* h : {&a.header, &b.header}) {
    ASSERT_EQ(WaveQueue::prepare(*h), platform::ok);
    ASSERT_EQ(queue.write(*h), platform::ok);
  }
  std::array<std::uint8_t, 8> out{};
  WaveHeader* finished = nullptr;
  // Pieces that end inside a buffer, at its end, and ask for more than is left.
  EXPECT_EQ(queue.play(out.data(), 2, finished), 2u);
  EXPECT_EQ(finished, nullptr);
  EXPECT_EQ(queue.play(out.data() + 2, 10, finished), 3u) << "never past the front buffer";
  EXPECT_EQ(finished, &a.header);
  EXPECT_EQ(a.header.flags, platform::whdr_prepared | platform::whdr_done);
  EXPECT_EQ(queue.play(nullptr, 1, finished), 1u) << "played without a copy";
  EXPECT_EQ(finished, nullptr);
  EXPECT_EQ(queue.play(out.data() + 5, 2, finished), 2u);
  EXPECT_EQ(finished, &b.header);
  EXPECT_EQ(out, (std::array<std::uint8_t, 8>{10, 11, 12, 13, 14, 21, 22, 0}));
  EXPECT_TRUE(queue.empty());
  EXPECT_EQ(queue.play(out.data(), 4, finished), 0u);
  EXPECT_EQ(finished, nullptr);

  // Queued again after it came back, a buffer plays from its start behind the others.
  ASSERT_EQ(queue.write(b.header), platform::ok);
  EXPECT_EQ(b.header.flags, platform::whdr_prepared | platform::whdr_inqueue) << "no longer done";
  ASSERT_EQ(queue.write(a.header), platform::ok);
  EXPECT_EQ(queue.play(out.data(), 8, finished), 3u);
  EXPECT_EQ(finished, &b.header);
  EXPECT_EQ(out[0], 20);
  EXPECT_EQ(queue.size(), 1u);
}

TEST(WaveQueue, PeeksAheadAcrossBuffersWithoutPlaying) {
  WaveQueue queue;
  Buffer a(5, 10), b(3, 20);
  for (WaveHeader* h : {&a.header, &b.header}) {
    ASSERT_EQ(WaveQueue::prepare(*h), platform::ok);
    ASSERT_EQ(queue.write(*h), platform::ok);
  }
  WaveHeader* finished = nullptr;
  ASSERT_EQ(queue.play(nullptr, 2, finished), 2u);  // the play position is inside a
  struct Case {
    std::size_t skip, count;
    std::vector<std::uint8_t> expected;
  };
  for (const Case& c : {Case{0, 8, {12, 13, 14, 20, 21, 22}}, Case{1, 3, {13, 14, 20}},
                        Case{3, 2, {20, 21}}, Case{5, 4, {22}}, Case{6, 4, {}}}) {
    SCOPED_TRACE(c.skip);
    std::vector<std::uint8_t> out(c.count, 0);
    out.resize(queue.peek(c.skip, out.data(), c.count));
    EXPECT_EQ(out, c.expected);
  }
  EXPECT_EQ(queue.size(), 2u);
  std::uint8_t next = 0;
  EXPECT_EQ(queue.play(&next, 1, finished), 1u);
  EXPECT_EQ(next, 12) << "peeking played nothing";
}

// Writes every finished buffer straight back, as a show whose stop came too late would.
struct Rewriter {
  static void callback(platform::WaveOut device, std::uint32_t message, std::uintptr_t instance,
                       WaveHeader* header) {
    auto* self = reinterpret_cast<Rewriter*>(instance);
    self->messages.push_back(message);
    if (message == platform::wom_done) self->wave->write(device, *header);
  }
  backends::emulated::EmulatedWaveOut* wave = nullptr;
  std::vector<std::uint32_t> messages;
};

using QueuedAtClose = backends::emulated::EmulatedWaveOut::QueuedAtClose;

// An open device with a Rewriter, queued with a (samples 1 to 4) and then b (5 to 8).
struct TwoBuffers {
  explicit TwoBuffers(QueuedAtClose at_close = QueuedAtClose::refuse)
      : wave(backends::no_hooks(), at_close) {
    rewriter.wave = &wave;
  }
  void open_and_queue() {
    ASSERT_EQ(wave.open(0, platform::show_wave_format(), &Rewriter::callback,
                        reinterpret_cast<std::uintptr_t>(&rewriter), handle),
              platform::ok);
    for (WaveHeader* h : {&a.header, &b.header}) {
      ASSERT_EQ(wave.prepare_header(handle, *h), platform::ok);
      ASSERT_EQ(wave.write(handle, *h), platform::ok);
    }
  }
  backends::emulated::EmulatedWaveOut wave;
  Rewriter rewriter;
  platform::WaveOut handle{};
  Buffer a{4, 1}, b{4, 5};
};

TEST(EmulatedWaveOut, ResetEndsThoughTheBuffersComeBackAndCloseRefusesOrDropsWhatIsQueued) {
  for (const QueuedAtClose at_close : {QueuedAtClose::refuse, QueuedAtClose::drop}) {
    SCOPED_TRACE(at_close == QueuedAtClose::refuse ? "refuse" : "drop");
    TwoBuffers device(at_close);
    ASSERT_NO_FATAL_FAILURE(device.open_and_queue());
    auto& [wave, rewriter, handle, a, b] = device;
    std::array<std::uint8_t, 6> out{};
    EXPECT_EQ(wave.play(out.data(), out.size()), 6u);
    EXPECT_EQ(out, (std::array<std::uint8_t, 6>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(wave.buffers_done(), 1u);

    // Each returned buffer is written again by its notification: the reset still ends, and
    // those buffers are queued anew.
    ASSERT_EQ(wave.reset(handle), platform::ok);
    EXPECT_EQ(wave.queued(), 2u);
    EXPECT_EQ(wave.buffers_done(), 1u) << "returned, not played";
    if (at_close == QueuedAtClose::refuse) {
      EXPECT_NE(wave.close(handle), platform::ok) << "still playing";
      EXPECT_TRUE(wave.is_open());
      continue;
    }
    ASSERT_EQ(wave.close(handle), platform::ok);
    EXPECT_FALSE(wave.is_open());
    EXPECT_EQ(a.header.flags & (platform::whdr_done | platform::whdr_inqueue), platform::whdr_done);
    EXPECT_EQ(wave.queued(), 0u);
    EXPECT_EQ(rewriter.messages.back(), platform::wom_close);
    // Closed: silence, and nothing is reported.
    const std::size_t messages = rewriter.messages.size();
    EXPECT_EQ(wave.play(out.data(), out.size()), 0u);
    EXPECT_EQ(out, (std::array<std::uint8_t, 6>{128, 128, 128, 128, 128, 128}));
    EXPECT_EQ(rewriter.messages.size(), messages);
  }
}

// A player that keeps its own store: samples are handed out as soon as they are queued,
// each buffer is still reported only when the clock has played it, and a reset takes back
// what was handed out.
TEST(EmulatedWaveOut, HandsOutQueuedSamplesAheadAndTakesThemBackOnAReset) {
  TwoBuffers device;
  ASSERT_NO_FATAL_FAILURE(device.open_and_queue());
  auto& [wave, rewriter, handle, a, b] = device;
  std::array<std::uint8_t, 16> out{};
  EXPECT_EQ(wave.hand_out(out.data(), 3), 3u);
  EXPECT_EQ(wave.hand_out(out.data() + 3, out.size()), 5u) << "the rest, once";
  EXPECT_EQ(wave.hand_out(out.data(), out.size()), 0u);
  EXPECT_EQ((std::vector<std::uint8_t>(out.begin(), out.begin() + 8)),
            (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(wave.buffers_done(), 0u) << "handed out is not heard";

  // Heard to the end of a: a is reported and written again, behind b, and is handed out
  // as soon as it is queued, after what was handed before.
  wave.play(nullptr, 4);
  EXPECT_EQ(wave.buffers_done(), 1u);
  EXPECT_EQ(wave.hand_out(out.data(), out.size()), 4u);
  EXPECT_EQ(out[0], 1);
  wave.play(nullptr, 2);
  EXPECT_EQ(wave.hand_out(out.data(), out.size()), 0u);
  EXPECT_EQ(wave.withdrawals(), 0u);

  // The reset takes back the rest of b and all of a; what its notifications write again is
  // new, to be handed out from its start.
  ASSERT_EQ(wave.reset(handle), platform::ok);
  EXPECT_EQ(wave.withdrawals(), 1u);
  EXPECT_EQ(wave.hand_out(out.data(), out.size()), 8u);
  EXPECT_EQ(out[0], 5);
  ASSERT_EQ(wave.reset(handle), platform::ok);
  EXPECT_EQ(wave.withdrawals(), 2u);
}

}  // namespace
