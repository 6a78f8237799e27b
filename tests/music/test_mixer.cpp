/*
 * Plays samples through Mixer and checks the bytes it writes and the channel state it leaves. A
 * test fills a song slot, triggers a channel on it, then overrides volume, step or position, and
 * mixes whole buffers; the overrides come last because a trigger sets all three itself. Voices add
 * into 32-bit sums in which 65536 is one output step, and silence is byte 128. Positions count
 * whole sample values, with the part below one value kept in the low 16 bits of the fraction. The
 * small tests expect hand-worked bytes, while the last compares random voices with a plain
 * reference loop at block widths 32, 16 and 1.
 */
#include "music/mixer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>
#include <memory>
#include <vector>

#include "music/mix_vector.h"
#include "tests/music/test_access.h"

namespace music {
namespace {

using Buffer = std::array<std::uint8_t, buffer_samples>;

// One voice at volume v playing value b, as an output byte (quotient clamped to -128..127).
std::uint8_t byte_for(int volume, int value) {
  // 252 is the 4 * 63 of the reference loop, and the +1 is what one voice adds per sample, so this
  // holds for a single voice only. The division truncates toward zero: volume 63 and value -128
  // give -2032127, then -31, then byte 97.
  const std::int32_t q = (volume * 252 * value + 1) / 65536;
  return static_cast<std::uint8_t>(std::clamp(q, -128, 127) + 128);
}

// Fills slot s with the given values and loop fields (loop_length 2 = one-shot).
void set_slot(Song& song, int s, const std::vector<std::int8_t>& values, std::int32_t loop_start,
              std::int32_t loop_length) {
  SampleSlot& slot = song.slot(s);
  // The copy has no bound of its own: the values must fit in sample_capacity, the distance to the
  // next slot's data. Older values beyond the new length stay in place, and length alone marks the
  // end.
  std::copy(values.begin(), values.end(), slot.data);
  slot.length = static_cast<std::int32_t>(values.size());
  slot.loop_start = loop_start;
  slot.loop_length = loop_length;
  slot.present = 1;
}

class MixerTest : public ::testing::Test {
 protected:
  void set_slot(int s, const std::vector<std::int8_t>& values, std::int32_t loop_start,
                std::int32_t loop_length) {
    // The qualifier is needed, because the member of the same name hides the namespace function
    // inside the class.
    music::set_slot(*song, s, values, loop_start, loop_length);
  }

  Buffer mix() {
    Buffer out{};
    mixer.mix_buffer(out);
    return out;
  }

