#include "backends/win32/win32_system.h"

#include <cstring>
#include <limits>
#include <string>
#include <utility>

namespace backends::win32 {

namespace {

// The folder of one show's own module file: this and eight hexadecimal digits.
constexpr const char* folder_prefix = "intro-";

// The largest piece one ReadFile or WriteFile moves.
constexpr std::size_t max_piece = 1u << 30;

HANDLE native(platform::File file) {
  return reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(file));
}

bool valid(platform::File file) {
  return file != platform::File::none && native(file) != INVALID_HANDLE_VALUE;
}

platform::File handle_of(HANDLE handle) {
  return static_cast<platform::File>(reinterpret_cast<std::uintptr_t>(handle));
}

// Eight hexadecimal digits: a name that is new, not secret.
std::string hex_of(std::uint32_t value) {
  std::string hex(8, '0');
  for (int i = 0; i < 8; ++i) hex[i] = "0123456789abcdef"[(value >> (28 - 4 * i)) & 15];
  return hex;
}

}  // namespace

bool Win32System::find_resource(const char* type, const char* name,
                                std::span<const std::uint8_t>& bytes) {
  if (type == nullptr || name == nullptr) return false;
  // FindResourceA takes the name before the type, the reverse of this method's order.
  HRSRC found = FindResourceA(module_, name, type);
  if (found == nullptr) return false;
  HGLOBAL loaded = LoadResource(module_, found);
  const DWORD size = SizeofResource(module_, found);
  const void* data = loaded != nullptr ? LockResource(loaded) : nullptr;
  if (data == nullptr) return false;
  // Resources stay mapped for the life of the process.
  bytes = std::span<const std::uint8_t>(static_cast<const std::uint8_t*>(data), size);
  return true;
}

Win32System::~Win32System() {
  if (folder_handle_ != INVALID_HANDLE_VALUE) CloseHandle(folder_handle_);
  // Only once it is empty: a module file left by another way of ending stays with it.
  if (!folder_.empty()) RemoveDirectoryA(folder_.c_str());
}

std::string Win32System::module_file_path() {
  if (!folder_.empty()) return folder_ + '\\' + platform::module_file_name;
  char directory[MAX_PATH + 1] = {};
  const DWORD length = GetTempPathA(static_cast<DWORD>(sizeof directory), directory);
  if (length == 0 || length >= sizeof directory) return platform::module_file_name;
  std::string path(directory, length);
  if (path.back() != '\\' && path.back() != '/') path += '\\';
  sweep_leftovers(path);
  // A folder of this run's own, so that another show ending never deletes the file this one
  // has yet to read back. It is held open, not to be deleted, for as long as the show runs.
  std::uint32_t suffix = GetCurrentProcessId() * 2654435761u ^ GetTickCount();
  for (int attempt = 0; folder_.empty() && attempt < 100; ++attempt) {
    suffix = suffix * 1664525u + 1013904223u;
    std::string name = path + folder_prefix + hex_of(suffix);
    if (CreateDirectoryA(name.c_str(), nullptr)) {
      folder_handle_ = CreateFileA(name.c_str(), FILE_LIST_DIRECTORY,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_BACKUP_SEMANTICS, nullptr);
      folder_ = std::move(name);
    } else if (GetLastError() != ERROR_ALREADY_EXISTS) {
      break;
    }
  }
  return (folder_.empty() ? path : folder_ + '\\') + platform::module_file_name;
}

