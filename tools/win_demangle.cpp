// An exception that nobody catches ends intro-show.exe through the C++ library's terminate
// handler, which names the exception's type on standard error. To spell that name as in
// the source it would carry the library's name decoder, a third of the program for a line
// that a program started from Explorer never shows: cmake/windows.cmake sends the handler's
// one call here (-Wl,--wrap=__cxa_demangle), and the type is named as the compiler spells
// it (St13runtime_error for std::runtime_error), followed by what() as before.
#include <cstddef>

extern "C" char* __wrap___cxa_demangle(const char*, char*, std::size_t*, int* status) {
  if (status != nullptr) *status = -2;  // not a name it decodes: printed as it is
  return nullptr;
}