  std::unique_ptr<Song> song = std::make_unique<Song>();
  // Must stay declared after song: members are initialized in declaration order, and this one
  // dereferences the pointer.
  Mixer mixer{*song};
};

TEST(StepForPeriod, MatchesTheFormulaAcrossTheWholePeriodRange) {
  struct Case {
    std::uint16_t period;
    std::uint32_t step;
  };
  // Periods below 55 overflow 32 bits in the product; they must still come out right.
  const Case cases[] = {{0, 0},     {1, 10541918}, {54, 195220}, {55, 191671},
                        {113, 93289}, {428, 24630}, {856, 12313}, {65535, 160}};
  // The expected steps are not plain quotients of the step for period 1: 10541918 / 856 is 12315,
  // but 12313 is required, so the formula's intermediate rounding is part of the result.
  for (const Case& c : cases) EXPECT_EQ(step_for_period(c.period), c.step) << "period " << c.period;
}

// The accumulator to bytes, by the plain conversion that the processors without vector
// loops run for every sample, and by each width's vector loops with the plain one after them.
TEST(OutputByte, IsTheQuotientTowardZeroClampedOnEveryPath) {
  struct Case {
    std::int32_t accumulated;
    std::uint8_t byte;
  };
  // The values beside each multiple of 65536 tell truncation from an arithmetic shift: -65535 must
  // give 0 and byte 128, where a shift would give -1 and byte 127.
  const Case cases[] = {
      {0, 128},           {65535, 128},          {-65535, 128},        {65536, 129},
      {-65536, 127},      {127 * 65536, 255},    {128 * 65536 - 1, 255}, {128 * 65536, 255},
      {-128 * 65536, 0},  {-129 * 65536 + 1, 0}, {-129 * 65536, 0},    {-127 * 65536 - 1, 1},
      {INT32_MAX, 255},   {INT32_MIN, 0},        {10241285, 255},      {-2032127, 97},
  };
  for (const Case& c : cases) EXPECT_EQ(output_byte(c.accumulated), c.byte) << c.accumulated;
  // Enough entries for whole blocks of every width and a rest.
  std::array<std::int32_t, 2 * 32 + 5> accumulator{};
  for (std::size_t k = 0; k < accumulator.size(); ++k) accumulator[k] = cases[k % std::size(cases)].accumulated;
  for (int width : {32, 16, 1}) {
    SCOPED_TRACE(::testing::Message() << "blocks of " << width);
    std::array<std::uint8_t, accumulator.size()> out{};
    std::size_t k = convert_blocks(width, accumulator.data(), out.data(), out.size());
    // Carries on from the count that convert_blocks returned, so the two together cover each entry
    // once. Of the 69 entries, whole blocks of 32 or 16 can cover 64, which leaves five for this
    // loop.
    for (; k < out.size(); ++k) out[k] = output_byte(accumulator[k]);
    for (std::size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i], cases[i % std::size(cases)].byte) << i;
  }
}

TEST_F(MixerTest, SilenceIs128) {
  for (std::uint8_t b : mix()) ASSERT_EQ(b, 128);
}

TEST_F(MixerTest, LevelsOfSoundingVoices) {
  struct Case {
    int voices;
    std::uint8_t volume;
    std::int8_t value;
    std::uint8_t expected;
  };
  const Case cases[] = {
      {16, 63, 0, 128},    // +1 per voice and sample: 16 stays below one step
      {1, 63, 127, 158},   // 2016253 -> 30
      {1, 63, -128, 97},   // -2032127 -> -31
      {1, 128, -128, 66},  // exactly -63 * 65536 before the +1, which truncates to -62
      {5, 64, 127, 255},   // 10241285 -> 156, clamped instead of wrapping to 28
      {5, 64, -128, 0},    // clamped at the bottom too
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.voices << " voices at " << int{c.volume} << " playing "
                                      << int{c.value});
    auto fresh = std::make_unique<Song>();
    Mixer m{*fresh};
    // At the step for period 428, about 0.38 values per output sample, a buffer uses under 400 of
    // the 4000 values, so no voice reaches the end and all bytes of the buffer must be equal.
    music::set_slot(*fresh, 1, std::vector<std::int8_t>(4000, c.value), 0, 4000);
    for (int ch = 1; ch <= c.voices; ++ch) {
      m.trigger_note(static_cast<std::uint8_t>(ch), 1, 428);
      // Has to follow the trigger, which puts the volume back to 63.
      m.set_volume(ch, c.volume);
    }
    Buffer out{};
    m.mix_buffer(out);
    EXPECT_EQ(std::count(out.begin(), out.end(), c.expected), buffer_samples);
  }
}

