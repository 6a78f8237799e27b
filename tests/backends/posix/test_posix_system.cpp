// The POSIX system services: the module's file, temporary files, the resource and the clock.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "backends/headless/headless.h"
#include "backends/posix/posix_system.h"
#include "platform/resources.h"
#include "shell/show.h"
#include "tests/backends/posix/test_environment.h"

namespace {

namespace fs = std::filesystem;
using backends::testing::contents;
using backends::testing::ScopedEnvironment;
using backends::testing::TempDir;

unsigned mode_of(const std::string& path) {
  struct stat status {};
  EXPECT_EQ(lstat(path.c_str(), &status), 0) << path;
  return status.st_mode & 07777;
}

// ---------------------------------------------------------------- POSIX system services

TEST(PosixSystem, ModuleFileLivesInAPrivateDirectoryOfTheUser) {
  TempDir root;
  const std::string runtime = root / "runtime";
  const std::string shared = root / "shared";
  const std::string cache = root / "cache";
  const std::string home = root / "home";
  for (const auto& dir : {runtime, shared, cache, home}) ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
  chmod(shared.c_str(), 0777);  // as /tmp is

  struct Case {
    const char* what;
    std::optional<std::string> runtime_dir;
    std::optional<std::string> cache_home;
    std::string expected;
  };
  const Case cases[] = {
      {"runtime directory", runtime, cache, runtime + "/aa.mod"},
      {"shared runtime directory is refused", shared, cache, cache + "/intro/aa.mod"},
      {"relative runtime directory is refused", std::string("runtime"), cache,
       cache + "/intro/aa.mod"},
      {"cache home", std::nullopt, cache, cache + "/intro/aa.mod"},
      {"home cache, made on demand", std::nullopt, std::nullopt, home + "/.cache/intro/aa.mod"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScopedEnvironment env;
    env.set("HOME", home);
    if (c.runtime_dir) {
      env.set("XDG_RUNTIME_DIR", *c.runtime_dir);
    } else {
      env.unset("XDG_RUNTIME_DIR");
    }
    if (c.cache_home) {
      env.set("XDG_CACHE_HOME", *c.cache_home);
    } else {
      env.unset("XDG_CACHE_HOME");
    }
    backends::posix::PosixSystem system;
    const std::string path = system.module_file_path();
    EXPECT_EQ(path, c.expected);
    const std::string dir = fs::path(path).parent_path().string();
    EXPECT_TRUE(backends::posix::is_private_directory(dir));
    EXPECT_EQ(mode_of(dir) & 077, 0u);
  }
}

TEST(PosixSystem, TemporaryFilesArePrivateNewAndRenamedIntoPlace) {
  TempDir dir;
  const std::string path = dir / "aa.mod";
  backends::posix::PosixSystem system;
  const mode_t old_umask = umask(0);  // the mode must not depend on the caller's umask

  platform::File file{};
  std::string first, second;
  ASSERT_TRUE(system.create_temporary_file(path, first, file));
  umask(old_umask);
  EXPECT_EQ(system.write_file(file, "first contents", 14), 14u);
  system.close_file(file);
  EXPECT_EQ(mode_of(first), 0600u);
  EXPECT_EQ(fs::path(first).parent_path(), fs::path(path).parent_path());
  ASSERT_TRUE(system.create_temporary_file(path, second, file));
  EXPECT_NE(first, second) << "an earlier temporary file is never reused";
  EXPECT_EQ(system.write_file(file, "second", 6), 6u);
  system.close_file(file);

  ASSERT_TRUE(system.replace_file(first, path));
  ASSERT_TRUE(system.replace_file(second, path)) << "a second start replaces the first's file";
  EXPECT_EQ(contents(path), "second");
  EXPECT_FALSE(fs::exists(first));
  EXPECT_FALSE(system.replace_file(first, path)) << "gone";

  ASSERT_TRUE(system.open_file(path, file));
  char bytes[16] = {};
  ASSERT_TRUE(system.seek_file(file, 2));
  EXPECT_EQ(system.read_file(file, bytes, sizeof bytes), 4u) << "what is there, up to the end";
  EXPECT_EQ(std::string(bytes, 4), "cond");
  EXPECT_EQ(system.read_file(file, bytes, sizeof bytes), 0u);
  system.close_file(file);

  EXPECT_TRUE(system.delete_file(path));
  EXPECT_FALSE(fs::exists(path));
  EXPECT_FALSE(system.delete_file(path));
  EXPECT_FALSE(system.open_file(path, file));

  const std::string shared = dir / "shared";
  ASSERT_EQ(mkdir(shared.c_str(), 0700), 0);
  chmod(shared.c_str(), 01777);
  EXPECT_FALSE(system.create_temporary_file(shared + "/aa.mod", first, file));
  EXPECT_TRUE(fs::is_empty(shared)) << "nothing is created in a directory others can write to";
}

// Where the cache folder is one others can write to, the "intro" folder in it can be swapped
// for a link once it was checked: the module file is still made, read and deleted in the
// folder that was checked, never through the link.
TEST(PosixSystem, TheModuleFolderIsOpenedOnceAndASwapAfterwardsIsNotFollowed) {
  TempDir root;
  const std::string cache = root / "cache";
  const std::string elsewhere = root / "elsewhere";
  ASSERT_EQ(mkdir(cache.c_str(), 0700), 0);
  ASSERT_EQ(mkdir(elsewhere.c_str(), 0700), 0);
  { std::ofstream(elsewhere + "/aa.mod") << "someone else's"; }
  ScopedEnvironment env;
  env.unset("XDG_RUNTIME_DIR");
  env.set("XDG_CACHE_HOME", cache);
  backends::posix::PosixSystem system;
  const std::string path = system.module_file_path();
  ASSERT_EQ(path, cache + "/intro/aa.mod");
  ASSERT_EQ(rename((cache + "/intro").c_str(), (cache + "/checked").c_str()), 0);
  ASSERT_EQ(symlink(elsewhere.c_str(), (cache + "/intro").c_str()), 0);

  std::string temporary;
  platform::File file{};
  ASSERT_TRUE(system.create_temporary_file(path, temporary, file));
  EXPECT_EQ(system.write_file(file, "tune", 4), 4u);
  system.close_file(file);
  ASSERT_TRUE(system.replace_file(temporary, path));
  EXPECT_EQ(contents(cache + "/checked/aa.mod"), "tune");
  ASSERT_TRUE(system.open_file(path, file));
  char bytes[8] = {};
  EXPECT_EQ(system.read_file(file, bytes, sizeof bytes), 4u);
  EXPECT_EQ(std::string(bytes, 4), "tune");
  system.close_file(file);
  EXPECT_TRUE(system.delete_file(path));
  EXPECT_TRUE(fs::is_empty(cache + "/checked"));
  EXPECT_EQ(contents(elsewhere + "/aa.mod"), "someone else's");
  EXPECT_EQ(std::distance(fs::directory_iterator(elsewhere), fs::directory_iterator()), 1);
}

// The show's start-up on the real file system: whatever stands at the module file's name
// is replaced, never followed, written through, opened or left to block the next start.
TEST(PosixSystem, TheModuleFileReplacesWhateverStandsAtItsName) {
  const auto tune = resources::embedded_module();
  const std::string tune_text(tune.begin(), tune.end());
  struct Case {
    const char* what;
    void (*place)(const std::string& path, const std::string& victim);
  };
  const Case cases[] = {
      {"nothing", [](const std::string&, const std::string&) {}},
      {"an earlier module file of another mode",
       [](const std::string& path, const std::string&) {
         std::ofstream(path) << "stale";
         chmod(path.c_str(), 0644);
       }},
      {"a hard link to another file of the user's",
       [](const std::string& path, const std::string& victim) {
         ASSERT_EQ(link(victim.c_str(), path.c_str()), 0);
       }},
      {"a symbolic link", [](const std::string& path, const std::string& victim) {
         ASSERT_EQ(symlink(victim.c_str(), path.c_str()), 0);
       }},
      {"a FIFO", [](const std::string& path, const std::string&) {
         ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir runtime;
    TempDir elsewhere;
    const std::string victim = elsewhere / "notes.txt";
    { std::ofstream(victim) << "keep me"; }
    chmod(victim.c_str(), 0644);
    ScopedEnvironment env;
    env.set("XDG_RUNTIME_DIR", runtime.path());
    const std::string path = runtime / "aa.mod";
    c.place(path, victim);

    backends::headless::Headless headless;
    backends::posix::PosixSystem system;
    platform::Platform host = headless.platform();
    platform::Platform on_disk{host.windowing, host.screen, host.wave, system};
    shell::Show show(on_disk);
    ASSERT_TRUE(show.start());
    EXPECT_EQ(contents(victim), "keep me");
    EXPECT_EQ(mode_of(victim), 0644u);
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path)));
    EXPECT_EQ(fs::hard_link_count(path), 1u);
    EXPECT_EQ(mode_of(path), 0600u);
    EXPECT_EQ(contents(path), tune_text);
    EXPECT_EQ(std::distance(fs::directory_iterator(runtime.path()), fs::directory_iterator()), 1)
        << "no temporary file is left";
  }
}

TEST(PosixSystem, ResourceAndClock) {
  backends::posix::PosixSystem system;
  std::span<const std::uint8_t> bytes;
  ASSERT_TRUE(system.find_resource("MOD1", "MODS", bytes));
  EXPECT_EQ(bytes.data(), resources::embedded_module().data());
  EXPECT_EQ(bytes.size(), resources::embedded_module().size());
  EXPECT_FALSE(system.find_resource("MOD1", "MainIcon", bytes));
  EXPECT_FALSE(system.find_resource("RCDATA", "MODS", bytes));

  const auto now = std::chrono::duration_cast<std::chrono::microseconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
  const auto told = static_cast<long long>(system.time_of_day());
  EXPECT_LT(std::llabs(told - now), 5'000'000) << "microseconds of the real clock";
}

}  // namespace
