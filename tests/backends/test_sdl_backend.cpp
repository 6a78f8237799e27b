// The SDL2 backend with SDL's dummy and disk drivers, and the POSIX system services.
#ifdef INTRO_HAVE_SDL

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "backends/emulated/emulated_files.h"
#include "backends/headless/headless.h"
#include "backends/pacing/frame_stats.h"
#include "backends/posix/posix_system.h"
#include "backends/sdl/sdl_platform.h"
#include "backends/sdl/sdl_presenter.h"
#include "backends/sdl/sdl_wave_output.h"
#include "platform/resources.h"
#include "shell/show.h"
#include "tests/backends/padded_frame.h"
#include "tests/music/test_access.h"
#include "tests/shell/test_access.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::WaveHeader;

// Sets environment variables for the scope of a test and puts the old values back.
class ScopedEnvironment {
 public:
  // Undoes the changes last to first. If a variable was a and was set to b and then c, the list
  // holds a, b; going backwards puts b back and then a, so the value from before the scope wins.
  ~ScopedEnvironment() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second) {
        setenv(it->first.c_str(), it->second->c_str(), 1);
      } else {
        // The variable did not exist before, which is not the same as being empty, so it is
        // removed again.
        unsetenv(it->first.c_str());
      }
    }
  }
  // The old value is saved before it is overwritten. The object has to be declared before whatever
  // reads the variables, so that it is also destroyed after it.
  void set(const char* name, const std::string& value) {
    save(name);
    setenv(name, value.c_str(), 1);
  }
  void unset(const char* name) {
    save(name);
    unsetenv(name);
  }

 private:
  // Copies the old value into a string, because the pointer from getenv may become invalid with
  // the next setenv of the same name.
  void save(const char* name) {
    const char* old = std::getenv(name);
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
  }
  // One entry for each change, in the order made; an empty optional marks a variable that was not
  // set.
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// A fresh directory of mode 0700, removed with everything in it.
class TempDir {
 public:
  // mkdtemp writes the unique letters over the XXXXXX in the string's own buffer and creates the
  // directory, so two tests running at once do not share one.
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "intro-sdl-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  // The owner's rights are given back first, because a directory without them could not be
  // emptied. Errors go into a code that is dropped, since a destructor must not throw.
  ~TempDir() {
    std::error_code ignored;
    fs::permissions(path_, fs::perms::owner_all, ignored);
    fs::remove_all(path_, ignored);
  }
  // Only joins the names; nothing is created at the resulting path.
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Uses lstat, so a symbolic link reports its own mode and not its target's. The mask keeps the
// permission, set-id and sticky bits and drops the file type.
unsigned mode_of(const std::string& path) {
  struct stat status {};
  EXPECT_EQ(lstat(path.c_str(), &status), 0) << path;
  return status.st_mode & 07777;
}

// Reads the file in binary to its end. A file that cannot be opened gives an empty string, not an
// error, so callers compare against text that is not empty.
std::string contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// ---------------------------------------------------------------- POSIX system services

TEST(PosixSystem, ModuleFileLivesInAPrivateDirectoryOfTheUser) {
  // Walks through the places the module file may go, in order of preference: the runtime
  // directory, then the intro folder in the cache home, then the one under the home directory's
  // .cache. A candidate that is shared or relative is passed over for the next one.
  TempDir root;
  const std::string runtime = root / "runtime";
  const std::string shared = root / "shared";
  const std::string cache = root / "cache";
  const std::string home = root / "home";
  for (const auto& dir : {runtime, shared, cache, home}) ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
  // Set with chmod because the mode given to mkdir is cut down by the process's umask.
  chmod(shared.c_str(), 0777);  // as /tmp is

  struct Case {
    const char* what;
    // An empty optional means the variable is unset for that case, not set to nothing.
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
    // HOME points into the temporary directory in all cases, so the fallback to .cache cannot
    // touch the real home of whoever runs the test.
    env.set("HOME", home);
    if (c.runtime_dir) {
      env.set("XDG_RUNTIME_DIR", *c.runtime_dir);
    } else {
      // Has to be removed and not just left alone: a desktop session usually sets it, and that
      // directory would then be preferred over the cache under test.
      env.unset("XDG_RUNTIME_DIR");
    }
    if (c.cache_home) {
      env.set("XDG_CACHE_HOME", *c.cache_home);
    } else {
      env.unset("XDG_CACHE_HOME");
    }
    // Made only after the environment is in place and anew for each case, so no path from an
    // earlier case can carry over.
    backends::posix::PosixSystem system;
    const std::string path = system.module_file_path();
    EXPECT_EQ(path, c.expected);
    const std::string dir = fs::path(path).parent_path().string();
    EXPECT_TRUE(backends::posix::is_private_directory(dir));
    // No bit for group or others may be set, including on the folders that were made on demand.
    EXPECT_EQ(mode_of(dir) & 077, 0u);
  }
}

TEST(PosixSystem, TemporaryFilesArePrivateNewAndRenamedIntoPlace) {
  TempDir dir;
  const std::string path = dir / "aa.mod";
  backends::posix::PosixSystem system;
  // With a umask of 0 nothing is masked out, so the mode 0600 checked below must come from the
  // creation itself. The umask belongs to the whole process and is put back right after the one
  // call that needs it.
  const mode_t old_umask = umask(0);  // the mode must not depend on the caller's umask

  platform::File file{};
  std::string first, second;
  ASSERT_TRUE(system.create_temporary_file(path, first, file));
  umask(old_umask);
  EXPECT_EQ(system.write_file(file, "first contents", 14), 14u);
  system.close_file(file);
  EXPECT_EQ(mode_of(first), 0600u);
  // The temporary file has to lie beside its final name, since a rename replaces a file in one
  // step only within one file system.
  EXPECT_EQ(fs::path(first).parent_path(), fs::path(path).parent_path());
  // The first temporary file still exists here, as it would after a start that was cut off, so the
  // second call has to find another name.
  ASSERT_TRUE(system.create_temporary_file(path, second, file));
  EXPECT_NE(first, second) << "an earlier temporary file is never reused";
  EXPECT_EQ(system.write_file(file, "second", 6), 6u);
  system.close_file(file);

  ASSERT_TRUE(system.replace_file(first, path));
  ASSERT_TRUE(system.replace_file(second, path)) << "a second start replaces the first's file";
  EXPECT_EQ(contents(path), "second");
  EXPECT_FALSE(fs::exists(first));
  // The first replace moved the file away, so there is nothing left under the temporary name and
  // the call must report failure.
  EXPECT_FALSE(system.replace_file(first, path)) << "gone";

  ASSERT_TRUE(system.open_file(path, file));
  char bytes[16] = {};
  // Skips two of the six bytes of the word second, which leaves the four bytes cond for a read
  // that asks for 16.
  ASSERT_TRUE(system.seek_file(file, 2));
  EXPECT_EQ(system.read_file(file, bytes, sizeof bytes), 4u) << "what is there, up to the end";
  EXPECT_EQ(std::string(bytes, 4), "cond");
  // At the end of the file a read returns 0, which is how a reader tells the end from a short
  // read.
  EXPECT_EQ(system.read_file(file, bytes, sizeof bytes), 0u);
  system.close_file(file);

  EXPECT_TRUE(system.delete_file(path));
  EXPECT_FALSE(fs::exists(path));
  EXPECT_FALSE(system.delete_file(path));
  EXPECT_FALSE(system.open_file(path, file));

  const std::string shared = dir / "shared";
  ASSERT_EQ(mkdir(shared.c_str(), 0700), 0);
  // World-writable with the sticky bit, like /tmp: the sticky bit alone must not make a shared
  // directory acceptable.
  chmod(shared.c_str(), 01777);
  EXPECT_FALSE(system.create_temporary_file(shared + "/aa.mod", first, file));
  EXPECT_TRUE(fs::is_empty(shared)) << "nothing is created in a directory others can write to";
}

// Where the cache folder is one others can write to, the "intro" folder in it can be swapped
// for a link once it was checked: the module file is still made, read and deleted in the
// folder that was checked, never through the link.
TEST(PosixSystem, TheModuleFolderIsOpenedOnceAndASwapAfterwardsIsNotFollowed) {
  // Uses two folders: the cache, where the system makes and checks its own intro folder, and
  // another that a link will lead to. The path string stays the same throughout while what it
  // names changes, so the system can only succeed by holding on to the folder it opened.
  TempDir root;
  const std::string cache = root / "cache";
  const std::string elsewhere = root / "elsewhere";
  ASSERT_EQ(mkdir(cache.c_str(), 0700), 0);
  ASSERT_EQ(mkdir(elsewhere.c_str(), 0700), 0);
  { std::ofstream(elsewhere + "/aa.mod") << "someone else's"; }
  ScopedEnvironment env;
  // Without a runtime directory the cache branch is taken, the one with an intro folder that can
  // be swapped.
  env.unset("XDG_RUNTIME_DIR");
  env.set("XDG_CACHE_HOME", cache);
  backends::posix::PosixSystem system;
  // This call makes and checks the folder, so the swap has to come after it.
  const std::string path = system.module_file_path();
  ASSERT_EQ(path, cache + "/intro/aa.mod");
  // The checked folder lives on under another name and a link takes its old one. From here on,
  // path followed by name leads into the other folder.
  ASSERT_EQ(rename((cache + "/intro").c_str(), (cache + "/checked").c_str()), 0);
  ASSERT_EQ(symlink(elsewhere.c_str(), (cache + "/intro").c_str()), 0);

  std::string temporary;
  platform::File file{};
  ASSERT_TRUE(system.create_temporary_file(path, temporary, file));
  EXPECT_EQ(system.write_file(file, "tune", 4), 4u);
  system.close_file(file);
  ASSERT_TRUE(system.replace_file(temporary, path));
  // Read under the folder's new name, which shows where the bytes really went.
  EXPECT_EQ(contents(cache + "/checked/aa.mod"), "tune");
  ASSERT_TRUE(system.open_file(path, file));
  char bytes[8] = {};
  EXPECT_EQ(system.read_file(file, bytes, sizeof bytes), 4u);
  EXPECT_EQ(std::string(bytes, 4), "tune");
  system.close_file(file);
  EXPECT_TRUE(system.delete_file(path));
  // An empty folder means both the temporary name and the final one are gone.
  EXPECT_TRUE(fs::is_empty(cache + "/checked"));
  EXPECT_EQ(contents(elsewhere + "/aa.mod"), "someone else's");
  // Exactly one entry, the file put there at the start: no temporary file was made on the other
  // side of the link either.
  EXPECT_EQ(std::distance(fs::directory_iterator(elsewhere), fs::directory_iterator()), 1);
}

// The show's start-up on the real file system: whatever stands at the module file's name
// is replaced, never followed, written through, opened or left to block the next start.
TEST(PosixSystem, TheModuleFileReplacesWhateverStandsAtItsName) {
  // The expected contents are the tune built into the program, compared at the end with the file
  // that the show wrote.
  const auto tune = resources::embedded_module();
  const std::string tune_text(tune.begin(), tune.end());
  struct Case {
    const char* what;
    // Puts an obstacle at path before the show starts. The victim is a file in another directory
    // that must come through unchanged, whatever the obstacle links to.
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
         // Both names now share one file, so writing into the existing file at path would change
         // the victim as well.
         ASSERT_EQ(link(victim.c_str(), path.c_str()), 0);
       }},
      {"a symbolic link", [](const std::string& path, const std::string& victim) {
         ASSERT_EQ(symlink(victim.c_str(), path.c_str()), 0);
       }},
      {"a FIFO", [](const std::string& path, const std::string&) {
         // Opening a FIFO waits for the other end by default, so a start that opened this name
         // would hang here.
         ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir runtime;
    TempDir elsewhere;
    const std::string victim = elsewhere / "notes.txt";
    { std::ofstream(victim) << "keep me"; }
    // Fixes the mode independently of the umask, so that a change made through a link would show
    // in the later check.
    chmod(victim.c_str(), 0644);
    ScopedEnvironment env;
    env.set("XDG_RUNTIME_DIR", runtime.path());
    const std::string path = runtime / "aa.mod";
    c.place(path, victim);

    backends::headless::Headless headless;
    backends::posix::PosixSystem system;
    platform::Platform host = headless.platform();
    // The window, picture and sound come from the headless platform and only the files are real,
    // so the show's start-up code runs unchanged against the disk.
    platform::Platform on_disk{host.windowing, host.display, host.text, host.wave, system};
    shell::Show show(on_disk);
    ASSERT_TRUE(show.start());
    EXPECT_EQ(contents(victim), "keep me");
    EXPECT_EQ(mode_of(victim), 0644u);
    // symlink_status does not follow links: a link to a regular file would fail here, although
    // plain status would accept it.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path)));
    // A count of 1 shows that the file no longer shares its data with the victim of the hard-link
    // case.
    EXPECT_EQ(fs::hard_link_count(path), 1u);
    EXPECT_EQ(mode_of(path), 0600u);
    EXPECT_EQ(contents(path), tune_text);
    // The directory holds the module file alone, so the temporary file was renamed and not copied.
    EXPECT_EQ(std::distance(fs::directory_iterator(runtime.path()), fs::directory_iterator()), 1)
        << "no temporary file is left";
  }
}

TEST(PosixSystem, ResourceAndClock) {
  backends::posix::PosixSystem system;
  std::span<const std::uint8_t> bytes;
  ASSERT_TRUE(system.find_resource("MOD1", "MODS", bytes));
  // The same address, not just equal bytes: the system hands out a view of the embedded data and
  // makes no copy.
  EXPECT_EQ(bytes.data(), resources::embedded_module().data());
  EXPECT_EQ(bytes.size(), resources::embedded_module().size());
  // Both words have to match. This call and the next get one of them wrong at a time.
  EXPECT_FALSE(system.find_resource("MOD1", "MainIcon", bytes));
  EXPECT_FALSE(system.find_resource("RCDATA", "MODS", bytes));

  const auto now = std::chrono::duration_cast<std::chrono::microseconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
  const auto told = static_cast<long long>(system.time_of_day());
  // The two readings are taken one after the other, so some difference is normal. Five seconds is
  // generous for a slow machine, yet a clock in milliseconds or seconds would miss it by far.
  EXPECT_LT(std::llabs(told - now), 5'000'000) << "microseconds of the real clock";
}

// ---------------------------------------------------------------- wave output

const platform::WaveFormat show_format = platform::show_wave_format();

// Collects notifications; can write each finished buffer again, as the show does.
struct Listener {
  // The thread is kept with each message because returns are expected on SDL's audio thread while
  // playing but on the caller's thread during a reset.
  struct Event {
    std::uint32_t message;
    std::uintptr_t user;
    std::thread::id thread;
  };
  // A finished buffer can be queued again from within its own notification, so write must accept a
  // header that is just being returned. The event is stored before the rewrite and the waiters are
  // notified after it.
  static void callback(platform::WaveOut device, std::uint32_t message, std::uintptr_t instance,
                       WaveHeader* header) {
    auto* self = reinterpret_cast<Listener*>(instance);
    bool again = false;
    {
      const std::lock_guard lock(self->mutex);
      // Open and close are recorded with user 0 when no header comes with them; the buffers are
      // numbered from 1, so the two cannot be confused.
      self->events.push_back({message, header ? header->user : 0, std::this_thread::get_id()});
      if (message == platform::wom_done && self->rewrites > 0) {
        --self->rewrites;
        again = true;
      }
    }
    if (again) {
      std::memset(header->data, static_cast<int>(header->user + 10), header->buffer_length);
      EXPECT_EQ(self->wave->write(device, *header), platform::ok);
    }
    self->changed.notify_all();
  }
  // Hands out a copy made under the lock, so a test can walk through it while the audio thread
  // goes on adding events.
  std::vector<Event> done() {
    const std::lock_guard lock(mutex);
    std::vector<Event> result;
    for (const Event& e : events)
      if (e.message == platform::wom_done) result.push_back(e);
    return result;
  }
  std::size_t count(std::uint32_t message) {
    const std::lock_guard lock(mutex);
    return static_cast<std::size_t>(std::count_if(
        events.begin(), events.end(), [&](const Event& e) { return e.message == message; }));
  }
  bool wait_for_done(std::size_t n) {
    std::unique_lock lock(mutex);
    // The predicate runs with the lock held and is checked before the first wait, so notifications
    // that arrived earlier are not missed.
    return changed.wait_for(lock, 3s, [&] {
      return std::count_if(events.begin(), events.end(), [](const Event& e) {
               return e.message == platform::wom_done;
             }) >= static_cast<std::ptrdiff_t>(n);
    });
  }
  std::uintptr_t instance() { return reinterpret_cast<std::uintptr_t>(this); }

