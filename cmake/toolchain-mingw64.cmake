# 64-bit Windows with Debian's MinGW-w64 (the -win32 thread model).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(INTRO_MINGW_TRIPLE x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-mingw-common.cmake)
# Tests run under Wine where it is installed.
find_program(INTRO_WINE NAMES wine wine64)
if(INTRO_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${INTRO_WINE})
endif()
