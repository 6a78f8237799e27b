// The module loader against small modules built here, byte by byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "backends/emulated/emulated_files.h"
#include "backends/headless/faulty_files.h"
#include "music/loadermod.h"
#include "music/mix_vector.h"
#include "music/song.h"
#include "tests/backends/emulated/test_access.h"
#include "tests/music/test_access.h"

namespace {

using music::PatternCell;
using backends::Call;
using Files = backends::emulated::TestAccess;

// Writes a 31-sample module. Patterns hold 64 rows of 4 cells ("M.K.") or 8 ("8CHN"); the file
// holds every pattern up to the highest order entry, then each sample's bytes.
class ModBuilder {
 public:
  // Lengths and loop points are in 16-bit words, as in the file, so words = 4 stands for 8 bytes
  // of data. With the defaults a sample has no data, and its repeat length of 1 is the file's way
  // to say that it does not loop.
  struct Sample {
    std::uint16_t words = 0;
    std::uint16_t repeat_start = 0;
    std::uint16_t repeat_length = 1;
    std::uint8_t finetune = 0;
    std::uint8_t volume = 64;
  };

  // Copies exactly four characters and no terminator, so text must hold at least four. The
  // signature also decides the pattern size that bytes() uses, and it may be set before or after
  // the cells.
  ModBuilder& signature(const char* text) {
    std::memcpy(signature_.data(), text, 4);
    return *this;
  }
  ModBuilder& song_length(std::uint8_t n) { song_length_ = n; return *this; }
  ModBuilder& restart(std::uint8_t n) { restart_ = n; return *this; }
  // The index counts from 0 and so does the pattern, while samples, rows and channels count from 1
  // in this builder. An entry past the song length still raises pattern_count().
  ModBuilder& order(int index, std::uint8_t pattern) {
    order_[static_cast<std::size_t>(index)] = pattern;
    return *this;
  }
  ModBuilder& sample(int number, Sample s) {
    samples_[static_cast<std::size_t>(number - 1)] = s;
    return *this;
  }
  // Takes pattern, row, channel, whereas Song::read_cell takes block, channel, row. The channel
  // must not exceed channels(), or the cell lands in the next row. A cell of a pattern above the
  // highest order entry is left out of the file without notice.
  ModBuilder& cell(int pattern, int row, int channel, std::array<std::uint8_t, 4> bytes) {
    cells_[{pattern, row, channel}] = bytes;
    return *this;
  }

  // Any signature but "8CHN" gives the four-channel layout, so a module with an unknown signature
  // is still well formed in all its other bytes.
  int channels() const { return std::memcmp(signature_.data(), "8CHN", 4) == 0 ? 8 : 4; }
  std::size_t pattern_bytes() const { return 64u * 4u * static_cast<std::size_t>(channels()); }
  // Looks at all 128 entries, not just those within the song length. An order table of zeros still
  // gives one pattern, and a highest entry of 130 gives 131.
  int pattern_count() const {
    int highest = 0;
    for (std::uint8_t p : order_) highest = std::max<int>(highest, p);
    return highest + 1;
  }
  // 1084 is 20 bytes of title, 31 headers of 30 bytes, the song length, the restart byte, 128
  // order entries and the signature: 20 + 930 + 1 + 1 + 128 + 4.
  std::size_t sample_area_offset() const { return 1084 + pattern_bytes() * pattern_count(); }

  // Sample data is a ramp that differs from sample to sample, so a misplaced read shows.
  static std::int8_t sample_byte(int number, std::size_t index) {
    // Sample 1 starts at 37 and sample 3 at 111, each rising by 3 a byte. The mask keeps the low
    // eight bits before the value turns signed: sample 31 gives 123, 126, then 129, which becomes
    // -127.
    return static_cast<std::int8_t>((number * 37 + static_cast<int>(index) * 3) & 0xFF);
  }