  platform::WaveOutput* wave = nullptr;
  int rewrites = 0;
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<Event> events;
};

struct Buffers {
  // Sizes both vectors before any pointer is taken. For a count of 8, buffer 0 is filled with 1s
  // and has user 1, up to buffer 7 with 8s and user 8.
  Buffers(std::size_t count, std::uint32_t length) : data(count), headers(count) {
    for (std::size_t n = 0; n < count; ++n) {
      data[n].assign(length, static_cast<std::uint8_t>(n + 1));
      headers[n].data = data[n].data();
      headers[n].buffer_length = length;
      headers[n].user = n + 1;
    }
  }
  void queue(platform::WaveOutput& wave, platform::WaveOut handle) {
    for (WaveHeader& header : headers) {
      ASSERT_EQ(wave.prepare_header(handle, header), platform::ok);
      ASSERT_EQ(wave.write(handle, header), platform::ok);
    }
  }
  std::vector<std::vector<std::uint8_t>> data;
  std::vector<WaveHeader> headers;
};

TEST(SdlWaveOutput, PlaysWrittenBuffersInOrderWithoutGapsAndReportsEachOnce) {
  TempDir dir;
  const std::string played = dir / "played.raw";
  ScopedEnvironment env;
  env.set("SDL_AUDIODRIVER", "disk");
  env.set("SDL_DISKAUDIOFILE", played);
  env.set("SDL_DISKAUDIODELAY", "1");

  constexpr std::uint32_t length = 300;  // not a multiple of SDL's own buffer
  {
    backends::sdl::SdlWaveOutput wave;
    ASSERT_EQ(wave.device_count(), 1u);
    Listener listener;
    listener.wave = &wave;
    // Eight buffers and eight rewrites make sixteen returns, after which the queue runs dry and
    // the device goes back to silence.
    listener.rewrites = 8;  // each buffer comes back once more with new contents
    platform::WaveOut handle{};
    ASSERT_EQ(wave.open(0, show_format, &Listener::callback, listener.instance(), handle),
              platform::ok);
    Buffers buffers(8, length);
    buffers.queue(wave, handle);
    ASSERT_TRUE(listener.wait_for_done(16));
    std::this_thread::sleep_for(50ms);  // nothing more may come

    const auto done = listener.done();
    ASSERT_EQ(done.size(), 16u);
    for (std::size_t i = 0; i < done.size(); ++i) {
      EXPECT_EQ(done[i].user, i % 8 + 1) << i;
      EXPECT_NE(done[i].thread, std::this_thread::get_id()) << "reported on SDL's audio thread";
    }
    // The mask leaves out other flags, such as the one for a prepared header, and asks for two
    // things at once: done is set and the queue flag is cleared.
    for (const WaveHeader& header : buffers.headers)
      EXPECT_EQ(header.flags & (platform::whdr_done | platform::whdr_inqueue), platform::whdr_done);
    EXPECT_EQ(wave.close(handle), platform::ok);
    EXPECT_EQ(listener.count(platform::wom_open), 1u);
    // Checked straight after close without a wait, so the close notification must have been
    // delivered by the time close returns.
    EXPECT_EQ(listener.count(platform::wom_close), 1u);
  }

  // Silence before the first buffer and after the last, and every written byte in order.
  const std::string stream = contents(played);
  const auto start = stream.find_first_not_of('\x80');
  ASSERT_NE(start, std::string::npos);
  std::string expected;
  for (int round = 0; round < 2; ++round)
    for (int n = 1; n <= 8; ++n) expected.append(length, static_cast<char>(n + 10 * round));
  ASSERT_GE(stream.size(), start + expected.size());
  EXPECT_EQ(stream.substr(start, expected.size()), expected);
  // Searching behind the expected bytes finds a buffer that was played a second time or a tail
  // repeated at the end.
  EXPECT_EQ(stream.find_first_not_of('\x80', start + expected.size()), std::string::npos);
}

TEST(SdlWaveOutput, ResetReturnsEveryQueuedHeaderAndNothingComesLater) {
  ScopedEnvironment env;
  env.set("SDL_AUDIODRIVER", "dummy");
  backends::sdl::SdlWaveOutput wave;
  ASSERT_EQ(wave.device_count(), 1u);
  Listener listener;
  listener.wave = &wave;
  platform::WaveOut handle{};
  ASSERT_EQ(wave.open(0, show_format, &Listener::callback, listener.instance(), handle),
            platform::ok);
  // Eight seconds of sound in all, while the test resets after about 30 ms; returns seen after
  // that can only come from the reset.
  Buffers buffers(8, 22050);  // a second each: none finishes before the reset
  buffers.queue(wave, handle);
  std::this_thread::sleep_for(30ms);  // the first one is playing

  ASSERT_EQ(wave.reset(handle), platform::ok);
  auto done = listener.done();
  ASSERT_EQ(done.size(), 8u);
  for (std::size_t i = 0; i < done.size(); ++i) {
    EXPECT_EQ(done[i].user, i + 1);
    EXPECT_EQ(done[i].thread, std::this_thread::get_id());
  }
  for (const WaveHeader& header : buffers.headers)
    EXPECT_EQ(header.flags & (platform::whdr_done | platform::whdr_inqueue), platform::whdr_done);
  // Gives the audio thread time to report a buffer again, should it still hold one that the reset
  // has already returned.
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(listener.done().size(), 8u);

  // Written again after a reset, a buffer plays again.
  Buffers short_one(1, 64);
  // 64 bytes last about 3 ms, so this buffer finishes by playing out and not through a reset.
  short_one.queue(wave, handle);
  ASSERT_TRUE(listener.wait_for_done(9));

  EXPECT_EQ(wave.close(handle), platform::ok);
  EXPECT_NE(wave.close(handle), platform::ok) << "a second close touches nothing";
  // The handle is no longer valid after the close, and the counts that follow show that the
  // refused calls sent no notifications.
  EXPECT_NE(wave.reset(handle), platform::ok);
  EXPECT_EQ(listener.count(platform::wom_close), 1u);
  EXPECT_EQ(listener.done().size(), 9u);
}

TEST(SdlWaveOutput, RefusesWhatItCannotPlayOrWouldCorruptItsQueue) {
  ScopedEnvironment env;
  env.set("SDL_AUDIODRIVER", "dummy");
  backends::sdl::SdlWaveOutput wave;
  struct Case {
    const char* what;
    std::uint32_t device;
    platform::WaveFormat format;
    bool accepted;
  };
  auto with = [](auto change) {
    platform::WaveFormat format = show_format;
    change(format);
    return format;
  };
  const Case cases[] = {
      {"the show's format", 0, show_format, true},
      {"second device", 1, show_format, false},
      {"16 bits", 0, with([](auto& f) { f.bits_per_sample = 16; }), false},
      {"stereo", 0, with([](auto& f) { f.channels = 2; }), false},
      {"44100 Hz", 0, with([](auto& f) { f.samples_per_second = 44100; }), false},
      {"not PCM", 0, with([](auto& f) { f.format_tag = 3; }), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // query_format and open have to agree. The refused formats are tried with open here too, while
    // the accepted one is opened just after the loop.
    EXPECT_EQ(wave.query_format(c.device, c.format) == platform::ok, c.accepted);
    platform::WaveOut handle{};
    if (!c.accepted) {
      EXPECT_NE(wave.open(c.device, c.format, nullptr, 0, handle), platform::ok);
    }
  }

  Listener listener;
  platform::WaveOut handle{};
  ASSERT_EQ(wave.open(0, show_format, &Listener::callback, listener.instance(), handle),
            platform::ok);
  platform::WaveOut second{};
  EXPECT_NE(wave.open(0, show_format, nullptr, 0, second), platform::ok) << "already open";
  // One second long, so the buffer is surely still queued during the refused calls below.
  Buffers buffers(1, 22050);
  WaveHeader& header = buffers.headers[0];
  // The calls run in the order of a header's life: write before prepare fails, prepare and write
  // succeed, a second write or an unprepare while it is queued fails, and after the reset
  // unprepare succeeds.
  EXPECT_NE(wave.write(handle, header), platform::ok) << "not prepared";
  ASSERT_EQ(wave.prepare_header(handle, header), platform::ok);
  ASSERT_EQ(wave.write(handle, header), platform::ok);
  EXPECT_NE(wave.write(handle, header), platform::ok) << "already queued";
  EXPECT_NE(wave.unprepare_header(handle, header), platform::ok) << "still playing";
  EXPECT_NE(wave.write(static_cast<platform::WaveOut>(12345), header), platform::ok);
  ASSERT_EQ(wave.reset(handle), platform::ok);
  EXPECT_EQ(listener.done().size(), 1u) << "queued once, returned once";
  EXPECT_EQ(wave.unprepare_header(handle, header), platform::ok);
  EXPECT_EQ(wave.close(handle), platform::ok);
}

TEST(SdlWaveOutput, NoAudioDriverMeansNoDevice) {
  ScopedEnvironment env;
  env.set("SDL_AUDIODRIVER", "no-such-driver");
  backends::sdl::SdlWaveOutput wave;
  EXPECT_EQ(wave.device_count(), 0u);
  platform::WaveOut handle{};
  EXPECT_NE(wave.query_format(0, show_format), platform::ok);
  EXPECT_NE(wave.open(0, show_format, nullptr, 0, handle), platform::ok);
}

TEST(SdlWaveOutput, CountsBuffersThatComeBackAfterTheDeviceRanDry) {
  using Kind = backends::sdl::SdlWaveOutput::Kind;
  for (const Kind kind : {Kind::sound, Kind::silent}) {
    SCOPED_TRACE(kind == Kind::sound ? "SDL's dummy device" : "the silent device");
    // Made anew in each round and declared before the output, so the driver's name is in place
    // when the output is built.
    ScopedEnvironment env;
    env.set("SDL_AUDIODRIVER", "dummy");
    backends::sdl::SdlWaveOutput wave(kind);
    Listener listener;
    listener.wave = &wave;
    platform::WaveOut handle{};
    ASSERT_EQ(wave.open(0, show_format, &Listener::callback, listener.instance(), handle),
              platform::ok);
    Buffers buffers(4, 256);
    auto write = [&](std::size_t n) {
      ASSERT_EQ(wave.prepare_header(handle, buffers.headers[n]), platform::ok);
      ASSERT_EQ(wave.write(handle, buffers.headers[n]), platform::ok);
    };
    // The open device plays for 60 ms with nothing written to it, which must not count as an
    // underrun.
    std::this_thread::sleep_for(60ms);
    write(0);
    EXPECT_EQ(wave.underruns(), 0u) << "the silence before the first buffer is no underrun";
    ASSERT_TRUE(listener.wait_for_done(1));
    std::this_thread::sleep_for(60ms);  // the device plays silence now
    // Buffer 0 lasted about 11.6 ms and the pause 60 ms, so the device has run out of data in
    // between. This write makes the count 1; the next finds buffer 1 still queued.
    write(1);
    write(2);
    EXPECT_EQ(wave.underruns(), 1u) << "one buffer came back late; the next was in time";
    ASSERT_TRUE(listener.wait_for_done(3));
    std::this_thread::sleep_for(60ms);
    // The queue was dry again for 60 ms, which would make the next write a second underrun if the
    // reset did not clear that state.
    ASSERT_EQ(wave.reset(handle), platform::ok);
    write(3);
    EXPECT_EQ(wave.underruns(), 1u) << "after a reset the device starts afresh";
    ASSERT_EQ(wave.reset(handle), platform::ok);
    EXPECT_EQ(wave.close(handle), platform::ok);
  }
}

TEST(SdlWaveOutput, SilentDeviceOpensNoSoundAndPlaysAtItsOwnRealTimePace) {
  ScopedEnvironment env;
  env.set("SDL_AUDIODRIVER", "no-such-driver");  // a real device could not open
  // The silent kind never asks SDL for a device, so the unusable driver name does no harm and the
  // audio subsystem stays uninitialised.
  backends::sdl::SdlWaveOutput wave(backends::sdl::SdlWaveOutput::Kind::silent);
  EXPECT_EQ(wave.device_count(), 1u);
  EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
  Listener listener;
  listener.wave = &wave;
  listener.rewrites = 1000;
  platform::WaveOut handle{};
  ASSERT_EQ(wave.open(0, show_format, &Listener::callback, listener.instance(), handle),
            platform::ok);
  const auto start = std::chrono::steady_clock::now();
  Buffers buffers(8, 1024);
  buffers.queue(wave, handle);
  // Twelve returns need more than the eight buffers first queued, so at least four come from
  // rewrites. At 46.4 ms each this takes a little over half a second.
  ASSERT_TRUE(listener.wait_for_done(12));
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // Rewrites are still left at this point, so the listener calls write again from within the
  // reset's own notifications. The reset must still return the eight queued headers and not keep
  // chasing the new ones.
  ASSERT_EQ(wave.reset(handle), platform::ok);
  const auto done = listener.done();
  // Reset returned the queue; what played before it kept to 22050 samples a second.
  const std::size_t played = done.size() - 8;
  EXPECT_LE(static_cast<double>(played), seconds * 22050 / 1024 + 1) << "never runs ahead";
  for (std::size_t i = 0; i < done.size(); ++i) EXPECT_EQ(done[i].user, i % 8 + 1) << i;
  EXPECT_EQ(wave.close(handle), platform::ok);
  // Longer than one buffer of 46.4 ms, so a device still running after the close would have
  // reported something by now.
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(listener.done().size(), done.size()) << "nothing after the close";
  EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
}

// ---------------------------------------------------------------- presenter

TEST(SdlPresenterLayout, FourByThreeAreaAndWholeWideningFactors) {
  struct Case {
    int width, height;
    backends::widening::Area area;
    backends::sdl::Factors factors;
  };
  // The picture is the largest 4:3 area, centred, with lengths rounded down; the factors are the
  // area over 320 by 200, rounded up and at least 1. For 1920x1080 the width is 1080 * 4 / 3 =
  // 1440 and the left edge (1920 - 1440) / 2 = 240; 1440 / 320 = 4.5 gives 5 and 1080 / 200 = 5.4
  // gives 6.
  const Case cases[] = {
      {1920, 1080, {240, 0, 1440, 1080}, {5, 6}},
      {1280, 800, {107, 0, 1066, 800}, {4, 4}},
      {1024, 768, {0, 0, 1024, 768}, {4, 4}},
      {800, 1000, {0, 200, 800, 600}, {3, 3}},
      {320, 240, {0, 0, 320, 240}, {1, 2}},
      {100, 50, {17, 0, 66, 50}, {1, 1}},
      {0, 0, {0, 0, 0, 0}, {1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
    const auto area = backends::widening::four_by_three_area(c.width, c.height);
    EXPECT_EQ(area, c.area);
    // Zeros mean no texture limit. With a limit of 1024 the check below gets 1024 / 320 = 3.2,
    // rounded down to 3, and 1024 / 200 = 5.12, rounded down to 5.
    EXPECT_EQ(backends::widening::widening_factors(area, 0, 0), c.factors);
  }
  // Kept within the renderer's largest texture.
  EXPECT_EQ(backends::widening::widening_factors({0, 0, 1440, 1080}, 1024, 1024),
            (backends::sdl::Factors{3, 5}));
}

using Frame = backends::testing::PaddedFrame;

class SdlVideo : public testing::Test {
 protected:
  // The driver's name has to be set before SDL starts, because SDL chooses its video driver at
  // that moment. SDL counts these starts, so a presenter that starts and stops video inside a test
  // does not end it for the fixture.
  void SetUp() override {
    env_.set("SDL_VIDEODRIVER", "dummy");
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
  }
  void TearDown() override { SDL_QuitSubSystem(SDL_INIT_VIDEO); }
  // Destroyed with the fixture, after TearDown, so the old driver name comes back only once video
  // has been released.
  ScopedEnvironment env_;
};

// Reads a single output pixel. The alpha byte is forced to 0xFF, so the tests compare colours
// only.
std::uint32_t shown(SDL_Renderer* renderer, int x, int y) {
  std::uint32_t pixel = 0;
  const SDL_Rect one{x, y, 1, 1};
  EXPECT_EQ(SDL_RenderReadPixels(renderer, &one, SDL_PIXELFORMAT_ARGB8888, &pixel, 4), 0)
      << SDL_GetError();
  return pixel | 0xFF000000u;
}

TEST_F(SdlVideo, PresenterShowsSixteenAndEightBitFramesAtFourByThreeEitherWay) {
  using backends::sdl::Scaling;
  // The three ways of scaling must give the same pixels at the points checked.
  for (const Scaling scaling : {Scaling::cpu, Scaling::renderer, Scaling::automatic}) {
    SCOPED_TRACE(static_cast<int>(scaling));
    backends::sdl::SdlPresenter presenter({70, nullptr, true, scaling});
    ASSERT_TRUE(presenter.create_window("Desktop Window"));
    EXPECT_TRUE(presenter.fullscreen());
    EXPECT_NE(SDL_GetWindowFlags(presenter.window()) & SDL_WINDOW_HIDDEN, 0u)
        << "hidden until shown";
    presenter.show_window();
    EXPECT_EQ(SDL_GetWindowFlags(presenter.window()) & SDL_WINDOW_HIDDEN, 0u);

    // A wide output shows black bars beside the picture.
    SDL_SetWindowFullscreen(presenter.window(), 0);
    // An output of 1000x600 holds an 800x600 picture, leaving a bar of 100 pixels on either side:
    // columns 0 to 99 and 900 to 999.
    SDL_SetWindowSize(presenter.window(), 1000, 600);
    SDL_PumpEvents();

    Frame rgb(16);
    // In a 16-bit 5-6-5 pixel 0xF800 is full red and 0x001F full blue. The picture is red in
    // columns 0 to 159 and blue from 160 on.
    rgb.fill(0, 160, 0xF800);
    rgb.fill(160, 320, 0x001F);
    // Whatever the output held before is drawn over, bars and all.
    SDL_SetRenderDrawColor(presenter.renderer(), 255, 255, 255, 255);
    // White is neither the colour of the bars nor of the picture, so a place that present left
    // alone would show up in the checks.
    SDL_RenderClear(presenter.renderer());
    presenter.present(rgb.view());
    // SDL's software renderer draws on the CPU, where the taps always cost less.
    EXPECT_EQ(presenter.scaling(), scaling == Scaling::automatic ? Scaling::cpu : scaling);
    const backends::widening::Area area = presenter.area();
    EXPECT_EQ(area, (backends::widening::Area{100, 0, 800, 600}));
    SDL_Renderer* renderer = presenter.renderer();
    EXPECT_EQ(shown(renderer, 50, 300), 0xFF000000u);
    EXPECT_EQ(shown(renderer, 950, 300), 0xFF000000u);
    // Column 200 of the 800 wide picture is frame column 200 * 320 / 800 = 80, in the red half;
    // column 600 is frame column 240, in the blue half.
    EXPECT_EQ(shown(renderer, 100 + 200, 300), 0xFFFF0000u);
    EXPECT_EQ(shown(renderer, 100 + 600, 300), 0xFF0000FFu);
    EXPECT_EQ(shown(renderer, 100, 0), 0xFFFF0000u) << "the picture's corner";
    // The last picture pixel is 100 + 800 - 1 = 899 across and 599 down, so an area one pixel too
    // small fails here.
    EXPECT_EQ(shown(renderer, 899, 599), 0xFF0000FFu) << "the opposite corner";

    platform::PaletteEntries palette{};
    // Only entry 3 is green and the others are black, so green on the screen shows that the index
    // went through the palette passed with the frame.
    palette[3] = {0, 255, 0, 0};
    Frame indexed(8);
    indexed.fill(0, 320, 3);
    // Enough frames for an automatic choice to try both ways, were it to try them.
    for (int frame = 0; frame < 20; ++frame) presenter.present(indexed.view(&palette));
    EXPECT_EQ(shown(renderer, 500, 10), 0xFF00FF00u);
    EXPECT_EQ(shown(renderer, 50, 10), 0xFF000000u);

    // Frames after the window is gone are harmless.
    presenter.destroy_window();
    presenter.present(indexed.view(&palette));
    EXPECT_EQ(presenter.window(), nullptr);
  }
}

TEST_F(SdlVideo, WideningOnTheCpuLooksAsTheRenderersOwnAtLargeSizes) {
  using backends::sdl::Scaling;
  // Detail in every pixel: the seams between pixels are where the two could differ.
  Frame detail(16);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x)
      detail.put(x, y, static_cast<std::uint16_t>((x * 2654435761u + y * 40503u) >> 7));
  for (const auto& [width, height] : {std::pair{1920, 1080}, std::pair{2560, 1440}}) {
    SCOPED_TRACE(testing::Message() << width << "x" << height);
    // The first picture is the renderer's and the second the CPU's; the comparison below relies on
    // this order.
    std::vector<std::uint32_t> pictures[2];
    for (const Scaling scaling : {Scaling::renderer, Scaling::cpu}) {
      backends::sdl::SdlPresenter presenter({70, nullptr, false, scaling});
      ASSERT_TRUE(presenter.create_window("Desktop Window", false));
      SDL_SetWindowSize(presenter.window(), width, height);
      SDL_PumpEvents();
      presenter.present(detail.view());
      // Without this check, a presenter that fell back to the other way would have its picture
      // compared with itself.
      ASSERT_EQ(presenter.scaling(), scaling);
      auto& pixels = pictures[scaling == Scaling::cpu];
      pixels.assign(static_cast<std::size_t>(width) * height, 0);
      ASSERT_EQ(SDL_RenderReadPixels(presenter.renderer(), nullptr, SDL_PIXELFORMAT_ARGB8888,
                                     pixels.data(), width * 4), 0) << SDL_GetError();
    }
    // The same picture, bars and all: the two blend the seams with their own rounding.
    int worst = 0;
    for (std::size_t i = 0; i < pictures[0].size(); ++i) {
      // Compares red, green and blue one by one, because a difference taken on the whole pixel
      // would carry from one channel into the next.
      for (int shift : {0, 8, 16})
        worst = std::max(worst, std::abs(static_cast<int>((pictures[0][i] >> shift) & 0xFF) -
                                         static_cast<int>((pictures[1][i] >> shift) & 0xFF)));
    }
    // Up to 8 of 255 is put down to rounding. Neighbouring frame pixels have unrelated colours, so
    // a seam out of place would differ by far more somewhere.
    EXPECT_LE(worst, 8);
  }
}

TEST(SdlPresenterWidening, SamplesTheNearestWidenedPictureLinearly) {
  // The renderer's two steps worked out in floating point: pixel centres of the output on
  // the picture widened nearest `factor` times, blended between the two widened pixels
  // around them.
  auto reference = [](int source, int factor, int output, int x, const std::vector<double>& line) {
    const int widened = source * factor;
    double u = (x + 0.5) * widened / output - 0.5;
    // The outermost output pixels can fall outside the widened pixel centres: for 640 on 1000,
    // column 0 gives 0.32 - 0.5 = -0.18. They take the edge pixel unblended.
    u = std::clamp(u, 0.0, widened - 1.0);
    const int left = static_cast<int>(u);
    const int right = std::min(left + 1, widened - 1);
    const double weight = u - left;
    return line[left / factor] * (1 - weight) + line[right / factor] * weight;
  };
  struct Case {
    int source, factor, output;
  };
  // 1024x768's columns and rows, 1440x1080's, 1920x1440's, and a widening the largest
  // texture held back (it then grows linearly).
  const Case cases[] = {{320, 4, 1024}, {200, 4, 768}, {320, 5, 1440}, {200, 6, 1080},
                        {320, 6, 1920}, {200, 8, 1440}, {320, 2, 1000}, {200, 1, 200}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.source << " x" << c.factor << " to " << c.output);
    std::vector<double> line(static_cast<std::size_t>(c.source));
    // Neighbouring values differ by 97 or, where the remainder wraps, by 159, so a tap on the
    // wrong pixel cannot stay within the tolerance of 1.
    for (int i = 0; i < c.source; ++i) line[static_cast<std::size_t>(i)] = (i * 97 % 256);
    std::vector<backends::widening::Tap> taps;
    backends::widening::linear_taps(c.source, c.factor, c.output, taps);
    ASSERT_EQ(taps.size(), static_cast<std::size_t>(c.output));
    int blends = 0;
    for (int x = 0; x < c.output; ++x) {
      const backends::widening::Tap tap = taps[static_cast<std::size_t>(x)];
      ASSERT_GE(tap.first, 0);
      // A tap with a weight also reads the pixel after first, so that one has to exist too; a tap
      // on the last source pixel must have weight 0.
      ASSERT_LT(tap.first + (tap.weight > 0 ? 1 : 0), c.source);
      const double a = line[static_cast<std::size_t>(tap.first)];
      const double b = tap.weight > 0 ? line[static_cast<std::size_t>(tap.first) + 1] : a;
      // The weight is the second pixel's share in 256ths. A weight off by less than one step moves
      // the result by less than 159 / 256, which stays inside the tolerance.
      const double got = (a * (256 - tap.weight) + b * tap.weight) / 256;
      ASSERT_NEAR(got, reference(c.source, c.factor, c.output, x, line), 1.0) << x;
      blends += tap.weight > 0;
    }
    // Sharp where the picture was widened to the output or beyond: only the seams
    // between source pixels blend.
    if (c.source * c.factor >= c.output) {
      EXPECT_LE(blends, c.source + 1);
    }
  }

  // Through the widening: the columns and rows of a frame, two channels at once.
  Frame frame(16);
  frame.put(0, 0, 0xF800);
  frame.put(1, 0, 0x07E0);
  frame.put(0, 1, 0x001F);
  backends::widening::Widening widening;
  widening.fit(480, 300, {2, 2});  // 1.5 times: a blend every third column and row
  // The 16 extra words behind the picture keep their marker unless the widening writes past its
  // last row.
  std::vector<std::uint32_t> out(300 * 480 + 16, 0xDEADBEEFu);
  widening.widen(frame.view(), reinterpret_cast<std::uint8_t*>(out.data()), 480 * 4);
  EXPECT_EQ(out[0], 0xFFFF0000u);
  // Column 1 lies at 1.5 * 640 / 480 - 0.5 = 1.5, halfway between widened pixels 1 and 2, that is
  // between frame pixels 0 and 1. Half of 255 is cut down to 127, or 0x7F.
  EXPECT_EQ(out[1], 0xFF7F7F00u) << "red and green half and half";
  EXPECT_EQ(out[2], 0xFF00FF00u);
  // Index 480 is the first pixel of the second output row, where the same half-and-half blend
  // happens between frame rows 0 and 1.
  EXPECT_EQ(out[480], 0xFF7F007Fu) << "red and blue half and half, the rows";
  EXPECT_EQ(out[2 * 480], 0xFF0000FFu);
  EXPECT_EQ(out[300 * 480], 0xDEADBEEFu) << "nothing past the last row";
}

TEST(SdlPresenterWidening, EveryPixelIsTheTapsBlendOfTheFrameAtEverySize) {
  // Detail in every pixel of an 8-bit frame, and the same widening worked out the long way:
  // each output pixel from the four frame pixels its column and row taps name.
  platform::PaletteEntries palette{};
  // The casts wrap at 256. The three channels follow different formulas, so swapping two of them
  // changes the picture.
  for (int i = 0; i < 256; ++i)
    palette[static_cast<std::size_t>(i)] = {static_cast<std::uint8_t>(i * 7),
                                            static_cast<std::uint8_t>(255 - i),
                                            static_cast<std::uint8_t>(i * 13), 0};
  Frame frame(8);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) frame.put(x, y, static_cast<std::uint16_t>((x * 31 + y * 17) % 256));
  // Steps from row to row by the frame's pitch, because its rows carry padding behind the visible
  // pixels.
  auto colour = [&](int x, int y) {
    const platform::PaletteEntry& entry = palette[frame.pixels[y * frame.pitch + x]];
    return std::array<int, 3>{entry.red, entry.green, entry.blue};
  };
  // Rounds down after each blend: 255 and 0 at weight 128 give 127. The loss happens once across
  // and once down, so the expected value has to blend columns first and rows second to match to
  // the last bit.
  auto mix = [](std::array<int, 3> a, std::array<int, 3> b, int weight) {
    for (std::size_t c = 0; c < 3; ++c) a[c] = (a[c] * (256 - weight) + b[c] * weight) >> 8;
    return a;
  };
  struct Case {
    int width, height;
    backends::sdl::Factors factors;
  };
  // 1024x768, a window of 640x480 (exactly twice), 1440x1080, and one the largest texture
  // held back (it then grows linearly).
  const Case cases[] = {{1024, 768, {4, 4}}, {640, 480, {2, 3}}, {1440, 1080, {5, 6}},
                        {1000, 750, {2, 2}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
    std::vector<backends::widening::Tap> columns, rows;
    // The expected picture uses the same taps as the widening. Their positions are checked against
    // floating point in the test before, so a failure here points to the blending.
    backends::widening::linear_taps(320, c.factors.x, c.width, columns);
    backends::widening::linear_taps(200, c.factors.y, c.height, rows);
    backends::widening::Widening widening;
    widening.fit(c.width, c.height, c.factors);
    // Twelve bytes wider than the pixels need, so code that stepped by the width instead of the
    // pitch would slant the picture and fail.
    const int pitch = c.width * 4 + 12;
    std::vector<std::uint8_t> out(static_cast<std::size_t>(pitch) * c.height);
    widening.widen(frame.view(&palette), out.data(), pitch);
    int wrong = 0;
    // Stops after five wrong pixels, since one mistake could otherwise print a failure for nearly
    // the whole picture.
    for (int y = 0; y < c.height && wrong < 5; ++y) {
      const backends::widening::Tap row = rows[static_cast<std::size_t>(y)];
      for (int x = 0; x < c.width && wrong < 5; ++x) {
        const backends::widening::Tap column = columns[static_cast<std::size_t>(x)];
        auto across = [&](int source_row) {
          // With weight 0 the neighbour is not used, and at the last column it would lie outside
          // the frame, so the same pixel is taken twice.
          const int next = column.first + (column.weight > 0 ? 1 : 0);
          return mix(colour(column.first, source_row), colour(next, source_row), column.weight);
        };
        const auto expected =
            mix(across(row.first), across(row.first + (row.weight > 0 ? 1 : 0)), row.weight);
        std::uint32_t pixel = 0;
        // Copied byte by byte into an integer because the buffer holds plain bytes and must not be
        // read through a pointer to another type.
        std::memcpy(&pixel, &out[static_cast<std::size_t>(y) * pitch + x * 4], 4);
        const std::uint32_t want = 0xFF000000u | static_cast<std::uint32_t>(expected[0]) << 16 |
                                   static_cast<std::uint32_t>(expected[1]) << 8 |
                                   static_cast<std::uint32_t>(expected[2]);
        if (pixel != want) {
          ADD_FAILURE() << "at " << x << "," << y << std::hex << ": " << pixel << " for " << want;
          ++wrong;
        }
      }
    }
  }
}

// Time stands still but for what a test spends and the presenter sleeps.
struct FakeClock final : backends::pacing::PaceClock {
  backends::sdl::Clock::time_point now() override { return time; }
  // Jumps straight to the wanted time but never backwards: waiting for a tick that has already
  // passed leaves the clock as it is.
  void sleep_until(backends::sdl::Clock::time_point when) override { time = std::max(time, when); }
  backends::sdl::Clock::time_point time{};
};

double ms(backends::sdl::Clock::duration time) {
  return std::chrono::duration<double, std::milli>(time).count();
}

// A tick is 1000 / 70 = 14.29 ms. The fourth frame is ready at 48.57 ms for its tick at 42.86.
// After the 40 ms, frame 7 is ready at 111.43 and frame 8 at 116.43, each past the following
// frame's tick, so both are dropped; frame 9 is ready at 121.43, after its tick at 114.29 but
// before the next at 128.57.
TEST_F(SdlVideo, TimingReportCountsTheFramesAFakeClockMadeLateOrSkipped) {
  FakeClock clock;
  backends::sdl::SdlPresenter presenter({70, &clock, false});
  ASSERT_TRUE(presenter.create_window("Desktop Window", false));
  Frame frame(16);
  // Milliseconds the show takes before each frame after the first, against ticks of
  // 14.29 ms: the fourth frame comes 5.71 ms late and is shown at once; the 40 ms make the
  // seventh and eighth frames too late to be the newest (skipped), the ninth 7.14 ms late.
  for (const double drawing : {0.0, 5.0, 5.0, 20.0, 5.0, 5.0, 40.0, 5.0, 5.0, 5.0}) {
    clock.time += std::chrono::duration_cast<backends::sdl::Clock::duration>(
        std::chrono::duration<double, std::milli>(drawing));
    presenter.present(frame.view());
  }
  // Kept as a reference, so the checks after the window is destroyed see the counts change or stay
  // as they are.
  const backends::pacing::FrameStats& stats = presenter.stats();
  EXPECT_EQ(stats.frames_drawn(), 10u);
  EXPECT_EQ(stats.frames_shown(), 8u);
  EXPECT_EQ(stats.frames_skipped(), 2u);
  EXPECT_EQ(stats.late_frames(), 2u);
  // Frame 9 came at 121.43 ms for the tick at 114.29, which is 50 / 7 = 7.14 ms late.
  EXPECT_NEAR(ms(stats.worst_lateness()), 50.0 / 7, 1e-3);
  // The tenth frame belongs to tick 9, and nine ticks are 9 * 1000 / 70 = 128.57 ms. Skipped
  // frames still use up their ticks.
  EXPECT_NEAR(ms(stats.length()), 9000.0 / 70, 1e-3)
      << "from the first frame to the tick of the last";
  EXPECT_EQ(stats.drawing().count(), 9u) << "the first frame has no drawing time";
  // The nine times are seven of 5 ms, one of 20 and one of 40, so the median is 5.
  EXPECT_NEAR(ms(stats.drawing().median()), 5, 1e-3);
  EXPECT_NEAR(ms(stats.drawing().worst()), 40, 1e-3);
  EXPECT_EQ(ms(stats.showing().worst()), 0) << "the wait for the tick is not showing";

  presenter.destroy_window();
  // This frame still counts as drawn, which is why the report below says 11 drawn and 8 shown.
  presenter.present(frame.view());
  EXPECT_EQ(stats.frames_shown(), 8u) << "a frame without a window is not shown";

  std::ostringstream report;
  backends::pacing::write_report(report, {stats, 70, 3, "software, widened on the CPU"});
  // The length is 9 / 70 = 0.13 s of ticks against 11 / 70 = 0.16 s for the frames drawn. The 3
  // underruns are just the number passed in above, since this test has no sound.
  EXPECT_EQ(report.str(),
            "timing report\n"
            "  screen                software, widened on the CPU\n"
            "  frames drawn          11\n"
            "  frames shown          8\n"
            "  frames skipped        2\n"
            "  frames late (> 2 ms)  2, worst by 7.14 ms\n"
            "  show's length         0.13 s for 0.16 s of frames at 70 Hz\n"
            "  sound underruns       3\n"
            "  drawing a frame       median 5.00 ms, worst 40.00 ms\n"
            "  showing a frame       median 0.00 ms, worst 0.00 ms\n");
}

// ---------------------------------------------------------------- platform

struct Procedure final : platform::WindowProcedure {
  // Notes each message and answers create, destroy and key-down itself with 0. The rest goes to
  // the default procedure, which is where a close command turns into the window's destruction.
  std::intptr_t window_procedure(platform::WindowHandle window, std::uint32_t message,
                                 std::uintptr_t wparam, std::intptr_t lparam) override {
    messages.push_back(message);
    if (message == platform::wm_create || message == platform::wm_destroy ||
        message == platform::wm_keydown)
      return 0;
    return windowing->default_window_procedure(window, message, wparam, lparam);
  }
  // Has to be set before a message reaches the default procedure; the test does so before it
  // registers the class.
  platform::Windowing* windowing = nullptr;
  std::vector<std::uint32_t> messages;
};

// A key-down event as SDL delivers it.
SDL_Event key(SDL_Keycode sym, Uint16 mod = KMOD_NONE) {
  SDL_Event event{};
  event.type = SDL_KEYDOWN;
  event.key.state = SDL_PRESSED;
  event.key.keysym.sym = sym;
  event.key.keysym.mod = mod;
  return event;
}

TEST(SdlPlatform, WindowFollowsTheShowAndSdlEventsBecomeMessages) {
  ScopedEnvironment env;
  env.set("SDL_VIDEODRIVER", "dummy");
  env.set("SDL_AUDIODRIVER", "dummy");
  backends::sdl::SdlPlatform host;
  platform::Platform& p = host.platform();
  EXPECT_EQ(p.wave.device_count(), 1u);

  Procedure procedure;
  procedure.windowing = &p.windowing;
  platform::WindowClass window_class;
  window_class.procedure = &procedure;
  window_class.class_name = "class";
  ASSERT_TRUE(p.windowing.register_class(window_class));
  platform::WindowCreation creation;
  creation.class_name = "class";
  creation.title = "Desktop Window";
  creation.style = platform::ws_popup;
  creation.width = 320;
  creation.height = 200;
  const platform::WindowHandle window = p.windowing.create_window(creation);
  ASSERT_NE(window, platform::WindowHandle::none);
  // The SDL window exists as soon as the show's window is created but stays hidden until
  // show_window.
  SDL_Window* real = host.presenter().window();
  ASSERT_NE(real, nullptr);
  EXPECT_STREQ(SDL_GetWindowTitle(real), "Desktop Window");
  EXPECT_NE(SDL_GetWindowFlags(real) & SDL_WINDOW_HIDDEN, 0u);
  p.windowing.show_window(window, platform::sw_show);
  EXPECT_EQ(SDL_GetWindowFlags(real) & SDL_WINDOW_HIDDEN, 0u);
  p.windowing.show_cursor(false);
  EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);

  struct Case {
    const char* what;
    SDL_Event event;
    std::uint32_t message;
    std::uintptr_t wparam;
  };
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  // Letters arrive as the code of their capital, keys without a code of their own as 0xFF. Alt+F4
  // and SDL's quit event both become the close command and not a key press.
  const Case cases[] = {
      {"Escape", key(SDLK_ESCAPE), platform::wm_keydown, platform::vk_escape},
      {"a letter", key(SDLK_x), platform::wm_keydown, 'X'},
      {"the right arrow", key(SDLK_RIGHT), platform::wm_keydown, 0x27},
      {"a key without a code", key(SDLK_AUDIOPLAY), platform::wm_keydown, 0xFF},
      {"Alt+F4", key(SDLK_F4, KMOD_LALT), platform::wm_syscommand, platform::sc_close},
      {"window closed or interrupt", quit, platform::wm_syscommand, platform::sc_close},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // SDL_PushEvent wants a pointer it may write through, so the constant case is copied first.
    SDL_Event event = c.event;
    ASSERT_EQ(SDL_PushEvent(&event), 1);
    platform::Message message;
    ASSERT_TRUE(p.windowing.peek_message(message));
    EXPECT_EQ(message.window, window);
    EXPECT_EQ(message.id, c.message);
    EXPECT_EQ(message.wparam, c.wparam);
    // One event gives exactly one message; a leftover would also upset the next case.
    EXPECT_FALSE(p.windowing.peek_message(message));
  }

  // The close command reaches the default procedure, which destroys the window.
  SDL_Event event = quit;
  SDL_PushEvent(&event);
  platform::Message message;
  ASSERT_TRUE(p.windowing.peek_message(message));
  // Dispatching runs the procedure above, which passes the command on to the default procedure.
  // That destroys the window, so wm_destroy is the last message noted and the SDL window is gone.
  p.windowing.dispatch_message(message);
  EXPECT_EQ(procedure.messages.back(), platform::wm_destroy);
  EXPECT_EQ(host.presenter().window(), nullptr);
}

TEST(SdlPlatform, NeverSettlesUnaskedOnAVideoDriverThatShowsNothing) {
  ScopedEnvironment env;
  // With no driver named and no display server to find, SDL is left to choose by itself, and it
  // could settle on a driver that draws nowhere.
  for (const char* name : {"SDL_VIDEODRIVER", "DISPLAY", "WAYLAND_DISPLAY"}) env.unset(name);
  try {
    backends::sdl::SdlLibrary library;
    // A machine with a console screen may still find a real driver.
    const std::string driver = SDL_GetCurrentVideoDriver();
    EXPECT_NE(driver, "offscreen");
    EXPECT_NE(driver, "dummy");
  } catch (const std::runtime_error& error) {
    // Failing is as good as finding a real driver, provided the message says that there is no
    // display.
    EXPECT_NE(std::string(error.what()).find("No display"), std::string::npos) << error.what();
  }
  EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u) << "nothing left running";
}

