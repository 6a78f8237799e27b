/*
 * Dumps the tables into a temporary folder and reads the files back as raw bytes, to check their
 * number, sizes, chosen elements and error messages. Each test gets a fresh folder from the
 * fixture, which removes it afterwards. The element checks go through two helpers, one that loads
 * a file and one that puts a little-endian number together from it, so they do not depend on the
 * byte order of the machine. The remaining tests dump over existing files and into places that
 * cannot be written.
 */
#include "tools/capture_tables.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

class TableDump : public ::testing::Test {
 protected:
  // A folder of its own, so that two runs at once on one machine keep to their own files.
  void SetUp() override {
    // mkdtemp replaces the six X characters in place, so it needs a writable string. root_ takes
    // the name only once the folder exists; if this fails, gtest skips the test body.
    std::string name = (fs::temp_directory_path() / "intro-tables-XXXXXX").string();
    ASSERT_NE(mkdtemp(name.data()), nullptr) << std::strerror(errno);
    root_ = name;
  }
  void TearDown() override { fs::remove_all(root_); }

  static std::vector<std::uint8_t> read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  // Little-endian unsigned integer of `bytes` bytes at element `index`.
  static std::uint32_t at(const std::vector<std::uint8_t>& data, std::size_t index, std::size_t bytes) {
    std::uint32_t value = 0;
    // The index counts elements, not bytes: element 255 of a 2-byte table lies at offsets 510 and
    // 511, and the bytes 2C FB there give 0xFB2C. data.at() throws on a file that is too short or
    // missing, so the test fails instead of reading past the end.
    for (std::size_t i = 0; i < bytes; ++i) value |= std::uint32_t{data.at(index * bytes + i)} << (8 * i);
    return value;
  }

  fs::path root_;
};

TEST_F(TableDump, WritesElevenPackedLittleEndianFilesIntoANewDirectory) {
  const fs::path dir = root_ / "nested" / "tables";
  std::string error;
  ASSERT_TRUE(capture::dump_tables(dir.string(), error)) << error;
  EXPECT_TRUE(error.empty());

  // Sizes are elements times width: 320 * 200 * 2 = 128000 for the tunnel tables, 201 * 201 =
  // 40401 for the kernel, 256 * 256 * 4 = 262144 for the background.
  const struct {
    const char* name;
    std::uintmax_t size;
  } files[] = {{"ball_sprite.bin", 40000},         {"tunnel_angle.bin", 128000},
               {"tunnel_depth.bin", 128000},       {"blob_kernel.bin", 40401},
               {"colour_table.bin", 131072},       {"background_texture.bin", 262144},
               {"scene_palette.bin", 1024},        {"emblem_diagonal_wave.bin", 48},
               {"emblem_column_wave.bin", 30},     {"banner_diagonal_wave.bin", 207},
               {"banner_column_wave.bin", 10}};
  int count = 0;
  for (const auto& entry : fs::directory_iterator(dir)) {
    (void)entry;
    ++count;
  }
  // With the loop below, which needs every listed name, a count of 11 also rules out stray files.
  EXPECT_EQ(count, 11);
  for (const auto& f : files) EXPECT_EQ(fs::file_size(dir / f.name), f.size) << f.name;

  const auto sprite = read(dir / "ball_sprite.bin");
  // Tables are stored row by row, so the index is row * width + column: 100 * 200 + 100 is element
  // 20100.
  EXPECT_EQ(at(sprite, 100 * 200 + 100, 1), 146u);
  EXPECT_EQ(at(sprite, 1 * 200 + 100, 1), 133u);
  const auto angle = read(dir / "tunnel_angle.bin");
  const auto depth = read(dir / "tunnel_depth.bin");
  EXPECT_EQ(at(angle, 100 * 320 + 159, 2), 256u);  // the high byte matters here
  EXPECT_EQ(at(angle, 0 * 320 + 0, 2), 23u);
  EXPECT_EQ(at(depth, 100 * 320 + 161, 2), 129u);
  EXPECT_EQ(at(depth, 0 * 320 + 160, 2), 19u);
  const auto kernel = read(dir / "blob_kernel.bin");
  EXPECT_EQ(at(kernel, 100 * 201 + 100, 1), 120u);
  EXPECT_EQ(at(kernel, 30 * 201 + 100, 1), 25u);
  const auto colours = read(dir / "colour_table.bin");
  EXPECT_EQ(at(colours, 0 * 256 + 255, 2), 0xFB2Cu);
  EXPECT_EQ(at(colours, 43 * 256 + 200, 2), 0xC649u);
  const auto background = read(dir / "background_texture.bin");
  EXPECT_EQ(at(background, 0 * 256 + 255, 4), 4u);
  EXPECT_EQ(at(background, 43 * 256 + 200, 4), 0u);
  const auto palette = read(dir / "scene_palette.bin");
  EXPECT_EQ(at(palette, 255, 4), 0x00FFFCFCu);  // red, green, blue, flags
  EXPECT_EQ(at(palette, 191, 4), 0x00BF0000u);
  EXPECT_EQ(read(dir / "emblem_diagonal_wave.bin")[3], 5);
  // Negative wave entries are single bytes in two's complement: -7 is stored as 249, and without
  // the cast it would compare as that.
  EXPECT_EQ(static_cast<std::int8_t>(read(dir / "emblem_column_wave.bin")[21]), -7);
  EXPECT_EQ(read(dir / "banner_diagonal_wave.bin")[69 + 35], 0);
  EXPECT_EQ(static_cast<std::int8_t>(read(dir / "banner_column_wave.bin")[9]), -4);
}

TEST_F(TableDump, OverwritesAnEarlierDumpAndGivesTheSameBytes) {
  std::string error;
  ASSERT_TRUE(capture::dump_tables(root_.string(), error)) << error;
  const auto first = read(root_ / "colour_table.bin");
  // Longer than the table on purpose: if the dump did not cut the old file, 200000 - 131072 =
  // 68928 bytes of x would remain behind it.
  std::ofstream(root_ / "colour_table.bin", std::ios::binary) << std::string(200000, 'x');
  ASSERT_TRUE(capture::dump_tables(root_.string(), error)) << error;
  EXPECT_EQ(read(root_ / "colour_table.bin"), first);
}

TEST_F(TableDump, AFileInTheWayIsAClearError) {
  fs::create_directories(root_);
  const fs::path blocker = root_ / "not-a-directory";
  std::ofstream(blocker) << "x";
  std::string error;
  EXPECT_FALSE(capture::dump_tables(blocker.string(), error));
  EXPECT_NE(error.find("not-a-directory"), std::string::npos) << error;

  // A table file's name taken by a directory cannot be written.
  fs::create_directories(root_ / "out" / "blob_kernel.bin");
  error.clear();
  EXPECT_FALSE(capture::dump_tables((root_ / "out").string(), error));
  EXPECT_NE(error.find("blob_kernel.bin"), std::string::npos) << error;
  // Found before any table is written: none is, not even those before it.
  EXPECT_EQ(std::distance(fs::directory_iterator(root_ / "out"), fs::directory_iterator()), 1);
}

}  // namespace
