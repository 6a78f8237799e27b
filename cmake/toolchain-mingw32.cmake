# 32-bit Windows (PE32) with Debian's MinGW-w64 (the -win32 thread model).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)
set(INTRO_MINGW_TRIPLE i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-mingw-common.cmake)
# Tests run under Wine where it is installed (its 32-bit half runs PE32 programs).
find_program(INTRO_WINE NAMES wine)
if(INTRO_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${INTRO_WINE})
endif()
