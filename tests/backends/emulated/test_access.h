#pragma once
// The tests' one way into what the emulated backend's classes keep to themselves: a file
// placed or read back outright, whether one is there, the handles still open, a resource or
// module path the backends never set, and the window's state.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "backends/emulated/emulated_files.h"
#include "backends/emulated/emulated_windowing.h"

namespace backends::emulated {

struct TestAccess {
  static void put(EmulatedFiles& files, const std::string& path,
                  std::span<const std::uint8_t> bytes) {
    files.files_[path].assign(bytes.begin(), bytes.end());
  }
  // Empty when missing.
  static std::vector<std::uint8_t> contents(const EmulatedFiles& files, const std::string& path) {
    const auto found = files.files_.find(path);
    return found == files.files_.end() ? std::vector<std::uint8_t>{} : found->second;
  }
  static bool exists(const EmulatedFiles& files, const std::string& path) {
    return files.exists(path);
  }
  static std::size_t open_handles(const EmulatedFiles& files) { return files.open_.size(); }
  static void clear_resource(EmulatedFiles& files) { files.has_resource_ = false; }
  static void set_module_file_path(EmulatedFiles& files, std::string path) {
    files.module_path_ = std::move(path);
  }
  static bool window_open(const EmulatedWindowing& windowing) { return windowing.open_; }
  static const platform::WindowNames& names(const EmulatedWindowing& windowing) {
    return windowing.names_;
  }
  static bool cursor_hidden(const EmulatedWindowing& windowing) { return windowing.cursor_hidden_; }
};

}  // namespace backends::emulated