  // Appends the parts strictly in file order. No offsets are stored in the result, so a loader
  // finds the sample data only by working out the size of all that comes before it.
  std::vector<std::uint8_t> bytes() const {
    std::vector<std::uint8_t> out(20, 'T');
    for (const Sample& s : samples_) {
      // An offset and not a pointer, because the resize may move the buffer. The 30 bytes are 22
      // of name, then length, finetune, volume, repeat start and repeat length.
      const std::size_t start = out.size();
      out.resize(start + 30, 0);
      std::memset(out.data() + start, 'n', 22);
      put_word(out, start + 22, s.words);
      out[start + 24] = s.finetune;
      out[start + 25] = s.volume;
      put_word(out, start + 26, s.repeat_start);
      put_word(out, start + 28, s.repeat_length);
    }
    out.push_back(song_length_);
    out.push_back(restart_);
    out.insert(out.end(), order_.begin(), order_.end());
    out.insert(out.end(), signature_.begin(), signature_.end());
    for (int p = 0; p < pattern_count(); ++p) {
      const std::size_t start = out.size();
      // The zero fill makes a cell that the test did not set decode to a blank PatternCell.
      out.resize(start + pattern_bytes(), 0);
      for (const auto& [key, b] : cells_) {
        const auto [pattern, row, channel] = key;
        if (pattern != p) continue;
        // Cells lie row by row, four bytes apiece. In a four-channel pattern, row 2 channel 3 is
        // cell 1 * 4 + 2 = 6, at byte 24.
        const std::size_t at = start + 4u * static_cast<std::size_t>((row - 1) * channels() + channel - 1);
        std::memcpy(out.data() + at, b.data(), 4);
      }
    }
    for (int n = 1; n <= 31; ++n) {
      const std::size_t length = samples_[static_cast<std::size_t>(n - 1)].words * 2u;
      for (std::size_t i = 0; i < length; ++i) out.push_back(static_cast<std::uint8_t>(sample_byte(n, i)));
    }
    return out;
  }

 private:
  // Words are stored high byte first, so 4 becomes 0x00 0x04 whatever the byte order of the
  // machine running the test.
  static void put_word(std::vector<std::uint8_t>& out, std::size_t at, std::uint16_t v) {
    out[at] = static_cast<std::uint8_t>(v >> 8);
    out[at + 1] = static_cast<std::uint8_t>(v & 0xFF);
  }

  std::array<char, 4> signature_{'M', '.', 'K', '.'};
  std::uint8_t song_length_ = 1;
  std::uint8_t restart_ = 0;
  std::array<std::uint8_t, 128> order_{};
  std::array<Sample, 31> samples_{};
  // Keyed by pattern, row and channel, so setting the same cell twice keeps the later bytes.
  std::map<std::array<int, 3>, std::array<std::uint8_t, 4>> cells_;
};

// Makes the n-th call of one operation fail.
class FailNth final : public backends::CallHooks {
 public:
  FailNth(Call call, int n) : call_(call), n_(n) {}
  // The counter moves only when the operation matches, because && stops at the first false. With n
  // = 2 the second matching call fails, and the third and later ones succeed again.
  bool fails(Call call) override { return call == call_ && ++seen_ == n_; }
  void record(Call, std::uint64_t) override {}

