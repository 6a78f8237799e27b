#pragma once
// A closed terminal's hang-up (SIGHUP), caught while this object lives, so that the program
// can end as when its window is closed instead of being killed.
#include <signal.h>

namespace backends::posix {

class HangUp {
 public:
  // Catches the signal; one started with nohup keeps ignoring it.
  HangUp();
  // Puts back the handling found.
  ~HangUp();
  HangUp(const HangUp&) = delete;
  HangUp& operator=(const HangUp&) = delete;

  // True once for the hang-ups since the last call.
  bool take();

 private:
  struct sigaction previous_ {};
};

}  // namespace backends::posix