// A show that ended in another way than by closing its window leaves its module file, in a
// folder of its own that no show holds open any more: the next show removes it, so that they
// do not pile up. A folder without the file may be one another show is just setting up.
void Win32System::sweep_leftovers(const std::string& temporary) {
  WIN32_FIND_DATAA found{};
  HANDLE search = FindFirstFileA((temporary + folder_prefix + "*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    const std::string name = found.cFileName;
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
        name.size() != std::strlen(folder_prefix) + 8)
      continue;
    const std::string folder = temporary + name;
    const std::string module = folder + '\\' + platform::module_file_name;
    if (GetFileAttributesA(module.c_str()) == INVALID_FILE_ATTRIBUTES) continue;
    // Its show, still running, holds it open and does not share its deletion.
    HANDLE unused = CreateFileA(folder.c_str(), DELETE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (unused == INVALID_HANDLE_VALUE) continue;
    CloseHandle(unused);
    if (DeleteFileA(module.c_str())) RemoveDirectoryA(folder.c_str());
  } while (FindNextFileA(search, &found));
  FindClose(search);
}

bool Win32System::create_temporary_file(const std::string& path, std::string& temporary,
                                        platform::File& file) {
  if (path.empty()) return false;
  // A name that is taken is an earlier run's leftover or another run's: try another.
  std::uint32_t suffix = GetCurrentProcessId() * 2654435761u ^ GetTickCount();
  for (int attempt = 0; attempt < 100; ++attempt, suffix = suffix * 1664525u + 1013904223u) {
    std::string name = path + "." + hex_of(suffix);
    HANDLE created = CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    if (created != INVALID_HANDLE_VALUE) {
      temporary = std::move(name);
      file = handle_of(created);
      return true;
    }
    if (GetLastError() != ERROR_FILE_EXISTS) return false;
  }
  return false;
}

bool Win32System::replace_file(const std::string& from, const std::string& to) {
  // Without MOVEFILE_COPY_ALLOWED the move fails between volumes instead of turning into a copy.
  return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

bool Win32System::open_file(const std::string& path, platform::File& file) {
  HANDLE opened = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (opened == INVALID_HANDLE_VALUE) return false;
  file = handle_of(opened);
  return true;
}

std::size_t Win32System::write_file(platform::File file, const void* bytes, std::size_t count) {
  if (!valid(file) || (bytes == nullptr && count > 0)) return 0;
  const auto* from = static_cast<const std::uint8_t*>(bytes);
  std::size_t done = 0;
  while (done < count) {
    const std::size_t piece = count - done < max_piece ? count - done : max_piece;
    DWORD moved = 0;
    if (!WriteFile(native(file), from + done, static_cast<DWORD>(piece), &moved, nullptr) ||
        moved == 0)
      break;
    done += moved;
  }
  return done;
}

std::size_t Win32System::read_file(platform::File file, void* bytes, std::size_t count) {
  if (!valid(file) || (bytes == nullptr && count > 0)) return 0;
  auto* to = static_cast<std::uint8_t*>(bytes);
  std::size_t done = 0;
  while (done < count) {
    const std::size_t piece = count - done < max_piece ? count - done : max_piece;
    DWORD moved = 0;
    // End of file or an error: what arrived is the answer.
    if (!ReadFile(native(file), to + done, static_cast<DWORD>(piece), &moved, nullptr) ||
        moved == 0)
      break;
    done += moved;
  }
  return done;
}

bool Win32System::seek_file(platform::File file, std::uint64_t offset) {
  if (!valid(file) || offset > static_cast<std::uint64_t>(std::numeric_limits<LONGLONG>::max()))
    return false;
  LARGE_INTEGER distance{};
  distance.QuadPart = static_cast<LONGLONG>(offset);
  return SetFilePointerEx(native(file), distance, nullptr, FILE_BEGIN) != 0;
}

void Win32System::close_file(platform::File file) {
  if (valid(file)) CloseHandle(native(file));
}

bool Win32System::delete_file(const std::string& path) { return DeleteFileA(path.c_str()) != 0; }

std::uint64_t Win32System::time_of_day() {
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  const std::uint64_t since_1601 =
      (static_cast<std::uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
  constexpr std::uint64_t from_1601_to_1970 = 116444736000000000ull;  // in 100 ns
  // Ten units of 100 ns make a microsecond: 20,000,000 units past 1970 give 2,000,000. A clock set
  // before 1970 gives 0 rather than wrapping round.
  return since_1601 >= from_1601_to_1970 ? (since_1601 - from_1601_to_1970) / 10 : 0;
}

}  // namespace backends::win32
