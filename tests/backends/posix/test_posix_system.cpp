// The POSIX system services: the module's file, temporary files, the resource and the clock.
#include <fcntl.h>
#include <signal.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "backends/headless/headless.h"
#include "backends/posix/posix_system.h"
#include "backends/posix/standard_descriptors.h"
#include "platform/resources.h"
#include "shell/show.h"
#include "tests/backends/posix/test_environment.h"

namespace {

namespace fs = std::filesystem;
using backends::testing::contents;
using backends::testing::ScopedEnvironment;
using backends::testing::TempDir;

// Uses lstat, so a symbolic link reports its own mode and not its target's. The mask keeps the
// permission, set-id and sticky bits and drops the file type, so results compare directly with
// values such as 0600.
unsigned mode_of(const std::string& path) {
  struct stat status {};
  EXPECT_EQ(lstat(path.c_str(), &status), 0) << path;
  return status.st_mode & 07777;
}

// ---------------------------------------------------------------- POSIX system services

// The folder a show's module file is made in, and the place that folder was made in.
std::string folder_of(const std::string& path) { return fs::path(path).parent_path().string(); }
std::string place_of(const std::string& path) { return folder_of(folder_of(path)); }

TEST(PosixSystem, ModuleFileLivesInAPrivateFolderOfItsOwn) {
  TempDir root;
  const std::string runtime = root / "runtime";
  const std::string shared = root / "shared";
  const std::string cache = root / "cache";
  const std::string home = root / "home";
  const std::string temporary = root / "temporary";
  const std::string file = root / "file";  // no folder can be made under a file, even by root
  for (const auto& dir : {runtime, shared, cache, home, temporary})
    ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
  chmod(shared.c_str(), 0777);  // as /tmp is
  { std::ofstream(file) << "not a folder"; }

  struct Case {
    const char* what;
    std::optional<std::string> runtime_dir;
    std::optional<std::string> cache_home;
    std::string home;
    std::string expected_place;
  };
  const Case cases[] = {
      {"runtime directory", runtime, cache, home, runtime},
      {"shared runtime directory is refused", shared, cache, home, cache + "/intro"},
      {"relative runtime directory is refused", std::string("runtime"), cache, home,
       cache + "/intro"},
      {"cache home", std::nullopt, cache, home, cache + "/intro"},
      {"home cache, made on demand", std::nullopt, std::nullopt, home, home + "/.cache/intro"},
      {"no usable runtime directory nor home: the temporary folder", file + "/run",
       std::nullopt, file + "/home", temporary},
      {"an unusable cache home", std::nullopt, file + "/cache", home, temporary},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScopedEnvironment env;
    env.set("HOME", c.home);
    env.set("TMPDIR", temporary);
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
    std::string dir;
    {
      backends::posix::PosixSystem system;
      const std::string path = system.module_file_path();
      EXPECT_EQ(place_of(path), c.expected_place);
      EXPECT_EQ(fs::path(path).filename(), "aa.mod");
      EXPECT_EQ(system.module_file_path(), path) << "the same file all through a show";
      dir = folder_of(path);
      EXPECT_TRUE(backends::posix::is_private_directory(dir));
      EXPECT_EQ(mode_of(dir) & 077, 0u);
    }
    EXPECT_FALSE(fs::exists(dir)) << "the empty folder goes with its show";
  }
}

// Writes the tune's stand-in as the show does: under a new name, renamed into place.
void write_module(backends::posix::PosixSystem& system, const std::string& text) {
  std::string temporary;
  platform::File file{};
  ASSERT_TRUE(system.create_temporary_file(system.module_file_path(), temporary, file));
  EXPECT_EQ(system.write_file(file, text.data(), text.size()), text.size());
  system.close_file(file);
  ASSERT_TRUE(system.replace_file(temporary, system.module_file_path()));
}

// Two shows at once: the first ends, deleting its module file, before the second has read
// its own back; the second still has its tune. A module file left by a show that ended
// otherwise is cleared by a later show, never one still running.
TEST(PosixSystem, ShowsNeverShareOrDeleteEachOthersModuleFile) {
  TempDir runtime;
  ScopedEnvironment env;
  env.set("XDG_RUNTIME_DIR", runtime.path());
  auto second = std::make_unique<backends::posix::PosixSystem>();
  std::string left;
  {
    backends::posix::PosixSystem first;
    write_module(first, "first");
    write_module(*second, "second");
    EXPECT_NE(first.module_file_path(), second->module_file_path());
    EXPECT_TRUE(first.delete_file(first.module_file_path()));
    {
      backends::posix::PosixSystem left_behind;  // ended by Escape: its file stays
      write_module(left_behind, "left");
      left = left_behind.module_file_path();
    }
    ASSERT_TRUE(fs::exists(left));
  }
  platform::File file{};
  ASSERT_TRUE(second->open_file(second->module_file_path(), file)) << "deleted by another show";
  char bytes[8] = {};
  EXPECT_EQ(second->read_file(file, bytes, sizeof bytes), 6u);
  EXPECT_EQ(std::string(bytes, 6), "second");
  second->close_file(file);

  backends::posix::PosixSystem third;
  write_module(third, "third");
  EXPECT_FALSE(fs::exists(folder_of(left))) << "the leftover is cleared";
  EXPECT_TRUE(fs::exists(second->module_file_path())) << "a running show's is not";
  second.reset();
  EXPECT_EQ(std::distance(fs::directory_iterator(runtime.path()), fs::directory_iterator()), 2);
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
  // The temporary file has to share the target's directory: a rename is atomic only within one
  // file system.
  EXPECT_EQ(fs::path(first).parent_path(), fs::path(path).parent_path());
  ASSERT_TRUE(system.create_temporary_file(path, second, file));
  EXPECT_NE(first, second) << "an earlier temporary file is never reused";
  EXPECT_EQ(system.write_file(file, "second", 6), 6u);
  system.close_file(file);

  ASSERT_TRUE(system.replace_file(first, path));
  // The target already exists here, so this checks that the rename overwrites it and does not
  // fail.
  ASSERT_TRUE(system.replace_file(second, path)) << "a second start replaces the first's file";
  EXPECT_EQ(contents(path), "second");
  EXPECT_FALSE(fs::exists(first));
  // The first rename moved this source away, so the call must fail; the read below then shows that
  // the failure left the target's contents alone.
  EXPECT_FALSE(system.replace_file(first, path)) << "gone";

  ASSERT_TRUE(system.open_file(path, file));
  char bytes[16] = {};
  // From offset 2 of the six bytes "second" four are left, so a request for sixteen returns 4 and
  // "cond", and the next read returns 0 at the end of the file.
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
  // The sticky bit stops others from deleting files they don't own but still lets them create
  // some, so such a directory must be refused as well.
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
  const std::string folder = folder_of(path);
  ASSERT_EQ(place_of(path), cache + "/intro");
  ASSERT_EQ(rename(folder.c_str(), (cache + "/checked").c_str()), 0);
  ASSERT_EQ(symlink(elsewhere.c_str(), folder.c_str()), 0);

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
    backends::posix::PosixSystem system;
    const std::string path = system.module_file_path();
    c.place(path, victim);

    backends::headless::Headless headless;
    platform::Platform host = headless.platform();
    platform::Platform on_disk{host.windowing, host.screen, host.sound, system};
    shell::Show show(on_disk);
    ASSERT_TRUE(show.start());
    EXPECT_EQ(contents(victim), "keep me");
    EXPECT_EQ(mode_of(victim), 0644u);
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path)));
    EXPECT_EQ(fs::hard_link_count(path), 1u);
    EXPECT_EQ(mode_of(path), 0600u);
    EXPECT_EQ(contents(path), tune_text);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder_of(path)), fs::directory_iterator()), 1)
        << "no temporary file is left";
  }
}