 private:
  Call call_;
  int n_;
  int seen_ = 0;
};

// The files behind faults that make the n-th call of one operation fail.
struct FailingFiles {
  FailingFiles(Call call, int n) : hooks(call, n) {}
  // Members are built in the order they are declared, so hooks and files have to stand before
  // faulty, which is made from both.
  FailNth hooks;
  backends::emulated::EmulatedFiles files;
  backends::headless::FaultyFiles faulty{files, hooks};
};

// One song for the whole suite: its sample capacity is 63 MB. Its pattern store has a guard
// block past its end, which no load may touch.
class LoaderTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    shared_ = new music::Song();
    // The store has to be swapped before the first SetUp, which fills the guard block and would
    // otherwise write past the song's own store.
    music::TestAccess::add_guard_block(*shared_);
  }
  static void TearDownTestSuite() {
    delete shared_;
    // The pointer is shared with the derived suite, whose own SetUpTestSuite run makes a new song,
    // so a null here keeps a deleted song from being reachable in between.
    shared_ = nullptr;
  }

  // Puts the song into a recognisable state that no load would produce.
  void SetUp() override {
    music::Song& s = song();
    // 99 samples, a length of 77 and an order table of fives are values that the modules built
    // here do not yield, so a load that touches any of them shows in expect_unchanged().
    s.set_layout(99, 4);
    music::OrderTable fives{};
    fives.fill(5);
    s.set_order(77, fives);
    // Goes over all slots and not just the 31 of a module, so that a test can see slot 32 left
    // alone.
    for (int n = 1; n <= music::sample_slots; ++n) {
      music::SampleSlot& slot = s.slot(n);
      slot.present = 1;
      slot.length = 1234;
      slot.loop_start = 0;
      slot.loop_length = 2;
      std::fill_n(slot.data, stale_bytes, stale);
    }
    for (int b = 1; b <= music::pattern_blocks; ++b) {
      for (int r = 1; r <= 64; ++r) {
        // The arguments are block, channel, row. Only channels 1 to 4 are filled; channels 5 to 8
        // keep what an earlier test left there.
        for (int c = 1; c <= 4; ++c) s.store_cell(b, c, r, sentinel);
      }
    }
    // Filled anew for each test because the song is shared. TearDown compares it with the same
    // cell, so even a blank cell written past the store is noticed.
    music::TestAccess::fill_guard_block(s, sentinel);
  }
  void TearDown() override {
    EXPECT_TRUE(music::TestAccess::guard_block_holds(song(), sentinel)) << "a write past the pattern store";
  }

  static music::Song& song() { return *shared_; }
  // What the store holds before a load at the start of every slot (it is not cleared).
  static constexpr std::int8_t stale = 0x5A;
  // A test that looks for the stale byte behind a sample needs the sample's length plus
  // music::vector_read_ahead to stay below this, so its samples must be short.
  static constexpr int stale_bytes = 64;

  music::LoadStatus load(backends::emulated::EmulatedFiles& files, const std::vector<std::uint8_t>& bytes) {
    Files::put(files, "aa.mod", bytes);
    return music::load_module(song(), files, "aa.mod");
  }
  music::LoadStatus load(FailingFiles& failing, const std::vector<std::uint8_t>& bytes) {
    // The module goes straight into the inner files, past the faults, so that n counts calls made
    // by the loader alone.
    Files::put(failing.files, "aa.mod", bytes);
    return music::load_module(song(), failing.faulty, "aa.mod");
  }
  static music::LoadStatus load_from_memory(const std::vector<std::uint8_t>& bytes) {
    return music::load_module(song(), bytes);
  }

  // Compares with the values SetUp stored. The highest pattern of 5 comes from the table of fives.
  // Slots and cells are only spot-checked.
  void expect_unchanged() const {
    const music::Song& s = song();
    EXPECT_EQ(s.number_of_samples(), 99);
    EXPECT_EQ(s.song_length(), 77);
    EXPECT_EQ(s.order_table()[0], 5);
    EXPECT_EQ(s.order_table()[127], 5);
    EXPECT_EQ(s.highest_pattern(), 5);
    EXPECT_EQ(s.channel_count(), 4);
    EXPECT_EQ(s.slot(1).present, 1);
    EXPECT_EQ(s.slot(31).present, 1);
    EXPECT_EQ(s.slot(1).length, 1234);
    EXPECT_EQ(s.read_cell(1, 1, 1), sentinel);
  }

  // Differs from a blank cell and from the cells that the tests put into their modules, so it
  // marks a place that no load has written.
  static constexpr PatternCell sentinel{0xEE, 0x0EEE, 0x0E, 0xEE};
  backends::emulated::EmulatedFiles files_;
  static inline music::Song* shared_ = nullptr;
};

