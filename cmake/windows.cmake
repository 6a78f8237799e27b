# Windows: the show over DirectDraw, waveOut, user32 and gdi32, cross-compiled with MinGW-w64.
# The tune is a real resource of the executable; intro_resources is not used here.
enable_language(RC)

# Each .exe runs alone, without the compiler's run-time DLLs.
add_link_options(-static -static-libgcc -static-libstdc++)

file(GLOB win32_sources CONFIGURE_DEPENDS platform/win32/*.cpp)
list(FILTER win32_sources EXCLUDE REGEX "/win_main\\.cpp$")
add_library(intro_win32 STATIC ${win32_sources})
target_include_directories(intro_win32 PUBLIC ${CMAKE_SOURCE_DIR})
target_compile_definitions(intro_win32 PUBLIC WIN32_LEAN_AND_MEAN NOMINMAX)
# DDraw.dll is loaded at run time, so there is no import library for it.
target_link_libraries(intro_win32 PUBLIC intro_show user32 gdi32 winmm)

# The emblem icon, drawn by intro-make-icon as for the desktop icons. That tool runs on the
# build machine, so a nested native configure of this same tree builds it there.
include(ExternalProject)
set(host_tools "${CMAKE_BINARY_DIR}/host-tools")
set(make_icon "${host_tools}/intro-make-icon")
if(CMAKE_GENERATOR MATCHES "Make")
  set(host_build $(MAKE) intro-make-icon)  # shares the outer make's jobs
else()
  set(host_build ${CMAKE_COMMAND} --build <BINARY_DIR> --target intro-make-icon)
endif()
ExternalProject_Add(intro_host_tools
  SOURCE_DIR "${CMAKE_SOURCE_DIR}"
  BINARY_DIR "${host_tools}"
  CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON
             -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON
  BUILD_COMMAND ${host_build}
  BUILD_BYPRODUCTS "${make_icon}"
  # The nested build knows best what changed.
  BUILD_ALWAYS ON
  INSTALL_COMMAND "")
set(icon_dir "${CMAKE_BINARY_DIR}/generated")
set(icon "${icon_dir}/intro.ico")
add_custom_command(
  OUTPUT "${icon}"
  COMMAND ${CMAKE_COMMAND} -E make_directory "${icon_dir}"
  COMMAND "${make_icon}" --ico "${icon}" 16 24 32 48 256
  DEPENDS "${make_icon}" intro_host_tools
  COMMENT "Drawing the Windows icon from the emblem"
  VERBATIM)
add_custom_target(intro_icon DEPENDS "${icon}")
# windres finds the tune beside the script and the icon where it was drawn.
set_source_files_properties(assets/intro.rc PROPERTIES
  OBJECT_DEPENDS "${CMAKE_SOURCE_DIR}/assets/tune.mod;${icon}")

add_executable(intro WIN32 platform/win32/win_main.cpp assets/intro.rc)
target_link_libraries(intro PRIVATE intro_win32)
target_include_directories(intro PRIVATE ${CMAKE_SOURCE_DIR}/assets "${icon_dir}")
add_dependencies(intro intro_icon)

# Unit tests for the Windows compiler: the tables and the player, which need no headless
# backend, plus the Windows backend's own; they run through CMAKE_CROSSCOMPILING_EMULATOR.
set(INTRO_GOOGLETEST_SOURCE "/usr/src/googletest" CACHE PATH "GoogleTest sources to build for Windows")
option(INTRO_WINDOWS_TESTS "Build the unit tests for Windows" ON)
if(INTRO_WINDOWS_TESTS AND EXISTS "${INTRO_GOOGLETEST_SOURCE}/CMakeLists.txt")
  set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  add_subdirectory(${INTRO_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
  # The -win32 thread model has no std::mutex: GoogleTest gets a Notification of its own.
  foreach(library gtest gtest_main gmock gmock_main)
    target_compile_definitions(${library} PUBLIC GTEST_HAS_NOTIFICATION_=1)
    target_compile_options(${library} PUBLIC
      -include ${CMAKE_SOURCE_DIR}/platform/win32/tests/gtest_notification.h)
    target_compile_options(${library} PRIVATE -Wno-error)
  endforeach()
  enable_testing()

  add_library(intro_memory_files STATIC platform/memory/calls.cpp platform/memory/memory_files.cpp)
  target_include_directories(intro_memory_files PUBLIC ${CMAKE_SOURCE_DIR})

  # Unix paths reach Windows programs under Wine through drive Z:.
  set(windows_source_dir "Z:${CMAKE_SOURCE_DIR}")
  set(windows_test_sets
    "display|tests/display/test_colour_tables.cpp"
    "effects|tests/effects/test_tables.cpp,tests/effects/test_scene1.cpp"
    "music|tests/music/test_audio_output.cpp,tests/music/test_loader.cpp,tests/music/test_mixer.cpp,tests/music/test_song.cpp,tests/music/test_updater.cpp"
    "win32|platform/win32/tests/test_win32.cpp")
  foreach(set ${windows_test_sets})
    string(REPLACE "|" ";" parts "${set}")
    list(GET parts 0 name)
    list(GET parts 1 sources)
    string(REPLACE "," ";" sources "${sources}")
    add_executable(test_${name} ${sources})
    target_link_libraries(test_${name} PRIVATE intro_win32 intro_memory_files gtest gmock gtest_main)
    target_compile_definitions(test_${name} PRIVATE INTRO_SOURCE_DIR="${windows_source_dir}")
    add_test(NAME ${name} COMMAND test_${name})
    set_tests_properties(${name} PROPERTIES TIMEOUT 600)
  endforeach()
  target_sources(test_win32 PRIVATE assets/intro.rc)
  target_include_directories(test_win32 PRIVATE ${CMAKE_SOURCE_DIR}/assets "${icon_dir}")
  add_dependencies(test_win32 intro_icon)
endif()
