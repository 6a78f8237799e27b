/*
 * Serves file operations from two maps, one from path to bytes and one from handle to path,
 * position and write permission. Opening or creating a file adds a handle, and reads and writes go
 * through that handle to the bytes by path, moving its position on. Handles refer to files by path
 * alone, so replacing and deleting are refused while a path involved is open. Failures come back
 * as false or a count of 0.
 */
#include "backends/emulated/emulated_files.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

namespace backends::emulated {

void EmulatedFiles::set_resource(std::span<const std::uint8_t> bytes, std::string type,
                               std::string name) {
  resource_ = bytes;
  resource_type_ = std::move(type);
  resource_name_ = std::move(name);
  has_resource_ = true;
}

bool EmulatedFiles::find_resource(const char* type, const char* name,
                                std::span<const std::uint8_t>& bytes) {
  // The null tests come first because comparing a std::string with a null pointer is undefined. On
  // failure bytes is left as it was.
  if (!has_resource_ || type == nullptr || name == nullptr || resource_type_ != type ||
      resource_name_ != name)
    return false;
  bytes = resource_;
  return true;
}

std::string EmulatedFiles::module_file_path() { return module_path_; }

EmulatedFiles::OpenFile* EmulatedFiles::find_open(platform::File file) {
  const auto found = open_.find(static_cast<std::uintptr_t>(file));
  return found == open_.end() ? nullptr : &found->second;
}

platform::File EmulatedFiles::add_handle(const std::string& path, bool writable) {
  // Numbers count up from 1 and are not used again after a close, so a stale handle finds nothing
  // rather than another file.
  const std::uintptr_t handle = next_handle_++;
  open_.emplace(handle, OpenFile{path, 0, writable});
  return static_cast<platform::File>(handle);
}

bool EmulatedFiles::is_open(const std::string& path) const {
  // Handles are keyed by number, so finding a path means looking through them; one path may have
  // several handles, each with its own position.
  for (const auto& handle : open_) {
    if (handle.second.path == path) return true;
  }
  return false;
}

bool EmulatedFiles::create_temporary_file(const std::string& path, std::string& temporary,
                                          platform::File& file) {
  if (path.empty()) return false;
  for (std::uint64_t n = 1;; ++n) {
    std::string name = path + "." + std::to_string(n);
    if (exists(name)) continue;
    // Indexing the map creates the empty file, which takes the name: with a.1 present, a request
    // for a gives a.2 and the next one a.3.
    files_[name];
    // The handle copies the name, so it has to be added before the name is moved out to the
    // caller.
    file = add_handle(name, true);
    temporary = std::move(name);
    return true;
  }
}

bool EmulatedFiles::replace_file(const std::string& from, const std::string& to) {
  if (!exists(from) || to.empty() || is_open(from) || is_open(to)) return false;
  // Without this return, moving a file onto itself would end with the erase below removing it.
  if (from == to) return true;
  files_[to] = std::move(files_[from]);
  files_.erase(from);
  return true;
}

bool EmulatedFiles::open_file(const std::string& path, platform::File& file) {
  if (!exists(path)) return false;
  file = add_handle(path, false);
  return true;
}

std::size_t EmulatedFiles::write_file(platform::File file, const void* bytes, std::size_t count) {
  OpenFile* open = find_open(file);
  // The position is tested first so that the subtraction cannot wrap, since a seek may have put it
  // anywhere. A write that does not fit moves nothing: 10 bytes below the limit, a count of 11
  // returns 0.
  if (open == nullptr || !open->writable || count == 0 || bytes == nullptr) return 0;
  // A file far beyond anything the show writes stands for a full disk.
  if (open->position > max_file_bytes || count > max_file_bytes - open->position) return 0;
  std::vector<std::uint8_t>& data = files_[open->path];
  // Writing past the end fills the gap with zeros, as a disk file does.
  const std::uint64_t end = open->position + count;
  if (end > data.size()) data.resize(static_cast<std::size_t>(end));
  std::memcpy(data.data() + open->position, bytes, count);
  open->position = end;
  return count;
}

std::size_t EmulatedFiles::read_file(platform::File file, void* bytes, std::size_t count) {
  OpenFile* open = find_open(file);
  if (open == nullptr || count == 0 || bytes == nullptr) return 0;
  const auto found = files_.find(open->path);
  // A position at or past the end reads nothing, which also keeps the subtraction below from
  // wrapping.
  if (found == files_.end() || open->position >= found->second.size()) return 0;
  const std::vector<std::uint8_t>& data = found->second;
  // A read near the end is cut short: in a 10-byte file at position 8, a count of 5 moves 2 bytes,
  // and the next read returns 0.
  const std::size_t moved =
      std::min<std::size_t>(count, data.size() - static_cast<std::size_t>(open->position));
  std::memcpy(bytes, data.data() + open->position, moved);
  open->position += moved;
  return moved;
}

bool EmulatedFiles::seek_file(platform::File file, std::uint64_t offset) {
  OpenFile* open = find_open(file);
  if (open == nullptr) return false;
  open->position = offset;
  return true;
}

void EmulatedFiles::close_file(platform::File file) {
  open_.erase(static_cast<std::uintptr_t>(file));
}

bool EmulatedFiles::delete_file(const std::string& path) {
  if (!exists(path) || is_open(path)) return false;
  files_.erase(path);
  return true;
}

std::uint64_t EmulatedFiles::time_of_day() { return time_of_day_; }

}  // namespace backends::emulated
