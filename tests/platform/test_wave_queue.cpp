// The wave-out queue and flag rules that the headless, SDL and web devices share.
#include "platform/memory/wave_queue.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <numeric>
#include <vector>

namespace {

using platform::WaveHeader;
using platform::memory::WaveQueue;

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
  ASSERT_EQ(queue.write(a.header), platform::ok);
  EXPECT_EQ(queue.play(out.data(), 8, finished), 3u);
  EXPECT_EQ(finished, &b.header);
  EXPECT_EQ(out[0], 20);
  EXPECT_EQ(queue.size(), 1u);
}

}  // namespace
