/*
 * Serves files from a map of byte vectors and tracks open ones in a second map of numbered
 * handles. A handle stores a path and a position and no pointer to the bytes, so reads and writes
 * look the file up anew and see what others have written. Replacing and deleting refuse paths that
 * are open, which keeps those stored paths meaningful. Handle numbers only count upward, so a
 * closed handle does not come back to life as another file.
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

void EmulatedFiles::put(const std::string& path, std::span<const std::uint8_t> bytes) {
  // Replaces the whole content if the path is already there, and leaves open handles at their
  // positions.
  files_[path].assign(bytes.begin(), bytes.end());
}

std::vector<std::uint8_t> EmulatedFiles::contents(const std::string& path) const {
  const auto found = files_.find(path);
  return found == files_.end() ? std::vector<std::uint8_t>{} : found->second;
}

bool EmulatedFiles::find_resource(const char* type, const char* name,
                                std::span<const std::uint8_t>& bytes) {
  hooks_.record(Call::find_resource, resource_.size());
  // The null tests must come before the comparisons, because comparing a std::string with a null
  // pointer is undefined.
  if (hooks_.fails(Call::find_resource) || !has_resource_ || type == nullptr || name == nullptr ||
      resource_type_ != type || resource_name_ != name)
    return false;
  bytes = resource_;
  return true;
}

std::string EmulatedFiles::module_file_path() {
  hooks_.record(Call::module_file_path, module_path_.size());
  return module_path_;
}

// The pointer stays good until that handle is closed; opening or closing others does not move map
// entries.
EmulatedFiles::OpenFile* EmulatedFiles::find_open(File file) {
  const auto found = open_.find(static_cast<std::uintptr_t>(file));
  return found == open_.end() ? nullptr : &found->second;
}

File EmulatedFiles::add_handle(const std::string& path, bool writable) {
  const std::uintptr_t handle = next_handle_++;
  open_.emplace(handle, OpenFile{path, 0, writable});
  return static_cast<File>(handle);
}

bool EmulatedFiles::is_open(const std::string& path) const {
  for (const auto& handle : open_) {
    if (handle.second.path == path) return true;
  }
  return false;
}

bool EmulatedFiles::create_temporary_file(const std::string& path, std::string& temporary,
                                        File& file) {
  hooks_.record(Call::create_temporary_file, path.size());
  if (hooks_.fails(Call::create_temporary_file) || path.empty()) return false;
  // If path.1 exists and path.2 does not, the result is path.2. Existing files are skipped and
  // never overwritten.
  for (std::uint64_t n = 1;; ++n) {
    std::string name = path + "." + std::to_string(n);
    if (exists(name)) continue;
    // Indexing creates the empty file at once, so the name is taken before the next search.
    // Handles made here are writable, while those from open_file can only read.
    files_[name];
    file = add_handle(name, true);
    temporary = std::move(name);
    return true;
  }
}

bool EmulatedFiles::replace_file(const std::string& from, const std::string& to) {
  hooks_.record(Call::replace_file, to.size());
  if (hooks_.fails(Call::replace_file) || !exists(from) || to.empty() || is_open(from) ||
      is_open(to))
    return false;
  // Must come before the move: otherwise the erase below would remove the very file that was to be
  // kept.
  if (from == to) return true;
  // Takes over the bytes without copying and drops whatever the target held before.
  files_[to] = std::move(files_[from]);
  files_.erase(from);
  return true;
}

bool EmulatedFiles::open_file(const std::string& path, File& file) {
  hooks_.record(Call::open_file, path.size());
  if (hooks_.fails(Call::open_file) || !exists(path)) return false;
  file = add_handle(path, false);
  return true;
}

// Writes everything or nothing. The limit is tested by subtraction so that a huge count cannot
// wrap round: 10 bytes below the limit, a write of 11 is refused whole and the position stays.
std::size_t EmulatedFiles::write_file(File file, const void* bytes, std::size_t count) {
  hooks_.record(Call::write_file, count);
  OpenFile* open = find_open(file);
  if (hooks_.fails(Call::write_file) || open == nullptr || !open->writable || count == 0 ||
      bytes == nullptr)
    return 0;
  // A file far beyond anything the show writes stands for a full disk.
  if (open->position > max_file_bytes || count > max_file_bytes - open->position) return 0;
  std::vector<std::uint8_t>& data = files_[open->path];
  // Writing past the end fills the gap with zeros, as a disk file does.
  const std::uint64_t end = open->position + count;
  // The file grows but is never cut: 4 bytes at position 8 of a 10-byte file make it 12 long,
  // while a write in the middle keeps the tail.
  if (end > data.size()) data.resize(static_cast<std::size_t>(end));
  std::memcpy(data.data() + open->position, bytes, count);
  open->position = end;
  return count;
}

std::size_t EmulatedFiles::read_file(File file, void* bytes, std::size_t count) {
  hooks_.record(Call::read_file, count);
  OpenFile* open = find_open(file);
  if (hooks_.fails(Call::read_file) || open == nullptr || count == 0 || bytes == nullptr) return 0;
  const auto found = files_.find(open->path);
  if (found == files_.end() || open->position >= found->second.size()) return 0;
  const std::vector<std::uint8_t>& data = found->second;
  // A read near the end is short: with 10 bytes in the file and the position at 8, asking for 4
  // moves 2. The next read returns 0.
  const std::size_t moved =
      std::min<std::size_t>(count, data.size() - static_cast<std::size_t>(open->position));
  std::memcpy(bytes, data.data() + open->position, moved);
  open->position += moved;
  return moved;
}

bool EmulatedFiles::seek_file(File file, std::uint64_t offset) {
  hooks_.record(Call::seek_file, offset);
  OpenFile* open = find_open(file);
  if (hooks_.fails(Call::seek_file) || open == nullptr) return false;
  open->position = offset;
  return true;
}

void EmulatedFiles::close_file(File file) {
  hooks_.record(Call::close_file, static_cast<std::uint64_t>(file));
  // An unknown or already closed handle is simply not found, and nothing happens.
  open_.erase(static_cast<std::uintptr_t>(file));
}

bool EmulatedFiles::delete_file(const std::string& path) {
  hooks_.record(Call::delete_file, path.size());
  if (hooks_.fails(Call::delete_file) || !exists(path) || is_open(path)) return false;
  files_.erase(path);
  return true;
}

std::uint64_t EmulatedFiles::time_of_day() {
  hooks_.record(Call::time_of_day, time_of_day_);
  return time_of_day_;
}

}  // namespace backends::emulated
