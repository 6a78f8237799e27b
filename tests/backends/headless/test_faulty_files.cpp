// Faults and the record of the calls around the emulated files: every call is seen with its
// argument, each can be refused, and a refused one reaches nothing within.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "backends/emulated/emulated_files.h"
#include "backends/headless/faulty_files.h"
#include "tests/backends/emulated/test_access.h"

namespace {

using backends::Call;
using platform::File;
using Files = backends::emulated::TestAccess;

// Refuses the one kind of call held in failing and logs whatever it is told about. The start
// value, Call::count_, matches none of the calls made here, so setting it back means that nothing
// is refused.
class Recorder final : public backends::CallHooks {
 public:
  bool fails(Call call) override { return call == failing; }
  void record(Call call, std::uint64_t argument) override { calls.emplace_back(call, argument); }

  Call failing = Call::count_;
  std::vector<std::pair<Call, std::uint64_t>> calls;
};

TEST(FaultyFiles, HooksSeeEveryCallAndCanFailEach) {
  const std::array<std::uint8_t, 1> tune{7};
  Recorder hooks;
  // The inner files get a resource from the start, so the refused find_resource below can only
  // come from the hook.
  backends::emulated::EmulatedFiles within(tune);
  backends::headless::FaultyFiles files(within, hooks);
  // Placed straight into the inner files, past the wrapper, so it adds no entry to the recorded
  // calls.
  Files::put(within, "f", std::vector<std::uint8_t>{1, 2, 3});
  File f = File::none;
  std::uint8_t buffer[3]{};
  std::span<const std::uint8_t> found;

  hooks.failing = Call::find_resource;
  EXPECT_FALSE(files.find_resource("MOD1", "MODS", found));
  std::string name;
  hooks.failing = Call::create_temporary_file;
  EXPECT_FALSE(files.create_temporary_file("g", name, f));
  // "g.1" is the name the inner files would have chosen, so its absence shows that the refused
  // call never got there.
  EXPECT_FALSE(Files::exists(within, "g.1"));
  hooks.failing = Call::open_file;
  EXPECT_FALSE(files.open_file("f", f));
  EXPECT_EQ(Files::open_handles(within), 0u);
  hooks.failing = Call::count_;
  ASSERT_TRUE(files.open_file("f", f));
  hooks.failing = Call::read_file;
  EXPECT_EQ(files.read_file(f, buffer, 3), 0u);
  hooks.failing = Call::seek_file;
  EXPECT_FALSE(files.seek_file(f, 1));
  hooks.failing = Call::count_;
  // A full read of 3 needs the position still at 0: had the refused read moved it, nothing would
  // be left, and had the refused seek to 1 gone through, only 2 bytes.
  EXPECT_EQ(files.read_file(f, buffer, 3), 3u) << "failed calls moved nothing";
  files.close_file(f);
  hooks.failing = Call::delete_file;
  EXPECT_FALSE(files.delete_file("f"));
  EXPECT_TRUE(Files::exists(within, "f"));
  File g = File::none;
  hooks.failing = Call::count_;
  ASSERT_TRUE(files.create_temporary_file("g", name, g));
  hooks.failing = Call::write_file;
  EXPECT_EQ(files.write_file(g, buffer, 3), 0u);
  EXPECT_TRUE(Files::contents(within, name).empty());
  files.close_file(g);
  EXPECT_EQ(Files::open_handles(within), 0u) << "closing is never refused";
  hooks.failing = Call::replace_file;
  EXPECT_FALSE(files.replace_file(name, "g"));
  // The target did not exist before, so finding it now would mean the refused rename had been
  // carried out.
  EXPECT_FALSE(Files::exists(within, "g"));
  hooks.failing = Call::count_;
  ASSERT_TRUE(files.find_resource("MOD1", "MODS", found));
  EXPECT_EQ(found.data(), tune.data());
  within.set_time_of_day(99);
  EXPECT_EQ(files.time_of_day(), 99u);
  EXPECT_EQ(files.module_file_path(), "aa.mod");

  // Refused calls stand in this list beside granted ones, in the order made. The argument depends
  // on the call: find_resource has 0 when refused and 1 when found, reads and writes have the size
  // asked for and not the size moved, closes have the handle, and time_of_day has the value
  // returned. The 6 for module_file_path equals the length of "aa.mod".
  const std::vector<std::pair<Call, std::uint64_t>> expected = {
      {Call::find_resource, 0},  {Call::create_temporary_file, 1},
      {Call::open_file, 1},      {Call::open_file, 1},
      {Call::read_file, 3},      {Call::seek_file, 1},
      {Call::read_file, 3},      {Call::close_file, static_cast<std::uint64_t>(f)},
      {Call::delete_file, 1},    {Call::create_temporary_file, 1},
      {Call::write_file, 3},     {Call::close_file, static_cast<std::uint64_t>(g)},
      {Call::replace_file, 1},   {Call::find_resource, 1},
      {Call::time_of_day, 99},   {Call::module_file_path, 6}};
  EXPECT_EQ(hooks.calls, expected);
}

}  // namespace
