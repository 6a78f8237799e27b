# The programs that run while building (tools/build/): intro-make-glyph-table renders the
# font into the rasteriser's glyph table, intro-make-icon draws the icons from the emblem.
# They run on the build machine, so a cross build gets them from a nested native configure
# of this same tree. Included by CMakeLists.txt once the show's libraries are defined; sets
#   intro_make_glyph_table, intro_make_icon   the commands that run them
#   intro_build_tools                         what a custom command running them depends on
if(NOT CMAKE_CROSSCOMPILING)
  find_package(Freetype REQUIRED)
  find_package(PNG REQUIRED)
  if(NOT EXISTS "${INTRO_FONT}")
    message(FATAL_ERROR "No font at ${INTRO_FONT} (apt-get install fonts-liberation2)")
  endif()
  add_executable(intro-make-glyph-table tools/build/make_glyph_table.cpp)
  target_link_libraries(intro-make-glyph-table PRIVATE intro_platform intro_warnings Freetype::Freetype)
  add_executable(intro-make-icon tools/build/make_icon.cpp)
  target_link_libraries(intro-make-icon PRIVATE intro_effects intro_warnings PNG::PNG)
  set(intro_make_glyph_table intro-make-glyph-table)
  set(intro_make_icon intro-make-icon)
  set(intro_build_tools intro-make-glyph-table intro-make-icon)
  return()
endif()

include(ExternalProject)
set(host_tools "${CMAKE_BINARY_DIR}/host-tools")
set(intro_make_glyph_table "${host_tools}/intro-make-glyph-table")
set(intro_make_icon "${host_tools}/intro-make-icon")
# The build machine's own compilers, not the cross build's.
find_program(INTRO_HOST_CC NAMES cc gcc clang NO_CMAKE_FIND_ROOT_PATH REQUIRED)
find_program(INTRO_HOST_CXX NAMES c++ g++ clang++ NO_CMAKE_FIND_ROOT_PATH REQUIRED)
if(CMAKE_GENERATOR MATCHES "Make")
  set(host_build $(MAKE) intro-make-glyph-table intro-make-icon)  # shares the outer make's jobs
else()
  set(host_build ${CMAKE_COMMAND} --build <BINARY_DIR> --target intro-make-glyph-table intro-make-icon)
endif()
ExternalProject_Add(intro_host_tools
  SOURCE_DIR "${CMAKE_SOURCE_DIR}"
  BINARY_DIR "${host_tools}"
  CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release -DINTRO_BUILD_TOOLS_ONLY=ON "-DINTRO_FONT=${INTRO_FONT}"
             "-DCMAKE_C_COMPILER=${INTRO_HOST_CC}" "-DCMAKE_CXX_COMPILER=${INTRO_HOST_CXX}"
  BUILD_COMMAND ${host_build}
  BUILD_BYPRODUCTS "${intro_make_glyph_table}" "${intro_make_icon}"
  # The nested build knows best what changed.
  BUILD_ALWAYS ON
  INSTALL_COMMAND "")
set(intro_build_tools "${intro_make_glyph_table}" "${intro_make_icon}" intro_host_tools)
