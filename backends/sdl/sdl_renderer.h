#pragma once
// Choosing a window's renderer, and whether it draws on the graphics hardware.
#include <SDL.h>

namespace backends::sdl {

// SDL's first choice of renderer, unless that is OpenGL drawn on the CPU: there SDL's own
// software renderer, drawing straight into the window's shared memory, shows a frame for a
// fraction of the cost (no texture sampled per pixel, no second copy). A renderer named in
// SDL_RENDER_DRIVER is kept as it is. Null when the window can have none.
SDL_Renderer* create_renderer(SDL_Window* window);

// Whether the renderer draws on the graphics hardware: accelerated, and not OpenGL drawn by
// a software rasteriser.
bool draws_on_gpu(SDL_Renderer* renderer);

}  // namespace backends::sdl
