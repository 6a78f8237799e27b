#include "backends/posix/hang_up.h"

#include <csignal>

namespace backends::posix {

namespace {
// Set by the handler, taken by take(): the one thing a handler may touch.
volatile std::sig_atomic_t hung_up = 0;
void on_hang_up(int) { hung_up = 1; }
}  // namespace

HangUp::HangUp() {
  struct sigaction action {};
  action.sa_handler = on_hang_up;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  hung_up = 0;
  sigaction(SIGHUP, &action, &previous_);
  if (previous_.sa_handler == SIG_IGN) sigaction(SIGHUP, &previous_, nullptr);
}

HangUp::~HangUp() { sigaction(SIGHUP, &previous_, nullptr); }

bool HangUp::take() {
  if (hung_up == 0) return false;
  hung_up = 0;
  return true;
}

}  // namespace backends::posix
