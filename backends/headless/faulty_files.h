#pragma once
// System services around others: each call is recorded with one argument worth seeing and
// may be refused, as the system refuses it, before it reaches the services within (the
// headless backend's fault injection, and the tests' own).
#include <cstdint>
#include <span>
#include <string>

#include "backends/headless/calls.h"
#include "platform/system_services.h"

namespace backends::headless {

class FaultyFiles final : public platform::SystemServices {
 public:
  FaultyFiles(platform::SystemServices& system, CallHooks& hooks)
      : system_(system), hooks_(hooks) {}
  FaultyFiles(const FaultyFiles&) = delete;
  FaultyFiles& operator=(const FaultyFiles&) = delete;

  // Recorded with the size of what was found (0 when nothing).
  bool find_resource(const char* type, const char* name,
                     std::span<const std::uint8_t>& bytes) override;
  // Recorded with the path's length.
  std::string module_file_path() override;
  bool create_temporary_file(const std::string& path, std::string& temporary,
                             platform::File& file) override;
  bool replace_file(const std::string& from, const std::string& to) override;
  bool open_file(const std::string& path, platform::File& file) override;
  // Refused reads and writes move nothing.
  std::size_t write_file(platform::File file, const void* bytes, std::size_t count) override;
  std::size_t read_file(platform::File file, void* bytes, std::size_t count) override;
  bool seek_file(platform::File file, std::uint64_t offset) override;
  void close_file(platform::File file) override;
  bool delete_file(const std::string& path) override;
  std::uint64_t time_of_day() override;

 private:
  platform::SystemServices& system_;
  CallHooks& hooks_;
};

}  // namespace backends::headless