TEST_F(MixerTest, VoiceEndsAtTheEndOfAOneShotOrOfALoopStartingPastTheEnd) {
  struct Case {
    const char* name;
    std::int32_t loop_start;
    std::int32_t loop_length;
  };
  // A loop starting at or past the end could never re-enter the sample: it ends like a one-shot.
  const Case cases[] = {{"one-shot", 0, 2}, {"loop at the end", 10, 4}, {"loop past the end", 50, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::int8_t> values;
    for (int i = 0; i < 10; ++i) values.push_back(static_cast<std::int8_t>(10 * i + 10));
    // The slot is filled before the trigger because the channel takes its own loop start and
    // length from the slot at that point.
    set_slot(1, values, c.loop_start, c.loop_length);
    mixer.trigger_note(1, 1, 428);
    // Replaces the step that the trigger derived from the period. 65536 is exactly one value per
    // output sample, so output sample i is values[i] and the fractional phase does not change from
    // case to case.
    TestAccess::set_step(mixer, 1, 65536);
    const Buffer out = mix();
    for (int i = 0; i < 10; ++i) EXPECT_EQ(out[i], byte_for(63, values[i])) << "sample " << i;
    EXPECT_EQ(std::count(out.begin() + 10, out.end(), 128), buffer_samples - 10);
    EXPECT_EQ(mixer.channel(1).active.load(), 0);
  }
}

TEST_F(MixerTest, LoopRepeatsFromLoopStartToTheEndWithoutGapOrRepeat) {
  std::vector<std::int8_t> values;
  for (int i = 0; i < 7; ++i) values.push_back(static_cast<std::int8_t>(-60 + 20 * i));
  // The loop's length plays no part but for 2, the one-shot: a repeat of 0 words loops too.
  for (const std::int32_t loop_length : {4, 0}) {
    SCOPED_TRACE(loop_length);
    set_slot(1, values, 3, loop_length);
    Mixer m{*song};
    m.trigger_note(1, 1, 428);
    TestAccess::set_step(m, 1, 65536);
    Buffer first{}, second{};
    m.mix_buffer(first);
    m.mix_buffer(second);
    // 0..6, then 3..6 over and over, carried across buffers.
    for (int n = 0; n < 2 * buffer_samples; ++n) {
      // The loop body is the four values from index 3 to 6: n = 7 gives 3, n = 10 gives 6 and n =
      // 11 gives 3 again. With 1024 samples in a buffer, the second one starts inside the loop, at
      // index 4.
      const int index = n < 7 ? n : 3 + (n - 7) % 4;
      const std::uint8_t got = n < buffer_samples ? first[n] : second[n - buffer_samples];
      ASSERT_EQ(got, byte_for(63, values[index])) << "output sample " << n;
    }
    EXPECT_EQ(m.channel(1).active.load(), 1);
  }
}

TEST_F(MixerTest, WrapDropsThePositionAdvanceButKeepsTheFraction) {
  const std::vector<std::int8_t> values = {-100, -40, 20, 80};
  set_slot(1, values, 0, 4);
  mixer.trigger_note(1, 1, 428);
  TestAccess::set_step(mixer, 1, 0x18000);  // 1.5 values per output sample
  const Buffer out = mix();
  // Indices 0, 1, 3, then the wrap; had the fraction been rolled back too, the second
  // round would be 0, 2, 3.
  const int expected[] = {0, 1, 3, 0, 1, 3, 0, 1, 3};
  // After index 3 the position is 4 and the phase 0.5. The step that finds the end writes no
  // sample but still adds 1.5, so the phase becomes 0 while the position goes to loop start 0. The
  // next reads are then 0, 1 and 3 again.
  for (int n = 0; n < 9; ++n) EXPECT_EQ(out[n], byte_for(63, values[expected[n]])) << "sample " << n;
}

TEST_F(MixerTest, TriggerIgnoresEmptyAndOutOfRangeSlots) {
  set_slot(1, std::vector<std::int8_t>(100, 50), 0, 100);
  mixer.trigger_note(2, 1, 428);
  mixer.set_volume(2, 20);
  // Position 17 and volume 20 differ from the 0 and 63 that a trigger would set, so an ignored
  // trigger can be told from one that restarted the voice.
  TestAccess::set_place(mixer, 2, 17, mixer.channel(2).fraction);
  const Channel& ch = mixer.channel(2);
  for (std::uint8_t slot : {std::uint8_t{0}, std::uint8_t{5}, std::uint8_t{63}, std::uint8_t{255}}) {
    mixer.trigger_note(2, slot, 856);  // slot 5 holds no sample
    EXPECT_EQ(ch.active.load(), 1) << "slot " << int{slot};
    EXPECT_EQ(ch.volume, 20);
    EXPECT_EQ(ch.sample, 1);
    EXPECT_EQ(ch.position, 17);
    EXPECT_EQ(ch.step, 24630u);
  }
}

TEST_F(MixerTest, RetriggerRestartsTheVoiceButKeepsItsFractionalPhase) {
  set_slot(1, std::vector<std::int8_t>(5000, 10), 0, 2);
  set_slot(2, std::vector<std::int8_t>(3000, -10), 100, 200);
  mixer.trigger_note(3, 1, 428);
  mixer.set_volume(3, 40);
  mix();  // 1024 steps of 24630 leave a fraction behind
  const std::uint32_t fraction = mixer.channel(3).fraction;
  // Only the low 16 bits are the phase; the stored fraction can also hold the carry of the last
  // step. Both checks make sure there is something for the retrigger to keep or reset.
  ASSERT_NE(fraction & 0xFFFF, 0u);
  ASSERT_NE(mixer.channel(3).position, 0);

  mixer.trigger_note(3, 2, 856);
  const Channel& ch = mixer.channel(3);
  EXPECT_EQ(ch.position, 0);
  EXPECT_EQ(ch.fraction, fraction);
  EXPECT_EQ(ch.volume, 63);
  EXPECT_EQ(ch.sample, 2);
  EXPECT_EQ(ch.step, 12313u);
  EXPECT_EQ(ch.loop_start, 100);
  EXPECT_EQ(ch.loop_length, 200);
  EXPECT_EQ(ch.active.load(), 1);
  EXPECT_EQ(mix()[0], byte_for(63, -10));
}

TEST_F(MixerTest, InactiveChannelsContributeNothingAndKeepTheirState) {
  set_slot(1, std::vector<std::int8_t>(5000, 100), 0, 5000);
  mixer.trigger_note(16, 1, 428);
  mixer.silence(16);
  const Buffer out = mix();
  EXPECT_EQ(std::count(out.begin(), out.end(), 128), buffer_samples);
  // A voice that was muted but still advanced would also give silent bytes; the unchanged position
  // rules that out.
  EXPECT_EQ(mixer.channel(16).position, 0);
}

TEST_F(MixerTest, VoiceAtTheEndOfAFullLastSlotReadsNothingBeyondIt) {
  // Slot 62 ends where the song's sample storage ends; the address sanitizer sees any read
  // past it.
  SampleSlot& slot = song->slot(sample_slots);
  // Sample storage is not cleared, so the part to be played is filled here; the start 40 values
  // before the end lies inside these 64.
  std::fill(slot.data + sample_capacity - 64, slot.data + sample_capacity, std::int8_t{127});
  slot.length = sample_capacity;
  slot.loop_start = 0;
  slot.loop_length = 2;
  slot.present = 1;
  mixer.trigger_note(1, sample_slots, 428);
  TestAccess::set_step(mixer, 1, 0x8000);
  TestAccess::set_place(mixer, 1, sample_capacity - 40, mixer.channel(1).fraction);
  const Buffer out = mix();
  // Half a value per output sample reads each of the last 40 values twice, which makes 80 samples
  // before the voice ends.
  EXPECT_EQ(std::count(out.begin(), out.begin() + 80, byte_for(63, 127)), 80);
  EXPECT_EQ(out[80], 128);
  EXPECT_EQ(mixer.channel(1).active.load(), 0);
}

// The voice loop written out step by step, as the fast paths must behave.
struct ReferenceVoice {
  bool active;
  std::uint8_t volume;
  std::int32_t loop_start, loop_length;
  std::uint32_t step;
  std::int32_t position;
  // Holds the sum from the last step, carry included. The carry has already gone into position, so
  // the next step drops it with % 65536.
  std::uint32_t fraction;

  void mix(const SampleSlot& slot, std::array<std::int32_t, buffer_samples>& acc) {
    int i = 0;
    // Only a written sample advances i. A voice that reaches the end just as the buffer fills
    // therefore stays active, with its position past the end, until the next buffer handles the
    // end or the wrap.
    while (active && i < buffer_samples) {
      const std::int32_t p = position;
      fraction = (fraction % 65536) + step;
      // The advance comes before the end test, which looks at the old position p. An ending voice
      // thus keeps the advanced position, and a wrapping one has it overwritten by loop_start.
      position += static_cast<std::int32_t>(fraction / 65536);
      if (p < slot.length) {
        acc[static_cast<std::size_t>(i++)] += volume * 4 * 63 * slot.data[p] + 1;
      } else if (loop_length == 2 || loop_start >= slot.length) {
        active = false;
      } else {
        // Here loop_start is below the length, so the next pass writes a sample and the loop
        // cannot spin without progress.
        position = loop_start;
      }
    }
  }
};

TEST(MixerAgainstReference, RandomVoicesRenderTheSameBytesAndState) {
  auto song = std::make_unique<Song>();
  std::uint32_t seed = 12345;
  auto next = [&seed](std::uint32_t n) {
    seed = seed * 1664525u + 1013904223u;
    // The low bits of such a generator repeat after short cycles, so they are shifted out. The
    // result is 0 to n - 1, and n must not be zero.
    return (seed >> 8) % n;
  };
  // Lengths from a few values (a wrap every few samples) to long ones; loops of every kind.
  for (int s = 1; s <= 8; ++s) {
    const std::int32_t length = s <= 3 ? static_cast<std::int32_t>(1 + next(20)) : static_cast<std::int32_t>(100 + next(30000));
    std::vector<std::int8_t> values(static_cast<std::size_t>(length));
    for (auto& v : values) v = static_cast<std::int8_t>(next(256));
    const int kind = s % 4;  // one-shot, loop, loop from 0, loop starting at the end
    const std::int32_t loop_start = kind == 1 ? static_cast<std::int32_t>(next(static_cast<std::uint32_t>(length)))
                                    : kind == 3 ? length : 0;
    // Kind 3 gets length 1 rather than 2, so it is the loop start at the end, not the one-shot
    // mark, that stops the voice. A loop starting on the last value gets 2 and so plays as a
    // one-shot.
    set_slot(*song, s, values, loop_start, kind == 0 ? 2 : length - loop_start + 1);
  }
  const std::uint16_t periods[] = {1, 20, 54, 100, 113, 161, 162, 163, 428, 856, 1712, 4000, 65535};
  // The generator is not reseeded between widths, so each width gets different voices, and each is
  // held against the reference rather than against the other widths.
  for (int width : {32, 16, 1}) {
    SCOPED_TRACE(::testing::Message() << "blocks of " << width);
    for (int round = 0; round < 40; ++round) {
      Mixer mixer{*song, width};
      std::array<ReferenceVoice, channel_total> reference{};
      for (int c = 1; c <= channel_total; ++c) {
        if (next(4) == 0) continue;
        const auto sample = static_cast<std::uint8_t>(1 + next(8));
        const std::uint32_t fraction = next(1u << 20);  // carries above the low 16 bits are ignored
        // The 13 must match the number of entries in periods.
        mixer.trigger_note(static_cast<std::uint8_t>(c), sample, periods[next(13)]);
        mixer.set_volume(c, static_cast<std::uint8_t>(next(256)));
        TestAccess::set_place(mixer, c, static_cast<std::int32_t>(next(static_cast<std::uint32_t>(song->slot(sample).length))),
                                 fraction);
        const Channel& ch = mixer.channel(c);
        // Copied after the trigger and the overrides, so both sides start from the same state. The
        // step is taken over from the channel, not worked out again here.
        reference[static_cast<std::size_t>(c - 1)] = {true, ch.volume, ch.loop_start, ch.loop_length,
                                                      ch.step, ch.position, ch.fraction};
      }
      for (int buffer = 0; buffer < 3; ++buffer) {
        std::array<std::int32_t, buffer_samples> acc{};
        for (int c = 1; c <= channel_total; ++c) {
          // The reference has to run before mix_buffer, which can clear active for a voice that
          // ends in this buffer.
          if (mixer.channel(c).active.load() != 0) reference[static_cast<std::size_t>(c - 1)].mix(song->slot(mixer.channel(c).sample), acc);
        }
        Buffer out{};
        mixer.mix_buffer(out);
        for (int i = 0; i < buffer_samples; ++i) {
          // The division is done once, on the sum of all voices: their +1 terms and remainders add
          // up first and can together reach another output step.
          const std::int32_t q = std::clamp(acc[static_cast<std::size_t>(i)] / 65536, -128, 127);
          ASSERT_EQ(out[static_cast<std::size_t>(i)], q + 128) << "round " << round << " buffer " << buffer << " sample " << i;
        }
        for (int c = 1; c <= channel_total; ++c) {
          const Channel& ch = mixer.channel(c);
          const ReferenceVoice& r = reference[static_cast<std::size_t>(c - 1)];
          // Channels skipped above were never triggered and have sample 0; triggered ones have 1
          // to 8.
          if (ch.sample == 0) continue;
          ASSERT_EQ(ch.active.load() != 0, r.active) << "channel " << c;
          // Ended voices are compared too, so the block loops must also leave the position where
          // the single steps would.
          ASSERT_EQ(ch.position, r.position) << "channel " << c;
          ASSERT_EQ(ch.fraction, r.fraction) << "channel " << c;
        }
      }
    }
  }
}

}  // namespace
}  // namespace music
