#include "backends/sdl/sdl_notice.h"

#include <SDL.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace backends::sdl {

namespace {

bool set(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && value[0] != '\0';
}

constexpr int yes_button = 0;
constexpr int no_button = 1;
constexpr int no_answer = 255;  // the child's status when no button was pressed

// The box waits for a click, maybe for ever; an ending signal must still end the program.
// So the box runs in a child in a process group of its own (with whatever SDL starts for
// it), while this process waits for it or for the signal, taken synchronously: on a signal
// the whole group is killed and the child reaped, as if the box had been closed.
int button_pressed(const SDL_MessageBoxData& data) {
  sigset_t taken;
  sigemptyset(&taken);
  sigaddset(&taken, SIGCHLD);
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    // One ignored (nohup, a background job) stays ignored.
    struct sigaction now {};
    sigaction(signal, nullptr, &now);
    if ((now.sa_flags & SA_SIGINFO) != 0 || now.sa_handler != SIG_IGN) sigaddset(&taken, signal);
  }
  sigset_t previous;
  pthread_sigmask(SIG_BLOCK, &taken, &previous);
  const pid_t child = fork();
  if (child == 0) {
    setpgid(0, 0);
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    int button = -1;
    if (SDL_ShowMessageBox(&data, &button) != 0 || button < 0) button = no_answer;
    _exit(button);
  }
  int answer = -1;
  if (child > 0) {
    // Here too, so that the group is there before a signal can come.
    setpgid(child, child);
    for (;;) {
      const int signal = sigwaitinfo(&taken, nullptr);
      if (signal < 0) continue;  // EINTR
      int status = 0;
      if (signal == SIGCHLD) {
        if (waitpid(child, &status, WNOHANG) != child) continue;
      } else {
        kill(-child, SIGKILL);
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        break;
      }
      if (WIFEXITED(status) && WEXITSTATUS(status) != no_answer) answer = WEXITSTATUS(status);
      break;
    }
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return answer;
}

}  // namespace

Surroundings surroundings() {
  Surroundings around;
  around.error_is_terminal = isatty(STDERR_FILENO) == 1;
  around.display_named = set("DISPLAY") || set("WAYLAND_DISPLAY");
  // The drivers that show nothing, asked for by name, have no screen for a box either.
  const char* driver = SDL_WasInit(SDL_INIT_VIDEO) != 0 ? SDL_GetCurrentVideoDriver() : nullptr;
  around.video_shows = driver != nullptr && std::strcmp(driver, "dummy") != 0 &&
                       std::strcmp(driver, "offscreen") != 0;
  return around;
}

bool wants_box(const Surroundings& around) {
  return !around.error_is_terminal && around.display_named && around.video_shows;
}

Answer ask(const Surroundings& around, const char* program, const char* line, const char* box,
           const char* yes, const char* no) {
  Answer answer;
  // Also where the box shows: a log or a journal may be reading standard error.
  answer.said = std::fprintf(stderr, "%s\n", line) >= 0 && std::fflush(stderr) == 0;
  if (!wants_box(around)) return answer;
  // The way on at the right, as the desktops place it.
  const SDL_MessageBoxButtonData buttons[] = {
      {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, no_button, no},
      {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, yes_button, yes},
  };
  SDL_MessageBoxData data{};
  data.flags = SDL_MESSAGEBOX_INFORMATION | SDL_MESSAGEBOX_BUTTONS_LEFT_TO_RIGHT;
  data.title = program;
  data.message = box;
  data.numbuttons = 2;
  data.buttons = buttons;
  answer.yes = button_pressed(data) == yes_button;
  return answer;
}

}  // namespace backends::sdl
