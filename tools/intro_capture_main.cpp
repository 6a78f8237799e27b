// intro-capture: the show on the headless backend, writing what it showed and played.
#include <exception>
#include <iostream>
#include <string>

#include "tools/capture_interrupt.h"
#include "tools/capture_options.h"
#include "tools/capture_run.h"

int main(int argc, char** argv) {
  // Whatever goes wrong ends in one line and status 1, never in an abort.
  try {
    int status = 0;
    const auto options = command_line::read(capture::program, argc, argv, status);
    if (!options) return status;
    std::string error;
    if (!capture::check(*options, error))
      return command_line::refuse(capture::program.name, error, command_line::usage(capture::program));
    const capture::InterruptGuard guard;
    status = capture::run_capture(*options, std::cerr);
    guard.pass_on();
    return status;
  } catch (const std::exception& e) {
    std::cerr << "intro-capture: " << e.what() << "\n";
  } catch (...) {
    std::cerr << "intro-capture: unexpected error\n";
  }
  return 1;
}
