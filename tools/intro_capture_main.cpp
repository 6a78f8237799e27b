// intro-capture: the show on the headless backend, writing what it showed and played.
#include <iostream>
#include <string>
#include <vector>

#include "tools/capture_options.h"
#include "tools/capture_run.h"

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  std::string error;
  const auto options = capture::parse_options(arguments, error);
  if (!options) {
    std::cerr << "intro-capture: " << error << "\n" << capture::usage();
    return 2;
  }
  if (options->help) {
    std::cout << capture::usage();
    return 0;
  }
  if (options->version) {
    std::cout << "intro-capture " << INTRO_VERSION << "\n";
    return 0;
  }
  return capture::run_capture(*options, std::cerr);
}