SDL_Event alt_enter() { return key(SDLK_RETURN, KMOD_LALT); }

// The show on the SDL platform, its seed and module file in memory.
struct SdlShow {
  // The seed is set after the show is built but before it starts, which is the caller's next step.
  explicit SdlShow(const backends::sdl::SdlOptions& options, std::uint64_t seed = 7)
      : host(options), files(resources::embedded_module()) {
    files.set_time_of_day(seed);
  }
  // The order of the members matters: the show is built from the host and the files, so both must
  // come before it, and it is destroyed before either of them.
  backends::sdl::SdlPlatform host;
  backends::emulated::EmulatedFiles files;
  shell::Show show{platform::Platform{host.windowing(), host.display(), host.display(),
                                      host.wave(), files}};
};

// Cuts silence only at the two ends and keeps 0x80 bytes in between. A stream of nothing but
// silence gives an empty string, handled first because there is no position to cut at.
std::string without_silence_around(const std::string& stream) {
  const auto first = stream.find_first_not_of('\x80');
  if (first == std::string::npos) return {};
  return stream.substr(first, stream.find_last_not_of('\x80') + 1 - first);
}

TEST(SdlPlatform, AltEnterSwitchesBothWaysWithoutDisturbingPicturesOrSound) {
  TempDir dir;
  const std::string played = dir / "played.raw";
  ScopedEnvironment env;
  env.set("SDL_VIDEODRIVER", "dummy");
  env.set("SDL_AUDIODRIVER", "disk");
  env.set("SDL_DISKAUDIOFILE", played);
  {
    backends::sdl::SdlOptions options;
    options.window = true;
    SdlShow run(options);
    ASSERT_TRUE(run.show.start());
    backends::sdl::SdlPresenter& presenter = run.host.presenter();
    SDL_Window* window = presenter.window();
    int width = 0, height = 0;
    SDL_GetWindowSize(window, &width, &height);
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 480);
    EXPECT_EQ(SDL_GetWindowFlags(window) & SDL_WINDOW_RESIZABLE, SDL_WINDOW_RESIZABLE);

    std::uint64_t passes = 0;
    // Starts in the window and switches at the end of each round, so the five rounds press
    // Alt+Enter five times and see two changes to the whole screen and back while checks are
    // running.
    for (const bool whole_screen : {false, true, false, true, false}) {
      SCOPED_TRACE(whole_screen ? "whole screen" : "window");
      EXPECT_EQ(presenter.fullscreen(), whole_screen);
      EXPECT_EQ((SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0, whole_screen);
      // The show asks for a hidden cursor once, at its start, so the presenter has to apply or
      // lift that wish with each switch.
      EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), whole_screen ? SDL_DISABLE : SDL_ENABLE)
          << "the show hid the cursor; a window keeps it";
      if (!whole_screen) {
        SDL_GetWindowSize(window, &width, &height);
        // The window must come back at its old size and not keep the size of the whole screen.
        EXPECT_EQ(width, 640);
        EXPECT_EQ(height, 480);
      }
      for (int frame = 0; frame < 15; ++frame, ++passes) ASSERT_TRUE(run.show.pass());
      EXPECT_EQ(presenter.stats().frames_drawn(), passes) << "one frame a pass, none lost";
      SDL_Event event = alt_enter();
      ASSERT_EQ(SDL_PushEvent(&event), 1);
      // The pass that handles the switch draws its frame as well, so a round makes 16 frames and
      // the whole loop 80.
      ASSERT_TRUE(run.show.pass());
      ++passes;
      EXPECT_EQ(presenter.stats().frames_drawn(), passes) << "the key is not the show's message";
      EXPECT_EQ(presenter.window(), window) << "the same window throughout";
      EXPECT_TRUE(run.host.wave().is_open()) << "the sound device stays open";
    }
    // The braces turn the scene number into an int, so that a failure prints a number and not a
    // character.
    EXPECT_EQ(int{run.show.scene_number()}, 1);
    EXPECT_EQ(run.host.wave().underruns(), 0u);
    // Ends the show and its sound before the scope closes, so the played file is complete when it
    // is read below.
    run.show.finish();
  }

  // The device played exactly what the show wrote, without a gap: the same bytes as the
  // virtual device of the headless backend, from the first sound to the stop.
  const std::string heard = without_silence_around(contents(played));
  ASSERT_GT(heard.size(), 8u * 1024) << "more than a ring of buffers was heard";
  backends::headless::Headless headless;
  shell::Show reference(headless.platform());
  ASSERT_TRUE(reference.start());
  // A reference to the growing record of the headless device; the loop below runs the show until
  // there is enough to compare.
  const auto& bytes = headless.wave().played();
  // Both begin with the ring's first round, which is silent.
  while (bytes.size() < heard.size() + 16 * 1024 && reference.pass()) {
  }
  const std::string expected = without_silence_around(std::string(bytes.begin(), bytes.end()));
  // Checked first because the real device stopped at an arbitrary moment. Only as much of the
  // expected stream as was heard can be compared.
  ASSERT_LE(heard.size(), expected.size());
  // Compared as a plain truth value, so that a failure does not print tens of thousands of sound
  // bytes.
  EXPECT_TRUE(heard == expected.substr(0, heard.size()));
}

