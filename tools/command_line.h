#pragma once
// The command lines of intro-show and intro-capture, read one way. Each program gives a table of
// its options; the usage is printed from it, --help and --version are shared. Options are
// long ones, "--name value" or "--name=value" (the GNU forms); a name is never shortened and
// a word that looks like an option is never taken as another option's value, so a slip of
// the keyboard is refused instead of guessed at.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace command_line {

// One row of a program's table.
template <class Options>
struct Option {
  const char* name;     // with its dashes: "--frames"
  const char* value;    // what the usage calls its value ("N"); nullptr for a flag
  const char* meaning;  // the rest of its line in the usage
  // Takes the value (empty for a flag) into options; false for a bad value.
  bool (*take)(Options& options, std::string_view value);
};

template <class Options>
struct Program {
  const char* name;   // "intro-show", as the messages call it
  const char* about;  // the lines between the usage line and the options
  std::span<const Option<Options>> options;  // --help and --version are added to them
  const char* after;  // the lines after the options
};

// What a command line asks for.
template <class Options>
struct Request {
  Options options;
  bool help = false;
  bool version = false;
};

// The words of a command line, as parse reads them.
class Words {
 public:
  explicit Words(const std::vector<std::string>& arguments) : arguments_(arguments) {}

  // Moves on to the next word; false at the end.
  bool next();
  // The option's name in the word ("--frames" in "--frames=10"), or the whole word.
  std::string_view name() const;
  // Reads the option's value from the word or, taking it, from the one after; for a flag,
  // checks that it has none. False, with why in error, when that fails.
  bool take_value(bool wanted, std::string_view& value, std::string& error);
  // Why the word is refused when its name is not in the table.
  std::string unknown() const;

 private:
  const std::vector<std::string>& arguments_;
  std::size_t index_ = 0;  // one past the current word
};

std::string bad_value(std::string_view name, std::string_view value);

// Reads the arguments after the program's name; nothing, with why in error, on the first
// bad one.
template <class Options>
std::optional<Request<Options>> parse(const Program<Options>& program,
                                      const std::vector<std::string>& arguments,
                                      std::string& error) {
  Request<Options> request;
  Words words(arguments);
  while (words.next()) {
    const std::string_view name = words.name();
    std::string_view value;
    if (name == "--help" || name == "--version") {
      if (!words.take_value(false, value, error)) return std::nullopt;
      (name == "--help" ? request.help : request.version) = true;
      continue;
    }
    const auto option = std::find_if(program.options.begin(), program.options.end(),
                                     [&](const Option<Options>& row) { return name == row.name; });
    if (option == program.options.end()) {
      error = words.unknown();
      return std::nullopt;
    }
    if (!words.take_value(option->value != nullptr, value, error)) return std::nullopt;
    if (!option->take(request.options, value)) {
      error = bad_value(name, value);
      return std::nullopt;
    }
  }
  return request;
}

// One line of a usage: the option, its value's name and what it does, in two columns.
std::string usage_line(const char* name, const char* value, const char* meaning);

template <class Options>
std::string usage(const Program<Options>& program) {
  std::string text = "usage: " + std::string(program.name) + " [options]\n" + program.about;
  for (const Option<Options>& option : program.options)
    text += usage_line(option.name, option.value, option.meaning);
  text += usage_line("--help", nullptr, "print this summary and exit");
  text += usage_line("--version", nullptr, "print the version and exit");
  return text + program.after;
}

// The answer to --version: "intro-show 1.0.0".
std::string version(const char* program);
// Writes an answer (to --help, --version, intro-show's --stats) on standard output: 0, or 1
// after a line on standard error when it could not be written.
int answer(const char* program, const std::string& text);
// Says why an argument is refused, and the usage, on standard error: 2.
int refuse(const char* program, const std::string& error, const std::string& usage);
// The same for a message box, whose proportional font would scatter the usage's columns:
// what was wrong, and where the options are listed. A box sets the line as one, however
// long: what was wrong is cut to box_line_characters characters, an ellipsis after them.
inline constexpr std::size_t box_line_characters = 72;
std::string refusal_box(const char* program, const std::string& error);

// What both programs do first. Returns the options to run with; or nothing, having answered
// --help or --version or refused a bad argument as above, with the status to end with.
template <class Options>
std::optional<Options> read(const Program<Options>& program, int argc, char** argv, int& status) {
  std::string error;
  const auto request = parse(program, std::vector<std::string>(argv + 1, argv + argc), error);
  if (!request) {
    status = refuse(program.name, error, usage(program));
  } else if (request->help) {
    status = answer(program.name, usage(program));
  } else if (request->version) {
    status = answer(program.name, version(program.name));
  } else {
    return request->options;
  }
  return std::nullopt;
}

// Reads a whole number from minimum to maximum into number: decimal digits, no space or
// plus sign, nothing that would wrap. False, with number as it was, for anything else.
template <class Number>
bool read_number(std::string_view text, Number& number, std::type_identity_t<Number> minimum,
                 std::type_identity_t<Number> maximum = std::numeric_limits<Number>::max()) {
  Number read{};
  const char* const end = text.data() + text.size();
  const auto [stop, status] = std::from_chars(text.data(), end, read);
  if (status != std::errc() || stop != end || read < minimum || read > maximum) return false;
  number = read;
  return true;
}

// Reads "F[,F..]", whole numbers from 1, adding each to frames (after those already there):
// nothing empty between the commas or at either end. False at the first bad one.
inline bool read_frame_list(std::string_view text, std::vector<std::uint64_t>& frames) {
  for (;;) {
    const std::size_t comma = text.find(',');
    std::uint64_t frame = 0;
    if (!read_number(text.substr(0, comma), frame, 1)) return false;
    frames.push_back(frame);
    if (comma == std::string_view::npos) return true;
    text.remove_prefix(comma + 1);
  }
}

// Takes a value that names something (a file, a folder): any but an empty one.
bool read_text(std::string_view text, std::string& value);

}  // namespace command_line
