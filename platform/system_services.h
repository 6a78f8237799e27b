#pragma once
// Family 5: system services.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "platform/handles.h"

namespace platform {

// The show's tune as the program carries it: a resource of this type and name.
inline constexpr const char* module_resource_type = "MOD1";
inline constexpr const char* module_resource_name = "MODS";
// The name of the file the tune is written to before it is loaded.
inline constexpr const char* module_file_name = "aa.mod";

class SystemServices {
 public:
  virtual ~SystemServices() = default;
  // The program's embedded resource; false when it is missing.
  virtual bool find_resource(const char* type, const char* name,
                             std::span<const std::uint8_t>& bytes) = 0;
  // Where the module file lives. A system with nowhere to put it may throw a
  // std::runtime_error that says why.
  virtual std::string module_file_path() = 0;
  // Creates a new private file for writing beside path, under a name that no file had, and
  // says which. It then takes path's place through replace_file, or is deleted.
  virtual bool create_temporary_file(const std::string& path, std::string& temporary,
                                     File& file) = 0;
  // Renames the closed file from to the name to in one step, replacing whatever stood there
  // (a link is replaced, never followed).
  virtual bool replace_file(const std::string& from, const std::string& to) = 0;
  virtual bool open_file(const std::string& path, File& file) = 0;
  // Both return the number of bytes moved.
  virtual std::size_t write_file(File file, const void* bytes, std::size_t count) = 0;
  virtual std::size_t read_file(File file, void* bytes, std::size_t count) = 0;
  virtual bool seek_file(File file, std::uint64_t offset) = 0;
  virtual void close_file(File file) = 0;
  virtual bool delete_file(const std::string& path) = 0;
  // Seeds the generator.
  virtual std::uint64_t time_of_day() = 0;
};

}  // namespace platform