TEST(DecodeFileCell, SplitsTheFourBytesIntoTheCellFields) {
  struct Case {
    std::array<std::uint8_t, 4> bytes;
    PatternCell cell;
  };
  // The sample number is split over two bytes. In the first case the high nibbles of 0x1D and 0x3A
  // give 0x13, the low nibble of 0x1D with 0x2C gives the period 0xD2C, and the low nibble of 0x3A
  // gives effect 10.
  const Case cases[] = {
      {{0x1D, 0x2C, 0x3A, 0x05}, {0x13, 0x0D2C, 10, 5}},
      {{0x00, 0x00, 0x00, 0x00}, {0, 0, 0, 0}},
      {{0xFF, 0xFF, 0xFF, 0xFF}, {0xFF, 0x0FFF, 15, 0xFF}},
      {{0xF0, 0x00, 0x0F, 0x00}, {0xF0, 0, 15, 0}},  // high nibble of b0 is the sample's high nibble
      {{0x0F, 0x00, 0xF0, 0x00}, {0x0F, 0x0F00, 0, 0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(music::decode_file_cell(c.bytes.data(), 4, 1, 1), c.cell)
        << int(c.bytes[0]) << " " << int(c.bytes[1]) << " " << int(c.bytes[2]);
  }
}

TEST(DecodeFileCell, AddressesRowsByTheGivenRowLength) {
  std::array<std::uint8_t, 64 * 8 * 4> buffer{};
  // There are 512 cells but a byte counts only to 255, so the numbers repeat from cell 256 on. The
  // checks below stay within the first 256.
  for (std::size_t i = 0; i < buffer.size(); i += 4) buffer[i + 3] = static_cast<std::uint8_t>(i / 4);
  // Parameter byte = file cell number.
  EXPECT_EQ(music::decode_file_cell(buffer.data(), 4, 1, 1).parameter, 0);
  EXPECT_EQ(music::decode_file_cell(buffer.data(), 4, 4, 1).parameter, 3);
  // The arguments are row length, channel, row: channel 2 of row 3 is cell 2 * 4 + 1 = 9, and with
  // eight channels 2 * 8 + 1 = 17.
  EXPECT_EQ(music::decode_file_cell(buffer.data(), 4, 2, 3).parameter, 9);
  EXPECT_EQ(music::decode_file_cell(buffer.data(), 8, 2, 3).parameter, 17);
  EXPECT_EQ(music::decode_file_cell(buffer.data(), 8, 8, 32).parameter, 255);
}

// The module in memory, or written to the module file and read from there: the same song
// and the same failures either way.
enum class Way { memory, file };

class LoaderBothWays : public LoaderTest, public ::testing::WithParamInterface<Way> {
 protected:
  using LoaderTest::load;
  // This overload would hide the two of the base class, and the call with files_ would not
  // compile, were it not for the using declaration above.
  music::LoadStatus load(const std::vector<std::uint8_t>& bytes) {
    return GetParam() == Way::memory ? load_from_memory(bytes) : load(files_, bytes);
  }
};

INSTANTIATE_TEST_SUITE_P(Loader, LoaderBothWays, ::testing::Values(Way::memory, Way::file),
                         [](const ::testing::TestParamInfo<Way>& info) {
                           return info.param == Way::memory ? "FromMemory" : "FromTheFile";
                         });

TEST_P(LoaderBothWays, LoadsAFourChannelModule) {
  ModBuilder mod;
  // The highest entry is 1, so the file holds two patterns although the song has three positions.
  mod.song_length(3).restart(2).order(0, 1).order(1, 0).order(2, 1);
  mod.sample(1, {.words = 4, .repeat_start = 1, .repeat_length = 2, .finetune = 7, .volume = 10});
  mod.sample(3, {.words = 3});
  mod.sample(31, {.words = 5, .repeat_start = 0, .repeat_length = 1});
  mod.cell(0, 1, 1, {0x1D, 0x2C, 0x3A, 0x05});
  mod.cell(1, 64, 4, {0x01, 0xAC, 0x1C, 0x20});
  mod.cell(1, 2, 3, {0x00, 0x00, 0x0F, 0x06});

  ASSERT_EQ(load(mod.bytes()), music::LoadStatus::loaded);
  const music::Song& s = song();
  EXPECT_EQ(s.number_of_samples(), 31);
  EXPECT_EQ(s.channel_count(), 4);
  EXPECT_EQ(s.song_length(), 3);
  EXPECT_EQ(s.order_table()[0], 1);
  EXPECT_EQ(s.order_table()[2], 1);
  EXPECT_EQ(s.order_table()[3], 0);
  EXPECT_EQ(s.highest_pattern(), 1);
  // The restart byte plays no part: position 1 names the pattern of order entry 0.
  EXPECT_EQ(s.pattern_at(1), 2);

  EXPECT_EQ(s.read_cell(1, 1, 1), (PatternCell{0x13, 0x0D2C, 10, 5}));
  // File pattern 1 is block 2, and row and channel change places between the builder and the song:
  // cell(1, 64, 4) is read back as read_cell(2, 4, 64).
  EXPECT_EQ(s.read_cell(2, 4, 64), (PatternCell{0x01, 0x01AC, 12, 0x20}));
  EXPECT_EQ(s.read_cell(2, 3, 2), (PatternCell{0, 0, 15, 6}));
  EXPECT_EQ(s.read_cell(2, 1, 1), PatternCell{});  // every cell of a read pattern is written
  EXPECT_EQ(s.read_cell(3, 1, 1), sentinel);       // no block past the highest pattern

  EXPECT_EQ(s.slot(1).present, 1);
  // The header counts words and the slot counts bytes: 4 words become a length of 8, repeat start
  // 1 becomes 2 and repeat length 2 becomes 4.
  EXPECT_EQ(s.slot(1).length, 8);
  EXPECT_EQ(s.slot(1).loop_start, 2);
  EXPECT_EQ(s.slot(1).loop_length, 4);
  EXPECT_EQ(s.slot(31).length, 10);
  EXPECT_EQ(s.slot(31).loop_length, 2);  // repeat length 1 word: plays once
  for (int n : {1, 3, 31}) {
    const music::SampleSlot& slot = s.slot(n);
    for (int i = 0; i < slot.length; ++i) {
      ASSERT_EQ(slot.data[i], ModBuilder::sample_byte(n, static_cast<std::size_t>(i))) << n << ":" << i;
    }
    // Then the bytes the mixer's vector loops may load past the end, cleared, and no more.
    for (int i = slot.length; i < slot.length + music::vector_read_ahead; ++i) {
      ASSERT_EQ(slot.data[i], 0) << n << ":" << i;
    }
    EXPECT_EQ(slot.data[slot.length + music::vector_read_ahead], stale) << n;
  }
  EXPECT_EQ(s.slot(2).data[0], stale);  // a slot of length 0 is not touched
  // Length 0 leaves the slot empty; slots 32 and up are not the module's.
  EXPECT_EQ(s.slot(2).present, 0);
  EXPECT_EQ(s.slot(2).length, 0);
  EXPECT_EQ(s.slot(32).present, 1);
  EXPECT_EQ(Files::open_handles(files_), 0u);
}

TEST_P(LoaderBothWays, LengthZeroSampleEmptiesItsSlotButKeepsItsData) {
  // 42 is neither the stale byte of SetUp nor the 74 with which sample 2's ramp would start, so
  // finding it afterwards shows that nothing wrote to this slot's data.
  song().slot(2).data[0] = 42;
  ModBuilder mod;
  mod.sample(1, {.words = 1}).sample(2, {.words = 0, .repeat_start = 3, .repeat_length = 1}).sample(3, {.words = 2});
  ASSERT_EQ(load(mod.bytes()), music::LoadStatus::loaded);
  EXPECT_EQ(song().slot(2).present, 0);
  // The loop start is taken from the header even for an empty slot: 3 words become 6 bytes.
  EXPECT_EQ(song().slot(2).loop_start, 6);
  EXPECT_EQ(song().slot(2).data[0], 42);
  // Slot 2 took no bytes of the file: slot 3's data follows slot 1's.
  EXPECT_EQ(song().slot(3).present, 1);
  EXPECT_EQ(song().slot(3).data[0], ModBuilder::sample_byte(3, 0));
  EXPECT_EQ(song().slot(3).data[3], ModBuilder::sample_byte(3, 3));
}

TEST_P(LoaderBothWays, HigherPatternBeyondTheSongLengthIsStillRead) {
  ModBuilder mod;
  // Entry 100 lies far beyond the song length of 1, yet the file holds patterns 0 to 3 because of
  // it. A loader that counted only the played entries would take pattern bytes for sample data.
  mod.song_length(1).order(0, 0).order(100, 3);
  mod.cell(3, 5, 2, {0x20, 0xD6, 0x0C, 0x30});
  mod.sample(1, {.words = 2});
  ASSERT_EQ(load(mod.bytes()), music::LoadStatus::loaded);
  EXPECT_EQ(song().highest_pattern(), 3);
  EXPECT_EQ(song().read_cell(4, 2, 5), (PatternCell{0x20, 0x00D6, 12, 0x30}));
  EXPECT_EQ(song().read_cell(2, 1, 1), PatternCell{});
  EXPECT_EQ(song().slot(1).data[0], ModBuilder::sample_byte(1, 0));
  EXPECT_EQ(song().pattern_at(1), 1);
}

TEST_P(LoaderBothWays, PatternsAbove127AreReadButNotStored) {
  ModBuilder mod;
  mod.song_length(2).order(0, 130).order(1, 127);
  mod.cell(127, 1, 1, {0x10, 0x71, 0x0C, 0x01});  // the last block of the store
  mod.cell(128, 1, 1, {0x20, 0x72, 0x0C, 0x02});  // beyond it
  mod.cell(130, 1, 1, {0x30, 0x73, 0x0C, 0x03});
  mod.sample(1, {.words = 3});
  const std::vector<std::uint8_t> bytes = mod.bytes();
  // Checks the builder itself: 131 patterns of 1024 bytes, then 3 words of sample.
  ASSERT_EQ(bytes.size(), mod.sample_area_offset() + 6);

  ASSERT_EQ(load(bytes), music::LoadStatus::loaded);
  EXPECT_EQ(song().highest_pattern(), 130);
  EXPECT_EQ(song().read_cell(128, 1, 1), (PatternCell{0x10, 0x71, 12, 1}));
  // Pattern 0 is blank in the file. Had pattern 128 wrapped round to the first block, its cell
  // would show here.
  EXPECT_EQ(song().read_cell(1, 1, 1), PatternCell{});
  // The samples follow all 131 patterns.
  EXPECT_EQ(song().slot(1).present, 1);
  EXPECT_EQ(song().slot(1).data[5], ModBuilder::sample_byte(1, 5));
  EXPECT_EQ(song().pattern_at(1), 131);
}

TEST_P(LoaderBothWays, EveryOrderEntryAt255StaysInsideTheStore) {
  ModBuilder mod;
  // The file then holds 256 patterns, twice what the store takes. Pattern 128 would be the first
  // to fall into the guard block, which TearDown checks.
  for (int i = 0; i < 128; ++i) mod.order(i, 255);
  mod.cell(255, 64, 4, {0xF0, 0xFF, 0xFF, 0xFF});
  mod.sample(31, {.words = 1});
  ASSERT_EQ(load(mod.bytes()), music::LoadStatus::loaded);
  EXPECT_EQ(song().highest_pattern(), 255);
  EXPECT_EQ(song().slot(31).data[1], ModBuilder::sample_byte(31, 1));
}

TEST_P(LoaderBothWays, EightChannelModuleKeepsItsEightChannels) {
  ModBuilder mod;
  mod.signature("8CHN").song_length(2).order(1, 1);
  mod.cell(0, 1, 8, {0x10, 0xD6, 0x0C, 0x40});
  mod.cell(1, 64, 5, {0x02, 0x1A, 0x3F, 0x07});
  mod.cell(1, 2, 1, {0x00, 0x01, 0x00, 0x00});
  mod.sample(1, {.words = 2});
  const std::vector<std::uint8_t> bytes = mod.bytes();
  // An eight-channel pattern takes 64 * 8 * 4 = 2048 bytes, double the four-channel size, so the
  // sample starts at 5180.
  ASSERT_EQ(bytes.size(), 1084u + 2u * 2048u + 4u);

  ASSERT_EQ(load(bytes), music::LoadStatus::loaded);
  EXPECT_EQ(song().channel_count(), 8);
  EXPECT_EQ(song().read_cell(1, 8, 1), (PatternCell{0x10, 0xD6, 12, 0x40}));
  EXPECT_EQ(song().read_cell(2, 5, 64), (PatternCell{0x03, 0x021A, 15, 7}));
  EXPECT_EQ(song().read_cell(2, 1, 2), (PatternCell{0, 1, 0, 0}));
  EXPECT_EQ(song().slot(1).data[3], ModBuilder::sample_byte(1, 3));

  // A four-channel module afterwards sets the count back.
  ASSERT_EQ(load(ModBuilder().bytes()), music::LoadStatus::loaded);
  EXPECT_EQ(song().channel_count(), 4);
}

TEST_F(LoaderTest, MissingFileIsStatus1AndChangesNothing) {
  EXPECT_EQ(music::load_module(song(), files_, "nowhere.mod"), music::LoadStatus::not_opened);
  expect_unchanged();

  // Here the file exists but opening it fails, which has to give the same status as a missing one.
  FailingFiles failing(Call::open_file, 1);
  EXPECT_EQ(load(failing, ModBuilder().bytes()), music::LoadStatus::not_opened);
  expect_unchanged();
}

TEST_P(LoaderBothWays, UnknownSignatureIsStatus2AndChangesNothing) {
  // Near misses in case or in a single character, and tags that name other layouts. The song is
  // not reset between them, so the check after each one also relies on the earlier refusals having
  // changed nothing.
  for (const char* signature : {"M!K!", "m.k.", "8chn", "FLT4", "6CHN", "M.K "}) {
    ModBuilder mod;
    mod.signature(signature).sample(1, {.words = 2});
    EXPECT_EQ(load(mod.bytes()), music::LoadStatus::bad_signature) << signature;
    expect_unchanged();
    EXPECT_EQ(Files::open_handles(files_), 0u);
  }
}

TEST_P(LoaderBothWays, FileTooShortForTheSignatureIsAReadError) {
  const std::vector<std::uint8_t> whole = ModBuilder().bytes();
  // The signature fills bytes 1080 to 1083, so a file of 1083 bytes lacks just its last character.
  // That counts as a read error and not as an unknown signature.
  for (std::size_t size : {std::size_t{0}, std::size_t{20}, std::size_t{1080}, std::size_t{1083}}) {
    const std::vector<std::uint8_t> bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size));
    // Caught by hand because the message is compared too. An exception of another type is not
    // caught here and fails the test.
    try {
      load(bytes);
      ADD_FAILURE() << "no error for " << size << " bytes";
    } catch (const music::ReadError& e) {
      EXPECT_STREQ(e.what(), "Read beyond end of file");
    }
    expect_unchanged();
    EXPECT_EQ(Files::open_handles(files_), 0u);
  }
}

