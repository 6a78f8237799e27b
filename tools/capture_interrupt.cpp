#include "tools/capture_interrupt.h"

#include <signal.h>

#include <csignal>
#include <vector>

namespace capture {

namespace {

// Every signal that ends a process by default and is sent to it rather than raised by a
// fault of its own (SIGSEGV, SIGFPE, SIGILL, SIGBUS, SIGTRAP, SIGSYS and SIGABRT keep their
// course: returning from them would only fault again). SIGPIPE and SIGXFSZ are ignored
// instead.
std::vector<int> ending_signals() {
  std::vector<int> list = {SIGHUP,  SIGINT,    SIGQUIT, SIGTERM, SIGALRM, SIGUSR1,
                           SIGUSR2, SIGVTALRM, SIGPROF, SIGXCPU, SIGPOLL};
#ifdef SIGSTKFLT
  list.push_back(SIGSTKFLT);
#endif
#ifdef SIGPWR
  list.push_back(SIGPWR);
#endif
  for (int number = SIGRTMIN; number <= SIGRTMAX; ++number) list.push_back(number);
  return list;
}
constexpr int ignored_signals[] = {SIGPIPE, SIGXFSZ};

// The one thing a signal handler may safely touch.
volatile std::sig_atomic_t caught = 0;
// What the guard found, by signal number, to put back.
struct sigaction previous[NSIG];

void on_signal(int number) { caught = number; }

void put_back() {
  for (const int number : ending_signals()) sigaction(number, &previous[number], nullptr);
  for (const int number : ignored_signals) sigaction(number, &previous[number], nullptr);
}

}  // namespace

InterruptGuard::InterruptGuard() {
  caught = 0;
  struct sigaction action {};
  action.sa_handler = on_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a blocked write or wait returns and sees the flag
  for (const int number : ending_signals()) {
    sigaction(number, &action, &previous[number]);
    // A signal the caller chose to ignore (nohup, a background job) stays ignored.
    if (previous[number].sa_handler == SIG_IGN) sigaction(number, &previous[number], nullptr);
  }
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  for (const int number : ignored_signals) sigaction(number, &ignore, &previous[number]);
}

InterruptGuard::~InterruptGuard() { put_back(); }

void InterruptGuard::pass_on() const {
  const int number = caught;
  if (number == 0) return;
  put_back();
  signal(number, SIG_DFL);
  raise(number);
}

bool interrupted() { return caught != 0; }

}  // namespace capture
