// In-memory system services: files behave like disk files, faults come from the hooks.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "backends/emulated/emulated_files.h"

namespace {

using backends::Call;
using platform::File;
using backends::emulated::EmulatedFiles;

// Notes the calls that reach the hooks and fails the one kind named in failing. A failed call is
// noted too, so calls tells what was attempted, not what succeeded.
class Recorder final : public backends::CallHooks {
 public:
  bool fails(Call call) override { return call == failing; }
  void record(Call call, std::uint64_t argument) override { calls.emplace_back(call, argument); }

  // Here count_ stands for no fault: the last test puts it back when calls should succeed again.
  Call failing = Call::count_;
  std::vector<std::pair<Call, std::uint64_t>> calls;
};

// Follows one file from its temporary name through writing, renaming and reading to deletion.
// Renaming and deletion are refused while a handle is open, so each close_file has to come first.
TEST(EmulatedFiles, WriteSeekAndReadLikeADiskFile) {
  EmulatedFiles files;
  File out = File::none;
  std::string temporary;
  ASSERT_TRUE(files.create_temporary_file("a.mod", temporary, out));
  EXPECT_EQ(temporary, "a.mod.1");
  const std::array<std::uint8_t, 4> abcd{'a', 'b', 'c', 'd'};
  EXPECT_EQ(files.write_file(out, abcd.data(), abcd.size()), 4u);
  // Past the end: the gap reads as zeros.
  ASSERT_TRUE(files.seek_file(out, 6));
  // Two bytes from offset 6 make the file 8 long, with offsets 4 and 5 never written.
  EXPECT_EQ(files.write_file(out, abcd.data(), 2), 2u);
  EXPECT_FALSE(files.replace_file(temporary, "a.mod")) << "still open";
  files.close_file(out);
  ASSERT_TRUE(files.replace_file(temporary, "a.mod"));
  EXPECT_FALSE(files.exists(temporary));
  EXPECT_EQ(files.contents("a.mod"), (std::vector<std::uint8_t>{'a', 'b', 'c', 'd', 0, 0, 'a', 'b'}));

  File in = File::none;
  ASSERT_TRUE(files.open_file("a.mod", in));
  std::array<std::uint8_t, 8> buffer{};
  EXPECT_EQ(files.write_file(in, abcd.data(), 1), 0u) << "opened for reading only";
  ASSERT_TRUE(files.seek_file(in, 2));
  // Reading 3 bytes from offset 2 yields c, d and a zero and leaves the position at 5, so the next
  // request for 8 gets just the 3 bytes that are left.
  EXPECT_EQ(files.read_file(in, buffer.data(), 3), 3u);
  EXPECT_EQ(buffer[0], 'c');
  EXPECT_EQ(files.read_file(in, buffer.data(), 8), 3u) << "short read at the end";
  EXPECT_EQ(files.read_file(in, buffer.data(), 8), 0u);
  ASSERT_TRUE(files.seek_file(in, 1000)) << "seeking past the end succeeds";
  EXPECT_EQ(files.read_file(in, buffer.data(), 1), 0u);

  EXPECT_FALSE(files.delete_file("a.mod")) << "still open";
  files.close_file(in);
  EXPECT_EQ(files.open_handles(), 0u);
  EXPECT_TRUE(files.delete_file("a.mod"));
  EXPECT_FALSE(files.exists("a.mod"));
  EXPECT_FALSE(files.delete_file("a.mod"));
  EXPECT_FALSE(files.open_file("a.mod", in));

  // A temporary name never takes one in use; renaming replaces what stood at the name.
  files.put("b", std::vector<std::uint8_t>{1, 2, 3});
  files.put("b.1", std::vector<std::uint8_t>{4});
  // With b.1 taken, the number goes on to b.2, and the byte in b.1 is left alone.
  ASSERT_TRUE(files.create_temporary_file("b", temporary, out));
  EXPECT_EQ(temporary, "b.2");
  EXPECT_EQ(files.contents("b.1"), std::vector<std::uint8_t>{4});
  files.close_file(out);
  ASSERT_TRUE(files.replace_file(temporary, "b"));
  // Nothing was written to the temporary file, so b loses its three bytes and ends up empty.
  EXPECT_TRUE(files.contents("b").empty());
  EXPECT_FALSE(files.replace_file("missing", "b"));
  EXPECT_TRUE(files.exists("b"));
}

// A closed handle, File::none and a made-up number are treated alike: reads and writes report 0
// bytes and a seek reports false.
TEST(EmulatedFiles, ClosedOrUnknownHandlesMoveNothing) {
  EmulatedFiles files;
  files.put("x", std::vector<std::uint8_t>{1, 2});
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
  // The position becomes 2^64 - 2, so a one-byte write would end at 2^64 - 1: the sum still fits
  // 64 bits, but no file can grow that far. The seek succeeds; it is the write that reports 0
  // bytes and leaves the file empty.
  ASSERT_TRUE(files.seek_file(f, ~std::uint64_t{0} - 1));
  EXPECT_EQ(files.write_file(f, &byte, 1), 0u);
  EXPECT_TRUE(files.contents(name).empty());
}

TEST(EmulatedFiles, ResourcePathAndClockAreWhatIsSet) {
  const std::array<std::uint8_t, 3> tune{'M', 'O', 'D'};
  EmulatedFiles files;
  std::span<const std::uint8_t> found;
  EXPECT_FALSE(files.find_resource("MOD1", "MODS", found)) << "none until set";
  files.set_resource(tune);
  ASSERT_TRUE(files.find_resource("MOD1", "MODS", found));
  // The same address comes back, so the span looks into the caller's array and not into a copy:
  // tune has to live as long as it is used as the resource.
  EXPECT_EQ(found.data(), tune.data());
  EXPECT_EQ(found.size(), 3u);
  EXPECT_FALSE(files.find_resource("MOD1", "OTHER", found));
  EXPECT_FALSE(files.find_resource("RCDATA", "MODS", found));
  files.clear_resource();
  EXPECT_FALSE(files.find_resource("MOD1", "MODS", found));

  EXPECT_EQ(files.module_file_path(), "aa.mod");
  files.set_module_file_path("/tmp/x/aa.mod");
  EXPECT_EQ(files.module_file_path(), "/tmp/x/aa.mod");
  files.set_time_of_day(123456);
  EXPECT_EQ(files.time_of_day(), 123456u);
}

TEST(EmulatedFiles, HooksSeeEveryCallAndCanFailEach) {
  const std::array<std::uint8_t, 1> tune{7};
  Recorder hooks;
  EmulatedFiles files(tune, hooks);
  files.put("f", std::vector<std::uint8_t>{1, 2, 3});
  File f = File::none;
  std::uint8_t buffer[3]{};
  std::span<const std::uint8_t> found;

  hooks.failing = Call::find_resource;
  EXPECT_FALSE(files.find_resource("MOD1", "MODS", found));
  std::string name;
  hooks.failing = Call::create_temporary_file;
  EXPECT_FALSE(files.create_temporary_file("g", name, f));
  EXPECT_FALSE(files.exists("g.1"));
  hooks.failing = Call::open_file;
  EXPECT_FALSE(files.open_file("f", f));
  hooks.failing = Call::count_;
  ASSERT_TRUE(files.open_file("f", f));
  hooks.failing = Call::read_file;
  EXPECT_EQ(files.read_file(f, buffer, 3), 0u);
  hooks.failing = Call::seek_file;
  EXPECT_FALSE(files.seek_file(f, 1));
  hooks.failing = Call::count_;
  // All 3 bytes arrive, so the position is still 0: had the failed seek moved it to 1, only 2
  // would be left.
  EXPECT_EQ(files.read_file(f, buffer, 3), 3u) << "failed calls moved nothing";
  files.close_file(f);
  hooks.failing = Call::delete_file;
  EXPECT_FALSE(files.delete_file("f"));
  EXPECT_TRUE(files.exists("f"));
  File g = File::none;
  hooks.failing = Call::count_;
  ASSERT_TRUE(files.create_temporary_file("g", name, g));
  hooks.failing = Call::write_file;
  EXPECT_EQ(files.write_file(g, buffer, 3), 0u);
  EXPECT_TRUE(files.contents(name).empty());
  files.close_file(g);
  hooks.failing = Call::replace_file;
  EXPECT_FALSE(files.replace_file(name, "g"));
  EXPECT_FALSE(files.exists("g"));

  // One entry for each hooked call in order, failed or not, which is why open_file stands twice.
  // Reads and writes carry the size asked for even when nothing was moved, and closes carry the
  // handle. The calls to put, exists and contents leave no entry.
  const std::vector<std::pair<Call, std::uint64_t>> expected = {
      {Call::find_resource, 1},  {Call::create_temporary_file, 1},
      {Call::open_file, 1},      {Call::open_file, 1},
      {Call::read_file, 3},      {Call::seek_file, 1},
      {Call::read_file, 3},      {Call::close_file, static_cast<std::uint64_t>(f)},
      {Call::delete_file, 1},    {Call::create_temporary_file, 1},
      {Call::write_file, 3},     {Call::close_file, static_cast<std::uint64_t>(g)},
      {Call::replace_file, 1}};
  EXPECT_EQ(hooks.calls, expected);
}

}  // namespace
