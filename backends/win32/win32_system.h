#pragma once
// System services on kernel32: the tune as a resource of the executable, the module file in
// the user's temporary directory, plain file calls and the system clock.
#include <windows.h>

#include "platform/system_services.h"

namespace backends::win32 {

class Win32System final : public platform::SystemServices {
 public:
  explicit Win32System(HMODULE module = nullptr) : module_(module) {}
  ~Win32System() override;
  Win32System(const Win32System&) = delete;
  Win32System& operator=(const Win32System&) = delete;

  bool find_resource(const char* type, const char* name,
                     std::span<const std::uint8_t>& bytes) override;
  // "aa.mod" in a folder of this object's own in the user's temporary directory (an
  // ordinary user may not write to the Windows directory), made at the first call and held
  // open; another show never deletes it. It is removed with this object once empty, or by a
  // later show once nobody holds it. Directly in the temporary directory where no folder
  // can be made.
  std::string module_file_path() override;
  // A new file "path.XXXXXXXX", created only where nothing stands at that name.
  bool create_temporary_file(const std::string& path, std::string& temporary,
                             platform::File& file) override;
  bool replace_file(const std::string& from, const std::string& to) override;
  bool open_file(const std::string& path, platform::File& file) override;
  std::size_t write_file(platform::File file, const void* bytes, std::size_t count) override;
  // Reads until count bytes or the end of the file.
  std::size_t read_file(platform::File file, void* bytes, std::size_t count) override;
  bool seek_file(platform::File file, std::uint64_t offset) override;
  void close_file(platform::File file) override;
  bool delete_file(const std::string& path) override;
  // Microseconds since 1970.
  std::uint64_t time_of_day() override;

 private:
  void sweep_leftovers(const std::string& temporary);

  HMODULE module_;
  std::string folder_;  // the private folder, once made
  HANDLE folder_handle_ = INVALID_HANDLE_VALUE;
};

}  // namespace backends::win32
