#include "tools/command_line.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace command_line {

namespace {

// Where the meanings start in the usage.
constexpr std::size_t meaning_column = 22;

// The first `limit` characters of UTF-8 text (whole ones: a box shows them in UTF-16).
std::string shortened(const std::string& text, std::size_t limit) {
  std::size_t characters = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool starts_one = (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
    if (starts_one && characters++ == limit) return text.substr(0, i) + "\u2026";
  }
  return text;
}
// One message on standard error, in one write: plain text, as the Windows program links no
// formatted printing (MinGW's own would add 30 KB to it).
void say(const std::string& text) { std::fputs(text.c_str(), stderr); }

}  // namespace

bool Words::next() {
  if (index_ >= arguments_.size()) return false;
  ++index_;
  return true;
}

std::string_view Words::name() const {
  const std::string_view word = arguments_[index_ - 1];
  return word.starts_with("--") ? word.substr(0, word.find('=')) : word;
}

bool Words::take_value(bool wanted, std::string_view& value, std::string& error) {
  const std::string_view word = arguments_[index_ - 1];
  const std::string_view name = this->name();
  if (word.size() > name.size()) {
    value = word.substr(name.size() + 1);
    if (wanted) return true;
    error = "unexpected value for " + std::string(name) + ": " + std::string(value);
    return false;
  }
  if (!wanted) return true;
  // "--wav --frames 10" is a forgotten file name, not a file called "--frames"; such a
  // name can still be given as "--wav=--frames".
  if (index_ >= arguments_.size() || arguments_[index_].starts_with("--")) {
    error = "missing value for " + std::string(name);
    return false;
  }
  value = arguments_[index_++];
  return true;
}

std::string Words::unknown() const {
  const std::string& word = arguments_[index_ - 1];
  return (word.starts_with("-") ? "unknown option " : "unexpected argument ") + word;
}

std::string bad_value(std::string_view name, std::string_view value) {
  return "bad value for " + std::string(name) + ": " + std::string(value);
}

std::string usage_line(const char* name, const char* value, const char* meaning) {
  std::string line = std::string("  ") + name;
  if (value != nullptr) (line += ' ') += value;
  line.resize(std::max(line.size() + 1, meaning_column), ' ');
  return line + meaning + "\n";
}

std::string version(const char* program) {
  return std::string(program) + " " + INTRO_VERSION + "\n";
}

// A failed write (a full disk) is an error, as GNU tools have it, not a silent success.
int answer(const char* program, const std::string& text) {
  if (std::fputs(text.c_str(), stdout) >= 0 && std::fflush(stdout) == 0) return 0;
  const std::string why = std::strerror(errno);
  say(std::string(program) + ": write error: " + why + "\n");
  return 1;
}

int refuse(const char* program, const std::string& error, const std::string& usage) {
  say(std::string(program) + ": " + error + "\n" + usage);
  return 2;
}

std::string refusal_box(const char* program, const std::string& error) {
  return shortened(error, box_line_characters) + "\n" + program + " --help lists the options.";
}

bool read_text(std::string_view text, std::string& value) {
  if (text.empty()) return false;
  value = text;
  return true;
}

}  // namespace command_line