// Every path under the folder, from it, one a line.
std::string files_under(const std::string& folder) {
  std::string listing;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    listing += entry.path().string().substr(folder.size()) + "\n";
  return listing;
}

// The folder at which the file system that holds path is mounted: the highest one above
// it on the same device.
std::string mount_point_of(const std::string& path) {
  fs::path at = fs::canonical(path);
  struct stat here {};
  stat(at.c_str(), &here);
  while (at.has_parent_path() && at != at.root_path()) {
    struct stat above {};
    if (stat(at.parent_path().c_str(), &above) != 0 || above.st_dev != here.st_dev) break;
    at = at.parent_path();
  }
  return at.string();
}

// Runs `run` in a child with a mount table of its own, where a small file system can be
// mounted inside the folder `inside` without touching the machine's: as root, or as this
// user's root in a user namespace of its own. What the child said ("" when all was as expected), or nothing when
// this machine allows neither.
std::optional<std::string> with_own_mounts(const std::string& inside, std::string (*run)()) {
  int pipe_ends[2];
  if (pipe(pipe_ends) != 0) return "no pipe";
  const pid_t child = fork();
  if (child == 0) {
    close(pipe_ends[0]);
    std::string said = "\x01";  // cannot be made here
    const uid_t uid = geteuid();
    const gid_t gid = getegid();
    auto write_to = [](const char* path, const std::string& text) {
      std::ofstream out(path);
      return static_cast<bool>(out << text << std::flush);
    };
    bool own = unshare(CLONE_NEWNS) == 0;
    if (!own && unshare(CLONE_NEWUSER | CLONE_NEWNS) == 0) {
      own = write_to("/proc/self/setgroups", "deny") &&
            write_to("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") &&
            write_to("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
    }
    // Nothing mounted in the child may reach the machine's table: its mounts are made
    // private, from the root down or, in a chroot (whose root is no mount point), from the
    // mount that holds the folder.
    if (own && (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 ||
                mount(nullptr, mount_point_of(inside).c_str(), nullptr, MS_REC | MS_PRIVATE,
                      nullptr) == 0))
      said = run();
    const ssize_t written = write(pipe_ends[1], said.data(), said.size());
    _exit(written == static_cast<ssize_t>(said.size()) ? 0 : 1);
  }
  close(pipe_ends[1]);
  std::string said;
  char buffer[512];
  for (ssize_t got; (got = read(pipe_ends[0], buffer, sizeof buffer)) > 0;)
    said.append(buffer, static_cast<std::size_t>(got));
  close(pipe_ends[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "the child ended with " + std::to_string(status);
  if (said == "\x01") return std::nullopt;
  return said;
}

// A runtime folder whose file system is full (mkdtemp and the file's creation still work
// there; writing the tune does not): the show's module file goes to the next place, and
// nothing of it is left in the full one.
TEST(PosixSystem, APlaceTheTuneCannotBeWrittenInIsPassedOverAndLeftAsItWas) {
  TempDir folders;
  static std::string root;  // the child's copy is what it reads
  root = folders.path();
  for (const char* name : {"runtime", "cache", "temporary"})
    ASSERT_EQ(mkdir((folders / name).c_str(), 0700), 0);
  const auto said = with_own_mounts(root, []() -> std::string {
    const std::string runtime = root + "/runtime";
    if (mount("tmpfs", runtime.c_str(), "tmpfs", 0, "size=16k,mode=700") != 0)
      return "cannot mount: " + std::string(std::strerror(errno));
    {
      std::ofstream filler(runtime + "/filler");
      const std::string block(4096, 'x');
      for (int i = 0; i < 16 && filler << block; ++i) {
      }
    }
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    setenv("XDG_CACHE_HOME", (root + "/cache").c_str(), 1);
    setenv("TMPDIR", (root + "/temporary").c_str(), 1);
    backends::posix::PosixSystem system;
    const std::string path = system.module_file_path();
    if (place_of(path) != root + "/cache/intro") return "the module file went to " + path;
    backends::headless::Headless headless;
    platform::Platform host = headless.platform();
    shell::Show show(platform::Platform{host.windowing, host.screen, host.sound, system});
    if (!show.start()) return "the show did not start";
    const auto tune = resources::embedded_module();
    if (contents(path) != std::string(tune.begin(), tune.end())) return "the tune is not whole";
    if (files_under(runtime) != "/filler\n")
      return "left in the full folder:\n" + files_under(runtime);
    return "";
  });
  if (!said) GTEST_SKIP() << "no mount table of its own can be made here";
  EXPECT_EQ(*said, "");
}

// A file size limit fails every place's write alike: the show ends with the last place
// tried and the system's reason, and nothing is left anywhere.
TEST(PosixSystem, WhereNoPlaceTakesTheTuneTheReasonIsSaid) {
  TempDir root;
  for (const char* name : {"runtime", "cache", "temporary"})
    ASSERT_EQ(mkdir((root / name).c_str(), 0700), 0);
  ScopedEnvironment env;
  env.set("XDG_RUNTIME_DIR", root / "runtime");
  env.set("XDG_CACHE_HOME", root / "cache");
  env.set("TMPDIR", root / "temporary");
  rlimit previous {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
  const rlimit small{8192, previous.rlim_max};
  struct sigaction ignore {}, previous_action {};
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(sigaction(SIGXFSZ, &ignore, &previous_action), 0);  // a failed write, not a kill
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  std::string error;
  {
    backends::posix::PosixSystem system;
    backends::headless::Headless headless;
    platform::Platform host = headless.platform();
    shell::Show show(platform::Platform{host.windowing, host.screen, host.sound, system});
    try {
      show.start();
    } catch (const std::exception& e) {
      error = e.what();
    }
  }
  setrlimit(RLIMIT_FSIZE, &previous);
  sigaction(SIGXFSZ, &previous_action, nullptr);
  const std::string start = "Cannot create file /tmp/intro-";
  const std::string end = "/aa.mod: " + std::string(std::strerror(EFBIG));
  ASSERT_EQ(error.size(), start.size() + 6 + end.size()) << error;
  EXPECT_EQ(error.substr(0, start.size()), start) << error;
  EXPECT_EQ(error.substr(start.size() + 6), end) << error;
  const std::string last = error.substr(std::strlen("Cannot create file "),
                                        std::strlen("/tmp/intro-XXXXXX"));
  EXPECT_FALSE(fs::exists(last)) << "the last place keeps nothing: " << last;
  for (const char* place : {"runtime", "cache/intro", "temporary"})
    EXPECT_EQ(files_under(root / place), "") << place;
}

// ------------------------------------------------------------- standard descriptors

// Closed at start, standard input, output or error is never the next socket (the display's
// connection, which would receive what is printed); reading or writing there still fails as
// on a closed descriptor. One that is open is left as it is.
TEST(StandardDescriptors, ClosedOnesAreNeverReusedAndStillFail) {
  const std::vector<std::vector<int>> closed = {{1}, {2}, {0}, {0, 1, 2}, {1, 2}};
  for (const auto& descriptors : closed) {
    SCOPED_TRACE(::testing::PrintToString(descriptors));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Only plain system calls here: the answer is the status, one bit a fault.
      int kept[3];
      for (int descriptor = 0; descriptor <= 2; ++descriptor)
        kept[descriptor] = fcntl(descriptor, F_GETFL);
      for (const int descriptor : descriptors) close(descriptor);
      backends::posix::hold_standard_descriptors();
      int faults = 0;
      const int socket_descriptor = socket(AF_UNIX, SOCK_STREAM, 0);
      if (socket_descriptor >= 0 && socket_descriptor <= 2) faults |= 1;
      char byte = 'x';
      for (int descriptor = 0; descriptor <= 2; ++descriptor) {
        if (std::find(descriptors.begin(), descriptors.end(), descriptor) == descriptors.end()) {
          if (fcntl(descriptor, F_GETFL) != kept[descriptor]) faults |= 4;
          continue;
        }
        const ssize_t moved =
            descriptor == 0 ? read(descriptor, &byte, 1) : write(descriptor, &byte, 1);
        if (moved != -1 || errno != EBADF) faults |= 2;
      }
      _exit(faults);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status) & 1, 0) << "a socket took a standard descriptor";
    EXPECT_EQ(WEXITSTATUS(status) & 2, 0) << "a standard descriptor does not fail as closed";
    EXPECT_EQ(WEXITSTATUS(status) & 4, 0) << "an open one was changed";
  }
}

TEST(PosixSystem, ResourceAndClock) {
  backends::posix::PosixSystem system;
  std::span<const std::uint8_t> bytes;
  ASSERT_TRUE(system.find_resource("MOD1", "MODS", bytes));
  // Equal addresses, not just equal bytes: the resource is handed out as a view of the embedded
  // module without a copy.
  EXPECT_EQ(bytes.data(), resources::embedded_module().data());
  EXPECT_EQ(bytes.size(), resources::embedded_module().size());
  // Both arguments must match: here the first is right and the second wrong, and in the next check
  // the other way round.
  EXPECT_FALSE(system.find_resource("MOD1", "MainIcon", bytes));
  EXPECT_FALSE(system.find_resource("RCDATA", "MODS", bytes));

  const auto now = std::chrono::duration_cast<std::chrono::microseconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
  const auto told = static_cast<long long>(system.time_of_day());
  // The tolerance is five seconds in microseconds, enough for a slow machine between the two
  // readings yet too small for a wrong unit or starting point to pass.
  EXPECT_LT(std::llabs(told - now), 5'000'000) << "microseconds of the real clock";
}

}  // namespace
