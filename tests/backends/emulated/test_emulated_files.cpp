// In-memory system services: files behave like disk files.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "backends/emulated/emulated_files.h"
#include "tests/backends/emulated/test_access.h"

namespace {

using platform::File;
using backends::emulated::EmulatedFiles;
using Files = backends::emulated::TestAccess;

// One file goes through its whole life here: made under a temporary name, written, renamed, read
// back and deleted. Renaming and deleting are both refused while a handle is open, so the closes
// must come first.
TEST(EmulatedFiles, WriteSeekAndReadLikeADiskFile) {
  EmulatedFiles files;
  File out = File::none;
  std::string temporary;
  ASSERT_TRUE(files.create_temporary_file("a.mod", temporary, out));
  // The temporary name is the wanted name with a number added, counted from 1; further down, with
  // "b.1" taken, the same rule gives "b.2".
  EXPECT_EQ(temporary, "a.mod.1");
  const std::array<std::uint8_t, 4> abcd{'a', 'b', 'c', 'd'};
  EXPECT_EQ(files.write_file(out, abcd.data(), abcd.size()), 4u);
  // Past the end: the gap reads as zeros.
  ASSERT_TRUE(files.seek_file(out, 6));
  // Four bytes fill 0 to 3, the seek leaves 4 and 5 unwritten, and these two land at 6 and 7,
  // which makes the eight bytes compared below.
  EXPECT_EQ(files.write_file(out, abcd.data(), 2), 2u);
  EXPECT_FALSE(files.replace_file(temporary, "a.mod")) << "still open";
  files.close_file(out);
  ASSERT_TRUE(files.replace_file(temporary, "a.mod"));
  EXPECT_FALSE(Files::exists(files, temporary));
  EXPECT_EQ(Files::contents(files, "a.mod"), (std::vector<std::uint8_t>{'a', 'b', 'c', 'd', 0, 0, 'a', 'b'}));

  File in = File::none;
  ASSERT_TRUE(files.open_file("a.mod", in));
  std::array<std::uint8_t, 8> buffer{};
  EXPECT_EQ(files.write_file(in, abcd.data(), 1), 0u) << "opened for reading only";
  ASSERT_TRUE(files.seek_file(in, 2));
  EXPECT_EQ(files.read_file(in, buffer.data(), 3), 3u);
  EXPECT_EQ(buffer[0], 'c');
  // The seek to 2 and the read of 3 leave the position at 5, so 3 of the 8 bytes asked for remain.
  EXPECT_EQ(files.read_file(in, buffer.data(), 8), 3u) << "short read at the end";
  EXPECT_EQ(files.read_file(in, buffer.data(), 8), 0u);
  ASSERT_TRUE(files.seek_file(in, 1000)) << "seeking past the end succeeds";
  EXPECT_EQ(files.read_file(in, buffer.data(), 1), 0u);

  EXPECT_FALSE(files.delete_file("a.mod")) << "still open";
  files.close_file(in);
  EXPECT_EQ(Files::open_handles(files), 0u);
  EXPECT_TRUE(files.delete_file("a.mod"));
  EXPECT_FALSE(Files::exists(files, "a.mod"));
  EXPECT_FALSE(files.delete_file("a.mod"));
  EXPECT_FALSE(files.open_file("a.mod", in));

  // A temporary name never takes one in use; renaming replaces what stood at the name.
  Files::put(files, "b", std::vector<std::uint8_t>{1, 2, 3});
  Files::put(files, "b.1", std::vector<std::uint8_t>{4});
  ASSERT_TRUE(files.create_temporary_file("b", temporary, out));
  EXPECT_EQ(temporary, "b.2");
  EXPECT_EQ(Files::contents(files, "b.1"), std::vector<std::uint8_t>{4});
  files.close_file(out);
  ASSERT_TRUE(files.replace_file(temporary, "b"));
  // Nothing was written to "b.2", so its empty contents take the place of 1, 2, 3. A missing file
  // also reads as empty through contents, which is why exists is asked as well at the end.
  EXPECT_TRUE(Files::contents(files, "b").empty());
  // A rename whose source is missing must fail before it touches the target, or "b" would be lost.
  EXPECT_FALSE(files.replace_file("missing", "b"));
  EXPECT_TRUE(Files::exists(files, "b"));
}

TEST(EmulatedFiles, ClosedOrUnknownHandlesMoveNothing) {
  EmulatedFiles files;
  Files::put(files, "x", std::vector<std::uint8_t>{1, 2});
  File f = File::none;
  ASSERT_TRUE(files.open_file("x", f));
  files.close_file(f);
  std::uint8_t byte = 0;
  EXPECT_EQ(files.read_file(f, &byte, 1), 0u);
  EXPECT_FALSE(files.seek_file(f, 0));
  EXPECT_EQ(files.read_file(File::none, &byte, 1), 0u);
  EXPECT_EQ(files.write_file(static_cast<File>(999), &byte, 1), 0u);
}

TEST(EmulatedFiles, AWriteFarPastTheEndFailsLikeAFullDisk) {
  EmulatedFiles files;
  File f = File::none;
  std::string name;
  ASSERT_TRUE(files.create_temporary_file("big", name, f));
  const std::uint8_t byte = 1;
  // This position is 2^64 - 2, so a one-byte write would end at 2^64 - 1 and the sum does not
  // wrap. The refusal therefore cannot rest on an overflow check of the end position alone.
  ASSERT_TRUE(files.seek_file(f, ~std::uint64_t{0} - 1));
  EXPECT_EQ(files.write_file(f, &byte, 1), 0u);
  EXPECT_TRUE(Files::contents(files, name).empty());
}

TEST(EmulatedFiles, ResourcePathAndClockAreWhatIsSet) {
  const std::array<std::uint8_t, 3> tune{'M', 'O', 'D'};
  EmulatedFiles files;
  std::span<const std::uint8_t> found;
  EXPECT_FALSE(files.find_resource("MOD1", "MODS", found)) << "none until set";
  files.set_resource(tune);
  ASSERT_TRUE(files.find_resource("MOD1", "MODS", found));
  // Comparing addresses shows that the resource is a view of the caller's array, not a copy, so
  // the array must outlive its use; tune is declared before files for that.
  EXPECT_EQ(found.data(), tune.data());
  EXPECT_EQ(found.size(), 3u);
  EXPECT_FALSE(files.find_resource("MOD1", "OTHER", found));
  // Both names have to match: the line above changes the second, this one the first.
  EXPECT_FALSE(files.find_resource("RCDATA", "MODS", found));
  Files::clear_resource(files);
  EXPECT_FALSE(files.find_resource("MOD1", "MODS", found));

  EXPECT_EQ(files.module_file_path(), "aa.mod");
  Files::set_module_file_path(files, "/tmp/x/aa.mod");
  EXPECT_EQ(files.module_file_path(), "/tmp/x/aa.mod");
  files.set_time_of_day(123456);
  EXPECT_EQ(files.time_of_day(), 123456u);
}

}  // namespace
