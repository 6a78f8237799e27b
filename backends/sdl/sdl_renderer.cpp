#include "backends/sdl/sdl_renderer.h"

#include <cctype>
#include <cstring>
#include <string>

namespace backends::sdl {

namespace {

// Whether the renderer is OpenGL drawn by a software rasteriser (Mesa's llvmpipe or
// softpipe, or another that says "software"), as on a machine without a GPU. Asked of the
// context the renderer has just made current.
bool opengl_on_the_cpu(const SDL_RendererInfo& info) {
  if (info.name == nullptr || std::strncmp(info.name, "opengl", 6) != 0 ||
      SDL_GL_GetCurrentContext() == nullptr)
    return false;
  using GetString = const unsigned char* (*)(unsigned int);
  constexpr unsigned int gl_renderer = 0x1F01;
  const auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  const unsigned char* name = get_string != nullptr ? get_string(gl_renderer) : nullptr;
  if (name == nullptr) return false;
  std::string lower(reinterpret_cast<const char*>(name));
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const char* word : {"llvmpipe", "softpipe", "software"})
    if (lower.find(word) != std::string::npos) return true;
  return false;
}

int software_driver() {
  for (int i = 0; i < SDL_GetNumRenderDrivers(); ++i) {
    SDL_RendererInfo info{};
    if (SDL_GetRenderDriverInfo(i, &info) == 0 && info.name != nullptr &&
        std::strcmp(info.name, "software") == 0)
      return i;
  }
  return -1;
}

}  // namespace

SDL_Renderer* create_renderer(SDL_Window* window) {
  SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, 0);
  SDL_RendererInfo info{};
  if (renderer == nullptr || SDL_GetHint(SDL_HINT_RENDER_DRIVER) != nullptr ||
      SDL_GetRendererInfo(renderer, &info) != 0 || !opengl_on_the_cpu(info))
    return renderer;
  const int software = software_driver();
  if (software < 0) return renderer;
  SDL_DestroyRenderer(renderer);
  // Otherwise SDL would show the window's memory through OpenGL again.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  renderer = SDL_CreateRenderer(window, software, 0);
  return renderer != nullptr ? renderer : SDL_CreateRenderer(window, -1, 0);
}

bool draws_on_gpu(SDL_Renderer* renderer) {
  SDL_RendererInfo info{};
  return SDL_GetRendererInfo(renderer, &info) == 0 &&
         (info.flags & SDL_RENDERER_ACCELERATED) != 0 && !opengl_on_the_cpu(info);
}

}  // namespace backends::sdl
