# Windows: the show over DirectDraw, waveOut, user32 and gdi32, cross-compiled with MinGW-w64.
# Included by CMakeLists.txt after the shared libraries are defined. The tune is a real
# resource of the executable and the system draws the text, so the embedded tune and the
# emulated windowing are left out of the default build; the sound queue is in, for --mute. The memory screen is in: it
# is what the show falls back to, shown in a window, where the exclusive mode is refused.
enable_language(RC)
set_target_properties(intro_resources intro_emulated PROPERTIES EXCLUDE_FROM_ALL ON)

# Each .exe runs alone, without the compiler's run-time DLLs. No link time in the PE header:
# the same sources give the same executable.
add_link_options(-static -static-libgcc -static-libstdc++ -Wl,--no-insert-timestamp)

# DDraw.dll is loaded at run time, so there is no import library for it.
intro_library(intro_win32 GLOBS backends/win32/*.cpp
              LIBS intro_platform intro_direct_draw intro_memory intro_presenting intro_sound user32
                   gdi32 winmm shell32)
target_compile_definitions(intro_win32 PUBLIC WIN32_LEAN_AND_MEAN NOMINMAX)

# The program stays small (check-windows.sh holds it to 400 KB): what runs once or rarely (the
# command lines, the Windows backend's set-up, boxes and devices, the timing report) is built
# for size; the show and the widening of its frames stay built for speed. The terminate
# handler's name decoder is left out (tools/win_demangle.cpp).
target_compile_options(intro_win32 PRIVATE -Os)
file(GLOB pacing_sources CONFIGURE_DEPENDS backends/pacing/*.cpp)
set_source_files_properties(tools/win_main.cpp tools/win_demangle.cpp ${pacing_sources}
                            PROPERTIES COMPILE_OPTIONS -Os)

# The emblem icon, drawn by intro-make-icon as for the desktop icons.
set(icon_dir "${CMAKE_BINARY_DIR}/generated")
set(icon "${icon_dir}/intro.ico")
add_custom_command(
  OUTPUT "${icon}"
  COMMAND ${CMAKE_COMMAND} -E make_directory "${icon_dir}"
  COMMAND ${intro_make_icon} --ico "${icon}" 16 24 32 48 256
  DEPENDS ${intro_build_tools}
  COMMENT "Drawing the Windows icon from the emblem"
  VERBATIM)
add_custom_target(intro_icon DEPENDS "${icon}")
# windres finds the tune beside the script and the icon where it was drawn.
set_source_files_properties(assets/intro.rc PROPERTIES
  OBJECT_DEPENDS "${CMAKE_SOURCE_DIR}/assets/tune.mod;${icon}")

# The version resource, with the project's version filled in.
configure_file(assets/version.rc.in "${icon_dir}/version.rc" @ONLY)

# The viewer's command line, the same table as on every other system.
intro_library(intro_command_line GLOBS tools/command_line.cpp tools/intro_options.cpp
              LIBS intro_platform)
target_compile_definitions(intro_command_line PRIVATE INTRO_VERSION="${PROJECT_VERSION}")
target_compile_options(intro_command_line PRIVATE -Os)

add_executable(intro-show WIN32 tools/win_main.cpp tools/win_demangle.cpp assets/intro.rc
               "${icon_dir}/version.rc")
target_link_libraries(intro-show PRIVATE intro_show intro_win32 intro_command_line intro_warnings)
target_link_options(intro-show PRIVATE -Wl,--wrap=__cxa_demangle)
target_include_directories(intro-show PRIVATE ${CMAKE_SOURCE_DIR}/assets "${icon_dir}")
add_dependencies(intro-show intro_icon)

# For the checks only, never shipped: the same program with every display mode refused, so
# that the way out is seen on any machine.
add_executable(intro-refused-display WIN32 tools/win_main.cpp tools/win_demangle.cpp
               assets/intro.rc "${icon_dir}/version.rc")
target_link_libraries(intro-refused-display PRIVATE intro_show intro_win32 intro_command_line
                      intro_warnings)
target_link_options(intro-refused-display PRIVATE -Wl,--wrap=__cxa_demangle)
target_compile_definitions(intro-refused-display PRIVATE INTRO_REFUSED_DISPLAY)
target_include_directories(intro-refused-display PRIVATE ${CMAKE_SOURCE_DIR}/assets "${icon_dir}")
add_dependencies(intro-refused-display intro_icon)

# Unit tests for the Windows compiler: the tables and the player, which need no headless
# backend, plus the Windows backend's own; they run through CMAKE_CROSSCOMPILING_EMULATOR.
set(INTRO_GOOGLETEST_SOURCE "/usr/src/googletest" CACHE PATH "GoogleTest sources to build for Windows")
option(INTRO_WINDOWS_TESTS "Build the unit tests for Windows" ON)
if(INTRO_WINDOWS_TESTS AND NOT EXISTS "${INTRO_GOOGLETEST_SOURCE}/CMakeLists.txt")
  message(FATAL_ERROR "No GoogleTest sources in ${INTRO_GOOGLETEST_SOURCE} for the unit tests "
                      "(apt-get install googletest, or -DINTRO_WINDOWS_TESTS=OFF)")
endif()
if(INTRO_WINDOWS_TESTS)
  set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  add_subdirectory(${INTRO_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
  # The -win32 thread model has no std::mutex: GoogleTest gets a Notification of its own.
  # Its build defines the GTest:: names that intro_add_test links.
  foreach(library gtest gtest_main gmock gmock_main)
    target_compile_definitions(${library} PUBLIC GTEST_HAS_NOTIFICATION_=1)
    target_compile_options(${library} PUBLIC -include ${CMAKE_SOURCE_DIR}/tests/backends/win32/gtest_notification.h)
  endforeach()
  enable_testing()

  # Unix paths reach Windows programs under Wine through drive Z:.
  set(intro_test_source_dir "Z:${CMAKE_SOURCE_DIR}")
  set(libs LIBS intro_show intro_win32 intro_memory intro_emulated_files intro_faults)
  intro_add_test(display SOURCES tests/display/test_colour_tables.cpp ${libs})
  intro_add_test(effects SOURCES tests/effects/test_tables.cpp tests/effects/test_scene1.cpp
                 tests/effects/test_random.cpp ${libs})
  intro_add_test(music SOURCES tests/music/test_audio_output.cpp tests/music/test_loader.cpp
                 tests/music/test_mixer.cpp tests/music/test_song.cpp tests/music/test_updater.cpp ${libs})
  intro_add_test(win32 SOURCES tests/backends/win32/test_win32.cpp
                 tests/backends/win32/test_screen_choice.cpp
                 tests/backends/win32/test_direct_draw_screen.cpp assets/intro.rc ${libs})
  target_include_directories(test_win32 PRIVATE ${CMAKE_SOURCE_DIR}/assets "${icon_dir}")
  add_dependencies(test_win32 intro_icon)
endif()
