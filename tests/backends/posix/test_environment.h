/*
 * Lets a test change the process's environment and use the real file system, then puts both back
 * at scope end. The environment guard saves a variable's old value before each change; the folder
 * guard deletes its whole tree. Locals are destroyed in reverse order, so a folder declared before
 * the environment guard outlives it.
 */
#pragma once
// Environment variables set for a test's scope and a private folder removed after it.
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace backends::testing {

namespace fs = std::filesystem;

class ScopedEnvironment {
 public:
  ~ScopedEnvironment() {
    // Newest first, so a variable changed twice ends at its first saved value: from 1, setting 2
    // then 3 saves 1 and 2, and restores 2 then 1.
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second) {
        setenv(it->first.c_str(), it->second->c_str(), 1);
      } else {
        unsetenv(it->first.c_str());
      }
    }
  }
  void set(const char* name, const std::string& value) {
    save(name);
    setenv(name, value.c_str(), 1);
  }
  void unset(const char* name) {
    save(name);
    unsetenv(name);
  }

 private:
  void save(const char* name) {
    const char* old = std::getenv(name);
    // nullopt marks a variable that was not set, as distinct from one set to an empty string.
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
  }
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// A fresh directory of mode 0700, removed with everything in it.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "intro-sdl-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~TempDir() {
    std::error_code ignored;
    // Gives the owner access to the top folder again, in case a test took it away; the error code
    // keeps the destructor from throwing.
    fs::permissions(path_, fs::perms::owner_all, ignored);
    fs::remove_all(path_, ignored);
  }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Everything in the file at PATH.
inline std::string contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace backends::testing
