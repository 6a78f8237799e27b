/*
 * Writes output files under hidden temporary names beside their targets, so that what already
 * stands at a target stays untouched until the batch is renamed. An OutputFile is created, written
 * through its stream and then kept, which hands its temporary to a PendingOutputs; put_in_place
 * renames the batch, discard unlinks it. The PNG and WAV writers both take this route. The path
 * helpers test an output before the work starts and tell whether two names lead to one place.
 * Failures return false with a message in error.
 */
#include "tools/capture_files.h"

#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <system_error>
#include <utility>

#include "platform/display_mode.h"

namespace capture {

namespace {

// Zero gives no text: a caller that clears errno first then reports a failure that set none
// without a misleading cause.
std::string reason(int number) {
  return number != 0 ? ": " + std::string(std::strerror(number)) : std::string();
}

// The most bytes a name may have in folder.
std::size_t longest_name(const std::filesystem::path& folder) {
  // A bare file name has an empty parent, which means the current directory. pathconf gives -1
  // both for an error and for no limit, and NAME_MAX serves for both.
  const long longest = pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
  return longest > 0 ? static_cast<std::size_t>(longest) : NAME_MAX;
}

// What a temporary name adds to the output's: a leading dot, a dot and 8 hex digits.
constexpr std::size_t temporary_extra = 10;

}  // namespace

// Drops whatever the object still held. After a failure it has neither a stream nor a temporary
// file.
bool OutputFile::create(const std::string& path, std::string& error) {
  discard();
  const std::filesystem::path target(path);
  const std::filesystem::path folder = target.parent_path();
  // Hidden and new: the name only has to be free, which the exclusive create makes sure of.
  // The output's name is cut short where the additions would not fit beside it.
  const std::size_t room = longest_name(folder);
  // With a limit of 255 bytes the first 245 of the name stay, and the 10 added ones fill it up.
  // Being in the target's own folder, the temporary can later be renamed without crossing file
  // systems.
  const std::string name =
      target.filename().string().substr(0, room > temporary_extra ? room - temporary_extra : 0);
  std::random_device random;
  // Only a taken name or an interrupted call is worth another try; other errors end the search at
  // once.
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[16];
    // "clip.png" becomes something like ".clip.png.1a2b3c4d".
    std::snprintf(suffix, sizeof suffix, ".%08x", static_cast<unsigned>(random()));
    std::string hidden(1, '.');
    hidden.append(name).append(suffix);
    std::string temporary = (folder / hidden).string();
    // O_EXCL refuses any existing name, links included, so no other file is truncated. Mode 0666
    // less the umask gives the finished output ordinary permissions, since a rename keeps the
    // mode.
    const int fd =
        open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno == EEXIST || errno == EINTR) continue;
      error = "cannot write " + path + reason(errno);
      return false;
    }
    stream_ = fdopen(fd, "wb");
    if (stream_ == nullptr) {
      // The message is built first because close and unlink may change errno. Without a stream the
      // descriptor has to be closed by hand.
      error = "cannot write " + path + reason(errno);
      close(fd);
      unlink(temporary.c_str());
      return false;
    }
    path_ = path;
    // Set only once the file is this object's own, since discard unlinks whatever is named here.
    temporary_ = std::move(temporary);
    return true;
  }
  error = "cannot write " + path + ": no free temporary name beside it";
  return false;
}

bool OutputFile::finish_writing(std::string& error) {
  // Taken out of the member first, so that discard below cannot close the stream a second time.
  std::FILE* stream = std::exchange(stream_, nullptr);
  // An earlier failed write shows only in ferror, by which time errno may be stale; cleared, it
  // adds no wrong reason.
  errno = 0;
  bool done = stream != nullptr && std::fflush(stream) == 0 && std::ferror(stream) == 0;
  int number = errno;
  // The stream is closed even after a failed flush, but the first failure's number is the one
  // reported.
  if (stream != nullptr && std::fclose(stream) != 0 && done) {
    done = false;
    number = errno;
  }
  if (!done) {
    error = "cannot write " + path_ + reason(number);
    discard();
  }
  return done;
}

