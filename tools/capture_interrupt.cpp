#include "tools/capture_interrupt.h"

#include <signal.h>

#include <csignal>

namespace capture {

namespace {

constexpr int signals[] = {SIGINT, SIGTERM, SIGHUP};

// The one thing a signal handler may safely touch.
volatile std::sig_atomic_t caught = 0;
struct sigaction previous[3];

void on_signal(int number) { caught = number; }

}  // namespace

InterruptGuard::InterruptGuard() {
  caught = 0;
  struct sigaction action {};
  action.sa_handler = on_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a blocked write or wait returns and sees the flag
  for (int i = 0; i < 3; ++i) {
    sigaction(signals[i], &action, &previous[i]);
    // A signal the caller chose to ignore (nohup, a background job) stays ignored.
    if (previous[i].sa_handler == SIG_IGN) sigaction(signals[i], &previous[i], nullptr);
  }
}

InterruptGuard::~InterruptGuard() {
  for (int i = 0; i < 3; ++i) sigaction(signals[i], &previous[i], nullptr);
}

void InterruptGuard::pass_on() const {
  const int number = caught;
  if (number == 0) return;
  for (int i = 0; i < 3; ++i) sigaction(signals[i], &previous[i], nullptr);
  signal(number, SIG_DFL);
  raise(number);
}

bool interrupted() { return caught != 0; }

}  // namespace capture
