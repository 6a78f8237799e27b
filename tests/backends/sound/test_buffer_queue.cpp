// The queue every sound device that plays its buffers itself shares, and the web page's
// hand-over on it.
#include "backends/sound/buffer_queue.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <numeric>
#include <vector>

#include "backends/sound/queued_sound.h"
#include "backends/web/web_sound.h"
#include "tests/backends/sound/test_access.h"

namespace {

using backends::sound::BufferQueue;
using backends::sound::QueuedSound;

// A ring of buffers of the given lengths, buffer n counting up from 10 * n.
struct Ring {
  explicit Ring(std::vector<std::size_t> lengths) : bytes(lengths.size()), views(lengths.size()) {
    for (std::size_t i = 0; i < lengths.size(); ++i) {
      bytes[i].resize(lengths[i]);
      std::iota(bytes[i].begin(), bytes[i].end(), static_cast<std::uint8_t>(10 * (i + 1)));
      views[i] = platform::SoundBuffer{bytes[i].data(), lengths[i]};
    }
  }
  std::vector<std::vector<std::uint8_t>> bytes;
  std::vector<platform::SoundBuffer> views;
};

TEST(BufferQueue, RefusesWhatWouldCorruptTheQueueOrComeBackWithoutPlaying) {
  // An empty buffer would come back at once, without the clock moving: the ready ones end
  // before it.
  Ring ring({4, 4, 0, 4});
  BufferQueue queue;
  EXPECT_EQ(queue.use(ring.views), 2u);
  struct Case {
    int number;
    bool taken;
  };
  for (const Case c : {Case{1, true}, Case{1, false}, Case{0, false}, Case{3, false},
                       Case{4, false}, Case{-1, false}, Case{2, true}}) {
    SCOPED_TRACE(c.number);
    EXPECT_EQ(queue.push(c.number), c.taken);
  }
  EXPECT_EQ(queue.queued(), 2u);
  EXPECT_EQ(queue.hand_out(), 1);
  EXPECT_FALSE(queue.push(1)) << "handed out is still held";
  EXPECT_EQ(queue.take_back(), 1);
  EXPECT_TRUE(queue.push(1)) << "taken back, it may be queued again";

  Ring none({0});
  EXPECT_EQ(queue.use(none.views), 0u);
  EXPECT_TRUE(queue.empty()) << "a new ring forgets the old queue";
  EXPECT_FALSE(queue.push(1));
  Ring many(std::vector<std::size_t>(BufferQueue::capacity + 1, 4));
  EXPECT_EQ(queue.use(many.views), BufferQueue::capacity) << "no more than it can hold";
  platform::SoundBuffer no_samples{nullptr, 16};
  EXPECT_EQ(queue.use({&no_samples, 1}), 0u);
}

TEST(BufferQueue, PlaysBuffersInOrderByteAfterByteAndFinishesEachOnce) {
  Ring ring({5, 3});
  BufferQueue queue;
  ASSERT_EQ(queue.use(ring.views), 2u);
  ASSERT_TRUE(queue.push(1));
  ASSERT_TRUE(queue.push(2));
  std::array<std::uint8_t, 8> out{};
  int finished = -1;
  // Pieces that end inside a buffer, at its end, and ask for more than is left.
  EXPECT_EQ(queue.play(out.data(), 2, finished), 2u);
  EXPECT_EQ(finished, 0);
  EXPECT_EQ(queue.play(out.data() + 2, 10, finished), 3u) << "never past the front buffer";
  EXPECT_EQ(finished, 1);
  EXPECT_EQ(queue.play(nullptr, 1, finished), 1u) << "played without a copy";
  EXPECT_EQ(finished, 0);
  EXPECT_EQ(queue.play(out.data() + 5, 2, finished), 2u);
  EXPECT_EQ(finished, 2);
  EXPECT_EQ(out, (std::array<std::uint8_t, 8>{10, 11, 12, 13, 14, 21, 22, 0}));
  EXPECT_TRUE(queue.empty());
  EXPECT_EQ(queue.play(out.data(), 4, finished), 0u);
  EXPECT_EQ(finished, 0);

  // Queued again after it came back, a buffer plays from its start behind the others.
  ASSERT_TRUE(queue.push(2));
  ASSERT_TRUE(queue.push(1));
  EXPECT_EQ(queue.play(out.data(), 8, finished), 3u);
  EXPECT_EQ(finished, 2);
  EXPECT_EQ(out[0], 20);
  EXPECT_EQ(queue.queued(), 1u);
}

TEST(BufferQueue, HandedOutBuffersFinishInTheirOrderAndATakeBackReturnsThemFirst) {
  Ring ring({4, 4, 4});
  BufferQueue queue;
  ASSERT_EQ(queue.use(ring.views), 3u);
  for (int n : {1, 2, 3}) ASSERT_TRUE(queue.push(n));
  EXPECT_EQ(queue.hand_out(), 1);
  EXPECT_EQ(queue.hand_out(), 2);
  EXPECT_EQ(queue.queued(), 1u);
  EXPECT_EQ(queue.handed_out(), 2u);
  EXPECT_EQ(queue.finish_handed(), 1);
  ASSERT_TRUE(queue.push(1));
  EXPECT_EQ(queue.hand_out(), 3);
  // Oldest first: 2 and 3 with the player, then 1 still queued.
  EXPECT_EQ(queue.take_back(), 2);
  EXPECT_EQ(queue.take_back(), 3);
  EXPECT_EQ(queue.take_back(), 1);
  EXPECT_EQ(queue.take_back(), 0);
  EXPECT_EQ(queue.finish_handed(), 0);
  EXPECT_EQ(queue.hand_out(), 0);
  EXPECT_TRUE(queue.empty());
}

// Takes each report and, while asked to, queues the buffer straight back, as a show whose
// stop came too late would.
struct Rewriter final : platform::FinishedBuffers {
  void on_buffer_finished(int number) override {
    reported.push_back(number);
    if (requeue) sound->queue(number);
  }
  platform::SoundOutput* sound = nullptr;
  bool requeue = true;
  std::vector<int> reported;
};

using QueuedAtClose = QueuedSound::QueuedAtClose;

TEST(QueuedSound, ResetEndsThoughTheBuffersComeBackAndCloseRefusesOrDropsWhatIsQueued) {
  for (const QueuedAtClose at_close : {QueuedAtClose::refuse, QueuedAtClose::drop}) {
    SCOPED_TRACE(at_close == QueuedAtClose::refuse ? "refuse" : "drop");
    QueuedSound sound(at_close);
    Rewriter rewriter;
    rewriter.sound = &sound;
    Ring ring({4, 4});
    std::size_t ready = 0;
    ASSERT_TRUE(sound.open(ring.views, rewriter, ready));
    EXPECT_FALSE(sound.open(ring.views, rewriter, ready)) << "already open";
    ASSERT_TRUE(sound.queue(1));
    ASSERT_TRUE(sound.queue(2));
    std::array<std::uint8_t, 6> out{};
    EXPECT_EQ(sound.play(out.data(), out.size()), 6u);
    EXPECT_EQ(out, (std::array<std::uint8_t, 6>{10, 11, 12, 13, 20, 21}));
    EXPECT_EQ(sound.buffers_done(), 1u);

    // Each returned buffer is queued again by its report: the reset still ends, and those
    // buffers are queued anew.
    ASSERT_TRUE(sound.reset());
    EXPECT_EQ(rewriter.reported, (std::vector<int>{1, 2, 1}));
    EXPECT_EQ(backends::sound::TestAccess::queued(sound), 2u);
    EXPECT_EQ(sound.buffers_done(), 1u) << "returned, not played";
    if (at_close == QueuedAtClose::refuse) {
      EXPECT_FALSE(sound.close()) << "still playing";
      EXPECT_TRUE(backends::sound::TestAccess::is_open(sound));
      rewriter.requeue = false;
      ASSERT_TRUE(sound.reset());
    }
    ASSERT_TRUE(sound.close());
    EXPECT_FALSE(backends::sound::TestAccess::is_open(sound));
    EXPECT_EQ(backends::sound::TestAccess::queued(sound), 0u);
    // Closed: silence, nothing is reported, and nothing more is taken.
    const std::size_t reports = rewriter.reported.size();
    EXPECT_EQ(sound.play(out.data(), out.size()), 0u);
    EXPECT_EQ(out, (std::array<std::uint8_t, 6>{128, 128, 128, 128, 128, 128}));
    EXPECT_EQ(rewriter.reported.size(), reports);
    EXPECT_FALSE(sound.queue(1));
    EXPECT_FALSE(sound.reset());
    EXPECT_FALSE(sound.close());
  }
}

TEST(QueuedSound, CountsBuffersQueuedAfterItRanDry) {
  QueuedSound sound;
  Rewriter rewriter;
  rewriter.sound = &sound;
  rewriter.requeue = false;
  Ring ring({4, 4, 4});
  std::size_t ready = 0;
  ASSERT_TRUE(sound.open(ring.views, rewriter, ready));
  sound.play(nullptr, 8);
  ASSERT_TRUE(sound.queue(1));
  EXPECT_EQ(sound.underruns(), 0u) << "the silence before the first buffer is no underrun";
  sound.play(nullptr, 8);  // buffer 1, then silence
  ASSERT_TRUE(sound.queue(2));
  ASSERT_TRUE(sound.queue(3));
  EXPECT_EQ(sound.underruns(), 1u) << "one buffer came back late; the next was in time";
  EXPECT_EQ(sound.samples_played(), 16u);
  sound.play(nullptr, 12);
  ASSERT_TRUE(sound.reset());
  ASSERT_TRUE(sound.queue(1));
  EXPECT_EQ(sound.underruns(), 1u) << "after a reset the device starts afresh";
}

// The web page's device: each queued buffer is handed over once, under a ticket, reported
// only when the page says its ticket was played, and a reset takes back all handed over.
TEST(WebSound, HandsEachBufferOverOnceAndReportsItWhenThePagePlayedIt) {
  backends::web::WebSound sound(false);
  Rewriter rewriter;
  rewriter.sound = &sound;
  Ring ring({4, 4});
  std::size_t ready = 0;
  ASSERT_TRUE(sound.open(ring.views, rewriter, ready));
  ASSERT_TRUE(sound.queue(1));
  ASSERT_TRUE(sound.queue(2));
  platform::SoundBuffer taken{};
  EXPECT_EQ(sound.take(taken), 1u);
  EXPECT_EQ(taken.samples, ring.bytes[0].data());
  EXPECT_EQ(sound.take(taken), 2u);
  EXPECT_EQ(taken.samples, ring.bytes[1].data());
  EXPECT_EQ(sound.take(taken), 0u) << "each once";
  EXPECT_TRUE(rewriter.reported.empty()) << "handed over is not heard";

  sound.played(2);  // out of order: let be
  EXPECT_TRUE(rewriter.reported.empty());
  sound.played(1);
  EXPECT_EQ(rewriter.reported, (std::vector<int>{1}));
  EXPECT_EQ(sound.buffers_done(), 1u);
  EXPECT_EQ(sound.take(taken), 3u) << "queued again by its report, handed over anew";
  EXPECT_EQ(taken.samples, ring.bytes[0].data());
  sound.played(1);  // again: let be
  EXPECT_EQ(rewriter.reported.size(), 1u);

  // The reset takes back 2 and 1 from the page; what their reports queue again is new.
  EXPECT_EQ(sound.kept_from(), 1u);
  rewriter.reported.clear();
  ASSERT_TRUE(sound.reset());
  EXPECT_EQ(rewriter.reported, (std::vector<int>{2, 1}));
  EXPECT_EQ(sound.kept_from(), 4u);
  sound.played(2);  // played before the page heard of the reset: let be
  EXPECT_EQ(rewriter.reported.size(), 2u);
  EXPECT_EQ(sound.take(taken), 4u);
  sound.played(4);
  EXPECT_EQ(rewriter.reported, (std::vector<int>{2, 1, 2}));

  // With virtual audio the frames' clock plays the queue: nothing is handed over.
  backends::web::WebSound virtual_sound(true);
  ASSERT_TRUE(virtual_sound.open(ring.views, rewriter, ready));
  ASSERT_TRUE(virtual_sound.queue(1));
  EXPECT_EQ(virtual_sound.take(taken), 0u);
  virtual_sound.play_until(4);
  EXPECT_EQ(virtual_sound.buffers_done(), 1u);
}

}  // namespace