bool OutputFile::keep(PendingOutputs& outputs, std::string& error) {
  if (!finish_writing(error)) return false;
  // Emptying temporary_ passes the file to outputs; otherwise a later discard here would unlink
  // it. Nothing appears under path_ yet.
  outputs.add(std::exchange(temporary_, std::string()), path_);
  return true;
}

void OutputFile::discard() {
  if (stream_ != nullptr) std::fclose(std::exchange(stream_, nullptr));
  if (!temporary_.empty()) unlink(temporary_.c_str());
  temporary_.clear();
}

// Order matters when two entries share a path: the later rename replaces the earlier file.
void PendingOutputs::add(std::string temporary, std::string path) {
  files_.emplace_back(std::move(temporary), std::move(path));
}

// Each rename replaces its target in one step, but the batch as a whole does not: outputs renamed
// before a failure stay.
bool PendingOutputs::put_in_place(std::string& error) {
  for (std::size_t i = 0; i < files_.size(); ++i) {
    if (std::rename(files_[i].first.c_str(), files_[i].second.c_str()) != 0) {
      error = "cannot write " + files_[i].second + reason(errno);
      // Drops the pairs already renamed. If the third of five fails, i is 2: two pairs go, and
      // discard unlinks the other three temporaries.
      files_.erase(files_.begin(), files_.begin() + static_cast<std::ptrdiff_t>(i));
      discard();
      return false;
    }
  }
  files_.clear();
  return true;
}

void PendingOutputs::discard() {
  for (const auto& file : files_) unlink(file.first.c_str());
  files_.clear();
}

bool make_directory(const std::string& path, std::string& error) {
  std::error_code code;
  std::filesystem::create_directories(path, code);
  std::error_code ignored;
  if (!code && std::filesystem::is_directory(path, ignored)) return true;
  // A file higher up the path does not make path itself exist, so that case gets the system's
  // message.
  const bool in_the_way = std::filesystem::exists(path, ignored);
  error = "cannot create directory " + path + ": " +
          (in_the_way || !code ? std::string("a file of that name is in the way") : code.message());
  return false;
}

// Foresees what create and put_in_place will need, without creating anything. A path that does not
// exist yet is fine if its folder will take it.
bool check_output_file(const std::string& path, std::string& error) {
  struct stat file {};
  // lstat sees a link itself; the rename would replace the link, not the file it points to.
  const bool exists = lstat(path.c_str(), &file) == 0;
  if (exists) {
    if (S_ISDIR(file.st_mode)) {
      error = "cannot write " + path + ": it is a directory";
      return false;
    }
    if (S_ISLNK(file.st_mode)) {
      error = "cannot write " + path + ": it is a symbolic link, not a regular file";
      return false;
    }
    if (!S_ISREG(file.st_mode)) {
      error = "cannot write " + path + ": it exists and is not a regular file";
      return false;
    }
    // A rename needs no write permission on the file it replaces, so this test is what spares a
    // read-only one.
    if (access(path.c_str(), W_OK) != 0) {
      error = "cannot write " + path + ": " + std::strerror(errno);
      return false;
    }
  }
  // The file is written beside its name and renamed into place: its folder must take files,
  // and both names must fit.
  const std::filesystem::path parent = std::filesystem::path(path).parent_path();
  const std::string name = parent.empty() ? "." : parent.string();
  // The path also needs room for the temporary's 10 extra bytes and the final null: with a
  // PATH_MAX of 4096, 4085 bytes pass and 4086 do not.
  if (std::filesystem::path(path).filename().string().size() > longest_name(parent) ||
      path.size() + temporary_extra >= PATH_MAX) {
    error = "cannot write " + path + ": " + std::strerror(ENAMETOOLONG);
    return false;
  }
  struct stat folder {};
  if (stat(name.c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode)) {
    error = "cannot write " + path + ": no directory " + name;
    return false;
  }
  if (access(name.c_str(), W_OK | X_OK) != 0) {
    error = "cannot write " + path + ": " + std::strerror(errno);
    return false;
  }
  // The rename would be refused at the end of the run.
  const uid_t user = geteuid();
  // In a sticky directory only root and the owners of the file or the directory may replace an
  // entry. A new name has no such hurdle.
  if (exists && (folder.st_mode & S_ISVTX) != 0 && user != 0 && user != file.st_uid &&
      user != folder.st_uid) {
    error = "cannot write " + path + ": it belongs to another user, in a sticky directory";
    return false;
  }
  return true;
}

