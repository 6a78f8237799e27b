#pragma once
// System services without a disk: files are byte vectors in a map, the embedded resource and
// the clock are whatever the test or backend sets. Faults and the record of the calls are
// put around it (backends/headless/faulty_files.h), not in it.
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/system_services.h"

namespace backends::emulated {

class EmulatedFiles final : public platform::SystemServices {
 public:
  // Largest file a write may grow; beyond it writes move nothing, like a full disk.
  static constexpr std::uint64_t max_file_bytes = std::uint64_t{1} << 28;

  EmulatedFiles() = default;
  explicit EmulatedFiles(std::span<const std::uint8_t> resource) { set_resource(resource); }

  // The one resource find_resource knows; the bytes are not copied and must outlive us.
  void set_resource(std::span<const std::uint8_t> bytes,
                    std::string type = platform::module_resource_type,
                    std::string name = platform::module_resource_name);
  void set_time_of_day(std::uint64_t value) { time_of_day_ = value; }

  bool find_resource(const char* type, const char* name,
                     std::span<const std::uint8_t>& bytes) override;
  std::string module_file_path() override;
  // Names the file path.1, path.2, ...: the first that is free.
  bool create_temporary_file(const std::string& path, std::string& temporary,
                             platform::File& file) override;
  // Fails, as on the original system, while either file is open.
  bool replace_file(const std::string& from, const std::string& to) override;
  bool open_file(const std::string& path, platform::File& file) override;
  std::size_t write_file(platform::File file, const void* bytes, std::size_t count) override;
  std::size_t read_file(platform::File file, void* bytes, std::size_t count) override;
  // Any offset is accepted, past the end too, as a disk file's would be.
  bool seek_file(platform::File file, std::uint64_t offset) override;
  void close_file(platform::File file) override;
  // Fails for a missing file and, as on the original system, for one that is still open.
  bool delete_file(const std::string& path) override;
  std::uint64_t time_of_day() override;

 private:
  friend struct TestAccess;

  struct OpenFile {
    std::string path;
    std::uint64_t position = 0;
    bool writable = false;
  };
  OpenFile* find_open(platform::File file);
  platform::File add_handle(const std::string& path, bool writable);
  bool is_open(const std::string& path) const;
  bool exists(const std::string& path) const { return files_.count(path) != 0; }

  std::map<std::string, std::vector<std::uint8_t>> files_;
  std::map<std::uintptr_t, OpenFile> open_;
  std::uintptr_t next_handle_ = 1;
  bool has_resource_ = false;
  std::string resource_type_;
  std::string resource_name_;
  std::span<const std::uint8_t> resource_;
  std::string module_path_ = platform::module_file_name;
  std::uint64_t time_of_day_ = 0;
};

}  // namespace backends::emulated