// Closing the window or an interrupt right after a burst of key presses, and a closed
// terminal's hang-up, end the show at once as a close does: the module file is deleted.
TEST(SdlPlatform, ACloseAfterThreeHundredKeysAndAHangUpEndTheShow) {
  ScopedEnvironment env;
  env.set("SDL_VIDEODRIVER", "dummy");
  struct Case {
    const char* what;
    void (*close)();
  };
  // Both ways of ending the show are plain functions called after the keys are queued. A SIGHUP
  // ends the process by default, so the test itself would die if the show's platform had not taken
  // the signal over.
  const Case cases[] = {
      {"window closed or interrupt",
       [] {
         SDL_Event quit{};
         quit.type = SDL_QUIT;
         SDL_PushEvent(&quit);
       }},
      {"hang-up", [] { raise(SIGHUP); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    backends::sdl::SdlOptions options;
    options.window = true;
    options.mute = true;
    options.refresh_hz = 5000;
    SdlShow run(options);
    ASSERT_TRUE(run.show.start());
    ASSERT_TRUE(run.files.exists("aa.mod"));
    // Three hundred presses wait in SDL's queue ahead of the close. Taken one a pass, they would
    // hold the close back for 300 passes.
    for (int i = 0; i < 300; ++i) {
      SDL_Event event = key(SDLK_a);
      ASSERT_EQ(SDL_PushEvent(&event), 1);
    }
    c.close();
    int passes = 0;
    while (passes < 500 && run.show.pass()) ++passes;
    // The loop gives up at 500 passes, so a lost close fails here and does not run the whole show.
    EXPECT_LT(passes, 5) << "the close was lost or waited behind the keys";
    EXPECT_EQ(run.show.finish(), 0);
    EXPECT_FALSE(run.files.exists("aa.mod"));
  }
}

// A frame's pixels and palette, with the row padding left out.
std::uint64_t digest(const backends::emulated::FrameView& frame) {
  // Xors each byte in and then multiplies, as the FNV-1a hash does, so the result depends on the
  // order of the bytes and not just on which ones occur.
  std::uint64_t hash = 14695981039346656037ull;
  auto add = [&](const std::uint8_t* bytes, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) hash = (hash ^ bytes[i]) * 1099511628211ull;
  };
  // Bytes that are visible in one row: 320 pixels take 320 bytes at 8 bits and 640 at 16. The rows
  // are then stepped by pitch, which skips the padding.
  const std::size_t row = static_cast<std::size_t>(frame.width * frame.bits_per_pixel / 8);
  for (int y = 0; y < frame.height; ++y) add(frame.pixels + y * frame.pitch, row);
  // The palette is hashed whole, so a fade that changes only colours and no pixel still changes
  // the digest. Frames without a palette skip this.
  if (frame.palette != nullptr)
    add(reinterpret_cast<const std::uint8_t*>(frame.palette->data()), sizeof *frame.palette);
  return hash;
}

TEST(SdlPlatform, MuteRunsTheWholeShowWithoutASoundDeviceAndTheSameFrames) {
  TempDir dir;
  const std::string never = dir / "never.raw";
  ScopedEnvironment env;
  env.set("SDL_VIDEODRIVER", "dummy");
  env.set("SDL_AUDIODRIVER", "disk");
  // If a sound device were opened in spite of mute, the disk driver would create this file, which
  // makes its absence a usable check.
  env.set("SDL_DISKAUDIOFILE", never);
  constexpr std::uint64_t seed = 1234;

  backends::headless::Options reference_options;
  // The clock is the show's seed, so both runs need the same one to draw the same pictures.
  reference_options.time_of_day = seed;
  backends::headless::Headless headless(reference_options);
  std::vector<std::uint64_t> expected;
  // Only digests are kept, as thousands of whole frames would take a great deal of memory.
  headless.on_frame([&](const backends::emulated::FrameView& frame, std::uint64_t) {
    expected.push_back(digest(frame));
  });
  {
    shell::Show reference(headless.platform());
    ASSERT_EQ(reference.run(), 0);
  }

  backends::sdl::SdlOptions options;
  options.window = true;
  options.mute = true;
  options.refresh_hz = 5000;  // the frames as fast as they come; the music keeps real time
  SdlShow run(options, seed);
  // Sits between the display and the presenter: it notes the digest of a frame and passes the same
  // frame on, so the presenter still works as it would without it.
  struct Tee final : backends::emulated::PresentSink {
    void present(const backends::emulated::FrameView& frame) override {
      digests.push_back(digest(frame));
      presenter->present(frame);
    }
    backends::sdl::SdlPresenter* presenter = nullptr;
    std::vector<std::uint64_t> digests;
  } tee;
  tee.presenter = &run.host.presenter();
  // Installed before the start, so that the first frame is noted too and the two lists line up
  // from their beginning.
  run.host.display().set_present_sink(&tee);
  ASSERT_TRUE(run.show.start());
  // A small window keeps SDL's share of the five thousand frames small.
  SDL_SetWindowSize(run.host.presenter().window(), 320, 240);
  while (run.show.pass()) {
  }

  EXPECT_EQ(run.show.finish(), 0);
  EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u) << "no sound system started";
  EXPECT_FALSE(fs::exists(never)) << "no sound device opened";
  EXPECT_EQ(int{run.show.scene_number()}, 4) << "the show ran to its end";
  const music::Updater& sequencer = shell::TestAccess::sequencer(run.show);
  // Counts rows from the start of the tune, 64 to a pattern: order position 1 and row 1 give 65. A
  // result over 64 means the music has got past its first pattern without a sound device to drive
  // it.
  EXPECT_GT(music::TestAccess::order_position(sequencer) * 64 + music::TestAccess::row(sequencer), 64u)
      << "the music advanced on its own clock";
  // A different number of frames stops the test here, before the digests are compared.
  ASSERT_EQ(tee.digests.size(), expected.size());
  EXPECT_TRUE(tee.digests == expected) << "the same frames as with sound";
}

}  // namespace

#endif  // INTRO_HAVE_SDL
