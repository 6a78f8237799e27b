// The song's fixed storage and the editing grid.
#include <gtest/gtest.h>

#include <array>
#include <memory>

#include "music/editing.h"
#include "music/song.h"
#include "tests/music/test_access.h"

namespace {

using music::PatternCell;

TEST(Song, StartsWithItsInitialValues) {
  const auto song = std::make_unique<music::Song>();
  EXPECT_EQ(song->number_of_samples(), 31);
  EXPECT_EQ(song->song_length(), 0);
  for (std::uint8_t entry : song->order_table()) EXPECT_EQ(entry, 0);
  EXPECT_EQ(song->highest_pattern(), 0);
  EXPECT_EQ(song->channel_count(), 4);
  EXPECT_EQ(song->rows_per_pattern(), 64);
  for (int n = 1; n <= music::sample_slots; ++n) {
    const music::SampleSlot& slot = song->slot(n);
    EXPECT_EQ(slot.present, 0) << n;
    EXPECT_EQ(slot.length, 0) << n;
    ASSERT_NE(slot.data, nullptr) << n;  // its values are not cleared: no sample is present
  }
  for (int block : {1, 64, 128}) {
    for (int row : {1, 64}) {
      for (int channel : {1, 4}) EXPECT_EQ(song->read_cell(block, channel, row), PatternCell{});
    }
  }
}

TEST(Song, SampleSlotsDoNotOverlap) {
  const auto song = std::make_unique<music::Song>();
  for (int n = 1; n < music::sample_slots; ++n) {
    EXPECT_EQ(song->slot(n + 1).data - song->slot(n).data, music::sample_capacity) << n;
  }
  song->slot(1).data[music::sample_capacity - 1] = 0;
  song->slot(62).data[music::sample_capacity - 1] = -128;  // last byte of the store
  song->slot(2).data[0] = 1;
  EXPECT_EQ(song->slot(1).data[music::sample_capacity - 1], 0);
}

TEST(Song, CellsRoundTripAtTheCornersOfTheStore) {
  const auto song = std::make_unique<music::Song>();
  struct Case {
    int block, channel, row;
    PatternCell cell;
  };
  const Case cases[] = {
      {1, 1, 1, {1, 0x0D2C, 10, 5}},
      {1, 4, 64, {0xFF, 0xFFFF, 15, 0xFF}},
      {128, 1, 1, {2, 0x0100, 0, 0}},
      {128, 4, 64, {3, 0x00FF, 12, 64}},
      {77, 2, 33, {31, 428, 11, 2}},
  };
  // Everything is stored before anything is read back, so two positions sharing a cell would show
  // as an overwritten value.
  for (const Case& c : cases) song->store_cell(c.block, c.channel, c.row, c.cell);
  for (const Case& c : cases) {
    EXPECT_EQ(song->read_cell(c.block, c.channel, c.row), c.cell)
        << c.block << "/" << c.channel << "/" << c.row;
  }
  // Neighbours stay empty.
  EXPECT_EQ(song->read_cell(1, 2, 1), PatternCell{});
  EXPECT_EQ(song->read_cell(2, 1, 1), PatternCell{});
  EXPECT_EQ(song->read_cell(127, 4, 64), PatternCell{});
}

// The store is not cleared when it is taken (a web page's heap hands a new song the last
// one's memory): a block reads empty until it is first written, and then only what was
// written in it is not.
TEST(Song, BlocksReadEmptyUntilWrittenWhateverTheStoreHeld) {
  const auto song = std::make_unique<music::Song>();
  music::TestAccess::soil_pattern_store(*song, 0xA5);
  for (int block : {1, 2, 64, 128}) {
    EXPECT_EQ(song->read_cell(block, 1, 1), PatternCell{}) << block;
    EXPECT_EQ(song->read_cell(block, 4, 64), PatternCell{}) << block;
  }
  const PatternCell cell{7, 214, 12, 32};
  song->store_cell(2, 3, 10, cell);
  song->store_cell(128, 4, 64, cell);
  EXPECT_EQ(song->read_cell(2, 3, 10), cell);
  EXPECT_EQ(song->read_cell(128, 4, 64), cell);
  for (const auto [block, channel, row] : {std::array{2, 1, 1}, std::array{2, 4, 64},
                                           std::array{128, 1, 1}, std::array{1, 3, 10},
                                           std::array{3, 3, 10}, std::array{127, 4, 64}}) {
    EXPECT_EQ(song->read_cell(block, channel, row), PatternCell{})
        << block << "/" << channel << "/" << row;
  }
  // Eight channels read cells of the block past the first 64 rows of four.
  song->set_layout(31, 8);
  EXPECT_EQ(song->read_cell(2, 8, 64), PatternCell{});
}

TEST(Song, RowsArePackedWithTheChannelCountAsRowLength) {
  const auto song = std::make_unique<music::Song>();
  const PatternCell cell{9, 300, 1, 2};
  // Four channels: row 2, channel 1 is cell 4 of the block.
  song->store_cell(5, 1, 2, cell);
  // Changing the layout moves no cells; it only changes how they are addressed. The index in a
  // block is (row - 1) * channels + channel - 1, so row 2, channel 1 of four and row 1, channel 5
  // of eight are both cell 4.
  song->set_layout(31, 8);
  EXPECT_EQ(song->read_cell(5, 5, 1), cell);
  // Eight channels: row 64, channel 8 is cell 511, far inside the 4096-cell block.
  song->store_cell(5, 8, 64, cell);
  song->set_layout(31, 64);
  // With 64 channels, row 8, channel 64 is 7 * 64 + 63 = 511, the cell just written as row 64 of
  // eight channels.
  EXPECT_EQ(song->read_cell(5, 64, 8), cell);
  EXPECT_EQ(song->read_cell(6, 1, 1), PatternCell{});
}

// Without a constructor argument the grid has 64 used rows; later rows hold empty text of length
// 0, not dashes.
TEST(Editing, FirstRowsOfEveryColumnReadDashes) {
  const auto editing = std::make_unique<music::Editing>();
  for (int column = 1; column <= music::Editing::columns; ++column) {
    for (int row = 1; row <= music::Editing::rows; ++row) {
      const music::Editing::Cell& cell = editing->cell(column, row);
      if (row <= 64) {
        ASSERT_EQ(cell.length, 3) << column << "/" << row;
        ASSERT_EQ(editing->text(column, row), "---") << column << "/" << row;
      } else {
        ASSERT_EQ(cell.length, 0) << column << "/" << row;
        ASSERT_EQ(editing->text(column, row), "") << column << "/" << row;
      }
    }
  }
}

TEST(Editing, FollowsTheRowsPerPattern) {
  for (int rows : {0, 1, 200, 255}) {
    const auto editing = std::make_unique<music::Editing>(static_cast<std::uint8_t>(rows));
    for (int column : {1, 16}) {
      // Rows count from 1, so with 0 rows there is no last row to read, and row 1 must already be
      // empty.
      if (rows > 0) {
        EXPECT_EQ(editing->text(column, rows), "---") << rows;
      }
      // For 255 rows this reads row 256, so the grid must reach past what an 8-bit row count can
      // express.
      EXPECT_EQ(editing->text(column, rows + 1), "") << rows;
    }
  }
}

}  // namespace
