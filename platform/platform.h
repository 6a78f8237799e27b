#pragma once
// Everything the show asks of its operating system, one interface per family.
#include "platform/display_device.h"
#include "platform/system_services.h"
#include "platform/text.h"
#include "platform/wave_output.h"
#include "platform/windowing.h"

namespace platform {

struct Platform {
  Windowing& windowing;
  DisplayDevice& display;
  TextDrawing& text;
  WaveOutput& wave;
  SystemServices& system;
};

}  // namespace platform