TEST_P(LoaderBothWays, TruncatedFileIsAReadErrorAndTheFileIsClosed) {
  ModBuilder mod;
  // Order entry 1 makes two patterns, so the samples start at 1084 + 2048 = 3132, with 8 bytes for
  // each of the two.
  mod.song_length(1).order(0, 1).sample(1, {.words = 4}).sample(2, {.words = 4});
  const std::vector<std::uint8_t> whole = mod.bytes();
  const std::size_t samples = mod.sample_area_offset();
  // Cut before the patterns, inside each pattern, before and inside each sample.
  for (std::size_t size : {std::size_t{1084}, std::size_t{1084 + 1023},
                           std::size_t{1084 + 1024 + 500}, samples, samples + 7, samples + 15}) {
    // There is no expect_unchanged() in this test: once the signature is accepted, a load that
    // fails later may leave the song partly replaced.
    const std::vector<std::uint8_t> bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size));
    EXPECT_THROW(load(bytes), music::ReadError) << size;
    EXPECT_EQ(Files::open_handles(files_), 0u) << size;
  }
  // Cut in the second sample: the first is in, the second is not marked present.
  const std::vector<std::uint8_t> bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(samples + 12));
  // 12 bytes hold the first sample whole and 4 of the second's 8. Slot 2 was present after SetUp,
  // so the 0 below comes from the load itself.
  EXPECT_THROW(load(bytes), music::ReadError);
  EXPECT_EQ(song().slot(1).present, 1);
  EXPECT_EQ(song().slot(2).present, 0);
  // Bytes after the last sample are ignored.
  std::vector<std::uint8_t> longer = whole;
  longer.resize(whole.size() + 100, 0x55);
  EXPECT_EQ(load(longer), music::LoadStatus::loaded);
}

