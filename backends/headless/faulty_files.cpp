/*
 * Forwards file operations to the services within, after consulting the hooks. Where refuses is
 * used, the call is recorded before the decision, so a refused one is in the record too, and the
 * services within are not reached. Operations whose recorded argument is their own result are
 * recorded afterwards instead.
 */
#include "backends/headless/faulty_files.h"

namespace backends::headless {

bool FaultyFiles::find_resource(const char* type, const char* name,
                                std::span<const std::uint8_t>& bytes) {
  // The hooks are asked first and the record comes last, because the size is known only after the
  // search. When the search is made to fail, bytes is not touched here.
  const bool found = !hooks_.fails(Call::find_resource) && system_.find_resource(type, name, bytes);
  hooks_.record(Call::find_resource, found ? bytes.size() : 0);
  return found;
}

std::string FaultyFiles::module_file_path() {
  // There is no failure to report through this result, so the hooks are only told of the call, not
  // asked.
  std::string path = system_.module_file_path();
  hooks_.record(Call::module_file_path, path.size());
  return path;
}

bool FaultyFiles::create_temporary_file(const std::string& path, std::string& temporary,
                                        platform::File& file) {
  // The length recorded is that of the path asked for, since the temporary name does not exist
  // yet.
  return !hooks_.refuses(Call::create_temporary_file, path.size()) &&
         system_.create_temporary_file(path, temporary, file);
}

bool FaultyFiles::replace_file(const std::string& from, const std::string& to) {
  return !hooks_.refuses(Call::replace_file, to.size()) && system_.replace_file(from, to);
}

bool FaultyFiles::open_file(const std::string& path, platform::File& file) {
  return !hooks_.refuses(Call::open_file, path.size()) && system_.open_file(path, file);
}

std::size_t FaultyFiles::write_file(platform::File file, const void* bytes, std::size_t count) {
  // The count recorded is the one requested; the services within may still move fewer bytes.
  return hooks_.refuses(Call::write_file, count) ? 0 : system_.write_file(file, bytes, count);
}

std::size_t FaultyFiles::read_file(platform::File file, void* bytes, std::size_t count) {
  return hooks_.refuses(Call::read_file, count) ? 0 : system_.read_file(file, bytes, count);
}

bool FaultyFiles::seek_file(platform::File file, std::uint64_t offset) {
  return !hooks_.refuses(Call::seek_file, offset) && system_.seek_file(file, offset);
}

void FaultyFiles::close_file(platform::File file) {
  // A close is recorded but cannot be refused, so the handle always reaches the services within.
  hooks_.record(Call::close_file, static_cast<std::uint64_t>(file));
  system_.close_file(file);
}

bool FaultyFiles::delete_file(const std::string& path) {
  return !hooks_.refuses(Call::delete_file, path.size()) && system_.delete_file(path);
}

std::uint64_t FaultyFiles::time_of_day() {
  const std::uint64_t value = system_.time_of_day();
  hooks_.record(Call::time_of_day, value);
  return value;
}

}  // namespace backends::headless
