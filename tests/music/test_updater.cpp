/*
 * Checks how the updater steps through a song and drives the mixer. Tests write cells into pattern
 * blocks, start playback and call sequencer_tick; once enough ticks have passed, a row is played,
 * its notes and effects reach the mixer's channels, and the row or order position moves on. Song,
 * mixer and updater work on shared state, so tests can rewrite cells between rows and read the
 * results from the channels. start_playback goes back to row 1, so a test that needs another row
 * sets it afterwards.
 */
#include "music/updater.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "tests/music/test_access.h"

namespace music {
namespace {

// Order entries 0, 1, 2, ... for the first `entries` positions, 0 after them.
OrderTable counting(int entries) {
  // Order entries count from 0 and patterns from 1, so entry i plays pattern i + 1. At most 128
  // entries fit the table.
  OrderTable order{};
  for (int i = 0; i < entries; ++i) order[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
  return order;
}

PatternCell cell(std::uint8_t sample, std::uint16_t period, std::uint8_t effect = 0,
                 std::uint8_t parameter = 0) {
  return PatternCell{sample, period, effect, parameter};
}

// A song of `length` positions playing patterns 1, 2, ... (order entries 0, 1, ...),
// with a long looping sample in slot 1 and a one-shot in slot 2.
class UpdaterTest : public ::testing::Test {
 protected:
  UpdaterTest() {
    // The table is filled past the song length of 8, so playback that runs beyond the song still
    // meets a different pattern at each position.
    song->set_order(8, counting(128));
    updater.go_to_position(1);
    for (int s = 1; s <= 2; ++s) {
      SampleSlot& slot = song->slot(s);
      // The opposite signs, 40 and -40, make the two samples distinguishable by their output
      // level.
      std::fill(slot.data, slot.data + 20000, static_cast<std::int8_t>(s == 1 ? 40 : -40));
      slot.length = 20000;
      slot.loop_start = 0;
      // A loop length of 2 marks a one-shot; slot 1 instead loops over its full length and keeps
      // sounding however long a test runs.
      slot.loop_length = s == 1 ? 20000 : 2;
      slot.present = 1;
    }
  }

  // Runs ticks until one plays a row; returns how many ticks that took.
  int play_row() { return play_row(updater); }
  int play_row(Updater& seq) {
    // The highest speed an effect can set is 15, which takes five ticks, so ten are enough. The
    // limit turns a stuck updater into a failure instead of an endless loop.
    for (int ticks = 1; ticks <= 10; ++ticks) {
      const auto before = position(seq);
      const bool was_break = TestAccess::break_pending(seq);
      seq.sequencer_tick();
      // The counter returns to 0 when a row plays, which is the sign used here. The updater must
      // be running, because a stopped one leaves its counter unchanged.
      if (TestAccess::tick_counter(seq) == 0) return ticks;
      // Reached only on ticks between rows, which may move neither the position nor the pending
      // break.
      EXPECT_EQ(before, position(seq));
      EXPECT_EQ(was_break, TestAccess::break_pending(seq));
    }
    ADD_FAILURE() << "no row played in 10 ticks";
    return 0;
  }

  std::pair<int, int> position() const { return position(updater); }
  static std::pair<int, int> position(const Updater& seq) {
    return {TestAccess::order_position(seq), TestAccess::row(seq)};
  }

  // Declared first because the mixer and the updater are built from it and must not outlive it.
  std::unique_ptr<Song> song = std::make_unique<Song>();
  Mixer mixer{*song};
  Updater updater{*song, mixer};
};

TEST_F(UpdaterTest, PositionStartsAtOneAndGoesWhereTheOrderTableSays) {
  Updater fresh{*song, mixer};
  EXPECT_EQ(position(fresh), std::make_pair(1, 0)) << "no row before the first start";
  EXPECT_EQ(TestAccess::current_pattern(fresh), 1);
  struct Case {
    std::uint16_t position;
    std::uint8_t entry;
  };
  for (const Case& c : {Case{1, 0}, Case{5, 17}, Case{128, 254}, Case{2, 255}}) {
    SCOPED_TRACE(c.position);
    OrderTable order = counting(128);
    // Positions count from 1 and table entries from 0. The table has to be set before
    // go_to_position, which looks up the pattern there.
    order[static_cast<std::size_t>(c.position - 1)] = c.entry;
    song->set_order(8, order);
    // Any row other than 1 would do: the check below shows that go_to_position resets it.
    TestAccess::set_row(fresh, 33);
    fresh.go_to_position(c.position);
    EXPECT_EQ(position(fresh), std::make_pair(int{c.position}, 1));
    // Entry 255 names block 0, which lies outside the store and plays as empty.
    EXPECT_EQ(TestAccess::current_pattern(fresh), static_cast<std::uint8_t>(c.entry + 1));
  }
}

TEST_F(UpdaterTest, StoppedTickChangesNothing) {
  song->store_cell(1, 1, 1, cell(1, 428));
  for (int i = 0; i < 5; ++i) updater.sequencer_tick();
  EXPECT_EQ(TestAccess::tick_counter(updater), 0);
  // Row 1 comes from go_to_position in the fixture's constructor, not from the ticks.
  EXPECT_EQ(position(), std::make_pair(1, 1));
  EXPECT_EQ(mixer.channel(1).active.load(), 0);
}

TEST_F(UpdaterTest, FirstRowAtTheSecondTickAtTheInitialSpeed) {
  song->store_cell(1, 1, 1, cell(1, 428));
  updater.start_playback(1);
  updater.sequencer_tick();
  // A tick adds 3 to the counter, and a row plays once it reaches the speed. At the initial speed
  // of 6 that is the second tick.
  EXPECT_EQ(TestAccess::tick_counter(updater), 3);
  EXPECT_EQ(mixer.channel(1).active.load(), 0);
  updater.sequencer_tick();
  EXPECT_EQ(TestAccess::tick_counter(updater), 0);
  EXPECT_EQ(mixer.channel(1).active.load(), 1);
  // The row already names the next one to play, not the one just heard.
  EXPECT_EQ(position(), std::make_pair(1, 2));
}

TEST_F(UpdaterTest, SpeedSetsTicksPerRow) {
  struct Case {
    std::uint8_t parameter;
    std::uint8_t speed;
    int ticks;
  };
  // A row takes the speed divided by 3, rounded up, and at least one tick: 7 needs 3 and 13 needs
  // 5. Parameters from 16 up leave the speed at 6.
  const Case cases[] = {{0, 0, 1},   {1, 1, 1},   {3, 3, 1},     {4, 4, 2},     {6, 6, 2},
                        {7, 7, 3},   {9, 9, 3},   {10, 10, 4},   {12, 12, 4},   {13, 13, 5},
                        {15, 15, 5}, {16, 6, 2},  {0x20, 6, 2},  {0xFF, 6, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "parameter " << int{c.parameter});
    auto s = std::make_unique<Song>();
    s->set_order(1, OrderTable{});
    s->store_cell(1, 3, 1, cell(0, 0, 15, c.parameter));
    Mixer m{*s};
    Updater seq{*s, m};
    seq.start_playback(1);
    // Row 1 still plays at the initial speed, so two ticks reach it, and its effect sets the speed
    // for the rows counted below.
    seq.sequencer_tick();
    seq.sequencer_tick();
    ASSERT_EQ(TestAccess::row(seq), 2);
    EXPECT_EQ(TestAccess::speed(seq), c.speed);
    for (int n = 1; n <= 3; ++n) {  // three rows, each the same number of ticks
      int ticks = 0;
      // Row n + 1 stays current until it has been played, so the loop counts its ticks. The limit
      // of 10 ends the loop if the row never changes.
      while (TestAccess::row(seq) == n + 1 && ticks < 10) {
        seq.sequencer_tick();
        ++ticks;
      }
      EXPECT_EQ(ticks, c.ticks);
    }
  }
}

TEST_F(UpdaterTest, NoteRule) {
  // Row 1 starts sample 1 on channel 2, then it sounds at volume 30 from value 5; channel 3
  // is silent. Row 2 holds the cell under test.
  struct Case {
    const char* name;
    int channel;
    PatternCell c;
    std::uint8_t active;
    std::uint8_t sample;
    std::uint8_t volume;
    std::int32_t position;
    std::uint16_t period;
    std::uint32_t step;
  };
  // A period alone restarts the sample but keeps the volume of 30, while sample and period
  // together set 63. With an empty slot the updater still stores the new period, yet the voice
  // keeps its old step, 24630.
  const Case cases[] = {
      {"sample without a period does nothing", 2, cell(2, 0), 1, 1, 30, 5, 428, 24630},
      {"period alone restarts the sounding sample", 2, cell(0, 856), 1, 1, 30, 0, 856, 12313},
      {"period alone leaves a silent channel silent", 3, cell(0, 113), 0, 0, 0, 0, 113, 93289},
      {"sample and period trigger the note", 3, cell(2, 856), 1, 2, 63, 0, 856, 12313},
      {"retrigger of a sounding channel", 2, cell(2, 113), 1, 2, 63, 0, 113, 93289},
      {"empty slot keeps the old voice", 2, cell(9, 856), 1, 1, 30, 5, 856, 24630},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Mixer m{*song};
    Updater seq{*song, m};
    song->store_cell(1, 2, 1, cell(1, 428));
    // The song is shared between cases, so the cells of row 2 are emptied before the tested one is
    // stored.
    song->store_cell(1, 2, 2, PatternCell{});
    song->store_cell(1, 3, 2, PatternCell{});
    song->store_cell(1, k.channel, 2, k.c);
    seq.start_playback(1);
    play_row(seq);
    m.set_volume(2, 30);
    // Nothing is mixed in this test, so position 5 changes only if the row restarts the voice.
    // That separates a restart from an untouched voice.
    TestAccess::set_place(m, 2, 5, m.channel(2).fraction);
    play_row(seq);

    const Channel& ch = m.channel(k.channel);
    EXPECT_EQ(ch.active.load(), k.active);
    EXPECT_EQ(ch.sample, k.sample);
    EXPECT_EQ(ch.volume, k.volume);
    EXPECT_EQ(ch.position, k.position);
    EXPECT_EQ(TestAccess::period(seq, k.channel), k.period);
    EXPECT_EQ(ch.step, k.step);
  }
}

TEST_F(UpdaterTest, VolumeEffectsOverRows) {
  struct Case {
    std::uint8_t start;
    std::uint8_t effect;
    std::uint8_t parameter;
    std::array<std::uint8_t, 3> after;
  };
  // In effect 10 the high four bits slide up and the low four slide down. From 12, parameter 0x05
  // gives 7 and then 2; the next step would fall below 1 and is skipped. From 63, parameter 0x30
  // would give 66 and stops at 64.
  const Case cases[] = {
      {12, 10, 0x05, {7, 2, 2}},    // a slide down never reaches 0
      {63, 10, 0x30, {64, 64, 64}}, // a slide up stops at 64
      {1, 10, 0x01, {1, 1, 1}},
      {63, 12, 0x00, {1, 1, 1}},    // set volume 0 gives 1
      {63, 12, 0x50, {80, 80, 80}}, // no upper limit
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "effect " << int{c.effect} << " parameter " << int{c.parameter});
    for (int r = 1; r <= 3; ++r) song->store_cell(1, 4, r, cell(0, 0, c.effect, c.parameter));
    updater.start_playback(1);
    // The cells carry neither sample nor period, so no trigger overwrites this starting volume.
    mixer.set_volume(4, c.start);
    for (std::uint8_t expected : c.after) {
      play_row();
      EXPECT_EQ(mixer.channel(4).volume, expected);
    }
  }
}

TEST_F(UpdaterTest, PeriodSlidesRetuneTheVoice) {
  struct Case {
    std::uint16_t note;
    std::uint8_t effect;
    std::uint8_t parameter;
    std::uint16_t period;
    std::uint32_t step;
  };
  // Effect 1 lowers the period and effect 2 raises it, modulo 65536: 3 - 5 gives 65534, and 65530
  // + 10 gives 4. At period 0 the voice keeps the step of period 5, since a step of 0 would hold
  // it on one value.
  const Case cases[] = {
      {428, 1, 10, 418, step_for_period(418)},
      {428, 2, 10, 438, step_for_period(438)},
      {5, 1, 5, 0, step_for_period(5)},             // period 0 keeps the last pitch
      {3, 1, 5, 65534, step_for_period(65534)},     // 16-bit wrap, no limit
      {65530, 2, 10, 4, step_for_period(4)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "note " << c.note << " effect " << int{c.effect});
    // The note's own period is taken first, then the slide applies to it in the same row.
    song->store_cell(1, 1, 1, cell(1, c.note, c.effect, c.parameter));
    updater.start_playback(1);
    play_row();
    EXPECT_EQ(TestAccess::period(updater, 1), c.period);
    EXPECT_EQ(mixer.channel(1).step, c.step);
  }
}

TEST_F(UpdaterTest, RowJumpAndPatternBreak) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, PatternCell>> cells;  // channel, cell of row 20
    int row;
    std::pair<int, int> next;                        // order position, row
  };
  // Row numbers in a jump count from 1, and values above 64 move to row 1 of the next position. A
  // break wins over a jump in another channel, and in row 64 it must not add to the normal
  // advance, which would give position 5.
  const Case cases[] = {
      {"no effect", {}, 20, {3, 21}},
      {"jump 0 does nothing", {{1, cell(0, 0, 11, 0)}}, 20, {3, 21}},
      {"jump 1", {{1, cell(0, 0, 11, 1)}}, 20, {3, 1}},
      {"jump 64", {{1, cell(0, 0, 11, 64)}}, 20, {3, 64}},
      {"jump 65", {{1, cell(0, 0, 11, 65)}}, 20, {4, 1}},
      {"jump 255", {{1, cell(0, 0, 11, 255)}}, 20, {4, 1}},
      {"last jump decides", {{1, cell(0, 0, 11, 40)}, {3, cell(0, 0, 11, 10)}}, 20, {3, 10}},
      {"break", {{2, cell(0, 0, 13, 0x37)}}, 20, {4, 1}},
      {"break beats a jump", {{1, cell(0, 0, 13, 0)}, {2, cell(0, 0, 11, 30)}}, 20, {4, 1}},
      {"break in row 64 advances once", {{4, cell(0, 0, 13, 0)}}, 64, {4, 1}},
      {"end of pattern", {}, 64, {4, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto s = std::make_unique<Song>();
    s->set_order(8, counting(8));
    for (const auto& [channel, k] : c.cells) s->store_cell(3, channel, c.row, k);
    Mixer m{*s};
    Updater seq{*s, m};
    seq.go_to_position(3);
    seq.start_playback(1);
    // Has to follow start_playback, which would otherwise set the row back to 1.
    TestAccess::set_row(seq, static_cast<std::uint8_t>(c.row));
    seq.sequencer_tick();
    seq.sequencer_tick();
    EXPECT_EQ(position(seq), c.next);
    EXPECT_EQ(TestAccess::current_pattern(seq),
              s->order_table()[static_cast<std::size_t>(TestAccess::order_position(seq) - 1)] + 1);
    // The break is used up by the row that set it; left pending, it would cut the next row short
    // as well.
    EXPECT_FALSE(TestAccess::break_pending(seq));
  }
}

TEST_F(UpdaterTest, RowJumpDoesNotMoveTheRestOfTheRow) {
  TestAccess::set_row(updater, 20);
  song->store_cell(1, 1, 20, cell(0, 0, 11, 5));
  // Channel 2 is read after the jump in channel 1. The periods tell which row it came from: 428
  // from row 20, 856 from row 4.
  song->store_cell(1, 2, 20, cell(1, 428));
  song->store_cell(1, 2, 4, cell(1, 856));  // where row 5 - 1 would point
  updater.start_playback(1);
  TestAccess::set_row(updater, 20);
  play_row();
  EXPECT_EQ(TestAccess::period(updater, 2), 428);
  EXPECT_EQ(TestAccess::row(updater), 5);
}

TEST_F(UpdaterTest, OrderPositionsLoopOverTheSong) {
  struct Case {
    const char* name;
    std::uint8_t song_length;
    std::uint8_t loop;
    std::vector<int> positions;  // after each pattern
  };
  // A looping song returns to position 1 after the position that equals its length, so length 1
  // repeats position 1. With the flag clear, the length does not stop playback at all.
  const Case cases[] = {
      {"length 8 looping", 8, 1, {2, 3, 4, 5, 6, 7, 8, 1, 2, 3}},
      {"length 8 not looping runs on", 8, 0, {2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
      {"length 1 looping", 1, 1, {1, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Only the length changes; the counting table is passed back in, so the pattern number equals
    // the position throughout.
    song->set_order(c.song_length, song->order_table());
    updater.go_to_position(1);
    updater.start_playback(c.loop);
    for (int to : c.positions) {
      for (int r = 1; r <= 64; ++r) play_row();
      EXPECT_EQ(position(), std::make_pair(to, 1));
      EXPECT_EQ(TestAccess::current_pattern(updater), to);
    }
  }
}

TEST_F(UpdaterTest, OrderPositionNeverLeavesTheOrderTable) {
  struct Case {
    std::uint8_t song_length;
    std::uint8_t loop;
  };
  // Length 0 and lengths above 128 never meet the loop rule; a clear loop flag runs on.
  const Case cases[] = {{0, 1}, {129, 1}, {255, 1}, {128, 0}, {200, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "length " << int{c.song_length} << " loop " << int{c.loop});
    song->set_order(c.song_length, song->order_table());
    // Starting at 127 reaches the end of the table in two rows instead of 128 patterns.
    TestAccess::set_position(updater, 127, 128, 1);
    updater.start_playback(c.loop);
    // Effect 13 in row 1 ends a pattern after a single row. Both blocks carry it, so each play_row
    // below moves on by one position.
    song->store_cell(128, 1, 1, cell(0, 0, 13, 0));
    song->store_cell(127, 1, 1, cell(0, 0, 13, 0));
    play_row();
    EXPECT_EQ(position(), std::make_pair(128, 1));
    play_row();
    // Position 128 is followed by 1 even where the loop rule does not apply, so the table is not
    // read past its last entry.
    EXPECT_EQ(position(), std::make_pair(1, 1));
    EXPECT_EQ(TestAccess::current_pattern(updater), 1);
  }
}

TEST_F(UpdaterTest, PatternsOutsideTheStoreReadAsEmpty) {
  // Order entries 127, 128 and 255 name blocks 128, 129 and 0 (8-bit wrap).
  OrderTable order{};
  order[0] = 127;
  order[1] = 128;
  order[2] = 255;
  song->set_order(3, order);
  updater.go_to_position(1);
  // Block 128 is the last one in the store. Its final row sets the volume after the trigger has
  // set 63, so a volume of 33 proves the block was read.
  song->store_cell(128, 1, 64, cell(1, 428, 12, 33));
  updater.start_playback(1);
  for (int r = 1; r <= 64; ++r) play_row();
  ASSERT_EQ(mixer.channel(1).volume, 33);
  // Playback reaches these blocks in this order, as positions 2 and 3, and has to step through 64
  // rows of each as in a normal pattern.
  for (std::uint8_t block : {std::uint8_t{129}, std::uint8_t{0}}) {
    EXPECT_EQ(TestAccess::current_pattern(updater), block);
    for (int r = 1; r <= 64; ++r) play_row();
    EXPECT_EQ(mixer.channel(1).volume, 33);  // nothing was read
  }
  EXPECT_EQ(position(), std::make_pair(1, 1));
}

TEST_F(UpdaterTest, StopAndStartResumeAtRowOneOfThePlayingPosition) {
  song->store_cell(1, 1, 1, cell(0, 0, 15, 9));
  song->store_cell(3, 2, 1, cell(1, 428));
  updater.start_playback(1);
  // Two full patterns and ten rows of the third end at position 3 with row 11 next.
  for (int r = 1; r <= 64 + 64 + 10; ++r) play_row();
  ASSERT_EQ(position(), std::make_pair(3, 11));
  // Channels 1 and 4 are the first and last of the four played ones, and 5 is the first beyond
  // them, so stop_playback must silence exactly up to the channel count.
  mixer.trigger_note(1, 1, 428);
  mixer.trigger_note(4, 1, 428);
  mixer.trigger_note(5, 1, 428);

  updater.stop_playback();
  updater.stop_playback();  // repeated calls are harmless
  EXPECT_FALSE(TestAccess::running(updater));
  EXPECT_EQ(mixer.channel(1).active.load(), 0);
  EXPECT_EQ(mixer.channel(4).active.load(), 0);
  EXPECT_EQ(mixer.channel(5).active.load(), 1);  // beyond the played channels
  const std::uint8_t counter = TestAccess::tick_counter(updater);
  for (int i = 0; i < 5; ++i) updater.sequencer_tick();
  // A stopped updater holds the counter where it was; it is start_playback that clears it.
  EXPECT_EQ(TestAccess::tick_counter(updater), counter);
  EXPECT_EQ(position(), std::make_pair(3, 11));

  updater.start_playback(1);
  EXPECT_EQ(TestAccess::tick_counter(updater), 0);
  EXPECT_EQ(position(), std::make_pair(3, 1));
  EXPECT_EQ(TestAccess::speed(updater), 9);  // kept across stop and start
  EXPECT_EQ(play_row(), 3);
  // The stop silenced channel 2, so it can only sound again because row 1 of block 3 was played a
  // second time.
  EXPECT_EQ(mixer.channel(2).active.load(), 1);
}

TEST_F(UpdaterTest, EightChannelSongPlaysAndSilencesEightChannels) {
  // The layout comes before the cells, because the channel count decides where store_cell puts
  // them.
  song->set_layout(31, 8);
  for (int c = 1; c <= 8; ++c) song->store_cell(1, c, 1, cell(1, 428));
  updater.start_playback(1);
  play_row();
  for (int c = 1; c <= 8; ++c) EXPECT_EQ(mixer.channel(c).active.load(), 1) << "channel " << c;
  EXPECT_EQ(mixer.channel(9).active.load(), 0);
  updater.stop_playback();
  for (int c = 1; c <= 8; ++c) EXPECT_EQ(mixer.channel(c).active.load(), 0) << "channel " << c;
}

TEST_F(UpdaterTest, StartedNoteIsHeardInTheNextBuffer) {
  song->store_cell(1, 1, 1, cell(1, 428));
  updater.start_playback(1);
  std::array<std::uint8_t, buffer_samples> out{};
  updater.sequencer_tick();
  mixer.mix_buffer(out);
  // The first tick only raises the counter to 3, so this buffer is still silent.
  EXPECT_EQ(out[0], 128);
  updater.sequencer_tick();
  mixer.mix_buffer(out);
  // Slot 1 holds 40 throughout, which gives 635041 / 65536 = 9 and the byte 137. Counting the full
  // buffer shows that the note starts at its first byte.
  EXPECT_EQ(std::count(out.begin(), out.end(), 128 + (63 * 252 * 40 + 1) / 65536), buffer_samples);
}

}  // namespace
}  // namespace music
