# 64-bit ARM Linux with Debian's cross compiler; the target's libraries are Debian's own
# arm64 packages installed beside the build machine's (multiarch).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
find_program(CMAKE_C_COMPILER NAMES aarch64-linux-gnu-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES aarch64-linux-gnu-g++ REQUIRED)

# The library architecture makes find_library and find_package look in the arm64 folders;
# pkg-config is pointed there too, away from the build machine's.
set(ENV{PKG_CONFIG_LIBDIR} "/usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

# Tests and other target programs run under user-mode emulation where it is installed,
# with the multiarch arm64 C library that the -dev packages bring. Not the cross
# compiler's copy under /usr/aarch64-linux-gnu: its loader would pick the newer multiarch
# libc.so.6 from the system's library cache, and the mismatched pair hangs threads.
find_program(INTRO_QEMU_AARCH64 qemu-aarch64)
if(INTRO_QEMU_AARCH64)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${INTRO_QEMU_AARCH64};-L;/" CACHE STRING
      "Runs the target's programs on the build machine")
endif()
