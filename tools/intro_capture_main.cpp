// intro-capture: the show on the headless backend, writing what it showed and played.
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "tools/capture_interrupt.h"
#include "tools/capture_options.h"
#include "tools/capture_run.h"

int main(int argc, char** argv) {
  // Whatever goes wrong ends in one line and status 1, never in an abort.
  try {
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
    const capture::InterruptGuard guard;
    const int status = capture::run_capture(*options, std::cerr);
    guard.pass_on();
    return status;
  } catch (const std::exception& e) {
    std::cerr << "intro-capture: " << e.what() << "\n";
  } catch (...) {
    std::cerr << "intro-capture: unexpected error\n";
  }
  return 1;
}