namespace {

// Absolute, without links, "." or "..", nor a trailing separator.
std::filesystem::path resolved(const std::string& path) {
  std::error_code code;
  std::filesystem::path full = std::filesystem::absolute(path, code);
  // Resolves links in the part that exists and tidies the rest; if that fails, the name is only
  // tidied as text.
  if (!code) full = std::filesystem::weakly_canonical(full, code);
  if (code) full = std::filesystem::path(path).lexically_normal();
  // "new/" has an empty last name and would differ from "new" in place(); the root keeps its
  // separator.
  if (!full.has_filename() && full.has_parent_path() && full != full.root_path())
    full = full.parent_path();
  return full;
}

// What a name leads to: the deepest file or folder on its way that exists, by device and
// inode, and the names below it that do not exist yet. Two names of one place give the same
// whether they differ by links, "." and "..", hard links or a bind mount.
struct Place {
  dev_t device = 0;
  ino_t inode = 0;
  std::filesystem::path rest;
  bool operator==(const Place&) const = default;
};

// Climbs until stat succeeds. If only /data exists, /data/new/a.png gives the identity of /data
// and the rest "new/a.png".
Place place(std::filesystem::path full) {
  std::filesystem::path rest;
  struct stat status {};
  while (stat(full.c_str(), &status) != 0) {
    // Nothing is left to climb, which also ends the loop for a relative path.
    if (!full.has_relative_path()) return {0, 0, rest};
    // Joining an empty rest would add a trailing separator and spoil the comparison.
    rest = rest.empty() ? full.filename() : full.filename() / rest;
    full = full.parent_path();
  }
  return {status.st_dev, status.st_ino, rest};
}

}  // namespace

bool same_path(const std::string& a, const std::string& b) {
  return place(resolved(a)) == place(resolved(b));
}

// Compares path and each of its parents with folder, so a folder counts as within itself, and one
// not yet created works too.
bool within(const std::string& path, const std::string& folder) {
  const Place outer = place(resolved(folder));
  for (std::filesystem::path inner = resolved(path);; inner = inner.parent_path()) {
    if (place(inner) == outer) return true;
    if (!inner.has_relative_path()) return false;
  }
}

