#include "backends/posix/posix_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/resources.h"

namespace backends::posix {

namespace {

// The folder of one show's own module file, as mkdtemp takes it.
constexpr const char* own_folder_pattern = "intro-XXXXXX";

// File handles carry the descriptor plus one, so that descriptor 0 is not "none".
platform::File handle_of(int descriptor) {
  return static_cast<platform::File>(static_cast<std::uintptr_t>(descriptor) + 1);
}

int descriptor_of(platform::File file) {
  const auto value = static_cast<std::uintptr_t>(file);
  if (value == 0 || value > static_cast<std::uintptr_t>(std::numeric_limits<int>::max()) + 1)
    return -1;
  return static_cast<int>(value - 1);
}

// An environment value that names an absolute path, or null.
const char* absolute_from_environment(const char* variable) {
  const char* value = std::getenv(variable);
  return value != nullptr && value[0] == '/' ? value : nullptr;
}

// HOME comes first, then the password entry of the effective user. The result is empty when
// neither gives an absolute path.
std::string home_directory() {
  if (const char* home = absolute_from_environment("HOME")) return home;
  if (const passwd* entry = getpwuid(geteuid()); entry != nullptr && entry->pw_dir != nullptr &&
                                                 entry->pw_dir[0] == '/')
    return entry->pw_dir;
  return {};
}

// "aa.mod" gives ".", "/aa.mod" gives "/" and "/run/x/aa.mod" gives "/run/x".
std::string directory_of(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string name_of(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Only write permission for group and others counts: mode 0755 passes, 0775 does not.
bool is_private(const struct stat& status) {
  return S_ISDIR(status.st_mode) && status.st_uid == geteuid() &&
         (status.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// A folder, not through a link in its last step.
int open_folder(int at, const char* path) {
  int descriptor = -1;
  do {
    descriptor = openat(at, path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  } while (descriptor < 0 && errno == EINTR);
  return descriptor;
}

}  // namespace

PosixSystem::~PosixSystem() {
  if (folder_ >= 0) close(folder_);
  // Only once it is empty: a module file left by another way of ending stays with it.
  if (own_folder_ >= 0) {
    rmdir(own_folder_path_.c_str());
    close(own_folder_);
  }
}

// Takes over the descriptor: it is either held or closed here. The check uses fstat on the open
// descriptor, not the path, so what was checked is what is held. On failure the folder held before
// stays in place.
bool PosixSystem::hold_folder(int descriptor, const std::string& path) {
  struct stat status {};
  if (descriptor < 0) return false;
  if (fstat(descriptor, &status) != 0 || !is_private(status)) {
    close(descriptor);
    return false;
  }
  if (folder_ >= 0) close(folder_);
  folder_ = descriptor;
  folder_path_ = path;
  return true;
}

int PosixSystem::folder_of(const std::string& path, std::string& name) {
  name = name_of(path);
  // A path ending in a slash has an empty name; that and the dot names would mean a directory, not
  // a file in it.
  if (name.empty() || name == "." || name == "..") return -1;
  const std::string folder = directory_of(path);
  // Folders are compared as text, so another spelling of the same folder is opened and checked
  // again. Holding a new one closes the old descriptor, so a returned descriptor should not be
  // kept across calls.
  if (folder_ >= 0 && folder == folder_path_) return folder_;
  return hold_folder(open_folder(AT_FDCWD, folder.c_str()), folder) ? folder_ : -1;
}

// With lstat a link is judged as itself and fails the directory test.
bool is_private_directory(const std::string& path) {
  struct stat status {};
  return lstat(path.c_str(), &status) == 0 && is_private(status);
}

bool PosixSystem::find_resource(const char* type, const char* name,
                                std::span<const std::uint8_t>& bytes) {
  if (type == nullptr || name == nullptr ||
      std::strcmp(type, platform::module_resource_type) != 0 ||
      std::strcmp(name, platform::module_resource_name) != 0)
    return false;
  bytes = resources::embedded_module();
  return true;
}

std::string PosixSystem::module_file_path() {
  if (!module_path_.empty()) return module_path_;
  // The usual folders first; where none of them can be written (a read-only or missing
  // home), a temporary one: the tune is inside the program, and needs only somewhere to go.
  std::vector<std::string> places;
  if (const char* runtime = absolute_from_environment("XDG_RUNTIME_DIR");
      runtime != nullptr && is_private_directory(runtime))
    places.emplace_back(runtime);
  if (const std::string cache = cache_folder(); !cache.empty()) places.push_back(cache);
  if (const char* temporary = absolute_from_environment("TMPDIR")) places.emplace_back(temporary);
  places.emplace_back("/tmp");
  std::string tried, reason;
  for (const std::string& place : places) {
    if (make_own_folder(place, tried, reason))
      return module_path_ = own_folder_path_ + "/" + platform::module_file_name;
  }
  // Nowhere: where it was tried last, and why that failed.
  throw std::runtime_error("Cannot create file " + tried + ": " + reason);
}

std::string PosixSystem::cache_folder() {
  std::string cache;
  if (const char* configured = absolute_from_environment("XDG_CACHE_HOME")) {
    cache = configured;
  } else if (const std::string home = home_directory(); !home.empty()) {
    cache = home + "/.cache";
  } else {
    return {};
  }
  // Existing directories are left as they are. The cache may be anywhere the user points it,
  // through links too; "intro" in it is made relative to it, and must be private.
  mkdir(cache.c_str(), 0700);
  int cache_folder = -1;
  do {
    cache_folder = open(cache.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  } while (cache_folder < 0 && errno == EINTR);
  if (cache_folder < 0) return {};
  mkdirat(cache_folder, "intro", 0700);
  struct stat status {};
  const bool usable = fstatat(cache_folder, "intro", &status, AT_SYMLINK_NOFOLLOW) == 0 &&
                      is_private(status);
  close(cache_folder);
  return usable ? cache + "/intro" : std::string();
}

bool PosixSystem::make_own_folder(const std::string& place, std::string& tried,
                                  std::string& reason) {
  sweep_leftovers(place);
  std::string path = place + "/" + own_folder_pattern;
  // with the pattern until mkdtemp names the folder
  tried = path + "/" + platform::module_file_name;
  if (mkdtemp(path.data()) == nullptr) {
    reason = std::strerror(errno);
    return false;
  }
  tried = path + "/" + platform::module_file_name;
  // The folder is held by its descriptor from here on, locked for as long as this show runs:
  // a later show's sweep passes it by. (A sweep that looks into it meanwhile holds the lock
  // only for a moment, and leaves a folder without the module file alone.)
  const int descriptor = open_folder(AT_FDCWD, path.c_str());
  const int lock = descriptor >= 0 ? fcntl(descriptor, F_DUPFD_CLOEXEC, 3) : -1;
  if (lock < 0 || flock(lock, LOCK_EX) != 0) {
    reason = std::strerror(errno);
    if (lock >= 0) close(lock);
    if (descriptor >= 0) close(descriptor);
    rmdir(path.c_str());
    return false;
  }
  if (!hold_folder(descriptor, path)) {
    reason = "not a private folder";
    close(lock);
    rmdir(path.c_str());
    return false;
  }
  own_folder_ = lock;
  own_folder_path_ = path;
  if (tune_fits(reason)) return true;
  // Full, over a quota or failing: the next place is tried, with nothing left here.
  close(folder_);
  folder_ = -1;
  folder_path_.clear();
  rmdir(own_folder_path_.c_str());
  close(own_folder_);
  own_folder_ = -1;
  own_folder_path_.clear();
  return false;
}

bool PosixSystem::tune_fits(std::string& reason) {
  // In the new folder, which only this show writes to: no name there is taken.
  constexpr const char* trial = "aa.mod.trial";
  const auto tune = resources::embedded_module();
  int descriptor = -1;
  do {
    descriptor = openat(folder_, trial, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  } while (descriptor < 0 && errno == EINTR);
  if (descriptor < 0) {
    reason = std::strerror(errno);
    return false;
  }
  errno = 0;
  int error = 0;
  if (write_file(handle_of(descriptor), tune.data(), tune.size()) != tune.size())
    error = errno != 0 ? errno : EIO;
  // Some file systems (over a network, with quotas) report a failed write only here.
  if (close(descriptor) != 0 && error == 0 && errno != EINTR) error = errno;
  unlinkat(folder_, trial, 0);
  if (error == 0) return true;
  reason = std::strerror(error);
  return false;
}

// A show that ended in another way than by closing its window leaves its module file, in a
// folder of its own that nobody holds locked any more: the next show removes it, so that they
// do not pile up. A folder without the file may be one another show is just setting up.
void PosixSystem::sweep_leftovers(const std::string& place) {
  const int base = open_folder(AT_FDCWD, place.c_str());
  if (base < 0) return;
  const int listing = dup(base);
  DIR* entries = listing >= 0 ? fdopendir(listing) : nullptr;
  if (entries == nullptr) {
    if (listing >= 0) close(listing);
    close(base);
    return;
  }
  const std::string_view prefix = std::string_view(own_folder_pattern).substr(0, 6);
  while (const dirent* entry = readdir(entries)) {
    const std::string_view name = entry->d_name;
    if (name.size() != std::strlen(own_folder_pattern) || !name.starts_with(prefix)) continue;
    const int folder = open_folder(base, entry->d_name);
    if (folder < 0) continue;
    struct stat status {};
    if (fstat(folder, &status) == 0 && is_private(status) &&
        flock(folder, LOCK_EX | LOCK_NB) == 0 &&
        unlinkat(folder, platform::module_file_name, 0) == 0)
      unlinkat(base, entry->d_name, AT_REMOVEDIR);
    close(folder);
  }
  closedir(entries);
  close(base);
}

bool PosixSystem::create_temporary_file(const std::string& path, std::string& temporary,
                                        platform::File& file) {
  std::string base;
  const int folder = folder_of(path, base);
  if (folder < 0) return false;
  // Only this user can write here, so a name that is taken is an earlier run's leftover or
  // another run's: try another. The name need not be secret, only new.
  timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  std::uint64_t state = static_cast<std::uint64_t>(now.tv_nsec) ^
                        (static_cast<std::uint64_t>(getpid()) << 32);
  for (int attempt = 0; attempt < 100; ++attempt) {
    state = state * 6364136223846793005u + 1442695040888963407u;
    char suffix[16] = {};
    std::snprintf(suffix, sizeof suffix, ".%08x", static_cast<unsigned>(state >> 32));
    const std::string name = base + suffix;
    // O_EXCL with O_CREAT never opens what exists, a link or a FIFO included; O_NOFOLLOW
    // says so once more.
    const int descriptor =
        openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (descriptor >= 0) {
      temporary = path + suffix;
      file = handle_of(descriptor);
      return true;
    }
    if (errno != EEXIST && errno != EINTR) return false;
  }
  return false;
}

bool PosixSystem::replace_file(const std::string& from, const std::string& to) {
  std::string from_name, to_name;
  // Both names must share a folder, so the second lookup below returns the descriptor already
  // held. The rename then replaces an existing target in one step.
  if (directory_of(from) != directory_of(to)) return false;
  const int folder = folder_of(to, to_name);
  return folder >= 0 && folder_of(from, from_name) == folder &&
         renameat(folder, from_name.c_str(), folder, to_name.c_str()) == 0;
}

bool PosixSystem::open_file(const std::string& path, platform::File& file) {
  std::string name;
  const int folder = folder_of(path, name);
  if (folder < 0) return false;
  int descriptor = -1;
  do {
    descriptor = openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  } while (descriptor < 0 && errno == EINTR);
  if (descriptor < 0) return false;
  file = handle_of(descriptor);
  return true;
}

std::size_t PosixSystem::write_file(platform::File file, const void* bytes, std::size_t count) {
  const int descriptor = descriptor_of(file);
  if (descriptor < 0 || (bytes == nullptr && count > 0)) return 0;
  const auto* from = static_cast<const std::uint8_t*>(bytes);
  std::size_t done = 0;
  while (done < count) {
    const ssize_t moved = write(descriptor, from + done, count - done);
    if (moved < 0 && errno == EINTR) continue;
    if (moved <= 0) break;
    done += static_cast<std::size_t>(moved);
  }
  return done;
}

std::size_t PosixSystem::read_file(platform::File file, void* bytes, std::size_t count) {
  const int descriptor = descriptor_of(file);
  if (descriptor < 0 || (bytes == nullptr && count > 0)) return 0;
  auto* to = static_cast<std::uint8_t*>(bytes);
  std::size_t done = 0;
  while (done < count) {
    const ssize_t moved = read(descriptor, to + done, count - done);
    if (moved < 0 && errno == EINTR) continue;
    if (moved <= 0) break;  // end of file or an error: what arrived is the answer
    done += static_cast<std::size_t>(moved);
  }
  return done;
}

bool PosixSystem::seek_file(platform::File file, std::uint64_t offset) {
  const int descriptor = descriptor_of(file);
  if (descriptor < 0 || offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()))
    return false;
  return lseek(descriptor, static_cast<off_t>(offset), SEEK_SET) >= 0;
}

void PosixSystem::close_file(platform::File file) {
  const int descriptor = descriptor_of(file);
  if (descriptor >= 0) close(descriptor);
}

bool PosixSystem::delete_file(const std::string& path) {
  std::string name;
  const int folder = folder_of(path, name);
  // Without flags unlinkat removes no directories, and a link is removed itself, not its target.
  return folder >= 0 && unlinkat(folder, name.c_str(), 0) == 0;
}

std::uint64_t PosixSystem::time_of_day() {
  timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  // Rounds down to whole microseconds: 5 s and 1,999 ns give 5,000,001. This is the wall clock,
  // which can jump when it is set.
  return static_cast<std::uint64_t>(now.tv_sec) * 1'000'000u +
         static_cast<std::uint64_t>(now.tv_nsec / 1000);
}

}  // namespace backends::posix
