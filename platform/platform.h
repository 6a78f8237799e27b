#pragma once
// Everything the show asks of its operating system, one interface per family.
#include "platform/screen.h"
#include "platform/system_services.h"
#include "platform/sound_output.h"
#include "platform/windowing.h"

namespace platform {

struct Platform {
  Windowing& windowing;
  Screen& screen;
  SoundOutput& sound;
  SystemServices& system;
};

}  // namespace platform