bool read_regular_file(const std::string& path, std::uint64_t limit, std::vector<std::uint8_t>& bytes,
                       std::string& error) {
  // O_NONBLOCK keeps a named pipe from blocking the open until a writer comes. The type and size
  // are then taken from the descriptor, hence from the very file that is read.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    error = "cannot read " + path + ": " + std::strerror(errno);
    return false;
  }
  struct Closer {
    int fd;
    ~Closer() { close(fd); }
  } closer{fd};
  struct stat status {};
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    error = "cannot read " + path + ": not a regular file";
    return false;
  }
  const auto size = static_cast<std::uint64_t>(status.st_size);
  // Tested before the resize, so an oversized file costs no memory; a size equal to limit passes.
  if (size > limit) {
    error = "cannot read " + path + ": too large (" + std::to_string(size) + " bytes, at most " +
            std::to_string(limit) + ")";
    return false;
  }
  bytes.resize(static_cast<std::size_t>(size));
  std::size_t done = 0;
  // A read may deliver less than asked. Zero before the expected size means the file became
  // shorter meanwhile.
  while (done < bytes.size()) {
    const ssize_t n = read(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = "cannot read " + path + (n < 0 ? ": " + std::string(std::strerror(errno)) : ": it shrank");
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

namespace {

// libpng's own handlers would print; the failure is reported once, by the caller.
void png_failed(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void png_warned(png_structp, png_const_charp) {}

// Kept apart from the caller so that nothing live across setjmp is changed after it.
bool encode_png(png_structp png, png_infop info, std::FILE* file, int width, int height,
                bool indexed, const png_color* colours, const std::uint8_t* rows) {
  // Returns 0 at first; an error in any libpng call below jumps back here with 1.
  if (setjmp(png_jmpbuf(png))) return false;
  const int row_bytes = indexed ? width : width * 3;
  png_init_io(png, file);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               indexed ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (indexed) png_set_PLTE(png, info, colours, 256);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y)
    png_write_row(png, rows + static_cast<std::ptrdiff_t>(y) * row_bytes);
  png_write_end(png, nullptr);
  return true;
}

}  // namespace

// Frames of 8 bits stay indexed, others become RGB. The caller's scratch holds the packed rows and
// can serve the next frame again.
bool write_png(const std::string& path, const backends::memory::FrameView& frame,
               std::vector<std::uint8_t>& scratch, PendingOutputs& outputs, std::string& error) {
  OutputFile file;
  if (!file.create(path, error)) return false;
  const bool indexed = frame.bits_per_pixel == 8;
  const int row_bytes = indexed ? frame.width : frame.width * 3;
  scratch.resize(static_cast<std::size_t>(row_bytes) * frame.height);
  png_color colours[256] = {};
  if (indexed) {
    // Copies row by row to drop padding: with width 5 and pitch 8, rows start at 0, 5, 10 instead
    // of 0, 8, 16.
    for (int y = 0; y < frame.height; ++y)
      std::memcpy(scratch.data() + static_cast<std::ptrdiff_t>(y) * row_bytes,
                  frame.pixels + static_cast<std::ptrdiff_t>(y) * frame.pitch, frame.width);
    // Without a palette the entries stay black, as initialised.
    for (int i = 0; i < 256 && frame.palette != nullptr; ++i) {
      const auto& entry = (*frame.palette)[static_cast<std::size_t>(i)];
      colours[i] = png_color{entry.red, entry.green, entry.blue};
    }
  } else {
    backends::memory::convert_frame<backends::memory::rgb_bytes>(frame, scratch.data(),
                                                                     row_bytes);
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, png_failed, png_warned);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  // libpng can fail for reasons of its own that set no errno; the number is saved before the
  // cleanup can change it.
  errno = 0;
  const bool encoded =
      info != nullptr && encode_png(png, info, file.stream(), frame.width, frame.height, indexed,
                                    colours, scratch.data());
  const int number = errno;
  png_destroy_write_struct(&png, &info);
  if (!encoded) {
    error = "cannot write " + path + reason(number);
    return false;
  }
  // Buffered bytes are flushed only here, so a full disk may show up no earlier.
  return file.keep(outputs, error);
}

bool write_wav(const std::string& path, std::span<const std::uint8_t> samples, std::uint32_t rate,
               PendingOutputs& outputs, std::string& error) {
  OutputFile file;
  if (!file.create(path, error)) return false;
  // WAV numbers are little-endian; shifting gives that on any host: 44100, or 0xAC44, becomes 44
  // AC 00 00.
  auto u32 = [](std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  auto u16 = [](std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
  };
  const auto size = static_cast<std::uint32_t>(samples.size());
  std::uint8_t header[44];
  std::memcpy(header, "RIFF", 4);
  // Counts everything after the first 8 bytes: 1,000 samples give 1036.
  u32(header + 4, 36 + size);
  std::memcpy(header + 8, "WAVEfmt ", 8);
  u32(header + 16, 16);
  u16(header + 20, 1);  // PCM
  u16(header + 22, 1);  // mono
  u32(header + 24, rate);
  // Bytes per second equal the sample rate, since a mono 8-bit sample is one byte.
  u32(header + 28, rate);
  u16(header + 32, 1);
  u16(header + 34, 8);
  std::memcpy(header + 36, "data", 4);
  u32(header + 40, size);
  if (std::fwrite(header, 1, sizeof header, file.stream()) != sizeof header ||
      // A capture shorter than one buffer has no samples, and no data pointer to pass.
      (!samples.empty() &&
       std::fwrite(samples.data(), 1, samples.size(), file.stream()) != samples.size())) {
    error = "cannot write " + path + reason(errno);
    return false;
  }
  return file.keep(outputs, error);
}

}  // namespace capture