TEST_F(LoaderTest, FailingSeekOrReadIsAReadErrorAndTheFileIsClosed) {
  ModBuilder mod;
  mod.sample(1, {.words = 2});
  const std::vector<std::uint8_t> bytes = mod.bytes();
  // Four seeks: signature, sample headers, song length, order table. Reads: the signature,
  // six fields a sample header, song length, order table, signature, one pattern, one sample.
  const std::pair<Call, int> failures[] = {{Call::seek_file, 1}, {Call::seek_file, 2},
                                           {Call::seek_file, 3}, {Call::seek_file, 4},
                                           {Call::read_file, 1}, {Call::read_file, 2},
                                           {Call::read_file, 31 * 6 + 5},
                                           {Call::read_file, 31 * 6 + 6}};
  // The numbers follow from the order of the reads: 1 is the signature, 2 to 187 the header
  // fields, 188 to 190 the song length, order table and signature, 191 the pattern and 192 the
  // sample.
  for (const auto& [call, n] : failures) {
    // A new object for each case, since the hooks count calls from their construction on.
    FailingFiles failing(call, n);
    EXPECT_THROW(load(failing, bytes), music::ReadError) << backends::call_name(call) << " " << n;
    EXPECT_EQ(Files::open_handles(failing.files), 0u);
  }
  // Read 193 is not reached, which shows that the list above is complete and that the 30 empty
  // samples cause no read. A loader that makes more reads needs these numbers changed.
  FailingFiles past_the_end(Call::read_file, 31 * 6 + 7);
  EXPECT_EQ(load(past_the_end, bytes), music::LoadStatus::loaded);
}

}  // namespace
