#pragma once
// The tests' one way into what the SDL backend's classes keep to themselves.
#include "backends/memory/memory_screen.h"
#include "backends/sdl/sdl_platform.h"

namespace backends::sdl {

struct TestAccess {
  // The screen the show draws on, so that a test can stand between it and the presenter.
  static memory::MemoryScreen& screen(SdlPlatform& platform) { return platform.screen_; }
};

}  // namespace backends::sdl
